#include "plotting/ui/QtTextMeasurer.h"

#include <QFile>
#include <QFontDatabase>
#include <QString>
#include <QStringList>
#include <cmath>

namespace qv {

namespace {

const QString& plotFontFamily()
{
    static const QString family = [] {
        const QString file = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        if (QFile::exists(file)) {
            const int id = QFontDatabase::addApplicationFont(file);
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
    : m_metrics(PlotFont(PointsToPixels(static_cast<int>(ReferencePointSize))))
{
}

TTextExtent QtTextMeasurer::Measure(std::string_view text) const
{
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return {m_metrics.horizontalAdvance(s), m_metrics.height()};
}

}  // namespace qv
