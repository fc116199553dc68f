/*
 * Builds the text of SELECT, INSERT, UPDATE and DELETE templates for one table. Each builder
 * collects its lines in a QStringList, quotes columns through Column and the table through
 * TObjectName::Quoted, and takes values from GetFieldSampleValue; Join then ends every line with
 * CR LF. SELECT, UPDATE and DELETE share AddWhereClause, which must add the last lines because its
 * last condition carries the statement's semicolon.
 */
#include "schematools/UGenerateSQLRules.h"

namespace {

// Every line, the last one included, gets CR LF, so the text ends with a line break. An empty list
// gives an empty string.
QString Join(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QString Column(const TTemplateField& field) {
    return QuoteRawIdentifier(field.Name);
}

} // namespace

// Numeric and boolean types give unquoted literals, and date and time types give quoted literals
// in fixed text forms. Binary types give an empty blob literal. Every other type, text included,
// gives an empty quoted string.
QString GetFieldSampleValue(TFieldType type) {
    switch (type) {
    case ftBoolean:
    case ftLargeint:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return QStringLiteral("0");
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return QStringLiteral("0.00");
    case ftDate:
        return QStringLiteral("'2012-12-21'");
    case ftTime:
        return QStringLiteral("'00:00:00.000'");
    case ftDateTime:
        return QStringLiteral("'2012-12-21 00:00:00.000'");
    case ftBlob:
    case ftGraphic:
        return QStringLiteral("x''");
    case ftGuid:
        return QStringLiteral("'{00000000-0000-0000-0000-000000000000}'");
    default:
        return QStringLiteral("''");
    }
}

// From the second field on, each condition is prefixed with AND, and only the last field's line
// gets the semicolon. With an integer Id and a text Name the lines are "  Id = 0" and "  AND Name
// = '';".
void AddWhereClause(const std::vector<TTemplateField>& fields, QStringList& lines) {
    lines << QStringLiteral("WHERE");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        QString line = QStringLiteral("  ");
        if (i > 0)
            line += QStringLiteral("AND ");
        line += Column(fields[i]) + QStringLiteral(" = ") + GetFieldSampleValue(fields[i].Type);
        if (i + 1 == fields.size())
            line += QLatin1Char(';');
        lines << line;
    }
}

QString SelectSQLText(const TObjectName& table, const std::vector<TTemplateField>& fields) {
    QStringList lines{QStringLiteral("SELECT")};
    for (std::size_t i = 0; i < fields.size(); ++i)
        lines << QStringLiteral("  ") + Column(fields[i]) +
                     (i + 1 < fields.size() ? QStringLiteral(", ") : QString());
    lines << QStringLiteral("FROM") << QStringLiteral("  ") + table.Quoted();
    AddWhereClause(fields, lines);
    return Join(lines);
}

// The column list opens on the table's line and closes after the last column, and the VALUES list
// closes with ");". Both lists take the fields in the same order, one entry per field.
QString InsertSQLText(const TObjectName& table, const std::vector<TTemplateField>& fields) {
    QStringList lines{QStringLiteral("INSERT"), QStringLiteral("INTO"),
                      QStringLiteral("  ") + table.Quoted() + QLatin1Char('(')};
    for (std::size_t i = 0; i < fields.size(); ++i)
        lines << QStringLiteral("    ") + Column(fields[i]) +
                     (i + 1 < fields.size() ? QStringLiteral(",") : QStringLiteral(")"));
    lines << QStringLiteral("VALUES(");
    for (std::size_t i = 0; i < fields.size(); ++i)
        lines << QStringLiteral("    ") + GetFieldSampleValue(fields[i].Type) +
                     (i + 1 < fields.size() ? QStringLiteral(",") : QStringLiteral(");"));
    return Join(lines);
}

// Every SET item except the last ends with a comma; the WHERE clause that follows repeats every
// field as a condition.
QString UpdateSQLText(const TObjectName& table, const std::vector<TTemplateField>& fields) {
    QStringList lines{QStringLiteral("UPDATE"), QStringLiteral("  ") + table.Quoted(),
                      QStringLiteral("SET")};
    for (std::size_t i = 0; i < fields.size(); ++i)
        lines << QStringLiteral("  ") + Column(fields[i]) + QStringLiteral(" = ") +
                     GetFieldSampleValue(fields[i].Type) +
                     (i + 1 < fields.size() ? QStringLiteral(",") : QString());
    AddWhereClause(fields, lines);
    return Join(lines);
}

QString DeleteSQLText(const TObjectName& table, const std::vector<TTemplateField>& fields) {
    QStringList lines{QStringLiteral("DELETE"), QStringLiteral("FROM"),
                      QStringLiteral("  ") + table.Quoted()};
    AddWhereClause(fields, lines);
    return Join(lines);
}
