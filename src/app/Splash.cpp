/*
 * Builds the branded start-up window. `BuildBrandPage` fills a widget with a white page, a
 * gradient band, the product name, version, software caption and notice, and returns its layout so
 * a caller can append more. `TSplash` is a frameless splash screen of fixed size that uses that
 * page, adds a "Loading data" line and, while shown, grows that line by one dot every 500 ms.
 * While visible it also watches every application event and hides itself as soon as a dialog or
 * modal window is shown.
 */
#include "app/Splash.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "app/AppInfo.h"

namespace qv {

QVBoxLayout* BuildBrandPage(QWidget* page, const QString& productName, const QString& version)
{
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    page->setPalette(pal);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(6);
    auto* band = new QLabel(page);
    band->setObjectName(QStringLiteral("imgLogo"));
    band->setFixedHeight(10);
    band->setStyleSheet(QStringLiteral(
        "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1d4f7a, stop:0.6 #3f86b8, stop:1 #9cc7e2);"));
    layout->addWidget(band);
    layout->addSpacing(32);

    auto addLabel = [&](const char* name, const QString& text) {
        auto* label = new QLabel(text, page);
        label->setObjectName(QString::fromLatin1(name));
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        return label;
    };
    QLabel* lblProductName = addLabel("lblProductName", productName);
    QFont big = lblProductName->font();
    big.setPixelSize(24);
    big.setBold(true);
    lblProductName->setFont(big);
    // Version text begins with a space, e.g. version "2.1" gives " Version 2.1".
    addLabel("lblVersion", QStringLiteral(" Version ") + version);
    addLabel("lblSwInfo", SwInfoCaption());
    // The stretch pushes the notice to the bottom of the page, under the other labels.
    layout->addStretch(1);
    addLabel("lblCopyright", MakersNotice());
    return layout;
}

TSplash::TSplash(QWidget* owner, const QString& productName, const QString& version)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SplashWindow"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(387, 271);
    QVBoxLayout* layout = BuildBrandPage(this, productName, version);
    // Overrides the page's 0,0,0,12 margins with a 1-pixel inset on the top and sides.
    layout->setContentsMargins(1, 1, 1, 12);
    lblAction = new QLabel(QStringLiteral("Loading data"), this);
    lblAction->setObjectName(QStringLiteral("lblAction"));
    lblAction->setIndent(16);
    layout->addSpacing(10);
    layout->addWidget(lblAction);

    timLoading = new QTimer(this);
    timLoading->setObjectName(QStringLiteral("timLoading"));
    timLoading->setInterval(500);
    connect(timLoading, &QTimer::timeout, this, &TSplash::timLoadingTimer);

    SetStayOnTop(true);
    // Centred on the owner when it is showing, else on the screen.
    QRect area = owner && owner->isVisible() ? owner->frameGeometry() : QRect();
    if (area.isEmpty())
        if (QScreen* screen = QGuiApplication::primaryScreen())
            area = screen->availableGeometry();
    if (!area.isEmpty())
        move(area.center() - QPoint(width() / 2, height() / 2));
}

TSplash::~TSplash()
{
    timLoading->stop();
    // Also removed here because the splash may be destroyed while still shown, when `hideEvent`
    // has not run.
    qApp->removeEventFilter(this);
}

void TSplash::SetStayOnTop(bool onTop)
{
    FStayOnTop = onTop;
    const bool wasVisible = isVisible();
    const QRect geometry = this->geometry();
    // Changing a window flag hides a visible widget, so the geometry is saved first and the window
    // is shown again at the same place.
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (wasVisible) {
        setGeometry(geometry);
        show();
    }
}

void TSplash::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    timLoading->start();
    // The filter is installed only while the splash is visible and removed again in `hideEvent`.
    qApp->installEventFilter(this);
}

void TSplash::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    timLoading->stop();
    QWidget::hideEvent(event);
}

bool TSplash::eventFilter(QObject* watched, QEvent* event)
{
    // The splash stays on top of every window: a message box or dialog that
    // opens during the start would be hidden behind it, so the splash goes.
    if (event->type() == QEvent::Show && watched != this) {
        auto* window = qobject_cast<QWidget*>(watched);
        if (window && window->isWindow() && (qobject_cast<QDialog*>(window) || window->isModal()))
            hide();
    }
    // The event is never consumed, so the dialog still opens normally.
    return QWidget::eventFilter(watched, event);
}

void TSplash::timLoadingTimer()
{
    // Dots accumulate without limit: after two seconds the text reads "Loading data....".
    lblAction->setText(lblAction->text() + '.');
    // `repaint` paints at once instead of queuing an update, so each dot appears on the tick that
    // added it.
    lblAction->repaint();
}

}  // namespace qv
