#include <gtest/gtest.h>

#include <cmath>

#include "protocols/FocusDepth.h"

namespace qv {
namespace {

TEST(FocusDepth, PlottingPointsOfCommonArrays)
{
    const struct {
        const char* array;
        int A, B, M, N;
        double X, Z;
    } cases[] = {
        {"Wenner", 1, 4, 2, 3, 2.5, 0.518555},
        {"dipole-dipole", 1, 2, 3, 4, 2.5, 0.415943},
        {"pole-dipole", 1, 0, 2, 3, 1.75, 0.518555},
        {"pole-pole", 1, 0, 2, 0, 1.5, 0.864880},
        {"Schlumberger", 1, 10, 5, 6, 5.5, 1.705391},
        {"reversed Wenner", 4, 1, 3, 2, 2.5, 0.518555},
        {"both current electrodes remote", 0, 0, 2, 3, RemotePosition / 2 + 1.25, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.array);
        const TFocusPoint p = ElectrodeGeometry(c.A, c.B, c.M, c.N);
        EXPECT_DOUBLE_EQ(p.X, c.X);
        // The search stops at 1 % of the depth.
        EXPECT_NEAR(p.Z, c.Z, 1e-3);
        EXPECT_TRUE(std::isfinite(p.Difference));
    }
}

TEST(FocusDepth, DistancesAndTheirLimits)
{
    TPosition a, b, remote;
    a.X = 1;
    b.X = 4;
    b.Y = 4;
    remote.X = RemotePosition;
    EXPECT_DOUBLE_EQ(PlanarDistance(a, b), 5);
    EXPECT_DOUBLE_EQ(PlanarDistance(remote, remote), RemotePosition);
    EXPECT_GE(PlanarDistance(a, remote), RemoteLimit);

    EXPECT_EQ(LargerFiniteValue(3, 2), 3);
    EXPECT_EQ(LargerFiniteValue(RemotePosition, 2), 2);
    EXPECT_EQ(LargerFiniteValue(2e30, 1e38), 2e30);
    EXPECT_EQ(SensitivityIntegral(1, 0), 1e35);
    EXPECT_EQ(CumulativeSensitivity(1, 0, 1, 2, 3), 0);

    // With every distance remote the search still ends, on a finite depth.
    const TDepthResult far = GoldenSectionMedianDepth(1e38, 1e38, 1e38, 1e38);
    EXPECT_TRUE(std::isfinite(far.Depth));
    // The median depth is where F reaches one half.
    const TDepthResult wenner = GoldenSectionMedianDepth(2, 1, 1, 2);
    EXPECT_NEAR(CumulativeSensitivity(wenner.Depth, 2, 1, 1, 2), 0.5, 0.01);
}

}  // namespace
}  // namespace qv
