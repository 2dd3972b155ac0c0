#pragma once
// The main window's size when it is first shown: it grows to use a large
// screen (1024 high from a 1024-pixel screen, 1800 wide from 1800) and keeps
// its own size on a small one. And where any window goes so that it lies in
// the screen's work area, frame and title bar included.

namespace qv {

struct TWindowSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const TWindowSize&) const = default;
};

struct TWindowRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TWindowRect&) const = default;
};

// The window manager's frame around a window's client area (the title bar is
// usually the top margin).
struct TFrameMargins {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// The form's own client size.
inline constexpr TWindowSize kMainFormSize{1016, 887};
inline constexpr int kMainFormMinWidth = 600;
inline constexpr int kMainFormMinHeight = 400;
// The explorer panel's width at start.
inline constexpr int kExplorerWidth = 250;

TWindowSize InitialWindowSize(TWindowSize desktop, TWindowSize form);

// The explorer's tree above its Properties panel: the tree is 437 high where
// the explorer has room for it and the panel's rows; in a lower explorer the
// tree gives way until the panel has that room, but keeps at least half.
inline constexpr int kExplorerTreeHeight = 437;
inline constexpr int kExplorerInfoRoom = 200;
inline constexpr int kExplorerPaneMinimum = 50;
// `height`: the room the tree and the panel share.
int ExplorerTreeHeight(int height);

// The client rectangle of a window whose frame lies inside `workArea`: a window
// too large for it is made as large as the work area allows (never below
// `minimum`), one that lies partly outside is moved in by as little as needed.
// When even the minimum does not fit, the frame's top left stays in the work
// area, so the title bar and the menus can be reached.
TWindowRect FitIntoWorkArea(const TWindowRect& client, const TFrameMargins& frame, const TWindowRect& workArea,
                            TWindowSize minimum);

}  // namespace qv
