#include "workbench/widgets/UKestraneDBGridHint.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>

QString FixHintText(const QString& text, int count) {
    QString out;
    out.reserve(text.size() + text.size() / 16);
    int column = 1;
    qsizetype lastSpace = -1; // in out
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            column = 1;
            lastSpace = -1;
        } else if (ch == QLatin1Char(' ')) {
            lastSpace = out.size();
        } else if (++column > count && lastSpace >= 0) {
            // Only the word after the space moves, and a character moves at most once.
            out[lastSpace] = QLatin1Char('\r');
            out.insert(lastSpace + 1, QLatin1Char('\n'));
            column = 1 + int(out.size() - (lastSpace + 2)) + 1;
            lastSpace = -1;
        }
        out.append(ch);
    }
    return out;
}

TGridCellHint::TGridCellHint() {
    FHintTimer.setSingleShot(true);
    QObject::connect(&FHintTimer, &QTimer::timeout, [this] { HintTimerTimer(); });
}

int TGridCellHint::HintPause() {
    return QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay);
}

QString TGridCellHint::InternalGetCellHint(const TGridHintCell& cell, const QString& text) {
    // The hint of this cell has had its time: hidden until the pointer goes elsewhere.
    if (FLastCell && *FLastCell == cell)
        return {};
    const QString wrapped = FixHintText(text, WrapCount);
    if (wrapped != FLastHintText)
        FIsHintDataReady = false;
    FLastHintText = wrapped;
    if (!FIsHintDataReady) {
        FHintTimer.start(HintPause());
        return {};
    }
    FCurrentCell = cell;
    const qint64 proportional = qint64(wrapped.size()) * 100;
    FHintTimer.start(int(std::clamp<qint64>(proportional, HintHidePause, 10 * HintHidePause)));
    return wrapped;
}

void TGridCellHint::HintTimerTimer() {
    FHintTimer.stop();
    FLastCell = FCurrentCell;
    FIsHintDataReady = !FIsHintDataReady;
    if (OnAskAgain)
        // Queued on the timer, so a call still pending when the grid goes is dropped.
        QMetaObject::invokeMethod(
            &FHintTimer, [this] { OnAskAgain(); }, Qt::QueuedConnection);
}

void TGridCellHint::Cancel() {
    FHintTimer.stop();
    FIsHintDataReady = false;
    FCurrentCell.reset();
    FLastCell.reset();
}
