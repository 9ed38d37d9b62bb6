#pragma once
// AdrImportWindow (form Tadv16, no caption): "Обновить НПР с сервера" downloads the region's new
// notifications; the upper bar counts notifications, the lower one the concomitant drugs of the
// current notification. RightsRequestDialog (form Tadv15): the reply address of a rights request.
// administerAdr() is the notification window's "Администрирование".
#include "adverse/adrimport.h"

#include <QDialog>

class QLineEdit;
class QProgressBar;
class QPushButton;

namespace medorin {

class Session;

class AdrImportWindow : public QDialog, private AdrImportObserver {
    Q_OBJECT
public:
    explicit AdrImportWindow(Session& session, QWidget* parent = nullptr);

    QProgressBar* notificationsBar() const { return m_upper; }
    QProgressBar* drugsBar() const { return m_lower; }
    QPushButton* importButton() const { return m_import; }
    const AdrImportResult& lastResult() const { return m_result; }

    // "Обновить НПР с сервера".
    void runImport();

private:
    void notificationsRange(int maximum) override;
    void notificationsValue(int value) override;
    void drugsRange(int maximum) override;
    void drugsValue(int value) override;
    void notice(const QString& text, Color color) override;
    void pause(int milliseconds) override;
    void keepAlive() override;

    Session& m_session;
    QProgressBar* m_upper;
    QProgressBar* m_lower;
    QPushButton* m_import;
    AdrImportResult m_result;
};

class RightsRequestDialog : public QDialog {
    Q_OBJECT
public:
    explicit RightsRequestDialog(QWidget* parent = nullptr);
    QString email() const;
    QLineEdit* emailEdit() const { return m_email; }

private:
    QLineEdit* m_email;
};

// The rights check, then the import window (holder of the right) or the offer to ask for it.
void administerAdr(Session& session, QWidget* parent);

} // namespace medorin
