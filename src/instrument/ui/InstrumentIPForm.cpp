/*
 * Builds the connect dialog from a label, an editable address combo and two buttons, and fills the
 * field from the settings when a settings object exists. Connect runs ValidateIP: when the text
 * validates, the returned address goes back into the field and the dialog is accepted; otherwise
 * it is rejected. Cancel rejects. After an accepted exec, callers read the result through
 * IPAddress.
 */
#include "instrument/ui/InstrumentIPForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "instrument/InstrumentIP.h"
#include "model/AppIni.h"
#include "model/ui/QtUserInteraction.h"

namespace qv {

TInstrumentIPForm::TInstrumentIPForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("TInstrumentIPForm");
    setWindowTitle("Connect instrument");
    // With CustomizeWindowHint only the hints named here apply, so the title bar shows no system
    // buttons and the two push buttons end the dialog.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);

    lblInfo = new QLabel("Choose or enter instrument IP address:", this);
    lblInfo->setObjectName("lblInfo");
    lblInfo->setWordWrap(true);
    cboIPAddress = new QComboBox(this);
    cboIPAddress->setObjectName("cboIPAddress");
    cboIPAddress->setEditable(true);
    // Typed text stays in the edit field and is never added to the list, which holds just the one
    // empty item added next.
    cboIPAddress->setInsertPolicy(QComboBox::NoInsert);
    cboIPAddress->addItem(QString());
    btnConnect = new QPushButton("Connect", this);
    btnConnect->setObjectName("btnConnect");
    btnConnect->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnConnect);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo);
    layout->addWidget(cboIPAddress);
    layout->addLayout(buttons);
    setMinimumSize(172, 101);

    // Enter in the address field presses the default button.
    connect(btnConnect, &QPushButton::clicked, this, &TInstrumentIPForm::ValidateIP);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // AppIni() would throw without a settings object, so the field starts empty in that case.
    if (HasAppIni())
        SetIPAddress(AppIni().RecUsedIPNo());
}

std::string TInstrumentIPForm::IPAddress() const { return StdStr(cboIPAddress->currentText().trimmed()); }

void TInstrumentIPForm::SetIPAddress(const std::string& address) { cboIPAddress->setEditText(QStr(address)); }

void TInstrumentIPForm::ValidateIP()
{
    // The untrimmed text goes to the check, and its result replaces the field before accepting.
    if (const auto address = qv::ValidateIP(StdStr(cboIPAddress->currentText()))) {
        SetIPAddress(*address);
        accept();
    } else {
        reject();
    }
}

}  // namespace qv
