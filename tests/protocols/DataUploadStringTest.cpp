#include <gtest/gtest.h>

#include <utility>

#include "protocols/DataUploadString.h"

namespace qv {
namespace {

TEST(DataUploadString, ComposesEveryPieceWithQuestionMarksForEmptyFields)
{
    TDataUploadFields f;
    EXPECT_EQ(BuildConnectionString(f), "sftp://?:?@?:?/~/?");
    f.Kind = "FTP";
    EXPECT_EQ(BuildConnectionString(f), "ftp://?:?@?:?/?");
    f = {"SFTP", "10.1.2.3", "22", "survey", "secret", "incoming"};
    EXPECT_EQ(BuildConnectionString(f), "sftp://survey:secret@10.1.2.3:22/~/incoming");
    EXPECT_EQ(MaskedConnectionString(f), "sftp://survey:****@10.1.2.3:22/~/incoming");
}

TEST(DataUploadString, RoundTripsPlainFieldsAndPasswordsWithSeparators)
{
    struct Case {
        TDataUploadFields Fields;
        std::string Text;
    };
    const Case cases[] = {
        {{"FTP", "host.example", "21", "u", "p", "data"}, "ftp://u:p@host.example:21/data"},
        {{"SFTP", "10.0.0.9", "2222", "u", "p", "in"}, "sftp://u:p@10.0.0.9:2222/~/in"},
        // Without escaping these would shift every later piece.
        {{"SFTP", "10.0.0.9", "22", "me@home", "a:b@c/d%e", "in"},
         "sftp://me%40home:a%3Ab%40c%2Fd%25e@10.0.0.9:22/~/in"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildConnectionString(c.Fields), c.Text);
        TDataUploadFields back;
        DeComposeConnString(c.Text, back);
        EXPECT_EQ(back.Kind, c.Fields.Kind) << c.Text;
        EXPECT_EQ(back.User, c.Fields.User) << c.Text;
        EXPECT_EQ(back.Password, c.Fields.Password) << c.Text;
        EXPECT_EQ(back.IPAddress, c.Fields.IPAddress) << c.Text;
        EXPECT_EQ(back.PortNo, c.Fields.PortNo) << c.Text;
        EXPECT_EQ(back.Folder, c.Fields.Folder) << c.Text;
    }
}

// Any user name and password comes back from the string as it went in, and
// the fields after them keep their places.
TEST(DataUploadString, AwkwardLoginFieldsSplitBackIntoThemselves)
{
    const std::string awkward[] = {
        "it's", "\"", "'", "\"quoted\"", "'a:b'", "ab%40cd", "AB%2fcd", "%25", "%3a%3A", "%", "%%", "100%",
        "a%4", "%4", "x%40", "p@ss%41", "a b", " lead", "trail ", "\t", "L\xC3\xB8ype", "\xE6\x97\xA5\xE6\x9C\xAC",
        "\xFF\xFE", "line\r\nend", "?", "~", "a'b:c\"d@e/f%g",
    };
    for (const std::string& field : awkward) {
        for (const bool asUser : {true, false}) {
            TDataUploadFields f{"SFTP", "10.0.0.5", "22", "survey", "secret", "data"};
            (asUser ? f.User : f.Password) = field;
            const std::string text = BuildConnectionString(f);
            TDataUploadFields back;
            DeComposeConnString(text, back);
            SCOPED_TRACE(text);
            EXPECT_EQ(back.User, f.User);
            EXPECT_EQ(back.Password, f.Password);
            EXPECT_EQ(back.IPAddress, "10.0.0.5");
            EXPECT_EQ(back.PortNo, "22");
            EXPECT_EQ(back.Folder, "data");
            EXPECT_EQ(back.Kind, "SFTP");
        }
    }
    TDataUploadFields back;
    DeComposeConnString("sftp://survey:it's@10.0.0.5:22/~/data", back);
    EXPECT_EQ(back.Password, "it's");
    EXPECT_EQ(back.IPAddress, "10.0.0.5");
    EXPECT_EQ(back.Folder, "data");
}

// Fields that split correctly before are written byte for byte as before;
// only a "%" that would be read as a code makes a field escaped.
TEST(DataUploadString, FieldsThatRoundTrippedBeforeAreWrittenAsBefore)
{
    const std::pair<std::string, std::string> cases[] = {
        {"50%off", "50%off"},
        {"100%", "100%"},
        {"%4G%2", "%4G%2"},
        {"it's \"me\"", "it's \"me\""},
        {"a:b%c", "a%3Ab%25c"},
        {"ab%40cd", "ab%2540cd"},
        {"%2f", "%252f"},
    };
    for (const auto& [password, written] : cases) {
        const TDataUploadFields f{"FTP", "h", "21", "u", password, "d"};
        EXPECT_EQ(BuildConnectionString(f), "ftp://u:" + written + "@h:21/d") << password;
    }
}

TEST(DataUploadString, SplitsByPositionAndKeepsFieldsWithoutAPiece)
{
    TDataUploadFields f{"SFTP", "keep-ip", "keep-port", "keep-user", "keep-pw", "keep-folder"};
    DeComposeConnString("Ftp://anna", f);
    EXPECT_EQ(f.Kind, "FTP");
    EXPECT_EQ(f.User, "anna");
    EXPECT_EQ(f.Password, "keep-pw");
    EXPECT_EQ(f.Folder, "keep-folder");
    // An FTP folder with levels keeps its last piece; "?" stays as it is.
    DeComposeConnString("ftp://?:?@1.2.3.4:21/a/b", f);
    EXPECT_EQ(f.User, "?");
    EXPECT_EQ(f.Folder, "b");
    DeComposeConnString("sftp://u:p@1.2.3.4:22/~/x", f);
    EXPECT_EQ(f.Kind, "SFTP");
    EXPECT_EQ(f.Folder, "x");
}

}  // namespace
}  // namespace qv
