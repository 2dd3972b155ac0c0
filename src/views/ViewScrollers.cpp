#include "views/ViewScrollers.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qv {

namespace {

// The body takes the viewport's size, but never less than it needs; the
// scroll area's own fitting would give a body with wrapped texts the height it
// prefers rather than the height it needs, and so scroll when nothing is hidden.
class TViewScroller : public QScrollArea {
public:
    TViewScroller(QWidget* body, const char* name, QWidget* parent) : QScrollArea(parent)
    {
        setObjectName(QString::fromUtf8(name));
        setFrameShape(QFrame::NoFrame);
        setWidget(body);
        body->installEventFilter(this);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        Fit();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            Fit();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    int NeededHeight(int width) const
    {
        const QWidget* body = widget();
        int height = body->minimumSizeHint().expandedTo(body->minimumSize()).height();
        if (const QLayout* layout = body->layout(); layout && layout->hasHeightForWidth())
            height = std::max(height, layout->minimumHeightForWidth(width));
        return height;
    }

    void Fit()
    {
        QWidget* body = widget();
        if (!body || m_fitting)
            return;
        m_fitting = true;
        const QSize area = maximumViewportSize();
        const int minWidth = body->minimumSizeHint().expandedTo(body->minimumSize()).width();
        const int vbar = verticalScrollBar()->sizeHint().width();
        const int hbar = horizontalScrollBar()->sizeHint().height();
        int width = std::max(area.width(), minWidth);
        int height = NeededHeight(width);
        if (height > area.height()) {
            // The vertical scroll bar takes its width from the body.
            width = std::max(area.width() - vbar, minWidth);
            height = NeededHeight(width);
        }
        const int seenWidth = area.width() - (height > area.height() ? vbar : 0);
        const int seenHeight = area.height() - (width > seenWidth ? hbar : 0);
        body->resize(width, std::max(height, seenHeight));
        m_fitting = false;
    }

    bool m_fitting = false;
};

}  // namespace

QScrollArea* ScrollWhenSmall(QWidget* view, QWidget* body, const char* name)
{
    auto* scroller = new TViewScroller(body, name, view);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroller);
    return scroller;
}

TSidePanelScroller::TSidePanelScroller(QWidget* panel, const char* name, QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QString::fromUtf8(name));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setWidget(panel);
    panel->installEventFilter(this);
}

int TSidePanelScroller::PanelWidth() const
{
    // The width the panel's controls need at least (or the panel's own
    // minimum), and room for the scroll bar, so that it never covers a control.
    const QWidget* panel = widget();
    return std::max(panel->minimumSizeHint().width(), panel->minimumWidth()) + 2 * frameWidth() +
           verticalScrollBar()->sizeHint().width();
}

QSize TSidePanelScroller::sizeHint() const
{
    return {PanelWidth(), widget()->sizeHint().height() + 2 * frameWidth()};
}

QSize TSidePanelScroller::minimumSizeHint() const
{
    return {PanelWidth(), 4 * fontMetrics().height()};
}

bool TSidePanelScroller::eventFilter(QObject* watched, QEvent* event)
{
    // The panel's controls change their texts: the width follows.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace qv
