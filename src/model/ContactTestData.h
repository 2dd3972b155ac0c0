#pragma once
// The result of a task's electrode contact (grounding) test: per electrode its
// position, contact resistance and test current, and the statistics of the
// resistances that the contact-test view shows.

#include <utility>
#include <vector>

#include "model/Records.h"

namespace qv {

class TElectrodeContactTestData {
public:
    // `nValues` is the number of tested electrodes the database names; the
    // arrays stay empty until set.
    explicit TElectrodeContactTestData(int nValues = 0) : m_nData(nValues) {}

    int nDataValues() const { return m_nData; }
    double averageResistance() const { return m_avgResistance; }
    // Standard deviation / mean * 100, in %; 0 when the mean is 0.
    double variationCoefficient() const { return m_variationCoeff; }
    double standardDeviation() const { return m_standardDeviation; }

    // Whether the positions vary along each axis (set by the reader).
    bool hasXValues() const { return m_hasXValues; }
    bool hasYValues() const { return m_hasYValues; }
    bool hasZValues() const { return m_hasZValues; }
    void setHasXValues(bool value) { m_hasXValues = value; }
    void setHasYValues(bool value) { m_hasYValues = value; }
    void setHasZValues(bool value) { m_hasZValues = value; }

    void setElectrodePositions(TPositionArray positions) { m_electrodePositions = std::move(positions); }
    void setCurrentValues(std::vector<double> values) { m_currentValues = std::move(values); }
    // Stores the resistances and computes their mean, sample standard
    // deviation and variation coefficient. A single electrode has no spread:
    // deviation 0, coefficient 0. No values: all three 0.
    void setResistanceValues(std::vector<double> values);

    // 1 for each axis along which the positions vary, 0 for the others.
    TPosition getDimensions() const;
    // The number of such axes.
    int getNumberDimension() const;

    // The values of electrode `i` (0-based): -1, or (-1, -1, -1), when the
    // array holds no such entry.
    double getResistanceValue(int i) const;
    double getCurrentValue(int i) const;
    TPosition getElectrodePosition(int i) const;

private:
    int m_nData = 0;
    TPositionArray m_electrodePositions;
    std::vector<double> m_resistanceValues;
    std::vector<double> m_currentValues;
    double m_avgResistance = 0;
    double m_variationCoeff = 0;
    double m_standardDeviation = 0;
    bool m_hasXValues = false;
    bool m_hasYValues = false;
    bool m_hasZValues = false;
};

}  // namespace qv
