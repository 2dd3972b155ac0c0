// Starts the main window on the screen the platform arguments describe, then
// floats a view and opens a dialog, both asked for more room than any screen
// has, and a small dialog, and prints where each went: "<name> <x> <y> <width> <height>" of the
// frame, then "<width> <height>" of the client area.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <cstdio>
#include <memory>

#include "app/MainForm.h"
#include "views/DockableWindow.h"
#include "views/DockableWindowControl.h"
#include "views/WindowToolBaseFrame.h"

namespace {

void Print(const char* name, const QWidget& window)
{
    const QRect r = window.frameGeometry();
    std::printf("%s %d %d %d %d %d %d\n", name, r.x(), r.y(), r.width(), r.height(), window.width(), window.height());
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qv::TfQuendalineUtilitySoftwareMain window;
    window.show();
    QElapsedTimer clock;
    clock.start();
    while (!window.Started() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    Print("main", window);

    auto* view = new qv::TWindowToolBaseFrame;
    view->SetCaption("Probe view");
    auto floating = std::make_unique<qv::TfDockableWindow>(view, window.AppTabHost());
    floating->ManualFloat(QRect(0, 0, 3000, 2000));
    Print("float", *floating);

    QDialog dialog(&window);
    dialog.resize(3000, 2000);
    dialog.show();
    Print("dialog", dialog);

    QDialog box(&window);
    box.resize(300, 200);
    box.show();
    Print("box", box);

    box.hide();
    dialog.hide();
    floating.reset();
    window.close();
    return window.Started() ? 0 : 1;
}
