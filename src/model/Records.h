#pragma once
// Plain data passed between the parts of the program: positions, per-project
// and per-task records, the instrument's folder listings, the shared
// enumerations, and the texts of the program's numeric codes.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/DateTime.h"

namespace qv {

// Whether a task measured resistivity only or also IP.
enum TTaskMode : int { eTaskModeResistivity, eTaskModeIP, eTaskModeNone };
// Hardware revision of an instrument; selects its projects folder and log file.
enum TInstrumentRev : int { eREVNone, eREV1, eREV2 };
// What a download does with an existing destination folder.
enum T3Choice : int { e3ChoiceSkip, e3ChoiceReplace, e3ChoiceNew };
// The kind of remote action an instrument-link error concerns.
enum TKQCAction : int {
    eActionFileDownload,
    eActionFileFolder,
    eActionInternal,
    eActionKQComm,
    eActionDeleteProject,
    eActionProjectDownloadPrepare,
    eActionError,
    eActionNone,
};

// A position or an electrode spacing in metres; Y is the second horizontal
// axis, Z the height.
struct TPosition {
    double X = 0;
    double Y = 0;
    double Z = 0;
    friend bool operator==(const TPosition&, const TPosition&) = default;
};

// Averaged GPS position of a task, degrees.
struct TCoordinate {
    double Longitude = 0;
    double Latitude = 0;
};

// The IP windows of one data point: window k (1..MaxIP) at IP(k); windows
// above nIP carry no value.
struct TIPdata {
    static constexpr int MaxIP = 100;

    int nIP = 0;

    // Checked access, k from 1 to MaxIP; anything else throws std::out_of_range.
    double& IP(int k)
    {
        Check(k);
        return m_ip[size_t(k - 1)];
    }
    double IP(int k) const
    {
        Check(k);
        return m_ip[size_t(k - 1)];
    }

private:
    static void Check(int k)
    {
        if (k < 1 || k > MaxIP)
            throw std::out_of_range("IP window " + std::to_string(k) + " outside 1.." +
                                    std::to_string(MaxIP));
    }
    std::array<double, MaxIP> m_ip{};
};

struct TSession {
    std::string DateTimeInitiated;  // as the instrument stores it
    int taskid = 0;
    std::string InstrumentSerial;
    std::string InstrumentSoftware;
};

struct TProjectInfo {
    int NoOfSessions = 0;
    std::vector<TSession> Session;  // in database order
};

struct TInstrumentData {
    std::string InstrumentID;  // serial number
    std::string SoftwareVersion;
    std::string TXSWVersion;   // transmitter software version
};

// One entry per task; all arrays are parallel.
struct TProjectSummary {
    std::vector<int> taskid;
    std::vector<std::string> taskName;
    std::vector<DateTime> taskTime;
    std::vector<TPosition> taskSpacing;
    std::vector<int> taskNValues;
    std::vector<TTaskMode> taskMode;
    std::vector<int> taskMeasureModes;
};

// One entry of a folder listing on the instrument.
struct TKQFileData {
    // For a plain file the folder that was listed; for a sub-folder the listed
    // folder, the entry name and "/".
    std::string pathInKQ;
    std::string ProjectName;
    std::string DatatypeString;  // the entry's type text
    bool isDirectory = false;
    bool isPlainFile = false;
    std::int64_t Size = 0;  // bytes; raw-data files pass 2 GiB
    std::string filenameInKQ;  // the plain file's name; empty for a sub-folder
};

struct TKQProjDirData {
    std::string pathInKQ;
    std::string ProjectName;
    std::string dbFile;
    std::int64_t sizeOfDB = 0;
    std::int64_t totalSizeOfDataFiles = 0;
    int NDataFiles = 0;
    std::vector<std::string> files;
    std::vector<std::int64_t> filesizes;  // parallel to `files`
    bool HasRawData = false;
    std::string LatestModified;
};

using TPositionArray = std::vector<TPosition>;
using TKQFileDatas = std::vector<TKQFileData>;
using TIntegerArray = std::vector<int>;
using TBooleanArray = std::vector<bool>;

// The extensions by which a project can be linked from disk, in this order.
inline constexpr std::array<std::string_view, 4> ProjectFileExtensions = {".db", ".OLMA",
                                                                          ".quendaline", ".txt"};

// Display texts of the codes; an unknown code gives "Illegal ... value: n".
std::string ArrayCodeToText(int code);
std::string MeasureModeToText(int code);
std::string TaskModeToText(TTaskMode mode);
std::string ActionToText(TKQCAction action);

}  // namespace qv
