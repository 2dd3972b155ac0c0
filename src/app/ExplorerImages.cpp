/*
 * Paints the explorer's pictures in code rather than loading image files. Each picture function
 * draws on a 16 by 16 grid. Render scales the painter to the wanted pixel size over a transparent
 * pixmap, and Draw picks the function by index. ExplorerImage renders every index at 16, 24 and 32
 * pixels on its first call, keeps the icons in a static array and returns references into it.
 * Badges are painted after their base picture so they lie on top.
 */
#include "app/ExplorerImages.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <array>

#include "app/logic/ExplorerNodes.h"

namespace qv {
namespace {

// Every picture is drawn on a 16 x 16 grid and scaled.
constexpr int kGrid = 16;

// The pictures share this palette; the dormant pair greys out a project's drum.
const QColor kOutline(60, 70, 85);
const QColor kFolderLight(250, 216, 118);
const QColor kFolderDark(222, 170, 50);
const QColor kDbLight(120, 170, 230);
const QColor kDbDark(45, 100, 175);
const QColor kDormantLight(200, 200, 200);
const QColor kDormantDark(130, 130, 130);
const QColor kWarning(240, 140, 20);

// A folder's back with its tab, down to `bottom`.
QPainterPath FolderOutline(double bottom)
{
    // The tab runs along y 3.5 from x 1.5 to 6, then slopes down to the back's top at y 5. Folder
    // closes the outline at 13.5 and NoStorage at 14.5.
    QPainterPath path;
    path.moveTo(1.5, 3.5);
    path.lineTo(6, 3.5);
    path.lineTo(7.5, 5);
    path.lineTo(14.5, 5);
    path.lineTo(14.5, bottom);
    path.lineTo(1.5, bottom);
    path.closeSubpath();
    return path;
}

void Folder(QPainter& p, bool open)
{
    // The dark back is drawn first and the gradient front over it.
    p.setPen(QPen(kFolderDark.darker(130), 0.8));
    p.setBrush(kFolderDark);
    p.drawPath(FolderOutline(13.5));
    QLinearGradient front(0, 6, 0, 14);
    front.setColorAt(0, kFolderLight);
    front.setColorAt(1, kFolderDark);
    p.setBrush(front);
    if (open) {
        // The open front is a leaning plate: 3.5 to 15.5 at its top and 1.5 to 13.5 at its foot.
        p.drawPolygon(QPolygonF({{3.5, 7}, {15.5, 7}, {13.5, 13.5}, {1.5, 13.5}}));
    } else {
        p.drawRect(QRectF(1.5, 6.5, 13, 7));
    }
}

// A database drum: the picture of a project.
void Drum(QPainter& p, const QColor& light, const QColor& dark)
{
    const QRectF body(2.5, 2.5, 10, 11);
    // Shading runs left to right: dark, light at 35%, then dark again, so the drum looks round.
    QLinearGradient g(body.left(), 0, body.right(), 0);
    g.setColorAt(0, dark);
    g.setColorAt(0.35, light);
    g.setColorAt(1, dark);
    p.setPen(QPen(dark.darker(140), 0.8));
    p.setBrush(g);
    QPainterPath path;
    // The outline goes down the left wall, along the lower half of a 3-high ellipse and up the
    // right wall. The lid ellipse drawn afterwards covers the open top.
    path.moveTo(body.left(), body.top() + 1.5);
    path.lineTo(body.left(), body.bottom() - 1.5);
    path.arcTo(QRectF(body.left(), body.bottom() - 3, body.width(), 3), 180, 180);
    path.lineTo(body.right(), body.top() + 1.5);
    path.closeSubpath();
    p.drawPath(path);
    p.setBrush(light.lighter(115));
    p.drawEllipse(QRectF(body.left(), body.top(), body.width(), 3));
    // The bands between the stored layers.
    p.setBrush(Qt::NoBrush);
    for (double y : {6.5, 9.5})
        p.drawArc(QRectF(body.left(), y - 1.5, body.width(), 3), 180 * 16, 180 * 16);
}

void WarningBadge(QPainter& p)
{
    p.setPen(QPen(kWarning.darker(150), 0.7));
    p.setBrush(kWarning);
    // The badge's triangle sits in the lower right, over the base picture.
    p.drawPolygon(QPolygonF({{12, 8.5}, {15.8, 15.3}, {8.2, 15.3}}));
    p.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 10.8), QPointF(12, 12.8));
    p.drawPoint(QPointF(12, 14.3));
}

void LinkBadge(QPainter& p)
{
    p.setBrush(Qt::NoBrush);
    // A wide white pass first and a thin dark pass over it outline the links against whatever
    // picture lies beneath.
    p.setPen(QPen(QColor(255, 255, 255), 3));
    p.drawRoundedRect(QRectF(8.2, 10.2, 4.6, 3), 1.5, 1.5);
    p.drawRoundedRect(QRectF(11.2, 12.2, 4.6, 3), 1.5, 1.5);
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    p.drawRoundedRect(QRectF(8.2, 10.2, 4.6, 3), 1.5, 1.5);
    p.drawRoundedRect(QRectF(11.2, 12.2, 4.6, 3), 1.5, 1.5);
}

void Storage(QPainter& p)
{
    QLinearGradient g(0, 4, 0, 13);
    g.setColorAt(0, QColor(225, 228, 234));
    g.setColorAt(1, QColor(160, 166, 178));
    p.setPen(QPen(kOutline, 0.8));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 8), 1.5, 1.5);
    p.setPen(QPen(kOutline, 0.8));
    p.drawLine(QPointF(3.5, 10.5), QPointF(9.5, 10.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 190, 80));
    p.drawEllipse(QRectF(11.3, 9.5, 2, 2));
}

// A surface task: electrodes along the ground over a pseudosection.
void SurfaceTask(QPainter& p)
{
    QLinearGradient g(0, 5, 0, 14);
    g.setColorAt(0, QColor(40, 90, 220));
    g.setColorAt(0.45, QColor(60, 200, 90));
    g.setColorAt(0.75, QColor(250, 210, 40));
    g.setColorAt(1, QColor(225, 60, 40));
    p.setPen(QPen(kOutline, 0.7));
    p.setBrush(g);
    // The pseudosection is an upside-down triangle shaded blue to red with depth, under the ground
    // line at y 3.5.
    p.drawPolygon(QPolygonF({{1.5, 5.5}, {14.5, 5.5}, {8, 14}}));
    p.setPen(QPen(kOutline, 1));
    p.drawLine(QPointF(0.5, 3.5), QPointF(15.5, 3.5));
    p.setPen(Qt::NoPen);
    p.setBrush(kOutline);
    for (double x : {2.0, 5.0, 8.0, 11.0, 14.0})
        p.drawRect(QRectF(x - 0.7, 1.5, 1.4, 2.5));
}

// A borehole task: electrodes down a hole below the ground line.
void BoreholeTask(QPainter& p)
{
    p.setPen(QPen(QColor(120, 85, 50), 1));
    p.setBrush(QColor(205, 170, 120));
    p.drawRect(QRectF(0.5, 3, 15, 12.5));
    p.setPen(QPen(QColor(70, 120, 40), 1.4));
    p.drawLine(QPointF(0.5, 3), QPointF(15.5, 3));
    p.setPen(QPen(kOutline, 2.2));
    p.drawLine(QPointF(8, 1), QPointF(8, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 60, 40));
    // Three electrodes go down the hole at y 5.5, 9 and 12.5.
    for (double y : {5.5, 9.0, 12.5})
        p.drawEllipse(QPointF(8, y), 1.5, 1.5);
}

void Instrument(QPainter& p, bool connected)
{
    QLinearGradient g(0, 3, 0, 14);
    g.setColorAt(0, QColor(250, 200, 70));
    g.setColorAt(1, QColor(210, 150, 20));
    p.setPen(QPen(QColor(120, 85, 10), 0.8));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1.5, 1.5);
    // The lid's display.
    p.setBrush(QColor(40, 55, 70));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(3.5, 6.5, 6, 3.5));
    // The handle.
    p.setPen(QPen(QColor(90, 90, 90), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(5.5, 4.5), QPointF(5.5, 2.5));
    p.drawLine(QPointF(5.5, 2.5), QPointF(10.5, 2.5));
    p.drawLine(QPointF(10.5, 2.5), QPointF(10.5, 4.5));
    // The link lamp.
    p.setPen(QPen(QColor(40, 40, 40), 0.6));
    // The lamp is green when connected and grey otherwise; the two instrument images differ only
    // here.
    p.setBrush(connected ? QColor(40, 210, 60) : QColor(175, 175, 175));
    p.drawEllipse(QPointF(12, 8.2), 1.6, 1.6);
}

// A storage folder that is not there: a dashed folder with a question mark.
void NoStorage(QPainter& p)
{
    p.setPen(QPen(QColor(110, 110, 110), 1, Qt::DashLine));
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(FolderOutline(14.5));
    QFont f = QApplication::font();
    f.setBold(true);
    // The pixel size is in grid units and is scaled with the painter, so at 32 pixels the question
    // mark is 22 pixels high.
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(QColor(205, 50, 30));
    p.drawText(QRectF(1.5, 4.5, 13, 10), Qt::AlignCenter, QStringLiteral("?"));
}

void Draw(QPainter& p, int index)
{
    switch (index) {
    case imgStorage:
        Storage(p);
        break;
    case imgFolder:
        Folder(p, false);
        break;
    case imgFolderOpen:
        Folder(p, true);
        break;
    case imgProjectLinked:
        Drum(p, kDbLight, kDbDark);
        LinkBadge(p);
        break;
    case imgProject:
        Drum(p, kDbLight, kDbDark);
        break;
    case imgProjectNeedsUpdate:
        Drum(p, kDbLight, kDbDark);
        WarningBadge(p);
        break;
    case imgProjectDormant:
        Drum(p, kDormantLight, kDormantDark);
        break;
    case imgProjectDormantNeedsUpdate:
        Drum(p, kDormantLight, kDormantDark);
        WarningBadge(p);
        break;
    case imgTask:
        SurfaceTask(p);
        break;
    case imgBoreholeTask:
        BoreholeTask(p);
        break;
    case imgInstrumentConnected:
        Instrument(p, true);
        break;
    case imgInstrument:
        Instrument(p, false);
        break;
    case imgNoStorage:
        NoStorage(p);
        break;
    // An unknown index draws nothing and leaves a transparent picture.
    default:
        break;
    }
}

QPixmap Render(int index, int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap's content is undefined, so it is cleared to transparent before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 16-unit grid onto the pixmap; for example, size 24 gives a scale of 1.5.
    p.scale(double(size) / kGrid, double(size) / kGrid);
    Draw(p, index);
    return pixmap;
}

}  // namespace

const QIcon& ExplorerImage(int index)
{
    // The lambda runs once, on the first call, and gives every index from 0 to kExplorerImageCount
    // - 1 three sizes.
    static const std::array<QIcon, kExplorerImageCount> icons = [] {
        std::array<QIcon, kExplorerImageCount> out;
        for (int i = 0; i < kExplorerImageCount; ++i) {
            for (int size : {16, 24, 32})
                out[std::size_t(i)].addPixmap(Render(i, size));
        }
        return out;
    }();
    static const QIcon none;
    // An index out of range gets an empty icon rather than reading past the array.
    return index >= 0 && index < kExplorerImageCount ? icons[std::size_t(index)] : none;
}

QPixmap ExplorerInfoPicture()
{
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32);
}

}  // namespace qv
