#pragma once
// Small controls every window builds the same way.
#include <QString>

class QDateEdit;
class QPushButton;
class QWidget;

namespace medorin::ui {

// A date picker with a calendar pop-up, in the program's short date format, set to today.
QDateEdit* newDateEdit(QWidget* parent, const QString& objectName);
// A push button with its object name that does not take Enter as the window's default.
QPushButton* newButton(const QString& text, const QString& objectName, QWidget* parent);
// Hides a window that may be running its own modal loop without ending that loop (QDialog::hide
// would end exec()); show() brings it back.
void hideKeepingModalLoop(QWidget* window);
// "Выход" closing its window (objectName "exitButton"), with an optional hint.
QPushButton* newExitButton(QWidget* window, const QString& hint = {});

} // namespace medorin::ui
