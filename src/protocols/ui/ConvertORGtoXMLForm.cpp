/*
 * Builds the window that turns an ORG protocol file into an XML protocol file. The constructor
 * creates a visible output log, a hidden input log and three hidden checkboxes with fixed states.
 * `showEvent` queues an information note each time a show event arrives. Start asks for the input
 * and output paths and runs the converter with only those two paths. It puts `Log` in the visible
 * memo and `HiddenLog` in the hidden one, then shows the messages.
 */
#include "protocols/ui/ConvertORGtoXMLForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "model/AppIni.h"
#include "model/UserDialogs.h"
#include "model/UserNotifier.h"
#include "protocols/ORGConverter.h"

namespace qv {

// The embedded newlines become line breaks in the information box.
const char* const ORGConversionNote =
    "NOTE:\nThis conversion routine can be used for single channel or four channel ORG\nprotocol files. It assumes "
    "the same number of channels on each input line. \nIf all channels are not used the remaining electrode numbers "
    "must be \nentered as zero.\nIn order to make use of the multi-channel capability measurements using the\nsame "
    "transmitter electrode pair should follow immediately after each other.\nGiven that the measurements are "
    "written in the right order a single channel\nORG file will thus convert into a multi-channel XML protocol file.";

TfrmConvertORGtoXML::TfrmConvertORGtoXML(QWidget* parent)
    : TConverterWindow(parent, "frmConvertORGtoXML",
                       "Convert Ombe Imaging System ORG Protocol File to XML-format Measuring Sequence File", "btnRun")
{
    memOutputProtocol = new QPlainTextEdit(this);
    memOutputProtocol->setObjectName(QStringLiteral("memOutputProtocol"));
    memOutputProtocol->setReadOnly(true);
    memOutputProtocol->setLineWrapMode(QPlainTextEdit::NoWrap);
    memInputProtocol = new QPlainTextEdit(this);
    memInputProtocol->setObjectName(QStringLiteral("memInputProtocol"));
    memInputProtocol->setReadOnly(true);
    // This memo is filled by Start from `HiddenLog` but never shown or placed in a layout.
    memInputProtocol->hide();
    // Options of the old tool that never change: XML is always written.
    const struct {
        const char* name;
        const char* text;
        bool checked;
    } options[] = {{"chbXMLformat", "XML format", true},
                   {"chbReadLineComments", "Read Comments on Protocol Lines", false},
                   {"chbSQLformat", "SQL format", true}};
    // Each box is parented to the window, so it lives as long as the window and can be found by
    // object name. It is hidden, left out of the layout, and Start does not read it.
    for (const auto& o : options) {
        auto* box = new QCheckBox(QString::fromUtf8(o.text), this);
        box->setObjectName(QString::fromLatin1(o.name));
        box->setChecked(o.checked);
        box->hide();
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(startButton());
    buttons->addWidget(quitButton());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memOutputProtocol, 1);
    layout->addLayout(buttons);
    layout->addWidget(DateLabel());
    resize(640, 480);
}

void TfrmConvertORGtoXML::showEvent(QShowEvent* event)
{
    // The base handler runs first, then the note is queued.
    TConverterWindow::showEvent(event);
    // After the window is on the screen, so the note stands over it.
    QTimer::singleShot(0, this, [] { Notifier().Information(ORGConversionNote); });
}

void TfrmConvertORGtoXML::Start()
{
    TFileDialogRequest open;
    open.Filter = "Ombe Imaging System protocol file|*.org";
    open.DefaultExt = "org";
    const auto org = Dialogs().OpenFile(open);
    if (!org)
        return;
    const std::string protocols = HasAppIni() ? AppIni().SpreadAndProtocolsDir() : std::string();
    // Only the file name is kept, because the output goes to the protocols folder, not beside the
    // input.
    const std::string name = std::filesystem::path(*org).filename().string();
    TFileDialogRequest save;
    save.Filter = "Ombe Imaging System protocol file|*.xml";
    save.DefaultExt = "xml";
    save.InitialDir = protocols;
    // The name is cut at its first dot. For example, "line.1.org" becomes "line.xml", and a name
    // with no dot is kept whole because `find` returns npos. With no protocols folder the
    // suggestion is just the bare file name.
    save.FileName = (std::filesystem::path(protocols) / (name.substr(0, name.find('.')) + ".xml")).string();
    const auto xml = Dialogs().SaveFile(save);
    if (!xml)
        return;
    TORGConversion options;
    options.OrgFile = *org;
    options.ProtocolFile = *xml;
    memOutputProtocol->clear();
    // Both logs are cleared before the run, so a throwing conversion leaves neither showing the
    // previous run.
    memInputProtocol->clear();
    const TORGConversionResult result = ConvertORGtoXML(options);
    ShowLines(memOutputProtocol, result.Log);
    // The hidden memo still receives its log, so it holds the input echo of the last run.
    ShowLines(memInputProtocol, result.HiddenLog);
    ShowMessages(result.Messages);
}

}  // namespace qv
