#pragma once
// ConsumptionEntryWindow "Заполнение списка препаратов": a consumption line is typed with the help of the state
// register and the essential-drug list. First tab: trade name, INN, essential drugs, search
// options; second tab: release form, quantity, price, VEN, financing, department, date, ATX.
#include "abcven/consumption.h"
#include "abcven/register.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableWidget;

namespace medorin {
class Session;
}

namespace medorin::abcven {

class ConsumptionEntryWindow : public QDialog {
    Q_OBJECT
public:
    explicit ConsumptionEntryWindow(Session& session, QWidget* parent = nullptr);

    // The launcher's preparation: first tab, dictionaries, initial grids.
    void prepare();

    // Handlers, public so that tests drive them as the buttons do.
    void chooseTrade();        // "<" beside the trade-name grid
    void chooseInn();          // "<" beside the INN grid
    void chooseEssential();    // "<" beside the essential-drug grid
    void listAllForms();       // "Показать все формы выпуска этого препарата"
    void listEnteredForms();   // "Показать введенные формы выпуска  этого препарата"
    void chooseFormName(const QString& name);
    void chooseForm();         // "<" beside the form grid, or a click on a row
    void next();               // "Далее"
    void repeatLast();         // "Повторный ввод"
    bool saveNext();           // "Следующий препарат"; true when the line was stored
    void exitWindow();         // "Выход"
    void viewEntered();        // "Просмотр введенных данных"

    QString certificateKeys() const { return m_ss; }

private:
    QWidget* buildFirstTab();
    QWidget* buildSecondTab();
    SearchOptions options() const;
    void onTradeTyped(const QString& text);
    void onInnTyped(const QString& text);
    void fillInnGrid(const std::vector<InnRow>& rows);
    void fillEssential(const QStringList& rows);
    void markVitalWhenSingle();
    void fillAtx(const QStringList& codes);
    void rebuildAtxTooltip();
    void clearAfterSave();
    bool store(SaveOrder order);

    Session& m_session;
    RegisterSearch m_search;
    QStringList m_keys;
    QString m_ss = QStringLiteral("0");
    QString m_lastTrade, m_lastInn, m_lastForm;
    bool m_clearing = false;

    QTabWidget* m_pages = nullptr;
    QLineEdit* m_trade = nullptr;
    QTableWidget* m_tradeGrid = nullptr;
    QLineEdit* m_inn = nullptr;
    QTableWidget* m_innGrid = nullptr;
    QTableWidget* m_essentialGrid = nullptr;
    QCheckBox* m_validOnly = nullptr;
    QCheckBox* m_innFirst = nullptr;
    QCheckBox* m_skipRegister = nullptr;
    QComboBox* m_formNames = nullptr;
    QLineEdit* m_form = nullptr;
    QTableWidget* m_formGrid = nullptr;
    QLineEdit* m_quantity = nullptr;
    QLineEdit* m_price = nullptr;
    QComboBox* m_ven = nullptr;
    QComboBox* m_source = nullptr;
    QComboBox* m_department = nullptr;
    QDateEdit* m_date = nullptr;
    QComboBox* m_atx = nullptr;
    QLabel* m_atxLinks = nullptr;
};

} // namespace medorin::abcven
