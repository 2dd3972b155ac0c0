/*
 * Hands out the product name and version compiled in from the version header, and a maker's notice
 * dated by the program file.
 */
#include "app/AppInfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include "vantrel_version.h"

namespace qv {

QString ProductName()
{
    return QStringLiteral(VANTREL_PRODUCT_NAME);
}

QString FileVersion()
{
    return QStringLiteral(VANTREL_FILE_VERSION);
}

QString VersionCaption()
{
    return QStringLiteral(" Version ") + FileVersion();
}

QString SwInfoCaption()
{
    return QStringLiteral("Rev 637");
}

QString MakersNotice()
{
    const QFileInfo program(QCoreApplication::applicationFilePath());
    // When the program file is not found, the current year is used instead.
    int year = program.exists() ? program.lastModified().date().year() : QDate::currentDate().year();
    return QStringLiteral("\u00A9 %1 Quendaline").arg(year);
}

}  // namespace qv
