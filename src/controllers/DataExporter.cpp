#include "controllers/DataExporter.h"

#include <stdexcept>

#include "controllers/DatasetFilter.h"

namespace qv {

std::string_view ExportFormatName(TExportFormats format)
{
    switch (format) {
    case TExportFormats::TXT: return "txt";
    case TExportFormats::USF: return "usf";
    case TExportFormats::RES2DINV: return "res2dinv";
    case TExportFormats::RES3DINV: return "res3dinv";
    case TExportFormats::XOLLOG: return "xollog";
    case TExportFormats::BERT: return "bert";
    case TExportFormats::AGSINI: return "agsini";
    }
    return {};
}

std::string_view ExportFormatExtension(TExportFormats format)
{
    switch (format) {
    case TExportFormats::TXT: return "txt";
    case TExportFormats::USF: return "usf";
    case TExportFormats::RES2DINV:
    case TExportFormats::RES3DINV: return "dat";
    case TExportFormats::XOLLOG: return "las";
    case TExportFormats::BERT: return "udf";
    case TExportFormats::AGSINI: return "ini";
    }
    return {};
}

void TExportOptions::ApplyTo(TDatasetFilter& filter) const
{
    filter.DoIncludeNestedArrays = DoIncludeNestedArrays;
    filter.DoIncludeReciprocalNestedArrays = DoIncludeReciprocalNestedArrays;
    filter.DoIncludeDipoleDipole = DoIncludeDipoleDipole;
    filter.DoIncludePoleDipoleArrays = DoIncludePoleDipoleArrays;
    filter.DoIncludePolePoleArrays = DoIncludePolePoleArrays;
    filter.DoIncludeGammaArrays = DoIncludeGammaArrays;
    filter.IsOnlyPositiveDataEnabled = IsOnlyPositiveDataEnabled;
    filter.DoIncludeIPData = DoIncludeIPData;
    filter.DoSumIpData = DoSumIpData;
    filter.StartIPSumWindow = StartIPSumWindow;
    filter.EndIPSumWindow = EndIPSumWindow;
    filter.ExportIPinmsec = ExportIPinmsec;
    filter.DoPadBHData = DoPadBHData;
    filter.DoIncludeSettingsAndMeasurementData = DoIncludeSettingsAndMeasurementData;
    filter.ExportOnlyVisibleColumns = ExportOnlyVisibleColumns;
    filter.ExportTopographyData = ExportTopographyData;
    filter.ExportLocalCoordinates = ExportLocalCoordinates;
    filter.ECLayoutIndex = ECLayoutIndex;
}

TExportOptions TExportOptions::FromFilter(const TDatasetFilter& filter)
{
    TExportOptions o;
    o.DoIncludeNestedArrays = filter.DoIncludeNestedArrays;
    o.DoIncludeReciprocalNestedArrays = filter.DoIncludeReciprocalNestedArrays;
    o.DoIncludeDipoleDipole = filter.DoIncludeDipoleDipole;
    o.DoIncludePoleDipoleArrays = filter.DoIncludePoleDipoleArrays;
    o.DoIncludePolePoleArrays = filter.DoIncludePolePoleArrays;
    o.DoIncludeGammaArrays = filter.DoIncludeGammaArrays;
    o.IsOnlyPositiveDataEnabled = filter.IsOnlyPositiveDataEnabled;
    o.DoIncludeIPData = filter.DoIncludeIPData;
    o.DoSumIpData = filter.DoSumIpData;
    o.StartIPSumWindow = filter.StartIPSumWindow;
    o.EndIPSumWindow = filter.EndIPSumWindow;
    o.ExportIPinmsec = filter.ExportIPinmsec;
    o.DoPadBHData = filter.DoPadBHData;
    o.DoIncludeSettingsAndMeasurementData = filter.DoIncludeSettingsAndMeasurementData;
    o.ExportOnlyVisibleColumns = filter.ExportOnlyVisibleColumns;
    o.ExportTopographyData = filter.ExportTopographyData;
    o.ExportLocalCoordinates = filter.ExportLocalCoordinates;
    o.ECLayoutIndex = filter.ECLayoutIndex;
    return o;
}

void TDataExporter::initVariables()
{
    rho_flag = 1;
    CoordFlag = 2;
    RemoteElectrodeC = 2;
    RemoteElectrodeP = 2;
    IPparameter = "Chargeability";
    IPunit = "mV/V";
}

bool TDataExporter::ExportToFile(TInternalTask& task, const std::filesystem::path& filePath,
                                 const std::string& ProjectName, TExportFormats format)
{
    initVariables();
    switch (format) {
    case TExportFormats::TXT: return ExportToTxt(filePath, ProjectName, task);
    case TExportFormats::USF: return ExportToUSF(filePath, task, USFExportHeader{ProjectName, {}, {}});
    case TExportFormats::RES2DINV: return ExportToDatFileRes2dinv(filePath, task);
    case TExportFormats::RES3DINV: return ExportToDatFileRes3dinv(filePath, task);
    case TExportFormats::XOLLOG: return ExportToXOLLOG(filePath, task, ProjectName);
    case TExportFormats::BERT: return ExportToBERT(filePath, task);
    case TExportFormats::AGSINI: return ExportToIni(filePath, task);
    }
    throw std::invalid_argument("TExportFormats: Unexpected format value");
}

// Writers not built yet refuse.
bool TDataExporter::ExportToTxt(const std::filesystem::path&, const std::string&, TInternalTask&) { return false; }
bool TDataExporter::ExportToUSF(const std::filesystem::path&, TInternalTask&, const USFExportHeader&) { return false; }
bool TDataExporter::ExportToUSF(const std::filesystem::path& f, TInternalTask& t) { return ExportToUSF(f, t, {"?", "?", "?"}); }
bool TDataExporter::ExportToIni(const std::filesystem::path&, TInternalTask&) { return false; }
bool TDataExporter::ExportToDatFileRes2dinv(const std::filesystem::path&, TInternalTask&) { return false; }
bool TDataExporter::ExportToDatFileRes3dinv(const std::filesystem::path&, TInternalTask&) { return false; }
bool TDataExporter::ExportToBERT(const std::filesystem::path&, TInternalTask&) { return false; }
bool TDataExporter::ExportToXOLLOG(const std::filesystem::path&, TInternalTask&, const std::string&) { return false; }
double TDataExporter::ElectrodeDistances(double, double, double, double, double, double, double, double) { return 0; }

bool ExportTaskToFile(TInternalTask& task, const std::filesystem::path& filePath,
                      const std::string& ProjectName, TExportFormats format)
{
    TDataExporter exporter;
    return exporter.ExportToFile(task, filePath, ProjectName, format);
}

}  // namespace qv
