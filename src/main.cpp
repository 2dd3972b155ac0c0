#include <QApplication>
#include <cstdio>

#include "vantrel_version.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral(VANTREL_PRODUCT_NAME));
    std::printf("%s %s\n", VANTREL_PRODUCT_NAME, VANTREL_FILE_VERSION);
    std::printf("The main window is not built yet: this build holds the data core and its tests.\n");
    return 0;
}
