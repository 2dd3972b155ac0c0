#pragma once
// The older imaging system's ADR address files: an optional comment line, a
// header with the number of cables and take-outs per cable (and a
// description), a settings line with the spacing step factor and the
// roll-along move, the number of electrodes, then one switch address and
// location name per electrode in one of two layouts. The reader is shared by
// the ADR converter and by the ORG converter, which checks a protocol's
// electrode numbers against the address file it names.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {

inline constexpr int MaxAddressFileElectrodes = 1024;
inline constexpr int MaxSwitchAddress = 1024;
// Address files are a few kilobytes; anything this large is not one.
inline constexpr std::uintmax_t MaxAddressFileBytes = 4u << 20;
inline constexpr const char* DefaultSpreadDescription = "A description string can be entered here ...";

// The contents of one address file. Entry 0 of the arrays is the remote
// electrode (address 0, location "0-0"); electrodes are counted from 1.
struct TSpread {
    std::string DescritionStr = DefaultSpreadDescription;
    int nElec = 0;
    int nOneLine = 0;  // electrodes per line of the layout: nEach for a grid, else nElec
    double a = 0;
    int a_mult = 0;
    std::array<int, MaxAddressFileElectrodes + 1> Addr{};
    int nSections = 0;
    int nEach = 0;
    int nActEach = 0;
    int RollalongX = 0;
    int RollalongY = 0;
    std::array<std::string, MaxAddressFileElectrodes + 1> Location{};
    std::array<int, 24> Mmap{};
    std::array<int, 24> Nmap{};
};

struct TAddressFileRead {
    bool Ok = false;
    TSpread Spread;
    bool Grid = false;   // the roll-along move in X is 0
    std::string Name;    // the file's name without extension
    std::filesystem::path File;
    // What the user is told (one message box each) and the progress log.
    std::vector<std::string> Messages;
    std::vector<std::string> Log;
};

// The file `name` + ".ADR" in `folder`, its name compared without regard to
// case (an exact match first); empty when there is none.
std::filesystem::path FindAddressFile(const std::filesystem::path& folder, const std::string& name);

// Reads folder + name + ".ADR", found without regard to case.
TAddressFileRead ReadAddressFile(const std::filesystem::path& folder, const std::string& name);
// Reads `file`; `name` is how messages and the log call it (name + ".ADR").
TAddressFileRead ReadAddressFileAt(const std::filesystem::path& file, const std::string& name);

// The cable number of a location such as "2-15"; 0 when there is no "-" or
// the text before it is not an integer.
int CableOfLocation(const std::string& location);

}  // namespace qv
