#pragma once
// The small window that carries exactly one view: docked as a tab of the tab
// host, or floating as a window of its own.

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <string>

class QPushButton;

namespace qv {

class TWindowToolBaseFrame;
class TDockableWindowControl;

class TfDockableWindow : public QWidget {
    Q_OBJECT
public:
    // Takes the frame (it becomes this window's child) and its caption and hint.
    explicit TfDockableWindow(TWindowToolBaseFrame* frame, TDockableWindowControl* tabController = nullptr);
    ~TfDockableWindow() override;

    // Docks into `site` as its last tab and enters the docked state.
    bool ManualDock(TDockableWindowControl* site);
    // Floats as a window of the size of `screenRect`, centred on the screen;
    // a docked-only view stays where it is. Answers false either way: ask `isDocked`.
    bool ManualFloat(const QRect& screenRect);
    // Docks back as the host's last tab and current tab (the floating
    // window's "Dock" button).
    void DockToParent();
    void startClosing();

    bool isDocked() const { return isDockedBool; }
    TWindowToolBaseFrame* getFrame() const { return frame; }
    const std::string& getHint() const { return _hint; }
    const std::string& caption() const { return m_caption; }

    // Called by the frame when its caption or hint changes.
    void setCaptionText(const std::string& caption);
    void setHintText(const std::string& hint);

signals:
    // The user closed the floating window with its title-bar button.
    void closeRequested(qv::TfDockableWindow* window);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void EnterDockedState();
    void EnterFloatingState();

    QPushButton* btnClose = nullptr;
    QWidget* pnlFloatDock = nullptr;
    QPushButton* btnFloatDock = nullptr;
    bool isDockedBool = false;
    QPointer<TDockableWindowControl> dockSite;
    TWindowToolBaseFrame* frame = nullptr;
    std::string _hint;
    std::string m_caption;
};

}  // namespace qv
