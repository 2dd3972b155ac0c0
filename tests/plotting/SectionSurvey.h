#pragma once
// Section points of a dipole-dipole survey over buried spheres in a
// half-space, optionally under a second, deeper layer, as a field crew would
// see them: apparent resistivities at pseudo-depths below the line.
//
// The layered earth's potential is the classic image series of a point
// source over two layers, with the interface depth taken at the midpoint
// between source and receiver, so a dipping interface grades the section
// smoothly from the upper layer's resistivity towards the lower one's.
//
// Each sphere is treated as the dipole that the primary field at its centre
// induces in it (a uniform-field approximation), mirrored in the ground
// surface. That is rough next to the electrodes but gives the smooth, well
// known anomaly shapes: a conductor pulls the apparent resistivity down in the
// typical inverted-V pattern, a resistor pushes it up.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace qv::test {

struct SectionPoint {
    double x = 0;
    double y = 0;  // minus the pseudo-depth: Y upwards, as the diagram draws
    double value = 0;
};

struct BuriedSphere {
    double x = 0;
    double depth = 0;  // of the centre, metres
    double radius = 0;
    double resistivity = 0;
};

struct DipoleDipoleSurvey {
    int electrodes = 64;
    double spacing = 5;          // metres between electrodes
    std::vector<int> dipoles{1};  // dipole lengths in electrode spacings
    int maxN = 8;                 // dipole separations n = 1 .. maxN
    double background = 100;      // ohm-metres, of the upper layer
    double lowerResistivity = 0;  // of the lower layer; 0: none
    double interfaceDepth = 10;   // metres, at x = 0
    double interfaceDip = 0;      // metres of depth per metre along the line
    std::vector<BuriedSphere> spheres;
};

namespace detail {

struct Vec {
    double x, z;
};

inline double sourcePotential(const DipoleDipoleSurvey& s, Vec source, Vec p)
{
    const double r = std::hypot(p.x - source.x, p.z - source.z);
    double sum = 1 / r;
    if (s.lowerResistivity > 0) {
        const double h = std::max(1.0, s.interfaceDepth + s.interfaceDip * (source.x + p.x) / 2);
        const double k = (s.lowerResistivity - s.background) / (s.lowerResistivity + s.background);
        double kn = k;
        for (int n = 1; n <= 400 && std::fabs(kn) > 1e-9; ++n, kn *= k)
            sum += 2 * kn / std::hypot(r, 2 * n * h);
    }
    return s.background / (2 * std::numbers::pi) * sum;
}

// The potential at `p` (on the surface) of +1 A at `a` and -1 A at `b`.
inline double potential(const DipoleDipoleSurvey& s, Vec a, Vec b, Vec p)
{
    double v = sourcePotential(s, a, p) - sourcePotential(s, b, p);
    for (const BuriedSphere& sphere : s.spheres) {
        const Vec c{sphere.x, sphere.depth};
        // Primary field at the centre: E = rho I r / (2 pi r^3) for each source.
        auto field = [&](Vec src, double current) {
            const double dx = c.x - src.x, dz = c.z - src.z;
            const double r3 = std::pow(std::hypot(dx, dz), 3);
            const double f = current * s.background / (2 * std::numbers::pi * r3);
            return Vec{f * dx, f * dz};
        };
        const Vec ea = field(a, 1), eb = field(b, -1);
        const Vec e{ea.x + eb.x, ea.z + eb.z};
        const double k = (s.background - sphere.resistivity) / (s.background + 2 * sphere.resistivity);
        const double dx = p.x - c.x, dz = p.z - c.z;
        const double r3 = std::pow(std::hypot(dx, dz), 3);
        // Doubled by the sphere's image above the surface.
        v += 2 * k * std::pow(sphere.radius, 3) * (e.x * dx + e.z * dz) / r3;
    }
    return v;
}

}  // namespace detail

// Median depth of investigation of a dipole-dipole array, in dipole lengths.
inline double DipoleDipoleDepth(int n)
{
    return 0.416 + 0.2625 * (n - 1);
}

inline std::vector<SectionPoint> DipoleDipolePoints(const DipoleDipoleSurvey& s)
{
    std::vector<SectionPoint> points;
    const double lineEnd = (s.electrodes - 1) * s.spacing;
    for (int dipole : s.dipoles) {
        const double a = dipole * s.spacing;
        for (int n = 1; n <= s.maxN; ++n)
            for (int i = 0;; ++i) {
                const double xa = i * s.spacing, xb = xa + a, xm = xb + n * a, xn = xm + a;
                if (xn > lineEnd + 1e-9)
                    break;
                const detail::Vec A{xa, 0}, B{xb, 0}, M{xm, 0}, N{xn, 0};
                const double dv = detail::potential(s, A, B, M) - detail::potential(s, A, B, N);
                const double g = 1 / (xm - xa) - 1 / (xm - xb) - 1 / (xn - xa) + 1 / (xn - xb);
                const double k = 2 * std::numbers::pi / g;
                points.push_back({(xb + xm) / 2, -DipoleDipoleDepth(n) * a, k * dv});
            }
    }
    return points;
}

// The section of the pictures: 64 electrodes 5 m apart, dipoles of 5, 10 and
// 15 m, over a conductive sphere and a smaller resistive one in a 40 ohm-m
// cover, above a 400 ohm-m basement whose top dips from 8 to 20 m.
inline DipoleDipoleSurvey ConductorAndResistorSurvey()
{
    DipoleDipoleSurvey s;
    s.dipoles = {1, 2, 3};
    s.maxN = 8;
    s.background = 40;
    s.lowerResistivity = 400;
    s.interfaceDepth = 8;
    s.interfaceDip = 12.0 / 315;
    s.spheres = {{110, 10, 7, 3}, {225, 8, 5, 3000}};
    return s;
}

// A long roll-along line of about 10^4 section points on a regular lattice:
// 420 electrodes, 5 m dipoles, n = 1 .. 25, over a row of spheres.
inline DipoleDipoleSurvey LongLatticeSurvey()
{
    DipoleDipoleSurvey s;
    s.electrodes = 420;
    s.maxN = 25;
    for (double x = 150; x < 2050; x += 300) {
        s.spheres.push_back({x, 30, 15, 10});
        s.spheres.push_back({x + 150, 20, 10, 1000});
    }
    return s;
}

}  // namespace qv::test
