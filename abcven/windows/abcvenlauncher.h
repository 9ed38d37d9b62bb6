#pragma once
// AbcVenLauncher "Проведение АВС анализа": the launcher of the ABC/VEN module.
#include <QDialog>

class QPushButton;

namespace medorin {
class Session;
}

namespace medorin::abcven {

class ConsumptionEntryWindow;

class AbcVenLauncher : public QDialog {
    Q_OBJECT
public:
    explicit AbcVenLauncher(Session& session, QWidget* parent = nullptr);

    // The entry window lives as long as the launcher and keeps its state between openings.
    ConsumptionEntryWindow* entryWindow();
    void openEntry();     // "Заполнение списка препаратов"
    void openExchange();  // "Импорт - экспорт"
    void openAnalysis();  // "Проведение анализа"
    void openView();      // "Просмотр и коррекция"
    void openSettings();  // "Настройка АВС анализа"

private:
    Session& m_session;
    ConsumptionEntryWindow* m_entry = nullptr;
};

} // namespace medorin::abcven
