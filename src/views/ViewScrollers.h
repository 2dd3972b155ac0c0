#pragma once
// Scrolling for views whose content needs more room than a small screen's tab
// gives: a view never squeezes its controls onto one another, it scrolls.

#include <QScrollArea>

namespace qv {

// Lays `body` over the whole of `view` (which must have no layout yet) inside
// a frameless scroll area: the body takes the view's size while that is at
// least the body's minimum, and scrolls in both directions when the view is
// smaller. Returns the scroll area, named `name`.
QScrollArea* ScrollWhenSmall(QWidget* view, QWidget* body, const char* name);

}  // namespace qv
