/*
 * Drives the pseudosection view: it holds the resistivity and chargeability diagrams, one drawing
 * device they share, and `m_panel`, the state of the view's controls. The constructor sets both
 * diagrams up, loads their per-task settings, points and colour scales, and ends with a single
 * redraw. Each user action reads `m_panel`. Switching quantity first stores the panel into the
 * options of the quantity left, then shows those of the one entered. The colour scale is rebuilt
 * from the current statistics and the picture is redrawn. Chargeability statistics are cached per
 * IP choice (slot 0 is the summarised IP). Settings-file errors become warnings, never exceptions.
 */
#include "views/logic/PseudoSectionLogic.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "controllers/StatusBarController.h"
#include "model/Errors.h"
#include "model/InternalTask.h"
#include "model/NumberFormat.h"
#include "model/Records.h"
#include "model/UserNotifier.h"

namespace qv {

namespace {

// Only the ASCII letters a..z change; every other byte, including non-ASCII ones, is kept, so no
// locale affects the subtitle.
std::string UpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// Indexed by the panel's duplicate choice after `DuplicateProcessingChanged` clamps it to 0..2.
constexpr TCadMeshDuplicateProcessing kDuplicateProcessing[3] = {
    TCadMeshDuplicateProcessing::tdIgnore, TCadMeshDuplicateProcessing::tdMean, TCadMeshDuplicateProcessing::tdReplace};

}  // namespace

TPseudoSectionLogic::TPseudoSectionLogic(TInternalTask& task, std::filesystem::path projectFolder,
                                         const TextMeasurer* measurer, std::function<void()> onPicture)
    : m_task(task), m_folder(std::move(projectFolder)), m_taskName(task.Name()), m_onPicture(std::move(onPicture)),
      m_canvas(measurer)
{
    // The device and both diagrams share the one canvas; the device's colour entries are set later
    // by `UpdateColorScale`.
    m_device.SetCadCanvas(&m_canvas);
    m_device.SetMarginX(40);
    m_device.SetMarginY(40);
    m_device.SetAutoCenter(true);
    m_device.SetDrawBackground(true);
    m_device.SetSolidOutlines(false);
    m_device.SetAntialias(true);
    for (TCadSurfaceDiagram2D* d : {&m_resistivity, &m_chargeability}) {
        d->SetCadCanvas(&m_canvas);
        SetSectionViewValues(d->Axes(), d->Diagram(), d->Mesh());
    }

    const TTaskDataset& ds = m_task.Dataset();
    // A negative IP count counts as none. The caches get one slot per window plus slot 0 for the
    // summarised IP, e.g. 3 windows give 4 slots.
    m_ipWindows = std::max(ds.number_of_ip_values(), 0);
    m_chargeabilityStats.assign(static_cast<std::size_t>(m_ipWindows) + 1, TDiagramData{});
    m_chargeabilityStatsIsAssigned.assign(static_cast<std::size_t>(m_ipWindows) + 1, false);

    SetUpDiagram(m_resistivity, "Apparent Resistivity [ohmm]");
    // Defaults are set before loading because `ReadLocalOptions` keeps the current value of every
    // key the file lacks.
    m_resistivityOptions.SignificantDigits = 2;
    m_resistivityOptions.ValueScalingOption = 1;
    bool loaded = LoadDiagramSettings(TSectionKind::Resistivity);
    // `m_current` must be set before `ShowDiagramProperties`, which reads its axes and diagram.
    m_current = &m_resistivity;
    LoadResistivityPoints();
    ShowLocalOptions(TSectionKind::Resistivity);
    // Without saved settings the axes take the automatic limits. With them the saved limits stay,
    // and only tick distances equal to the automatic ones are marked automatic.
    if (!loaded)
        AutoAxesLimits(m_resistivity, m_resistivityStats);
    else
        KeepAutomaticTickDistances(m_resistivity, m_resistivityStats);
    UpdateColorScale(m_resistivity, TSectionKind::Resistivity);
    ShowDiagramProperties();
    UpdateBoundsControls();

    m_hasIP = m_task.hasIP();
    if (m_hasIP) {
        SetUpDiagram(m_chargeability, "Apparent Chargeability [mV/V]");
        m_chargeabilityOptions.SignificantDigits = 2;
        m_chargeabilityOptions.BoundsOption = 1;
        // At least 1, so that the clamp to 1 .. `IPWindowMax` in `ShowLocalOptions` has a
        // non-empty range.
        m_panel.IPWindowMax = std::max(m_ipWindows, 1);
        loaded = LoadDiagramSettings(TSectionKind::Chargeability);
        // Slot 0, the summarised IP, is filled here so that its extents exist for the automatic
        // axis limits below.
        LoadChargeabilityPoints(0);
        if (!loaded)
            AutoAxesLimits(m_chargeability, m_chargeabilityStats[0]);
        else
            KeepAutomaticTickDistances(m_chargeability, m_chargeabilityStats[0]);
        // The chargeability scale is made again from its own options when it
        // is first shown; meanwhile the bound edits keep showing resistivity.
        const std::string shownMin = m_panel.MinText, shownMax = m_panel.MaxText;
        UpdateColorScale(m_chargeability, TSectionKind::Chargeability);
        m_panel.MinText = shownMin;
        m_panel.MaxText = shownMax;
    } else {
        // Without IP the IP plot control stays disabled; `m_hasIP` also guards `PlotTypeClicked`
        // and `SumIPClicked`.
        m_panel.PlotIPEnabled = false;
    }
    // One picture at the end: loading the chargeability points cleared the
    // canvas, and nothing is painted before the view shows.
    Redraw();
}

std::filesystem::path TPseudoSectionLogic::SettingsFile(TSectionKind kind) const
{
    return SectionSettingsFile(m_folder, m_taskName, kind);
}

void TPseudoSectionLogic::SetUpDiagram(TCadSurfaceDiagram2D& diagram, const char* legendLabel)
{
    diagram.Mesh().SetDuplicateProcessing(TCadMeshDuplicateProcessing::tdMean);
    diagram.Diagram().SetLegendSize(1);
    diagram.Diagram().SetTitle(WithoutLineBreaks(m_task.Name()));
    diagram.Diagram().SetSubTitle(UpperAscii(ArrayCodeToText(m_task.ArrayCode())) + " Pseudosection");
    diagram.Diagram().SetLegendLabel(legendLabel);
}

// ---------------------------------------------------------------- settings files

bool TPseudoSectionLogic::LoadDiagramSettings(TSectionKind kind)
{
    try {
        // An existing file that cannot be read throws; the warning is logged and the result counts
        // as not loaded, so the constructor falls back to automatic limits.
        return LoadSectionSettings(SettingsFile(kind), kind, Diagram(kind), OptionsOf(kind), m_ipWindows);
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorDirFile, eErrSevWarning, e.what(), kPseudoSectionUnit, "LoadDiagramSettings", e);
        return false;
    }
}

void TPseudoSectionLogic::SaveDiagramSettings(TSectionKind kind)
{
    try {
        // Any exception is caught: a standard one is logged with its own message, anything else
        // with a fixed text.
        SaveSectionSettings(SettingsFile(kind), kind, Diagram(kind), Options(kind));
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorDirFile, eErrSevWarning, e.what(), kPseudoSectionUnit, "SaveDiagramSettings", e);
    } catch (...) {
        AppErrors().Add(eErrorDirFile, eErrSevWarning, "The settings file could not be written",
                        kPseudoSectionUnit, "SaveDiagramSettings");
    }
}

void TPseudoSectionLogic::StartClosing()
{
    try {
        // The panel belongs to the quantity shown, so only that kind's options are taken from it.
        // A failure here is logged, and both files are still written.
        StoreLocalOptions(CurrentKind());
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorInternal, eErrSevWarning, e.what(), kPseudoSectionUnit, "StartClosing", e);
    } catch (...) {
    }
    SaveDiagramSettings(TSectionKind::Resistivity);
    // The chargeability file is written even for a task without IP, from the diagram's unchanged
    // setup.
    SaveDiagramSettings(TSectionKind::Chargeability);
}

// ---------------------------------------------------------------- points

void TPseudoSectionLogic::ReportSkipped(int skipped) const
{
    // Zero leaves the status bar untouched.
    if (skipped > 0)
        StatusBarController().statusBarShowText(FormatInt(skipped) + " data points without a valid value are not shown");
}

void TPseudoSectionLogic::LoadResistivityPoints()
{
    const TTaskDataset& ds = m_task.Dataset();
    // `SectionStatistics` returns empty extents. Copying the old ones back first means that
    // reloading only ever widens them, since `GatherSectionPoints` widens by each point.
    const TDiagramData extents = m_resistivityStats;
    m_resistivityStats = SectionStatistics(ds.Rho);
    m_resistivityStats.xMin = extents.xMin;
    m_resistivityStats.xMax = extents.xMax;
    m_resistivityStats.yMin = extents.yMin;
    m_resistivityStats.yMax = extents.yMax;
    m_resistivity.Clear();
    const int skipped = GatherSectionPoints(
        ds, [&](int i) { return ds.Rho[static_cast<std::size_t>(i)]; }, m_resistivityStats,
        [&](double x, double y, double v) { m_resistivity.AddPoint(x, y, v); });
    ReportSkipped(skipped);
}

void TPseudoSectionLogic::LoadChargeabilityPoints(int index)
{
    // Index 0 is the summarised IP of each row; 1 .. `m_ipWindows` is that window's value.
    // Out-of-range indices go to the nearest end, e.g. 7 with 3 windows gives 3.
    index = std::clamp(index, 0, m_ipWindows);
    const TTaskDataset& ds = m_task.Dataset();
    const int rows = ds.number_of_datapoints();
    std::vector<double> values(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i)
        values[static_cast<std::size_t>(i)] = index == 0 ? m_task.getSummarisedIP(i, false) : ds.IP[i].IP(index);

    TDiagramData& stats = m_chargeabilityStats[static_cast<std::size_t>(index)];
    // Statistics are computed once per index and then reused. The points are gathered on every
    // call, and each gather widens that slot's extents again.
    if (!m_chargeabilityStatsIsAssigned[static_cast<std::size_t>(index)]) {
        TDiagramData computed = SectionStatistics(values);
        computed.xMin = stats.xMin;
        computed.xMax = stats.xMax;
        computed.yMin = stats.yMin;
        computed.yMax = stats.yMax;
        stats = computed;
        m_chargeabilityStatsIsAssigned[static_cast<std::size_t>(index)] = true;
    }
    m_chargeability.Clear();
    const int skipped = GatherSectionPoints(
        ds, [&](int i) { return values[static_cast<std::size_t>(i)]; }, stats,
        [&](double x, double y, double v) { m_chargeability.AddPoint(x, y, v); });
    // Recorded so that `UpdateColorScale` can tell whether the diagram already holds the points of
    // the choice it scales for.
    m_chargeabilityPointsOf = index;
    ReportSkipped(skipped);
}

// ---------------------------------------------------------------- colour scale and limits

int TPseudoSectionLogic::CurrentIPChoice() const
{
    // A window of 0 or less falls to slot 0, the summarised IP; one beyond the last falls to the
    // last window.
    return m_panel.SumIP ? 0 : std::clamp(m_panel.IPWindow, 0, m_ipWindows);
}

const TDiagramData& TPseudoSectionLogic::CurrentStats() const
{
    if (CurrentKind() == TSectionKind::Resistivity)
        return m_resistivityStats;
    return m_chargeabilityStats[static_cast<std::size_t>(CurrentIPChoice())];
}

void TPseudoSectionLogic::UpdateColorScale(TCadSurfaceDiagram2D& diagram, TSectionKind kind)
{
    const TDiagramData* stats = &m_resistivityStats;
    if (kind == TSectionKind::Chargeability) {
        const int index = CurrentIPChoice();
        // The chargeability diagram must hold the points the scale is made for.
        if (!m_chargeabilityStatsIsAssigned[static_cast<std::size_t>(index)] || m_chargeabilityPointsOf != index)
            LoadChargeabilityPoints(index);
        stats = &m_chargeabilityStats[static_cast<std::size_t>(index)];
    }
    TColorScaleRequest request;
    request.Kind = kind;
    request.ValueScalingOption = m_panel.ValueScaling;
    request.BoundsOption = m_panel.BoundsOption;
    request.NoOfStdDev = m_panel.NoOfStdDev;
    request.UserMin = m_panel.MinText;
    request.UserMax = m_panel.MaxText;
    request.SignificantDigits = m_panel.SignificantDigits;
    m_lastScale = ComputeColorScale(*stats, request);
    if (m_lastScale.UserBoundsInvalid)
        Notifier().Plain("Value user defined min/max must be numeric");
    // The edits are rewritten with the bounds actually used, which may be derived from the
    // statistics or swapped, at 15 significant digits.
    m_panel.MinText = FormatGeneral(m_lastScale.Min, 15);
    m_panel.MaxText = FormatGeneral(m_lastScale.Max, 15);

    diagram.Mesh().SetTriangleImplementation(TTriangleImplementation::tiInternal);
    TIsoLines& levels = diagram.IsoLines();
    levels.SetSize(kSectionLevels);
    // Automatic updating is switched off so that the 13 computed levels stay as set.
    levels.SetAutoUpdate(false);
    for (int k = 0; k < kSectionLevels; ++k)
        levels.SetValues(k, m_lastScale.Levels[static_cast<std::size_t>(k)]);
    diagram.Mesh().SetClipSurface(false);
    diagram.Mesh().SetClipSurfaceType(TCadMeshClipSurfaceType::scRemoveCrossing);
    // The 14 band colours go to device entries 1..14, one per band between and beyond the 13
    // levels; entry 0 is not touched.
    for (int i = 0; i < kSectionLevels + 1; ++i)
        m_device.SetColor(i + 1, kSectionBandColors[static_cast<std::size_t>(i)]);
}

void TPseudoSectionLogic::AutoAxesLimits(TCadSurfaceDiagram2D& diagram, const TDiagramData& stats)
{
    const TAxisLimits l = AutoAxisLimits(stats, m_task.ElectrodeSpacing().X);
    TCadAxesRecord& a = diagram.Axes();
    // Each axis is written only when its limits exist, so an empty or absurd extent leaves that
    // axis as it was.
    if (l.HasX) {
        a.SetMinX(l.MinX);
        a.SetMaxX(l.MaxX);
        a.SetAutoTickDistanceX(l.TickDistanceX);
    }
    if (l.HasY) {
        a.SetMaxY(l.MaxY);
        a.SetMinY(l.MinY);
        a.SetAutoTickDistanceY(l.TickDistanceY);
    }
}

void TPseudoSectionLogic::KeepAutomaticTickDistances(TCadSurfaceDiagram2D& diagram, const TDiagramData& stats)
{
    // The settings file keeps no mark of how a distance was chosen: one the
    // automatic limits give again is taken as theirs.
    const TAxisLimits l = AutoAxisLimits(stats, m_task.ElectrodeSpacing().X);
    TCadAxesRecord& a = diagram.Axes();
    // The exact comparison marks a distance automatic only when recomputing gives the very value
    // saved.
    if (l.HasX && a.TickDistanceX() == l.TickDistanceX)
        a.SetAutoTickDistanceX(l.TickDistanceX);
    if (l.HasY && a.TickDistanceY() == l.TickDistanceY)
        a.SetAutoTickDistanceY(l.TickDistanceY);
}

// ---------------------------------------------------------------- panel

void TPseudoSectionLogic::ShowDiagramProperties()
{
    m_panel.Properties = ReadSectionProperties(m_current->Axes(), m_current->Diagram());
}

bool TPseudoSectionLogic::ApplyDiagramProperties()
{
    // With `false` the unit captions are not applied. On a problem nothing has been applied, and
    // the user sees the message.
    if (auto problem = ApplySectionProperties(m_panel.Properties, m_current->Axes(), m_current->Diagram(), false)) {
        Notifier().Error(problem->Text);
        return false;
    }
    return true;
}

void TPseudoSectionLogic::UpdateBoundsControls()
{
    // The min/max edits serve only user-defined bounds (2), and the deviation count only the
    // standard-deviation band (1).
    m_panel.MinMaxEnabled = m_panel.BoundsOption == 2;
    m_panel.NoOfStdDevEnabled = m_panel.BoundsOption == 1;
}

void TPseudoSectionLogic::StoreLocalOptions(TSectionKind kind)
{
    TLocalDiagramSettings& o = OptionsOf(kind);
    // Only the chargeability options keep the IP sum and window.
    if (kind == TSectionKind::Chargeability) {
        o.DoSumIP = m_panel.SumIP;
        o.IPWindowIndex = m_panel.IPWindow;
    }
    o.NoOfStdDev = m_panel.NoOfStdDev;
    o.ValueScalingOption = m_panel.ValueScaling;
    o.BoundsOption = m_panel.BoundsOption;
    // The typed bounds are stored only for user-defined bounds; for other options the previously
    // stored bounds stay.
    if (o.BoundsOption == 2) {
        // A bound that does not read keeps the value stored before.
        if (auto v = ParseDouble(m_panel.MinText))
            o.UserDefMin = *v;
        if (auto v = ParseDouble(m_panel.MaxText))
            o.UserDefMax = *v;
    }
    o.SignificantDigits = m_panel.SignificantDigits;
}

void TPseudoSectionLogic::ShowLocalOptions(TSectionKind kind)
{
    const TLocalDiagramSettings& o = Options(kind);
    if (kind == TSectionKind::Chargeability) {
        m_panel.SumIP = o.DoSumIP;
        // The stored window is clamped to 1 .. `IPWindowMax`, e.g. 9 with 3 windows shows 3.
        m_panel.IPWindow = std::clamp(o.IPWindowIndex, 1, m_panel.IPWindowMax);
    }
    m_panel.NoOfStdDev = std::clamp(o.NoOfStdDev, 1, 10);
    // Any stored scaling other than 1 shows as linear.
    m_panel.ValueScaling = o.ValueScalingOption == 1 ? 1 : 0;
    m_panel.BoundsOption = std::clamp(o.BoundsOption, 0, 2);
    // For other bound options the edits keep their texts until `UpdateColorScale` writes the
    // computed bounds.
    if (m_panel.BoundsOption == 2) {
        m_panel.MinText = FormatGeneral(o.UserDefMin, 15);
        m_panel.MaxText = FormatGeneral(o.UserDefMax, 15);
    }
    m_panel.SignificantDigits = std::clamp(o.SignificantDigits, 1, 10);
    UpdateBoundsControls();
}

// ---------------------------------------------------------------- drawing

void TPseudoSectionLogic::Redraw()
{
    // Only the diagram shown is rebuilt; the count of rebuilds goes up by one each time.
    m_current->Execute();
    ++m_executeCount;
    m_device.ZoomExtent();
    if (m_onPicture)
        m_onPicture();
}

void TPseudoSectionLogic::Resized(int width, int height)
{
    // A resize only refits and repaints: the diagram is not rebuilt.
    m_device.SetImageSize(width, height);
    m_device.ZoomExtent();
    if (m_onPicture)
        m_onPicture();
}

// The panel, which still shows the previous quantity, is written into the
// diagram now shown: title, limits and exaggeration carry over.
void TPseudoSectionLogic::ShowDiagram(TCadSurfaceDiagram2D& diagram, TSectionKind kind)
{
    // `m_current` is switched first, so the fields written next land in the new diagram. The
    // return value is ignored: refused fields leave the new diagram as it was, and the panel is
    // then refilled from it.
    m_current = &diagram;
    ApplyDiagramProperties();
    ShowDiagramProperties();
    UpdateColorScale(diagram, kind);
    Redraw();
}

void TPseudoSectionLogic::ShowIPWindow(int index)
{
    LoadChargeabilityPoints(index);
    UpdateColorScale(m_chargeability, CurrentKind());
    Redraw();
}

// ---------------------------------------------------------------- user actions

void TPseudoSectionLogic::PlotTypeClicked()
{
    // A request to plot IP for a task without IP is turned back.
    if (m_panel.PlotIP && !m_hasIP)
        m_panel.PlotIP = false;
    m_panel.SumIPEnabled = m_panel.PlotIP;
    if (!m_panel.PlotIP) {
        // Nothing happens when the quantity asked for is already shown, so the options are stored
        // and shown only on a real change.
        if (m_current != &m_resistivity) {
            StoreLocalOptions(TSectionKind::Chargeability);
            ShowLocalOptions(TSectionKind::Resistivity);
            ShowDiagram(m_resistivity, TSectionKind::Resistivity);
        }
    } else if (m_current != &m_chargeability) {
        StoreLocalOptions(TSectionKind::Resistivity);
        ShowLocalOptions(TSectionKind::Chargeability);
        ShowDiagram(m_chargeability, TSectionKind::Chargeability);
    }
    m_panel.IPWindowEnabled = m_panel.PlotIP && !m_panel.SumIP;
}

void TPseudoSectionLogic::SumIPClicked()
{
    if (!m_hasIP || !m_panel.PlotIP)
        return;
    m_panel.IPWindowEnabled = !m_panel.SumIP;
    // With no IP windows the clamp gives 1, and `LoadChargeabilityPoints` then turns 1 into 0, the
    // summarised IP.
    LoadChargeabilityPoints(m_panel.SumIP ? 0 : std::clamp(m_panel.IPWindow, 1, std::max(m_ipWindows, 1)));
    ShowDiagram(m_chargeability, TSectionKind::Chargeability);
}

void TPseudoSectionLogic::IPWindowChanged()
{
    const int v = m_panel.IPWindow;
    // Out-of-range values are ignored, as is any change while summing or while resistivity is
    // shown.
    if (v >= 1 && v <= m_ipWindows && m_hasIP && m_panel.PlotIP && !m_panel.SumIP)
        ShowIPWindow(v);
}

void TPseudoSectionLogic::ColorScaleChanged()
{
    UpdateColorScale(*m_current, CurrentKind());
    Redraw();
}

bool TPseudoSectionLogic::UpdatePropertiesClicked()
{
    if (!ApplyDiagramProperties())
        return false;
    Redraw();
    return true;
}

void TPseudoSectionLogic::AutoXClicked()
{
    // Limits are recomputed only while the automatic box is checked; the fields are refreshed from
    // the axes either way.
    if (m_panel.AutoX)
        AutoAxesLimits(*m_current, CurrentStats());
    m_panel.Properties.XMax = FormatGeneral(m_current->Axes().MaxX(), 15);
    m_panel.Properties.XMin = FormatGeneral(m_current->Axes().MinX(), 15);
}

void TPseudoSectionLogic::AutoYClicked()
{
    if (m_panel.AutoY)
        AutoAxesLimits(*m_current, CurrentStats());
    m_panel.Properties.YMax = FormatGeneral(m_current->Axes().MaxY(), 15);
    m_panel.Properties.YMin = FormatGeneral(m_current->Axes().MinY(), 15);
}

void TPseudoSectionLogic::AntialiasClicked()
{
    m_device.SetAntialias(m_panel.Antialias);
    Redraw();
}

void TPseudoSectionLogic::DuplicateProcessingChanged()
{
    // Out-of-range choices go to the nearest end: below 0 ignores, above 2 replaces.
    const int i = std::clamp(m_panel.DuplicateProcessing, 0, 2);
    m_current->Mesh().SetDuplicateProcessing(kDuplicateProcessing[i]);
    Redraw();
}

}  // namespace qv
