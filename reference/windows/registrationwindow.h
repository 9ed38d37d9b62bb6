#pragma once
// RegistrationWindow ("Регистрационные данные", form Tls2): the eleven rows of a trade name's
// registration; the panel above the table shows the selected cell's text in full.
// Named controls: registrationGrid, cellText, exitButton.
#include "reference/drugreference.h"

#include <QDialog>

class QLabel;
class QTableWidget;

namespace medorin::reference {

class RegistrationWindow : public QDialog {
    Q_OBJECT
public:
    RegistrationWindow(const Registration& registration, QWidget* parent = nullptr);

private:
    QTableWidget* m_grid;
    QLabel* m_cellText;
};

} // namespace medorin::reference
