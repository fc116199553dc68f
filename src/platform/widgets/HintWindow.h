#pragma once

// A small tool-tip window that shows one hint text at a place on the screen, for controls
// that decide themselves when a hint appears and how long it stays.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QVariantAnimation;

// Where a hint shows: the rectangle with 4 pixels more at the bottom, cut to the monitor's
// size and moved back inside it (none: the rectangle as it is).
QRect PlaceHint(QRect rect, const std::optional<QRect>& monitor);

enum class THintAnimation { None, Fade, SlideDown, SlideUp };

// How a hint appears: animated only when more than 250 ms passed since the last one, the text
// is shorter than 100 characters and the desktop animates tool tips; then it fades in when
// tool tips fade, else it slides downwards when its top is at or below the cursor and upwards
// when the cursor is below its top.
THintAnimation ChooseHintAnimation(qint64 msSinceLast, qsizetype textLength, bool animate,
                                   bool fade, int hintTop, int cursorY);

class THintWindow : public QWidget {
public:
    // The longest text painted and measured; the rest is left out.
    static constexpr int MaxHintText = 4000 + 4000 / 8;

    explicit THintWindow(QWidget* parent = nullptr);

    // How long an animation lasts.
    static constexpr int AnimationMs = 100;

    // Shows the text with its top-left corner at the global position (kept on the screen).
    void ActivateHint(const QPoint& globalPos, const QString& text);
    // Shows the text in the rectangle (global), placed by PlaceHint on the nearest screen,
    // without taking the focus, animated as ChooseHintAnimation says.
    void ActivateHint(const QRect& rect, const QString& text);
    // The animation of the last activation.
    THintAnimation LastAnimation() const { return FLastAnimation; }
    bool Activating() const { return FActivating; }
    // Hides the window.
    void ReleaseHint();
    const QString& Text() const { return FText; }
    // The size the text needs (it becomes the window's text).
    QSize SizeFor(const QString& text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TextRect() const;
    // Takes the tool tips' font and palette when they changed.
    void FollowToolTipLook();

    QString FText;
    bool FActivating = false;
    // When the last activation ended (monotonic); invalid before the first.
    QElapsedTimer FLastActive;
    THintAnimation FLastAnimation = THintAnimation::None;
    QPointer<QVariantAnimation> FAnimation;
};

// Shows every widget's tool tip in a THintWindow: installed on the application once at
// start-up. Widgets without a tool tip of their own (item views' cells) keep Qt's.
class THintToolTips : public QObject {
public:
    explicit THintToolTips(QObject* parent = nullptr);
    THintWindow& Window() { return *FWindow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<THintWindow> FWindow;
    QPointer<QWidget> FOwner;
    QTimer FHideTimer;
};
