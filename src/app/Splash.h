#pragma once
// The window shown while the program starts: name, version, maker's notice
// and "Loading data" with one more dot every half second. It steps aside for
// any dialog or message box that opens while it shows.

#include <QWidget>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace qv {

class TSplash : public QWidget {
    Q_OBJECT
public:
    // `productName` and `version` as the settings hold them.
    TSplash(QWidget* owner, const QString& productName, const QString& version);
    ~TSplash() override;

    void SetStayOnTop(bool onTop);
    bool StayOnTop() const { return FStayOnTop; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void timLoadingTimer();

    QLabel* lblAction = nullptr;
    QTimer* timLoading = nullptr;
    bool FStayOnTop = false;
};

// The white page of the splash and the about box: a coloured band, the
// product name large, the version, the revision line and, at the bottom, the
// maker's notice. Returns the layout, to which the caller adds below.
QVBoxLayout* BuildBrandPage(QWidget* page, const QString& productName, const QString& version);

}  // namespace qv
