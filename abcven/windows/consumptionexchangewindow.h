#pragma once
// ConsumptionExchangeWindow "Экспорт-импорт": consumption lines out to a workbook of the program's
// own format and back, in from other accounting programs, the sample workbook, and the list of
// import batches with their removal.
#include <QDate>
#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace medorin {
class Session;
}

namespace medorin::abcven {

class ConsumptionExchangeWindow : public QDialog {
    Q_OBJECT
public:
    explicit ConsumptionExchangeWindow(Session& session, QWidget* parent = nullptr);

    void setPeriod(const QDate& from, const QDate& to);
    // The buttons' actions.
    void exportOwn();      // "Выполнить экспорт в Excel"
    void importOwn();      // "Выполнить импорт из Excel" (own format)
    void importForeign();  // "Выполнить импорт из Excel" (other programs)
    void showSample();     // "Образец файла Excel"
    void removeSelected(); // "Удалить импорт" on "Коррекция"
    void refreshBatches();

private:
    QWidget* buildForeignTab();
    QWidget* buildExportTab();
    QWidget* buildOwnImportTab();
    QWidget* buildCorrectionTab();
    QString askFile();
    // The comment asked after an import; records the batch when confirmed.
    void recordComment(const QString& batchGuid);

    Session& m_session;
    QTabWidget* m_pages = nullptr;
    QLineEdit* m_skip = nullptr;
    QCheckBox* m_usePeriod = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_importOwn = nullptr;
    QPushButton* m_importForeign = nullptr;
    QProgressBar* m_exportProgress = nullptr;
    QProgressBar* m_importProgress = nullptr;
    QTableWidget* m_batches = nullptr;
};

// Opens the window modally over parent with its period from 1 January of the current year to today.
void openConsumptionExchange(Session& session, QWidget* parent);

} // namespace medorin::abcven
