#pragma once
// Tabc1 "Проведение АВС анализа": the launcher of the ABC/VEN module.
#include <QDialog>

class QPushButton;

namespace medorin {
class Session;
}

namespace medorin::abcven {

class Tabc2;

class Tabc1 : public QDialog {
    Q_OBJECT
public:
    explicit Tabc1(Session& session, QWidget* parent = nullptr);

    // The entry window lives as long as the launcher and keeps its state between openings.
    Tabc2* entryWindow();
    void openEntry();     // "Заполнение списка препаратов"
    void openAnalysis();  // "Проведение анализа"
    void openView();      // "Просмотр и коррекция"
    void openSettings();  // "Настройка АВС анализа"

private:
    Session& m_session;
    Tabc2* m_entry = nullptr;
};

} // namespace medorin::abcven
