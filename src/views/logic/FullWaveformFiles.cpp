/*
 * Finds the full-waveform measurements under a raw-data folder, reads each one's tab-separated
 * description file and the folder's calibration INI, and hands its sample files to a KQBin reader.
 * Every directory listing goes through SortedEntries, so results come in case-insensitive name
 * order, and a folder that cannot be read adds nothing. LoadWaveformMeasurement ties the steps
 * together. It builds a fresh calibration from the caller's base table, applies the database
 * ranges and then the description's calibration lines, and reads the raw files last. Failures
 * return false with a message, and the number parsers signal bad text by throwing EConversion,
 * which ReadDescriptionFile catches.
 */
#include "views/logic/FullWaveformFiles.h"

#include <algorithm>
#include <cstdio>

#include "model/Errors.h"
#include "model/IniFile.h"
#include "model/MMCommon.h"
#include "model/NumberFormat.h"
#include "model/TextFile.h"

namespace fs = std::filesystem;

namespace qv {
namespace {

// Unit name attached to every notice this file adds to the error list.
constexpr const char* kUnit = "FullWaveform";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Counts the ASCII digits starting at `from`; gives 0 when `from` is at or past the end, e.g.
// "0003-000017" from 0 gives 4.
std::size_t DigitRun(std::string_view s, std::size_t from)
{
    std::size_t n = 0;
    while (from + n < s.size() && IsDigit(s[from + n]))
        ++n;
    return n;
}

// The name without its extension when the extension is `ext` (any case).
bool StemWithExtension(const std::string& name, std::string_view ext, std::string& stem)
{
    // The name must be strictly longer than the extension, so a file called just ".txt" never
    // yields an empty stem.
    if (name.size() <= ext.size() || !SameTextIgnoringCase(std::string_view(name).substr(name.size() - ext.size()), ext))
        return false;
    stem = name.substr(0, name.size() - ext.size());
    return true;
}

std::string_view Trimmed(std::string_view s)
{
    // Strips every byte up to the space character, so tabs, CR and LF go too; the unsigned cast
    // keeps bytes of 0x80 and above.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

void Notice(const std::string& text, std::string_view proc)
{
    AppErrors().Add(eErrorDirFile, eErrSevNotice, text, kUnit, proc);
}

// Sorted directory entries; unreadable folders list nothing.
std::vector<fs::directory_entry> SortedEntries(const fs::path& folder)
{
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    // Iteration stops at the first error; entries gathered before it are still returned, and a
    // failed constructor lists nothing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return NameLessIgnoringCase(a.path().filename().string(), b.path().filename().string());
    });
    return entries;
}

void ListFolder(const fs::path& folder, int taskId, std::vector<TRawDataEntry>& out)
{
    for (const fs::directory_entry& e : SortedEntries(folder)) {
        std::error_code ec;
        // An error while checking counts as "not a regular file".
        if (!e.is_regular_file(ec))
            continue;
        std::string stem;
        // Only names of the form "<4+ digits>-<6+ digits>.txt" qualify.
        if (!StemWithExtension(e.path().filename().string(), ".txt", stem) || !IsMeasurementName(stem))
            continue;
        // IsMeasurementName guarantees a '-' after the task digits; a digit run too long for
        // ParseInt gives no task.
        const auto task = ParseInt(std::string_view(stem).substr(0, stem.find('-')));
        // Task 0 admits every measurement; otherwise both an unparseable task and a different task
        // are skipped, e.g. "0003-000017" passes for taskId 3.
        if (taskId != 0 && (!task || *task != taskId))
            continue;
        // Base keeps the stem without extension, while Description keeps the file name exactly as
        // found.
        out.push_back({stem, folder / stem, e.path()});
    }
}

// Thrown only by IntField and FloatField, and caught only in ReadDescriptionFile.
class EConversion : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

int IntField(const std::string& text)
{
    // The value is trimmed before parsing, but the message quotes the untrimmed text.
    const auto v = ParseInt(Trimmed(text));
    if (!v || *v < INT32_MIN || *v > INT32_MAX)
        throw EConversion("'" + text + "' is not a valid integer value");
    return int(*v);
}

double FloatField(const std::string& text)
{
    const auto v = ParseDouble(Trimmed(text));
    if (!v)
        throw EConversion("'" + text + "' is not a valid floating point value");
    return *v;
}

}  // namespace

std::string MeasurementBaseName(int taskId, int measureId)
{
    char text[40];
    // %.4d pads to at least 4 digits and keeps longer ids whole; a negative id gets a leading '-',
    // which IsMeasurementName rejects.
    std::snprintf(text, sizeof text, "%.4d-%.6d", taskId, measureId);
    return text;
}

bool IsMeasurementName(std::string_view name)
{
    const std::size_t task = DigitRun(name, 0);
    // The `task >= name.size()` test keeps the '-' lookup inside the string.
    if (task < 4 || task >= name.size() || name[task] != '-')
        return false;
    const std::size_t measure = DigitRun(name, task + 1);
    // The measure digits must run to the end, so trailing text fails, e.g. "0003-000017": 4 + 1 +
    // 6 = 11 = size.
    return measure >= 6 && task + 1 + measure == name.size();
}

int MeasureIdOfName(std::string_view name)
{
    if (!IsMeasurementName(name))
        return -1;
    // Everything after the first '-' is digits here; a run too long to parse, or above INT32_MAX,
    // gives -1.
    const auto v = ParseInt(name.substr(name.find('-') + 1));
    return v && *v <= INT32_MAX ? int(*v) : -1;
}

std::vector<TRawDataEntry> ListRawDataFiles(const fs::path& rawdataFolder, int taskId)
{
    std::vector<TRawDataEntry> out;
    // Sub-folders are listed only one level deep, because ListFolder does not recurse.
    for (const fs::directory_entry& e : SortedEntries(rawdataFolder)) {
        std::error_code ec;
        if (e.is_directory(ec))
            ListFolder(e.path(), taskId, out);
    }
    // The top-level folder's own measurements come after all sub-folders.
    ListFolder(rawdataFolder, taskId, out);
    return out;
}

std::vector<fs::path> SampleFilesOf(const fs::path& base)
{
    const std::string baseName = base.filename().string();
    std::vector<std::pair<long long, fs::path>> parts;  // part number (-1: no suffix), path
    // A base without a folder part is looked up in the current directory.
    for (const fs::directory_entry& e : SortedEntries(base.parent_path().empty() ? fs::path(".") : base.parent_path())) {
        std::error_code ec;
        std::string stem;
        if (!e.is_regular_file(ec) || !StemWithExtension(e.path().filename().string(), ".raw", stem))
            continue;
        // The base-name prefix is compared case-sensitively, unlike the ".raw" extension.
        if (stem.compare(0, baseName.size(), baseName) != 0)
            continue;
        const std::string_view rest = std::string_view(stem).substr(baseName.size());
        if (rest.empty()) {
            // The unsuffixed file gets part -1 so it sorts before "_0".
            parts.emplace_back(-1, e.path());
            continue;
        }
        // The suffix must be '_' and then only digits, at most 19 characters, which leaves at most
        // 18 digits for ParseInt. For example, "_2" gives part 2, while "_2a" and "_" are skipped.
        if (rest.size() < 2 || rest[0] != '_' || DigitRun(rest, 1) != rest.size() - 1 || rest.size() > 19)
            continue;
        parts.emplace_back(*ParseInt(rest.substr(1)), e.path());
    }
    // A stable sort keeps name order among equal numbers, e.g. "_2" and "_02".
    std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<fs::path> out;
    for (auto& p : parts)
        out.push_back(std::move(p.second));
    return out;
}

int SplitTabFields(std::string_view line, std::vector<std::string>& fields, bool& isCalibration)
{
    fields.clear();
    // Only a '{' in the very first column marks a calibration line; leading whitespace does not
    // count.
    isCalibration = !line.empty() && line.front() == '{';
    std::string_view rest = line;
    if (isCalibration)
        rest = Trimmed(rest.substr(1));
    std::size_t tab;
    while ((tab = rest.find('\t')) != std::string_view::npos && fields.size() < 10) {
        fields.emplace_back(rest.substr(0, tab));
        rest.remove_prefix(tab + 1);
    }
    if (fields.size() < 10)
        fields.emplace_back(rest);
    return int(fields.size());
}

int RangeIndexOfCode(int code)
{
    switch (code) {
    case 256:
    case 2048: return 2;
    case 512:
    case 1024: return 1;
    default: return 0;
    }
}

bool ReadDescriptionFile(const fs::path& path, TMeasuringCycle& cycle, bool& calibrationFound,
                         TADCalibration& calibration, std::string& error)
{
    calibrationFound = false;
    // `calibration` is not reset, and entries from lines before a failing line stay applied;
    // `cycle` keeps the steps filled so far.
    cycle = {};
    const std::string expected = "ERROR: Could not read expected info from " + path.string();
    std::vector<std::string> lines;
    try {
        // Any exception while reading becomes the same generic message.
        lines = ReadTextLines(path);
    } catch (const std::exception&) {
        error = expected;
        return false;
    }
    if (lines.empty()) {
        error = expected;
        return false;
    }
    cycle.CycleStep.resize(lines.size());
    std::vector<std::string> f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        bool isCalibration = false;
        // Fewer than 6 fields (fewer than 5 tabs) fails the whole file, including calibration
        // lines.
        if (SplitTabFields(lines[i], f, isCalibration) < 6) {
            error = expected;
            return false;
        }
        try {
            if (isCalibration) {
                calibrationFound = true;
                // All numbers are converted before the channel check, so a bad number on a line
                // for an out-of-range channel still fails the file; f[1] is not read.
                const int channel = IntField(f[0]);
                const int range = RangeIndexOfCode(IntField(f[2]));
                const TADCalibrationEntry entry{FloatField(f[3]), FloatField(f[4])};
                if (channel < 1 || channel > ADChannelCount) {
                    Notice("Calibration line for channel " + std::to_string(channel) + " ignored: " + path.string() +
                               ", line " + std::to_string(i + 1),
                           "ReadDescriptionFile");
                    continue;
                }
                // Channels are 1-based in the file and 0-based in the calibration; the range is
                // selected before its entry is stored.
                calibration.SetADChannelRange(channel - 1, range);
                calibration.SetADCalibrationTable(channel - 1, range, entry);
            }
            else {
                TCycleStep& s = cycle.CycleStep[i];
                s.No = IntField(f[0]);
                s.Code = IntField(f[1]);
                s.Descr = f[2];
                s.Polarity = IntField(f[3]);
                s.Duration_s = FloatField(f[4]);
                s.Duration_ms = IntField(f[5]);
            }
        } catch (const EConversion& e) {
            // The line number in the message is 1-based.
            error = std::string(e.what()) + " (" + path.string() + ", line " + std::to_string(i + 1) + ")";
            return false;
        }
    }
    // Counts every line, calibration lines included.
    cycle.NoOfSteps = int(lines.size());
    return true;
}

TADCalibrationTable ResetCalibration()
{
    return DefaultADCalibrationTable();
}

TADCalibrationTable LoadCalibrationIni(const fs::path& rawdataFolder)
{
    TADCalibrationTable table = ResetCalibration();
    fs::path file;
    // The first case-insensitive match in name order wins.
    for (const fs::directory_entry& e : SortedEntries(rawdataFolder)) {
        std::error_code ec;
        if (e.is_regular_file(ec) && SameTextIgnoringCase(e.path().filename().string(), kCalibrationIniName)) {
            file = e.path();
            break;
        }
    }
    if (file.empty())
        return table;
    TIniText ini;
    try {
        ini = TIniText(ReadTextFileDecoded(file));
    } catch (const std::exception& e) {
        // A read or parse failure adds a notice and returns the defaults unchanged.
        Notice(e.what(), "LoadCalibrationIni");
        return table;
    }
    struct Section {
        int Channel;
        int Range;
        const char* Suffix;
    };
    std::vector<Section> sections;
    // Twelve receiver channels times three ranges, then three sections for the transmitter voltage
    // channel and one for the current channel.
    for (int c = 0; c < 12; ++c)
        for (auto [range, suffix] : {std::pair{0, "C00"}, std::pair{1, "200"}, std::pair{2, "100"}})
            sections.push_back({c, range, suffix});
    sections.push_back({ADTransmitterVoltageChannel, 0, "0"});
    sections.push_back({ADTransmitterVoltageChannel, 1, "400"});
    sections.push_back({ADTransmitterVoltageChannel, 2, "800"});
    sections.push_back({ADTransmitterCurrentChannel, 0, "0"});
    for (const Section& s : sections) {
        char name[64];
        // E.g. channel 3, range 1 gives "Receiver/Channel0003_Range200"; the transmitter sections
        // use the same "Receiver/" prefix.
        std::snprintf(name, sizeof name, "Receiver/Channel%04d_Range%s", s.Channel, s.Suffix);
        TADCalibrationEntry& entry = table[std::size_t(s.Channel)][std::size_t(s.Range)];
        // The INI key "Factor" fills Gain.
        for (auto [key, target] : {std::pair{"Offset", &entry.Offset}, std::pair{"Factor", &entry.Gain}}) {
            const std::optional<std::string> text = ini.Find(name, key);
            if (!text)
                continue;
            if (const auto v = ParseDouble(Trimmed(*text)))
                *target = *v;
            else
                Notice("'" + *text + "' is not a valid number: [" + name + "] " + key + " in " + file.string(),
                       "LoadCalibrationIni");
        }
    }
    return table;
}

bool ReadRawFiles(const fs::path& base, KQBin& reader, std::string& error)
{
    const std::vector<fs::path> files = SampleFilesOf(base);
    if (files.empty()) {
        // The message names base + ".raw" even when only suffixed parts were looked for.
        error = "Not able to open data file: " + base.string() + ".raw";
        return false;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        try {
            // Only the first file replaces the reader's rows; the reader clears the append flag
            // after each file, so it is set again each time.
            reader.SetAddData(i > 0);
            reader.SetFileName(files[i]);
        } catch (const std::exception& e) {
            error = e.what();
            // Every text but the open failure leaves the file unnamed.
            if (error.find(files[i].string()) == std::string::npos)
                error += "\n(" + files[i].string() + ")";
            // A failure drops everything read so far, so no partial recording stays in the reader.
            reader.Clear();
            return false;
        }
    }
    return true;
}

bool LoadWaveformMeasurement(const TRawDataEntry& entry, const TADCalibrationTable& base,
                             const TMeasureRangeLookup& ranges, KQBin& reader, TWaveformLoad& load,
                             std::string& error)
{
    // Work goes into a local copy, so `load` changes only on full success; `reader` changes only
    // when the raw files are read.
    TWaveformLoad next;
    next.MeasureID = MeasureIdOfName(entry.Name);
    next.Calibration.SetTable(base);
    // The range lookup runs only when it is given and the name yields a measure id.
    if (ranges && next.MeasureID >= 0)
        ranges(next.MeasureID, next.Calibration);
    if (!ReadDescriptionFile(entry.Description, next.Cycle, next.CalibrationFound, next.Calibration, error))
        return false;
    if (!ReadRawFiles(entry.Base, reader, error))
        return false;
    load = std::move(next);
    return true;
}

}  // namespace qv
