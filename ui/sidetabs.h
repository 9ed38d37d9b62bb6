#pragma once
// A tab widget with its tabs down the left side and their captions written horizontally, so
// that all eight module tabs of the main window are readable at once.
#include <QTabWidget>

namespace medorin::ui {

class SideTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit SideTabWidget(QWidget* parent = nullptr, int tabWidth = 190);
};

} // namespace medorin::ui
