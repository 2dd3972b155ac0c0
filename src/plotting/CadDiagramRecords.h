#pragma once
// The settings of a section diagram in three records: axes, diagram and mesh.
// Every setter stores its value and tells the owning diagram through an event
// (never comparing old and new value), unless notifications are locked.
// `SaveToIni` and `ReadFromIni` keep each record in an INI section of its own
// ("Axes", "Diagram", "Mesh"); reading takes the current values as defaults,
// keeps the current value for anything unreadable or out of range, and fires
// no event. Lengths and sizes are paper millimetres.

#include <functional>
#include <string>
#include <string_view>

#include "plotting/CadCanvas.h"
#include "plotting/CadMesh.h"
#include "plotting/Triangle.h"

namespace qv {

class TIniFile;
class TIniText;

enum class TCadMeshClipSurfaceType { scClip, scRemove, scRemoveCrossing, scRemoveReverse, scRemoveCrossingReverse };
enum class TCadMeshDuplicateProcessing { tdIgnore, tdReplace, tdMean };

using TNotifyEvent = std::function<void()>;

// What the three records share: their values, the notification switch, and
// their INI section.
template <class V>
class TCadSettingsRecord {
public:
    const V& Values() const { return m_v; }

    // Locks and unlocks the events; the two do not nest.
    void LockNotify() { m_notify = false; }
    void UnlockNotify() { m_notify = true; }
    bool Notifying() const { return m_notify; }

    void SaveToIni(TIniText& ini) const;
    // All keys in one write of the file.
    void SaveToIni(TIniFile& ini) const;
    void ReadFromIni(const TIniText& ini);
    void ReadFromIni(const TIniFile& ini);

protected:
    void fire(const TNotifyEvent& event) const
    {
        if (m_notify && event)
            event();
    }
    template <class T>
    void store(T& field, T value, const TNotifyEvent& event)
    {
        field = std::move(value);
        fire(event);
    }

    V m_v;

private:
    bool m_notify = true;
};

struct TCadAxesValues {
    bool AutoX = true;
    bool AutoY = true;
    double MaxX = 1;
    double MinX = 0;
    double MaxY = 1;  // unexaggerated
    double MinY = 0;  // unexaggerated
    double TickDistanceX = 0.1;
    double TickDistanceY = 0.1;  // unexaggerated
    double TickSize = 0.01;
    double TickLabelDistance = 0.02;
    double TickLabelSize = 0.02;
    std::string TickLabelFormat = "%g";
    bool TicksTop = true;
    bool TicksBottom = false;
    bool TicksLeft = true;
    bool TicksRight = true;
    std::string LabelX = "x";
    std::string LabelY = "y";
    std::string LabelUnitX = "(m)";
    std::string LabelUnitY = "(m)";
    double LabelSize = 10;
    double LabelUnitSize = 10;
    double LabelDistance = 2;  // kept, not used in drawing
    double LabelDistanceX = 2;
    double LabelDistanceY = 2;
    double LabelUnitSpacing = 2;
    bool LabelXVisible = true;
    bool LabelYVisible = true;
    TCadTextJustify LabelYJustify = TCadTextJustify::tjLeft;
    TCadTextJustify LabelXJustify = TCadTextJustify::tjLeft;
    int LabelXPosition = 0;
    int LabelYPosition = 0;
    bool LabelUnitXVisible = false;
    bool LabelUnitYVisible = false;
    // Tick distances set by the automatic limits may grow when drawn so that
    // their labels keep apart; a distance set otherwise is drawn as it is.
    // Not saved: a distance read from a file is kept as it is.
    bool AutoTickDistanceX = false;
    bool AutoTickDistanceY = false;

    friend bool operator==(const TCadAxesValues&, const TCadAxesValues&) = default;
};

class TCadAxesRecord : public TCadSettingsRecord<TCadAxesValues> {
public:
    // Copies every value; fires nothing.
    void Assign(const TCadAxesRecord& source) { m_v = source.m_v; }

    // Assigning a handler fires nothing.
    TNotifyEvent OnChangeValue;
    TNotifyEvent OnChangeAutoX;
    TNotifyEvent OnChangeAutoY;

    bool AutoX() const { return m_v.AutoX; }
    bool AutoY() const { return m_v.AutoY; }
    double MaxX() const { return m_v.MaxX; }
    double MinX() const { return m_v.MinX; }
    double MaxY() const { return m_v.MaxY; }
    double MinY() const { return m_v.MinY; }
    double TickDistanceX() const { return m_v.TickDistanceX; }
    double TickDistanceY() const { return m_v.TickDistanceY; }
    double TickSize() const { return m_v.TickSize; }
    double TickLabelDistance() const { return m_v.TickLabelDistance; }
    double TickLabelSize() const { return m_v.TickLabelSize; }
    const std::string& TickLabelFormat() const { return m_v.TickLabelFormat; }
    bool TicksTop() const { return m_v.TicksTop; }
    bool TicksBottom() const { return m_v.TicksBottom; }
    bool TicksLeft() const { return m_v.TicksLeft; }
    bool TicksRight() const { return m_v.TicksRight; }
    const std::string& LabelX() const { return m_v.LabelX; }
    const std::string& LabelY() const { return m_v.LabelY; }
    const std::string& LabelUnitX() const { return m_v.LabelUnitX; }
    const std::string& LabelUnitY() const { return m_v.LabelUnitY; }
    double LabelSize() const { return m_v.LabelSize; }
    double LabelUnitSize() const { return m_v.LabelUnitSize; }
    double LabelDistance() const { return m_v.LabelDistance; }
    double LabelDistanceX() const { return m_v.LabelDistanceX; }
    double LabelDistanceY() const { return m_v.LabelDistanceY; }
    double LabelUnitSpacing() const { return m_v.LabelUnitSpacing; }
    bool LabelXVisible() const { return m_v.LabelXVisible; }
    bool LabelYVisible() const { return m_v.LabelYVisible; }
    TCadTextJustify LabelYJustify() const { return m_v.LabelYJustify; }
    TCadTextJustify LabelXJustify() const { return m_v.LabelXJustify; }
    int LabelXPosition() const { return m_v.LabelXPosition; }
    int LabelYPosition() const { return m_v.LabelYPosition; }
    bool LabelUnitXVisible() const { return m_v.LabelUnitXVisible; }
    bool LabelUnitYVisible() const { return m_v.LabelUnitYVisible; }

    void SetAutoX(bool v) { m_v.AutoX = v; fire(OnChangeAutoX); }
    void SetAutoY(bool v) { m_v.AutoY = v; fire(OnChangeAutoY); }
    void SetMaxX(double v) { set(m_v.MaxX, v); }
    void SetMinX(double v) { set(m_v.MinX, v); }
    void SetMaxY(double v) { set(m_v.MaxY, v); }
    void SetMinY(double v) { set(m_v.MinY, v); }
    bool AutoTickDistanceX() const { return m_v.AutoTickDistanceX; }
    bool AutoTickDistanceY() const { return m_v.AutoTickDistanceY; }
    // A different distance is a chosen one; writing back the same keeps it automatic.
    void SetTickDistanceX(double v) { setTickDistance(m_v.TickDistanceX, m_v.AutoTickDistanceX, v, false); }
    void SetTickDistanceY(double v) { setTickDistance(m_v.TickDistanceY, m_v.AutoTickDistanceY, v, false); }
    void SetAutoTickDistanceX(double v) { setTickDistance(m_v.TickDistanceX, m_v.AutoTickDistanceX, v, true); }
    void SetAutoTickDistanceY(double v) { setTickDistance(m_v.TickDistanceY, m_v.AutoTickDistanceY, v, true); }
    void SetTickSize(double v) { set(m_v.TickSize, v); }
    void SetTickLabelDistance(double v) { set(m_v.TickLabelDistance, v); }
    void SetTickLabelSize(double v) { set(m_v.TickLabelSize, v); }
    void SetTickLabelFormat(std::string_view v) { set(m_v.TickLabelFormat, std::string(v)); }
    void SetTicksTop(bool v) { set(m_v.TicksTop, v); }
    void SetTicksBottom(bool v) { set(m_v.TicksBottom, v); }
    void SetTicksLeft(bool v) { set(m_v.TicksLeft, v); }
    void SetTicksRight(bool v) { set(m_v.TicksRight, v); }
    void SetLabelX(std::string_view v) { set(m_v.LabelX, std::string(v)); }
    void SetLabelY(std::string_view v) { set(m_v.LabelY, std::string(v)); }
    void SetLabelUnitX(std::string_view v) { set(m_v.LabelUnitX, std::string(v)); }
    void SetLabelUnitY(std::string_view v) { set(m_v.LabelUnitY, std::string(v)); }
    void SetLabelSize(double v) { set(m_v.LabelSize, v); }
    void SetLabelUnitSize(double v) { set(m_v.LabelUnitSize, v); }
    void SetLabelDistance(double v) { set(m_v.LabelDistance, v); }
    void SetLabelDistanceX(double v) { set(m_v.LabelDistanceX, v); }
    void SetLabelDistanceY(double v) { set(m_v.LabelDistanceY, v); }
    void SetLabelUnitSpacing(double v) { set(m_v.LabelUnitSpacing, v); }
    void SetLabelXVisible(bool v) { set(m_v.LabelXVisible, v); }
    void SetLabelYVisible(bool v) { set(m_v.LabelYVisible, v); }
    void SetLabelYJustify(TCadTextJustify v) { set(m_v.LabelYJustify, v); }
    void SetLabelXJustify(TCadTextJustify v) { set(m_v.LabelXJustify, v); }
    void SetLabelXPosition(int v) { set(m_v.LabelXPosition, v); }
    void SetLabelYPosition(int v) { set(m_v.LabelYPosition, v); }
    void SetLabelUnitXVisible(bool v) { set(m_v.LabelUnitXVisible, v); }
    void SetLabelUnitYVisible(bool v) { set(m_v.LabelUnitYVisible, v); }

private:
    template <class T>
    void set(T& field, T value) { store(field, std::move(value), OnChangeValue); }
    void setTickDistance(double& field, bool& automatic, double v, bool isAutomatic)
    {
        automatic = isAutomatic || (automatic && v == field);
        set(field, v);
    }
};

struct TCadDiagramValues {
    bool ShowTriangles = false;
    std::string Title = "Title";
    double TitleSize = 5;
    std::string SubTitle = "Subtitle";
    double SubTitleSize = 3.5;
    double TitleSpacing = 2;
    double TitleDistance = 20;
    bool ShowLegend = true;
    double LegendDistance = 20;
    double LegendHeight = 5;
    double LegendTextHeight = 2.5;
    double LegendTextDistance = 2;
    std::string LegendFormat = "%g";
    double ScaleX = 500;  // scale denominator
    double VerticalExaggeration = 1;
    bool AutoScale = true;
    double LegendSize = 1;  // fraction of the frame width
    std::string LegendLabel = "LegendLabel";
    double LegendLabelDistance = 2;
    int LegendLabelPos = 1;  // 0 left, 1 right
    double LegendLabelSize = 2.5;

    friend bool operator==(const TCadDiagramValues&, const TCadDiagramValues&) = default;
};

class TCadDiagramRecord : public TCadSettingsRecord<TCadDiagramValues> {
public:
    void Assign(const TCadDiagramRecord& source) { m_v = source.m_v; }

    // Assigning a handler fires nothing.
    TNotifyEvent OnChangeShowTriangles;
    // Assigning a handler fires it once (when notifications are on).
    void SetOnChangeValue(TNotifyEvent handler);
    const TNotifyEvent& OnChangeValue() const { return m_onChangeValue; }

    bool ShowTriangles() const { return m_v.ShowTriangles; }
    const std::string& Title() const { return m_v.Title; }
    double TitleSize() const { return m_v.TitleSize; }
    const std::string& SubTitle() const { return m_v.SubTitle; }
    double SubTitleSize() const { return m_v.SubTitleSize; }
    double TitleSpacing() const { return m_v.TitleSpacing; }
    double TitleDistance() const { return m_v.TitleDistance; }
    bool ShowLegend() const { return m_v.ShowLegend; }
    double LegendDistance() const { return m_v.LegendDistance; }
    double LegendHeight() const { return m_v.LegendHeight; }
    double LegendTextHeight() const { return m_v.LegendTextHeight; }
    double LegendTextDistance() const { return m_v.LegendTextDistance; }
    const std::string& LegendFormat() const { return m_v.LegendFormat; }
    double ScaleX() const { return m_v.ScaleX; }
    double VerticalExaggeration() const { return m_v.VerticalExaggeration; }
    bool AutoScale() const { return m_v.AutoScale; }
    double LegendSize() const { return m_v.LegendSize; }
    const std::string& LegendLabel() const { return m_v.LegendLabel; }
    double LegendLabelDistance() const { return m_v.LegendLabelDistance; }
    int LegendLabelPos() const { return m_v.LegendLabelPos; }
    double LegendLabelSize() const { return m_v.LegendLabelSize; }

    void SetShowTriangles(bool v) { m_v.ShowTriangles = v; fire(OnChangeShowTriangles); }
    void SetTitle(std::string_view v) { set(m_v.Title, std::string(v)); }
    void SetTitleSize(double v) { set(m_v.TitleSize, v); }
    void SetSubTitle(std::string_view v) { set(m_v.SubTitle, std::string(v)); }
    void SetSubTitleSize(double v) { set(m_v.SubTitleSize, v); }
    void SetTitleSpacing(double v) { set(m_v.TitleSpacing, v); }
    void SetTitleDistance(double v) { set(m_v.TitleDistance, v); }
    void SetShowLegend(bool v) { set(m_v.ShowLegend, v); }
    void SetLegendDistance(double v) { set(m_v.LegendDistance, v); }
    void SetLegendHeight(double v) { set(m_v.LegendHeight, v); }
    void SetLegendTextHeight(double v) { set(m_v.LegendTextHeight, v); }
    void SetLegendTextDistance(double v) { set(m_v.LegendTextDistance, v); }
    void SetLegendFormat(std::string_view v) { set(m_v.LegendFormat, std::string(v)); }
    // The scale and the exaggeration must be positive numbers; anything else
    // is refused (nothing stored, nothing fired).
    void SetScaleX(double v);
    void SetVerticalExaggeration(double v);
    void SetAutoScale(bool v) { set(m_v.AutoScale, v); }
    void SetLegendSize(double v) { set(m_v.LegendSize, v); }
    void SetLegendLabel(std::string_view v) { set(m_v.LegendLabel, std::string(v)); }
    void SetLegendLabelDistance(double v) { set(m_v.LegendLabelDistance, v); }
    void SetLegendLabelPos(int v) { set(m_v.LegendLabelPos, v); }
    void SetLegendLabelSize(double v) { set(m_v.LegendLabelSize, v); }

private:
    template <class T>
    void set(T& field, T value) { store(field, std::move(value), m_onChangeValue); }
    TNotifyEvent m_onChangeValue;
};

struct TCadMeshValues {
    bool AutoLimits = true;  // the colour scale spans the data's values
    double MaxValue = 1;
    double MinValue = -1;
    TMeshType MeshType = TMeshType::mtFilled;
    bool ClipSurface = false;  // passed on to the triangulation only
    TCadMeshClipSurfaceType ClipSurfaceType = TCadMeshClipSurfaceType::scClip;
    bool AlignWithSurface = false;  // kept, not used in drawing
    std::string TriangleExecutable;
    TTriangleImplementation TriangleImplementation = TTriangleImplementation::tiInternal;
    TCadMeshDuplicateProcessing DuplicateProcessing = TCadMeshDuplicateProcessing::tdMean;

    friend bool operator==(const TCadMeshValues&, const TCadMeshValues&) = default;
};

// Only the colour-scale limits are saved ("AutoLimits", "MaxValue",
// "MinValue").
class TCadMeshRecord : public TCadSettingsRecord<TCadMeshValues> {
public:
    // Copies every value except `ClipSurfaceType` and `AlignWithSurface`;
    // fires nothing.
    void Assign(const TCadMeshRecord& source);

    // Assigning a handler fires it once (when notifications are on).
    void SetOnChangeValue(TNotifyEvent handler);
    const TNotifyEvent& OnChangeValue() const { return m_onChangeValue; }

    bool AutoLimits() const { return m_v.AutoLimits; }
    double MaxValue() const { return m_v.MaxValue; }
    double MinValue() const { return m_v.MinValue; }
    TMeshType MeshType() const { return m_v.MeshType; }
    bool ClipSurface() const { return m_v.ClipSurface; }
    TCadMeshClipSurfaceType ClipSurfaceType() const { return m_v.ClipSurfaceType; }
    bool AlignWithSurface() const { return m_v.AlignWithSurface; }
    const std::string& TriangleExecutable() const { return m_v.TriangleExecutable; }
    TTriangleImplementation TriangleImplementation() const { return m_v.TriangleImplementation; }
    TCadMeshDuplicateProcessing DuplicateProcessing() const { return m_v.DuplicateProcessing; }

    void SetAutoLimits(bool v) { set(m_v.AutoLimits, v); }
    void SetMaxValue(double v) { set(m_v.MaxValue, v); }
    void SetMinValue(double v) { set(m_v.MinValue, v); }
    void SetMeshType(TMeshType v) { set(m_v.MeshType, v); }
    void SetClipSurface(bool v) { set(m_v.ClipSurface, v); }
    void SetClipSurfaceType(TCadMeshClipSurfaceType v) { set(m_v.ClipSurfaceType, v); }
    // Fires nothing.
    void SetAlignWithSurface(bool v) { m_v.AlignWithSurface = v; }
    void SetTriangleExecutable(std::string_view v) { set(m_v.TriangleExecutable, std::string(v)); }
    void SetTriangleImplementation(TTriangleImplementation v) { set(m_v.TriangleImplementation, v); }
    void SetDuplicateProcessing(TCadMeshDuplicateProcessing v) { set(m_v.DuplicateProcessing, v); }

private:
    template <class T>
    void set(T& field, T value) { store(field, std::move(value), m_onChangeValue); }
    TNotifyEvent m_onChangeValue;
};

// The values the section view gives both of its diagrams (its form values),
// set through the setters, so the records' events fire as they do when the
// view is built.
void SetSectionViewValues(TCadAxesRecord& axes, TCadDiagramRecord& diagram, TCadMeshRecord& mesh);

extern template class TCadSettingsRecord<TCadAxesValues>;
extern template class TCadSettingsRecord<TCadDiagramValues>;
extern template class TCadSettingsRecord<TCadMeshValues>;

}  // namespace qv
