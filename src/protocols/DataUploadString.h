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
// "@" or "/", or a "%" followed by "25", "3A", "40" or "2F" (without regard to
// case), is escaped: each "%", ":", "@" and "/" in it becomes "%25", "%3A",
// "%40", "%2F". Any other field is written as it stands. The split decodes
// the four codes in every login field and cannot tell an escaped field from
// a plain one, so a field is escaped exactly when its plain form would decode
// into something else. Every string that split correctly before is built
// byte for byte as before (instruments hold such strings), and any non-empty
// user name and password (quotes, blanks, "%" and non-ASCII included) splits
// into the same field again; an empty one comes back as "?".
std::string BuildConnectionString(const TDataUploadFields& fields);

// Splits the string at "/", ":" and "@" (empty pieces dropped; quotes and
// line ends are ordinary characters) and hands the pieces out by position.
// Quotes used to group a piece, separators and all, and were dropped: a
// hand-written string that quotes a field now splits inside the quotes, and
// its pieces keep them. By position:
// 0 the kind ("SFTP" without regard to case, else "FTP"), 1 user,
// 2 password, 3 address, 4 port, 5 folder unless it is "~", 6 folder.
// Fields without a piece keep their value; "?" stays "?".
void DeComposeConnString(std::string_view text, TDataUploadFields& fields);

// The string with the password shown as "****", for files and logs.
std::string MaskedConnectionString(const TDataUploadFields& fields);

}  // namespace qv
