#include "ui/sidetabs.h"
#include "ui/widgets.h"
#include "desktop/mainwindow.h"
#include "keyvalue.h"
#include "receivedscripts.h"
#include "schemaupgrade.h"
#include "session.h"
#include "desktop/startup.h"
#include "programinfo.h"
#include "textformat.h"
#include "ui/guard.h"
#include "ui/htmlpanel.h"
#include "ui/modal.h"
#include "ui/modules.h"
#include "ui/prompts.h"
#include "ui/helpwindow.h"
#include "ui/versionhistorywindow.h"


#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace medorin {

namespace {
const char* const kTabCaptions[8] = {"Главная форма", "Фамакоэкономика", "Взаимодействие препаратов", "НПР",
                                     "Фармакогенетика", "Консультации", "Дополнительно", "О программе"};
const char* const kHistoryKey = "history";

// "Пользователь: " and the active account's name; the initial account (row 1, no profile) by its
// name alone.
QString userLabelText(const QString& name, bool initialAccount) {
    return initialAccount ? name : QStringLiteral("Пользователь: ") + name;
}

// Modules whose window opens while the main window stays visible.
bool keepsMainWindowVisible(const QString& key) {
    return key == QLatin1String(ui::module::Sync) || key == QLatin1String(ui::module::Settings) ||
           key == QLatin1String(ui::module::Backup) || key == QLatin1String(ui::module::Admin) ||
           key == QLatin1String(kHistoryKey);
}
} // namespace

MainWindow::MainWindow(Session& session, QWidget* parent) : QWidget(parent), m_session(session) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Medorin 2012"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
    setFixedSize(819, 578);
    buildWindow();
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    if (!m_session.hasDatabase()) {
        m_ready = false;
        setControlsEnabled(false);
        m_userLabel->setText(QStringLiteral("Подождите, идёт запуск базы данных..."));
    }
}

void MainWindow::setControlsEnabled(bool on) {
    m_controlsOn = on;
    for (QWidget* w : std::as_const(m_needDatabase)) w->setEnabled(on);
    // A rich-text link keeps its link colour when its label is disabled, so an unusable
    // "Настройки" looked clickable; while off it is plain text, drawn greyed like the buttons.
    m_settingsLink->setText(on ? QStringLiteral("<a href='settings'>Настройки</a>") : QStringLiteral("Настройки"));
}

namespace {
// The launch buttons, page by page (page 0 is the first tab), in the order they stand.
struct LaunchButtonSpec {
    int page;
    const char* key;
    const char* caption;
    const char* hint;
};
const LaunchButtonSpec kLaunchButtons[] = {
    {0, ui::module::Sync, "Синхронизация с сервером", "Обновление базы данных и программы через Интернет"},
    {0, ui::module::Settings, "Настройки, управление пользователями", "Настройки программы"},
    {0, ui::module::Backup, "Резервное копирование БД", ""},
    {0, ui::module::Mail, "Послать сообщение разработчикам", "Сообщение для разработчиков"},
    {1, ui::module::AbcVen, "ABC-VEN", ""},
    {2, ui::module::Interactions, "Взаимодействие ЛС", ""},
    {2, ui::module::Review, "Проверка назначений",
     "Почки, коррекция дозы, взаимодействия, QT, дублирование, фармакогенетика и беременность "
     "для списка назначений одного пациента"},
    {3, ui::module::Adverse, "Регистрация побочных эффектов", ""},
    {4, ui::module::Pgx, "Фармакогенетика", ""},
    {5, ui::module::Consult, "Консультации", ""},
    {6, ui::module::Reference, "Справочник ЛС", ""},
    {6, ui::module::Calculator, "Мед. калькуляторы", ""},
};
constexpr int kNewsPage = 7;
} // namespace

void MainWindow::buildWindow() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);

    // top band: logo, "Настройки", "Версия"
    auto* top = new QHBoxLayout;
    auto* logo = new QLabel(QStringLiteral("<span style='font-size:20pt; font-weight:bold; color:#1F4E8C'>Medorin</span>"
                                           " <span style='color:#555'>АРМ клинического фармаколога</span>"),
                            this);
    logo->setObjectName(QStringLiteral("logoPicture"));
    logo->setCursor(Qt::PointingHandCursor);
    logo->installEventFilter(this);
    top->addWidget(logo);
    top->addStretch(1);
    // Plain while the database starts (setControlsEnabled): a link laid out only to be replaced
    // would cost the first paint its rich-text layout.
    m_settingsLink = new QLabel(m_session.hasDatabase() ? QStringLiteral("<a href='settings'>Настройки</a>")
                                                        : QStringLiteral("Настройки"),
                                this);
    m_settingsLink->setObjectName(QStringLiteral("settingsLink"));
    m_settingsLink->setTextFormat(Qt::AutoText);
    connect(m_settingsLink, &QLabel::linkActivated, this, [this] { launch(QLatin1String(ui::module::Settings)); });
    m_needDatabase << m_settingsLink;
    top->addWidget(m_settingsLink);
    top->addSpacing(16);
    m_versionLabel = new QLabel(QStringLiteral("Версия "), this);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    m_versionLabel->installEventFilter(this);
    top->addWidget(m_versionLabel);
    root->addLayout(top);

    m_tabs = new ui::SideTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    root->addWidget(m_tabs, 1);

    // The pages are empty until first shown (or asked for): the window appears sooner, and
    // looks the same.
    for (int i = 0; i < 8; ++i) {
        auto* page = new QWidget(m_tabs);
        page->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
        new QVBoxLayout(page);
        m_tabs->addTab(page, QString::fromUtf8(kTabCaptions[i]));
    }
    m_userLabel = new QLabel(QStringLiteral("Пользователь: "), m_tabs->widget(0));
    m_userLabel->setObjectName(QStringLiteral("userLabel"));
    buildPage(m_tabs->currentIndex());
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::buildPage);

    // bottom band
    auto* bottom = new QHBoxLayout;
    auto* help = new QPushButton(QStringLiteral("помощь"), this);
    help->setObjectName(QStringLiteral("helpButton"));
    connect(help, &QPushButton::clicked, this, [this] { ui::showHelp(m_session.db(), 1, this); });
    m_needDatabase << help;
    bottom->addWidget(help);
    bottom->addStretch(1);
    bottom->addWidget(ui::newExitButton(this, QStringLiteral("Выход из программы.")));
    root->addLayout(bottom);
}

void MainWindow::buildPage(int index) {
    if (index < 0 || index >= 8 || m_panels[index]) return;
    QWidget* page = m_tabs->widget(index);
    auto* panel = new ui::HtmlPanel(page, index == kNewsPage);
    panel->setObjectName(QStringLiteral("HTMLViewer%1").arg(index + 1));
    panel->setHtml(m_tabHtml[index]);
    m_panels[index] = panel;
    if (index == 0) page->layout()->addWidget(m_userLabel);
    static_cast<QVBoxLayout*>(page->layout())->addWidget(panel, 1);
    for (const LaunchButtonSpec& b : kLaunchButtons)
        if (b.page == index) addLaunchButton(page, QLatin1String(b.key), QString::fromUtf8(b.caption), QString::fromUtf8(b.hint));
    if (index == kNewsPage) {
        m_newsPanel = new ui::HtmlPanel(page, true);
        m_newsPanel->setObjectName(QStringLiteral("HTMLViewerNews"));
        m_newsPanel->setHtml(m_newsHtml);
        page->layout()->addWidget(m_newsPanel);
        auto* historyButton = new QPushButton(QStringLiteral("История версий полностью"), page);
        historyButton->setObjectName(QStringLiteral("historyButton"));
        connect(historyButton, &QPushButton::clicked, this, &MainWindow::openHistory);
        page->layout()->addWidget(historyButton);
        m_buttons.insert(QLatin1String(kHistoryKey), historyButton);
        needsDatabase(historyButton);
    }
}

ui::HtmlPanel* MainWindow::tabPanel(int tab) {
    if (tab < 1 || tab > 8) return nullptr;
    buildPage(tab - 1);
    return m_panels[tab - 1];
}

ui::HtmlPanel* MainWindow::newsPanel() {
    buildPage(kNewsPage);
    return m_newsPanel;
}

QPushButton* MainWindow::launchButton(const QString& key) {
    if (key == QLatin1String(kHistoryKey)) buildPage(kNewsPage);
    for (const LaunchButtonSpec& b : kLaunchButtons)
        if (key == QLatin1String(b.key)) buildPage(b.page);
    return m_buttons.value(key);
}

void MainWindow::needsDatabase(QWidget* control) {
    m_needDatabase << control;
    control->setEnabled(m_controlsOn);
}

QPushButton* MainWindow::addLaunchButton(QWidget* page, const QString& key, const QString& caption, const QString& hint) {
    auto* b = new QPushButton(caption, page);
    b->setObjectName(QStringLiteral("launch_") + key);
    if (ui::moduleLibraryPending() || ui::findModule(key)) {
        b->setToolTip(hint);
        needsDatabase(b);
        if (ui::moduleLibraryPending()) m_moduleUnknown << key; // told once the modules are loaded
    } else {
        ui::markNotAvailable(b);
    }
    connect(b, &QPushButton::clicked, this, [this, key] { launch(key); });
    page->layout()->addWidget(b);
    m_buttons.insert(key, b);
    return b;
}

void MainWindow::launch(const QString& key) {
    if (!m_ready) return; // (the modules may still be loading)
    const ui::ModuleLauncher* launcher = ui::findModule(key);
    if (!launcher) return;
    if (key == QLatin1String(ui::module::Sync) &&
        !ui::prompts().question(this, QStringLiteral("Для синхронизации нужен Интернет. Продолжить?")))
        return;
    if (key == QLatin1String(ui::module::Adverse))
        if (!ui::guarded(this, QStringLiteral("Не удалось подготовить модуль НПР"), [&] {
                adverseHousekeeping(m_session.home());
                deleteUnlinkedConcomitantRows(m_session.db());
            }))
            return;
    // While a module is open the program cannot end (see closeEvent); its windows may hide and
    // show themselves and this one, their modal loops stay intact (ui/modal.h).
    ++m_openModules;
    const auto run = [&] { ui::guarded(this, QString(), [&] { (*launcher)(m_session, this); }); };
    if (keepsMainWindowVisible(key)) run();
    else ui::whileHidden({this}, run);
    --m_openModules;
}

void MainWindow::closeEvent(QCloseEvent* e) {
    if (m_openModules > 0) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
    emit closed();
}

void MainWindow::openHistory() {
    ui::VersionHistoryWindow history(m_session.db(), this);
    ui::execModal(history);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_versionLabel && event->type() == QEvent::MouseButtonDblClick) {
        if (m_ready && ui::findModule(QLatin1String(ui::module::Admin))) launch(QLatin1String(ui::module::Admin));
        return true;
    }
    if (watched->objectName() == QLatin1String("logoPicture") && event->type() == QEvent::MouseButtonRelease) {
        ui::prompts().openWithDesktop(m_session.home().setting(conf::WebPage));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::showConnectSteps(const StartUpFacts& facts) {
    // "set names cp1251" ran when the connection opened.
    m_versionLabel->setText(QStringLiteral("Версия ") + facts.version);
    for (int i = 0; i < 8; ++i) {
        m_tabHtml[i] = facts.tabs[size_t(i)];
        if (m_panels[i]) m_panels[i]->setHtml(m_tabHtml[i]);
    }
    m_newsHtml = facts.news;
    if (m_newsPanel) m_newsPanel->setHtml(m_newsHtml);
}

bool MainWindow::runCreationHandler() {
    // 3.-5., 8. and the reading of 9. and 11.: the database steps, in their order
    return finishCreationHandler(runStartUpSteps(m_session.db(), m_session.home().setting(conf::DataKey1)));
}

bool MainWindow::finishCreationHandler(const StartUpFacts& facts) {
    Db& db = m_session.db();
    // 1. the system's short date format, restored (with points) at the end of start-up
    const QString systemDateFormat = shortDateFormat();
    // 3. first statement; the connect steps fill the panels
    if (facts.connected) showConnectSteps(facts);
    if (facts.upgraded) m_userLabel->setText(userLabelText(facts.account.name, facts.account.id == 1)); // 6.
    // a failing statement ends the handler here, the steps after it not run
    if (facts.failure) throw *facts.failure;
    setShortDateFormat(QStringLiteral("yyyy-MM-dd")); // 7.
    setDecimalSeparator(u',');
    // 9. one unread message from the developers per start
    if (const auto& message = facts.message) {
        if (ui::prompts().message(this, developerMessageBoxText(*message)))
            markDeveloperMessageShown(db, facts.account.guid, message->date);
    }
    storeProgramVersion(db, fileVersion()); // 10.
    // 11. scripts received by the last synchronization
    const QList<PendingScript>& pending = facts.pending;
    if (!pending.isEmpty()) {
        ui::prompts().notice(QStringLiteral("Идет обработка полученных скриптов. Подождите пожалуйста!"),
                             ui::NoticeColor::Navy);
        runPendingScripts(db, m_session.home(), pending);
        // no waiting before and after the box: the restart itself takes no time worth a pause
        if (ui::prompts().message(this, QStringLiteral("Скрипты успешно обработаны. Будет произведена перезагрузка."))) {
            ui::prompts().restart();
            setShortDateFormat(systemDateFormat);
            return false;
        }
    }
    setShortDateFormat(systemDateFormat); // 12.
    // The settings timer: one tick shortly after start applies the stored proxy settings.
    QTimer::singleShot(150, this, [this] {
        if (const ui::StartTick* tick = ui::findStartTick())
            ui::guarded(this, QStringLiteral("Не удалось применить настройки прокси-сервера"), [&] { (*tick)(m_session); });
    });
    return true;
}

bool MainWindow::runStartUp() {
    const QString systemDateFormat = shortDateFormat();
    bool goOn = true;
    if (!ui::guarded(this, QString(), [&] { goOn = runCreationHandler(); }))
        setShortDateFormat(systemDateFormat); // the handler stopped before giving it back
    return goOn;
}

bool MainWindow::databaseReady(const StartUpFacts& facts) {
    const QString systemDateFormat = shortDateFormat();
    bool goOn = true;
    if (!ui::guarded(this, QString(), [&] { goOn = finishCreationHandler(facts); }))
        setShortDateFormat(systemDateFormat);
    if (!goOn) return false;
    m_ready = true;
    for (const QString& key : std::exchange(m_moduleUnknown, {}))
        if (!ui::findModule(key)) {
            QPushButton* b = m_buttons.value(key);
            m_needDatabase.removeOne(b);
            ui::markNotAvailable(b);
        }
    setControlsEnabled(true);
    // the showing happened before there was a database to read the user from
    if (isVisible()) showHandler();
    return true;
}

void MainWindow::databaseFailed(const QString& reason) {
    m_userLabel->setText(QStringLiteral("База данных не запущена: работа с программой невозможна."));
    ui::showError(this, QStringLiteral("Не удалось запустить базу данных"), reason);
}

void MainWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!e->spontaneous() && m_ready) showHandler();
}

void MainWindow::showHandler() {
    ++m_showRuns;
    ui::guarded(this, QString(), [&] {
        m_session.refreshUser(); // guid_id and the decoded profile
        const ActiveUser& u = m_session.user();
        m_userLabel->setText(userLabelText(u.accountName, u.initialAccount));
    });
}

} // namespace medorin
