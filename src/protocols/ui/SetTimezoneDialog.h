#pragma once
// The modal dialog "Manage Time & Time Zone": the instrument's clock and the
// PC's UTC time, setting the clock from a time server or from the PC, the
// instrument's time zones by region, and installing time-zone packages. The
// first, slow reading of the instrument runs behind a waiting notice, paced by
// timers so that the dialog paints first.

#include <QDialog>
#include <memory>
#include <string>

#include "protocols/TimeZoneList.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace qv {

class TInternalInstrument;
class TMessageUI;
class DateTime;

class TSetTimezoneDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSetTimezoneDialog(QWidget* parent = nullptr);
    ~TSetTimezoneDialog() override;

    void setInstrument(TInternalInstrument* instrument);

    // The commands of the buttons (tests call them directly).
    void btnRefreshTimeClick();
    void btnSetTimezoneClick();
    void btnSynchronizeClick();
    void btnUploadTimezonesClick();
    void LoadTimeData();

    // The packages folder (the documents folder's "QuendalineKQ/IPK" unless set).
    void setPackagesFolder(const std::string& folder) { m_packagesFolder = folder; }
    const std::string& packagesFolder() const { return m_packagesFolder; }
    bool dataLoaded() const { return m_dataLoaded; }
    TMessageUI* messageWindow() const { return m_message.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void OnRegionSelected();
    // Checks the connection; an instrument not reached has been reported to
    // the user, and its time shows as unknown.
    bool Reach();
    // Reads the instrument's clock into the latest time ("--" when unknown).
    TInstrumentAnswer ShowInstrumentTime();
    void updateSystemTime();
    bool SyncTimeNTP();
    bool SyncTimeSystem();
    void timMsgTimer();
    void timInitTimer();

    QLabel* lblKQ = nullptr;
    QLabel* lblIPNumber = nullptr;
    QLabel* lblCurrentTime = nullptr;
    QPushButton* btnRefreshTime = nullptr;
    QLineEdit* edtNTPServer = nullptr;
    QRadioButton* rbtnNTP = nullptr;
    QRadioButton* rbtnSystem = nullptr;
    QPushButton* btnSynchronize = nullptr;
    QLabel* lblSystemTime = nullptr;
    QComboBox* cboTypes = nullptr;
    QComboBox* cboZones = nullptr;
    QPushButton* btnSetTimezone = nullptr;
    QPushButton* btnUploadTimezones = nullptr;
    QPushButton* btnClose = nullptr;
    QTimer* timMsg = nullptr;
    QTimer* timInit = nullptr;
    QTimer* timSystem = nullptr;

    TInternalInstrument* FcInstrument = nullptr;
    TTimeZones FcTimeZones;
    std::unique_ptr<TMessageUI> m_message;
    std::string m_packagesFolder;
    bool m_dataLoaded = false;
    bool m_firstTick = true;
    bool m_busyFromCreate = false;
};

// The PC's current UTC time.
DateTime CurrentUtcTime();

}  // namespace qv
