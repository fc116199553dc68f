/*
 * Turns the query model into SQL text with one clause per line. Write starts TWriter::Query at an
 * empty indent, and Query walks the parts, placing the compound keyword between them before adding
 * ORDER BY and LIMIT for the whole query. Part writes one SELECT with its FROM, joins, WHERE,
 * GROUP BY and HAVING, and Source calls back into Query with a deeper indent for a derived table.
 * Names held by the model pass through the stored quote pair, while expression and condition texts
 * are copied as stored. TermText chooses whether a GROUP BY or ORDER BY term is written as an
 * alias, a position or the item's expression.
 */
#include "querybuilder/QBSQLWriter.h"

#include "querybuilder/QBSQLReader.h"

namespace {

// Holds only the quote pair, and every method is const or static, so the one instance also writes
// the nested queries of derived tables.
class TWriter {
public:
    explicit TWriter(const QString& quotePair) : FQuotes(quotePair) {}

    QString Quote(const QString& name) const { return QuoteRawIdentifier(name, FQuotes); }

    // The lines of a query, each indented by Indent.
    QStringList Query(const TQBQuery& query, const QString& indent) const {
        QStringList lines;
        const bool compound = query.Parts.size() > 1;
        for (std::size_t i = 0; i < query.Parts.size(); ++i) {
            const TQBPart& part = *query.Parts[i];
            // A part's operator joins it to the part before it, so the first part's operator is
            // never written.
            if (i > 0)
                lines << indent + CompoundKeyword(part.Operator);
            lines << Part(part, compound, indent);
        }
        QStringList order;
        for (const TQBOrderTerm& term : query.OrderBy) {
            // ORDER BY terms are resolved against the first part, whose items name the compound's
            // result columns; an empty text means the bound item is gone, and the term is skipped.
            QString text = QBSQLWriter::TermText(term, query.First(), compound, FQuotes);
            if (text.isEmpty())
                continue;
            if (!term.Collate.isEmpty())
                text += QStringLiteral(" COLLATE ") + term.Collate;
            // Any other direction or nulls order adds no keyword, so "a" with Descending and Last
            // becomes "a DESC NULLS LAST", and with neither stays "a".
            if (term.Direction == TQBSortDirection::Ascending)
                text += QStringLiteral(" ASC");
            else if (term.Direction == TQBSortDirection::Descending)
                text += QStringLiteral(" DESC");
            if (term.Nulls == TQBNullsOrder::First)
                text += QStringLiteral(" NULLS FIRST");
            else if (term.Nulls == TQBNullsOrder::Last)
                text += QStringLiteral(" NULLS LAST");
            order << text;
        }
        if (!order.isEmpty())
            lines << indent + QStringLiteral("ORDER BY ") + order.join(QStringLiteral(", "));
        // OFFSET is only written after a LIMIT; an Offset with an empty Limit produces no line.
        if (!query.Limit.isEmpty()) {
            QString limit = indent + QStringLiteral("LIMIT ") + query.Limit;
            if (!query.Offset.isEmpty())
                limit += QStringLiteral(" OFFSET ") + query.Offset;
            lines << limit;
        }
        return lines;
    }

private:
    // Union and any value matching no case both fall through to the plain UNION.
    static QString CompoundKeyword(TQBCompoundOperator op) {
        switch (op) {
        case TQBCompoundOperator::UnionAll:
            return QStringLiteral("UNION ALL");
        case TQBCompoundOperator::Intersect:
            return QStringLiteral("INTERSECT");
        case TQBCompoundOperator::Except:
            return QStringLiteral("EXCEPT");
        case TQBCompoundOperator::Union:
            break;
        }
        return QStringLiteral("UNION");
    }

    QStringList Part(const TQBPart& part, bool compound, const QString& indent) const {
        QStringList lines;
        QStringList items;
        for (const TQBSelectItem& item : part.Items) {
            // Items with Output off are left out of the select list but stay in the part, so GROUP
            // BY and ORDER BY terms can still refer to them.
            if (!item.Output)
                continue;
            QString text = item.Expression.Text;
            if (!item.Alias.isEmpty())
                text += QStringLiteral(" AS ") + Quote(item.Alias);
            items << text;
        }
        // With no output item the list becomes "*", so SELECT still has something to select.
        if (items.isEmpty())
            items << QStringLiteral("*");
        lines << indent + QStringLiteral("SELECT ") +
                     (part.Distinct ? QStringLiteral("DISTINCT ") : QString()) +
                     items.join(QStringLiteral(", "));
        for (std::size_t i = 0; i < part.Sources.size(); ++i) {
            const TQBSource& source = part.Sources[i];
            // The first source follows FROM, and each later source goes on its own line after its
            // join.
            if (i == 0) {
                lines << Source(source, indent + QStringLiteral("FROM "), indent);
                continue;
            }
            // A comma join puts the comma at the end of the previous line, which is the closing
            // parenthesis line when that source was a derived table; the constraint is still added
            // if the join holds one.
            if (source.Join.Type == TQBJoinType::Comma) {
                lines.last() += QLatin1Char(',');
                lines << Source(source, indent + QStringLiteral("  "), indent) +
                             Constraint(source.Join);
            } else {
                lines << Source(source,
                                indent + QStringLiteral("  ") + JoinKeywords(source.Join) +
                                    QLatin1Char(' '),
                                indent) +
                             Constraint(source.Join);
            }
        }
        if (!part.Where.empty())
            lines << indent + QStringLiteral("WHERE ") + Conditions(part.Where);
        QStringList groups;
        for (const TQBTermRef& term : part.GroupBy) {
            const QString text = QBSQLWriter::TermText(term, part, compound, FQuotes);
            if (!text.isEmpty())
                groups << text;
        }
        if (!groups.isEmpty())
            lines << indent + QStringLiteral("GROUP BY ") + groups.join(QStringLiteral(", "));
        if (!part.Having.empty())
            lines << indent + QStringLiteral("HAVING ") + Conditions(part.Having);
        return lines;
    }

    // The source after Lead; a derived table spreads over several lines.
    QString Source(const TQBSource& source, const QString& lead, const QString& indent) const {
        QString text;
        // The inner query is indented four spaces deeper and its closing parenthesis two: at
        // indent "" the inner lines start with four spaces and ")" with two, in line with the join
        // lines.
        if (source.Derived) {
            const QStringList inner = Query(*source.Derived, indent + QStringLiteral("    "));
            text = lead + QStringLiteral("(\n") + inner.join(QLatin1Char('\n')) +
                   QLatin1Char('\n') + indent + QStringLiteral("  )");
        } else {
            text = lead + QBSQLWriter::SourceName(source, FQuotes);
        }
        if (!source.Alias.isEmpty())
            text += QStringLiteral(" AS ") + Quote(source.Alias);
        return text;
    }

    static QString JoinKeywords(const TQBJoin& join) {
        // NATURAL comes first, and OUTER only follows LEFT, RIGHT or FULL; for example Left with
        // Natural and Outer gives "NATURAL LEFT OUTER JOIN", while Join (and Comma) give a bare
        // "JOIN".
        QString text = join.Natural ? QStringLiteral("NATURAL ") : QString();
        const QString outer = join.Outer ? QStringLiteral(" OUTER") : QString();
        switch (join.Type) {
        case TQBJoinType::Inner:
            text += QStringLiteral("INNER ");
            break;
        case TQBJoinType::Cross:
            text += QStringLiteral("CROSS ");
            break;
        case TQBJoinType::Left:
            text += QStringLiteral("LEFT") + outer + QLatin1Char(' ');
            break;
        case TQBJoinType::Right:
            text += QStringLiteral("RIGHT") + outer + QLatin1Char(' ');
            break;
        case TQBJoinType::Full:
            text += QStringLiteral("FULL") + outer + QLatin1Char(' ');
            break;
        case TQBJoinType::Comma:
        case TQBJoinType::Join:
            break;
        }
        return text + QStringLiteral("JOIN");
    }

    QString Constraint(const TQBJoin& join) const {
        // USING is written instead of ON whenever HasUsing is set, whatever On holds.
        if (join.HasUsing) {
            QStringList columns;
            for (const QString& column : join.Using)
                columns << Quote(column);
            return QStringLiteral(" USING (") + columns.join(QStringLiteral(", ")) +
                   QLatin1Char(')');
        }
        if (!join.On.empty())
            return QStringLiteral(" ON ") + Conditions(join.On);
        // A join with neither USING nor ON conditions gets no constraint text.
        return QString();
    }

    // AND terms; a term with an OR of its own is parenthesised so that it stays one term.
    static QString Conditions(const std::vector<TQBCondition>& terms) {
        QStringList texts;
        // Parentheses are added only when there is more than one term: ["a=1 OR b=2", "c=3"] gives
        // "(a=1 OR b=2) AND c=3", while a lone "a=1 OR b=2" stays bare.
        for (const TQBCondition& term : terms)
            texts << (terms.size() > 1 && QBSQLReader::HasTopLevelOr(term.Text)
                          ? QLatin1Char('(') + term.Text + QLatin1Char(')')
                          : term.Text);
        return texts.join(QStringLiteral(" AND "));
    }

    QString FQuotes;
};

} // namespace

namespace QBSQLWriter {

// No trailing semicolon or newline is added.
QString Write(const TQBQuery& Query, const QString& QuotePair) {
    return TWriter(QuotePair).Query(Query, QString()).join(QLatin1Char('\n'));
}

QString SourceName(const TQBSource& Source, const QString& QuotePair) {
    // The database and the name are quoted separately and then joined by a dot.
    const QString name = QuoteRawIdentifier(Source.Name.Name, QuotePair);
    return Source.Name.Database.isEmpty()
               ? name
               : QuoteRawIdentifier(Source.Name.Database, QuotePair) + QLatin1Char('.') + name;
}

QString SourceQualifier(const TQBSource& Source, const QString& QuotePair) {
    // An alias, when set, replaces the name, because the statement refers to an aliased source
    // only by its alias.
    return Source.Alias.isEmpty() ? SourceName(Source, QuotePair)
                                  : QuoteRawIdentifier(Source.Alias, QuotePair);
}

QString TermText(const TQBTermRef& Term, const TQBPart& Part, bool Compound,
                 const QString& QuotePair) {
    // An unbound term is written exactly as it was stored.
    if (Term.Binding == TQBBinding::None)
        return Term.Text;
    const TQBSelectItem* item = Part.Item(Term.ItemId);
    // The term's item has been removed; the empty text tells callers to drop the term.
    if (!item)
        return QString();
    const int position = Part.OutputPosition(item->Id);
    // Alias and Item bindings both use the alias, but only when the item has one and is in the
    // output list.
    const bool byAlias = Term.Binding == TQBBinding::Alias || Term.Binding == TQBBinding::Item;
    if (byAlias && !item->Alias.isEmpty() && item->Output)
        return QuoteRawIdentifier(item->Alias, QuotePair);
    // A Position binding on the third output item gives "3"; without a positive position it falls
    // on to the checks below.
    if (Term.Binding == TQBBinding::Position && position > 0)
        return QString::number(position);
    // The result column of a compound can only be named by its position.
    if (Compound && position > 0)
        return QString::number(position);
    // The fallback repeats the expression, for example an Item binding on an item with no alias in
    // a single-part query.
    return item->Expression.Text;
}

} // namespace QBSQLWriter
