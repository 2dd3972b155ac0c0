/*
 * Computes the main window's first size and the explorer's tree height. It also fits a framed
 * window into a work area one axis at a time with FitSpan.
 */
#include "app/logic/WindowSizeRules.h"

#include <algorithm>

namespace qv {

namespace {

struct Span {
    int Start;
    int Length;
};

// One axis: the client span between frame margins `before` and `after`.
Span FitSpan(Span client, int before, int after, Span area, int minimum)
{
    const int room = area.Length - before - after;
    const int length = std::max(std::min(client.Length, room), minimum);
    int frameStart = client.Start - before;
    const int frameLength = length + before + after;
    if (frameStart + frameLength > area.Start + area.Length)
        frameStart = area.Start + area.Length - frameLength;
    // Checked last so the frame's start wins when even the minimum is longer than the area.
    if (frameStart < area.Start)
        frameStart = area.Start;
    return {frameStart + before, length};
}

}  // namespace

int ExplorerTreeHeight(int height)
{
    // For example, height 500 gives min(437, max(300, 250)) = 300, and height 300 gives 150, the
    // half.
    const int tree = std::min(kExplorerTreeHeight, std::max(height - kExplorerInfoRoom, height / 2));
    // The upper bound is never below 50, so the clamp stays valid for heights under 100.
    return std::clamp(tree, kExplorerPaneMinimum, std::max(kExplorerPaneMinimum, height - kExplorerPaneMinimum));
}

TWindowSize InitialWindowSize(TWindowSize desktop, TWindowSize form)
{
    TWindowSize size = form;
    if (desktop.Height >= 1024)
        size.Height = 1024;
    if (desktop.Width >= 1800)
        size.Width = 1800;
    return size;
}

TWindowRect FitIntoWorkArea(const TWindowRect& client, const TFrameMargins& frame, const TWindowRect& workArea,
                            TWindowSize minimum)
{
    const Span x = FitSpan({client.Left, client.Width}, frame.Left, frame.Right, {workArea.Left, workArea.Width},
                           minimum.Width);
    const Span y = FitSpan({client.Top, client.Height}, frame.Top, frame.Bottom, {workArea.Top, workArea.Height},
                           minimum.Height);
    return {x.Start, y.Start, x.Length, y.Length};
}

}  // namespace qv
