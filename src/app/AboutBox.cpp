/*
 * Builds the fixed-size, 387 by 271 About dialog. The brand page shared with the splash holds the
 * product name and version, and one Close button is centred below it.
 */
#include "app/AboutBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppInfo.h"
#include "app/Splash.h"

namespace qv {

TfrmAboutBox::TfrmAboutBox(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmAboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(387, 271);
    QVBoxLayout* layout = BuildBrandPage(this, ProductName(), FileVersion());
    btnOk = new QPushButton(QStringLiteral("Close"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    // Close is the default button and rejects the dialog, the same outcome as Esc, so the dialog
    // has only one result.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::reject);  // Esc closes it too

    layout->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

}  // namespace qv
