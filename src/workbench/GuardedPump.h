#pragma once

// The guard of a local message pump that runs while long work (a batch, an export) executes on
// the user-interface thread: windows repaint, but input reaches only the allowed widget (the
// Stop or Close button), the Esc key and a dialog opened from inside the pump, no window closes
// and no QTimer ticks. Ticks that were swallowed come again at the timers' next intervals, after
// the work.

#include <QObject>
#include <QPointer>
#include <QWidget>

class TPumpGuard : public QObject {
public:
    // Null: input reaches every widget (timers and closing stay guarded).
    explicit TPumpGuard(QWidget* allowed);
    ~TPumpGuard() override;
    TPumpGuard(const TPumpGuard&) = delete;
    TPumpGuard& operator=(const TPumpGuard&) = delete;

    // Whether the event may be delivered to the object while a pump is guarded.
    static bool Admits(QObject* receiver, QEvent* event, const QWidget* allowed, bool anyInput);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> FAllowed;
    bool FAnyInput;
};

// One turn of the guarded pump: delivers what is pending with input admitted only to the
// allowed widget (and Esc).
void ProcessGuardedMessages(QWidget* allowed);
