// The data-upload connection string: fields of any bytes split back into
// themselves from the built string (and from the masked one, password
// aside), and whatever a string splits into is rebuilt into one that splits
// the same way.

#include <string>

#include "fuzz/FuzzSupport.h"
#include "protocols/DataUploadString.h"

using namespace qv;

namespace {

// An address, port or folder as the split can give it back: no separators,
// not empty, and a folder other than "~".
std::string PlainField(std::string text, const char* fallback)
{
    std::erase_if(text, [](char c) { return c == '/' || c == ':' || c == '@'; });
    return text.empty() || text == "~" ? std::string(fallback) : text;
}

std::string Shown(const std::string& field) { return field.empty() ? std::string("?") : field; }

void CheckSplitsInto(const std::string& text, const TDataUploadFields& f, bool password)
{
    TDataUploadFields back;
    DeComposeConnString(text, back);
    QV_FUZZ_CHECK(back.Kind == f.Kind);
    QV_FUZZ_CHECK(back.User == Shown(f.User));
    if (password)
        QV_FUZZ_CHECK(back.Password == Shown(f.Password));
    QV_FUZZ_CHECK(back.IPAddress == Shown(f.IPAddress));
    QV_FUZZ_CHECK(back.PortNo == Shown(f.PortNo));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    TDataUploadFields f;
    f.Kind = input.Byte() & 1 ? "FTP" : "SFTP";
    f.User = input.Text();
    f.Password = input.Text();
    f.IPAddress = PlainField(input.Text(), "10.0.0.5");
    f.PortNo = PlainField(input.Text(), "22");
    f.Folder = PlainField(input.Text(), "data");
    const std::string built = BuildConnectionString(f);
    CheckSplitsInto(built, f, true);
    TDataUploadFields back;
    DeComposeConnString(built, back);
    QV_FUZZ_CHECK(back.Folder == f.Folder);
    CheckSplitsInto(MaskedConnectionString(f), f, false);

    // Any text: its fields rebuilt give a string with the same fields.
    const std::string text(fuzz::Bytes(data, size));
    TDataUploadFields split;
    DeComposeConnString(text, split);
    CheckSplitsInto(BuildConnectionString(split), split, true);
    return 0;
}
