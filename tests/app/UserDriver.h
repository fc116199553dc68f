#pragma once

// Drives the real main window the way a user does: menus chosen by their captions with the
// mouse or Alt keys, tabs clicked by their captions, toolbar buttons clicked, dialogs answered
// with clicks and keys once they show.

#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <functional>

namespace userdriver {

inline QString Plain(QString caption) {
    return caption.remove(QLatin1Char('&'));
}

inline QAction* FindByCaption(const QList<QAction*>& actions, const QString& caption) {
    for (QAction* action : actions)
        if (!action->isSeparator() && Plain(action->text()) == caption)
            return action;
    return nullptr;
}

// Opens a menu of the menu bar by clicking its title; the menu, or null.
inline QMenu* OpenMenu(QMainWindow& window, const QString& menuCaption) {
    QMenuBar* bar = window.menuBar();
    QAction* title = FindByCaption(bar->actions(), menuCaption);
    if (!title || !title->menu())
        return nullptr;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
    QMenu* menu = title->menu();
    if (!testsupport::waitFor([menu] { return menu->isVisible(); }))
        return nullptr;
    return menu;
}

// Chooses an entry of an open menu by clicking it. Runs the command, which may wait for a
// dialog: answer it with WhenShown first.
inline bool Choose(QMenu* menu, const QString& caption) {
    QAction* item = menu ? FindByCaption(menu->actions(), caption) : nullptr;
    if (!item || !item->isEnabled())
        return false;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    return true;
}

inline bool ChooseMenu(QMainWindow& window, const QString& menuCaption, const QString& caption) {
    QMenu* menu = OpenMenu(window, menuCaption);
    if (!menu)
        return false;
    if (Choose(menu, caption))
        return true;
    menu->close();
    return false;
}

// Clicks the page tab with the caption; whether one was there.
inline bool ClickTab(QTabWidget& tabs, const QString& caption) {
    QTabBar* bar = tabs.tabBar();
    for (int i = 0; i < bar->count(); ++i)
        if (bar->isTabVisible(i) && Plain(bar->tabText(i)) == caption) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
            return tabs.currentIndex() == i;
        }
    return false;
}

inline bool ClickToolButton(QToolBar& bar, QAction* action) {
    QWidget* button = bar.widgetForAction(action);
    if (!button || !button->isVisible() || !action->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    return true;
}

// Runs a step once a condition holds, also while a modal dialog or a batch's local loop runs.
// It ticks through a plain object timer: the batch's pump holds QTimer ticks back.
class WhenShown : public QObject {
public:
    WhenShown(std::function<bool()> condition, std::function<void()> step)
        : FCondition(std::move(condition)), FStep(std::move(step)) {
        FTimer = startTimer(10);
    }
    bool Done() const { return FDone; }

protected:
    void timerEvent(QTimerEvent*) override {
        if (FDone || FRunning || !FCondition())
            return;
        FRunning = true;
        killTimer(FTimer);
        FDone = true;
        FStep();
        FRunning = false;
    }

private:
    std::function<bool()> FCondition;
    std::function<void()> FStep;
    int FTimer = 0;
    bool FDone = false;
    bool FRunning = false;
};

// The modal window of the class that shows now, or null.
template <typename T>
T* ActiveModal() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

// The same for dialogs without Qt's meta type.
template <typename T>
T* ModalOf() {
    return dynamic_cast<T*>(QApplication::activeModalWidget());
}

// Clicks the middle of the widget.
inline void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace userdriver
