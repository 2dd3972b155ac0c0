#pragma once
// Projects on a stand-in instrument as the instrument leaves them: a real
// project database (one the program can open), a name file, and raw-data
// files in full-waveform folders below "RawData".

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "instrument/live/LocalFiles.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "support/fixtures/StandInInstrument.h"
#include "support/isolated_environment.h"

namespace qv::test {

// Bytes that differ from file to file, so a swapped or shifted file shows.
inline std::string PatternBytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x & 0xFF);
    }
    return bytes;
}

// A small project database of a real survey, made once per process.
inline const std::string& SampleProjectDb()
{
    static const std::string bytes = [] {
        const std::filesystem::path folder = makeTempFolder("sampledb");
        SampleProjectOptions options;
        options.tasks = 1;
        options.survey.electrodes = 16;
        options.survey.points = 12;
        WriteSampleProject(folder, options);
        return LocalFile(folder / "project.db");
    }();
    return bytes;
}

using RawFolders = std::map<std::string, std::map<std::string, std::string>>;

// Writes project folder `folder` into the stand-in's projects folder.
inline void WriteStandInProject(const StandInInstrument& standIn, const std::string& folder, const std::string& name,
                                const RawFolders& raw = {}, const std::string& db = SampleProjectDb())
{
    const std::string path = standIn.ProjectsPath() + folder + "/";
    standIn.MakeDir(path);
    standIn.WriteFile(path + "project.db", db);
    standIn.WriteFile(path + "project_name.txt", name);
    for (const auto& [fw, files] : raw) {
        standIn.MakeDir(path + "RawData/" + fw);
        for (const auto& [file, bytes] : files)
            standIn.WriteFile(path + "RawData/" + fw + "/" + file, bytes);
    }
}

// `count` raw files of `size` bytes each, spread over `folders` folders.
inline RawFolders ManyRawFiles(int folders, int count, std::size_t size)
{
    RawFolders raw;
    for (int i = 0; i < count; ++i)
        raw["FW" + std::to_string(i % folders + 1)]["m" + std::to_string(i) + (i % 2 ? ".txt" : ".raw")] =
            PatternBytes(size, unsigned(i + 1));
    return raw;
}

}  // namespace qv::test
