#pragma once

// The splash window, which is also the about dialog.

#include <QWidget>

class QLabel;
class QProgressBar;

class TAboutBox : public QWidget {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    // The start-up showing: centred on the monitor (an index not below the number of
    // monitors means the primary one), "Initializing..." in the status line.
    void ShowSplash(int monitor);
    // The status text and the percentage, painted at once; only while the window is visible.
    void SplashStatus(const QString& text, int percent);
    // Shown again as the about dialog: without status and progress; a click or Esc closes it.
    void ShowAbout();

    int RunCount() const { return FRunCount; }
    QLabel* lblStatus() const { return FStatus; }
    QProgressBar* pbProgress() const { return FProgress; }

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int FRunCount = 0;
    QLabel* FStatus;
    QProgressBar* FProgress;
};

// The rectangle of a window of the size centred on the monitor (halves toward zero); an
// index outside the monitors means monitor 0.
QRect CentredOnMonitor(const QSize& size, int monitor, const QList<QRect>& monitors);
