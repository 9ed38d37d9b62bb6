#pragma once
// MainWindow ("Medorin 2012"): the main window. Eight tabs with HTML panels and launch buttons,
// the news panel, the active user's label. Its creation handler is the program's start-up
// sequence; its show handler refreshes the active user every time it becomes visible.
#include <QHash>
#include <QStringList>
#include <QWidget>

class QLabel;
class QWidget;
class QPushButton;
class QTabWidget;

namespace medorin {
class Session;
struct StartUpFacts;

namespace ui {
class HtmlPanel;
}

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // A session without its database yet (the program's own start) gives a window whose launch
    // buttons, help and settings stay off until databaseReady().
    explicit MainWindow(Session& session, QWidget* parent = nullptr);

    // The creation handler. Returns false when start-up ended in a restart (received scripts).
    bool runCreationHandler();
    // Program start: the creation handler under the application error handler. A failing
    // statement ends the handler's steps for this start (they are tried again at the next) and is
    // shown; the main window is shown all the same. False only when start-up ended in a restart.
    bool runStartUp();
    // The same, its database steps already run elsewhere (DatabaseStart) while the window was
    // shown: shows what they found, asks what the handler asks, runs the show handler and turns
    // the buttons on. The session has its database by now. False when it ended in a restart.
    bool databaseReady(const StartUpFacts& facts);
    // The database could not be opened: the window says so and its buttons stay off.
    void databaseFailed(const QString& reason);
    bool isReady() const { return m_ready; }

    Session& session() { return m_session; }
    // The controls of a page not yet shown are built when asked for.
    QPushButton* launchButton(const QString& key);
    QLabel* userLabel() const { return m_userLabel; }
    QLabel* versionLabel() const { return m_versionLabel; }
    ui::HtmlPanel* tabPanel(int tab); // 1..8
    ui::HtmlPanel* newsPanel();
    QTabWidget* tabs() const { return m_tabs; }
    int showHandlerRuns() const { return m_showRuns; }

    // Opens the module behind a launch button (what a click does).
    void launch(const QString& key);
    bool moduleOpen() const { return m_openModules > 0; }

signals:
    // The window was closed ("Выход" or the window's close button): the program ends.
    void closed();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void buildPage(int index); // 0..7, once
    void needsDatabase(QWidget* control);
    QPushButton* addLaunchButton(QWidget* page, const QString& key, const QString& caption, const QString& hint);
    void showConnectSteps(const StartUpFacts& facts);
    bool finishCreationHandler(const StartUpFacts& facts);
    void setControlsEnabled(bool on);
    void showHandler();
    void openHistory();

    Session& m_session;
    QTabWidget* m_tabs = nullptr;
    ui::HtmlPanel* m_panels[8] = {};
    QString m_tabHtml[8];
    QString m_newsHtml;
    ui::HtmlPanel* m_newsPanel = nullptr;
    QLabel* m_userLabel = nullptr;
    QLabel* m_versionLabel = nullptr;
    QLabel* m_settingsLink = nullptr;
    QHash<QString, QPushButton*> m_buttons;
    int m_showRuns = 0;
    int m_openModules = 0;
    bool m_ready = true;
    QList<QWidget*> m_needDatabase; // controls that stay off until the database is ready
    bool m_controlsOn = true;
    QStringList m_moduleUnknown; // launch buttons built before the modules were loaded
};

} // namespace medorin
