#pragma once
// The pseudosection view: one task's apparent resistivity or chargeability
// contoured at the data points' focus positions, with a side panel for the
// quantity, the colour scale, titles and axis limits. What is computed and
// kept lives in `TPseudoSectionLogic`; this frame shows its picture and its
// panel and hands the user's actions to it.

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>

#include "views/PseudoSectionPropertyEdits.h"
#include "views/WindowToolBaseFrame.h"
#include "views/logic/PseudoSectionLogic.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimer;

namespace qv {

class TInternalProject;
class TInternalTask;
class QtTextMeasurer;

// The picture area: paints the device's image and offers the chart popup.
class TPseudoSectionImage : public QWidget {
    Q_OBJECT
public:
    explicit TPseudoSectionImage(QWidget* parent = nullptr);
    void setPicture(const QImage* image) { m_image = image; update(); }

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const QImage* m_image = nullptr;
};

class TPseudoSectionToolBaseFrame : public TWindowToolBaseFrame {
    Q_OBJECT
public:
    // Shows `task` of `project`; neither is owned. Reads the task's dataset
    // and the settings files; database failures pass out.
    TPseudoSectionToolBaseFrame(TInternalProject& project, TInternalTask& task, QWidget* parent = nullptr);
    ~TPseudoSectionToolBaseFrame() override;

    static std::string MakeCaption(const TInternalProject& project, const TInternalTask& task);

    // Stores the panel's options and writes both settings files.
    void startClosing() override;

    TPseudoSectionLogic& Logic() { return *m_logic; }
    // The picture as last rendered.
    const QImage& Picture() const { return m_picture; }

    // The chart popup's commands.
    void ShowChartSettings();
    void ExportAsPNG();
    void CopyToClipboard();

private:
    void BuildControls();
    void Connect();
    // Controls to the logic's panel, and back without running their actions.
    void PullPanel();
    void PushPanel();
    // Runs a user action: panel pulled, action, panel pushed; failures are
    // logged and shown, never thrown out of the slot.
    template <class F>
    void Act(const char* proc, F&& action);
    void RenderPicture();
    void ImageResized();
    void TogglePanel();

    std::unique_ptr<QtTextMeasurer> m_measurer;
    std::unique_ptr<TPseudoSectionLogic> m_logic;
    QImage m_picture;
    QTimer* m_resizeTimer = nullptr;
    TSectionPropertyEdits m_edits;
    bool m_pushing = false;

    TPseudoSectionImage* Image32 = nullptr;
    QMenu* pmChartMenu = nullptr;
    QAction* miChartSettings = nullptr;
    QAction* miExportAsPNG = nullptr;
    QAction* miCopyToClipboard = nullptr;
    QWidget* PropertyPanel = nullptr;
    QWidget* PropertyScroller = nullptr;
    QGroupBox* BottomPanel = nullptr;
    QRadioButton* rdoPlotResistivity = nullptr;
    QRadioButton* rdoPlotIP = nullptr;
    QCheckBox* cbSumIP = nullptr;
    QLabel* lblIPWindows = nullptr;
    QSpinBox* spnIPWindowIndex = nullptr;
    QPushButton* HideButton = nullptr;
    QTabWidget* PropertyPages = nullptr;
    // "Basic info"
    QLineEdit* txtTitle = nullptr;
    QLineEdit* txtSubtitle = nullptr;
    QWidget* DirectionsRow = nullptr;
    QComboBox* cboDirectionLeft = nullptr;
    QComboBox* cboDirectionRight = nullptr;
    QLineEdit* txtDirectionTextSize = nullptr;
    QCheckBox* cbDirectionsVisible = nullptr;
    QPushButton* btnUpdateBasicInfo = nullptr;
    // "Geometrical limits"
    QLineEdit* XMinEdit = nullptr;
    QLineEdit* XMaxEdit = nullptr;
    QLineEdit* YMinEdit = nullptr;
    QLineEdit* YMaxEdit = nullptr;
    QCheckBox* AutoXCheck = nullptr;
    QCheckBox* AutoYCheck = nullptr;
    QLineEdit* txtLabelIntervalX = nullptr;
    QLineEdit* txtLabelIntervalY = nullptr;
    QLineEdit* txtVerticalExaggeration = nullptr;
    QLineEdit* txtGeometricalLabelSize = nullptr;
    QPushButton* btnUpdateGeometricalLimits = nullptr;
    // "Values"
    QRadioButton* rbLinear = nullptr;
    QRadioButton* rbLogarithmic = nullptr;
    QRadioButton* rbMaxMin = nullptr;
    QRadioButton* rbStdDev = nullptr;
    QRadioButton* rbMaxMinUserDef = nullptr;
    QSpinBox* spnNoOfStdDev = nullptr;
    QLineEdit* edtMinVal = nullptr;
    QLineEdit* edtMaxVal = nullptr;
    QPushButton* UpdateButton = nullptr;
    QSpinBox* spnLegendDecimals = nullptr;
    // "Mesh"
    QCheckBox* AntialiasCheck = nullptr;
    QComboBox* DuplicateProcessingCombo = nullptr;
    // The strip that brings the panel back.
    QWidget* ExpandPanel = nullptr;
    QPushButton* ExpandButton = nullptr;
};

}  // namespace qv
