/*
 * Builds a frameless, always-on-top box that first serves as the start-up splash and later as the
 * about dialog. ShowSplash centres it with CentredOnMonitor, and SplashStatus reports progress
 * while it stays visible, spacing immediate repaints by the clock. FRunCount rises on every
 * showing and selects the mode. The first showing displays status and progress. Every later
 * showing hides them and offers the OK button, and only then do the mouse and key handlers close
 * the box. ShowAbout raises the count to at least one, so its showing already counts as the
 * second.
 */
#include "app/FAbout.h"

#include "workbench/MonotonicClock.h"
#include "workbench/UFileVer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

TAboutBox::TAboutBox(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FClock(&SystemMonotonicClock()), FStatus(new QLabel(this)), FProgress(new QProgressBar(this)),
      FOK(new QPushButton(QStringLiteral("OK"), this)) {
    setObjectName(QStringLiteral("AboutBox"));
    // The running executable's version information; its company name, when present, wins over the
    // built-in one.
    const TFileItem& item = GetFileItem(QCoreApplication::applicationFilePath());
    auto* title = new QLabel(QString::fromLatin1(ProductName), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2.5);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* version = new QLabel(QStringLiteral("Version ") + QStringLiteral(TAVREL_VERSION), this);
    auto* company = new QLabel(
        item.CompanyName().isEmpty() ? QString::fromLatin1(CompanyName) : item.CompanyName(), this);
    FStatus->setObjectName(QStringLiteral("lblStatus"));
    FProgress->setObjectName(QStringLiteral("pbProgress"));
    FProgress->setRange(0, 100);
    FProgress->setTextVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addWidget(company);
    layout->addStretch();
    layout->addWidget(FStatus);
    layout->addWidget(FProgress);
    FOK->setObjectName(QStringLiteral("btnOK"));
    FOK->setDefault(true);
    FOK->hide();
    connect(FOK, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(FOK, 0, Qt::AlignRight);
    setAutoFillBackground(true);
    // Fixed to its designed size.
    setFixedSize(420, 240);
}

QRect CentredOnMonitor(const QSize& size, int monitor, const QList<QRect>& monitors) {
    if (monitors.isEmpty())
        return QRect(QPoint(0, 0), size);
    // Example: a 420×240 box on a 1920×1080 monitor at (0,0) lands at (750, 420); a box wider than
    // its monitor gets a negative offset.
    const QRect& area = monitors.at(monitor >= 0 && monitor < monitors.size() ? monitor : 0);
    return QRect(area.left() + (area.width() - size.width()) / 2,
                 area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
}

void TAboutBox::ShowSplash(int monitor) {
    QList<QRect> monitors;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens)
        monitors << screen->geometry();
    setGeometry(CentredOnMonitor(size(), monitor, monitors));
    FStatus->setText(QStringLiteral("Initializing..."));
    // repaint paints at once instead of waiting for the event loop to process an update.
    FStatus->repaint();
    show();
}

void TAboutBox::SplashStatus(const QString& text, int percent) {
    // Reports that arrive after the box is hidden are dropped.
    if (!isVisible())
        return;
    FStatus->setText(text);
    // Both painted at once, once: setting a value the bar shows would paint it on its own.
    FProgress->setUpdatesEnabled(false);
    FProgress->setValue(std::clamp(percent, 0, 100));
    FProgress->setUpdatesEnabled(true);
    const QRect area = FStatus->geometry().united(FProgress->geometry());
    const qint64 now = FClock->NowNanoseconds();
    // The interval is in milliseconds and the clock in nanoseconds, hence the factor. Example:
    // after a paint at 0 ms, a status at 30 ms only schedules an update, while one at 60 ms
    // repaints at once and becomes the new mark.
    if (FLastPaint && now - *FLastPaint < SplashPaintIntervalMs * 1000000) {
        update(area);
        return;
    }
    FLastPaint = now;
    repaint(area);
}

void TAboutBox::ShowAbout() {
    // A box made for the about command is never the splash: it shows no progress and closes
    // on a click or Esc.
    FRunCount = std::max(FRunCount, 1);
    show();
    raise();
    activateWindow();
}

void TAboutBox::showEvent(QShowEvent* event) {
    ++FRunCount;
    // Shown as the about dialog from the second time on.
    FStatus->setVisible(FRunCount <= 1);
    FProgress->setVisible(FRunCount <= 1);
    FOK->setVisible(FRunCount > 1);
    QWidget::showEvent(event);
    if (FRunCount > 1)
        FOK->setFocus();
}

void TAboutBox::mousePressEvent(QMouseEvent* event) {
    // Before that, a click goes to the default handling, so the splash cannot be dismissed with
    // the mouse.
    if (FRunCount > 1)
        close();
    else
        QWidget::mousePressEvent(event);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Return and Enter close the box just like Esc; during the splash, all keys go to the default
    // handling.
    if (FRunCount > 1 && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter))
        close();
    else
        QWidget::keyPressEvent(event);
}
