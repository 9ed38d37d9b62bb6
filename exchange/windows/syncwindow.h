#pragma once
// SyncWindow ("Синхронизация с сервером", form Tup1): five step lines (caption, mark, check box
// only the program sets) and a progress bar. Showing the window starts a 1000 ms timer whose
// single tick runs the whole synchronization, so the window is up before work starts.
#include "exchange/synchronization.h"

#include <QDialog>
#include <QTimer>

class QCheckBox;
class QLabel;
class QProgressBar;

namespace medorin {

class Session;

class SyncWindow : public QDialog, private SyncObserver {
    Q_OBJECT
public:
    explicit SyncWindow(Session& session, QWidget* parent = nullptr);
    ~SyncWindow() override;

    // Before the window opens: no marks, no checks, captions blue.
    void resetSteps();
    QLabel* caption(int step) const { return m_captions[step - 1]; }
    QLabel* mark(int step) const { return m_marks[step - 1]; }
    QCheckBox* check(int step) const { return m_checks[step - 1]; }
    QProgressBar* progressBar() const { return m_progress; }
    QTimer* startTimer() { return &m_timer; }

    // The main window's button (after its question): the steps reset, the window modally.
    static void launch(Session& session, QWidget* parent);

protected:
    void showEvent(QShowEvent* e) override;
    // While the run works the window stays: it closes itself when the run ends.
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void tick();
    // SyncObserver
    void stepStarted(int step) override;
    void stepFinished(int step) override;
    void progressRange(qint64 minimum, qint64 maximum) override;
    void progressValue(qint64 value) override;
    void progressReset() override;
    void notice(const QString& text, Color color) override;
    void pause(int milliseconds) override;
    bool askDownloadVersion() override;
    void keepAlive() override;

    Session& m_session;
    QLabel* m_captions[5];
    QLabel* m_marks[5];
    QCheckBox* m_checks[5];
    QProgressBar* m_progress;
    QTimer m_timer;
    bool m_running = false;
    qint64 m_progressBase = 0; // the bar shows numbers beyond int as a share
    double m_progressScale = 1;
};

} // namespace medorin
