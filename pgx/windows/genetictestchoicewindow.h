#pragma once
// GeneticTestChoiceWindow (Tfg3, "Фармакогенетика"): the section (two radio buttons, none chosen at first)
// and the test of that section (a list drawn with an icon before each name: available or under
// development); "Далее" shows the indications and then the data entry of the chosen test.
// Named controls: GroupBox_section, RadioButton_indiv, RadioButton_prognoz, GroupBox_test,
// ComboBox_test, Button_next, exitButton.
#include "pgx/catalogue.h"

#include <QDialog>
#include <QIcon>

class QComboBox;
class QRadioButton;

namespace medorin {
class Session;
}

namespace medorin::pgx {

class GeneticTestChoiceWindow : public QDialog {
    Q_OBJECT
public:
    explicit GeneticTestChoiceWindow(Session& session, QWidget* parent = nullptr);

    // The window's image list: [0] under development, [1] available.
    static QIcon testIcon(bool available);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void fillTests();
    void next();

    Session& m_session;
    QRadioButton* m_indiv;
    QRadioButton* m_prognoz;
    QComboBox* m_tests;
};

} // namespace medorin::pgx
