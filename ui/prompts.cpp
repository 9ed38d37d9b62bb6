#include "ui/prompts.h"
#include "ui/popupnotice.h"
#include "home.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

namespace medorin::ui {
namespace {

class DesktopPrompts : public Prompts {
public:
    bool message(QWidget* parent, const QString& text, MessageKind kind, const QString& title) override {
        QMessageBox box(kind == MessageKind::Error     ? QMessageBox::Critical
                        : kind == MessageKind::Warning ? QMessageBox::Warning
                                                       : QMessageBox::Information,
                        title.isEmpty() ? QStringLiteral("Medorin") : title, text, QMessageBox::Ok, parent);
        return box.exec() == QMessageBox::Ok;
    }
    bool question(QWidget* parent, const QString& text, const QString& title) override {
        return QMessageBox::question(parent, title.isEmpty() ? QStringLiteral("Medorin") : title, text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    QString openFile(QWidget* parent, const QString& title, const QString& filter, const QString& dir) override {
        return QFileDialog::getOpenFileName(parent, title, dir, filter);
    }
    QString saveFile(QWidget* parent, const QString& title, const QString& filter, const QString& suggested) override {
        return QFileDialog::getSaveFileName(parent, title, suggested, filter);
    }
    QString chooseFolder(QWidget* parent, const QString& title, const QString& dir) override {
        return QFileDialog::getExistingDirectory(parent, title, dir);
    }
    bool inputText(QWidget* parent, const QString& title, const QString& label, QString& value,
                   bool password) override {
        bool ok = false;
        const QString v = QInputDialog::getText(parent, title, label,
                                                password ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
        if (ok) value = v;
        return ok;
    }
    void notice(const Notice& n) override { PopupNotice::instance().popUp(n); }
    bool openWithDesktop(const QString& pathOrUrl) override {
        const QUrl url = QFileInfo::exists(pathOrUrl) ? QUrl::fromLocalFile(pathOrUrl) : QUrl(pathOrUrl);
        return QDesktopServices::openUrl(url);
    }
    void pause(int milliseconds) override {
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    void restart() override {
        // The updater beside this binary waits for this process to end, unpacks what the
        // synchronization listed in home's p.ini, and starts this same binary again in home.
        const QString home = qEnvironmentVariable("MEDORIN_HOME");
        QStringList args{QStringLiteral("--pid"), QString::number(QApplication::applicationPid()),
                         QStringLiteral("--program"), QApplication::applicationFilePath(),
                         QStringLiteral("--home"), home, QStringLiteral("--workdir"), home};
        const QStringList appArgs = QApplication::arguments().mid(1);
        if (!appArgs.isEmpty()) args << QStringLiteral("--") << appArgs;
        QProcess::startDetached(Home::binDir() + QStringLiteral("/run"), args, Home::binDir());
        QApplication::exit(0);
    }
};

Prompts* g_override = nullptr;

} // namespace

Prompts& prompts() {
    static DesktopPrompts desktop;
    return g_override ? *g_override : desktop;
}

void setPrompts(Prompts* p) { g_override = p; }

} // namespace medorin::ui
