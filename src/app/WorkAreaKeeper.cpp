#include "app/WorkAreaKeeper.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "app/logic/WindowSizeRules.h"

namespace qv {

namespace {

// Just after the window manager framed a window, Qt may still hold its place
// inside the frame, or not know the frame yet; both settle soon.
constexpr int kFrameSettleMs = 300;
constexpr int kFrameTries = 5;

// Windows with a place and size of their own; popups, hints and the like are
// placed by Qt next to what opened them.
bool IsKept(const QWidget* widget)
{
    if (!widget || !widget->isWindow())
        return false;
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Tool:
    case Qt::SplashScreen:
        break;
    default:
        return false;
    }
    // Maximised and full-screen windows are the window manager's to place.
    return !(widget->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

bool HasFrame(const QWidget* window)
{
    return window->windowType() != Qt::SplashScreen && !window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

QMargins KnownFrame(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// Only these platforms put a frame around a window after it is shown.
bool FramedLater()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("wayland");
}

// The frame a window will get: until the window manager has framed it, the
// frame of another window of the program, else one as the style draws it.
QMargins ExpectedFrame(const QWidget* window)
{
    if (!HasFrame(window))
        return {};
    const QMargins own = KnownFrame(window);
    if (!own.isNull())
        return own;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && HasFrame(other))
            if (const QMargins margins = KnownFrame(other); !margins.isNull())
                return margins;
    if (!FramedLater())
        return {};
    const QStyle* style = window->style();
    const int side = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    return {side, style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window), side, side};
}

}  // namespace

TWorkAreaKeeper::TWorkAreaKeeper(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("WorkAreaKeeper"));
}

void TWorkAreaKeeper::Install()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<TWorkAreaKeeper*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new TWorkAreaKeeper(app));
}

void TWorkAreaKeeper::Fit(QWidget* window) { Fit(window, false, false); }

bool TWorkAreaKeeper::Fit(QWidget* window, bool onScreen, bool centre)
{
    if (!IsKept(window))
        return false;
    const QMargins frame = ExpectedFrame(window);
    QRect client = window->geometry();
    // A window nobody placed is placed by the window manager, inside the work
    // area; only its size is ours to keep. A dialog would centre itself over
    // its parent after this, unless moved here: it is centred here instead,
    // on its parent's screen.
    const bool placed = onScreen || window->testAttribute(Qt::WA_Moved);
    centre = (centre || !placed) && qobject_cast<QDialog*>(window);
    const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (parent && !parent->isVisible())
        parent = nullptr;
    QScreen* screen = QGuiApplication::screenAt(centre && parent ? parent->frameGeometry().center() : client.center());
    if (!screen)
        screen = centre && parent ? parent->screen() : window->screen();
    if (!screen)
        return false;
    const QRect area = screen->availableGeometry();
    if (centre) {
        const QPoint middle = parent ? parent->frameGeometry().center() : area.center();
        client.moveCenter(middle + QPoint(frame.left() - frame.right(), frame.top() - frame.bottom()) / 2);
    }
    TWindowRect fitted =
        FitIntoWorkArea({client.x(), client.y(), client.width(), client.height()},
                        {frame.left(), frame.top(), frame.right(), frame.bottom()},
                        {area.x(), area.y(), area.width(), area.height()},
                        {window->minimumWidth(), window->minimumHeight()});
    // A window that fixed its own size taller than the work area (a message
    // box of many lines) keeps its buttons in reach: its bottom edge is kept
    // inside instead of its title bar.
    if (window->minimumSize() == window->maximumSize() && frame.top() + fitted.Height + frame.bottom() > area.height())
        fitted.Top = area.y() + area.height() - frame.bottom() - fitted.Height;
    if (fitted.Width != client.width() || fitted.Height != client.height())
        window->resize(fitted.Width, fitted.Height);
    // Moved by the shift of its client area: how Qt turns a position into
    // the frame's depends on what it knows of the frame at this moment.
    const QPoint shift(fitted.Left - window->geometry().x(), fitted.Top - window->geometry().y());
    if ((placed || centre) && !shift.isNull())
        window->move(window->pos() + shift);
    return centre;
}

void TWorkAreaKeeper::FitOnceFramed(QWidget* window, int triesLeft)
{
    QTimer::singleShot(kFrameSettleMs, window, [window, triesLeft] {
        if (!window->isVisible())
            return;
        if (!KnownFrame(window).isNull())
            Fit(window, true, false);
        else if (triesLeft > 1)
            FitOnceFramed(window, triesLeft - 1);
    });
}

bool TWorkAreaKeeper::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        // A spontaneous show is a restore by the window system: the window
        // stays where the user had it.
        if (!event->spontaneous() && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (IsKept(widget)) {
                m_awaitingFrame.removeAll(nullptr);
                const bool centred = Fit(widget, false, false);
                // A window may still set its size in its own show handling
                // (a message box does): fitted again once that is done. A
                // dialog centred here is centred again with its final size.
                QTimer::singleShot(0, widget, [widget, centred] {
                    if (widget->isVisible())
                        Fit(widget, false, centred);
                });
                if (FramedLater() && HasFrame(widget) && KnownFrame(widget).isNull() &&
                    !m_awaitingFrame.contains(widget))
                    m_awaitingFrame.append(widget);
            }
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
        if (!m_awaitingFrame.isEmpty() && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (m_awaitingFrame.contains(widget)) {
                m_awaitingFrame.removeAll(widget);
                FitOnceFramed(widget, kFrameTries);
            }
        }
        break;
    case QEvent::Hide:
        if (!m_awaitingFrame.isEmpty() && watched->isWidgetType())
            m_awaitingFrame.removeAll(static_cast<QWidget*>(watched));
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace qv
