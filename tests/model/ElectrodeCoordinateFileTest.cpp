/*
 * Checks the two coordinate-file readers. ParseXYZCoordinates reads a layout count, then for each
 * layout a name line and numbered x y z points. It wants two or more layouts for a tomography task
 * and exactly one otherwise. ParseTXTCoordinates reads two- or three-column points, skipping ';'
 * comments and blank lines; '#' headers can switch it to horizontal distances or three columns.
 * Both readers throw ECoordinateFileError with a message that names the line and the offending
 * text, and ErrorOf catches it so tests can match part of the message.
 */
#include "model/ElectrodeCoordinateFile.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Runs a reader and returns the ECoordinateFileError message, or empty text if nothing was thrown;
// other exceptions pass through.
std::string ErrorOf(auto&& read)
{
    try {
        read();
    } catch (const ECoordinateFileError& e) {
        return e.what();
    }
    return {};
}

TEST(XYZCoordinateFile, ReadsLayoutsWithTheirNamesAndPoints)
{
    // CRLF endings, tabs or runs of spaces between fields, an exponent, and trailing blank or
    // whitespace-only lines are all accepted; the leading number of each point is not stored.
    const std::string text =
        "2\r\n"
        "Borehole 1\r\n"
        "1\t0.0\t0.0\t-1.5\r\n"
        "2  0   0  -3\r\n"
        "Borehole 2 (east)\r\n"
        "7 10.25 2 1e-1\r\n"
        "\r\n"
        "\t\r\n";
    const auto layouts = ParseXYZCoordinates(text, true);
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_EQ(layouts[0].name, "Borehole 1");
    EXPECT_EQ(layouts[0].points, (TPositionArray{{0, 0, -1.5}, {0, 0, -3}}));
    EXPECT_EQ(layouts[1].name, "Borehole 2 (east)");
    // 1e-1 is read as 0.1.
    EXPECT_EQ(layouts[1].points, (TPositionArray{{10.25, 2, 0.1}}));
}

TEST(XYZCoordinateFile, AcceptsOnlyWellFormedFilesForTheTaskKind)
{
    const std::string one = "1\nLine A\n1 0 0 0\n2 5 0 1\n";
    const std::string two = "2\nA\n1 0 0 0\nB\n1 1 1 1\n";
    struct Case {
        const char* what;
        std::string text;
        bool tomography;
        const char* error;  // empty: accepted
    };
    // Each error is only a fragment the message must contain; lines are counted from 1 at the
    // count line.
    const Case cases[] = {
        {"one layout, surface task", one, false, ""},
        {"one layout, tomography task", one, true, "two or more layouts"},
        {"two layouts, tomography task", two, true, ""},
        {"two layouts, surface task", two, false, "one layout"},
        {"negative count", "-1\nA\n1 0 0 0\n", false, "not between 1 and 2"},
        {"zero count", "0\nA\n", false, "not between 1 and 1"},
        {"count beyond the lines", "1000000000\nA\n1 0 0 0\n", true, "not between 1 and 2"},
        {"count not a number", "one\nA\n1 0 0 0\n", false, "line 1: \"one\""},
        {"empty file", "", false, "empty"},
        {"blank lines only", "\r\n  \r\n", false, "empty"},
        {"fewer layouts than counted", "3\nA\n1 0 0 0\nB\n1 0 0 0\n", true, "2 layouts instead of 3"},
        {"more layouts than counted", "1\nA\n1 0 0 0\nB\n1 0 0 0\n", false, "line 4: the file holds more than 1"},
        {"point with three fields", "1\nA\n1 0 0\n", false, "line 3: a point needs"},
        {"decimal comma", "1\nA\n1 0,5 0 0\n", false, "line 3: \"0,5\" is not a number"},
        {"not a number", "1\nA\n1 0 nan 0\n", false, "\"nan\""},
        {"blank line inside a layout", "1\nA\n1 0 0 0\n\n2 1 0 0\n", false, "line 4: an empty line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The parse result is dropped; only whether it throws, and with what message, matters.
        const std::string error = ErrorOf([&] { ParseXYZCoordinates(c.text, c.tomography); });
        // An empty expected error means the file must parse without throwing.
        if (*c.error == '\0')
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(XYZCoordinateFile, NameLineIsTakenAsItStandsEvenWhenItLooksLikeANumber)
{
    // The line after the count is read as the name, so 42 is neither a point nor a count.
    const auto layouts = ParseXYZCoordinates("1\n42\n1 0 0 0\n", false);
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_EQ(layouts[0].name, "42");
    EXPECT_EQ(layouts[0].points.size(), 1u);
}

TEST(TXTCoordinateFile, TwoAndThreeColumnsAlongTheCableOrHorizontal)
{
    struct Case {
        const char* what;
        const char* text;
        TPositionArray alongCable;
        TPositionArray horizontal;
        bool isHorizontal;
        bool threeColumns;
    };
    // A two-column point x h becomes (x, 0, h). A header naming x y z in any case switches to
    // three columns, and a header containing hor sends the points after it to horizontal; on one
    // line hor wins over x y z.
    const Case cases[] = {
        {"two columns, comments and blank lines", "; survey line 4\n\n  0 0\n3\t4\n; end\n6 4\n",
         {{0, 0, 0}, {3, 0, 4}, {6, 0, 4}}, {}, false, false},
        {"three columns after an x y z header", "#X  y\tZ\n0 1 2\n3 4 5\n", {{0, 1, 2}, {3, 4, 5}}, {}, false, true},
        {"horizontal header", "# Horizontal distance and height\n0 0\n5 4\n", {}, {{0, 0, 0}, {5, 0, 4}}, true, false},
        {"hor wins over x y z in one header", "#hor x y z\n0 1\n", {}, {{0, 0, 1}}, true, false},
        {"horizontal, then three columns", "#hor\n#x y z\n1 2 3\n", {}, {{1, 2, 3}}, true, true},
        {"header of other words changes nothing", "#distance height\n1 2\n", {{1, 0, 2}}, {}, false, false},
        {"points before a hor header stay along the cable", "1 2\n#horizontal\n3 4\n", {{1, 0, 2}},
         {{3, 0, 4}}, true, false},
        {"empty file", "", {}, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Points go into one of two arrays, depending on whether a hor header came before them.
        const TTXTCoordinates read = ParseTXTCoordinates(c.text);
        EXPECT_EQ(read.alongCable, c.alongCable);
        EXPECT_EQ(read.horizontal, c.horizontal);
        EXPECT_EQ(read.isHorizontal, c.isHorizontal);
        EXPECT_EQ(read.threeColumns, c.threeColumns);
    }
}

TEST(TXTCoordinateFile, RefusesPointsItCannotRead)
{
    // The column count must match the mode: 2 by default and 3 after an x y z header. Decimal
    // commas and inf are refused.
    const std::pair<const char*, const char*> cases[] = {
        {"0 0\n1\n", "line 2: a point needs 2 numbers, the line has 1 fields"},
        {"0 0 0\n", "line 1: a point needs 2 numbers, the line has 3 fields"},
        {"#x y z\n1 2\n", "line 2: a point needs 3 numbers"},
        {"1,5 2\n", "line 1: \"1,5\" is not a number"},
        {"1 inf\n", "\"inf\""},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        const std::string message = ErrorOf([&] { ParseTXTCoordinates(text); });
        EXPECT_NE(message.find(error), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace qv
