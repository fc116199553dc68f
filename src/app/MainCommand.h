#pragma once

// How an area gives a window command its handler. A command connected this way counts as
// built: the frame places it in the menus, the toolbars and the popups; a command nobody
// connected has no place, so no menu shows a command that cannot run.

#include <QAction>
#include <QObject>

#include <utility>

inline constexpr const char* CommandHandledProperty = "tavrelCommandHandled";

inline void MarkHandled(QAction* action) {
    action->setProperty(CommandHandledProperty, true);
}

inline bool HasHandler(const QAction* action) {
    return action && action->property(CommandHandledProperty).toBool();
}

template <typename THandler>
QMetaObject::Connection ConnectCommand(QAction* action, const QObject* context,
                                       THandler&& handler) {
    MarkHandled(action);
    return QObject::connect(action, &QAction::triggered, context, std::forward<THandler>(handler));
}
