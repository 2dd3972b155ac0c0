/*
 * Stores a view's caption and hint and passes each on to the carrying dockable window once one is
 * linked. setDockableWindow reparents the frame into that window and adds it to the window's
 * vertical layout. A caption or hint set before a window is linked is only stored, and a later
 * link does not send it on.
 */
#include "views/WindowToolBaseFrame.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "views/DockableWindow.h"

namespace qv {

TWindowToolBaseFrame::TWindowToolBaseFrame(QWidget* parent) : QWidget(parent)
{
    resize(803, 402);
    // The dock button starts hidden; derived views reach it through the protected member. A click
    // asks the linked window to dock itself.
    btnDockWindow = new QPushButton(QStringLiteral("Dock"), this);
    btnDockWindow->setObjectName(QStringLiteral("btnDockWindow"));
    btnDockWindow->hide();
    connect(btnDockWindow, &QPushButton::clicked, this, [this] { btnDockWindowClick(); });
}

TWindowToolBaseFrame::~TWindowToolBaseFrame() = default;

void TWindowToolBaseFrame::setDockableWindow(TfDockableWindow* window)
{
    m_window = window;
    // A null window only clears the link; the frame keeps its current parent and visibility.
    if (!window)
        return;
    setParent(window);
    // A window whose layout is not a QVBoxLayout still becomes the parent but does not lay the
    // frame out.
    if (auto* layout = qobject_cast<QVBoxLayout*>(window->layout()))
        layout->addWidget(this);
    setVisible(true);
}

void TWindowToolBaseFrame::SetCaption(const std::string& value)
{
    FsCaption = value;
    // With no window linked, the caption is only stored.
    if (m_window)
        m_window->setCaptionText(value);
}

void TWindowToolBaseFrame::setHint(const std::string& text)
{
    FsHint = text;
    if (m_window)
        m_window->setHintText(text);
}

void TWindowToolBaseFrame::btnDockWindowClick()
{
    if (m_window)
        m_window->DockToParent();
}

}  // namespace qv
