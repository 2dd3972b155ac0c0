/*
 * Tests the Qt user interaction. QtNameFilters turns "description|patterns" pairs into Qt name
 * filters and adds case variants of each pattern. TQtUserInteraction installs itself as Notifier
 * and Dialogs for its lifetime, then the defaults return. Its message boxes show outside texts as
 * written and let them be selected. Each modal box is answered by a zero-delay timer queued before
 * the call that opens it, which fires once the box's event loop runs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "model/ui/QtUserInteraction.h"
#include "support/ShownText.h"

namespace qv {
namespace {

TEST(QtNameFilters, PatternsMatchEitherCaseAndDescriptionsKeepTheirWords)
{
    // Pairs are split at '|'; "*.tar" gains "*.TAR", while "*.*" has no case to vary and stays as
    // it is.
    QStringList f = QtNameFilters("KQ Update Package (*.tar)|*.tar|All Files|*.*");
    ASSERT_EQ(f.size(), 2);
    EXPECT_EQ(f[0].toStdString(), "KQ Update Package (*.tar *.TAR)");
    EXPECT_EQ(f[1].toStdString(), "All Files (*.*)");
    // The trailing item has no pattern part and is dropped; a mixed-case pattern gains both lower
    // and upper forms.
    f = QtNameFilters("Databases|*.db;*.Quendaline| broken");
    ASSERT_EQ(f.size(), 1);
    EXPECT_EQ(f[0].toStdString(), "Databases (*.db *.DB *.Quendaline *.quendaline *.QUENDALINE)");
}

TEST(QtUserInteraction, InstallsItselfAndRestoresTheDefaultsWhenGone)
{
    {
        TQtUserInteraction ui;
        EXPECT_EQ(&Notifier(), static_cast<UserNotifier*>(&ui));
        EXPECT_EQ(&Dialogs(), static_cast<UserDialogs*>(&ui));
    }
    // Once ui is gone, Dialogs() is the default again, and its InputText gives no value.
    EXPECT_FALSE(Dialogs().InputText("c", "p", "i").has_value());
}

// Answers the message box that is about to open with `button`, noting what it shows.
void AnswerNextBox(QMessageBox::StandardButton button, QString& shown)
{
    // Clicks the first visible message box found; it must be queued before Show or Ask, because
    // those block until the box closes.
    QTimer::singleShot(0, [button, &shown] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            // ShownText reads the text according to the box's format, so text taken as markup
            // would not match the input.
            shown = test::ShownText(box->text(), box->textFormat());
            box->button(button)->click();
            return;
        }
    });
}

TEST(QtUserInteraction, MessagesAndQuestionsShowTextsFromOutsideAsWritten)
{
    TQtUserInteraction ui;
    // Each text must reach both a message and a question box unchanged.
    for (const char* text : test::kMarkupTexts) {
        SCOPED_TRACE(text);
        QString shown;
        AnswerNextBox(QMessageBox::Close, shown);
        ui.Show(TMessageKind::mkError, text);
        EXPECT_EQ(shown.toStdString(), text);

        shown.clear();
        AnswerNextBox(QMessageBox::Yes, shown);
        EXPECT_EQ(ui.Ask(text, true), TAnswer::aYes);
        EXPECT_EQ(shown.toStdString(), text);
    }
}

TEST(QtUserInteraction, AMessageCanBeSelectedToCopyAnAddressOrPath)
{
    TQtUserInteraction ui;
    Qt::TextInteractionFlags flags;
    // Queued before AnswerNextBox's timer, so it reads the label's flags while the box is still
    // open.
    QTimer::singleShot(0, [&flags] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                    flags = label->textInteractionFlags();
    });
    QString shown;
    AnswerNextBox(QMessageBox::Close, shown);
    const std::string text = "The map could not be opened in a web browser. Its address is:\nhttps://example.org/maps";
    ui.Show(TMessageKind::mkWarning, text);
    EXPECT_EQ(shown.toStdString(), text);
    EXPECT_TRUE(flags.testFlag(Qt::TextSelectableByMouse));
}

}  // namespace
}  // namespace qv
