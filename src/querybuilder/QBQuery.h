#pragma once

// The query model of the visual query builder: a SELECT statement as parts joined by UNION,
// INTERSECT or EXCEPT, each with its sources, select items and conditions. Expressions are
// kept as the text the user wrote (from the first token's start to the last token's end), so
// writing the model back never re-spells what it does not understand; names the model makes
// itself (sources, aliases, generated column references) are raw names, quoted when written.

#include "quenta/sql/QNQuoteTools.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class TQBQuery;

// A column reference: the tokens of an expression are exactly [db.][source.]column.
struct TQBColumnRef {
    QString Database; // raw; empty when not written
    QString Source;   // raw qualifier; empty for an unqualified column
    QString Column;   // raw

    bool operator==(const TQBColumnRef&) const = default;
};

// An expression as written; a column reference besides when it is one.
struct TQBExpression {
    QString Text;
    std::optional<TQBColumnRef> Column;

    // "*" or "source.*".
    bool IsStar() const { return Text.endsWith(QLatin1Char('*')) && !Column; }
};

// An ON term "a.x op b.y" between columns of two sources: drawn as a line in the diagram.
struct TQBLink {
    TQBColumnRef Left;
    QString Operator;
    TQBColumnRef Right;
};

// One top-level AND term of WHERE, HAVING or ON.
struct TQBCondition {
    QString Text;
    std::optional<TQBLink> Link; // ON terms only
};

// How a source joins the ones before it, as written.
enum class TQBJoinType { Comma, Join, Inner, Cross, Left, Right, Full };

struct TQBJoin {
    TQBJoinType Type = TQBJoinType::Comma;
    bool Natural = false;
    bool Outer = false; // LEFT, RIGHT or FULL written with OUTER
    bool HasUsing = false;
    QStringList Using;            // raw column names
    std::vector<TQBCondition> On; // empty: no ON
};

// A source of FROM: a table or view (database part and raw name) or a derived table.
struct TQBSource {
    TQBSource() = default;
    TQBSource(TQBSource&&) = default;
    TQBSource& operator=(TQBSource&&) = default;

    TObjectName Name;                  // empty for a derived table
    std::unique_ptr<TQBQuery> Derived; // the derived table's query
    QString Alias;                     // raw
    TQBJoin Join;                      // ignored for the first source
    std::optional<QPointF> Position;   // the box in the diagram; none: laid out automatically

    bool IsDerived() const { return Derived != nullptr; }
    // What column references of this source are qualified with: its alias, else its name.
    QString Qualifier() const { return Alias.isEmpty() ? Name.Name : Alias; }
    // Whether a written qualifier (database part optional) names this source.
    bool Matches(const QString& Database, const QString& Qualifier) const;
};

// One result column of a part. Its id stays with it when it moves or is renamed, so that
// ORDER BY and GROUP BY terms written as its position or alias follow it.
struct TQBSelectItem {
    int Id = 0;
    TQBExpression Expression;
    QString Alias;      // raw
    bool Output = true; // false: kept for its sorting, grouping or criteria only
};

// How a GROUP BY or ORDER BY term names its column.
enum class TQBBinding {
    None,     // an expression, written as it is
    Position, // "order by 2": written as the item's position among the output columns
    Alias,    // "order by c": written as the item's alias
    Item,     // made in the column grid: the alias, else the expression
};

struct TQBTermRef {
    QString Text; // as written
    TQBBinding Binding = TQBBinding::None;
    int ItemId = 0;
};

enum class TQBSortDirection { None, Ascending, Descending };
enum class TQBNullsOrder { None, First, Last };

struct TQBOrderTerm : TQBTermRef {
    QString Collate; // as written
    TQBSortDirection Direction = TQBSortDirection::None;
    TQBNullsOrder Nulls = TQBNullsOrder::None;
};

enum class TQBCompoundOperator { Union, UnionAll, Intersect, Except };

// One SELECT of a query.
struct TQBPart {
    TQBCompoundOperator Operator = TQBCompoundOperator::Union; // to the part before
    bool Distinct = false;
    std::vector<TQBSource> Sources;
    std::vector<TQBSelectItem> Items;
    std::vector<TQBCondition> Where;
    std::vector<TQBTermRef> GroupBy;
    std::vector<TQBCondition> Having;
    int NextItemId = 1;

    TQBSelectItem& AddItem(const TQBExpression& Expression, const QString& Alias = QString());
    int IndexOfItem(int Id) const;
    const TQBSelectItem* Item(int Id) const;
    // The 1-based position of the item among the output columns; 0 when it is not output, or
    // when a "*" before it makes the position unknowable.
    int OutputPosition(int Id) const;
    // The item whose output position that is (same rule), else none.
    const TQBSelectItem* ItemAtOutputPosition(int Position) const;
    // The source a written qualifier names, -1 when none or more than one.
    int FindSource(const QString& Database, const QString& Qualifier) const;
};

// A whole SELECT statement.
class TQBQuery {
public:
    TQBQuery();
    TQBQuery(const TQBQuery&) = delete;
    TQBQuery& operator=(const TQBQuery&) = delete;
    TQBQuery(TQBQuery&&) = default;
    TQBQuery& operator=(TQBQuery&&) = default;

    // Never empty. Parts live on the heap so that views may keep pointers to them.
    std::vector<std::unique_ptr<TQBPart>> Parts;
    std::vector<TQBOrderTerm> OrderBy; // its bindings name items of the first part
    QString Limit;                     // expressions as written; empty when absent
    QString Offset;

    TQBPart& First() { return *Parts.front(); }
    const TQBPart& First() const { return *Parts.front(); }
    // Nothing chosen yet: one part without sources or items.
    bool IsEmpty() const;

    // Calls Visit(source) for every source of every part, descending into derived tables
    // right after their own source: the order the layout numbers boxes in.
    template <class Visit>
    void ForEachSource(Visit&& visit);
};

template <class Visit>
void TQBQuery::ForEachSource(Visit&& visit) {
    for (auto& part : Parts)
        for (TQBSource& source : part->Sources) {
            visit(source);
            if (source.Derived)
                source.Derived->ForEachSource(visit);
        }
}
