#pragma once

// The data grid's delayed cell hint: a hint shows one hint pause after the pointer rests on a
// cell, stays for a time that grows with its length, and then stays hidden on that cell until
// the pointer moves to another one.

#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

// Wraps a hint at count characters: a space before a word that passes the limit becomes a
// line break (CR LF); a word longer than the limit is never broken. One pass, linear in the
// text's length.
QString FixHintText(const QString& text, int count);

// A cell as hints tell cells apart: a record and a column.
struct TGridHintCell {
    int recNo = 0;
    int column = -1;
    friend bool operator==(const TGridHintCell&, const TGridHintCell&) = default;
};

class TGridCellHint {
public:
    // How long a hint stays at least (the shortest showing time).
    static constexpr int HintHidePause = 2500;
    // Hints are wrapped at this many characters.
    static constexpr int WrapCount = 80;

    TGridCellHint();

    // The wait before a hint shows: the style's tool-tip delay.
    static int HintPause();

    // The grid asks for a cell's hint (the cell's text): the wrapped text to show now, or
    // empty when the hint is suppressed for the moment.
    QString InternalGetCellHint(const TGridHintCell& cell, const QString& text);
    // The timer ran out: the showing state flips and the grid is asked to ask again.
    void HintTimerTimer();
    // The pointer left the cells: nothing pending.
    void Cancel();

    bool IsHintDataReady() const { return FIsHintDataReady; }
    const QTimer& Timer() const { return FHintTimer; }

    // Called (queued) by HintTimerTimer: the grid asks for the hint under the pointer again.
    std::function<void()> OnAskAgain;

private:
    QTimer FHintTimer;
    bool FIsHintDataReady = false;
    QString FLastHintText;
    std::optional<TGridHintCell> FCurrentCell;
    std::optional<TGridHintCell> FLastCell;
};
