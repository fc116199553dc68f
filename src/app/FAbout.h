#pragma once

// The splash window, which is also the about dialog.

#include <QWidget>

#include <optional>

class IMonotonicClock;
class QLabel;
class QProgressBar;
class QPushButton;

class TAboutBox : public QWidget {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    // The clock that spaces the splash's paints (the system's unless a test sets one).
    void SetClock(const IMonotonicClock& clock) { FClock = &clock; }

    // The start-up showing: centred on the monitor (an index not below the number of
    // monitors means the primary one), "Initializing..." in the status line.
    void ShowSplash(int monitor);
    // The status text and the percentage, painted at once; only while the window is visible.
    // A status that follows the last painted one within SplashPaintInterval is painted with
    // the next one or by the message loop, whichever comes first.
    void SplashStatus(const QString& text, int percent);
    // Shown again as the about dialog: without status and progress, with an OK button; the
    // button, a click, Esc or Enter closes it.
    void ShowAbout();

    int RunCount() const { return FRunCount; }
    QLabel* lblStatus() const { return FStatus; }
    QProgressBar* pbProgress() const { return FProgress; }
    QPushButton* btnOK() const { return FOK; }

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const IMonotonicClock* FClock;
    std::optional<qint64> FLastPaint;
    int FRunCount = 0;
    QLabel* FStatus;
    QProgressBar* FProgress;
    QPushButton* FOK;
};

// Start-up reports faster than anyone reads (ten databases open in a blink): painting each
// status at once would cost more than the work it reports.
inline constexpr qint64 SplashPaintIntervalMs = 50;

// The rectangle of a window of the size centred on the monitor (halves toward zero); an
// index outside the monitors means monitor 0.
QRect CentredOnMonitor(const QSize& size, int monitor, const QList<QRect>& monitors);
