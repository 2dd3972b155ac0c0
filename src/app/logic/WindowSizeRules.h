#pragma once
// The main window's size when it is first shown: it grows to use a large
// screen (1024 high from a 1024-pixel screen, 1800 wide from 1800) and keeps
// its own size on a small one.

namespace qv {

struct TWindowSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const TWindowSize&) const = default;
};

// The form's own client size.
inline constexpr TWindowSize kMainFormSize{1016, 887};
inline constexpr int kMainFormMinWidth = 600;
inline constexpr int kMainFormMinHeight = 400;
// The explorer panel's width at start.
inline constexpr int kExplorerWidth = 250;

TWindowSize InitialWindowSize(TWindowSize desktop, TWindowSize form);

}  // namespace qv
