/*
 * Builds the window that turns an ADR address file, a first-electrode coordinate and a borehole
 * flag into a spread XML file. The constructor puts a read-only log on the left and, on the right,
 * three coordinate boxes, the borehole checkbox and the base class's Start and Close buttons.
 * Start runs when the inherited Start button is clicked. It asks for the input and output paths,
 * copies the widget values into a `TADRConversion`, runs the converter and shows its log and
 * messages. The widgets hold their values between runs and are read only when Start runs.
 */
#include "protocols/ui/ConvertADRtoXMLForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>

#include "model/AppIni.h"
#include "model/UserDialogs.h"
#include "protocols/ADRConverter.h"

namespace qv {

namespace {

// A spin box that accepts the whole int range, so any whole coordinate, negative or positive, can
// be entered. It starts at zero and is owned by `parent`.
QSpinBox* CoordinateBox(QWidget* parent, const char* name)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(INT_MIN, INT_MAX);
    box->setValue(0);
    return box;
}

}  // namespace

TfrmConvertADRtoXML::TfrmConvertADRtoXML(QWidget* parent)
    : TConverterWindow(parent, "frmConvertADRtoXML",
                       "Convert Ombe Imaging System Address File to Spread Description in XML-format", "btnStart")
{
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // No wrapping, so each log line stays on one row and column-aligned output keeps its shape.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    gbxFirstElectrodeCoord = new QGroupBox(QStringLiteral("First electrode coordinate"), this);
    gbxFirstElectrodeCoord->setObjectName(QStringLiteral("gbxFirstElectrodeCoord"));
    sedX0 = CoordinateBox(gbxFirstElectrodeCoord, "sedX0");
    sedY0 = CoordinateBox(gbxFirstElectrodeCoord, "sedY0");
    sedZ0 = CoordinateBox(gbxFirstElectrodeCoord, "sedZ0");
    auto* coordinates = new QFormLayout(gbxFirstElectrodeCoord);
    coordinates->addRow(QStringLiteral("X"), sedX0);
    coordinates->addRow(QStringLiteral("Y"), sedY0);
    coordinates->addRow(QStringLiteral("Z"), sedZ0);
    chbBoreholeArray = new QCheckBox(QStringLiteral("Borehole Array"), this);
    chbBoreholeArray->setObjectName(QStringLiteral("chbBoreholeArray"));

    auto* side = new QVBoxLayout;
    side->addWidget(gbxFirstElectrodeCoord);
    side->addWidget(chbBoreholeArray);
    side->addStretch();
    // These buttons are created and wired by `TConverterWindow`; this window only places them in
    // its layout.
    side->addWidget(startButton());
    side->addWidget(quitButton());
    auto* top = new QHBoxLayout;
    // Stretch factor 1 gives the log all the spare width, and the side column keeps its natural
    // size.
    top->addWidget(Memo1, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(DateLabel());
    resize(640, 420);
}

void TfrmConvertADRtoXML::Start()
{
    TFileDialogRequest open;
    open.Filter = "Ombe Imaging System address file|*.adr";
    open.DefaultExt = "adr";
    // An empty result means the user cancelled, and then nothing else happens.
    const auto adr = Dialogs().OpenFile(open);
    if (!adr)
        return;
    // Without an ini the folder is empty, so the save dialog gets no initial folder.
    const std::string protocols = HasAppIni() ? AppIni().SpreadAndProtocolsDir() : std::string();
    TFileDialogRequest save;
    save.Filter = "Quendaline KQ address file|*.xml";
    save.DefaultExt = "xml";
    save.InitialDir = protocols;
    // The suggested output name is built from the protocols folder and the chosen ADR path.
    save.FileName = ProposedOutputFile(protocols, *adr).string();
    const auto xml = Dialogs().SaveFile(save);
    if (!xml)
        return;
    TADRConversion options;
    options.AdrFile = *adr;
    options.SpreadFile = *xml;
    options.X0 = sedX0->value();
    options.Y0 = sedY0->value();
    options.Z0 = sedZ0->value();
    options.Borehole = chbBoreholeArray->isChecked();
    // The log is cleared before converting. If `ConvertADRtoXML` throws, the base class reports
    // the exception and the previous run's log is already gone.
    Memo1->clear();
    const TConversionResult result = ConvertADRtoXML(options);
    ShowLines(Memo1, result.Log);
    // The log is filled first so it is already visible behind any message boxes.
    ShowMessages(result.Messages);
}

}  // namespace qv
