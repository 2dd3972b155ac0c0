#pragma once
// The plotting point of a four-electrode measurement on a line of electrodes
// numbered 1, 2, 3 ...: the pseudo-section position along the line and the
// median depth of investigation, the depth above which half of the measured
// signal originates in a uniform ground. Positions are in electrode numbers;
// a remote electrode (number 0 or below) stands at RemotePosition, and every
// position from RemoteLimit on counts as remote.

#include <array>

#include "model/Records.h"

namespace qv {

inline constexpr double RemotePosition = 1e38;
inline constexpr double RemoteLimit = 1e30;

struct TFocusPoint {
    double X = 0;
    double Z = 0;           // the median depth (0 when A and B are both remote)
    double Difference = 0;  // |F(Z) - 0.5| left by the search
};

// Positions of A, B, M and N in this order.
using TFourPositions = std::array<TPosition, 4>;

TFocusPoint ElectrodeGeometry(int A, int B, int M, int N);

// The plotting X: the potential centre when M and N lie strictly between A and
// B (no electrode remote), else halfway between the current and the potential
// centre; a remote electrode makes its partner the centre of its pair.
double PseudoPointXZ(const TFourPositions& p);

struct TDepthResult {
    double Depth = 0;
    double Difference = 0;
};
TDepthResult MedianDepth(const TFourPositions& p);

// The distance in the X-Y plane; RemotePosition when both are remote.
double PlanarDistance(const TPosition& a, const TPosition& b);
// G(z, r): the share of a point source's signal at distance r that comes from
// above depth z, scaled by 1/r.
double SensitivityIntegral(double z, double r);
// F(z): the share of the measured signal that comes from above depth z.
double CumulativeSensitivity(double z, double AN, double AM, double BN, double BM);
double MedianDepthObjective(double z, double AN, double AM, double BN, double BM);
// The larger of two values below RemoteLimit; `a` when neither is.
double LargerFiniteValue(double a, double b);
TDepthResult GoldenSectionMedianDepth(double AN, double AM, double BN, double BM);

}  // namespace qv
