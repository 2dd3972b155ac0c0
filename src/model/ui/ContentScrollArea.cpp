/*
 * Adds the frame width on both sides to the content widget's own size hint.
 */
#include "model/ui/ContentScrollArea.h"

namespace qv {

QSize TContentScrollArea::sizeHint() const
{
    if (!widget())
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return widget()->sizeHint() + QSize(frame, frame);
}

}  // namespace qv
