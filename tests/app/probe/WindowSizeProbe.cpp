// Starts the main window on the first screen the platform arguments describe,
// then floats a view and opens a dialog, both asked for more room than any
// screen has, a small dialog and a message box of many lines, and prints where
// each went: "<name> <x> <y> <width> <height>" of the frame, then "<width>
// <height>" of the client area. The box's OK button is printed as
// "message-ok". With a second screen the main window then moves onto it and
// opens another small dialog, "over".

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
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

// Long enough for what the windows do once shown.
void Settle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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

    QStringList lines;
    for (int i = 1; i <= 80; ++i)
        lines << QStringLiteral("Line %1 of a long message").arg(i);
    QMessageBox message(QMessageBox::Information, QStringLiteral("Probe"), lines.join('\n'), QMessageBox::Ok, &window);
    message.show();
    Settle();
    Print("message", message);
    if (const QAbstractButton* ok = message.button(QMessageBox::Ok))
        std::printf("message-ok %d %d %d %d 0 0\n", ok->mapToGlobal(QPoint()).x(), ok->mapToGlobal(QPoint()).y(),
                    ok->width(), ok->height());
    message.hide();

    if (QGuiApplication::screens().size() > 1) {
        const QRect second = QGuiApplication::screens().at(1)->availableGeometry();
        window.resize(second.width() / 2, second.height() / 2);
        window.move(second.topLeft() + QPoint(second.width() / 8, second.height() / 8));
        Settle();
        Print("main-moved", window);
        QDialog over(&window);
        over.resize(300, 200);
        over.show();
        Settle();
        Print("over", over);
        over.hide();
    }

    box.hide();
    dialog.hide();
    floating.reset();
    window.close();
    return window.Started() ? 0 : 1;
}
