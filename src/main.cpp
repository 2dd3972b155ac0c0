// The program: one instance per program location, then the main window.

#include <QApplication>
#include <QCoreApplication>

#include "app/InstanceGuard.h"
#include "app/MainForm.h"
#include "model/Errors.h"
#include "model/UserNotifier.h"
#include "model/ui/QtUserInteraction.h"
#include "vantrel_version.h"

int main(int argc, char** argv)
{
    // Decided before any application object exists, so a refused start never builds the widget
    // machinery.
    qv::TInstanceGuard guard;
    const qv::TInstanceGuard::TStart start = guard.CheckInstance();
    if (start == qv::TInstanceGuard::TStart::Refused) {
        // The running instance brings its window forward; this one shows nothing.
        QCoreApplication app(argc, argv);
        // A core application without widgets is enough to reach the running instance.
        guard.AskRunningInstance();
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral(VANTREL_PRODUCT_NAME));
    QApplication::setApplicationDisplayName(QStringLiteral(VANTREL_PRODUCT_NAME));
    QApplication::setApplicationVersion(QStringLiteral(VANTREL_FILE_VERSION));
    // Lives for the whole of main; once the main window exists it becomes this object's parent
    // window.
    qv::TQtUserInteraction interaction;
    // A failed guard ends with exit code 1 before any window is made.
    if (start == qv::TInstanceGuard::TStart::Failed) {
        qv::Notifier().Error("The program cannot start: " + guard.Error());
        return 1;
    }

    qv::TfQuendalineUtilitySoftwareMain window;
    interaction.setParentWindow(&window);
    // Neither an unguarded start nor a failed Listen stops the program; each only adds a notice to
    // the error list.
    if (start == qv::TInstanceGuard::TStart::Unguarded)
        qv::AppErrors().Add(qv::eErrorInternal, qv::eErrSevNotice, "Started without the single-instance guard: " + guard.Error(),
                            "Mainform", "main");
    else if (!guard.Listen([&window] { window.ActivateFromSecondInstance(); }))
        qv::AppErrors().Add(qv::eErrorInternal, qv::eErrSevNotice,
                            "Later starts cannot bring this window forward: " + guard.Error(), "Mainform", "main");
    window.show();
    const int result = app.exec();
    // Released only once the event loop has ended.
    guard.ReleaseInstance();
    // A non-zero exit code set by the window wins over the event loop's result.
    return window.ExitCode() != 0 ? window.ExitCode() : result;
}
