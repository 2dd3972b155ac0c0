#include <gtest/gtest.h>

#include <QLocale>

#include "model/DateTime.h"
#include "model/MMCommon.h"
#include "model/NumberFormat.h"
#include "support/CommaLocale.h"

namespace qv {
namespace {

// Restores Qt's default locale when the test ends.
class ScopedQtLocale {
public:
    explicit ScopedQtLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~ScopedQtLocale() { QLocale::setDefault(m_previous); }
    ScopedQtLocale(const ScopedQtLocale&) = delete;
    ScopedQtLocale& operator=(const ScopedQtLocale&) = delete;

private:
    QLocale m_previous;
};

// The running program has a QApplication, which takes the C locale from the
// user's environment, and may set a default QLocale: neither changes a text
// that the core writes or reads.
TEST(NumberText, SameUnderACommaDecimalQtAndCLocale)
{
    test::CommaLocale cLocale;
    QV_REQUIRE_COMMA_LOCALE(cLocale);
    const ScopedQtLocale qtLocale(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_EQ(QLocale().toString(1.5), "1,5") << "the Qt locale is not in effect";

    EXPECT_EQ(FormatGeneral(1234.5678), "1234.5678");
    EXPECT_EQ(FormatGeneral6(-2.5e-7), "-2.5E-7");
    EXPECT_EQ(ToStr(0.1), "0.1");
    EXPECT_EQ(ToStr(1234.5678, true, ffNumber, 15, 2), "1,234.57");
    EXPECT_EQ(FormatPattern(1.5, "0.###"), "1.5");
    EXPECT_EQ(FormatPrintfG(0.25), "0.25");
    EXPECT_EQ(ParseDouble("2.5"), 2.5);
    EXPECT_FALSE(ParseDouble("2,5").has_value());
    EXPECT_EQ(DateTime::FromCivil(2024, 3, 1, 9, 7, 5).ToString(), "2024-03-01 09:07:05");
}

}  // namespace
}  // namespace qv
