/*
 * Moves a section diagram's title, direction and axis-limit texts between a TSectionPropertyFields
 * record and its widgets. Read copies each widget's text or check state into the record. Show
 * writes the record back, touching a line edit only when its text differs and blocking the signals
 * of the check box and combos. EnableLimits then locks the limit edits of each automatic axis.
 * Every widget pointer must be set first, since none is checked for null.
 */
#include "views/PseudoSectionPropertyEdits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>

#include "model/ui/QtUserInteraction.h"

namespace qv {

namespace {

// Writing only a changed text leaves the caret, selection and undo history of an edit the user is
// in untouched.
void SetText(QLineEdit* edit, const std::string& text)
{
    const QString q = QStr(text);
    if (edit->text() != q)
        edit->setText(q);
}

void ShowDirection(QComboBox* combo, const std::string& text)
{
    // While the blocker lives, moving the combo fires none of its change handlers.
    const QSignalBlocker block(combo);
    // A free-text combo keeps any text as typed, e.g. "NNE" stays "NNE".
    if (combo->isEditable())
        combo->setCurrentText(QStr(text));
    else
        // Only the listed directions are taken; anything else shows as none.
        combo->setCurrentIndex(std::max(combo->findText(QStr(text)), 0));
}

}  // namespace

// Item 0 is the empty text, so index 0 means no direction and is where a non-editable combo falls
// back.
QComboBox* MakeDirectionCombo(QWidget* parent, const char* name, bool freeText)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromUtf8(name));
    for (const char* d : {"", "N", "S", "W", "E", "NW", "NE", "SW", "SE"})
        c->addItem(QString::fromUtf8(d));
    c->setEditable(freeText);
    return c;
}

// Texts are copied verbatim with no parsing, so numbers stay strings until the logic reads them.
void TSectionPropertyEdits::Read(TSectionPropertyFields& f) const
{
    f.Title = StdStr(Title->text());
    f.SubTitle = StdStr(SubTitle->text());
    f.DirectionsVisible = DirectionsVisible->isChecked();
    f.DirectionLeft = StdStr(DirectionLeft->currentText());
    f.DirectionRight = StdStr(DirectionRight->currentText());
    f.DirectionTextSize = StdStr(DirectionTextSize->text());
    f.XMin = StdStr(XMin->text());
    f.XMax = StdStr(XMax->text());
    f.YMin = StdStr(YMin->text());
    f.YMax = StdStr(YMax->text());
    f.LabelIntervalX = StdStr(LabelIntervalX->text());
    f.LabelIntervalY = StdStr(LabelIntervalY->text());
    f.VerticalExaggeration = StdStr(VerticalExaggeration->text());
    f.LabelSize = StdStr(LabelSize->text());
}

void TSectionPropertyEdits::Show(const TSectionPropertyFields& f) const
{
    SetText(Title, f.Title);
    SetText(SubTitle, f.SubTitle);
    {
        const QSignalBlocker block(DirectionsVisible);
        DirectionsVisible->setChecked(f.DirectionsVisible);
    }
    ShowDirection(DirectionLeft, f.DirectionLeft);
    ShowDirection(DirectionRight, f.DirectionRight);
    SetText(DirectionTextSize, f.DirectionTextSize);
    SetText(XMin, f.XMin);
    SetText(XMax, f.XMax);
    SetText(YMin, f.YMin);
    SetText(YMax, f.YMax);
    SetText(LabelIntervalX, f.LabelIntervalX);
    SetText(LabelIntervalY, f.LabelIntervalY);
    SetText(VerticalExaggeration, f.VerticalExaggeration);
    SetText(LabelSize, f.LabelSize);
}

// Only the enabled state changes; a disabled edit keeps its text.
void TSectionPropertyEdits::EnableLimits(bool autoX, bool autoY) const
{
    XMin->setEnabled(!autoX);
    XMax->setEnabled(!autoX);
    YMin->setEnabled(!autoY);
    YMax->setEnabled(!autoY);
}

}  // namespace qv
