#pragma once
// The edits of a section diagram's titles, direction labels and axis limits,
// which the pseudosection view's panel and its settings dialog both carry.

#include <QString>

#include "views/logic/PseudoSectionCalc.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

namespace qv {

// `w` with the name tests find it by.
template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QString::fromUtf8(name));
    return w;
}

// A picker of the compass directions ("", "N", "S", ... "SE"); `freeText`
// takes other texts too.
QComboBox* MakeDirectionCombo(QWidget* parent, const char* name, bool freeText);

struct TSectionPropertyEdits {
    QLineEdit* Title = nullptr;
    QLineEdit* SubTitle = nullptr;
    QComboBox* DirectionLeft = nullptr;
    QComboBox* DirectionRight = nullptr;
    QLineEdit* DirectionTextSize = nullptr;
    QCheckBox* DirectionsVisible = nullptr;
    QLineEdit* XMin = nullptr;
    QLineEdit* XMax = nullptr;
    QLineEdit* YMin = nullptr;
    QLineEdit* YMax = nullptr;
    QLineEdit* LabelIntervalX = nullptr;
    QLineEdit* LabelIntervalY = nullptr;
    QLineEdit* VerticalExaggeration = nullptr;
    QLineEdit* LabelSize = nullptr;

    // The edits' texts into `fields` (the unit captions are left alone).
    void Read(TSectionPropertyFields& fields) const;
    // The fields into the edits, without their change signals.
    void Show(const TSectionPropertyFields& fields) const;
    // Limit edits of an axis whose "Auto" box is checked take no input.
    void EnableLimits(bool autoX, bool autoY) const;
};

}  // namespace qv
