#pragma once
// Spread and protocol files for the manager's tests, and the tree as text.

#include <filesystem>
#include <string>
#include <vector>

#include "instrument/live/LocalFiles.h"
#include "protocols/ProtocolHandlingLogic.h"
#include "support/isolated_environment.h"

namespace qv::test {

inline std::string SpreadText(const std::string& name, const std::string& description = "a line")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Spread>\r\n<Name> " + name +
           " </Name>\r\n<Description> " + description +
           " </Description>\r\n<Cable>\r\n<Name> 1 </Name>\r\n<Electrode>\r\n<Id> 1 </Id>\r\n<X> 0 </X>\r\n"
           "<Name> 1-1 </Name>\r\n<SwitchAddress> 1 </SwitchAddress>\r\n</Electrode>\r\n</Cable>\r\n</Spread>\r\n";
}

inline std::string ProtocolText(const std::string& name, const std::vector<std::string>& spreads,
                                const std::string& between = "")
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Protocol>\r\n<Name> " + name +
                      " </Name>\r\n<Description> about " + name + " </Description>\r\n<Arraycode> 1 </Arraycode>\r\n";
    for (std::size_t i = 0; i < spreads.size(); ++i) {
        if (i == 1)
            xml += between;
        xml += "<SpreadFile> " + spreads[i] + " </SpreadFile>\r\n";
    }
    return xml + "<Sequence>\r\n<Measure>\r\n<Tx> 1 4 </Tx>\r\n<Rx>\r\n2 3\r\n</Rx>\r\n</Measure>\r\n</Sequence>\r\n"
                 "</Protocol>\r\n";
}

// The folder of the manager's tests: spreads A and B, a protocol using both,
// one whose spread is missing, a spread in a sub-folder that repeats A's
// name in other letters, a malformed file ("&"), a file of another kind
// and a text file.
inline std::filesystem::path ManagerFolder()
{
    const auto folder = makeTempFolder("pc");
    std::filesystem::create_directories(folder / "sub");
    WriteLocal(folder / "A.xml", SpreadText("A", "Line A"));
    WriteLocal(folder / "b.xml", SpreadText("B"));
    WriteLocal(folder / "both.xml", ProtocolText("both", {"A.xml", "b.xml"}));
    WriteLocal(folder / "lost.xml", ProtocolText("lost", {"gone.xml"}));
    WriteLocal(folder / "sub" / "a.XML", SpreadText("A again"));
    WriteLocal(folder / "broken.xml", SpreadText("Fish & chips"));
    WriteLocal(folder / "other.xml", "<?xml version=\"1.0\"?><Project><Name>x</Name></Project>");
    WriteLocal(folder / "notes.txt", "not XML");
    return folder;
}

// One line per node, indented by depth; "[ ]" and "[x]" mark the boxes.
inline void DumpTree(const TProtocolTreeNode& node, std::string& out, int depth = 0)
{
    out += std::string(std::size_t(depth) * 2, ' ');
    if (node.State == csUnticked)
        out += "[ ] ";
    else if (node.State == csTicked)
        out += "[x] ";
    out += node.Text + "\n";
    for (const auto& child : node.Children)
        DumpTree(child, out, depth + 1);
}

inline std::string Dump(const TProtocolTreeNode& node)
{
    std::string out;
    DumpTree(node, out);
    return out;
}

}  // namespace qv::test
