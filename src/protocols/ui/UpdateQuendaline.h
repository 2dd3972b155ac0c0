#pragma once
// The modal dialog that installs an update package on an instrument, enables
// transmitter updating, or stores the instrument's data-upload connection
// string. The caller configures it (`Apply`) and shows it; the runs live in
// `TUpdateRun`.

#include <QDialog>
#include <string>

#include "protocols/DataUploadString.h"
#include "protocols/UpdateDialogLogic.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace qv {

class TInternalInstrument;

class TfrmUpdateQuendaline : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUpdateQuendaline(QWidget* parent = nullptr);
    ~TfrmUpdateQuendaline() override;

    // Shows the instrument's address and serial number and turns the link's
    // error reports on until the dialog goes.
    void setInstrument(TInternalInstrument* instrument);
    void setInstruction(const std::string& text);
    void setActionBtnText(const std::string& text);
    void setPackageTypes(const std::string& filter) { m_packageTypes = filter; }
    void setEndText(const std::string& text) { FsEndText = text; }
    void setDefFolder(const std::string& folder) { FsDefFolder = folder; }
    void setSavePath(bool value) { FbSavePath = value; }
    void setUpload(bool value) { FbUpload = value; }
    // The package the run uses (browsing and typing set it too).
    void setPackageFile(const std::string& path);
    const std::string& packageFile() const { return m_package; }
    // Caption, texts, visible controls and preset package of one command.
    void Apply(const TUpdateDialogConfig& config);

    // Runs the configured command (what the action button does).
    void btnExecuteClick();
    void btnBrowseClick();
    bool isRunning() const { return m_running; }
    TDataUploadFields uploadFields() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BuildControls();
    void EnableButtons(bool on);
    void FieldsChanged();
    void ConnStringChanged();
    void UploadKeyUp();
    void RunPackage();
    void RunDataUpload();

    QGroupBox* grpInstrument = nullptr;
    QLabel* lblKQ = nullptr;
    QLabel* lblIPNumber = nullptr;
    QLabel* lblFile = nullptr;
    QLineEdit* edtFile = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnExecute = nullptr;
    QLabel* lblInstruction = nullptr;
    QPlainTextEdit* memLog = nullptr;
    QPushButton* btnClose = nullptr;
    QWidget* pnlUpload = nullptr;
    QComboBox* cboFTP = nullptr;
    QLineEdit* edtIPAddress = nullptr;
    QLineEdit* edtPortNo = nullptr;
    QLineEdit* edtUser = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLineEdit* edtFolder = nullptr;
    QLineEdit* edtConnString = nullptr;
    QLabel* imgInfo = nullptr;

    TInternalInstrument* FcInstrument = nullptr;
    std::string FsEndText;
    std::string FsDefFolder;
    bool FbSavePath = false;
    bool FbUpload = false;
    std::string m_packageTypes = "KQ Software Package|*.tar|All Files|*.*";
    std::string m_package;
    bool m_guard = false;
    bool m_running = false;
    bool m_savedVerbose = false;
    bool m_savedReport = true;
};

}  // namespace qv
