/*
 * Checks that each code-to-text function names known codes and gives an "Illegal ... value: N"
 * text for any other value, and that TIPdata counts its windows from one and throws for indexes
 * outside its capacity.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "model/Records.h"

namespace qv {
namespace {

TEST(Records, CodeTextsIncludingIllegalCodes)
{
    // Each pair is a code and its expected text; 4 and 1000 lie between valid codes, so validity
    // is per code, not a range.
    const std::pair<int, const char*> arrays[] = {
        {0, "Resistance"},
        {3, "Dipole-dipole"},
        {6, "Pole-dipole"},
        {18, "Gamma"},
        {1001, "Borehole tomography"},
        {4, "Illegal array code value: 4"},
        {-1, "Illegal array code value: -1"},
        {1000, "Illegal array code value: 1000"},
    };
    for (const auto& [code, text] : arrays)
        EXPECT_EQ(ArrayCodeToText(code), text);

    const std::pair<int, const char*> modes[] = {
        {1, "RES/IP50"}, {2, "RES"}, {3, "SP"}, {6, "RES/IP100"},
        {0, "Illegal measure mode value: 0"}, {4, "Illegal measure mode value: 4"},
    };
    for (const auto& [code, text] : modes)
        EXPECT_EQ(MeasureModeToText(code), text);

    EXPECT_EQ(TaskModeToText(eTaskModeResistivity), "Resistivity");
    EXPECT_EQ(TaskModeToText(eTaskModeIP), "IP");
    EXPECT_EQ(TaskModeToText(eTaskModeNone), "Unknown");
    // Casting 3 to TTaskMode makes an enum value with no name, which must still give a text with
    // the number in it.
    EXPECT_EQ(TaskModeToText(TTaskMode(3)), "Illegal task mode value: 3");

    EXPECT_EQ(ActionToText(eActionFileDownload), "File Download");
    EXPECT_EQ(ActionToText(eActionProjectDownloadPrepare), "Preparing project download");
    EXPECT_EQ(ActionToText(eActionNone), "Undefined");
    EXPECT_EQ(ActionToText(TKQCAction(8)), "Illegal KQC action value: 8");
    EXPECT_EQ(ActionToText(TKQCAction(-2)), "Illegal KQC action value: -2");

    EXPECT_EQ(ProjectFileExtensions[0], ".db");
    EXPECT_EQ(ProjectFileExtensions[3], ".txt");
}

TEST(Records, IPWindowsAreCountedFromOneAndChecked)
{
    TIPdata ip;
    ip.nIP = 5;
    for (int k = 1; k <= 5; ++k)
        ip.IP(k) = k * 1.5;
    // The read of window 100 below expects this 9, so the test relies on MaxIP being 100.
    ip.IP(TIPdata::MaxIP) = 9;
    const TIPdata& view = ip;
    EXPECT_EQ(view.IP(1), 1.5);
    EXPECT_EQ(view.IP(5), 7.5);
    // Window 6 lies beyond nIP yet reads as 0 without throwing: the bound checked is the fixed
    // capacity, not nIP.
    EXPECT_EQ(view.IP(6), 0);
    EXPECT_EQ(view.IP(100), 9);
    // Each bad index goes through the non-const overload, which must throw std::out_of_range just
    // as the const one would.
    for (int bad : {0, -1, 101})
        EXPECT_THROW(ip.IP(bad), std::out_of_range) << bad;
}

}  // namespace
}  // namespace qv
