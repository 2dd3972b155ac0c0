#pragma once
// Point sets for the triangulation tests and benchmarks: random scatter and the
// lattices that section plots are made of. Header-only so the benchmarks can
// use them too.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "plotting/Delaunay.h"

namespace qv::test {

// Rounded to 5 decimals, as section coordinates are before plotting.
inline double Round5(double v) { return std::round(v * 1e5) / 1e5; }

inline double SmoothValue(double x, double y) { return 100 + 40 * std::sin(x / 37) + y; }

inline std::vector<dVertex> UniformPoints(int n, std::uint64_t seed, double width = 1000,
                                          double height = 100)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> ux(0, width), uy(-height, 0);
    std::vector<dVertex> points;
    points.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double x = ux(random), y = uy(random);
        points.push_back({x, y, SmoothValue(x, y)});
    }
    return points;
}

// Apparent-resistivity plotting points of a Wenner-type line: level n has
// electrode distance n * spacing, its points lie midway between the middle
// electrodes at a pseudo-depth proportional to n.
inline std::vector<dVertex> WennerLattice(int electrodes, double spacing, int maxLevels)
{
    std::vector<dVertex> points;
    for (int n = 1; n <= maxLevels; ++n) {
        const int count = electrodes - 3 * n;
        if (count <= 0) break;
        for (int k = 0; k < count; ++k) {
            const double x = Round5((k + 1.5 * n) * spacing);
            const double y = Round5(-0.519 * n * spacing);
            points.push_back({x, y, SmoothValue(x, y)});
        }
    }
    return points;
}

// Dipole-dipole plotting points: dipole length `spacing`, separation factor n.
inline std::vector<dVertex> DipoleDipoleLattice(int electrodes, double spacing, int maxLevels)
{
    std::vector<dVertex> points;
    for (int n = 1; n <= maxLevels; ++n) {
        const int count = electrodes - n - 2;
        if (count <= 0) break;
        for (int k = 0; k < count; ++k) {
            const double x = Round5((k + 1 + n / 2.0) * spacing);
            const double y = Round5(-0.416 * (n + 1) * spacing * 0.5);
            points.push_back({x, y, SmoothValue(x, y)});
        }
    }
    return points;
}

// An exact grid: every cell's four corners are cocircular.
inline std::vector<dVertex> IntegerGrid(int columns, int rows)
{
    std::vector<dVertex> points;
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j) points.push_back({double(i), double(-j), double(i + j)});
    return points;
}

inline std::vector<dVertex> Tilted(std::vector<dVertex> points, double degrees)
{
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    for (dVertex& p : points) {
        const double x = p.x * c - p.y * s, y = p.x * s + p.y * c;
        p.x = x;
        p.y = y;
    }
    return points;
}

inline std::vector<dVertex> Jittered(std::vector<dVertex> points, double amount,
                                     std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> u(-amount, amount);
    for (dVertex& p : points) {
        p.x += u(random);
        p.y += u(random);
    }
    return points;
}

// Shuffled, so the triangulator cannot profit from the generator's order.
inline std::vector<dVertex> Shuffled(std::vector<dVertex> points, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::shuffle(points.begin(), points.end(), random);
    return points;
}

}  // namespace qv::test
