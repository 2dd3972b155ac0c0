#pragma once
// Whether a chart draws a text as written: Qt Charts draws titles from markup,
// so what shows is the text its items hold after layout.

#include <QApplication>
#include <QChart>
#include <QGraphicsScene>
#include <QGraphicsTextItem>

namespace qv::test {

inline bool ChartShowsText(QChart* chart, const QString& text)
{
    QApplication::processEvents();  // the title is laid out, and its text set, on the next pass
    if (!chart->scene())
        return false;
    for (QGraphicsItem* item : chart->scene()->items()) {
        const auto* shown = dynamic_cast<const QGraphicsTextItem*>(item);
        if (shown && shown->isVisible() && shown->toPlainText().contains(text))
            return true;
    }
    return false;
}

}  // namespace qv::test
