#pragma once
// Scrolling for views whose content needs more room than a small screen's tab
// gives: a view never squeezes its controls onto one another, it scrolls.

#include <QScrollArea>

namespace qv {

// The smallest a chart or section is drawn at: below it the view scrolls
// rather than shrink the picture further.
inline constexpr QSize kUsablePictureSize{320, 240};

// Lays `body` over the whole of `view` (which must have no layout yet) inside
// a frameless scroll area: the body takes the view's size while that is at
// least the body's minimum, and scrolls in both directions when the view is
// smaller. Returns the scroll area, named `name`.
QScrollArea* ScrollWhenSmall(QWidget* view, QWidget* body, const char* name);

// A side panel that keeps the width of its controls and scrolls them up and
// down when the view is too low for them, so the panel's rows are never
// squeezed and the chart beside it keeps its room.
class TSidePanelScroller : public QScrollArea {
public:
    TSidePanelScroller(QWidget* panel, const char* name, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int PanelWidth() const;
};

}  // namespace qv
