#include "pgx/windows/pgxstartwindow.h"

#include "pgx/windows/pgxaboutwindow.h"

#include "pgx/windows/conclusionarchivewindow.h"
#include "pgx/windows/genetictestchoicewindow.h"
#include "session.h"
#include "ui/guard.h"
#include "ui/modal.h"
#include "ui/widgets.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace medorin::pgx {

PgxStartWindow::PgxStartWindow(Session& session, QWidget* parent) : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("Tfg1"));
    setWindowTitle(QStringLiteral("Фармакогенетика"));
    auto* about = ui::newButton(QStringLiteral("О фармакогенетике"), QStringLiteral("Button_about"), this);
    auto* start = ui::newButton(QStringLiteral("Начать работу"), QStringLiteral("Button_start"), this);
    auto* archive = ui::newButton(QStringLiteral("Работа с архивом"), QStringLiteral("Button_archive"), this);
    auto* exit = ui::newExitButton(this);
    auto* layout = new QVBoxLayout(this);
    for (QPushButton* b : {about, start, archive, exit}) {
        b->setMinimumHeight(36);
        layout->addWidget(b);
    }
    resize(360, 220);

    connect(about, &QPushButton::clicked, this, [this] {
        ui::guarded(this, QStringLiteral("Не удалось открыть сведения о фармакогенетике"), [&] {
            PgxAboutWindow w(m_session, this);
            w.exec();
        });
    });
    connect(start, &QPushButton::clicked, this, [this] {
        // The choice window hides itself while a test's entry runs: its loop must outlive that.
        ui::whileHidden({this}, [&] {
            ui::guarded(this, QStringLiteral("Не удалось открыть выбор теста"), [&] {
                GeneticTestChoiceWindow w(m_session, this);
                ui::execModal(w);
            });
        });
    });
    connect(archive, &QPushButton::clicked, this, [this] {
        ui::guarded(this, QStringLiteral("Не удалось открыть архив"), [&] {
            ConclusionArchiveWindow w(m_session, this);
            w.exec();
        });
    });
}

} // namespace medorin::pgx
