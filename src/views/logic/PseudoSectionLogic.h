#pragma once
// What the pseudosection view does, without widgets: it owns the vector
// model, the bitmap device and the two section diagrams (apparent
// resistivity and apparent chargeability), feeds them the task's points,
// chooses colour scales and axis limits, keeps the options of both
// quantities and their settings files. The widget mirrors `Panel()` in its
// controls, hands each user action to the matching method and paints the
// device whenever `OnPicture` fires.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "plotting/CadCanvas.h"
#include "plotting/CadG32Device.h"
#include "plotting/CadSurfaceDiagram2D.h"
#include "views/logic/PseudoSectionCalc.h"

namespace qv {

class TInternalTask;
class TextMeasurer;

// The state of the view's side panel, as its controls show it.
struct TPseudoSectionPanel {
    // "Plot values"
    bool PlotIP = false;
    bool PlotIPEnabled = true;
    bool SumIP = true;
    bool SumIPEnabled = false;
    int IPWindow = 1;
    int IPWindowMax = 100;
    bool IPWindowEnabled = false;
    // "Values"
    int ValueScaling = 1;  // 0 linear, 1 logarithmic
    int BoundsOption = 0;  // 0 max/min, 1 std devs, 2 user defined
    int NoOfStdDev = 1;
    bool NoOfStdDevEnabled = false;
    std::string MinText;
    std::string MaxText;
    bool MinMaxEnabled = false;
    int SignificantDigits = 2;
    // "Basic info" and "Geometrical limits"
    TSectionPropertyFields Properties;
    bool AutoX = true;
    bool AutoY = true;
    // "Mesh"
    bool Antialias = true;
    int DuplicateProcessing = 1;  // 0 Ignore, 1 Mean, 2 Replace
};

class TPseudoSectionLogic {
public:
    // Builds both diagrams for `task`, reading their settings files from
    // `projectFolder`, and draws the resistivity section. `onPicture` runs
    // whenever the device has a new picture to paint (may be empty).
    TPseudoSectionLogic(TInternalTask& task, std::filesystem::path projectFolder, const TextMeasurer* measurer,
                        std::function<void()> onPicture = {});
    TPseudoSectionLogic(const TPseudoSectionLogic&) = delete;
    TPseudoSectionLogic& operator=(const TPseudoSectionLogic&) = delete;

    // What runs whenever the device has a new picture.
    void SetOnPicture(std::function<void()> onPicture) { m_onPicture = std::move(onPicture); }

    TPseudoSectionPanel& Panel() { return m_panel; }
    const TPseudoSectionPanel& Panel() const { return m_panel; }

    // ---- user actions; the panel holds the controls' new values
    void PlotTypeClicked();
    void SumIPClicked();
    // Ignored unless the window is one of the task's.
    void IPWindowChanged();
    // Linear/logarithmic, the "Update" button and the digits spinner.
    void ColorScaleChanged();
    // The bounds choice only enables its controls; "Update" applies it.
    void BoundsOptionClicked() { UpdateBoundsControls(); }
    // "Update" of "Basic info" and "Geometrical limits"; false (and a
    // message) when a field is refused, and then nothing was applied.
    bool UpdatePropertiesClicked();
    void AutoXClicked();
    void AutoYClicked();
    void AntialiasClicked();
    void DuplicateProcessingChanged();
    // The image has a new size: refit and repaint without rebuilding.
    void Resized(int width, int height);
    // Stores the panel's options and writes both settings files; never throws.
    void StartClosing();

    // Rebuilds the current diagram's picture and fits it to the image.
    void Redraw();

    TSectionKind CurrentKind() const { return m_panel.PlotIP ? TSectionKind::Chargeability : TSectionKind::Resistivity; }
    TCadSurfaceDiagram2D& CurrentDiagram() { return *m_current; }
    TCadSurfaceDiagram2D& Diagram(TSectionKind kind)
    {
        return kind == TSectionKind::Resistivity ? m_resistivity : m_chargeability;
    }
    TCadG32Device& Device() { return m_device; }
    const TCadCanvas& Canvas() const { return m_canvas; }
    TInternalTask& Task() { return m_task; }
    const TLocalDiagramSettings& Options(TSectionKind kind) const
    {
        return kind == TSectionKind::Resistivity ? m_resistivityOptions : m_chargeabilityOptions;
    }
    const TDiagramData& ResistivityStats() const { return m_resistivityStats; }
    // Entry 0 the summed IP, k window k.
    const std::vector<TDiagramData>& ChargeabilityStats() const { return m_chargeabilityStats; }
    const TColorScale& LastColorScale() const { return m_lastScale; }
    int IPWindows() const { return m_ipWindows; }
    bool HasIP() const { return m_hasIP; }
    // How often a diagram was executed: a resize must not.
    int ExecuteCount() const { return m_executeCount; }
    std::filesystem::path SettingsFile(TSectionKind kind) const;

private:
    void SetUpDiagram(TCadSurfaceDiagram2D& diagram, const char* legendLabel);
    bool LoadDiagramSettings(TSectionKind kind);
    void SaveDiagramSettings(TSectionKind kind);
    void LoadResistivityPoints();
    void LoadChargeabilityPoints(int index);
    void UpdateColorScale(TCadSurfaceDiagram2D& diagram, TSectionKind kind);
    void AutoAxesLimits(TCadSurfaceDiagram2D& diagram, const TDiagramData& stats);
    // After the settings file was read: its tick distances that the automatic
    // limits would choose may still grow to keep their labels apart.
    void KeepAutomaticTickDistances(TCadSurfaceDiagram2D& diagram, const TDiagramData& stats);
    void ShowDiagram(TCadSurfaceDiagram2D& diagram, TSectionKind kind);
    void ShowIPWindow(int index);
    void StoreLocalOptions(TSectionKind kind);
    void ShowLocalOptions(TSectionKind kind);
    void ShowDiagramProperties();
    bool ApplyDiagramProperties();
    void UpdateBoundsControls();
    int CurrentIPChoice() const;
    const TDiagramData& CurrentStats() const;
    void ReportSkipped(int skipped) const;
    TLocalDiagramSettings& OptionsOf(TSectionKind kind)
    {
        return kind == TSectionKind::Resistivity ? m_resistivityOptions : m_chargeabilityOptions;
    }

    TInternalTask& m_task;
    std::filesystem::path m_folder;
    std::string m_taskName;
    std::function<void()> m_onPicture;
    TCadCanvas m_canvas;
    TCadG32Device m_device;
    TCadSurfaceDiagram2D m_resistivity;
    TCadSurfaceDiagram2D m_chargeability;
    TCadSurfaceDiagram2D* m_current = &m_resistivity;
    TDiagramData m_resistivityStats;
    TLocalDiagramSettings m_resistivityOptions;
    std::vector<TDiagramData> m_chargeabilityStats;
    std::vector<bool> m_chargeabilityStatsIsAssigned;
    TLocalDiagramSettings m_chargeabilityOptions;
    int m_chargeabilityPointsOf = -1;  // the IP choice the chargeability diagram holds
    TPseudoSectionPanel m_panel;
    TColorScale m_lastScale;
    int m_ipWindows = 0;
    bool m_hasIP = false;
    int m_executeCount = 0;
};

}  // namespace qv
