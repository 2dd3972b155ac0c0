/*
 * Sends one export to the writer for its format and holds the helpers that all writers share.
 * ExportToFile first resets the exporter's header values and throws on a format value outside the
 * enum. For the four formats that translate positions, and only when topography export is on, it
 * lets the user confirm a layout that leaves electrodes unplaced before any writer runs. Writers
 * build their text inside WriteExport, which hands them an empty TExportText, writes the finished
 * text with WriteFileAtomic and turns exceptions into warnings for the user. TopographyLayout and
 * TExportPositions apply the same rule: a missing along-cable layout is refused unless local
 * coordinates were chosen.
 */
#include "controllers/DataExporter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include "controllers/DataExporterShared.h"
#include "controllers/DatasetFilter.h"
#include "model/AcqSettings.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/Helpers.h"
#include "model/MessageBatch.h"
#include "model/TextFile.h"
#include "model/UserNotifier.h"

namespace qv {

std::string_view ExportFormatName(TExportFormats format)
{
    // Each enumerator has a case; a value cast from an int outside the enum skips them all and
    // gets the empty view below.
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
    // RES2DINV and RES3DINV share "dat", so a file ending alone cannot tell which of the two
    // formats wrote the file.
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
    // Copies one field at a time: a field added to TExportOptions needs a line here and in
    // FromFilter, or the writers never see it or the dialog loses it.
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
    // o starts from the member defaults, and each default is then overwritten from the filter.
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
    // Repeats the member initializers so that each export starts from them, because these public
    // fields may have been changed since the exporter was built.
    rho_flag = 1;
    CoordFlag = 2;
    RemoteElectrodeC = 2;
    RemoteElectrodeP = 2;
    IPparameter = "Chargeability";
    IPunit = "mV/V";
}

namespace {

bool UsesTranslation(TExportFormats format)
{
    // Only these four formats go through ConfirmLayoutCovers; USF, XOLLOG and AGSINI never show
    // the coverage question.
    return format == TExportFormats::TXT || format == TExportFormats::RES2DINV ||
           format == TExportFormats::RES3DINV || format == TExportFormats::BERT;
}

// A layout shorter than the task's electrode list would put the electrodes it
// lacks at the origin: the user decides whether to go on. False when the
// export stops here (the reason already reported).
bool ConfirmLayoutCovers(TInternalTask& task, const std::filesystem::path& file)
{
    // The dataset must have a filter, since it is dereferenced here without a check.
    const TDatasetFilter& filter = *task.Dataset().Filter;
    const std::unique_ptr<TCoordinateTranslation> translation =
        task.createCoordinateTranslation(filter.ExportLocalCoordinates, filter.ECLayoutIndex);
    // Local coordinates with no translation mean that the stored positions are written as they
    // are, so there is nothing to confirm.
    if (!translation && filter.ExportLocalCoordinates)
        return true;  // the dataset's own positions
    std::unique_ptr<TElectrodeLayout> layout;
    // TopographyLayout throws EExportRefused when the task has no layout at ECLayoutIndex; the
    // reason is shown with the file prefix and the export stops.
    try {
        layout = TopographyLayout(task, filter);
    } catch (const EExportRefused& e) {
        ReportToUser(TMessageKind::mkWarning, eErrSevWarning, ExportFailedPrefix(file) + e.what(),
                     kDataExporterUnit, "ExportToFile");
        return false;
    }
    // A layout exists but no translation was made, so there is no set of translated electrodes
    // that could come out short.
    if (!translation)
        return true;
    // The total shown in the question is missing plus translated, e.g. 3 missing with 45 in the
    // translation gives "3 of the task's 48 electrodes".
    const TPositionArray missing = task.getUntranslatedElectrodes(*translation);
    if (missing.empty())
        return true;
    const TPosition& first = missing.front();
    const std::string question = "The coordinate layout \"" + HeaderText(layout->name) + "\" has no position for " +
                                 FormatInt(static_cast<long long>(missing.size())) + " of the task's " +
                                 FormatInt(static_cast<long long>(missing.size() + translation->size())) +
                                 " electrodes (the first at " + FormatGeneral(first.X) + ", " + FormatGeneral(first.Y) +
                                 ", " + FormatGeneral(first.Z) +
                                 "). They will be written at the origin (0, 0, 0).\n\nExport anyway?";
    // Any answer other than aYes cancels the export. The cancel is only logged at info level and
    // is not shown as a warning.
    if (Notifier().Ask(question) == TAnswer::aYes)
        return true;
    AppErrors().Add(eErrorLog, eErrSevInfo, "Export to " + file.string() + " cancelled: the layout is too short",
                    kDataExporterUnit, "ExportToFile");
    return false;
}

}  // namespace

bool TDataExporter::ExportToFile(TInternalTask& task, const std::filesystem::path& filePath,
                                 const std::string& ProjectName, TExportFormats format)
{
    // Runs before anything else so that the writers' header lines use the default flags and IP
    // labels.
    initVariables();
    TMessageBatch batch;
    // Sits outside the try below, so a bad format value reaches the caller as an exception instead
    // of being reported like the other failures.
    if (format < TExportFormats::TXT || format > TExportFormats::AGSINI)
        throw std::invalid_argument("TExportFormats: Unexpected format value");
    // Exceptions from the check itself, such as from building the translation, become a warning
    // with the file prefix and a false return, and no writer is called.
    try {
        if (UsesTranslation(format) && task.Dataset().Filter->ExportTopographyData &&
            !ConfirmLayoutCovers(task, filePath))
            return false;
    } catch (const std::exception& e) {
        ReportToUser(TMessageKind::mkWarning, eErrSevWarning, ExportFailedPrefix(filePath) + e.what(),
                     kDataExporterUnit, "ExportToFile");
        return false;
    }
    switch (format) {
    case TExportFormats::TXT: return ExportToTxt(filePath, ProjectName, task);
    case TExportFormats::USF:
        return ExportToUSF(filePath, task,
                           USFExportHeader{ProjectName, task.Instrument().InstrumentID, task.Instrument().SoftwareVersion});
    case TExportFormats::RES2DINV: return ExportToDatFileRes2dinv(filePath, task);
    case TExportFormats::RES3DINV: return ExportToDatFileRes3dinv(filePath, task);
    case TExportFormats::XOLLOG: return ExportToXOLLOG(filePath, task, ProjectName);
    case TExportFormats::BERT: return ExportToBERT(filePath, task);
    case TExportFormats::AGSINI: return ExportToIni(filePath, task);
    }
    return false;
}

// The geometric factor is K = 2π / |1/AM − 1/AN − 1/BM + 1/BN|. Example: A, M, N, B at x = 0, 1,
// 2, 3 give AM=1, AN=2, BM=2, BN=1, so S = 1 − 0.5 − 0.5 + 1 = 1 and K = 2π ≈ 6.283.
double TDataExporter::ElectrodeDistances(double Ax, double Ay, double Bx, double By, double Mx, double My,
                                         double Nx, double Ny)
{
    // A coordinate with magnitude at or above 1e20 counts as infinitely far: its distance is
    // pinned to 1e20, so its reciprocal of about 1e-20 drops out of S and the pair acts as a pole.
    constexpr double kFar = 1e20;
    auto distance = [](double x1, double y1, double x2, double y2) {
        if (std::abs(x1) >= kFar || std::abs(y1) >= kFar || std::abs(x2) >= kFar || std::abs(y2) >= kFar)
            return kFar;
        // hypot(x, 0) is |x| exactly; electrodes on a line skip the slow call.
        const double dy = y1 - y2;
        return dy == 0 ? std::abs(x1 - x2) : std::hypot(x1 - x2, dy);
    };
    const double AM = distance(Ax, Ay, Mx, My);
    const double AN = distance(Ax, Ay, Nx, Ny);
    const double BM = distance(Bx, By, Mx, My);
    const double BN = distance(Bx, By, Nx, Ny);
    // Two electrodes at the same spot would divide by zero in S, so 0 is returned as "no factor".
    if (AM == 0 || AN == 0 || BM == 0 || BN == 0)
        return 0;
    const double S = 1 / AM - 1 / AN - 1 / BM + 1 / BN;
    // S can cancel to 0, e.g. with A=(−1,0), B=(1,0), M=(0,1), N=(0,2), where AM=BM and AN=BN. The
    // abs removes the sign that the electrode order gives.
    return S == 0 ? 0.0 : std::abs(2 * std::numbers::pi / S);
}

bool ExportTaskToFile(TInternalTask& task, const std::filesystem::path& filePath,
                      const std::string& ProjectName, TExportFormats format)
{
    // A fresh exporter means that header fields changed on another exporter do not carry over.
    TDataExporter exporter;
    return exporter.ExportToFile(task, filePath, ProjectName, format);
}

// ------------------------------------------------------------ shared

bool IsRemoteElectrode(const TPosition& p)
{
    // One coordinate at or past kRemoteCoordinate is enough to make the whole electrode remote.
    return std::abs(p.X) >= kRemoteCoordinate || std::abs(p.Y) >= kRemoteCoordinate ||
           std::abs(p.Z) >= kRemoteCoordinate;
}

void TExportText::Grow(std::size_t capacity)
{
    // Requests below 256 bytes are raised to 256; larger requests are used exactly as given.
    capacity = std::max<std::size_t>(capacity, 256);
    // Not zeroed: every byte up to the size is written before it is read.
    std::unique_ptr<char[]> data = std::make_unique_for_overwrite<char[]>(capacity);
    // Only the m_size bytes in use are carried over; the rest of the old block is dropped with it.
    if (m_size > 0)
        std::memcpy(data.get(), m_data.get(), m_size);
    m_data = std::move(data);
    m_capacity = capacity;
}

std::string HeaderText(std::string_view text)
{
    std::string out(text);
    // Maps each char through PlainChar one for one, so the length never changes.
    std::transform(out.begin(), out.end(), out.begin(), PlainChar);
    return out;
}

// Empty when no application ini is loaded.
std::string AppSoftwareVersion() { return HasAppIni() ? AppIni().AppSWVersion() : std::string(); }

std::string DateTimeText(const DateTime& time)
{
    // A time of exactly midnight prints as a date only; a missing time always goes through
    // ToString.
    if (!time.IsMissing() && time.Hour() == 0 && time.Minute() == 0 && time.Second() == 0 &&
        time.Millisecond() == 0)
        return time.ToShortDate();
    return time.ToString();
}

std::unique_ptr<TElectrodeLayout> TopographyLayout(TInternalTask& task, const TDatasetFilter& filter)
{
    std::unique_ptr<TElectrodeLayout> layout = task.createTopographyData(filter.ExportLocalCoordinates, filter.ECLayoutIndex);
    if (!layout)
        throw EExportRefused("The task has no coordinate layout number " + FormatInt(filter.ECLayoutIndex + 1) +
                             " to take the topography from.");
    // The task's own positions stand in for a missing along-cable layout;
    // its remote electrodes are no ground to invert.
    std::erase_if(layout->data, IsRemoteElectrode);
    return layout;
}

TExportPositions::TExportPositions(TInternalTask& task, const TDatasetFilter& filter)
{
    if (!filter.ExportTopographyData)
        return;
    m_translation = task.createCoordinateTranslation(filter.ExportLocalCoordinates, filter.ECLayoutIndex);
    // Local coordinates without an along-cable layout are the dataset's own.
    if (!m_translation && !filter.ExportLocalCoordinates)
        TopographyLayout(task, filter);  // refuses
}

TPosition TExportPositions::operator()(const TPosition& p) const
{
    // Remote electrodes are never looked up and keep their far coordinates. An electrode missing
    // from the translation gets a default TPosition, the origin that the confirmation question
    // warns about.
    if (!m_translation || IsRemoteElectrode(p))
        return p;
    const auto found = m_translation->find(p);
    return found != m_translation->end() ? found->second : TPosition{};
}

void AppendIPValues(TExportText& out, TInternalTask& task, const TTaskDataset& ds, int row, char separator)
{
    const TDatasetFilter& f = *ds.Filter;
    // When summing, a row gets one value for the whole window range instead of one value per
    // window.
    if (f.DoSumIpData) {
        out << separator;
        out.Number(task.getSummarisedIP(row, f.StartIPSumWindow, f.EndIPSumWindow, f.ExportIPinmsec));
        return;
    }
    // With ExportIPinmsec each stored window value is divided by 1000.
    const double divisor = f.ExportIPinmsec ? 1000.0 : 1.0;
    // Window numbers up to the task's count, which is at most TIPdata::MaxIP.
    const double* windows = ds.IP.RowWindows(row);
    const int width = ds.IP.Width();
    // Windows past the stored width are written as 0 so that each row has number_of_ip_values
    // columns, e.g. 5 windows with width 3 give w1 w2 w3 0 0.
    for (int k = 1; k <= ds.number_of_ip_values(); ++k) {
        out << separator;
        out.Number((k <= width ? windows[k - 1] : 0.0) / divisor);
    }
}

int IPModeFlag(TInternalTask& task)
{
    task.Dataset();
    const TTaskMode mode = task.Mode();
    // The result is 0 for resistivity and 1 for IP; any other mode is reported as a notice and
    // gives -1.
    if (mode == eTaskModeResistivity)
        return 0;
    if (mode == eTaskModeIP)
        return 1;
    ReportToUser(TMessageKind::mkInformation, eErrSevNotice, "Mode " + TaskModeToText(mode) + " not recognized",
                 kDataExporterUnit, "IPModeFlag");
    return -1;
}

namespace {
// Blanks and control characters off both ends.
std::string TrimText(std::string_view text)
{
    std::size_t first = 0, last = text.size();
    // Bytes are compared as unsigned, so only bytes up to the space (tab, CR, LF and so on) are
    // trimmed, and high bytes of UTF-8 text are kept.
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    // A text that is all blanks gives an empty string.
    return std::string(text.substr(first, last - first));
}
}  // namespace

std::string IPTimeLine(TInternalTask& task, const TDatasetFilter& filter)
{
    const TAcqSettings settings = task.getAcqSettings();
    const std::string list = GetAcqSetting(settings, "IP_WindowSecList");
    TExportText line;
    // Summed form: the time of window 0, then the summed times of the range clamped to 1..windows,
    // e.g. start 0 and end 9 with 6 windows sum windows 1 to 6.
    if (filter.DoSumIpData) {
        // The windows the summed values hold: from 1 to the task's last.
        const int windows = task.Dataset().number_of_ip_values();
        line.Number(GetIPWindowTime(list, 0));
        line << ' ';
        line.Number(SumIPWindowTimes(list, std::max(filter.StartIPSumWindow, 1),
                                     std::min(filter.EndIPSumWindow, windows)));
    } else {
        // Per-window form: the window count, the trimmed list, acquisition plus delay time, and
        // the off time, separated by spaces.
        const std::string trimmed = TrimText(list);
        line.Int(CountIPWindows(trimmed));
        line << ' ';
        line.Plain(trimmed) << ' ';
        line.Number(GetAcqSettingValue(settings, "Acq_TimeSec") + GetAcqSettingValue(settings, "Acq_DelaySec"));
        line << ' ';
        line.Plain(GetAcqSetting(settings, "IP_OffTimeSec"));
    }
    // Copied out because the text in line is freed when line goes out of scope.
    return std::string(line.Text());
}

std::string ExportFailedPrefix(const std::filesystem::path& file)
{
    return "Export to " + file.string() + " failed: ";
}

bool WriteExport(const std::filesystem::path& file, std::string_view proc, const std::string& failurePrefix,
                 const std::function<void(TExportText&)>& build, TErrorTypes failureType)
{
    TMessageBatch batch;
    try {
        TExportText out;
        // Nothing reaches the disk until build has returned; if build throws, WriteFileAtomic is
        // never called and the old file stays as it was.
        build(out);
        WriteFileAtomic(file, out.Text());
        return true;
    } catch (const EExportRefused& e) {
        ReportToUser(TMessageKind::mkWarning, eErrSevWarning, e.what(), kDataExporterUnit, proc);
    } catch (const std::exception& e) {
        // eErrorNormal uses the short report; any other failure type is passed on together with
        // the exception.
        if (failureType == eErrorNormal)
            ReportToUser(TMessageKind::mkWarning, eErrSevWarning, failurePrefix + e.what(), kDataExporterUnit, proc);
        else
            ReportToUser(TMessageKind::mkWarning, failureType, eErrSevWarning, failurePrefix + e.what(),
                         kDataExporterUnit, proc, e);
    }
    return false;
}

}  // namespace qv
