#include "plotting/ui/QtTextMeasurer.h"

#include <QFile>
#include <QFontDatabase>
#include <QString>
#include <QStringList>
#include <cmath>

namespace qv {

namespace {

// Liberation Sans has the metrics the pictures were designed with (tick
// labels of four digits just fit between ticks 10 mm apart); DejaVu Sans,
// about an eighth wider, is the fallback.
const QString& plotFontFamily()
{
    static const QString family = [] {
        for (const char* file : {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
            if (!QFile::exists(QString::fromLatin1(file)))
                continue;
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
            const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            if (!families.isEmpty())
                return families.front();
        }
        return QStringLiteral("DejaVu Sans");
    }();
    return family;
}

}  // namespace

QFont PlotFont(int pixelSize)
{
    QFont font(plotFontFamily());
    font.setPixelSize(pixelSize > 0 ? pixelSize : 1);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

int PointsToPixels(int points)
{
    return static_cast<int>(std::lround(double(points) * 96.0 / 72.0));
}

QtTextMeasurer::QtTextMeasurer()
    : m_pixelSize(PointsToPixels(static_cast<int>(ReferencePointSize))), m_metrics(PlotFont(m_pixelSize))
{
}

// The device draws a text whose box is h high in a font of 4/3 h pixels per
// em (points on a 96-dpi bitmap), and the canvas makes the box w / (0.6 x
// height) times h wide. Giving 1.25 em as the height makes that box exactly as
// wide as the text drawn; the font's own line height (about 1.12 em) would
// make it a tenth wider, so centred titles would sit left of centre and
// right-justified captions stop short of their anchor.
TTextExtent QtTextMeasurer::Measure(std::string_view text) const
{
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return {m_metrics.horizontalAdvance(s), m_pixelSize * 1.25};
}

}  // namespace qv
