#pragma once
// Charts the electrode contact test of one task: bars over the one axis along
// which the electrodes lie, or towers over a plane when they spread over two
// or three axes, with the mean resistance and the variation coefficient in the
// title. Exports the test as text and the chart as a picture.

#include <QImage>
#include <string>

#include "model/Records.h"
#include "views/WindowToolBaseFrame.h"
#include "views/logic/ElectrodeContactTestChart.h"

class QAbstractAxis;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QRadioButton;
class QSlider;
class QStackedWidget;

namespace qv {

class TChartPanel;
class TElectrodeContactTestData;
class TElectrodeContactTestTowerChart;
class TInternalTask;

class TElectrodeContactTestViewerTool : public TWindowToolBaseFrame {
    Q_OBJECT
public:
    static std::string MakeCaption(const TInternalProject& project, const TInternalTask& task);

    TElectrodeContactTestViewerTool(TInternalProject* project, int taskIndex, QWidget* parent = nullptr);
    ~TElectrodeContactTestViewerTool() override;

    void SetUpView();
    void ShowChart();
    // Switches the resistance axis only.
    void SetLogarithmic(bool value);

    // The exports ask for a file; a failed write keeps the old file and says why.
    void ExportAsText();
    void ExportAsPng();
    void CopyToClipboard();
    // The chart shown, on white, at its size on screen; the background is
    // restored afterwards.
    QImage ChartImage();
    // The widget that shows the chart now (bars or towers).
    QWidget* ShownChart() const;

    const TPosition& ActiveDimension() const { return _activeDimension; }
    // The bottom and depth axis titles of the chart shown.
    std::string BottomAxisTitle() const;
    std::string DepthAxisTitle() const;
    std::string ChartTitle() const;

    TChartPanel* Chart1 = nullptr;
    TElectrodeContactTestTowerChart* Towers = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLabel* lblZoom = nullptr;
    QSlider* TrackBar1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QMenu* pmElectrodeTestMenu = nullptr;

private:
    void ShowBars();
    void ShowTowers();
    void ComboBox1Change();
    void Failed(const char* proc, const std::exception& e, const std::string& message);

    TInternalTask* _task = nullptr;
    TElectrodeContactTestData* _electrodeData = nullptr;
    TPosition _activeDimension;
    TContactAxisChoice m_choice;
    QStackedWidget* m_stack = nullptr;
    QAbstractAxis* m_leftAxis = nullptr;
    bool m_log = true;
};

}  // namespace qv
