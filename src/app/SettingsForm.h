#pragma once
// "Tree View Files Path Selection": the modal dialog in which the user
// chooses the data-storage folder. The rules live in `TStorageDialogLogic`;
// the caller reads the choice after "&Ok" and applies it.

#include <QDialog>
#include <string>
#include <vector>

#include "app/logic/StorageDialogLogic.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qv {

class TfrmSettings : public QDialog {
    Q_OBJECT
public:
    TfrmSettings(QWidget* owner, int base, const std::string& dir, const std::vector<std::string>& treeDirs,
                 const std::string& defaultFolder);

    int ProjTreeBase() const { return m_logic.ProjTreeBase(); }
    const std::string& ProjTreePath() const { return m_logic.ProjTreePath(); }
    const TStorageDialogLogic& logic() const { return m_logic; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Mirror();

    TStorageDialogLogic m_logic;
    bool m_mirroring = false;
    QLabel* lblSelPath = nullptr;
    QRadioButton* rbtnShared = nullptr;
    QRadioButton* rbtnFree = nullptr;
    QComboBox* cboRecent = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnInfo = nullptr;
    QPushButton* btnSaveSettings = nullptr;
    QPushButton* btnCancel = nullptr;
};

}  // namespace qv
