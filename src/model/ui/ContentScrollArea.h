#pragma once
// A scroll area that asks for the whole size of its content (a plain one asks
// for a few dozen lines at most), so the window or panel around it opens large
// enough to show everything, and scrolls only where it is given less.

#include <QScrollArea>

namespace qv {

class TContentScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override;
};

}  // namespace qv
