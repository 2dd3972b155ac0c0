/*
 * Turns the instrument's zone listing into a region-to-zones map, builds what the time dialog
 * shows from the time and listing answers, and finds the zone packages on the PC.
 * InstrumentTimeView passes the listing text through ParseTimeZoneList, and the lines that parser
 * skips supply the reason when no zone came back. UnknownBecause turns a missing or empty answer
 * into the end of a sentence for Problem. TimeZonePackages looks only at the folder it is given,
 * and TimeZonePackagesFolder gives the usual one.
 */
#include "protocols/TimeZoneList.h"

#include <filesystem>

#include "model/Helpers.h"
#include "protocols/TextTokenReader.h"

namespace qv {

TTimeZones ParseTimeZoneList(std::string_view text, std::vector<std::string>* skipped)
{
    TTimeZones zones;
    std::string line;
    // Splits the collected line at each "/" and drops empty pieces, so "//Europe//Berlin" gives
    // the same two pieces as "/Europe/Berlin". The first piece is the region and the rest, joined
    // again, is the zone: "/America/Argentina/Cordoba" files "Argentina/Cordoba" under "America".
    // An empty line, such as the one between CR and LF, is ignored.
    auto take = [&] {
        if (line.empty())
            return;
        std::vector<std::string> pieces;
        std::string piece;
        for (char c : line) {
            if (c == '/') {
                if (!piece.empty())
                    pieces.push_back(piece);
                piece.clear();
            } else {
                piece += c;
            }
        }
        if (!piece.empty())
            pieces.push_back(piece);
        // A zone line starts with "/"; anything else is a complaint of the
        // instrument's listing command, which shares the output.
        if (pieces.size() < 2 || line.back() == ':' || line.front() != '/') {
            if (skipped)
                skipped->push_back(line);
        } else {
            std::string zone = pieces[1];
            for (size_t i = 2; i < pieces.size(); ++i)
                zone += "/" + pieces[i];
            zones[pieces[0]].push_back(zone);
        }
        line.clear();
    };
    for (char c : text) {
        // CR LF as the link hands the listing over; a bare LF ends a line too.
        if (c == '\n' || c == '\r')
            take();
        else
            line += c;
    }
    take();
    return zones;
}

namespace {

// Why an answer is unknown, as the end of a sentence; nothing when it is known.
std::optional<std::string> UnknownBecause(const TInstrumentAnswer& answer, bool empty, const std::string& emptyReason)
{
    if (answer.Text && !empty)
        return std::nullopt;
    std::string why = answer.Text ? emptyReason : std::string(TrimText(answer.Error));
    // Trailing dots are removed because every caller adds its own, so "Timeout.." ends as
    // "Timeout"; a reason made only of dots falls back to the default phrase.
    while (!why.empty() && why.back() == '.')
        why.pop_back();
    return why.empty() ? "no reason was given" : why;
}

}  // namespace

TInstrumentTimeView InstrumentTimeView(const TInstrumentAnswer& time, const std::optional<TInstrumentAnswer>& zones)
{
    TInstrumentTimeView view;
    const std::string clock(time.Text ? TrimText(*time.Text) : std::string_view());
    const auto timeUnknown = UnknownBecause(time, clock.empty(), "the instrument answered nothing");
    view.Time = timeUnknown ? "--" : clock;
    std::optional<std::string> zonesUnknown;
    if (zones) {
        if (zones->Text)
            view.Zones = ParseTimeZoneList(*zones->Text, &view.Skipped);
        // Used only when the answer had text but no zone: the first skipped line that does not
        // start with "/" is quoted, so a line "error" gives "the instrument listed none (error)".
        std::string none = "the instrument listed none";
        for (const auto& line : view.Skipped)
            if (line.front() != '/') {
                none += " (" + line + ")";
                break;
            }
        zonesUnknown = UnknownBecause(*zones, view.Zones.empty(), none);
    }
    // When both parts fail for the same reason, such as one link error, that reason is given once
    // in a single sentence.
    if (timeUnknown && zonesUnknown && *timeUnknown == *zonesUnknown)
        view.Problem = "The instrument's time and time zones could not be read: " + *timeUnknown + ".";
    else if (timeUnknown && zonesUnknown)
        view.Problem = "The instrument's time could not be read: " + *timeUnknown +
                       ".\nIts time zones could not be read: " + *zonesUnknown + ".";
    else if (timeUnknown)
        view.Problem = "The instrument's time could not be read: " + *timeUnknown + ".";
    else if (zonesUnknown)
        view.Problem = "The instrument's time zones could not be read: " + *zonesUnknown + ".";
    return view;
}

std::string TimeZonePackagesFolder()
{
    return (std::filesystem::path(CommonDocumentsFolder()) / "QuendalineKQ" / "IPK").string();
}

TTimeZonePackages TimeZonePackages(const std::string& folder)
{
    TTimeZonePackages packages;
    std::error_code ec;
    // A missing path counts as not existing whether or not `ec` is set, and a path that exists but
    // is not a directory is reported the same way; any other status error is left to the read
    // failure below.
    const auto status = std::filesystem::status(folder, ec);
    if (status.type() == std::filesystem::file_type::not_found || (!ec && !std::filesystem::is_directory(status))) {
        packages.Problem = "The IPK directory " + folder + " does not exist.";
        return packages;
    }
    // A folder that cannot be read is not one without packages.
    TListingFailure failure;
    if (ec || !FindFilesByExtension(folder, ".ipk", false, packages.Files, &failure)) {
        packages.Files.clear();
        packages.Problem =
            "The IPK directory " + folder + " could not be read: " + (ec ? ec : failure.Error).message() + ".";
    }
    return packages;
}

}  // namespace qv
