#pragma once
// Collects the addresses the program asks the desktop to open, instead of
// starting a browser; or stands for a desktop that has no browser at all.

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <string>
#include <vector>

namespace qv::test {

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    enum class Browser { Opens, Missing };

    explicit UrlRecorder(Browser browser = Browser::Opens)
    {
        // A handler whose method does not exist makes openUrl answer false,
        // as it does where no browser is installed.
        const char* method = browser == Browser::Opens ? "open" : "noBrowserInstalled";
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, method);
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, method);
    }
    ~UrlRecorder() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    std::vector<std::string> Urls;

public slots:
    void open(const QUrl& url) { Urls.push_back(url.toString(QUrl::FullyEncoded).toStdString()); }
};

}  // namespace qv::test
