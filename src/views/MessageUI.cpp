/*
 * Builds the message window by hand: a list and a Close button that layOut places from
 * MessageLayout instead of a Qt layout. When the window is shown with lines in it, showEvent
 * measures the widest line and the total line height in the list's font. It asks MessageClientSize
 * for a client size that fits the screen's available area less the window frame, then resizes and
 * centres the window. While FbSetUp is set, done and closeEvent refuse to close; otherwise a close
 * empties the list, so the next AddText calls start a fresh message.
 */
#include "views/MessageUI.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include "model/ui/QtUserInteraction.h"
#include "views/logic/MessageWindowLayout.h"

namespace qv {

TMessageUI::TMessageUI(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("TMessageUI");
    setModal(false);
    setSizeGripEnabled(false);
    lstText = new QListWidget(this);
    lstText->setObjectName("lstText");
    // Courier New where it exists; fontconfig maps it to a metric twin otherwise.
    QFont font("Courier New");
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(13);
    lstText->setFont(font);
    lstText->setFocusPolicy(Qt::NoFocus);
    lstText->setSelectionMode(QAbstractItemView::SingleSelection);
    QPalette palette = lstText->palette();
    // The list's background takes the button colour, so the text reads as a panel rather than an
    // input field.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    lstText->setPalette(palette);
    btnClose = new QPushButton("&Close", this);
    btnClose->setObjectName("btnClose");
    btnClose->setDefault(true);
    // The button goes through close(), so closeEvent's set-up guard holds for it too.
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    resize(525, 396);
}

TMessageUI::~TMessageUI() = default;

void TMessageUI::AddText(const std::string& line)
{
    lstText->addItem(QStr(line));
}

void TMessageUI::done(int result)
{
    // A set-up window ignores accept and reject as well, and keeps its lines.
    if (FbSetUp)
        return;
    lstText->clear();
    QDialog::done(result);
}

void TMessageUI::closeEvent(QCloseEvent* event)
{
    if (FbSetUp) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
    // Clears only on an accepted close, so a refused close keeps the text.
    if (event->isAccepted())
        lstText->clear();
}

void TMessageUI::keyPressEvent(QKeyEvent* event)
{
    // Return, Enter and Escape all go through close(), so the set-up guard in closeEvent applies
    // to them as well.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMessageUI::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (lstText->count() == 0)
        return;  // an empty list keeps the size the window had
    const QFontMetrics metrics(lstText->font());
    int widest = 0;
    for (int i = 0; i < lstText->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(lstText->item(i)->text()));
    TPixelSize available;
    if (QScreen* s = screen()) {
        available = {s->availableGeometry().width(), s->availableGeometry().height()};
        // Takes off the title bar and borders, so the client size handed to MessageClientSize
        // leaves room for the frame.
        available.Width -= frameGeometry().width() - width();
        available.Height -= frameGeometry().height() - height();
    }
    const TPixelSize client = MessageClientSize(widest, lstText->count() * metrics.height(), available);
    resize(client.Width, client.Height);
    // Centres the window's own rectangle on the screen's available area.
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    layOut();
}

void TMessageUI::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layOut();
}

void TMessageUI::layOut()
{
    // The button is at least 75 pixels wide and always 25 high.
    const int buttonWidth = std::max(btnClose->sizeHint().width(), 75);
    const TMessageLayout layout = MessageLayout({width(), height()}, buttonWidth);
    lstText->setGeometry(kMessageMargin, kMessageMargin, layout.ListWidth, layout.ListHeight);
    btnClose->setGeometry(layout.ButtonLeft, layout.ButtonTop, buttonWidth, 25);
}

}  // namespace qv
