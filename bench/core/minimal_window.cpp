// Baseline for the launch benchmark: the least Qt Widgets program that shows one window, marked
// "shown" by the same probe as the program (painted and taking input).
#include "ui/inputprobe.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget w;
    w.resize(819, 578);
    new medorin::ui::InputProbe(&w, [] {
        std::printf("shown\n");
        std::fflush(stdout);
        QApplication::quit();
    });
    w.show();
    return app.exec();
}
