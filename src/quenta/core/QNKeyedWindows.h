#pragma once

// Reading a result over one table window by window by key. The result is ordered by its sort
// columns and then by the table's key, so every row has one place; a window after or before a
// row whose values are known is then one bounded query (a seek), whatever the table's size.
// The rows whose values are remembered (the first and last of every window read) are the
// anchors windows are sought from; where none is near, the engine skips rows itself (OFFSET).
//
// Used on the user-interface thread only.

#include "platform/db/Params.h"

#include <QList>
#include <QString>

#include <map>
#include <set>

class TKeyedWindows {
public:
    struct TColumn {
        QString Name; // the result column's raw name
        bool Descending = false;
        bool NotNull = false; // key columns
        int Field = -1;       // its field in the dataset's records
    };
    // A value as it is stored (its type decides how it is bound).
    struct TValue {
        TFieldType Type = ftUnknown;
        Variant Value;
    };
    // One anchor's values, in the order of the columns.
    using TValues = QList<TValue>;

    // Sets the plan: the statement without its ORDER BY, the sort columns, then the key
    // columns (ascending). Clears the anchors.
    void Setup(const QString& head, const QList<TColumn>& columns);
    void Clear();
    bool Active() const { return !FColumns.isEmpty(); }
    const QList<TColumn>& Columns() const { return FColumns; }
    // The statement without its ORDER BY.
    const QString& Head() const { return FHead; }

    // The whole result in its order, key last: the statement windows are stepped through.
    QString OrderedSQL() const;
    // The same showing only the columns anchors hold (what a background pass reads).
    QString AnchorSQL() const;
    // The same past the anchor in one direction (from the start or from the end without
    // one), without a limit: what a long skip is stepped through.
    QString SkipSQL(bool forward, const TValues* anchor, TParams& params) const;
    // Changes whenever remembered row numbers stop holding (a new plan, rows forgotten):
    // anchors gathered under an older generation are dropped.
    int Generation() const { return FGeneration; }
    // One window: the rows after (forward) or before (backward, in reverse order) the anchor,
    // skipping skip rows first; without an anchor from the start or from the end. The values
    // the conditions compare with are added to params.
    QString WindowSQL(bool forward, const TValues* anchor, int limit, int skip,
                      TParams& params) const;
    // Whether the rows past the anchor in this direction are best read in two parts: those
    // with a value in the one sort column (one range of an index), then those with NULL
    // there, which sort below every value. Holds moving toward smaller values from an anchor
    // without NULLs when only the first column can be NULL.
    bool NullsApart(bool forward, const TValues& anchor) const;
    // The two parts: the rows with a value past the anchor, and the NULL rows.
    QString ValuesPartSQL(bool forward, const TValues& anchor, int limit, int skip,
                          TParams& params) const;
    QString NullPartSQL(bool forward, int limit, TParams& params) const;

    // Rows left out of every window and skip by their key (an integer column): rows shown
    // elsewhere than where they now sort. Without any the statements are the plain ones.
    void SetLeftOutColumn(const QString& keyColumn) { FLeftOutColumn = keyColumn; }
    void LeaveOut(qint64 key);
    void TakeBack(qint64 key);
    bool LeavesOut() const { return !FLeftOut.empty(); }

    void Remember(int recNo, TValues values);
    // The anchor at recNo no longer names its row (the row moved).
    void ForgetAt(int recNo);
    // Anchors after rows were inserted or deleted before them would name the wrong rows.
    void ForgetFrom(int recNo);
    void ForgetAll();
    // The anchors numbered first <= recNo < last, which the caller numbers afresh; the others
    // still hold.
    void ForgetBetween(int first, int last);
    // The nearest anchor at or before recNo (forward) or at or after it (backward); null
    // when there is none.
    const TValues* Nearest(int recNo, bool forward, int& anchorRecNo) const;

private:
    // The condition that holds for the rows that come after (or before) the values in the
    // result's order, NULLs sorting first as the engine sorts them.
    QString Condition(bool after, const TValues& values, TParams& params) const;
    // Binds the anchor's values as ?1 .. ?n.
    void BindValues(const TValues& values, TParams& params) const;
    // A row value comparison of every column with the anchor.
    QString RowValueCondition(bool larger) const;
    QString Window(const QString& condition, bool forward, int limit, int skip,
                   TParams& params) const;
    QString OrderBy(bool reversed) const;
    // The columns quoted, separated by commas.
    QString ColumnList() const;
    // " where " and the conditions joined by "and", with the left-out rows' condition; empty
    // without any.
    QString Where(const QString& condition) const;

    QString FHead;
    QList<TColumn> FColumns;
    std::map<int, TValues> FAnchors;
    QString FLeftOutColumn;
    std::set<qint64> FLeftOut;
    // The condition leaving the kept rows out, made when next needed.
    mutable QString FLeftOutCondition;
    int FGeneration = 0;
};
