#pragma once
// "About": the program's name, version and maker's notice.

#include <QDialog>

class QPushButton;

namespace qv {

class TfrmAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAboutBox(QWidget* owner);

private:
    QPushButton* btnOk = nullptr;
};

}  // namespace qv
