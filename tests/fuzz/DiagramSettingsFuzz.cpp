// The section diagram's settings as a settings text holds them: any text
// loads, and what loaded saves and loads back to the same settings; drawn
// over points of every magnitude, its axis limits stay finite, so that what
// was shown is what is saved.

#include <array>
#include <cmath>
#include <stdexcept>

#include "fuzz/FuzzSupport.h"
#include "model/IniFile.h"
#include "model/TextFile.h"
#include "plotting/CadCanvas.h"
#include "plotting/CadSurfaceDiagram2D.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TCadSurfaceDiagram2D diagram;
    diagram.LoadSettings(TIniText(DecodeText(fuzz::Bytes(data, size))));
    TIniText saved;
    try {
        diagram.SaveSettings(saved);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        QV_FUZZ_CHECK(!"loaded settings could not be saved");
    }
    // Limits and scales are stored as finite numbers or not at all.
    for (const char* section : {"Axes", "Mesh", "Diagram"})
        for (const auto& [key, value] : saved.ReadSectionPairs(section))
            if (key.find("Min") == 0 || key.find("Max") == 0 || key == "ScaleX" || key == "VerticalExaggeration")
                QV_FUZZ_CHECK(value != "INF" && value != "-INF" && value != "NAN");
    TCadSurfaceDiagram2D again;
    again.LoadSettings(saved);
    TIniText savedAgain;
    again.SaveSettings(savedAgain);
    QV_FUZZ_CHECK(savedAgain.Lines() == saved.Lines());

    // Huge points are left out and tiny ones merge: depending on the input,
    // no points, no triangles, or a section among them.
    static const std::array<double, 2> points[] = {{1e16, -1e20}, {1e-60, 1e-70}, {-1e-60, 0}, {3e300, 5},
                                                   {0, 0},        {10, 0},        {5, -4}};
    TCadCanvas canvas;
    again.SetCadCanvas(&canvas);
    const std::size_t count = size % 3 == 0 ? 0 : size % 3 == 1 ? 4 : std::size(points);
    for (std::size_t i = 0; i < count; ++i) again.AddPoint(points[i][0], points[i][1], double(i));
    (void)again.Execute();
    const TCadAxesRecord& axes = again.Axes();
    for (double v : {axes.MinX(), axes.MaxX(), axes.MinY(), axes.MaxY()}) QV_FUZZ_CHECK(std::isfinite(v));
    return 0;
}
