#include "quenta/core/QNKeyedWindows.h"

#include "quenta/core/QNQuoteTools.h"

void TKeyedWindows::Setup(const QString& head, const QList<TColumn>& columns) {
    FHead = head;
    FColumns = columns;
    ForgetAll();
}

void TKeyedWindows::Clear() {
    FHead.clear();
    FColumns.clear();
    ForgetAll();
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
    return QStringLiteral("select * from (") + FHead + QStringLiteral("\n)") + OrderBy(false);
}

QString TKeyedWindows::AnchorSQL() const {
    QStringList names;
    for (const TColumn& column : FColumns)
        names << QuoteRawIdentifier(column.Name);
    return QStringLiteral("select ") + names.join(QStringLiteral(", ")) +
           QStringLiteral(" from (") + FHead + QStringLiteral("\n)") + OrderBy(false);
}

namespace {

// Parameter i of an anchor, named by position so that a value used twice is bound once.
QString Mark(int i) {
    return QLatin1Char('?') + QString::number(i + 1);
}

} // namespace

QString TKeyedWindows::Condition(bool after, const TValues& values, TParams& params) const {
    const int n = int(FColumns.size());
    for (int i = 0; i < n; ++i) {
        TParam* param = params.CreateParam(values[i].Type, Mark(i), ptInput);
        param->SetValue(values[i].Value);
        param->SetDataType(values[i].Type);
    }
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
    for (int i = 0; i < n && rowValue; ++i) {
        const TColumn& column = FColumns[i];
        const bool larger = after != column.Descending;
        rowValue = column.Descending == FColumns[0].Descending &&
                   !values[i].Value.isNullOrUnassigned() && (larger || column.NotNull);
    }
    if (rowValue) {
        QStringList names, marks;
        for (int i = 0; i < n; ++i) {
            names << QuoteRawIdentifier(FColumns[i].Name);
            marks << Mark(i);
        }
        const bool larger = after != FColumns[0].Descending;
        return QLatin1Char('(') + names.join(QStringLiteral(", ")) +
               (larger ? QStringLiteral(") > (") : QStringLiteral(") < (")) +
               marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    QStringList alternatives;
    QString equalPrefix;
    for (int i = 0; i < n; ++i) {
        const QString step = later(i);
        if (!step.isEmpty())
            alternatives << QLatin1Char('(') + equalPrefix + step + QLatin1Char(')');
        equalPrefix += QuoteRawIdentifier(FColumns[i].Name) + QStringLiteral(" is ") + Mark(i) +
                       QStringLiteral(" and ");
    }
    return alternatives.isEmpty() ? QStringLiteral("0") : alternatives.join(QStringLiteral(" or "));
}

QString TKeyedWindows::WindowSQL(bool forward, const TValues* anchor, int limit, int skip,
                                 TParams& params) const {
    QString sql = QStringLiteral("select * from (") + FHead + QStringLiteral("\n)");
    if (anchor != nullptr)
        sql += QStringLiteral(" where ") + Condition(forward, *anchor, params);
    // The numbers are bound too: the text stays the same from window to window, so the
    // connection compiles it once.
    sql += OrderBy(!forward) + QStringLiteral(" limit :kestrane_limit offset :kestrane_offset");
    params.CreateParam(ftLargeint, QStringLiteral(":kestrane_limit"), ptInput)
        ->SetValue(Variant(qint64(limit)));
    params.CreateParam(ftLargeint, QStringLiteral(":kestrane_offset"), ptInput)
        ->SetValue(Variant(qint64(std::max(skip, 0))));
    return sql;
}

void TKeyedWindows::Remember(int recNo, TValues values) {
    if (int(values.size()) == int(FColumns.size()))
        FAnchors[recNo] = std::move(values);
}

void TKeyedWindows::ForgetFrom(int recNo) {
    FAnchors.erase(FAnchors.lower_bound(recNo), FAnchors.end());
    ++FGeneration;
}

const TKeyedWindows::TValues* TKeyedWindows::Nearest(int recNo, bool forward,
                                                     int& anchorRecNo) const {
    if (forward) {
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
