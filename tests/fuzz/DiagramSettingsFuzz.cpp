// The section diagram's settings as a settings text holds them: any text
// loads, and what loaded saves and loads back to the same settings.

#include <stdexcept>

#include "fuzz/FuzzSupport.h"
#include "model/IniFile.h"
#include "model/TextFile.h"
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
    return 0;
}
