#include "protocols/TimeZoneList.h"

#include <filesystem>

#include "model/Helpers.h"

namespace qv {

TTimeZones ParseTimeZoneList(std::string_view text, std::vector<std::string>* skipped)
{
    TTimeZones zones;
    std::string line;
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
        if (pieces.size() < 2 || line.back() == ':') {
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

std::string TimeZonePackagesFolder()
{
    return (std::filesystem::path(CommonDocumentsFolder()) / "QuendalineKQ" / "IPK").string();
}

TTimeZonePackages TimeZonePackages(const std::string& folder)
{
    TTimeZonePackages packages;
    std::error_code ec;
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
