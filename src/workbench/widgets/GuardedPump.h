#pragma once

// The guard of a local message pump that runs while long work (a batch, an export) executes on
// the user-interface thread: windows repaint, but input reaches only the allowed widget (the
// Stop or Close button), the Esc key and a dialog opened from inside the pump, no window closes
// but the ones opened from inside the pump (the dialogs close as they are answered), and no
// QTimer ticks. Ticks that were swallowed come again at the timers' next intervals, after the
// work.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

class TPumpGuard : public QObject {
public:
    // Null: input reaches every widget (timers and closing stay guarded). A second allowed
    // widget is the same command elsewhere (the toolbar's Stop beside the page's).
    explicit TPumpGuard(QWidget* allowed, QWidget* alsoAllowed = nullptr);
    ~TPumpGuard() override;
    TPumpGuard(const TPumpGuard&) = delete;
    TPumpGuard& operator=(const TPumpGuard&) = delete;

    // Whether the event may be delivered to the object while a pump is guarded; openedInside:
    // the object is a window shown from inside the pump, which closes as usual.
    static bool Admits(QObject* receiver, QEvent* event, const QWidget* allowed, bool anyInput,
                       bool openedInside);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OpenedInside(const QObject* window) const;

    QPointer<QWidget> FAllowed;
    QPointer<QWidget> FAlsoAllowed;
    bool FAnyInput;
    // The windows shown while the guard is on: the dialogs the work opens.
    std::vector<QPointer<QWidget>> FOpened;
};

// One turn of the guarded pump: delivers what is pending with input admitted only to the
// allowed widget (and Esc).
void ProcessGuardedMessages(QWidget* allowed);
