#include "app/logic/WindowSizeRules.h"

namespace qv {

TWindowSize InitialWindowSize(TWindowSize desktop, TWindowSize form)
{
    TWindowSize size = form;
    if (desktop.Height >= 1024)
        size.Height = 1024;
    if (desktop.Width >= 1800)
        size.Width = 1800;
    return size;
}

}  // namespace qv
