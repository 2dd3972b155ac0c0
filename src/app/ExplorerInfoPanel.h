#pragma once
// The information panel below the explorer tree: one page for the general
// nodes, one for a project, one for a task and one for an instrument, of
// which at most one shows.

#include <QLabel>
#include <QStackedWidget>

#include "app/logic/ExplorerPanels.h"

class QCheckBox;
class QGridLayout;

namespace qv {

// A label that shows its text shortened in the middle to its width.
class TElidedLabel : public QLabel {
public:
    explicit TElidedLabel(QWidget* parent = nullptr);
    void SetFullText(const QString& text);
    const QString& FullText() const { return m_full; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit();
    QString m_full;
};

class TExplorerInfoPanel : public QStackedWidget {
public:
    explicit TExplorerInfoPanel(QWidget* parent = nullptr);

    TInfoPage Page() const;
    void ShowNone();
    void ShowOther(const TOtherPanelTexts& texts);
    void ShowProject(const TProjectPanelTexts& texts);
    void ShowTask(const TTaskPanelTexts& texts);
    void ShowInstrument(const TInstrumentPanelTexts& texts);

    // The page shown asks for its own room, not the tallest page's: a short
    // page does not scroll in a low window.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    QWidget* MakePage(const char* name, QGridLayout*& grid);
    QLabel* AddRow(QGridLayout* grid, const char* caption, const char* captionName, const char* valueName);

    QWidget* m_none = nullptr;
    QWidget* m_other = nullptr;
    QWidget* m_project = nullptr;
    QWidget* m_task = nullptr;
    QWidget* m_instrument = nullptr;

    QLabel* lblOther1 = nullptr;
    QLabel* lblOther1Text = nullptr;
    QLabel* imgInfo = nullptr;
    QLabel* lblOther6Text = nullptr;

    QLabel* lblProjectNameText = nullptr;
    TElidedLabel* lblPathText = nullptr;
    QLabel* lblDateTimeText = nullptr;
    QLabel* lblDBVerText = nullptr;
    QLabel* lblDBUpdate = nullptr;
    QLabel* lblNoOfTasksText = nullptr;
    QCheckBox* chkHasData = nullptr;
    QLabel* lblNoOfDataText = nullptr;
    QCheckBox* chkHasRaw = nullptr;
    QCheckBox* chkDormant = nullptr;

    QLabel* lblTaskNameText = nullptr;
    QLabel* lblTaskCreatedText = nullptr;
    QLabel* lblArrayText = nullptr;
    QLabel* lblProtocolText = nullptr;
    QLabel* lblSpreadText = nullptr;
    QLabel* lblTaskNoOfText = nullptr;
    QLabel* lblECSpaceText = nullptr;
    QLabel* lblProfilingText = nullptr;

    QLabel* lblInstrText = nullptr;
    QLabel* lblStatusText = nullptr;
    QLabel* lblIPText = nullptr;
    QLabel* lblRevisionText = nullptr;
    QLabel* lblFWVersionText = nullptr;
    QLabel* lblTXVersionText = nullptr;
};

}  // namespace qv
