#pragma once
// Keeps every window the program opens inside the work area of its screen
// (the screen less its panels): when a window is shown, one larger than the
// work area is made smaller and one lying partly outside is moved in, its
// frame and title bar included. Windows the user moves or resizes later are
// left where the user put them.

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace qv {

class TWorkAreaKeeper : public QObject {
    Q_OBJECT
public:
    // Installs the application's keeper once; later calls do nothing.
    static void Install();
    // Fits `window` into the work area of the screen it is on.
    static void Fit(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TWorkAreaKeeper(QObject* parent);
    // `onScreen`: the window manager has placed the window already.
    // `centre`: a dialog is centred over its parent again. Answers whether
    // the dialog was centred.
    static bool Fit(QWidget* window, bool onScreen, bool centre);
    // Fits the window again once the window manager has framed it.
    static void FitOnceFramed(QWidget* window, int triesLeft);

    // Shown before the window manager framed them: fitted again once the
    // frame is known.
    QList<QPointer<QWidget>> m_awaitingFrame;
};

}  // namespace qv
