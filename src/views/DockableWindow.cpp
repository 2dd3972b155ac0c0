/*
 * Carries one view in a widget that either sits as a tab of the tab host or floats as a top-level
 * window, switching between the two by reparenting. ManualDock and ManualFloat move the widget,
 * and EnterDockedState and EnterFloatingState set `isDockedBool` and the float/dock bar to match.
 * The frame is notified after each move. The host keeps its own list of docked and floating
 * windows, so docking back goes through `dockSite->dockWindow` rather than ManualDock. A floating
 * window's close is turned into `closeRequested` so that the host deletes it.
 */
#include "views/DockableWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "model/ui/QtUserInteraction.h"
#include "model/ui/UiHelpers.h"
#include "views/DockableWindowControl.h"
#include "views/WindowToolBaseFrame.h"

namespace qv {

TfDockableWindow::TfDockableWindow(TWindowToolBaseFrame* carried, TDockableWindowControl* tabController)
    : QWidget(nullptr), dockSite(tabController), frame(carried)
{
    setObjectName(QStringLiteral("TfDockableWindow"));
    resize(825, 478);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The carried view covers the close button; it has no action.
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->hide();
    // Above the view, only while floating: the way back into the tab host.
    pnlFloatDock = new QWidget(this);
    pnlFloatDock->setObjectName(QStringLiteral("pnlFloatDock"));
    auto* bar = new QHBoxLayout(pnlFloatDock);
    bar->setContentsMargins(6, 4, 6, 4);
    bar->addStretch(1);
    btnFloatDock = new QPushButton(pnlFloatDock);
    btnFloatDock->setObjectName(QStringLiteral("btnFloatDock"));
    btnFloatDock->setAutoDefault(false);
    bar->addWidget(btnFloatDock);
    layout->addWidget(pnlFloatDock);
    pnlFloatDock->hide();
    // The bar is only visible while floating, so a click docks back; the check keeps a stray click
    // while docked from re-adding the tab.
    connect(btnFloatDock, &QPushButton::clicked, this, [this] {
        if (!isDockedBool)
            DockToParent();
    });
    // The caption and hint are cached here because the tab text, tab hint and window title are all
    // rebuilt from these copies later.
    if (frame) {
        frame->setDockableWindow(this);
        m_caption = frame->Caption();
        _hint = frame->getHint();
        setWindowTitle(QStr(m_caption));
        setToolTip(PlainToolTip(QStr(_hint)));
    }
}

TfDockableWindow::~TfDockableWindow() = default;

bool TfDockableWindow::ManualDock(TDockableWindowControl* site)
{
    if (!site)
        return false;
    hide();
    // Dropping the window flags turns a floating top-level back into a plain child widget before
    // the tab host takes it.
    setWindowFlags(Qt::Widget);
    int index = site->addTab(this, QString());
    // A single '&' in a tab label marks a shortcut letter, so each one is doubled to show the
    // caption literally.
    site->setTabText(index, QString(QStr(m_caption)).replace('&', QStringLiteral("&&")));
    site->setTabToolTip(index, PlainToolTip(QStr(_hint)));
    EnterDockedState();
    // The result is false whether or not it docked; callers read `isDocked` instead.
    return false;
}

bool TfDockableWindow::ManualFloat(const QRect& screenRect)
{
    if (frame && frame->DockedOnly())
        return false;
    hide();
    // The tab is removed first, so the host keeps no tab that points at a widget that is now a
    // separate window.
    if (isDockedBool && dockSite) {
        int index = dockSite->indexOf(this);
        if (index >= 0)
            dockSite->removeTab(index);
    }
    setParent(nullptr, Qt::Window);
    // An empty or invalid rectangle falls back to the same 825×478 size the constructor uses.
    resize(screenRect.size().isValid() ? screenRect.size() : QSize(825, 478));
    setWindowTitle(QStr(m_caption));
    EnterFloatingState();
    // Centred on the screen the main window is on.
    QScreen* screen = dockSite && dockSite->screen() ? dockSite->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect avail = screen->availableGeometry();
        move(avail.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    // EnterFloatingState does not notify the frame, unlike EnterDockedState, so the notice for
    // this move is sent here.
    if (frame)
        frame->handleWasDocked();
    return false;
}

void TfDockableWindow::DockToParent()
{
    if (!dockSite)
        return;
    // The host takes the window out of its floating list, drops the close connection and re-docks
    // it as the current last tab.
    dockSite->dockWindow(this);
    // The floating window is gone: the keys go to the main window again.
    if (QWidget* main = dockSite->window()) {
        main->raise();
        main->activateWindow();
    }
}

void TfDockableWindow::startClosing()
{
    if (frame)
        frame->startClosing();
}

void TfDockableWindow::setCaptionText(const std::string& text)
{
    m_caption = text;
    setWindowTitle(QStr(text));
    // A floating window has no tab; indexOf answers -1 if the widget is not among the host's tabs.
    if (isDockedBool && dockSite) {
        int index = dockSite->indexOf(this);
        if (index >= 0)
            dockSite->setTabText(index, QString(QStr(text)).replace('&', QStringLiteral("&&")));
    }
}

void TfDockableWindow::setHintText(const std::string& hint)
{
    _hint = hint;
    setToolTip(PlainToolTip(QStr(hint)));
    if (isDockedBool && dockSite) {
        int index = dockSite->indexOf(this);
        if (index >= 0)
            dockSite->setTabToolTip(index, PlainToolTip(QStr(hint)));
    }
}

void TfDockableWindow::EnterDockedState()
{
    btnFloatDock->setText(QStringLiteral("Float"));
    btnFloatDock->setToolTip(QStringLiteral("Popups the window."));
    pnlFloatDock->hide();
    isDockedBool = true;
    if (frame)
        frame->handleWasDocked();
}

void TfDockableWindow::EnterFloatingState()
{
    // The '&' makes Alt+D the button's shortcut.
    btnFloatDock->setText(QStringLiteral("&Dock"));
    btnFloatDock->setToolTip(QStringLiteral("Reinserts the window into the main window."));
    pnlFloatDock->show();
    isDockedBool = false;
}

void TfDockableWindow::closeEvent(QCloseEvent* event)
{
    // A floating window's close button closes its view; the host frees it.
    if (!isDockedBool && dockSite) {
        event->ignore();
        emit closeRequested(this);
        return;
    }
    QWidget::closeEvent(event);
}

}  // namespace qv
