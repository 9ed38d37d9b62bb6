#pragma once
// DrugReferenceWindow ("Справочник лекарственных средств", form Tls): finds monographs by INN
// and trade names by name, shows a monograph section by section with its ATX and DrugBank links,
// and opens the registration data of a trade name. It keeps its grids between openings.
// Named controls: tabs (pages searchPage, monographPage), innEdit, innFindButton, tradeEdit,
// tradeFindButton, monographGrid, formsMemo, tradeGrid, moreButton, registrationButton,
// headingLabel, formsLabel, Label_DrugBank, Label_ATX, the section labels Label_FD … Label_FDA,
// sectionView, searchButton, helpButton, exitButton.
#include "reference/drugreference.h"

#include <QDialog>
#include <QUrl>
#include <array>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace medorin {
class Session;
}

namespace medorin::reference {

class DrugReferenceWindow : public QDialog {
    Q_OBJECT
public:
    DrugReferenceWindow(Session& session, QWidget* parent = nullptr);

    // What the main window's button does before showing it: empty headings, search tab.
    void prepare();

    void searchInn();
    void searchTrade();
    // The section shown in the memo (the red label).
    Section currentSection() const { return m_section; }
    const std::optional<Monograph>& shownMonograph() const { return m_monograph; }

private:
    QWidget* buildSearchPage();
    QWidget* buildMonographPage();
    void fillMonographs(const QList<MonographEntry>& rows);
    void fillTradeNames(const QList<TradeNameEntry>& rows);
    void showCurrentMonograph();
    void showSection(Section section);
    void openLink(const QString& url);
    void openRegistration();
    void enterMonographPage();

    Session& m_session;
    DrugReference m_reference;
    QTabWidget* m_tabs;
    QLineEdit* m_inn;
    QLineEdit* m_trade;
    QTableWidget* m_monographs;
    QPlainTextEdit* m_forms;
    QTableWidget* m_tradeNames;
    QLabel* m_heading;
    QLabel* m_headingForms;
    QLabel* m_drugBank;
    QLabel* m_atx;
    std::array<QPushButton*, SectionCount> m_sectionLabels{};
    QPlainTextEdit* m_sectionView;
    std::optional<Monograph> m_monograph;
    Section m_section = Section::Action;
};

} // namespace medorin::reference
