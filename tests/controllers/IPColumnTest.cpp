/*
 * Tests TIPColumn, a column of rows that each hold nIP and a width of IP windows, through row
 * proxies that read and write like TIPdata records. They cover 1-based window indexing, reads
 * above the width returning 0, and writes above the width widening the whole column. They also
 * check narrowing, row copies into narrower or wider columns, and the memory count.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "controllers/IPColumn.h"

namespace qv {
namespace {

TEST(IPColumn, RowsReadAndWriteLikeARecord)
{
    TIPColumn c;
    c.SetWidth(3);
    c.Resize(2);
    c[1].nIP = 3;
    c[1].IP(1) = 1.5;
    c[1].IP(3) = 3.5;
    const TIPColumn& view = c;
    EXPECT_EQ(view[1].nIP, 3);
    EXPECT_EQ(view[1].IP(1), 1.5);
    EXPECT_EQ(view[1].IP(2), 0.0);
    EXPECT_EQ(view[1].IP(3), 3.5);
    // Windows are 1-based; a read above the width but within MaxIP gives 0 instead of throwing,
    // while 0 and MaxIP + 1 throw.
    EXPECT_EQ(view[1].IP(50), 0.0);  // above the width: no value
    EXPECT_EQ(view[0].nIP, 0);
    EXPECT_THROW(view[1].IP(0), std::out_of_range);
    EXPECT_THROW(c[1].IP(TIPdata::MaxIP + 1), std::out_of_range);

    const TIPdata record = c[1];
    EXPECT_EQ(record.nIP, 3);
    EXPECT_EQ(record.IP(3), 3.5);
    // Two rows of three doubles each, plus one int nIP per row.
    EXPECT_EQ(c.MemoryBytes(), 2 * 3 * sizeof(double) + 2 * sizeof(int));
}

TEST(IPColumn, WritingAboveTheWidthWidensAndKeepsEveryValue)
{
    TIPColumn c;
    c.SetWidth(2);
    c.Resize(3);
    c[0].IP(1) = 1;
    c[2].IP(2) = 22;
    c[1].IP(5) = 15;  // widens to 5
    EXPECT_EQ(c.Width(), 5);
    EXPECT_EQ(c.Window(0, 1), 1);
    EXPECT_EQ(c.Window(2, 2), 22);
    EXPECT_EQ(c.Window(1, 5), 15);

    // A record with values above its nIP keeps them all.
    TIPdata r;
    r.nIP = 0;
    r.IP(7) = 7;
    // Assigning a record whose nIP is 0 still widens the column to 7, because the record holds a
    // value in window 7.
    c[0] = r;
    EXPECT_EQ(c.Width(), 7);
    EXPECT_EQ(c.Window(0, 7), 7);
    EXPECT_EQ(c.Window(0, 1), 0);  // the record's empty window replaced the old value
    EXPECT_EQ(c.Window(1, 5), 15);

    c.SetWidth(4);  // narrowing drops the windows above
    EXPECT_EQ(c.Window(1, 5), 0);
    EXPECT_EQ(c.Window(2, 2), 22);
}

TEST(IPColumn, CopyRowWidensTheTargetAndClearsItsExtraWindows)
{
    TIPColumn from, to;
    from.SetWidth(2);
    from.Resize(1);
    from[0].nIP = 2;
    from[0].IP(2) = 9;
    to.SetWidth(1);
    to.Resize(2);
    from.CopyRow(0, to, 1);
    EXPECT_EQ(to.Width(), 2);
    EXPECT_EQ(to[1].nIP, 2);
    EXPECT_EQ(to.Window(1, 2), 9);

    TIPColumn wide;
    wide.SetWidth(4);
    wide.Resize(1);
    wide[0].IP(4) = 4;
    // Copying a 2-wide row into a 4-wide column zeroes the target's windows 3 and 4.
    from.CopyRow(0, wide, 0);
    EXPECT_EQ(wide.Window(0, 2), 9);
    EXPECT_EQ(wide.Window(0, 4), 0);
}

}  // namespace
}  // namespace qv
