#pragma once
// Summarises one task: its identity, instrument, array, protocol and spread,
// the extents of its electrode and focus positions, its stations with their
// GPS positions, the acquisition settings of each session and the
// instrument's measurement log. A click on a station with a GPS fix shows it
// on the web map.

#include <QPointer>
#include <string>
#include <vector>

#include "views/WindowToolBaseFrame.h"
#include "views/logic/PropertiesToolTexts.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QScrollArea;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

class TDockableWindowControl;
class TInternalTask;

class TPropertiesTool : public TWindowToolBaseFrame {
    Q_OBJECT
public:
    static std::string MakeCaption(const TInternalProject& project, const TInternalTask& task);

    // Builds the empty view of task `taskIndex`; `InitFrame` fills it once
    // the view has been added as a tab.
    TPropertiesTool(TInternalProject* project, int taskIndex, TDockableWindowControl* dockableWindowController,
                    QWidget* parent = nullptr);
    ~TPropertiesTool() override;

    // Fills every area. Failures reading the task are noted in the error
    // list and shown; what was filled stays.
    void InitFrame();

    void ShowSessionSettings();
    void BuildStationColumns();
    void FillStations();
    // A click on the station list's row `row` (-1: no row hit).
    void lstStationsClick(int row);

    QLabel* valueLabel(const char* name) const;

    QScrollArea* scrbSummary = nullptr;
    QTreeWidget* lstStations = nullptr;
    QCheckBox* chkPosInMeter = nullptr;
    QComboBox* cboSessions = nullptr;
    QScrollArea* scrbMeasureSettings = nullptr;
    QLabel* lblIntTimeIPWindows = nullptr;
    QTextEdit* logMemo = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillTask();
    void ClearExtraLabels();
    void FitAreas();
    void ShowLog(const std::vector<TLogLine>& lines);

    TInternalTask* FcTask = nullptr;
    QPointer<TDockableWindowControl> FcDockableWindowController;
    std::vector<std::string> FsMemo;
    std::vector<QLabel*> FcLabels;
    bool FbProgrammatic = false;
    QWidget* m_body = nullptr;
    QWidget* m_extraBox = nullptr;
    QGridLayout* m_extraGrid = nullptr;
};

}  // namespace qv
