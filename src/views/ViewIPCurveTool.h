#pragma once
// The IP decay of one measure of a task: each data point's IP window values
// (mV/V) at the centre times of the windows, one curve per receiver channel.
// The measure is chosen from the task's measure ids; channel curves are
// switched on and off; the value axis can be fixed by hand.

#include <QString>
#include <array>
#include <string>
#include <vector>

#include "views/WindowToolBaseFrame.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QListWidget;
class QMenu;
class QPushButton;

namespace qv {

class TChartPanel;
class TInternalProject;
class TInternalTask;

class TViewIPCurveTool : public TWindowToolBaseFrame {
    Q_OBJECT
public:
    // Reads the task's dataset when it was not yet; a failure to read it passes out.
    TViewIPCurveTool(TInternalProject& project, TInternalTask& task, QWidget* parent = nullptr);
    ~TViewIPCurveTool() override;

    // "<project> Task: <task id> IP decay".
    static std::string MakeCaption(const TInternalProject& project, const TInternalTask& task);

    // The first measure of the list.
    void DrawIP();
    // The measure of a data point, with only that point's channel shown.
    void DrawIP(int DPID);
    // The same for the data point in row `index` of the task's dataset, which
    // also serves tasks whose data points share an id.
    void DrawIPForRow(int index);
    void DrawAllIPForMeasurement(int MeasureID);

    // The reset command: the hand-set value axis, or axes fitting what is shown.
    void ResetPlot();

    TChartPanel* Chart() const { return chtIPCurve; }
    const std::vector<std::string>& Measures() const { return _measures; }

private:
    void BuildControls();
    void ResetView();
    // A measure id typed into the box.
    void MeasureTyped(const QString& text);
    void ShowMeasure(int measureId, const QString& text);
    void WriteAxisEdits();
    void ChannelClicked();
    void SetAxes(double timeEnd, double min, double max);

    TInternalTask& _task;
    std::vector<std::string> _measures;
    TChartPanel* chtIPCurve = nullptr;
    std::array<QLineSeries*, 12> m_series{};
    QLabel* Panel2 = nullptr;
    QListWidget* cbxChannels = nullptr;
    QComboBox* cboMeasurementID = nullptr;
    QPushButton* btnReset = nullptr;
    QCheckBox* cbYAxisUserDefined = nullptr;
    QLabel* lblMin = nullptr;
    QLabel* lblMax = nullptr;
    QLineEdit* edtMinY = nullptr;
    QLineEdit* edtMaxY = nullptr;
    QMenu* pmChartPopup = nullptr;
    double m_timeEnd = 0;
    QString m_measureText;  // the box's text acted on last
};

}  // namespace qv
