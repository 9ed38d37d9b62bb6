#pragma once
// Tkons3: the hospital information system lookup beside the consultations window. It fills the
// entry tab from a found consultation; the consultations window stays usable meanwhile.
#include "consult/hislookup.h"

#include <QWidget>
#include <memory>

class QDateEdit;
class QLineEdit;
class QTableWidget;

namespace medorin::consult {

class HisLookupWindow : public QWidget {
    Q_OBJECT
public:
    HisLookupWindow(HisSettings settings, QWidget* parent = nullptr);
    ~HisLookupWindow() override;

    void findByDate();
    void findByPatient();
    void fillConsultation();
    void fillExpertCard();
    const QList<HisRow>& rows() const { return m_rows; }

signals:
    void fill(const medorin::consult::EntryFill& values);

private:
    enum class Search { None, ByDate, ByPatient };
    void showRows(const QList<HisRow>& rows, Search search);
    HisLookup& lookup();
    void fillFrom(Search wanted, bool withExamination);

    HisSettings m_settings;
    std::unique_ptr<HisLookup> m_lookup;
    QList<HisRow> m_rows;
    Search m_search = Search::None;
    QDateEdit* m_date;
    QLineEdit* m_patient;
    QTableWidget* m_grid;
};

} // namespace medorin::consult
