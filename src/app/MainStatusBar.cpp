/*
 * Builds the main window's status bar from three permanent widgets: a centred percentage label, a
 * progress bar that starts hidden, and a message label that stretches. Each StatusBarView call is
 * passed straight to one of these widgets. The constructor takes the first two panels' widths from
 * the controller's constants, and SetPanelWidths can change them later.
 */
#include "app/MainStatusBar.h"

#include <QLabel>
#include <QProgressBar>

#include "model/ui/QtUserInteraction.h"

namespace qv {

TMainStatusBar::TMainStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("statusBar"));
    setSizeGripEnabled(true);
    m_percent = new QLabel(this);
    m_percent->setObjectName(QStringLiteral("statusPercent"));
    m_percent->setAlignment(Qt::AlignCenter);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("statusProgress"));
    m_bar->setTextVisible(false);
    m_bar->setMaximumHeight(14);
    // The bar stays hidden until SetBarVisible(true) is called; while hidden it takes no space, so
    // the message label gets that width.
    m_bar->setVisible(false);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("statusMessage"));
    m_message->setTextFormat(Qt::PlainText);
    // Without this, a QLabel's minimum width is the width of its text. A minimum of 1 lets a long
    // message shrink and be cut off instead of pushing the window wider.
    m_message->setMinimumWidth(1);
    // Permanent widgets are never covered by temporary status tips.
    addPermanentWidget(m_percent);
    addPermanentWidget(m_bar);
    // Stretch 1 gives all the width left over to the message label, while the percentage and bar
    // panels keep the fixed widths set below.
    addPermanentWidget(m_message, 1);
    SetPanelWidths(TStatusBarControllerClass::PercentPanelWidth, TStatusBarControllerClass::BarPanelWidth);
}

void TMainStatusBar::SetPanelWidths(int percentPanel, int barPanel)
{
    m_percent->setFixedWidth(percentPanel);
    m_bar->setFixedWidth(barPanel);
}

void TMainStatusBar::SetPercentText(std::string_view text)
{
    m_percent->setText(QStr(text));
}

void TMainStatusBar::SetMessageText(std::string_view text)
{
    m_message->setText(QStr(text));
}

void TMainStatusBar::SetBarVisible(bool visible)
{
    m_bar->setVisible(visible);
}

void TMainStatusBar::SetBarRange(int minimum, int maximum)
{
    m_bar->setRange(minimum, maximum);
}

void TMainStatusBar::SetBarPosition(int position)
{
    m_bar->setValue(position);
}

QString TMainStatusBar::messageText() const
{
    return m_message->text();
}

}  // namespace qv
