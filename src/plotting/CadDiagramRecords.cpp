/*
 * Saves the axes, diagram and mesh settings to INI text and reads them back through one table per
 * value type. Each table row names a key, a pointer to a member of the values and the range a read
 * number must meet. saveFields and readFields walk a table in order and dispatch on the member's
 * type with std::visit and if constexpr, so adding a setting means adding a row. The record
 * template finds its table and section by overloads on the value type and is instantiated here for
 * the three types. The file also has setters that refuse unusable scales, a mesh Assign that keeps
 * two of its own settings, and the preset values of the section view.
 */
#include "plotting/CadDiagramRecords.h"

#include <cmath>
#include <span>
#include <variant>

#include "model/IniFile.h"

namespace qv {

namespace {

// What a value read from a file must satisfy to replace the current one.
enum class TRange {
    rAny,          // any finite number
    rNonNegative,  // finite and not below 0 (sizes)
    rPositive,     // finite and above 0 (scales, tick distances, exaggeration)
};

// NaN and the infinities fail every range. Example: 0 passes rNonNegative but fails rPositive, so
// a zero tick distance from a file is ignored.
bool inRange(double v, TRange range)
{
    if (!std::isfinite(v))
        return false;
    switch (range) {
    case TRange::rNonNegative: return v >= 0;
    case TRange::rPositive: return v > 0;
    default: return true;
    }
}

// One saved setting: its INI key (the property's name), where it lives in the
// values, and what a read value must satisfy. Justifications are written as
// their own codes 0 left, 1 centre, 2 right.
template <class Values>
struct TField {
    const char* Key;
    // The alternative held here selects the writer and the reader used in the visits below.
    std::variant<bool Values::*, int Values::*, double Values::*, std::string Values::*, TCadTextJustify Values::*>
        Member;
    // Only double members are checked against it; rows for other types leave it at rAny.
    TRange Range = TRange::rAny;
};

// An INI value is one line: line breaks (and zero bytes, which a text file
// cannot hold either) that a caller put into a title or caption become blanks
// instead of failing the whole save.
std::string oneLine(std::string text)
{
    // Each character is replaced in place, so the length is kept: "A\r\nB" becomes "A  B" with two
    // blanks.
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return text;
}

// Keys are written in table order. The lambda is instantiated once per variant alternative, and if
// constexpr keeps only the writer for that member's type.
template <class Values>
void saveFields(TIniText& ini, std::string_view section, const Values& v, std::span<const TField<Values>> fields)
{
    for (const TField<Values>& f : fields) {
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(v.*member)>;
                const T& value = v.*member;
                if constexpr (std::is_same_v<T, bool>)
                    ini.WriteBool(section, f.Key, value);
                else if constexpr (std::is_same_v<T, int>)
                    ini.WriteInteger(section, f.Key, value);
                else if constexpr (std::is_same_v<T, double>) {
                    // "INF" or "NAN" would only be ignored on reading.
                    if (std::isfinite(value))
                        ini.WriteFloat(section, f.Key, value);
                    else
                        ini.DeleteKey(section, f.Key);
                }
                else if constexpr (std::is_same_v<T, std::string>)
                    ini.WriteString(section, f.Key, oneLine(value));
                else {
                    // Top and bottom have no code: no key at all.
                    switch (value) {
                    case TCadTextJustify::tjLeft: ini.WriteInteger(section, f.Key, 0); break;
                    case TCadTextJustify::tjCenter: ini.WriteInteger(section, f.Key, 1); break;
                    case TCadTextJustify::tjRight: ini.WriteInteger(section, f.Key, 2); break;
                    // tjTop and tjBottom write nothing, so a key already present in the text keeps
                    // its earlier value.
                    default: break;
                    }
                }
            },
            f.Member);
    }
}

// Each read passes the current value as the default, so an absent key leaves that value unchanged.
template <class Values>
void readFields(const TIniText& ini, std::string_view section, Values& v, std::span<const TField<Values>> fields)
{
    for (const TField<Values>& f : fields) {
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(v.*member)>;
                T& value = v.*member;
                if constexpr (std::is_same_v<T, bool>)
                    value = ini.ReadBool(section, f.Key, value);
                else if constexpr (std::is_same_v<T, int>)
                    value = ini.ReadInteger(section, f.Key, value);
                else if constexpr (std::is_same_v<T, double>) {
                    // A double is only accepted if it passes the row's range. Example: a
                    // TickDistanceX of 0 or -5 leaves the previous distance in place.
                    const double read = ini.ReadFloat(section, f.Key, value);
                    if (inRange(read, f.Range))
                        value = read;
                } else if constexpr (std::is_same_v<T, std::string>)
                    value = ini.ReadString(section, f.Key, value);
                else {
                    // A missing key means left, as it always has; unknown codes
                    // leave the value alone.
                    switch (ini.ReadInteger(section, f.Key, 0)) {
                    case 0: value = TCadTextJustify::tjLeft; break;
                    case 1: value = TCadTextJustify::tjCenter; break;
                    case 2: value = TCadTextJustify::tjRight; break;
                    // A code such as 3 or -1 leaves the justification unchanged, but an absent key
                    // reads as 0 and sets tjLeft.
                    default: break;
                    }
                }
            },
            f.Member);
    }
}

using A = TCadAxesValues;
// Short names used in the table rows; a row without a range accepts any finite number, negative
// ones included.
constexpr TRange Pos = TRange::rPositive;
constexpr TRange Size = TRange::rNonNegative;

// The automatic tick-distance flags have no row here; ReadFromIni clears them after reading
// instead.
const TField<A> AxesFields[] = {
    {"AutoX", &A::AutoX},
    {"AutoY", &A::AutoY},
    {"MinX", &A::MinX},
    {"MaxX", &A::MaxX},
    {"MinY", &A::MinY},
    {"MaxY", &A::MaxY},
    {"TickDistanceX", &A::TickDistanceX, Pos},
    {"TickDistanceY", &A::TickDistanceY, Pos},
    {"TickSize", &A::TickSize, Size},
    {"TickLabelDistance", &A::TickLabelDistance},
    {"TickLabelSize", &A::TickLabelSize, Size},
    {"TickLabelFormat", &A::TickLabelFormat},
    {"TicksTop", &A::TicksTop},
    {"TicksBottom", &A::TicksBottom},
    {"TicksLeft", &A::TicksLeft},
    {"TicksRight", &A::TicksRight},
    {"LabelX", &A::LabelX},
    {"LabelY", &A::LabelY},
    {"LabelUnitX", &A::LabelUnitX},
    {"LabelUnitY", &A::LabelUnitY},
    {"LabelSize", &A::LabelSize, Size},
    {"LabelUnitSize", &A::LabelUnitSize, Size},
    {"LabelDistance", &A::LabelDistance},
    {"LabelDistanceX", &A::LabelDistanceX},
    {"LabelDistanceY", &A::LabelDistanceY},
    {"LabelUnitSpacing", &A::LabelUnitSpacing},
    {"LabelXVisible", &A::LabelXVisible},
    {"LabelYVisible", &A::LabelYVisible},
    {"LabelXJustify", &A::LabelXJustify},
    {"LabelYJustify", &A::LabelYJustify},
    {"LabelXPosition", &A::LabelXPosition},
    {"LabelYPosition", &A::LabelYPosition},
    {"LabelUnitXVisible", &A::LabelUnitXVisible},
    {"LabelUnitYVisible", &A::LabelUnitYVisible},
};

using D = TCadDiagramValues;
// ScaleX and VerticalExaggeration must be positive here, which matches the checks in SetScaleX and
// SetVerticalExaggeration.
const TField<D> DiagramFields[] = {
    {"ShowTriangles", &D::ShowTriangles},
    {"TitleSize", &D::TitleSize, Size},
    {"SubTitleSize", &D::SubTitleSize, Size},
    {"TitleSpacing", &D::TitleSpacing},
    {"TitleDistance", &D::TitleDistance},
    {"SubTitle", &D::SubTitle},
    {"Title", &D::Title},
    {"ShowLegend", &D::ShowLegend},
    {"LegendDistance", &D::LegendDistance},
    {"LegendHeight", &D::LegendHeight, Size},
    {"LegendTextHeight", &D::LegendTextHeight, Size},
    {"LegendTextDistance", &D::LegendTextDistance},
    {"LegendFormat", &D::LegendFormat},
    {"ScaleX", &D::ScaleX, Pos},
    {"VerticalExaggeration", &D::VerticalExaggeration, Pos},
    {"AutoScale", &D::AutoScale},
    {"LegendSize", &D::LegendSize, Size},
    {"LegendLabel", &D::LegendLabel},
    {"LegendLabelDistance", &D::LegendLabelDistance},
    {"LegendLabelPos", &D::LegendLabelPos},
    {"LegendLabelSize", &D::LegendLabelSize, Size},
};

using M = TCadMeshValues;
// Only these three mesh values are written and read; the mesh type, clipping, alignment, duplicate
// handling and triangulation settings do not go through the INI text.
const TField<M> MeshFields[] = {
    {"AutoLimits", &M::AutoLimits},
    {"MaxValue", &M::MaxValue},
    {"MinValue", &M::MinValue},
};

// The pointer argument serves only to pick the overload; it is never dereferenced.
std::span<const TField<A>> fieldsOf(const A*) { return AxesFields; }
std::span<const TField<D>> fieldsOf(const D*) { return DiagramFields; }
std::span<const TField<M>> fieldsOf(const M*) { return MeshFields; }
std::string_view sectionOf(const A*) { return "Axes"; }
std::string_view sectionOf(const D*) { return "Diagram"; }
std::string_view sectionOf(const M*) { return "Mesh"; }

}  // namespace

template <class V>
void TCadSettingsRecord<V>::SaveToIni(TIniText& ini) const
{
    saveFields<V>(ini, sectionOf(&m_v), m_v, fieldsOf(&m_v));
}

template <class V>
void TCadSettingsRecord<V>::SaveToIni(TIniFile& ini) const
{
    // Delegates to the text overload, run inside the file's Update callback on the TIniText it
    // supplies.
    ini.Update([&](TIniText& text) { SaveToIni(text); });
}

template <class V>
void TCadSettingsRecord<V>::ReadFromIni(const TIniText& ini)
{
    readFields<V>(ini, sectionOf(&m_v), m_v, fieldsOf(&m_v));
    // Tick distances read from a file are drawn as they were saved.
    if constexpr (std::is_same_v<V, TCadAxesValues>)
        m_v.AutoTickDistanceX = m_v.AutoTickDistanceY = false;
}

template <class V>
void TCadSettingsRecord<V>::ReadFromIni(const TIniFile& ini)
{
    // Reads from the TIniText returned by Load, through the text overload and its clearing of the
    // auto flags.
    ReadFromIni(ini.Load());
}

// The member templates are defined only in this file, so only these three value types can be used
// with the record.
template class TCadSettingsRecord<TCadAxesValues>;
template class TCadSettingsRecord<TCadDiagramValues>;
template class TCadSettingsRecord<TCadMeshValues>;

// ---------------------------------------------------------------- diagram

void TCadDiagramRecord::SetOnChangeValue(TNotifyEvent handler)
{
    m_onChangeValue = std::move(handler);
    fire(m_onChangeValue);
}

void TCadDiagramRecord::SetScaleX(double v)
{
    // Non-finite, zero or negative scales are ignored silently, so SetScaleX(0) keeps the previous
    // scale.
    if (inRange(v, TRange::rPositive))
        set(m_v.ScaleX, v);
}

void TCadDiagramRecord::SetVerticalExaggeration(double v)
{
    if (inRange(v, TRange::rPositive))
        set(m_v.VerticalExaggeration, v);
}

// ---------------------------------------------------------------- mesh

void TCadMeshRecord::Assign(const TCadMeshRecord& source)
{
    // These two settings are saved before the copy and put back afterwards, so everything else
    // comes from source.
    const TCadMeshClipSurfaceType clipSurfaceType = m_v.ClipSurfaceType;
    const bool alignWithSurface = m_v.AlignWithSurface;
    m_v = source.m_v;
    m_v.ClipSurfaceType = clipSurfaceType;
    m_v.AlignWithSurface = alignWithSurface;
}

void TCadMeshRecord::SetOnChangeValue(TNotifyEvent handler)
{
    m_onChangeValue = std::move(handler);
    fire(m_onChangeValue);
}

// ---------------------------------------------------------------- the view's values

void SetSectionViewValues(TCadAxesRecord& axes, TCadDiagramRecord& diagram, TCadMeshRecord& mesh)
{
    axes.SetAutoX(false);
    axes.SetAutoY(false);
    // Each maximum is set to -1e300 and each minimum to 1e300, the same starting values that
    // ResetMaxMin gives the canvas extents.
    axes.SetMaxX(-1e300);
    axes.SetMinX(1e300);
    axes.SetMaxY(-1e300);
    axes.SetMinY(1e300);
    axes.SetTickDistanceX(10);
    axes.SetTickDistanceY(1);
    axes.SetTickSize(1);
    axes.SetTickLabelDistance(2);
    axes.SetTickLabelSize(3);
    axes.SetTickLabelFormat("%g");
    axes.SetTicksTop(true);
    axes.SetTicksBottom(false);
    axes.SetTicksLeft(true);
    axes.SetTicksRight(true);
    axes.SetLabelX(" ");
    axes.SetLabelY(" ");
    axes.SetLabelUnitX("Distance [m]");
    axes.SetLabelUnitY("Focus depth [m]");
    axes.SetLabelSize(3);
    axes.SetLabelUnitSize(3);
    axes.SetLabelDistance(2);
    axes.SetLabelDistanceX(8);
    axes.SetLabelDistanceY(3);
    axes.SetLabelUnitSpacing(0.5);
    axes.SetLabelXVisible(true);
    axes.SetLabelYVisible(true);
    axes.SetLabelYJustify(TCadTextJustify::tjLeft);
    axes.SetLabelXJustify(TCadTextJustify::tjRight);
    axes.SetLabelXPosition(0);
    axes.SetLabelYPosition(1);
    axes.SetLabelUnitXVisible(true);
    axes.SetLabelUnitYVisible(true);

    diagram.SetShowTriangles(false);
    diagram.SetTitle("Title");
    diagram.SetTitleSize(5);
    diagram.SetSubTitle("Subtitle");
    diagram.SetSubTitleSize(3.5);
    diagram.SetTitleSpacing(2);
    diagram.SetTitleDistance(15);
    diagram.SetShowLegend(true);
    diagram.SetLegendDistance(12);
    diagram.SetLegendHeight(5);
    diagram.SetLegendTextHeight(3);
    diagram.SetLegendTextDistance(1);
    diagram.SetLegendFormat("%g");
    // 2000 is positive, so it passes the range check in SetScaleX.
    diagram.SetScaleX(2000);
    diagram.SetVerticalExaggeration(1);
    diagram.SetAutoScale(true);
    diagram.SetLegendSize(2);
    diagram.SetLegendLabel("LegendLabel");
    diagram.SetLegendLabelDistance(2);
    diagram.SetLegendLabelPos(1);
    diagram.SetLegendLabelSize(2.5);

    mesh.SetAutoLimits(true);
    mesh.SetMaxValue(1);
    mesh.SetMinValue(-1);
    // From here on the settings are not part of MeshFields, so SaveToIni does not keep them.
    mesh.SetMeshType(TMeshType::mtFilled);
    mesh.SetClipSurface(false);
    mesh.SetClipSurfaceType(TCadMeshClipSurfaceType::scRemoveCrossing);
    mesh.SetAlignWithSurface(false);
    mesh.SetTriangleExecutable("");
    mesh.SetTriangleImplementation(TTriangleImplementation::tiInternal);
    mesh.SetDuplicateProcessing(TCadMeshDuplicateProcessing::tdMean);
}

}  // namespace qv
