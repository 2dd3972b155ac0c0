#pragma once
// How the message window sizes itself to its lines and lays out its list and
// button. Pixel rules, kept apart from the widget so they are tested as numbers.

namespace qv {

struct TPixelSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const TPixelSize&) const = default;
};

// The client size for lines `widestLine` pixels wide and `linesHeight` pixels
// tall in all: room for the text plus the margins and the button, never less
// than the small default. A positive `available` bounds the result (the list
// scrolls then).
TPixelSize MessageClientSize(int widestLine, int linesHeight, TPixelSize available = {});

// The list sits at (kMessageMargin, kMessageMargin); the button below it,
// right-aligned with it.
constexpr int kMessageMargin = 8;
struct TMessageLayout {
    int ListWidth = 0;
    int ListHeight = 0;
    int ButtonTop = 0;
    int ButtonLeft = 0;
};
TMessageLayout MessageLayout(TPixelSize client, int buttonWidth);

}  // namespace qv
