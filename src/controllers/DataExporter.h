#pragma once
// Writes one task of a project to one file in a format that inversion,
// logging and waveform programs read. Every writer reads the export options
// from the task dataset's filter (the export dialog copies them there), builds
// the whole file in memory, and replaces the chosen file atomically: a failed
// export leaves the file it was to replace as it was. Files are UTF-8 with
// CR LF line ends; every number has "." as decimal separator.
//
// A writer that cannot export (a refused task, bad options, a file error)
// shows the reason to the user, logs it as a warning and returns false.

#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

class TInternalTask;
class TDatasetFilter;

// The export formats, by their stored numbers.
enum class TExportFormats : int {
    TXT = 0,
    USF = 1,
    RES2DINV = 2,
    RES3DINV = 3,
    XOLLOG = 4,
    BERT = 5,
    AGSINI = 6,
};
inline constexpr int kExportFormatCount = 7;

// Lower-case name of a format ("txt", "usf", "res2dinv", "res3dinv",
// "xollog", "bert", "agsini") and its file ending without the dot ("txt",
// "usf", "dat", "dat", "las", "udf", "ini"). Empty for a value outside the enum.
std::string_view ExportFormatName(TExportFormats format);
std::string_view ExportFormatExtension(TExportFormats format);

// The choices of the export dialog that the writers read, as one record.
// `ApplyTo` copies them into a dataset filter (where the writers find them);
// `FromFilter` reads them back.
struct TExportOptions {
    // Data filter
    bool DoIncludeNestedArrays = true;
    bool DoIncludeReciprocalNestedArrays = true;
    bool DoIncludeDipoleDipole = true;
    bool DoIncludePoleDipoleArrays = true;
    bool DoIncludePolePoleArrays = true;
    bool DoIncludeGammaArrays = true;
    bool IsOnlyPositiveDataEnabled = false;  // not "Accept negative resistivity data"
    // IP
    bool DoIncludeIPData = false;
    bool DoSumIpData = false;  // a window range, or one window as the range k..k
    int StartIPSumWindow = 1;
    int EndIPSumWindow = 1;
    bool ExportIPinmsec = false;
    // Format specific
    bool DoPadBHData = false;                           // XOLLOG
    bool DoIncludeSettingsAndMeasurementData = false;   // text
    bool ExportOnlyVisibleColumns = false;              // text
    // Coordinates
    bool ExportTopographyData = false;
    bool ExportLocalCoordinates = false;
    int ECLayoutIndex = 0;

    void ApplyTo(TDatasetFilter& filter) const;
    static TExportOptions FromFilter(const TDatasetFilter& filter);
};

// Header fields of a USF file.
struct USFExportHeader {
    std::string ProjectName;
    std::string InstrumentID;
    std::string SoftwareVersion;
};

// The maker's web address written into file headers.
inline constexpr const char* kMakerWebAddress = "https://quendaline.example";

class TDataExporter {
public:
    TDataExporter() { initVariables(); }

    // The values every export starts from.
    void initVariables();

    // Writes `task` in `format` to `filePath`, with the options of the task
    // dataset's filter. True when the file was written. Before writing, a
    // coordinate layout that leaves electrodes of the task without a position
    // is reported and the user may cancel (false, nothing written). Every
    // failure is shown to the user and logged as a warning; repeated messages
    // of one export are shown once.
    bool ExportToFile(TInternalTask& task, const std::filesystem::path& filePath,
                      const std::string& ProjectName, TExportFormats format);

    // The single writers; each reports its own failures as above.
    bool ExportToTxt(const std::filesystem::path& psFilename, const std::string& ProjectName,
                     TInternalTask& task);
    bool ExportToUSF(const std::filesystem::path& filename, TInternalTask& task,
                     const USFExportHeader& Header);
    bool ExportToUSF(const std::filesystem::path& filename, TInternalTask& task);
    bool ExportToIni(const std::filesystem::path& psFilePath, TInternalTask& pcTask);
    bool ExportToDatFileRes2dinv(const std::filesystem::path& filename, TInternalTask& task);
    bool ExportToDatFileRes3dinv(const std::filesystem::path& filename, TInternalTask& task);
    bool ExportToBERT(const std::filesystem::path& filename, TInternalTask& task);
    bool ExportToXOLLOG(const std::filesystem::path& filename, TInternalTask& task,
                        const std::string& ProjectName);

    // The geometric factor of a four-electrode configuration from the X and Y
    // of its electrodes; 0 when two electrodes coincide.
    static double ElectrodeDistances(double Ax, double Ay, double Bx, double By, double Mx,
                                     double My, double Nx, double Ny);

    int rho_flag = 1;
    int CoordFlag = 2;
    int RemoteElectrodeC = 2;
    int RemoteElectrodeP = 2;
    std::string IPparameter = "Chargeability";
    std::string IPunit = "mV/V";
    // The IP time line of the last Res2dinv or Res3dinv export.
    std::string IPtimeList;
};

// One export with a fresh exporter: `TDataExporter::ExportToFile`.
bool ExportTaskToFile(TInternalTask& task, const std::filesystem::path& filePath,
                      const std::string& ProjectName, TExportFormats format);

}  // namespace qv
