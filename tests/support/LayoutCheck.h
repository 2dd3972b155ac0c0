#pragma once
// Looks at a shown window the way a user would on a small screen: does the
// window lie inside the work area, does every visible control lie inside its
// parent (so none is cut by the window's edge), does none lie on a sibling,
// and has none been squeezed below the size it needs. Content inside a scroll
// area may run past the scroll area's viewport: it can be scrolled to.

#include <QRect>
#include <string>
#include <vector>

class QWidget;

namespace qv::test {

struct LayoutCheckOptions {
    // Overlaps and overhangs up to this many pixels are frame lines, not faults.
    int tolerance = 2;
    // Checks that a whole window lies inside this rectangle (skipped when null).
    QRect workArea;
};

// Every fault of the window's layout, one readable line each; empty when it
// fits. `window` may also be a part of a window, such as a docked view: then
// it must lie inside its window, and its inside is checked.
std::vector<std::string> LayoutFaults(const QWidget& window, const LayoutCheckOptions& options = {});

// A short name of a widget for fault texts: its object name or class, and its
// caption where it has one, e.g. `btnSelectAll "Select All"`.
std::string DescribeWidget(const QWidget& widget);

}  // namespace qv::test
