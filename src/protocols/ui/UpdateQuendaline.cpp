#include "protocols/ui/UpdateQuendaline.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "instrument/InternalInstrument.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/TextFile.h"
#include "model/UserDialogs.h"
#include "model/UserNotifier.h"
#include "model/ui/QtUserInteraction.h"
#include "model/ui/UiHelpers.h"
#include "protocols/UpdateRun.h"

namespace qv {
namespace {

QString Instruction(const std::string& text)
{
    // The texts break their lines with LF CR; one line feed is enough here.
    return QStr(text).replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
}

class MemoSink : public TUpdateLogSink {
public:
    explicit MemoSink(QPlainTextEdit* memo) : m_memo(memo) {}
    void List(std::string_view line) override { m_memo->appendPlainText(QStr(line)); }

private:
    QPlainTextEdit* m_memo;
};

void Pump()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QLineEdit* Field(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

}  // namespace

TfrmUpdateQuendaline::TfrmUpdateQuendaline(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmUpdateQuendaline"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    BuildControls();
    resize(794, 528);
}

TfrmUpdateQuendaline::~TfrmUpdateQuendaline()
{
    if (FcInstrument) {
        FcInstrument->Connector().KQError_verboseError = m_savedVerbose;
        FcInstrument->Connector().KQError_reportError = m_savedReport;
    }
}

void TfrmUpdateQuendaline::BuildControls()
{
    auto* left = new QVBoxLayout;
    grpInstrument = new QGroupBox(QStringLiteral("Instrument"), this);
    grpInstrument->setObjectName(QStringLiteral("grpInstrument"));
    auto* inst = new QFormLayout(grpInstrument);
    lblKQ = new QLabel(grpInstrument);
    lblKQ->setObjectName(QStringLiteral("lblKQ"));
    lblIPNumber = new QLabel(grpInstrument);
    lblIPNumber->setObjectName(QStringLiteral("lblIPNumber"));
    // The instrument names itself.
    for (QLabel* label : {lblKQ, lblIPNumber})
        label->setTextFormat(Qt::PlainText);
    inst->addRow(QStringLiteral("Serial:"), lblKQ);
    inst->addRow(QStringLiteral("IP-no:"), lblIPNumber);
    left->addWidget(grpInstrument);

    lblFile = new QLabel(QStringLiteral("Update Package &File:"), this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    edtFile = Field("edtFile", this);
    lblFile->setBuddy(edtFile);
    btnBrowse = new QPushButton(QStringLiteral("&..."), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setFixedWidth(32);
    btnBrowse->setDefault(true);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(edtFile, 1);
    fileRow->addWidget(btnBrowse);
    left->addWidget(lblFile);
    left->addLayout(fileRow);

    lblInstruction = new QLabel(this);
    lblInstruction->setObjectName(QStringLiteral("lblInstruction"));
    lblInstruction->setWordWrap(true);
    lblInstruction->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    left->addWidget(lblInstruction);

    pnlUpload = new QWidget(this);
    pnlUpload->setObjectName(QStringLiteral("pnlUpload"));
    auto* form = new QFormLayout(pnlUpload);
    form->setContentsMargins(0, 0, 0, 0);
    cboFTP = new QComboBox(pnlUpload);
    cboFTP->setObjectName(QStringLiteral("cboFTP"));
    edtIPAddress = Field("edtIPAddress", pnlUpload);
    edtPortNo = Field("edtPortNo", pnlUpload);
    edtUser = Field("edtUser", pnlUpload);
    edtPassword = Field("edtPassword", pnlUpload);
    edtFolder = Field("edtFolder", pnlUpload);
    edtConnString = Field("edtConnString", pnlUpload);
    imgInfo = new QLabel(pnlUpload);
    imgInfo->setObjectName(QStringLiteral("imgInfo"));
    imgInfo->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(20, 20));
    imgInfo->setToolTip(QStringLiteral(
        "The instrument sends its data to this server. Enter the parts one by one, or the whole connection "
        "string, such as sftp://user:password@10.0.0.2:22/~/data"));
    auto* ftpRow = new QHBoxLayout;
    ftpRow->addWidget(cboFTP, 1);
    ftpRow->addWidget(imgInfo);
    form->addRow(QStringLiteral("File Transfer Protocol:"), ftpRow);
    form->addRow(QStringLiteral("IP Address:"), edtIPAddress);
    form->addRow(QStringLiteral("Port Number:"), edtPortNo);
    form->addRow(QStringLiteral("User Name:"), edtUser);
    form->addRow(QStringLiteral("Password:"), edtPassword);
    form->addRow(QStringLiteral("Data Upload Folder:"), edtFolder);
    form->addRow(QStringLiteral("Complete Connection String:"), edtConnString);
    left->addWidget(pnlUpload);
    left->addStretch(1);

    btnExecute = new QPushButton(QStringLiteral("&Execute"), this);
    btnExecute->setObjectName(QStringLiteral("btnExecute"));
    btnExecute->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnExecute);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    left->addLayout(buttons);

    memLog = new QPlainTextEdit(this);
    memLog->setObjectName(QStringLiteral("memLog"));
    memLog->setReadOnly(true);
    memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    memLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memLog->setStyleSheet(QStringLiteral("background: white;"));

    // The instructions break their own lines: the left column is wide enough for them.
    auto* leftPanel = new QWidget(this);
    leftPanel->setLayout(left);
    left->setContentsMargins(0, 0, 0, 0);
    leftPanel->setMinimumWidth(400);
    auto* main = new QHBoxLayout(this);
    main->addWidget(leftPanel, 1);
    main->addWidget(memLog, 1);

    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    connect(btnExecute, &QPushButton::clicked, this, [this] { btnExecuteClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(edtFile, &QLineEdit::textEdited, this, [this](const QString& text) {
        // A typed path is the package the run uses.
        m_package = StdStr(text);
        btnExecute->setEnabled(!text.isEmpty());
    });
    for (QLineEdit* e : {edtIPAddress, edtPortNo, edtUser, edtPassword, edtFolder}) {
        connect(e, &QLineEdit::textChanged, this, [this] { FieldsChanged(); });
        connect(e, &QLineEdit::textEdited, this, [this] { UploadKeyUp(); });
    }
    connect(cboFTP, &QComboBox::currentTextChanged, this, [this] { FieldsChanged(); });
    connect(edtConnString, &QLineEdit::textChanged, this, [this] { ConnStringChanged(); });
    connect(edtConnString, &QLineEdit::textEdited, this, [this] { UploadKeyUp(); });
}

void TfrmUpdateQuendaline::setInstrument(TInternalInstrument* instrument)
{
    if (FcInstrument) {
        FcInstrument->Connector().KQError_verboseError = m_savedVerbose;
        FcInstrument->Connector().KQError_reportError = m_savedReport;
    }
    FcInstrument = instrument;
    if (!instrument)
        return;
    lblIPNumber->setText(QStr(instrument->IpNo()));
    lblKQ->setText(QStr(instrument->SerialNumber()));
    TKQComm& link = instrument->Connector();
    m_savedVerbose = link.KQError_verboseError;
    m_savedReport = link.KQError_reportError;
    link.KQError_verboseError = true;
    link.KQError_reportError = true;
}

void TfrmUpdateQuendaline::setInstruction(const std::string& text)
{
    lblInstruction->setText(Instruction(text));
}

void TfrmUpdateQuendaline::setActionBtnText(const std::string& text)
{
    btnExecute->setText(QStr(text));
}

void TfrmUpdateQuendaline::setPackageFile(const std::string& path)
{
    m_package = path;
    edtFile->setText(QStr(path));
}

void TfrmUpdateQuendaline::Apply(const TUpdateDialogConfig& c)
{
    setWindowTitle(QStr(c.Caption));
    setInstruction(c.Instruction);
    setActionBtnText(c.ActionBtnText);
    if (!c.PackageTypes.empty())
        setPackageTypes(c.PackageTypes);
    setEndText(c.EndText);
    setDefFolder(c.DefFolder);
    setSavePath(c.SavePath);
    setUpload(c.Upload);
    lblFile->setVisible(c.ShowFileControls);
    edtFile->setVisible(c.ShowFileControls);
    btnBrowse->setVisible(c.ShowFileControls);
    pnlUpload->setVisible(c.ShowUploadPanel);
    btnExecute->setEnabled(c.ExecuteEnabled);
    if (!c.PresetFile.empty())
        setPackageFile(c.PresetFile);
}

void TfrmUpdateQuendaline::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (btnBrowse->isVisibleTo(this))
        btnBrowse->setFocus();
    else if (pnlUpload->isVisibleTo(this))
        edtIPAddress->setFocus();
    else
        btnClose->setFocus();
    memLog->clear();
    if (FbUpload) {
        m_guard = true;
        cboFTP->clear();
        cboFTP->addItems({QStringLiteral("SFTP"), QStringLiteral("FTP")});
        cboFTP->setCurrentIndex(0);
        m_guard = false;
        if (FcInstrument && FcInstrument->HasUploadFile())
            edtConnString->setText(QStr(FcInstrument->UploadString()));
        else
            FieldsChanged();
        // Empty fields here are not the instrument's when its file could not
        // be read; said once the dialog is on screen, not again after a restore.
        if (FcInstrument && !FcInstrument->UploadFileUnread().empty() && !event->spontaneous())
            QTimer::singleShot(0, this, [why = FcInstrument->UploadFileUnread()] {
                Notifier().Warning("The data upload information on the instrument could not be read: " + why +
                                   ".\n\nWhat is sent replaces the information stored there.");
            });
    }
}

TDataUploadFields TfrmUpdateQuendaline::uploadFields() const
{
    TDataUploadFields f;
    f.Kind = StdStr(cboFTP->currentText());
    f.IPAddress = StdStr(edtIPAddress->text());
    f.PortNo = StdStr(edtPortNo->text());
    f.User = StdStr(edtUser->text());
    f.Password = StdStr(edtPassword->text());
    f.Folder = StdStr(edtFolder->text());
    return f;
}

void TfrmUpdateQuendaline::FieldsChanged()
{
    if (m_guard)
        return;
    m_guard = true;
    edtConnString->setText(QStr(BuildConnectionString(uploadFields())));
    m_guard = false;
}

void TfrmUpdateQuendaline::ConnStringChanged()
{
    if (m_guard)
        return;
    m_guard = true;
    TDataUploadFields f = uploadFields();
    DeComposeConnString(StdStr(edtConnString->text()), f);
    cboFTP->setCurrentText(QStr(f.Kind));
    edtIPAddress->setText(QStr(f.IPAddress));
    edtPortNo->setText(QStr(f.PortNo));
    edtUser->setText(QStr(f.User));
    edtPassword->setText(QStr(f.Password));
    edtFolder->setText(QStr(f.Folder));
    m_guard = false;
}

void TfrmUpdateQuendaline::UploadKeyUp()
{
    btnExecute->setEnabled(UploadFieldsReady(uploadFields(), StdStr(edtConnString->text())));
}

void TfrmUpdateQuendaline::btnBrowseClick()
{
    TFileDialogRequest r;
    r.Caption = "Open";
    r.Filter = m_packageTypes;
    r.DefaultExt = "tar";
    if (!FsDefFolder.empty())
        r.InitialDir = FsDefFolder;
    else if (HasAppIni() && !AppIni().UpdateDir().empty())
        r.InitialDir = AppIni().UpdateDir();
    auto chosen = Dialogs().OpenFile(r);
    if (!chosen) {
        btnExecute->setEnabled(false);
        return;
    }
    m_package = *chosen;
    if (FbSavePath && HasAppIni()) {
        try {
            AppIni().SetUpdateDir(std::filesystem::path(*chosen).parent_path().string());
        } catch (const std::exception& e) {
            AppErrors().Add(eErrorDirFile, eErrSevWarning, e.what(), std::string(UpdateModule), "btnBrowseClick");
        }
    }
    edtFile->setText(FitTextWithEllipsis(QStr(*chosen), edtFile->width() - 8, edtFile->font()));
    btnExecute->setEnabled(true);
    btnExecute->setFocus();
}

void TfrmUpdateQuendaline::EnableButtons(bool on)
{
    btnExecute->setEnabled(on);
    btnClose->setEnabled(on);
}

void TfrmUpdateQuendaline::btnExecuteClick()
{
    if (m_running)
        return;
    m_running = true;
    try {
        if (FbUpload)
            RunDataUpload();
        else
            RunPackage();
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), std::string(UpdateModule), "btnExecuteClick", e);
        Notifier().Error(e.what());
    }
    EnableButtons(true);
    btnClose->setFocus();
    m_running = false;
}

void TfrmUpdateQuendaline::RunPackage()
{
    const std::filesystem::path package(m_package);
    std::error_code ec;
    if (m_package.empty() || !std::filesystem::is_regular_file(package, ec)) {
        Notifier().Error("The package file \"" + m_package + "\" does not exist.");
        return;
    }
    if (!FcInstrument)
        return;
    BusyCursor busy;
    EnableButtons(false);
    MemoSink sink(memLog);
    TInstrumentUpdateTarget target(*FcInstrument, Pump);
    TUpdateRun run(target, sink, Pump);
    std::filesystem::path log = package;
    log.replace_extension(".log");
    run.OpenLog(log);
    run.RunPackage(package, FsEndText);
    Pump();
}

void TfrmUpdateQuendaline::RunDataUpload()
{
    if (!FcInstrument)
        return;
    BusyCursor busy;
    EnableButtons(false);
    const std::filesystem::path folder =
        HasAppIni() ? std::filesystem::path(AppIni().ErrorLog()).parent_path() : std::filesystem::path();
    MemoSink sink(memLog);
    TInstrumentUpdateTarget target(*FcInstrument, Pump);
    TUpdateRun run(target, sink, Pump);
    run.OpenLog(folder / "DataUpload.log");
    const TDataUploadFields fields = uploadFields();
    std::string composed = StdStr(edtConnString->text());
    if (composed.empty())
        composed = BuildConnectionString(fields);
    run.SendDataUpload(composed, MaskedConnectionString(fields), folder / "DataUpload.txt", FsEndText);
    Pump();
}

void TfrmUpdateQuendaline::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmUpdateQuendaline::reject()
{
    if (!m_running)
        QDialog::reject();
}

}  // namespace qv
