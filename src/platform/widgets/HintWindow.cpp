/*
 * Shows one hint text in a frameless tool-tip window, measured and painted in the current tool-tip
 * font and palette, and routes widgets' ToolTip events to it. THintToolTips sizes the hint with
 * SizeFor, places it below the cursor and shows it through the rectangle form of ActivateHint. It
 * hides the hint on leave, click, key, wheel, deactivation or hide of the owning widget, or after
 * ten seconds. The rectangle form runs PlaceHint and ChooseHintAnimation and then fades or slides
 * the window in; FLastActive times the gap between activations.
 */
#include "platform/widgets/HintWindow.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>
#include <QVariantAnimation>

namespace {
constexpr int Margin = 3;
}

// Tool-tip flags and attributes let the window show without taking focus or activation, and mouse
// events pass through it.
THintWindow::THintWindow(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    FollowToolTipLook();
    setAutoFillBackground(true);
}

void THintWindow::FollowToolTipLook() {
    // The hint font and colours may change while the window lives (the options' fonts, a
    // skin): each hint is measured and painted in the current ones.
    const QFont font = QToolTip::font();
    if (this->font() != font)
        setFont(font);
    const QPalette palette = QToolTip::palette();
    if (this->palette() != palette)
        setPalette(palette);
}

// Applies the same length cut and line-break replacement as paintEvent, so the measured text and
// the painted text agree. The unbounded rectangle means lines are never wrapped.
QRect THintWindow::TextRect() const {
    // Line breaks are the caller's (CR LF pairs count once); the text is never wrapped here.
    QString shown = FText.left(MaxHintText);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return fontMetrics().boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                                      Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, shown);
}

// Sets FText as a side effect.
QSize THintWindow::SizeFor(const QString& text) {
    FollowToolTipLook();
    FText = text;
    return sizeHint();
}

QSize THintWindow::sizeHint() const {
    // Adds Margin and a 1-pixel border on each side, so text of 100x14 gives 108x22.
    return TextRect().size() + QSize(2 * Margin + 2, 2 * Margin + 2);
}

void THintWindow::ActivateHint(const QPoint& globalPos, const QString& text) {
    FollowToolTipLook();
    FText = text;
    QRect area(globalPos, sizeHint());
    if (QScreen* screen = QGuiApplication::screenAt(globalPos)) {
        const QRect available = screen->availableGeometry();
        // Clamps right and bottom first, then left and top, so a hint larger than the screen keeps
        // its top-left corner visible. With no screen at the point, the area is used as it is, and
        // no animation runs here.
        area.moveRight(std::min(area.right(), available.right()));
        area.moveBottom(std::min(area.bottom(), available.bottom()));
        area.moveLeft(std::max(area.left(), available.left()));
        area.moveTop(std::max(area.top(), available.top()));
    }
    setGeometry(area);
    show();
    update();
}

void THintWindow::ReleaseHint() {
    if (FAnimation)
        FAnimation->stop();
    hide();
}

QRect PlaceHint(QRect rect, const std::optional<QRect>& monitor) {
    // Example: on a 1920x1080 monitor, a 40-pixel rectangle at y 1050 becomes 44 pixels tall and
    // is moved up to top 1036.
    rect.setBottom(rect.bottom() + 4);
    if (!monitor)
        return rect;
    const QRect& m = *monitor;
    rect.setSize(rect.size().boundedTo(m.size()));
    if (rect.top() + rect.height() > m.top() + m.height())
        rect.moveTop(m.top() + m.height() - rect.height());
    if (rect.left() + rect.width() > m.left() + m.width())
        rect.moveLeft(m.left() + m.width() - rect.width());
    if (rect.left() < m.left())
        rect.moveLeft(m.left());
    if (rect.top() + rect.height() < m.top())
        rect.moveTop(m.top());
    return rect;
}

THintAnimation ChooseHintAnimation(qint64 msSinceLast, qsizetype textLength, bool animate,
                                   bool fade, int hintTop, int cursorY) {
    // Example of the slide rule: a hint top of 300 with the cursor at y 284 gives SlideDown.
    if (msSinceLast <= 250 || textLength >= 100 || !animate)
        return THintAnimation::None;
    if (fade)
        return THintAnimation::Fade;
    return hintTop >= cursorY ? THintAnimation::SlideDown : THintAnimation::SlideUp;
}

void THintWindow::ActivateHint(const QRect& rect, const QString& text) {
    FActivating = true;
    // However this ends, the activation is over and its time counts for the next one.
    struct TDone {
        THintWindow& Window;
        // Runs on every way out of this method.
        ~TDone() {
            Window.FLastActive.start();
            Window.FActivating = false;
        }
    } done{*this};
    FollowToolTipLook();
    FText = text;
    if (FAnimation)
        FAnimation->stop();
    std::optional<QRect> monitor;
    // Uses the full screen geometry, not the available area, and falls back to the primary screen.
    if (QScreen* screen = QGuiApplication::screenAt(rect.topLeft()))
        monitor = screen->geometry();
    else if (QScreen* primary = QGuiApplication::primaryScreen())
        monitor = primary->geometry();
    const QRect placed = PlaceHint(rect, monitor);
    // Before the first activation the gap counts as endless, so the first hint may animate.
    const qint64 since = FLastActive.isValid() ? FLastActive.elapsed() : INT64_MAX;
    FLastAnimation = ChooseHintAnimation(
        since, text.size(), QApplication::isEffectEnabled(Qt::UI_AnimateTooltip),
        QApplication::isEffectEnabled(Qt::UI_FadeTooltip), placed.top(), QCursor::pos().y());
    setGeometry(placed);
    // Resets the opacity, which an earlier fade may have left below 1.
    setWindowOpacity(1.0);
    if (FLastAnimation != THintAnimation::None) {
        auto* animation = new QVariantAnimation(this);
        animation->setDuration(AnimationMs);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        const THintAnimation kind = FLastAnimation;
        // Starts fully transparent for a fade, or as a 1-pixel strip at the top (SlideDown) or
        // bottom (SlideUp).
        if (kind == THintAnimation::Fade)
            setWindowOpacity(0.0);
        else
            setGeometry(kind == THintAnimation::SlideDown
                            ? QRect(placed.topLeft(), QSize(placed.width(), 1))
                            : QRect(placed.left(), placed.bottom(), placed.width(), 1));
        connect(animation, &QVariantAnimation::valueChanged, this,
                [this, kind, placed](const QVariant& value) {
                    const double share = value.toDouble();
                    if (kind == THintAnimation::Fade) {
                        setWindowOpacity(share);
                        return;
                    }
                    // The height grows with the animation's share: a 40-pixel hint at 0.5 is 20
                    // pixels. SlideUp keeps the bottom edge fixed.
                    const int height = std::max(1, int(placed.height() * share));
                    setGeometry(kind == THintAnimation::SlideDown
                                    ? QRect(placed.topLeft(), QSize(placed.width(), height))
                                    : QRect(placed.left(), placed.bottom() - height + 1,
                                            placed.width(), height));
                });
        FAnimation = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    show();
    update();
}

// --- tool tips ---

THintToolTips::THintToolTips(QObject* parent)
    : QObject(parent), FWindow(std::make_unique<THintWindow>()) {
    // The window has no parent widget and is owned by FWindow. The single-shot timer hides a hint
    // ten seconds after it was shown.
    FWindow->setObjectName(QStringLiteral("HintToolTip"));
    FHideTimer.setSingleShot(true);
    FHideTimer.setInterval(10000);
    connect(&FHideTimer, &QTimer::timeout, FWindow.get(), &THintWindow::ReleaseHint);
}

bool THintToolTips::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    // A widget with its own tool tip gets the hint, and the event is consumed so Qt's tip does not
    // also appear. Non-widgets, empty tool tips and the hint window itself go on to Qt. Each hint
    // restarts the hide timer.
    case QEvent::ToolTip: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->toolTip().isEmpty() || widget == FWindow.get())
            return false;
        const QPoint at = static_cast<QHelpEvent*>(event)->globalPos();
        // Below the cursor, as Qt places its tips.
        const QRect rect(at + QPoint(2, 16), FWindow->SizeFor(widget->toolTip()));
        FOwner = widget;
        FWindow->ActivateHint(rect, widget->toolTip());
        FHideTimer.start();
        return true;
    }
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
        // Only events on the widget that owns the hint hide it; FOwner reads null once that widget
        // is destroyed. The event still goes on to the widget.
        if (FWindow->isVisible() && watched == FOwner)
            FWindow->ReleaseHint();
        return false;
    default:
        return false;
    }
}

// Draws a border in the tool-tip text colour and the text inset by Margin + 1, matching the extra
// size added by sizeHint.
void THintWindow::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QString shown = FText.left(MaxHintText);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    painter.drawText(rect().adjusted(Margin + 1, Margin + 1, -Margin - 1, -Margin - 1),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, shown);
}
