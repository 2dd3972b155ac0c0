#include <gtest/gtest.h>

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
