#pragma once
// What the pseudosection settings dialog does, without widgets. It edits a
// copy of one section diagram's axes and diagram settings: the automatic
// limits are worked out on the copy as the "Auto" boxes change, and only a
// successful `Apply` writes the copy into the diagram, so Cancel leaves the
// diagram as it was.

#include "plotting/CadDiagramRecords.h"
#include "views/logic/PseudoSectionCalc.h"

namespace qv {

class TCadSurfaceDiagram2D;

class TPseudoSectionSettingsLogic {
public:
    // Fills the fields from the diagram (`ShowSettings`). `electrodeSpacingX`
    // sets the automatic X limits.
    TPseudoSectionSettingsLogic(TCadSurfaceDiagram2D& diagram, double electrodeSpacingX);

    TSectionPropertyFields& Fields() { return m_fields; }
    const TSectionPropertyFields& Fields() const { return m_fields; }
    bool AutoX() const { return m_autoX; }
    bool AutoY() const { return m_autoY; }

    // The "Auto" box of an axis changed: the automatic limits are worked out
    // for every checked box, and the axis' two limit fields show the result;
    // the label interval fields keep what they show, and "&Apply" writes
    // them. A box set to the state it has changes nothing.
    void SetAutoX(bool checked);
    void SetAutoY(bool checked);

    // Checks every field and writes them into the diagram; false, with the
    // message shown and the diagram untouched, when a field is refused.
    bool Apply();

    const TCadAxesRecord& EditedAxes() const { return m_axes; }
    const TCadDiagramRecord& EditedDiagram() const { return m_diagram; }

private:
    void ShowSettings();
    void ApplyAutoLimits();
    void ShowXLimits();
    void ShowYLimits();

    TCadSurfaceDiagram2D& m_target;
    double m_spacing;
    TCadAxesRecord m_axes;
    TCadDiagramRecord m_diagram;
    TSectionPropertyFields m_fields;
    // The form's boxes start checked.
    bool m_autoX = true;
    bool m_autoY = true;
};

}  // namespace qv
