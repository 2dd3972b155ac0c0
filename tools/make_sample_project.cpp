// make-sample-project: writes an instrument project folder ("project.db" and
// "project_name.txt") with surveys over a simple earth model, at a chosen size,
// and the full-waveform recordings of the first measures of each task in
// "Rawdata".

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "model/NumberFormat.h"
#include "support/fixtures/FullWaveformFixtures.h"
#include "support/fixtures/ProjectDbBuilder.h"

namespace {

constexpr const char* kUsage =
    "usage: make-sample-project FOLDER [options]\n"
    "  --electrodes N   electrodes on the line (default 64)\n"
    "  --spacing M      electrode spacing in metres (default 2.5)\n"
    "  --tasks N        number of tasks; the kinds in turn (default: one of each kind)\n"
    "  --ip-windows N   IP windows of the IP tasks, 0 to 100 (default 20)\n"
    "  --points N       data points per task (default: every combination of the array)\n"
    "  --name TEXT      project name (default \"Sample survey\")\n"
    "  --indexes        also write indexes on the values table\n"
    "  --raw-measures N full-waveform recordings per task, 0 for none (default 6)\n"
    "  --raw-cycles N   measuring cycles per recording (default 2)\n";

// Succeeds only when the text parses and the value lies in the inclusive range low…high; out is
// left untouched on failure. For example, "0" against a low of 1 fails.
bool ReadInt(std::string_view text, int low, int high, int& out)
{
    const auto v = qv::ParseInt(text);
    if (!v || *v < low || *v > high)
        return false;
    out = int(*v);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // No arguments exits with 2 and prints usage; --help is recognized only in first position,
    // because anywhere later argv[1] is the folder.
    if (argc < 2 || std::string_view(argv[1]) == "--help") {
        std::cerr << kUsage;
        return argc < 2 ? 2 : 0;
    }
    qv::test::SampleProjectOptions options;
    int rawMeasures = 6, rawCycles = 2;
    const std::filesystem::path folder = argv[1];
    // Every option except --indexes takes the next argument as its value. ok starts as hasValue,
    // so an option given last without a value is an error. The trailing ++i skips the value that
    // was consumed.
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        const std::string_view value = hasValue ? std::string_view(argv[i + 1]) : std::string_view();
        bool ok = hasValue;
        if (arg == "--indexes") {
            options.withIndexes = true;
            continue;
        } else if (arg == "--electrodes") {
            ok = ok && ReadInt(value, 4, 100000, options.survey.electrodes);
        } else if (arg == "--tasks") {
            ok = ok && ReadInt(value, 1, 10000, options.tasks);
        } else if (arg == "--ip-windows") {
            ok = ok && ReadInt(value, 0, 100, options.survey.ipWindows);
        } else if (arg == "--points") {
            ok = ok && ReadInt(value, 1, 10000000, options.survey.points);
        } else if (arg == "--spacing") {
            const auto v = qv::ParseDouble(value);
            // The spacing must lie strictly between 0 and 1000 metres.
            ok = ok && v && *v > 0 && *v < 1000;
            if (ok)
                options.survey.spacing = *v;
        } else if (arg == "--raw-measures") {
            ok = ok && ReadInt(value, 0, 100000, rawMeasures);
        } else if (arg == "--raw-cycles") {
            ok = ok && ReadInt(value, 1, 1000, rawCycles);
        } else if (arg == "--name") {
            // Any text is accepted as the name, even an empty one.
            options.projectName = std::string(value);
        } else {
            std::cerr << "unknown option " << arg << "\n" << kUsage;
            return 2;
        }
        if (!ok) {
            std::cerr << "bad or missing value for " << arg << "\n" << kUsage;
            return 2;
        }
        ++i;
    }
    // Never write over a project that may be real.
    std::error_code ec;
    for (const char* name : {"project.db", "project_name.txt", "Rawdata"}) {
        if (std::filesystem::exists(folder / name, ec) && (rawMeasures > 0 || name != std::string_view("Rawdata"))) {
            std::cerr << "make-sample-project: " << (folder / name).string()
                      << " already exists; choose a new folder\n";
            return 1;
        }
    }
    // Any exception while writing is reported and exits with 1. Raw data is written only after the
    // database succeeds.
    try {
        const auto tasks = qv::test::WriteSampleProject(folder, options);
        for (const auto& t : tasks)
            std::cout << "task " << t.id << " \"" << t.name << "\": " << t.points << " data points, "
                      << t.ipWindows << " IP windows\n";
        std::cout << "wrote " << (folder / "project.db").string() << "\n";
        if (rawMeasures > 0) {
            // WriteSampleRawData returns how many recordings it wrote, across all tasks.
            const int recordings = qv::test::WriteSampleRawData(folder, rawMeasures, rawCycles);
            std::cout << "wrote " << recordings << " full-waveform recordings into "
                      << (folder / "Rawdata").string() << "\n";
        }
    } catch (const std::exception& e) {
        std::cerr << "make-sample-project: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
