#pragma once
// DataEntryWindow (Tfg5, "Ввод данных"): the entry fields of one test built from the catalogue at
// fixed positions (edit fields "AEdit_<id>" for typed inputs, lists "Acomboboxn<id>" for choices,
// labels "Alabel_<id>" right-aligned at 475), "Далее" runs the test's formula and offers the
// saving and printing wizard, "Выход" goes back to the test choice.
// Named controls: Button_next, exitButton.
#include "pgx/catalogue.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLineEdit;

namespace medorin {
class Session;
}

namespace medorin::pgx {

class DataEntryWindow : public QDialog {
    Q_OBJECT
public:
    DataEntryWindow(Session& session, const QString& testName, Section section, QWidget* parent = nullptr);

    // The values as the fields hold them, in the order of inputs() (typed first, then choices).
    QStringList values() const;
    const QList<TestInput>& inputs() const { return m_inputs; }
    // The conclusion of the last successful run ("" before one).
    QString conclusion() const { return m_conclusion; }

private:
    void run();

    Session& m_session;
    QString m_test;
    Section m_section;
    QList<TestInput> m_inputs;
    QList<QLineEdit*> m_edits;
    QList<QComboBox*> m_lists;
    QString m_conclusion;
};

} // namespace medorin::pgx
