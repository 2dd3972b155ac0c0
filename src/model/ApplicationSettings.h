#pragma once
// Reader of "appsettings.ini", the XML settings file of the program's
// predecessor, from which the data-storage choice is taken over once.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace qv {

// The file could not be read or is not well-formed; the message names the file
// and the reason.
class EApplicationSettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TApplicationSettings {
public:
    int Storage() const { return m_storageOption; }
    const std::string& StorageOtherPath() const { return m_storagePath; }

    // False when the document element is not "ApplicationSettings"; otherwise
    // takes "StorageOption" (an integer) and "StorageOtherPath" from the
    // document element's "Storage" children, a later one overriding an earlier
    // one, and yields true. A file that cannot be read, is not well-formed,
    // declares a document type, or has a "StorageOption" that is not an
    // integer throws EApplicationSettingsError. Nothing is ever fetched from
    // the network and no entity is expanded.
    bool ReadSettingsFile(const std::filesystem::path& file);

private:
    int m_storageOption = 0;
    std::string m_storagePath;
};

}  // namespace qv
