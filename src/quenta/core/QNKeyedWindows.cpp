/*
 * Builds the SQL for reading a sorted result window by window. Each statement wraps the head as a
 * subquery and adds an optional WHERE, an ORDER BY over the plan's columns and bound parameters.
 * An anchor's values become either one row value comparison or an OR of per-column steps, and
 * Window adds LIMIT and OFFSET. Anchors are kept in a map by record number. The Forget methods
 * drop anchors and bump the generation when row numbers shift, and left-out keys add a NOT IN to
 * every WHERE.
 */
#include "quenta/core/QNKeyedWindows.h"

#include "quenta/sql/QNQuoteTools.h"

void TKeyedWindows::Setup(const QString& head, const QList<TColumn>& columns) {
    // Clearing first drops the old plan's anchors and left-out keys and bumps the generation.
    Clear();
    FHead = head;
    FColumns = columns;
}

void TKeyedWindows::Clear() {
    FHead.clear();
    FColumns.clear();
    FLeftOutColumn.clear();
    FLeftOut.clear();
    FLeftOutCondition.clear();
    ForgetAll();
}

void TKeyedWindows::LeaveOut(qint64 key) {
    // The cached condition is dropped only when the set really changes; repeating a key keeps it.
    if (FLeftOut.insert(key).second)
        FLeftOutCondition.clear();
}

void TKeyedWindows::TakeBack(qint64 key) {
    if (FLeftOut.erase(key) > 0)
        FLeftOutCondition.clear();
}

QString TKeyedWindows::Where(const QString& condition) const {
    if (!LeavesOut())
        return condition.isEmpty() ? QString() : QStringLiteral(" where ") + condition;
    // The keys are written as numbers: any engine reads the list (a bound JSON array needs
    // json_each, which an engine bound at run time may lack), and the text only changes when
    // the kept rows do, so windows between edits still share one compiled statement.
    if (FLeftOutCondition.isEmpty()) {
        QStringList texts;
        texts.reserve(qsizetype(FLeftOut.size()));
        for (const qint64 key : FLeftOut)
            texts << QString::number(key);
        // The set is ordered, so adding keys 7 then 3 gives the same "not in (3,7)" as 3 then 7.
        FLeftOutCondition = QuoteRawIdentifier(FLeftOutColumn) + QStringLiteral(" not in (") +
                            texts.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    if (condition.isEmpty())
        return QStringLiteral(" where ") + FLeftOutCondition;
    // The caller's condition is parenthesized so that an "or" inside it cannot escape the "and".
    return QStringLiteral(" where (") + condition + QStringLiteral(") and ") + FLeftOutCondition;
}

void TKeyedWindows::ForgetAll() {
    FAnchors.clear();
    ++FGeneration;
}

QString TKeyedWindows::OrderBy(bool reversed) const {
    QStringList terms;
    for (const TColumn& column : FColumns)
        terms << QuoteRawIdentifier(column.Name) +
                     (column.Descending != reversed ? QStringLiteral(" desc") : QString());
    return QStringLiteral(" order by ") + terms.join(QStringLiteral(", "));
}

QString TKeyedWindows::OrderedSQL() const {
    // The ")" goes on its own line so that a "--" comment ending the head cannot swallow it.
    return QStringLiteral("select * from (") + FHead + QStringLiteral("\n)") + OrderBy(false);
}

QString TKeyedWindows::ColumnList() const {
    QStringList names;
    for (const TColumn& column : FColumns)
        names << QuoteRawIdentifier(column.Name);
    return names.join(QStringLiteral(", "));
}

QString TKeyedWindows::AnchorSQL() const {
    return QStringLiteral("select ") + ColumnList() + QStringLiteral(" from (") + FHead +
           QStringLiteral("\n)") + OrderBy(false);
}

namespace {

// Parameter i of an anchor, named by position so that a value used twice is bound once.
QString Mark(int i) {
    return QLatin1Char('?') + QString::number(i + 1);
}

} // namespace

void TKeyedWindows::BindValues(const TValues& values, TParams& params) const {
    // values needs one entry per column; Remember stores only anchors of that size.
    for (int i = 0; i < int(FColumns.size()); ++i) {
        TParam* param = params.CreateParam(values[i].Type, Mark(i), ptInput);
        param->SetValue(values[i].Value);
        param->SetDataType(values[i].Type);
    }
}

QString TKeyedWindows::RowValueCondition(bool larger) const {
    QStringList names, marks;
    for (int i = 0; i < int(FColumns.size()); ++i) {
        names << QuoteRawIdentifier(FColumns[i].Name);
        marks << Mark(i);
    }
    // Two columns a and b, larger, give "(a, b) > (?1, ?2)".
    return QLatin1Char('(') + names.join(QStringLiteral(", ")) +
           (larger ? QStringLiteral(") > (") : QStringLiteral(") < (")) +
           marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString TKeyedWindows::Condition(bool after, const TValues& values, TParams& params) const {
    const int n = int(FColumns.size());
    BindValues(values, params);
    // A row comes after the anchor when, column by column in the sort order, the first column
    // that differs puts it later. The engine sorts NULL first: it is below every value.
    const auto later = [&](int i) -> QString {
        const TColumn& column = FColumns[i];
        const QString name = QuoteRawIdentifier(column.Name);
        const bool larger = after != column.Descending; // later means a larger value
        const bool anchorNull = values[i].Value.isNullOrUnassigned();
        if (larger) {
            if (anchorNull)
                return name + QStringLiteral(" is not null");
            return name + QStringLiteral(" > ") + Mark(i);
        }
        if (anchorNull)
            return {}; // nothing is below NULL
        if (column.NotNull)
            return name + QStringLiteral(" < ") + Mark(i);
        return QLatin1Char('(') + name + QStringLiteral(" < ") + Mark(i) + QStringLiteral(" or ") +
               name + QStringLiteral(" is null)");
    };

    // One direction over values without NULLs, where no row with a NULL can come later: a
    // row value comparison, which the engine answers with one range of an index.
    bool rowValue = true;
    // Every column must share the first's direction and have a value in the anchor. When moving
    // toward smaller values it must also be NOT NULL, since a row value comparison leaves out rows
    // with NULL.
    for (int i = 0; i < n && rowValue; ++i) {
        const TColumn& column = FColumns[i];
        const bool larger = after != column.Descending;
        rowValue = column.Descending == FColumns[0].Descending &&
                   !values[i].Value.isNullOrUnassigned() && (larger || column.NotNull);
    }
    if (rowValue)
        return RowValueCondition(after != FColumns[0].Descending);
    QStringList alternatives;
    QString equalPrefix;
    for (int i = 0; i < n; ++i) {
        const QString step = later(i);
        if (!step.isEmpty())
            alternatives << QLatin1Char('(') + equalPrefix + step + QLatin1Char(')');
        // "is" lets a NULL in the anchor match the rows' NULL. With a ascending and NULL in the
        // anchor, and key b, moving after gives "(a is not null) or (a is ?1 and b > ?2)".
        equalPrefix += QuoteRawIdentifier(FColumns[i].Name) + QStringLiteral(" is ") + Mark(i) +
                       QStringLiteral(" and ");
    }
    // "0" is a condition that no row meets, used when no column can move in this direction.
    return alternatives.isEmpty() ? QStringLiteral("0") : alternatives.join(QStringLiteral(" or "));
}

QString TKeyedWindows::Window(const QString& condition, bool forward, int limit, int skip,
                              TParams& params) const {
    QString sql =
        QStringLiteral("select * from (") + FHead + QStringLiteral("\n)") + Where(condition);
    // The numbers are bound too: the text stays the same from window to window, so the
    // connection compiles it once.
    sql += OrderBy(!forward) + QStringLiteral(" limit :kestrane_limit offset :kestrane_offset");
    params.CreateParam(ftLargeint, QStringLiteral(":kestrane_limit"), ptInput)
        ->SetValue(Variant(qint64(limit)));
    params.CreateParam(ftLargeint, QStringLiteral(":kestrane_offset"), ptInput)
        ->SetValue(Variant(qint64(std::max(skip, 0))));
    return sql;
}

QString TKeyedWindows::WindowSQL(bool forward, const TValues* anchor, int limit, int skip,
                                 TParams& params) const {
    // Condition binds the anchor's values before Window adds the limit and offset.
    const QString condition = anchor != nullptr ? Condition(forward, *anchor, params) : QString();
    return Window(condition, forward, limit, skip, params);
}

QString TKeyedWindows::SkipSQL(bool forward, const TValues* anchor, TParams& params) const {
    const QString condition = anchor != nullptr ? Condition(forward, *anchor, params) : QString();
    return QStringLiteral("select ") + ColumnList() + QStringLiteral(" from (") + FHead +
           QStringLiteral("\n)") + Where(condition) + OrderBy(!forward);
}

bool TKeyedWindows::NullsApart(bool forward, const TValues& anchor) const {
    const bool descending = FColumns[0].Descending;
    if (FColumns[0].NotNull || forward != descending) // moving toward larger values
        return false;
    for (int i = 0; i < int(FColumns.size()); ++i)
        if (anchor[i].Value.isNullOrUnassigned() || FColumns[i].Descending != descending ||
            (i > 0 && !FColumns[i].NotNull))
            return false;
    return true;
}

QString TKeyedWindows::ValuesPartSQL(bool forward, const TValues& anchor, int limit, int skip,
                                     TParams& params) const {
    BindValues(anchor, params);
    // "<" whatever forward is, because NullsApart holds only when moving toward smaller values. A
    // NULL first column makes the comparison unknown, so those rows are left to NullPartSQL.
    return Window(RowValueCondition(false), forward, limit, skip, params);
}

QString TKeyedWindows::NullPartSQL(bool forward, int limit, TParams& params) const {
    // No anchor or offset is needed: toward smaller values every NULL row comes after all the rows
    // with a value.
    return Window(QuoteRawIdentifier(FColumns[0].Name) + QStringLiteral(" is null"), forward, limit,
                  0, params);
}

void TKeyedWindows::Remember(int recNo, TValues values) {
    // An anchor with the wrong number of values is ignored, so each stored one can be indexed by
    // column; an anchor already at recNo is replaced.
    if (int(values.size()) == int(FColumns.size()))
        FAnchors[recNo] = std::move(values);
}

void TKeyedWindows::ForgetAt(int recNo) {
    FAnchors.erase(recNo);
    ++FGeneration;
}

void TKeyedWindows::ForgetFrom(int recNo) {
    FAnchors.erase(FAnchors.lower_bound(recNo), FAnchors.end());
    ++FGeneration;
}

void TKeyedWindows::ForgetBetween(int first, int last) {
    // The range is half-open: first 10 and last 20 remove anchors 10 to 19, and the generation is
    // kept.
    if (first < last)
        FAnchors.erase(FAnchors.lower_bound(first), FAnchors.lower_bound(last));
}

const TKeyedWindows::TValues* TKeyedWindows::Nearest(int recNo, bool forward,
                                                     int& anchorRecNo) const {
    if (forward) {
        // Taking upper_bound and stepping back once finds the largest number not above recNo. With
        // anchors 0, 50 and 100, recNo 70 gives 50 forward and 100 backward, and recNo 50 gives 50
        // both ways.
        auto it = FAnchors.upper_bound(recNo);
        if (it == FAnchors.begin())
            return nullptr;
        --it;
        anchorRecNo = it->first;
        return &it->second;
    }
    auto it = FAnchors.lower_bound(recNo);
    if (it == FAnchors.end())
        return nullptr;
    anchorRecNo = it->first;
    return &it->second;
}
