// The XML reader and the projects file: any bytes parse or are refused, the
// tree can be walked, and a projects file that reads can be written and reads
// back the same.

#include "controllers/ProjectsFile.h"
#include "fuzz/FuzzSupport.h"
#include "model/XmlDom.h"

using namespace qv;

namespace {

bool SameGroups(const std::vector<TProjectsFileGroup>& a, const std::vector<TProjectsFileGroup>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].groupname != b[i].groupname || a[i].path != b[i].path || a[i].Projects != b[i].Projects)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = fuzz::Bytes(data, size);
    std::string error;
    if (const auto doc = XmlDocument::Parse(bytes, &error)) {
        QV_FUZZ_CHECK(doc->Root() != nullptr);
        int elements = 0;
        ForEachElement(doc->Root(), [&](const xmlNode* node) {
            ++elements;
            (void)OwnText(node);
            (void)Attribute(node, "name");
            (void)ChildContent(node, "Project");
        });
        QV_FUZZ_CHECK(elements >= 1);
    } else {
        QV_FUZZ_CHECK(!error.empty());
    }

    const TProjectsFileContent read = ParseProjectsFile(bytes);
    if (read.Status == TProjectsFileStatus::Complete) {
        QV_FUZZ_CHECK(read.Problem.empty());
        const TProjectsFileContent again = ParseProjectsFile(FormatProjectsFile(read.Groups));
        QV_FUZZ_CHECK(again.Status == TProjectsFileStatus::Complete);
        QV_FUZZ_CHECK(SameGroups(again.Groups, read.Groups));
    } else {
        QV_FUZZ_CHECK(!read.Problem.empty());
    }
    (void)ParseOldProjectFile(bytes);
    return 0;
}
