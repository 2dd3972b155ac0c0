#pragma once
// Progress of long operations in the main window's status bar.
//
// The status bar has three panels: 0 the percentage text, 1 the progress bar,
// 2 the message. A run is identified by the id that `progressBarInitProcess`
// hands out, so a late step of an older run never moves the bar of a newer
// one. The controller keeps the state; a view (the Qt status bar, or a
// recorder in tests) shows it, and a pump hook installed by the shell lets
// pending window events run after each update so the bar repaints while the
// user-interface thread is busy.

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>

namespace qv {

// What the status bar shows. Every call replaces the previous value.
class StatusBarView {
public:
    virtual ~StatusBarView() = default;
    // Widths in pixels of panel 0 (percentage) and panel 1 (progress bar).
    virtual void SetPanelWidths(int percentPanel, int barPanel) = 0;
    virtual void SetPercentText(std::string_view text) = 0;
    virtual void SetMessageText(std::string_view text) = 0;
    virtual void SetBarVisible(bool visible) = 0;
    virtual void SetBarRange(int minimum, int maximum) = 0;
    virtual void SetBarPosition(int position) = 0;
};

// The state the controller last handed to its view.
struct TStatusBarState {
    int PercentPanelWidth = 0;
    int BarPanelWidth = 0;
    std::string PercentText;
    std::string MessageText;
    bool BarVisible = false;
    int BarMin = 0;
    int BarMax = 0;
    int BarPosition = 0;
};

class TStatusBarControllerClass {
public:
    static constexpr int PercentPanelWidth = 35;
    static constexpr int BarPanelWidth = 125;

    // `view` may be null (nothing is shown); it must outlive the controller.
    explicit TStatusBarControllerClass(StatusBarView* view = nullptr);

    // Lets pending window events run; called after every update. Empty: none.
    void SetPumpHook(std::function<void()> hook) { m_pump = std::move(hook); }

    // Starts a run from 0 to `maxValue` with `textString` as the message and
    // returns its id; every older id becomes stale.
    int progressBarInitProcess(int maxValue, std::string_view textString);
    // Advances the run `progressId` by `stepLength` steps. At the maximum the
    // run ends with "Done: " before the message and the remaining steps are
    // dropped. A stale id only lets events run.
    void progessBarStepProcess(int progressId, int stepLength = 1);
    // Shows `percent` of the run `progressId` (the bar on a 0 to 100 scale).
    void progressBarShowPercent(int progressId, int percent, std::string_view textString);
    // Ends any run, hides the bar and shows a plain message.
    void statusBarShowText(std::string_view textString);

    // The id of the current run, -1 when none.
    int progressBarProgressId() const { return m_progressId; }
    const TStatusBarState& State() const { return m_state; }

private:
    void setPanelWidths(int percentPanel, int barPanel);
    void setPercentText(std::string text);
    void setMessageText(std::string text);
    void setBarVisible(bool visible);
    void setBarRange(int minimum, int maximum);
    void setBarPosition(int position);
    void processMessages();

    StatusBarView* m_view;
    std::function<void()> m_pump;
    std::mt19937 m_random;
    int m_progressId = -1;
    TStatusBarState m_state;
};

// The program-wide reporter. Until the shell installs its own, a reporter
// without a view and without a pump hook serves.
TStatusBarControllerClass& StatusBarController();
void SetStatusBarController(TStatusBarControllerClass* controller);  // nullptr restores the default

// Installs a reporter for the lifetime of the object.
class ScopedStatusBarController {
public:
    explicit ScopedStatusBarController(TStatusBarControllerClass& controller);
    ~ScopedStatusBarController();
    ScopedStatusBarController(const ScopedStatusBarController&) = delete;
    ScopedStatusBarController& operator=(const ScopedStatusBarController&) = delete;

private:
    TStatusBarControllerClass* m_previous;
};

}  // namespace qv
