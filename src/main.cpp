#include <cstdio>

#include "vantrel_version.h"

int main()
{
    std::printf("%s %s\n", VANTREL_PRODUCT_NAME, VANTREL_FILE_VERSION);
    std::printf("The main window is not built yet: this build holds the data core and its tests.\n");
    return 0;
}
