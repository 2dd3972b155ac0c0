/*
 * Tests for the readers that take numbers from a TTextCursor. ReadRealsFromLine and
 * ReadIntsFromLine fill 1-based arrays from one line and report whether all n values were found;
 * absent reals become MissingReal. ReadIntToken takes one integer at a time and reports whether
 * the line ended after it. The checks show that each read consumes the line together with its LF
 * or CRLF, so the next ReadLine gets the following line.
 */
#include <gtest/gtest.h>

#include "protocols/TextTokenReader.h"

namespace qv {
namespace {

TEST(TextTokenReader, RealsFromLineWithMissingValuesAndSeparators)
{
    const struct {
        const char* text;
        int n;
        bool result;
        std::vector<double> values;  // entries 1..n
    } cases[] = {
        {"4 * 21", 3, true, {4, MissingReal, 21}},
        {"  1.5,2e1\t-3  rest", 3, true, {1.5, 20, -3}},
        {"2 3 {Line A, 2x3}", 2, true, {2, 3}},
        {"1, 2", 2, true, {1, 2}},
        {"7", 2, false, {7, MissingReal}},
        {"x 5", 2, false, {MissingReal, 5}},
        {"", 1, false, {MissingReal}},
    };
    // Per the cases, "*" stands for a missing value, commas and tabs separate values, and text
    // after the nth value is ignored. Too few values or a non-number gives false, with MissingReal
    // in that slot and no message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Every case runs with both line ends to show that each is consumed.
        for (const char* end : {"\n", "\r\n"}) {
            TTextCursor file(std::string(c.text) + end + "next\n");
            TLineReals values;
            std::string line;
            std::vector<std::string> messages;
            EXPECT_EQ(ReadRealsFromLine(file, c.n, values, line, messages), c.result);
            for (int k = 1; k <= c.n; ++k)
                EXPECT_EQ(values[k], c.values[k - 1]) << k;
            // Slot n + 1 stays MissingReal, so the reader writes no further than index n.
            EXPECT_EQ(values[c.n + 1], MissingReal);
            EXPECT_TRUE(messages.empty());
            // The next line is intact even when the read failed, so a failing call still consumes
            // exactly one line.
            EXPECT_EQ(file.ReadLine(), "next");
        }
    }
}

TEST(TextTokenReader, TooManyValuesAndTheEndOfTheText)
{
    TTextCursor file("1 2 3\n");
    TLineReals reals;
    TLineInts ints{};
    std::string line;
    std::vector<std::string> messages;
    // Asking for 51 values is refused with a message and reads nothing; that is why the call for 3
    // values afterwards still finds "1 2 3".
    EXPECT_FALSE(ReadRealsFromLine(file, 51, reals, line, messages));
    EXPECT_FALSE(ReadIntsFromLine(file, 51, ints, line, messages));
    EXPECT_EQ(messages, std::vector<std::string>(
                            2, "ERROR (TD_Utils): Attempt to read too many real variables! (max=50)"));
    EXPECT_TRUE(ReadIntsFromLine(file, 3, ints, line, messages));
    EXPECT_TRUE(file.Eof());
    // At the end of the text both readers return false.
    EXPECT_FALSE(ReadRealsFromLine(file, 1, reals, line, messages));
    EXPECT_FALSE(ReadIntsFromLine(file, 1, ints, line, messages));
}

TEST(TextTokenReader, IntsFromLineKeepOnlySignsDigitsAndBlanks)
{
    const struct {
        const char* text;
        int n;
        bool result;
        std::vector<int> values;
        const char* line;
    } cases[] = {
        {"1,2 3", 2, true, {12, 3}, "12 3"},
        {"2.5 -4\t+7", 3, true, {25, -4, 7}, "25 -4\t+7"},
        {"1 1 4 {wenner}", 3, true, {1, 1, 4}, "1 1 4"},
        {"15", 3, false, {15, 0, 0}, "15"},
        {"+- 3", 2, false, {0, 3}, "+- 3"},
        {"99999999999 1", 2, false, {0, 1}, "99999999999 1"},
    };
    // The int reader first keeps only signs, digits and blanks and returns that cleaned line, so
    // "1,2" becomes 12 and "2.5" becomes 25. A brace ends the line, a lone "+-" or a value beyond
    // int range reads as 0 and fails, and slots not reached keep the zero from
    // value-initialization.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TTextCursor file(std::string(c.text) + "\r\n");
        TLineInts values{};
        std::string line;
        std::vector<std::string> messages;
        EXPECT_EQ(ReadIntsFromLine(file, c.n, values, line, messages), c.result);
        EXPECT_EQ(line, c.line);
        for (int k = 1; k <= c.n; ++k)
            EXPECT_EQ(values[k], c.values[k - 1]) << k;
    }
}

TEST(TextTokenReader, IntTokensWithSignsAndLineEnds)
{
    for (const char* end : {"\n", "\r\n"}) {
        // "a-12,+3x 7" gives -12 (the letter is skipped), then +3, then 7 with eol set because the
        // line ends right after it.
        const std::string text = std::string("a-12,+3x 7") + end + end + "  5" + end;
        TTextCursor file(text);
        int value = -1;
        bool eol = true;
        EXPECT_TRUE(ReadIntToken(file, value, eol));
        EXPECT_EQ(value, -12);
        EXPECT_FALSE(eol);
        EXPECT_TRUE(ReadIntToken(file, value, eol));
        EXPECT_EQ(value, 3);
        EXPECT_FALSE(eol);
        EXPECT_TRUE(ReadIntToken(file, value, eol));
        EXPECT_EQ(value, 7);
        EXPECT_TRUE(eol);
        // The empty line yields nothing; the next call reaches the 5.
        EXPECT_FALSE(ReadIntToken(file, value, eol));
        EXPECT_EQ(value, 0);
        EXPECT_TRUE(eol);
        EXPECT_TRUE(ReadIntToken(file, value, eol));
        EXPECT_EQ(value, 5);
        EXPECT_TRUE(eol);
        EXPECT_FALSE(ReadIntToken(file, value, eol));
        EXPECT_TRUE(file.Eof());
    }
    // Runs that are no integer: signs inside, or beyond 32 bits.
    for (const char* bad : {"1-2", "--", "4294967296"}) {
        TTextCursor file(bad);
        int value = -1;
        bool eol = false;
        EXPECT_FALSE(ReadIntToken(file, value, eol)) << bad;
        EXPECT_EQ(value, 0);
        EXPECT_TRUE(eol);
    }
}

}  // namespace
}  // namespace qv
