#pragma once
// HelpWindow ("Справка"): one help topic from `readme`, sized by the topic's row. Every module
// opens it with its topic number.
#include <QDialog>

namespace medorin {
class Db;
}

namespace medorin::ui {
class HtmlPanel;

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    HelpWindow(Db& db, QWidget* parent = nullptr);
    void setTopic(int topic) { m_topic = topic; }
    int topic() const { return m_topic; }
    QString shownHtml() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    Db& m_db;
    int m_topic = 1;
    HtmlPanel* m_panel;
};

// Opens help topic `topic` modally over parent.
void showHelp(Db& db, int topic, QWidget* parent);

} // namespace medorin::ui
