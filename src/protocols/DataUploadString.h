#pragma once
// The data-upload connection string that an instrument keeps in
// "/home/root/connections/first.upload": where it sends its data, as
// "sftp://user:password@address:port/~/folder" (or "ftp://...", without "~/").

#include <string>
#include <string_view>

namespace qv {

struct TDataUploadFields {
    std::string Kind = "SFTP";  // "SFTP" or "FTP"
    std::string IPAddress;
    std::string PortNo;
    std::string User;
    std::string Password;
    std::string Folder;
};

// Every empty field stands as "?". A user name or password that holds ":",
// "@" or "/" has those characters (and "%") written as "%3A", "%40", "%2F"
// ("%25"), so the string can be split into the same fields again; any other
// field is written as it stands.
std::string BuildConnectionString(const TDataUploadFields& fields);

// Splits the string at "/", ":" and "@" (empty pieces dropped) and hands the
// pieces out by position: 0 the kind ("SFTP" without regard to case, else
// "FTP"), 1 user, 2 password, 3 address, 4 port, 5 folder unless it is "~",
// 6 folder. Fields without a piece keep their value; "?" stays "?".
void DeComposeConnString(std::string_view text, TDataUploadFields& fields);

// The string with the password shown as "****", for files and logs.
std::string MaskedConnectionString(const TDataUploadFields& fields);

}  // namespace qv
