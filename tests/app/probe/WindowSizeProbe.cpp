// Starts the main window on the screen the platform arguments describe and
// prints the size it opened with: "<width> <height>".

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "app/MainForm.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qv::TfQuendalineUtilitySoftwareMain window;
    window.show();
    QElapsedTimer clock;
    clock.start();
    while (!window.Started() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::printf("%d %d\n", window.width(), window.height());
    window.close();
    return window.Started() ? 0 : 1;
}
