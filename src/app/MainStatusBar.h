#pragma once
// The main window's status bar: the percentage, the progress bar and the
// message, as the program-wide progress reporter drives them.

#include <QStatusBar>

#include "controllers/StatusBarController.h"

class QLabel;
class QProgressBar;

namespace qv {

class TMainStatusBar : public QStatusBar, public StatusBarView {
    Q_OBJECT
public:
    explicit TMainStatusBar(QWidget* parent = nullptr);

    void SetPanelWidths(int percentPanel, int barPanel) override;
    void SetPercentText(std::string_view text) override;
    void SetMessageText(std::string_view text) override;
    void SetBarVisible(bool visible) override;
    void SetBarRange(int minimum, int maximum) override;
    void SetBarPosition(int position) override;

    QString messageText() const;

private:
    QLabel* m_percent = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_message = nullptr;
};

}  // namespace qv
