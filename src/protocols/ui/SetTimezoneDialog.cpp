#include "protocols/ui/SetTimezoneDialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <ctime>
#include <filesystem>

#include "instrument/InternalInstrument.h"
#include "model/DateTime.h"
#include "model/Errors.h"
#include "model/UserNotifier.h"
#include "model/ui/QtUserInteraction.h"
#include "views/MessageUI.h"

namespace qv {
namespace {

constexpr const char* kModule = "SetTimezoneDialog";

void Pump()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Checks the connection before a command, connecting again when needed; when
// that fails the user is told why and the command ends.
bool Reached(TInternalInstrument& instrument)
{
    bool alive = false;
    {
        BusyCursor busy;
        alive = instrument.FixAlive();
    }
    if (!alive && !instrument.ConnectFailedText().empty())
        Notifier().Error(instrument.ConnectFailedText());
    return alive;
}

}  // namespace

DateTime CurrentUtcTime()
{
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    return DateTime::FromCivil(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

TSetTimezoneDialog::TSetTimezoneDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSetTimezoneDialog"));
    setWindowTitle(QStringLiteral("Manage Time & Time Zone"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_busyFromCreate = true;
    BuildControls();
    resize(402, 308);
    m_packagesFolder = TimeZonePackagesFolder();
    m_message = std::make_unique<TMessageUI>();
    m_message->SetUp(true);
    m_message->AddText("Please wait...");
    m_message->AddText("Time and time zone data is retrieved from the instrument");
}

TSetTimezoneDialog::~TSetTimezoneDialog()
{
    if (m_busyFromCreate)
        QGuiApplication::restoreOverrideCursor();
    // The waiting notice goes with the dialog, also while it is set up.
    m_message.reset();
}

void TSetTimezoneDialog::BuildControls()
{
    auto* grpInstrument = new QGroupBox(QStringLiteral("Instrument"), this);
    grpInstrument->setObjectName(QStringLiteral("grpInstrument"));
    auto* inst = new QFormLayout(grpInstrument);
    lblKQ = new QLabel(grpInstrument);
    lblKQ->setObjectName(QStringLiteral("lblKQ"));
    lblIPNumber = new QLabel(grpInstrument);
    lblIPNumber->setObjectName(QStringLiteral("lblIPNumber"));
    lblCurrentTime = new QLabel(QStringLiteral("--"), grpInstrument);
    lblCurrentTime->setObjectName(QStringLiteral("lblCurrentTime"));
    // The instrument's own words.
    for (QLabel* label : {lblKQ, lblIPNumber, lblCurrentTime})
        label->setTextFormat(Qt::PlainText);
    btnRefreshTime = new QPushButton(QStringLiteral("&Refresh Time"), grpInstrument);
    btnRefreshTime->setObjectName(QStringLiteral("btnRefreshTime"));
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(lblCurrentTime, 1);
    timeRow->addWidget(btnRefreshTime);
    inst->addRow(QStringLiteral("Serial:"), lblKQ);
    inst->addRow(QStringLiteral("IP-no:"), lblIPNumber);
    inst->addRow(QStringLiteral("Latest Time:"), timeRow);

    auto* grpTime = new QGroupBox(QStringLiteral("Time"), this);
    grpTime->setObjectName(QStringLiteral("grpTime"));
    auto* time = new QFormLayout(grpTime);
    edtNTPServer = new QLineEdit(QStringLiteral("pool.ntp.org"), grpTime);
    edtNTPServer->setObjectName(QStringLiteral("edtNTPServer"));
    auto* lblNTPServer = new QLabel(QStringLiteral("NT&P server:"), grpTime);
    lblNTPServer->setObjectName(QStringLiteral("lblNTPServer"));
    lblNTPServer->setBuddy(edtNTPServer);
    rbtnNTP = new QRadioButton(QStringLiteral("&NTP"), grpTime);
    rbtnNTP->setObjectName(QStringLiteral("rbtnNTP"));
    rbtnSystem = new QRadioButton(QStringLiteral("S&ystem"), grpTime);
    rbtnSystem->setObjectName(QStringLiteral("rbtnSystem"));
    btnSynchronize = new QPushButton(QStringLiteral("&Synchronize"), grpTime);
    btnSynchronize->setObjectName(QStringLiteral("btnSynchronize"));
    lblSystemTime = new QLabel(QStringLiteral("--"), grpTime);
    lblSystemTime->setObjectName(QStringLiteral("lblSystemTime"));
    auto* radios = new QHBoxLayout;
    radios->addWidget(rbtnNTP);
    radios->addWidget(rbtnSystem);
    radios->addStretch(1);
    radios->addWidget(btnSynchronize);
    time->addRow(lblNTPServer, edtNTPServer);
    time->addRow(radios);
    time->addRow(QStringLiteral("System time (UTC):"), lblSystemTime);

    auto* grpTimeZone = new QGroupBox(QStringLiteral("Time Zone"), this);
    grpTimeZone->setObjectName(QStringLiteral("grpTimeZone"));
    auto* zone = new QFormLayout(grpTimeZone);
    cboTypes = new QComboBox(grpTimeZone);
    cboTypes->setObjectName(QStringLiteral("cboTypes"));
    cboZones = new QComboBox(grpTimeZone);
    cboZones->setObjectName(QStringLiteral("cboZones"));
    auto* lblRegionType = new QLabel(QStringLiteral("Region/&Type:"), grpTimeZone);
    lblRegionType->setBuddy(cboTypes);
    auto* lblTimeZone = new QLabel(QStringLiteral("&City/Timezone:"), grpTimeZone);
    lblTimeZone->setBuddy(cboZones);
    btnSetTimezone = new QPushButton(QStringLiteral("Set Time &Zone"), grpTimeZone);
    btnSetTimezone->setObjectName(QStringLiteral("btnSetTimezone"));
    btnUploadTimezones = new QPushButton(QStringLiteral("&Upload More Time Zones"), grpTimeZone);
    btnUploadTimezones->setObjectName(QStringLiteral("btnUploadTimezones"));
    auto* zoneButtons = new QHBoxLayout;
    zoneButtons->addWidget(btnSetTimezone);
    zoneButtons->addWidget(btnUploadTimezones);
    zone->addRow(lblRegionType, cboTypes);
    zone->addRow(lblTimeZone, cboZones);
    zone->addRow(zoneButtons);

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grpInstrument);
    layout->addWidget(grpTime);
    layout->addWidget(grpTimeZone);
    layout->addLayout(bottom);

    timMsg = new QTimer(this);
    timMsg->setObjectName(QStringLiteral("timMsg"));
    timInit = new QTimer(this);
    timInit->setObjectName(QStringLiteral("timInit"));
    timInit->setInterval(400);
    timInit->setSingleShot(true);
    timSystem = new QTimer(this);
    timSystem->setObjectName(QStringLiteral("timSystem"));
    timSystem->setInterval(1000);

    auto guarded = [this](auto&& f, const char* proc) {
        return [this, f, proc] {
            try {
                f();
            } catch (const std::exception& e) {
                AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), kModule, proc, e);
                Notifier().Error(e.what());
            }
        };
    };
    connect(btnRefreshTime, &QPushButton::clicked, this, guarded([this] { btnRefreshTimeClick(); }, "btnRefreshTimeClick"));
    connect(btnSetTimezone, &QPushButton::clicked, this, guarded([this] { btnSetTimezoneClick(); }, "btnSetTimezoneClick"));
    connect(btnSynchronize, &QPushButton::clicked, this, guarded([this] { btnSynchronizeClick(); }, "btnSynchronizeClick"));
    connect(btnUploadTimezones, &QPushButton::clicked, this,
            guarded([this] { btnUploadTimezonesClick(); }, "btnUploadTimezonesClick"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(cboTypes, &QComboBox::currentIndexChanged, this, [this] { OnRegionSelected(); });
    connect(timMsg, &QTimer::timeout, this, [this] { timMsgTimer(); });
    connect(timInit, &QTimer::timeout, this, guarded([this] { timInitTimer(); }, "timInitTimer"));
    connect(timSystem, &QTimer::timeout, this, [this] { updateSystemTime(); });
}

void TSetTimezoneDialog::setInstrument(TInternalInstrument* instrument)
{
    FcInstrument = instrument;
    if (!instrument)
        return;
    lblIPNumber->setText(QStr(instrument->IpNo()));
    lblKQ->setText(QStr(instrument->SerialNumber()));
    TKQComm& link = instrument->Connector();
    link.KQRawData_PreserveSubDirectories = false;
    link.KQError_verboseError = true;
    link.KQError_reportError = true;
    link.KQError_raiseExceptionOnError = false;
}

void TSetTimezoneDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_dataLoaded || timMsg->isActive())
        return;
    timMsg->setInterval(100);
    timMsg->start();
    Pump();
    if (m_busyFromCreate) {
        QGuiApplication::restoreOverrideCursor();
        m_busyFromCreate = false;
    }
}

void TSetTimezoneDialog::timMsgTimer()
{
    if (m_firstTick) {
        m_firstTick = false;
        timMsg->setInterval(2000);
        if (m_message)
            m_message->show();
        Pump();
        timInit->start();
        return;
    }
    if (m_dataLoaded) {
        if (m_message) {
            m_message->SetUp(false);
            m_message->close();
        }
        timMsg->stop();
        timSystem->start();
        Pump();
    }
}

void TSetTimezoneDialog::timInitTimer()
{
    timInit->stop();
    LoadTimeData();
    m_dataLoaded = true;
}

void TSetTimezoneDialog::LoadTimeData()
{
    // An instrument no longer reached has been reported: nothing more is asked of it.
    if (!FcInstrument || !Reach())
        return;
    const TInstrumentAnswer time = ShowInstrumentTime();
    Pump();
    updateSystemTime();
    Pump();
    TInstrumentAnswer listing;
    listing.Text = FcInstrument->Connector().KQTime_GetTimezoneData(FcInstrument->Revision(), listing.Error);
    Pump();
    try {
        TInstrumentTimeView view = InstrumentTimeView(time, listing);
        for (const auto& line : view.Skipped)
            AppErrors().Add(eErrorInstrumentComm, eErrSevDebug, "Time-zone line without a zone skipped: " + line,
                            kModule, "LoadTimeData");
        FcTimeZones = std::move(view.Zones);
        cboTypes->blockSignals(true);
        cboTypes->clear();
        cboZones->clear();
        for (const auto& [region, zones] : FcTimeZones)
            cboTypes->addItem(QStr(region));
        cboTypes->blockSignals(false);
        if (cboTypes->count() > 0) {
            cboTypes->setCurrentIndex(0);
            OnRegionSelected();
        }
        m_dataLoaded = true;
        if (!view.Problem.empty())
            Notifier().Warning(view.Problem);
    } catch (const std::exception& e) {
        AppErrors().Add(eErrorInstrumentComm, eErrSevWarning, e.what(), kModule, "LoadTimeData", e);
        Notifier().Error("Error while retrieving timezone-data!");
        QTimer::singleShot(0, this, &QDialog::reject);
    }
}

void TSetTimezoneDialog::OnRegionSelected()
{
    cboZones->clear();
    auto it = FcTimeZones.find(StdStr(cboTypes->currentText()));
    if (cboTypes->currentIndex() < 0 || it == FcTimeZones.end())
        return;
    for (const auto& z : it->second)
        cboZones->addItem(QStr(z));
    if (cboZones->count() > 0)
        cboZones->setCurrentIndex(0);
}

bool TSetTimezoneDialog::Reach()
{
    if (Reached(*FcInstrument))
        return true;
    lblCurrentTime->setText(QStr(InstrumentTimeView(TInstrumentAnswer()).Time));
    return false;
}

TInstrumentAnswer TSetTimezoneDialog::ShowInstrumentTime()
{
    TInstrumentAnswer time;
    time.Text = FcInstrument->Connector().KQTime_GetCurrentTime(time.Error);
    lblCurrentTime->setText(QStr(InstrumentTimeView(time).Time));
    return time;
}

void TSetTimezoneDialog::updateSystemTime()
{
    lblSystemTime->setText(QStr(CurrentUtcTime().ToString()));
}

void TSetTimezoneDialog::btnRefreshTimeClick()
{
    if (!FcInstrument || !Reach())
        return;
    const std::string problem = InstrumentTimeView(ShowInstrumentTime()).Problem;
    if (!problem.empty())
        Notifier().Warning(problem);
}

void TSetTimezoneDialog::btnSetTimezoneClick()
{
    if (!FcInstrument || cboTypes->currentIndex() < 0 || cboZones->currentIndex() < 0)
        return;
    if (!Reach())
        return;
    bool done = false;
    {
        BusyCursor busy;
        done = FcInstrument->Connector().KQTime_SetTimeZone(StdStr(cboTypes->currentText() + '/' +
                                                                   cboZones->currentText()));
        ShowInstrumentTime();
    }
    if (!done)
        Notifier().Error("The time zone could not be set on the instrument.");
}

bool TSetTimezoneDialog::SyncTimeNTP()
{
    BusyCursor busy;
    bool ok = FcInstrument->Connector().KQTime_UpdateTimeNTP(StdStr(edtNTPServer->text().trimmed()));
    if (ok)
        ShowInstrumentTime();
    return ok;
}

bool TSetTimezoneDialog::SyncTimeSystem()
{
    BusyCursor busy;
    // Read after the reconnect that the command checked first, so the instrument is not set behind.
    bool ok = FcInstrument->Connector().KQTime_UpdateTimeDateTime(CurrentUtcTime());
    if (ok)
        ShowInstrumentTime();
    return ok;
}

void TSetTimezoneDialog::btnSynchronizeClick()
{
    if (!FcInstrument || !Reach())
        return;
    bool ok = rbtnNTP->isChecked() ? SyncTimeNTP() : SyncTimeSystem();
    Notifier().Information(ok ? "Update successful!" : "Update failed!");
}

void TSetTimezoneDialog::btnUploadTimezonesClick()
{
    const TTimeZonePackages packages = TimeZonePackages(m_packagesFolder);
    if (!packages.Problem.empty()) {
        Notifier().Error(packages.Problem);
        return;
    }
    if (!FcInstrument)
        return;
    int installed = 0;
    std::vector<std::string> failed;
    {
        BusyCursor busy;
        if (!Reached(*FcInstrument))
            return;
        for (const auto& file : packages.Files) {
            switch (FcInstrument->Connector().KQTime_InstallIPKFile(file)) {
            case TIpkInstallResult::irInstalled: ++installed; break;
            case TIpkInstallResult::irAlreadyPresent: break;
            case TIpkInstallResult::irFailed:
                failed.push_back(std::filesystem::path(file).filename().string());
                break;
            }
            Pump();
        }
    }
    if (!failed.empty()) {
        std::string names;
        for (const auto& f : failed)
            names += (names.empty() ? "" : ", ") + f;
        Notifier().Error("These time-zone packages could not be installed: " + names + ".");
        return;
    }
    Notifier().Information(installed > 0 ? "All timezone-packages are up to date."
                                         : "No timezone-packages needed to be updated.");
}

}  // namespace qv
