#pragma once
// The application error handler: an exception that no slot caught ends that handler and is
// shown here; the program goes on.
#include <QApplication>

namespace medorin::ui {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace medorin::ui
