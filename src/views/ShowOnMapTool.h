#pragma once
// Shows where a task was measured: opens the default browser on the web map
// centred on the task's averaged GPS position. The tool never becomes a tab;
// its opener creates it, which opens the browser, and frees it again.

#include <string>

#include "views/WindowToolBaseFrame.h"

namespace qv {

class TInternalTask;

class TShowOnMapTool : public TWindowToolBaseFrame {
    Q_OBJECT
public:
    static std::string MakeCaption(const TInternalProject& project, const TInternalTask& task);

    // Opens the map of task `taskIndex` of the project.
    TShowOnMapTool(TInternalProject* project, int taskIndex, QWidget* parent = nullptr);

    // The message shown when no browser opened the map at `url`.
    static std::string MapNotOpenedText(const std::string& url);

    // Opens the browser on the task's position. A position that is not a
    // number opens nothing; that, and a browser that does not open, is noted
    // in the error list, and a browser that does not open is also shown with
    // the address.
    void ShowPosition();
    void handleWasDocked() override { ShowPosition(); }

    // The address the last `ShowPosition` asked for; empty when none.
    const std::string& LastUrl() const { return m_lastUrl; }

private:
    int FiTaskIndex;
    std::string m_lastUrl;
};

}  // namespace qv
