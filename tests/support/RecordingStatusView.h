#pragma once
// Records what the status bar would show, and counts how often the reporter
// lets pending events run.

#include <string>
#include <vector>

#include "controllers/StatusBarController.h"

namespace qv::test {

class RecordingStatusView : public StatusBarView {
public:
    // Every text in the order it was shown.
    std::vector<std::string> PercentTexts;
    std::vector<std::string> MessageTexts;
    int PercentPanelWidth = -1;
    int BarPanelWidth = -1;
    bool BarVisible = false;
    int BarMin = 0;
    int BarMax = 0;
    int BarPosition = 0;
    int Pumps = 0;

    void SetPanelWidths(int percentPanel, int barPanel) override
    {
        PercentPanelWidth = percentPanel;
        BarPanelWidth = barPanel;
    }
    void SetPercentText(std::string_view text) override { PercentTexts.emplace_back(text); }
    void SetMessageText(std::string_view text) override { MessageTexts.emplace_back(text); }
    void SetBarVisible(bool visible) override { BarVisible = visible; }
    void SetBarRange(int minimum, int maximum) override
    {
        BarMin = minimum;
        BarMax = maximum;
    }
    void SetBarPosition(int position) override { BarPosition = position; }

    // Hands the controller a pump hook that counts here.
    void Attach(TStatusBarControllerClass& controller)
    {
        controller.SetPumpHook([this] { ++Pumps; });
    }

    std::string PercentText() const { return PercentTexts.empty() ? std::string() : PercentTexts.back(); }
    std::string MessageText() const { return MessageTexts.empty() ? std::string() : MessageTexts.back(); }
    void ClearTexts()
    {
        PercentTexts.clear();
        MessageTexts.clear();
        Pumps = 0;
    }
};

}  // namespace qv::test
