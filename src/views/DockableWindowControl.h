#pragma once
// The main window's tab host. It keeps the docked windows in tab order and the
// floated ones apart, finds a tab again by its caption, closes tabs, floats
// tabs and docks windows back.

#include <QTabWidget>
#include <string>
#include <vector>

class QMenu;

namespace qv {

class TInternalProject;
class TfDockableWindow;

class TDockableWindowControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TDockableWindowControl(QWidget* parent = nullptr);
    // Closes every window that is still open, floating ones included.
    ~TDockableWindowControl() override;

    // Appends the window as the last tab, shows it and makes it current.
    void addPage(TfDockableWindow* page);
    // Gives the view its `startClosing`, then frees the window and its view.
    void closePage(TfDockableWindow* page);
    void closePage(int pageIndex);
    // Closes every window of `project`, docked and floating, the last first.
    void closePages(const TInternalProject* project);
    // Closes every window, docked (last to first) and floating. Called at close
    // and before the objects the views show are freed.
    void closeAllWindows();
    // Closes the docked tabs only, last to first.
    void closeAllPages();
    void closeOtherPages(int keepIndex);

    // Some docked window carries this caption (compared without regard to case).
    bool tabExists(const std::string& caption) const;
    TfDockableWindow* getTab(const std::string& caption) const;
    // Steps forward (wrapping) until the caption's tab is current, one cycle at most.
    void scrollToTab(const std::string& caption);

    void popupWindow(TfDockableWindow* page);
    void popupWindow(int pageIndex);
    void dockWindow(TfDockableWindow* page);

    TfDockableWindow* getPage(int pageIndex) const;
    int getPageIndex(const TfDockableWindow* page) const;
    // The index of the tab at `pos` (in the host's coordinates); -1 when none.
    int getPageIndexAt(const QPoint& pos) const;
    void activateLastPage();
    void SelectNextPage(bool goForward);

    // The popup of the tabs; its tag is the index of the tab it was opened on.
    void setTabPopup(QMenu* menu) { m_popup = menu; }
    QMenu* tabPopup() const { return m_popup; }
    void tagMenu(int tag) { m_menuTag = tag; }
    int getMenuTag() const { return m_menuTag; }

    // The tab bar alone: the views' minimum sizes do not take room from the
    // explorer beside the host; a view that needs more room than the host
    // has scrolls or folds its own panels.
    QSize minimumSizeHint() const override;

    const std::vector<TfDockableWindow*>& DockedWindows() const { return dockedWindows; }
    const std::vector<TfDockableWindow*>& FloatingWindows() const { return floatingWindows; }
    int WindowCount() const { return static_cast<int>(dockedWindows.size() + floatingWindows.size()); }

signals:
    void windowsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ContextPopup(const QPoint& pos);
    void CloseFloating(TfDockableWindow* window, bool fromItsCloseEvent = false);
    void NotFound(const char* proc);
    void UpdateHintFilter();

    std::vector<TfDockableWindow*> dockedWindows;
    std::vector<TfDockableWindow*> floatingWindows;
    QMenu* m_popup = nullptr;
    int m_menuTag = 0;
    bool m_filterInstalled = false;
};

}  // namespace qv
