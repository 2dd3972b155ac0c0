#pragma once
// The spread and protocol manager window: the PC folder's files and, when an
// instrument is given, the instrument's files as two trees side by side,
// with transfer, delete and analysis commands. The rules live in
// `TProtocolHandlingLogic`; this window shows its trees and hands it the
// user's clicks. The caller sets the instrument (or PC only) and shows the
// window modally; the trees are read when it first shows.

#include <QDialog>
#include <functional>

#include "protocols/ProtocolHandlingLogic.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

class TfrmProtocolHandling : public QDialog {
    Q_OBJECT
public:
    // Without an instrument the window shows the PC side only.
    explicit TfrmProtocolHandling(QWidget* parent = nullptr, TInternalInstrument* instrument = nullptr);

    TInternalInstrument* instrument() const { return m_logic.Instrument(); }
    void setInstrument(TInternalInstrument* instrument);
    bool onlyPC() const { return m_logic.OnlyPC(); }
    void setOnlyPC(bool value);

    TProtocolHandlingLogic& Logic() { return m_logic; }
    // The tree path of an item of either tree.
    static TTreePath PathOf(const QTreeWidgetItem* item);

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void Connect();
    void ApplyMode();
    void LoadTrees();
    void FillTrees();
    void FillTree(QTreeWidget* tree, const TProtocolTreeNode& top);
    void ShowChecks(QTreeWidget* tree, const TProtocolTreeNode& top);
    void SetBusy(bool busy);
    void ItemChanged(QTreeWidget* tree, QTreeWidgetItem* item);
    void ContextMenu(QTreeWidget* tree, QMenu* menu, const QPoint& pos);
    // Runs a command behind the busy cursor; what it throws is recorded and shown.
    void Run(const char* proc, const std::function<void()>& command);

    TProtocolHandlingLogic m_logic;
    bool m_loaded = false;
    bool m_filling = false;
    std::string m_loadedFolder;

    QGroupBox* grpComputer = nullptr;
    QTreeWidget* tvComputerFiles = nullptr;
    QLineEdit* edtProtocolPathPC = nullptr;
    QPushButton* btnSelectXMLdirPC = nullptr;
    QGroupBox* grpInstrument = nullptr;
    QTreeWidget* tvInstrumentFiles = nullptr;
    QCheckBox* cbInstrumentAllowOverwrite = nullptr;
    QPushButton* btnDeleteSelected = nullptr;
    QWidget* m_transferColumn = nullptr;
    QPushButton* btnTransferToInstrument = nullptr;
    QLabel* lblToInstrument = nullptr;
    QPushButton* btnTransferToComputer = nullptr;
    QLabel* lblToPC = nullptr;
    QPushButton* btnClose = nullptr;
    QMenu* mnuComputer = nullptr;
    QMenu* mnuInstrument = nullptr;
};

}  // namespace qv
