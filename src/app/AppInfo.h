#pragma once
// The program's name, version and maker's notice as the splash, the about box
// and the main window show them.

#include <QString>

namespace qv {

QString ProductName();
QString FileVersion();
// " Version " and the file version.
QString VersionCaption();
// "Rev 637": the revision line under the version.
QString SwInfoCaption();
// The maker's notice with the year the program file was last changed.
QString MakersNotice();

}  // namespace qv
