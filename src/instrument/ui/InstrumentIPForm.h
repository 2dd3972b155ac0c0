#pragma once
// The modal dialog "Connect instrument": the user chooses or types the
// address of an instrument. "Connect" (or Enter) accepts a valid address;
// an invalid one is reported and the dialog closes as cancelled.

#include <QDialog>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;

namespace qv {

class TInstrumentIPForm : public QDialog {
    Q_OBJECT
public:
    // Starts with the most recently used address of the settings.
    explicit TInstrumentIPForm(QWidget* parent = nullptr);

    // The address without surrounding blanks.
    std::string IPAddress() const;
    void SetIPAddress(const std::string& address);

private:
    void ValidateIP();

    QLabel* lblInfo = nullptr;
    QComboBox* cboIPAddress = nullptr;
    QPushButton* btnConnect = nullptr;
    QPushButton* btnCancel = nullptr;
};

}  // namespace qv
