#include "workbench/widgets/GuardedPump.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QShortcutEvent>
#include <QTimer>

#include <algorithm>

namespace {

bool IsInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::InputMethod:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

bool IsWindow(const QObject* object) {
    return object->isWidgetType() && static_cast<const QWidget*>(object)->isWindow();
}

bool IsEscape(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    case QEvent::Shortcut:
        return static_cast<QShortcutEvent*>(event)->key() == QKeySequence(Qt::Key_Escape);
    default:
        return false;
    }
}

} // namespace

TPumpGuard::TPumpGuard(QWidget* allowed, QWidget* alsoAllowed)
    : FAllowed(allowed), FAlsoAllowed(alsoAllowed), FAnyInput(allowed == nullptr) {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TPumpGuard::~TPumpGuard() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool TPumpGuard::Admits(QObject* receiver, QEvent* event, const QWidget* allowed, bool anyInput,
                        bool openedInside) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Timer)
        return qobject_cast<QTimer*>(receiver) == nullptr;
    // A dialog closes itself through a close event when it is answered (Qt 6.3 on).
    if (type == QEvent::Close)
        return openedInside || !IsWindow(receiver);
    if (type == QEvent::Shortcut)
        return anyInput || IsEscape(event);
    // Input reaches the windows themselves and is judged where it is forwarded to a widget.
    if (!IsInput(type) || !receiver->isWidgetType() || anyInput || IsEscape(event))
        return true;
    const auto* widget = static_cast<const QWidget*>(receiver);
    if (allowed && (widget == allowed || allowed->isAncestorOf(widget)))
        return true;
    // A dialog opened from inside the pump (the Stop confirmation) is answered there.
    const QWidget* modal = QApplication::activeModalWidget();
    return modal && (widget == modal || modal->isAncestorOf(widget));
}

bool TPumpGuard::OpenedInside(const QObject* window) const {
    return std::any_of(FOpened.begin(), FOpened.end(), [window](const QPointer<QWidget>& opened) {
        return opened.data() == window;
    });
}

bool TPumpGuard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Shown by a call, not again by the window system (a main window restored from minimised).
    if (type == QEvent::Show && !event->spontaneous() && IsWindow(watched) &&
        !OpenedInside(watched))
        FOpened.emplace_back(static_cast<QWidget*>(watched));
    const bool openedInside = type == QEvent::Close && OpenedInside(watched);
    if (Admits(watched, event, FAllowed, FAnyInput, openedInside) ||
        (FAlsoAllowed && Admits(watched, event, FAlsoAllowed, FAnyInput, openedInside)))
        return false;
    if (type == QEvent::Close)
        event->ignore();
    return true;
}

void ProcessGuardedMessages(QWidget* allowed) {
    const TPumpGuard guard(allowed);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
