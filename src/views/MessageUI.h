#pragma once
// A small non-modal window that lists lines of text in a fixed-pitch font and
// sizes itself to them when shown. While set up (a waiting notice during a long
// instrument call) neither the user nor the owner can close it; deleting it
// still works.

#include <QDialog>
#include <string>

class QListWidget;
class QPushButton;

namespace qv {

class TMessageUI : public QDialog {
    Q_OBJECT
public:
    explicit TMessageUI(QWidget* parent = nullptr);
    ~TMessageUI() override;

    void AddText(const std::string& line);
    void SetUp(bool value) { FbSetUp = value; }
    bool SetUp() const { return FbSetUp; }
    QListWidget* TextBox() const { return lstText; }
    QPushButton* CloseButton() const { return btnClose; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layOut();

    QListWidget* lstText = nullptr;
    QPushButton* btnClose = nullptr;
    bool FbSetUp = false;
};

}  // namespace qv
