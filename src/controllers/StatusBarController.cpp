/*
 * Keeps the status bar's state and passes every change on to the view when there is one; each
 * public call ends by running the pump hook. A run started by progressBarInitProcess gets a random
 * id, and step and percent calls change the bar only when they name that id. Reaching the maximum
 * or calling statusBarShowText sets the id to -1, so later calls for that run only let events run.
 * A file-wide pointer chooses the program's controller and falls back to a static one with no view
 * and no pump.
 */
#include "controllers/StatusBarController.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace qv {

namespace {

// Formats a signed integer followed by "%", so 42 gives "42%". The conversion stops one byte short
// to leave room for the sign, and 24 bytes hold any 64-bit value.
std::string percentText(std::int64_t percent)
{
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, percent);
    *result.ptr++ = '%';
    return std::string(buffer, result.ptr);
}

TStatusBarControllerClass* g_installed = nullptr;

}  // namespace

TStatusBarControllerClass::TStatusBarControllerClass(StatusBarView* view)
    : m_view(view), m_random(std::random_device{}())
{
    setPercentText({});
    setPanelWidths(PercentPanelWidth, BarPanelWidth);
    setBarRange(0, 100);
    setBarPosition(0);
    setBarVisible(true);
}

int TStatusBarControllerClass::progressBarInitProcess(int maxValue, std::string_view textString)
{
    setPanelWidths(PercentPanelWidth, BarPanelWidth);
    setBarVisible(true);
    setBarRange(0, std::max(maxValue, 0));
    setBarPosition(0);
    setPercentText("0%");
    setMessageText(std::string(textString));

    // A new id never equals the one it replaces, so the previous run's
    // steps are always recognised as stale.
    std::uniform_int_distribution<int> ids(0, 2147483646);
    // Ids are drawn from 0 upward, so none can equal -1, the value meaning no run.
    int id = ids(m_random);
    while (id == m_progressId)
        id = ids(m_random);
    m_progressId = id;

    processMessages();
    return id;
}

void TStatusBarControllerClass::progessBarStepProcess(int progressId, int stepLength)
{
    for (int i = 0; i < stepLength; ++i) {
        if (progressId == m_progressId && m_progressId != -1) {
            // The check comes before the advance, so the step after the one that reached the
            // maximum ends the run. With BarMax 2, two steps show 50% and 100% and a third adds
            // "Done: ". A maxValue of 0 or less ends the run on the first step, before any
            // division by zero.
            if (m_state.BarPosition >= m_state.BarMax) {
                setMessageText("Done: " + m_state.MessageText);
                m_progressId = -1;
                return;
            }
            setBarPosition(m_state.BarPosition + 1);
            // The 64-bit product cannot overflow; position 3 of 8 gives 37%.
            setPercentText(percentText(std::int64_t{m_state.BarPosition} * 100 / m_state.BarMax));
        }
        // Runs for stale ids too, once per requested step.
        processMessages();
    }
}

void TStatusBarControllerClass::progressBarShowPercent(int progressId, int percent, std::string_view textString)
{
    if (progressId == m_progressId && m_progressId != -1) {
        setPercentText(percentText(percent));
        setBarRange(0, 100);
        // The bar cannot stand outside its range; the text shows the value given.
        setBarPosition(std::clamp(percent, 0, 100));
        setMessageText(std::string(textString));
    }
    processMessages();
}

void TStatusBarControllerClass::statusBarShowText(std::string_view textString)
{
    // Zero widths collapse the percentage and bar panels.
    setPanelWidths(0, 0);
    setBarVisible(false);
    setMessageText(std::string(textString));
    m_progressId = -1;
    processMessages();
}

void TStatusBarControllerClass::setPanelWidths(int percentPanel, int barPanel)
{
    m_state.PercentPanelWidth = percentPanel;
    m_state.BarPanelWidth = barPanel;
    if (m_view)
        m_view->SetPanelWidths(percentPanel, barPanel);
}

void TStatusBarControllerClass::setPercentText(std::string text)
{
    m_state.PercentText = std::move(text);
    if (m_view)
        m_view->SetPercentText(m_state.PercentText);
}

void TStatusBarControllerClass::setMessageText(std::string text)
{
    m_state.MessageText = std::move(text);
    if (m_view)
        m_view->SetMessageText(m_state.MessageText);
}

void TStatusBarControllerClass::setBarVisible(bool visible)
{
    m_state.BarVisible = visible;
    if (m_view)
        m_view->SetBarVisible(visible);
}

void TStatusBarControllerClass::setBarRange(int minimum, int maximum)
{
    m_state.BarMin = minimum;
    m_state.BarMax = maximum;
    if (m_view)
        m_view->SetBarRange(minimum, maximum);
}

void TStatusBarControllerClass::setBarPosition(int position)
{
    m_state.BarPosition = position;
    if (m_view)
        m_view->SetBarPosition(position);
}

void TStatusBarControllerClass::processMessages()
{
    if (m_pump)
        m_pump();
}

TStatusBarControllerClass& StatusBarController()
{
    static TStatusBarControllerClass fallback;
    return g_installed ? *g_installed : fallback;
}

void SetStatusBarController(TStatusBarControllerClass* controller)
{
    g_installed = controller;
}

// Restores the previous pointer on destruction, so nested scopes unwind correctly only when they
// end in reverse order.
ScopedStatusBarController::ScopedStatusBarController(TStatusBarControllerClass& controller)
    : m_previous(g_installed)
{
    g_installed = &controller;
}

ScopedStatusBarController::~ScopedStatusBarController()
{
    g_installed = m_previous;
}

}  // namespace qv
