/*
 * Turns the pixel size of the message lines into a client size, then places the list and the
 * button inside a client of that size.
 */
#include "views/logic/MessageWindowLayout.h"

#include <algorithm>

namespace qv {

TPixelSize MessageClientSize(int widestLine, int linesHeight, TPixelSize available)
{
    // Text narrower than 250 or lower than 50 gets the default 282 x 121; otherwise 32 px of width
    // and 71 of height are added, so a 400 px line gives a width of 432.
    TPixelSize size{widestLine < 250 ? 282 : widestLine + 32, linesHeight < 50 ? 121 : linesHeight + 71};
    if (available.Width > 0)
        size.Width = std::min(size.Width, std::max(available.Width, 282));
    if (available.Height > 0)
        size.Height = std::min(size.Height, std::max(available.Height, 121));
    return size;
}

TMessageLayout MessageLayout(TPixelSize client, int buttonWidth)
{
    TMessageLayout layout;
    layout.ListWidth = std::max(client.Width - 16, 250);
    layout.ListHeight = std::max(client.Height - 55, 50);
    layout.ButtonTop = kMessageMargin + layout.ListHeight + 6;
    layout.ButtonLeft = kMessageMargin + layout.ListWidth - buttonWidth;
    return layout;
}

}  // namespace qv
