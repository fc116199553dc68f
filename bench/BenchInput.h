#pragma once

// Keys typed into a widget the way the keyboard delivers them, for the typing benchmarks.

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace bench {

// One printable character: its press and release, with no key code (as input methods send).
inline void TypeChar(QWidget& widget, char c) {
    const QString text(QLatin1Char{c});
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &release);
}

} // namespace bench
