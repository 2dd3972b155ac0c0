/*
 * Runs the settings dialog of one section diagram on private copies of its axes and diagram
 * records. The constructor copies both and fills the fields. The Auto boxes recompute limits on
 * these copies through ApplyAutoLimits. Apply checks the fields on further copies, and only when
 * all pass does it write them back into the copies and the target diagram.
 */
#include "views/logic/PseudoSectionSettingsLogic.h"

#include "model/NumberFormat.h"
#include "model/UserNotifier.h"
#include "plotting/CadSurfaceDiagram2D.h"

namespace qv {

TPseudoSectionSettingsLogic::TPseudoSectionSettingsLogic(TCadSurfaceDiagram2D& diagram, double electrodeSpacingX)
    : m_target(diagram), m_spacing(electrodeSpacingX)
{
    // The copies carry no event handlers: nothing is redrawn while editing.
    m_axes.Assign(diagram.Axes());
    m_diagram.Assign(diagram.Diagram());
    ShowSettings();
}

void TPseudoSectionSettingsLogic::ShowSettings()
{
    // The text fields are read before the automatic limits run, because those limits change only
    // the axis bounds, tick distances and auto flags.
    const TSectionPropertyFields shown = ReadSectionProperties(m_axes, m_diagram);
    m_fields.Title = shown.Title;
    m_fields.SubTitle = shown.SubTitle;
    m_fields.DirectionsVisible = shown.DirectionsVisible;
    m_fields.DirectionLeft = shown.DirectionLeft;
    m_fields.DirectionRight = shown.DirectionRight;
    m_fields.DirectionTextSize = shown.DirectionTextSize;
    // Setting the boxes runs their change handlers, as clicking them would.
    SetAutoX(m_axes.AutoX());
    SetAutoY(m_axes.AutoY());
    // This call is needed because both members start true. When the diagram's axes are automatic
    // too, SetAutoX(true) returns at once and computes nothing.
    ApplyAutoLimits();
    // The limit and interval fields are read after the automatic limits, so they show the values
    // just worked out.
    const TSectionPropertyFields after = ReadSectionProperties(m_axes, m_diagram);
    m_fields.XMax = after.XMax;
    m_fields.XMin = after.XMin;
    m_fields.YMax = after.YMax;
    m_fields.YMin = after.YMin;
    m_fields.LabelIntervalX = after.LabelIntervalX;
    m_fields.LabelIntervalY = after.LabelIntervalY;
    m_fields.VerticalExaggeration = after.VerticalExaggeration;
    m_fields.LabelSize = after.LabelSize;
    m_fields.LabelUnitXVisible = after.LabelUnitXVisible;
    m_fields.LabelUnitYVisible = after.LabelUnitYVisible;
    m_fields.LabelUnitX = after.LabelUnitX;
    m_fields.LabelUnitY = after.LabelUnitY;
}

void TPseudoSectionSettingsLogic::ApplyAutoLimits()
{
    if (m_autoX) {
        // The copy keeps the computed limits with its own automatic flag off.
        m_axes.SetAutoX(false);
        // The X extent of the diagram's last triangulation; without one the
        // limits it has.
        double lo = m_axes.MinX(), hi = m_axes.MaxX();
        const TTriangle& t = m_target.Triangle();
        if (t.HasTriangles()) {
            lo = t.MinPoint().X;
            hi = t.MaxPoint().X;
        }
        const TAxisLimits l = AutoXLimits(lo, hi, m_spacing);
        // When AutoXLimits gives no X limits, the copy keeps the ones it had.
        if (l.HasX) {
            m_axes.SetMinX(l.MinX);
            m_axes.SetMaxX(l.MaxX);
            m_axes.SetTickDistanceX(l.TickDistanceX);
        }
    }
    if (m_autoY) {
        m_axes.SetAutoY(false);
        // Only the current lower Y limit goes in; the rest of the Y limits comes from
        // DialogYLimits.
        const TAxisLimits l = DialogYLimits(m_axes.MinY());
        if (l.HasY) {
            m_axes.SetMaxY(l.MaxY);
            m_axes.SetMinY(l.MinY);
            m_axes.SetTickDistanceY(l.TickDistanceY);
        }
    }
}

void TPseudoSectionSettingsLogic::ShowXLimits()
{
    m_fields.XMax = FormatGeneral(m_axes.MaxX(), 15);
    m_fields.XMin = FormatGeneral(m_axes.MinX(), 15);
}

void TPseudoSectionSettingsLogic::ShowYLimits()
{
    m_fields.YMax = FormatGeneral(m_axes.MaxY(), 15);
    m_fields.YMin = FormatGeneral(m_axes.MinY(), 15);
}

void TPseudoSectionSettingsLogic::SetAutoX(bool checked)
{
    if (checked == m_autoX)
        return;
    m_autoX = checked;
    // This recomputes every checked axis, yet only the X fields are refreshed, so the Y fields
    // keep their text.
    ApplyAutoLimits();
    ShowXLimits();
}

void TPseudoSectionSettingsLogic::SetAutoY(bool checked)
{
    if (checked == m_autoY)
        return;
    m_autoY = checked;
    ApplyAutoLimits();
    ShowYLimits();
}

bool TPseudoSectionSettingsLogic::Apply()
{
    // The fields are applied to throwaway copies, so a refused field leaves m_axes and m_diagram
    // unchanged as well.
    TCadAxesRecord axes;
    axes.Assign(m_axes);
    TCadDiagramRecord diagram;
    diagram.Assign(m_diagram);
    if (auto problem = ApplySectionProperties(m_fields, axes, diagram, true)) {
        // A NotANumber problem gets one general message; any other problem shows its own text.
        Notifier().Plain(problem->Kind == TPropertyProblem::TKind::NotANumber
                             ? "Only numerical values are allowed for bounds, intervals, etc"
                             : problem->Text);
        return false;
    }
    m_axes.Assign(axes);
    m_diagram.Assign(diagram);
    m_target.SetAxes(m_axes);
    m_target.SetDiagram(m_diagram);
    return true;
}

}  // namespace qv
