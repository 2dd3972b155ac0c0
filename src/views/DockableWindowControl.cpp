/*
 * Hosts the view windows as tabs and also tracks the ones floating outside it, keeping two lists:
 * `dockedWindows` (appended in the order tabs are added) and `floatingWindows`. Pages move between
 * the lists through popupWindow and dockWindow, and only closePage and CloseFloating delete them.
 * Each of those calls refreshes the app-wide hint filter and emits `windowsChanged`. Page indexes
 * in the public methods count in `dockedWindows`, while tab positions are looked up separately
 * with indexOf.
 */
#include "views/DockableWindowControl.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QTabBar>
#include <algorithm>

#include "model/Errors.h"
#include "model/ui/QtUserInteraction.h"
#include "views/DockableWindow.h"
#include "views/WindowToolBaseFrame.h"

namespace qv {
namespace {

bool SameCaption(const std::string& a, const std::string& b)
{
    // Captions are compared as QStrings so that case is folded for non-ASCII letters too.
    return QStr(a).compare(QStr(b), Qt::CaseInsensitive) == 0;
}

template <class T>
bool Erase(std::vector<T*>& list, const T* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

}  // namespace

TDockableWindowControl::TDockableWindowControl(QWidget* parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("AppTabHost"));
    setDocumentMode(true);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);
    tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in tab-bar coordinates and is mapped into this widget's, which is what
    // ContextPopup and getPageIndexAt expect.
    connect(tabBar(), &QTabBar::customContextMenuRequested, this,
            [this](const QPoint& pos) { ContextPopup(tabBar()->mapTo(this, pos)); });
}

TDockableWindowControl::~TDockableWindowControl()
{
    // Every docked and floating window is deleted here, so no view outlives its host.
    closeAllWindows();
    if (m_filterInstalled)
        qApp->removeEventFilter(this);
}

void TDockableWindowControl::addPage(TfDockableWindow* page)
{
    if (!page)
        return;
    // The page is listed before ManualDock, and it is shown afterwards because ManualDock hides
    // it.
    dockedWindows.push_back(page);
    page->ManualDock(this);
    page->show();
    activateLastPage();
    UpdateHintFilter();
    emit windowsChanged();
}

void TDockableWindowControl::NotFound(const char* proc)
{
    AppErrors().Add(eErrorWindowIsNil, eErrSevNotice, "Window not found", "DockableWindowControl", proc);
}

void TDockableWindowControl::closePage(TfDockableWindow* page)
{
    int position = getPageIndex(page);
    if (position < 0) {
        NotFound("closePage");
        return;
    }
    // The frame is told before the page is deleted, while it still exists.
    page->startClosing();
    dockedWindows.erase(dockedWindows.begin() + position);
    int tab = indexOf(page);
    if (tab >= 0)
        removeTab(tab);
    delete page;
    UpdateHintFilter();
    emit windowsChanged();
}

void TDockableWindowControl::closePage(int pageIndex)
{
    if (TfDockableWindow* page = getPage(pageIndex))
        closePage(page);
}

void TDockableWindowControl::closePages(const TInternalProject* project)
{
    // The loop walks backwards because closePage erases from `dockedWindows`, which leaves the
    // indexes below intact.
    for (int i = static_cast<int>(dockedWindows.size()) - 1; i >= 0; --i) {
        TfDockableWindow* w = dockedWindows[static_cast<size_t>(i)];
        if (w->getFrame() && w->getFrame()->Project() == project)
            closePage(w);
    }
    // Floating views of the project would keep objects that are about to go.
    for (int i = static_cast<int>(floatingWindows.size()) - 1; i >= 0; --i) {
        TfDockableWindow* w = floatingWindows[static_cast<size_t>(i)];
        if (w->getFrame() && w->getFrame()->Project() == project)
            CloseFloating(w);
    }
}

void TDockableWindowControl::closeAllPages()
{
    while (!dockedWindows.empty())
        closePage(dockedWindows.back());
}

void TDockableWindowControl::closeAllWindows()
{
    closeAllPages();
    while (!floatingWindows.empty())
        CloseFloating(floatingWindows.back());
}

void TDockableWindowControl::closeOtherPages(int keepIndex)
{
    // An out-of-range index gives a null `keep`, and then every page closes.
    TfDockableWindow* keep = getPage(keepIndex);
    for (int i = static_cast<int>(dockedWindows.size()) - 1; i >= 0; --i) {
        TfDockableWindow* w = dockedWindows[static_cast<size_t>(i)];
        if (w != keep)
            closePage(w);
    }
}

void TDockableWindowControl::CloseFloating(TfDockableWindow* window, bool fromItsCloseEvent)
{
    // A window that is not floating is ignored silently, so a second call for the same window does
    // nothing.
    if (!Erase(floatingWindows, window))
        return;
    window->startClosing();
    window->hide();
    // From its own close event the window is freed once that returns; else at
    // once, so that no view outlives the objects it shows.
    if (fromItsCloseEvent)
        window->deleteLater();
    else
        delete window;
    UpdateHintFilter();
    emit windowsChanged();
}

bool TDockableWindowControl::tabExists(const std::string& caption) const
{
    return getTab(caption) != nullptr;
}

TfDockableWindow* TDockableWindowControl::getTab(const std::string& caption) const
{
    for (TfDockableWindow* w : dockedWindows)
        if (SameCaption(w->caption(), caption))
            return w;
    return nullptr;
}

void TDockableWindowControl::scrollToTab(const std::string& caption)
{
    // At most one step per tab. For example, with three tabs, the current tab at 1 and the match
    // at 0, it checks 1, moves to 2, checks 2, moves to 0 and stops. With no match, n steps bring
    // the selection back to where it started.
    for (int step = 0; step < count(); ++step) {
        TfDockableWindow* current = qobject_cast<TfDockableWindow*>(currentWidget());
        if (current && SameCaption(current->caption(), caption))
            return;
        SelectNextPage(true);
    }
}

void TDockableWindowControl::popupWindow(TfDockableWindow* page)
{
    int position = getPageIndex(page);
    if (position < 0) {
        NotFound("popupWindow");
        return;
    }
    page->ManualFloat(QRect(0, 0, width(), height()));
    // A docked-only view stays docked, and then both lists stay as they are.
    if (!page->isDocked()) {
        dockedWindows.erase(dockedWindows.begin() + position);
        floatingWindows.push_back(page);
        // Each float adds one connection, which dockWindow removes again, so a page that floats
        // many times still has a single close handler.
        connect(page, &TfDockableWindow::closeRequested, this,
                [this](TfDockableWindow* window) { CloseFloating(window, true); });
        emit windowsChanged();
    }
}

void TDockableWindowControl::popupWindow(int pageIndex)
{
    if (TfDockableWindow* page = getPage(pageIndex))
        popupWindow(page);
}

void TDockableWindowControl::dockWindow(TfDockableWindow* page)
{
    if (!page) {
        NotFound("dockWindow");
        return;
    }
    // A page that is already docked is left alone, so it never gets a second tab.
    if (getPageIndex(page) >= 0)
        return;
    if (Erase(floatingWindows, page))
        disconnect(page, &TfDockableWindow::closeRequested, this, nullptr);
    page->ManualDock(this);
    dockedWindows.push_back(page);
    page->show();
    activateLastPage();
    UpdateHintFilter();
    emit windowsChanged();
}

QSize TDockableWindowControl::minimumSizeHint() const
{
    // Only the tab bar counts, so the host can shrink to its tabs whatever the pages need.
    return tabBar()->minimumSizeHint();
}

TfDockableWindow* TDockableWindowControl::getPage(int pageIndex) const
{
    if (pageIndex < 0 || pageIndex >= static_cast<int>(dockedWindows.size()))
        return nullptr;
    return dockedWindows[static_cast<size_t>(pageIndex)];
}

int TDockableWindowControl::getPageIndex(const TfDockableWindow* page) const
{
    auto it = std::find(dockedWindows.begin(), dockedWindows.end(), page);
    return it == dockedWindows.end() ? -1 : static_cast<int>(it - dockedWindows.begin());
}

int TDockableWindowControl::getPageIndexAt(const QPoint& pos) const
{
    // The answer is -1 where no tab lies under the point.
    return tabBar()->tabAt(tabBar()->mapFrom(this, pos));
}

void TDockableWindowControl::activateLastPage()
{
    if (count() > 0)
        setCurrentIndex(count() - 1);
}

void TDockableWindowControl::SelectNextPage(bool goForward)
{
    int n = count();
    if (n == 0)
        return;
    int i = currentIndex();
    // The index wraps at both ends; for example, with n = 4 and i = 0, going back gives (0 - 1 +
    // 4) % 4 = 3.
    setCurrentIndex(goForward ? (i + 1) % n : (i - 1 + n) % n);
}

void TDockableWindowControl::ContextPopup(const QPoint& pos)
{
    int index = getPageIndexAt(pos);
    if (index < 0)
        return;
    // tagMenu is given the clicked tab's index before the menu opens, and an empty menu is not
    // shown.
    tagMenu(index);
    if (m_popup && !m_popup->isEmpty())
        m_popup->popup(mapToGlobal(pos));
}

void TDockableWindowControl::UpdateHintFilter()
{
    bool want = WindowCount() > 0;
    if (want && !m_filterInstalled)
        qApp->installEventFilter(this);
    else if (!want && m_filterInstalled)
        qApp->removeEventFilter(this);
    // The flag keeps the filter from being installed twice or removed when it is absent.
    m_filterInstalled = want;
}

bool TDockableWindowControl::eventFilter(QObject* watched, QEvent* event)
{
    // While any view window exists, hints show only over the tab host's tabs
    // and over a floating window's way back.
    if (event->type() == QEvent::ToolTip) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const bool dockButton = widget && widget->objectName() == QLatin1String("btnFloatDock");
        if (widget != this && widget != tabBar() && !dockButton)
            return true;
    }
    return QTabWidget::eventFilter(watched, event);
}

}  // namespace qv
