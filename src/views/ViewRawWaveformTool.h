#pragma once
// The full waveform of the measures of one task: the recordings found in the
// project's raw-data folder are listed, and the one chosen is plotted as the
// receiver voltages (mV) or the transmitter voltage (V) against time, always
// with the transmitter current (mA) on the right-hand axis. Receiver samples
// can be averaged in blocks; the potential axis can be set by hand. A
// recording, or all of them, can be written as text; the chart as PNG or to
// the clipboard; the database's information on the measure is shown in a
// message window.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "views/WindowToolBaseFrame.h"
#include "views/logic/FullWaveformData.h"
#include "views/logic/FullWaveformFiles.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qv {

class TChartPanel;
class TInternalProject;
class TInternalTask;
class TMessageUI;

class TViewRawWaveformTool : public TWindowToolBaseFrame {
    Q_OBJECT
public:
    // Lists the task's recordings and shows the first one.
    TViewRawWaveformTool(TInternalProject& project, TInternalTask& task, QWidget* parent = nullptr);
    ~TViewRawWaveformTool() override;

    // "<project> Task: <task id> full waveform data".
    static std::string MakeCaption(const TInternalProject& project, const TInternalTask& task);

    // Shows the recording of a measure with only receiver channel `Channel`
    // (1 to 12) checked, for the data point `DPID`.
    void setMeasureID(int DPID, int MeasureID, int Channel);

    // The user's commands.
    void SelectMeasurement(int index);
    void Apply();
    void ResetPlot();
    void ShowInfo();
    void ExportToTxt();
    void ExportAll();

    TChartPanel* Chart() const { return chtRawDataCurve; }
    TMessageUI* InfoWindow() const { return m_info.get(); }
    const KQBin& Reader() const { return FcBinFile; }
    const TWaveformLoad& Loaded() const { return m_load; }
    const std::vector<TRawDataEntry>& Measurements() const { return m_entries; }
    int CurrentIndex() const { return m_current; }

private:
    void BuildControls();
    bool LoadMeasurement(int index);
    void ShowMeasurement(bool newMeasurement);
    void RestoreAxes();
    void WriteAxisEdits();
    void SetLeftAxis(double min, double max);
    void UpdateAxisEditsEnabled();
    std::vector<std::filesystem::path> MeasurementFolders() const;
    TMeasureRangeLookup DatabaseRanges();

    TInternalTask& FcTask;
    TChartPanel* chtRawDataCurve = nullptr;
    std::array<QLineSeries*, 15> m_series{};
    QLabel* Panel1 = nullptr;
    QComboBox* cbxFilenameList = nullptr;
    QGroupBox* grpboxChannels = nullptr;
    QRadioButton* rbnOutputVoltage = nullptr;
    QRadioButton* rbnInputVoltage = nullptr;
    QListWidget* cbxChannels = nullptr;
    QCheckBox* chbAverageData = nullptr;
    QSpinBox* sedAverageNoOfSamples = nullptr;
    QGroupBox* grpboxAxis = nullptr;
    QCheckBox* cbYAxisUserDefined = nullptr;
    QLabel* lblMinY = nullptr;
    QLabel* lblMaxY = nullptr;
    QLineEdit* edtMinY = nullptr;
    QLineEdit* edtMaxY = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnResetPlot = nullptr;
    QPushButton* btnExportAll = nullptr;
    QLabel* lblInfoAndInstruction = nullptr;
    QMenu* pmChartPopup = nullptr;
    std::unique_ptr<TMessageUI> m_info;

    bool FbPlotInitiated = false;
    bool FbFailedToFindRawData = false;
    bool m_busy = false;
    int FiPlotType = kPlotReceivers;
    std::filesystem::path FsRawDataDirectory;
    std::vector<TRawDataEntry> m_entries;
    int m_current = -1;
    TADCalibrationTable m_baseCalibration{};
    KQBin FcBinFile;
    TWaveformLoad m_load;
    double FfAxesLeftMin = 0, FfAxesLeftMax = 0, FfAxesRightMin = 0, FfAxesRightMax = 0;
    double m_bottomMax = 1;
};

}  // namespace qv
