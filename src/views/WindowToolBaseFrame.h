#pragma once
// The base of every view of a project or task. A view is carried by one
// `TfDockableWindow`, which lives as a tab of the tab host or floats as a
// window of its own. The caption is the view's identity: the main window looks
// for an open tab with the caption before it creates a view.

#include <QWidget>
#include <string>

class QPushButton;

namespace qv {

class TInternalProject;
class TfDockableWindow;

class TWindowToolBaseFrame : public QWidget {
    Q_OBJECT
public:
    explicit TWindowToolBaseFrame(QWidget* parent = nullptr);
    ~TWindowToolBaseFrame() override;

    // Called after every dock and every float of the carrying window.
    virtual void handleWasDocked() {}
    // Called just before the view is closed: the last moment at which the view
    // may touch the project and task it shows (write its settings, reset what
    // it changed). Must not throw.
    virtual void startClosing() {}

    // Makes `window` the frame's parent and shows the frame over its whole client area.
    void setDockableWindow(TfDockableWindow* window);
    TfDockableWindow* dockableWindow() const { return m_window; }

    void SetCaption(const std::string& value);
    const std::string& Caption() const { return FsCaption; }
    void setHint(const std::string& text);
    const std::string& getHint() const { return FsHint; }

    TInternalProject* Project() const { return FcProject; }
    void SetProject(TInternalProject* project) { FcProject = project; }
    bool DockedOnly() const { return FbDockedOnly; }
    void SetDockedOnly(bool value) { FbDockedOnly = value; }

    void btnDockWindowClick();

protected:
    QPushButton* btnDockWindow = nullptr;

private:
    TInternalProject* FcProject = nullptr;
    std::string FsHint;
    bool FbDockedOnly = false;
    std::string FsCaption;
    TfDockableWindow* m_window = nullptr;
};

}  // namespace qv
