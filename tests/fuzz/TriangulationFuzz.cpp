// The triangulator and the section diagram, fed with point sets decoded from
// the input: NaN, infinities, huge, tiny and subnormal numbers, repeats and
// points on lines. The triangulation must cover the hull of the points it
// takes with clockwise triangles whose circles are empty, checked with exact
// rational arithmetic; the diagram must draw without harm.

#include <cmath>
#include <limits>

#include "fuzz/FuzzSupport.h"
#include "plotting/CadCanvas.h"
#include "plotting/CadSurfaceDiagram2D.h"
#include "plotting/Delaunay.h"
#include "plotting/Triangle.h"
#include "plotting/TriangulationChecks.h"

using namespace qv;

namespace {

// One coordinate: mostly small integers and halves (lattices, repeats, lines),
// sometimes a special number or eight raw bytes.
double Coordinate(fuzz::Input& input)
{
    static const double specials[] = {
        0.0, -0.0, std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY,
        4.9e-324, -4.9e-324, 2.2250738585072014e-308, 1e-300, 1e-100, 1e-50, 1.0000000000000002e-50,
        9.99e-51, 1e-20, 1 + 0x1p-52, 1 - 0x1p-53, 1e15, -1e15, 9.999999999999998e14, 1e300, 0.1, 1.0 / 3};
    const std::uint8_t b = input.Byte();
    if (b < 200) return (static_cast<int>(b) - 100) / 2.0;
    if (b < 200 + std::size(specials)) return specials[b - 200];
    return input.Double();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 600) return 0;  // the exact checker is slow: small sets find more per second
    fuzz::Input input(data, size);
    const std::uint8_t mode = input.Byte();
    std::vector<dVertex> points;
    while (!input.Empty()) {
        const double x = Coordinate(input);
        const double y = Coordinate(input);
        points.push_back({x, y, static_cast<double>(points.size())});
    }

    TDelaunay d;
    for (const dVertex& p : points) d.AddPoint(p.x, p.y, p.v);
    d.Execute();
    const std::string problem = test::CheckDelaunay(d.VertexList(), d.TriangleList());
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        QV_FUZZ_CHECK(!"the triangulation is not a Delaunay triangulation of the hull");
    }

    // The first points as a draping polyline: steep ones once made infinite
    // extents.
    if (mode & 2 && points.size() >= 3) {
        TTriangle triangle;
        for (std::size_t i = 2; i < points.size(); ++i) triangle.AddPoint(points[i].x, points[i].y, points[i].v);
        triangle.Execute();
        triangle.OffsetPolyline.AddPoint(points[0].x, points[0].y);
        triangle.OffsetPolyline.AddPoint(points[1].x, points[1].y);
        const bool finiteLine = std::isfinite(points[0].x) && std::isfinite(points[0].y) &&
                                std::isfinite(points[1].x) && std::isfinite(points[1].y);
        triangle.Offset();
        if (finiteLine && triangle.HasTriangles())
            for (int i = 0; i < triangle.PointCount(); ++i)
                QV_FUZZ_CHECK(std::isfinite(triangle.Points(i)->Y));
    }

    if (mode & 1) {
        TCadCanvas canvas;
        TCadSurfaceDiagram2D diagram;
        diagram.SetCadCanvas(&canvas);
        for (const dVertex& p : points) diagram.AddPoint(p.x, p.y, p.v);
        (void)diagram.Execute();
        if (diagram.Triangle().HasTriangles()) {
            QV_FUZZ_CHECK(std::isfinite(diagram.Triangle().MinPoint().X));
            QV_FUZZ_CHECK(std::isfinite(diagram.Triangle().MaxPoint().Y));
        }
    }
    return 0;
}
