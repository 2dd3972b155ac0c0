/*
 * Stores one task's per-electrode contact-test arrays and works out the resistance statistics
 * once, when the resistances are set, so the statistic getters only read cached fields. Index
 * lookups go through a bounds-checked helper that returns a sentinel instead of failing. The X, Y
 * and Z flags set by the reader become a 0/1 dimension vector and a count of axes.
 */
#include "model/ContactTestData.h"

#include <cmath>
#include <cstddef>

namespace qv {

namespace {

template <class T>
T At(const std::vector<T>& values, int i, T outside)
{
    // The sign check comes before the cast to size_t, so -1 cannot wrap into a huge index;
    // negative and too-large indexes both give `outside`.
    return i >= 0 && static_cast<std::size_t>(i) < values.size() ? values[static_cast<std::size_t>(i)]
                                                                : outside;
}

}  // namespace

void TElectrodeContactTestData::setResistanceValues(std::vector<double> values)
{
    m_resistanceValues = std::move(values);
    // Resetting first means an empty vector leaves all three statistics at 0 instead of at values
    // left from an earlier call.
    m_avgResistance = 0;
    m_standardDeviation = 0;
    m_variationCoeff = 0;
    const std::size_t n = m_resistanceValues.size();
    if (n == 0)
        return;

    // Two passes in long double: contact resistances reach the kOhm range
    // and differ little, where one-pass sums of squares cancel badly.
    long double sum = 0;
    for (double v : m_resistanceValues)
        sum += v;
    const long double mean = sum / static_cast<long double>(n);
    long double squares = 0;
    if (n > 1) {
        for (double v : m_resistanceValues)
            squares += (v - mean) * (v - mean);
    }
    m_avgResistance = static_cast<double>(mean);
    // Sample deviation divides by n - 1. For resistances 100 and 102: mean 101, squares 1 + 1 = 2,
    // deviation sqrt(2) ≈ 1.414, coefficient ≈ 1.40 %.
    m_standardDeviation = n > 1 ? static_cast<double>(std::sqrt(squares / static_cast<long double>(n - 1))) : 0.0;
    m_variationCoeff = m_avgResistance != 0 ? m_standardDeviation / m_avgResistance * 100 : 0.0;
}

TPosition TElectrodeContactTestData::getDimensions() const
{
    return TPosition{m_hasXValues ? 1.0 : 0.0, m_hasYValues ? 1.0 : 0.0, m_hasZValues ? 1.0 : 0.0};
}

int TElectrodeContactTestData::getNumberDimension() const
{
    return int(m_hasXValues) + int(m_hasYValues) + int(m_hasZValues);
}

double TElectrodeContactTestData::getResistanceValue(int i) const
{
    return At(m_resistanceValues, i, -1.0);
}

double TElectrodeContactTestData::getCurrentValue(int i) const
{
    return At(m_currentValues, i, -1.0);
}

TPosition TElectrodeContactTestData::getElectrodePosition(int i) const
{
    return At(m_electrodePositions, i, TPosition{-1, -1, -1});
}

}  // namespace qv
