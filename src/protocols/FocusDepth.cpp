#include "protocols/FocusDepth.h"

#include <cmath>

namespace qv {

namespace {

bool IsRemote(double x) { return x >= RemoteLimit; }

TPosition ElectrodePosition(int electrode)
{
    TPosition p;
    p.X = electrode <= 0 ? RemotePosition : double(electrode);
    return p;
}

// The centre of a pair; a remote electrode leaves its partner as the centre.
double PairCentre(double a, double b)
{
    if (IsRemote(a))
        return b;
    if (IsRemote(b))
        return a;
    return (a + b) / 2;
}

}  // namespace

TFocusPoint ElectrodeGeometry(int A, int B, int M, int N)
{
    const TFourPositions p = {ElectrodePosition(A), ElectrodePosition(B), ElectrodePosition(M),
                              ElectrodePosition(N)};
    TFocusPoint point;
    point.X = PseudoPointXZ(p);
    if (A == 0 && B == 0)
        return point;
    const TDepthResult depth = MedianDepth(p);
    point.Z = depth.Depth;
    point.Difference = depth.Difference;
    return point;
}

double PseudoPointXZ(const TFourPositions& p)
{
    const double a = p[0].X, b = p[1].X, m = p[2].X, n = p[3].X;
    const double currentCentre = PairCentre(a, b);
    const double potentialCentre = PairCentre(m, n);
    const bool anyRemote = IsRemote(a) || IsRemote(b) || IsRemote(m) || IsRemote(n);
    const bool between = (a < m && m < b && a < n && n < b) || (b < m && m < a && b < n && n < a);
    if (!anyRemote && between)
        return potentialCentre;
    return (currentCentre + potentialCentre) / 2;
}

TDepthResult MedianDepth(const TFourPositions& p)
{
    const double AN = PlanarDistance(p[0], p[3]);
    const double AM = PlanarDistance(p[0], p[2]);
    const double BN = PlanarDistance(p[1], p[3]);
    const double BM = PlanarDistance(p[1], p[2]);
    return GoldenSectionMedianDepth(AN, AM, BN, BM);
}

double PlanarDistance(const TPosition& a, const TPosition& b)
{
    if (IsRemote(a.X) && IsRemote(b.X))
        return RemotePosition;
    return std::hypot(a.X - b.X, a.Y - b.Y);
}

double SensitivityIntegral(double z, double r)
{
    if (std::fabs(r) <= 1e-30)
        return 1e35;
    const double q = 2 * z / r;
    return (1 / r) * (1 - 1 / std::sqrt(1 + q * q));
}

double CumulativeSensitivity(double z, double AN, double AM, double BN, double BM)
{
    if (AN == 0 || AM == 0 || BN == 0 || BM == 0)
        return 0;
    const double denominator = 1 / BM - 1 / BN - 1 / AM + 1 / AN;
    // A layout whose geometric factor vanishes measures nothing.
    if (denominator == 0 || !std::isfinite(denominator))
        return 0;
    return (SensitivityIntegral(z, BM) - SensitivityIntegral(z, BN) - SensitivityIntegral(z, AM) +
            SensitivityIntegral(z, AN)) /
           denominator;
}

double MedianDepthObjective(double z, double AN, double AM, double BN, double BM)
{
    return std::fabs(CumulativeSensitivity(z, AN, AM, BN, BM) - 0.5);
}

double LargerFiniteValue(double a, double b)
{
    const bool aFinite = a < RemoteLimit;
    const bool bFinite = b < RemoteLimit;
    if (aFinite && bFinite)
        return a > b ? a : b;
    if (bFinite)
        return b;
    return a;
}

TDepthResult GoldenSectionMedianDepth(double AN, double AM, double BN, double BM)
{
    constexpr double R = 0.61803399;
    constexpr double C = 0.38196601;
    // Far more than the search needs even from 1E38 down to the lower end.
    constexpr int MaxSteps = 1000;
    const auto objective = [&](double z) { return MedianDepthObjective(z, AN, AM, BN, BM); };

    const double a = 0.001;
    const double c = LargerFiniteValue(LargerFiniteValue(AN, AM), LargerFiniteValue(BN, BM));
    const double b = (a + c) / 2;
    double x0 = a, x1 = 0, x2 = 0, x3 = c;
    if (std::fabs(c - b) > std::fabs(b - a)) {
        x1 = b;
        x2 = b + C * (c - b);
    } else {
        x2 = b;
        x1 = b - C * (b - a);
    }
    double f1 = objective(x1);
    double f2 = objective(x2);
    for (int step = 0; step < MaxSteps && std::fabs(x3 - x0) > 0.01 * (std::fabs(x1) + std::fabs(x2)); ++step) {
        if (f2 < f1) {
            x0 = x1;
            x1 = x2;
            x2 = R * x2 + C * x3;
            f1 = f2;
            f2 = objective(x2);
        } else {
            x3 = x2;
            x2 = x1;
            x1 = R * x1 + C * x0;
            f2 = f1;
            f1 = objective(x1);
        }
    }
    if (f1 < f2)
        return {x1, f1};
    return {x2, f2};
}

}  // namespace qv
