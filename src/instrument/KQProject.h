#pragma once
// What the program knows of one project folder on an instrument: filled by the
// link's listing, shown by the project-management dialog, completed with the
// user's choice and destination, and read by the download and by the project
// handler once the project is on the PC.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "instrument/KQFiles.h"
#include "model/DateTime.h"
#include "model/Records.h"

namespace qv {

class TKQProject {
public:
    std::string PathInKQ;        // remote project folder, ending in "/"
    std::string Name;            // from the project's name file; empty without one
    std::string DBFilePathInKQ;  // PathInKQ + "project.db"
    std::int64_t DBSize = 0;     // bytes
    bool IsActive = false;       // the instrument's active project
    // Full-waveform folders inside "RawData/", in listing order.
    std::vector<std::string> FWDirs;
    bool HasRawData = false;       // "RawData/" holds at least one entry (or could not be read)
    // "RawData/" could not be read (only "no such folder" means none): what it
    // holds is unknown.
    bool RawDataUnread = false;
    std::int64_t DataFilesSize = 0;  // sum of the sizes of DataFiles
    TKQFiles DataFiles;            // the raw-data files found so far
    bool OldData = false;   // files directly in "RawData/" and no full-waveform folders
    bool SizeRead = false;  // DataFiles and DataFilesSize are complete
    bool Downloaded = false;
    T3Choice Choice = e3ChoiceNew;  // what the download does with an existing destination
    std::filesystem::path DestPath;  // local destination folder
    DateTime LastModNameFile;        // missing until read
    // Last-modified times of the raw-data entries in listing order.
    std::vector<DateTime> LastMod;

    int NoOfDataFiles() const { return DataFiles.Count(); }
    // The database in the destination folder.
    std::filesystem::path DBPath() const { return DestPath / "project.db"; }
    // The newest time of LastMod as "yyyy-mm-dd hh:mm:ss"; "NA" when none is known.
    std::string LatestMod() const;

    // The same project: equal Name and PathInKQ.
    bool SameId(const TKQProject& pcKQProject) const
    {
        return Name == pcKQProject.Name && PathInKQ == pcKQProject.PathInKQ;
    }
};

}  // namespace qv
