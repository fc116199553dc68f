/*
 * Builds the schema report as a list of text lines, some marked bold. BuildSchemaReport writes the
 * database's file facts when its SQLite connection is open, then one block per table and one per
 * view, each closed by a dashed separator. For each table it first asks a TSchemaReportReader for
 * details read in bulk. When the reader has them, the block is built from those rows and from the
 * table's CREATE text; otherwise it is built from the model's own table info. Both paths format
 * their lines with the same helpers, so the two kinds of block read alike. After the reader throws
 * once, it is dropped and every later table goes through the model.
 */
#include "schematools/USchemaReport.h"

#include "schematools/USchemaReportReader.h"

#include "quenta/core/QNMetadata.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace {

// Indent levels: four spaces for the count lines, eight for each item, twelve for the fields under
// an index.
const QString Indent4 = QStringLiteral("    ");
const QString Indent8 = QStringLiteral("        ");
const QString Indent12 = QStringLiteral("            ");

QString Raw(const QString& name) {
    return QuoteRawIdentifier(name);
}

// Each name is quoted on its own, then joined; an empty list gives an empty string.
QString RawList(const QStringList& names, const QString& separator) {
    QStringList quoted;
    for (const QString& name : names)
        quoted << Raw(name);
    return quoted.join(separator);
}

// Sixty dashes close every table and view block.
QString Separator() {
    return QString(60, QLatin1Char('-'));
}

// Holds the caller's vector by reference and appends to it, so that vector must outlive the
// helper; BuildSchemaReport wraps its local result this way.
struct TLines {
    std::vector<TReportLine>& Lines;
    void Add(const QString& text, bool bold = false) { Lines.push_back({text, bold}); }
};

// The clauses always come in this order and each is added only when set. For example, a not-null
// INTEGER column with conflict clause ABORT and default 0 gives the quoted name, ": INTEGER NOT
// NULL ON CONFLICT ABORT", then " DEFAULT " and the default passed through QuotedSQLStr.
QString FieldLine(const QString& name, const QString& type, bool notNull,
                  const QString& conflictClause, const QString& defaultValue) {
    QString line = Indent8 + Raw(name) + QStringLiteral(": ") + type;
    if (notNull)
        line += QStringLiteral(" NOT NULL");
    if (!conflictClause.isEmpty())
        line += QStringLiteral(" ON CONFLICT ") + conflictClause;
    if (!defaultValue.isEmpty())
        line += QStringLiteral(" DEFAULT ") + QuotedSQLStr(defaultValue);
    return line;
}

// Primary takes precedence: a primary key that is also unique shows only PRIMARY.
QString IndexLine(const QString& name, bool primary, bool unique, const QString& conflictClause) {
    QString line = Indent8 + Raw(name);
    if (primary)
        line += QStringLiteral(" PRIMARY");
    else if (unique)
        line += QStringLiteral(" UNIQUE");
    if (!conflictClause.isEmpty())
        line += QStringLiteral(" ON CONFLICT ") + conflictClause;
    return line;
}

// The collation and AUTOINCREMENT are each optional; an empty collation adds nothing.
QString IndexFieldLine(const QString& name, const QString& collate, bool autoincrement) {
    QString line = Indent12 + Raw(name) + QLatin1Char(' ');
    if (!collate.isEmpty())
        line += QStringLiteral(" COLLATE ") + collate;
    if (autoincrement)
        line += QStringLiteral("AUTOINCREMENT ");
    return line;
}

// The constraint's fields are joined by StringListToString, with ";" between them and no space.
QString UniqueLine(const TBaseUniqueConstraintInfo& unique) {
    QString line = Indent8 + Raw(unique.ConstraintName) + QStringLiteral(" Fields: ") +
                   StringListToString(unique.Fields);
    if (!unique.ConflictClause.isEmpty())
        line += QStringLiteral(" ON CONFLICT ") + unique.ConflictClause;
    return line;
}

// The expression goes through QuotedSQLStr, so it is shown as a string literal rather than as bare
// SQL.
QString CheckLine(const TBaseCheckConstraintInfo& check) {
    return Indent8 + Raw(check.ConstraintName) + QStringLiteral(" Expression: ") +
           QuotedSQLStr(check.Expression);
}

// The only bold line inside a table block.
void TableHeader(const QString& tableName, TLines& out) {
    out.Add(QStringLiteral("Table ") + TObjectName::FromText(tableName).Quoted(), true);
}

// The caption carries its own indentation and ": ", so this call only appends the number.
void CountLine(const char* caption, qsizetype count, TLines& out) {
    out.Add(QLatin1String(caption) + QString::number(count));
}

// A table as the model holds it.
void ReportTable(const TBaseTableInfo& table, TLines& out) {
    TableHeader(table.TableName(), out);
    CountLine("    Fields: ", table.FieldCount(), out);
    for (int i = 0; i < table.FieldCount(); ++i) {
        const TBaseFieldInfo* field = table.Fields(i);
        // The conflict clause exists only on the SQLite field type; a field of any other type
        // passes an empty clause, so nothing is printed for it.
        const auto* sqliteField = dynamic_cast<const TSQLiteFieldInfo*>(field);
        out.Add(FieldLine(field->FieldName, field->FullSQLType, field->NotNull,
                          sqliteField ? sqliteField->NotNullConflictClause : QString(),
                          field->DefaultValue));
    }
    CountLine("    Foreign Keys: ", table.ForeignKeyCount(), out);
    for (int i = 0; i < table.ForeignKeyCount(); ++i)
        out.Add(Indent8 + GetForeignKeyDesc(*table.ForeignKeys(i)));
    CountLine("    Indexes: ", table.IndexCount(), out);
    for (int i = 0; i < table.IndexCount(); ++i) {
        const TBaseIndexInfo* index = table.Indexes(i);
        const auto* sqliteIndex = dynamic_cast<const TSQLiteIndexInfo*>(index);
        // The primary and unique flags come from the index options; the conflict clause again
        // comes only from the SQLite index type.
        out.Add(IndexLine(index->IndexName(), index->Options().testFlag(TIndexOption::Primary),
                          index->Options().testFlag(TIndexOption::Unique),
                          sqliteIndex ? sqliteIndex->ConflictClause() : QString()));
        // One line per indexed field, indented one level below its index.
        for (int k = 0; k < index->IndexFieldCount(); ++k) {
            const TBaseIndexFieldInfo* indexField = index->IndexFields(k);
            const auto* sqliteField = dynamic_cast<const TSQLiteIndexFieldInfo*>(indexField);
            out.Add(IndexFieldLine(indexField->FieldName,
                                   sqliteField ? sqliteField->Collate : QString(),
                                   sqliteField && sqliteField->Autoincrement));
        }
    }
    CountLine("    Triggers: ", table.TriggerCount(), out);
    for (int i = 0; i < table.TriggerCount(); ++i)
        out.Add(Indent8 + Raw(table.Triggers(i)->TriggerName()));
    CountLine("    Unique constraints: ", table.UniqueConstraintCount(), out);
    for (int i = 0; i < table.UniqueConstraintCount(); ++i)
        out.Add(UniqueLine(*table.UniqueConstraints(i)));
    CountLine("    Check constraints: ", table.CheckConstraintCount(), out);
    for (int i = 0; i < table.CheckConstraintCount(); ++i)
        out.Add(CheckLine(*table.CheckConstraints(i)));
    out.Add(Separator());
}

// The indexes of a table read in bulk, as the model lists them: the primary key first (the
// engine's own index for a key that is not the row id, else one without a name), then the
// others by name.
struct TIndexEntry {
    const TReportIndex* Index = nullptr; // null: the row-id key
    bool Primary = false;
};

// Also fills key with the primary key's column names in key order. Only columns with a KeyPosition
// above 0 belong to the key, and the stable sort orders them by that position. For example,
// columns a (2), b (0) and c (1) give the key [c, a].
std::vector<TIndexEntry> OrderedIndexes(const TReportTable& table, QStringList& key) {
    std::vector<const TReportColumn*> keyColumns;
    for (const TReportColumn& column : table.Columns)
        if (column.KeyPosition > 0)
            keyColumns.push_back(&column);
    std::stable_sort(keyColumns.begin(), keyColumns.end(),
                     [](const TReportColumn* a, const TReportColumn* b) {
                         return a->KeyPosition < b->KeyPosition;
                     });
    key.clear();
    for (const TReportColumn* column : keyColumns)
        key << column->Name;
    const bool hasKey = !key.isEmpty();
    // A lone column declared exactly INTEGER (in any letter case) is the row id itself, and the
    // engine makes no index for it, so in that case the primary entry keeps a null index.
    const bool integerKey =
        keyColumns.size() == 1 && keyColumns.front()->Type.toUpper() == QLatin1String("INTEGER");
    std::vector<TIndexEntry> entries;
    // The primary entry goes in before any index; the matching engine index is attached to it
    // below.
    if (hasKey)
        entries.push_back({nullptr, true});
    bool keyNamed = false;
    for (const TReportIndex& index : table.Indexes) {
        // The first index the engine made for the key becomes the primary entry's index and is not
        // listed a second time.
        if (hasKey && !integerKey && !keyNamed && index.KeyIndex) {
            entries.front().Index = &index;
            keyNamed = true;
            continue;
        }
        entries.push_back({&index, false});
    }
    const auto nameOf = [](const TIndexEntry& entry) {
        return entry.Index ? entry.Index->Name : QString();
    };
    // Sorts the primary entry first and the rest by name, ignoring case; the stable sort keeps the
    // engine's order for names that compare equal.
    std::stable_sort(entries.begin(), entries.end(),
                     [&nameOf](const TIndexEntry& a, const TIndexEntry& b) {
                         if (a.Primary != b.Primary)
                             return a.Primary;
                         return nameOf(a).compare(nameOf(b), Qt::CaseInsensitive) < 0;
                     });
    return entries;
}

// A table read in bulk; what the CREATE texts hold is read from them as the model reads it.
void ReportTable(const QString& tableName, const TReportTable& table, TLines& out) {
    TableHeader(tableName, out);
    CountLine("    Fields: ", qsizetype(table.Columns.size()), out);
    for (const TReportColumn& column : table.Columns) {
        // The reader does not keep a NOT NULL flag, so that flag and its conflict clause are
        // parsed out of the CREATE text for each column.
        TSQLFieldRec rec;
        GetSQLFieldInfo(table.SQL, column.Name, rec);
        out.Add(FieldLine(column.Name, column.Type, rec.NotNull, rec.NotNullConflictClause,
                          column.Default));
    }
    // Foreign keys are parsed from the CREATE text and copied into the model's type, so the same
    // GetForeignKeyDesc formats them on both paths.
    TForeignKeyRecs foreignKeys;
    GetForeignKeys(table.SQL, foreignKeys);
    CountLine("    Foreign Keys: ", foreignKeys.size(), out);
    for (const TForeignKeyRec& rec : foreignKeys) {
        TBaseForeignKeyInfo key;
        key.ConstraintName = rec.ConstraintName;
        key.ParentTableName = rec.ParentTableName;
        key.ChildKey = rec.ChildKey;
        key.ParentKey = rec.ParentKey;
        key.OnDeleteAction = rec.OnDeleteAction;
        key.OnUpdateAction = rec.OnUpdateAction;
        key.MatchName = rec.MatchName;
        key.Deferrable = rec.Deferrable;
        key.Initially = rec.Initially;
        out.Add(Indent8 + GetForeignKeyDesc(key));
    }
    QStringList key;
    const std::vector<TIndexEntry> indexes = OrderedIndexes(table, key);
    CountLine("    Indexes: ", qsizetype(indexes.size()), out);
    for (const TIndexEntry& entry : indexes) {
        if (entry.Primary) {
            TPrimaryKeyRec options;
            // The key's name, conflict clause and per-field collation and AUTOINCREMENT all come
            // from the CREATE text.
            GetPrimaryKeyOptions(table.SQL, options);
            // A key named in its CREATE text is shown by that name, not the engine's.
            const QString name = !options.ConstraintName.isEmpty() ? options.ConstraintName
                                 : entry.Index                     ? entry.Index->Name
                                                                   : QString();
            out.Add(IndexLine(name, true, true, options.ConflictClause));
            // The engine's key index lists the fields when it exists; for a row-id key the key
            // columns stand in for them.
            const QStringList& fields = entry.Index ? entry.Index->Fields : key;
            for (int i = 0; i < fields.size(); ++i) {
                // CREATE-text options are matched to the fields by position. With fields (a, b)
                // and options that list only a, b is shown with no collation and no AUTOINCREMENT.
                const bool known = i < options.Fields.size();
                out.Add(IndexFieldLine(fields[i], known ? options.Fields[i].Collate : QString(),
                                       known && options.Fields[i].Autoincrement));
            }
            continue;
        }
        // Other indexes never show a conflict clause; each field's collation is read from that
        // index's own CREATE text.
        out.Add(IndexLine(entry.Index->Name, false, entry.Index->Unique, QString()));
        for (const QString& field : entry.Index->Fields)
            out.Add(IndexFieldLine(field, GetIndexCollateOption(entry.Index->SQL, field), false));
    }
    // These triggers come from the reader; for a table in main they also include the temporary
    // triggers written on its name.
    CountLine("    Triggers: ", table.Triggers.size(), out);
    for (const QString& trigger : table.Triggers)
        out.Add(Indent8 + Raw(trigger));
    // Unique and check constraints are parsed from the CREATE text and copied into the model's
    // types, so UniqueLine and CheckLine format them the same way on both paths.
    TUniqueConstraintRecs uniques;
    GetUniqueConstraints(table.SQL, uniques);
    CountLine("    Unique constraints: ", uniques.size(), out);
    for (const TUniqueConstraintRec& rec : uniques) {
        TBaseUniqueConstraintInfo unique;
        unique.ConstraintName = rec.ConstraintName;
        unique.ConflictClause = rec.ConflictClause;
        for (const QString& name : rec.Fields)
            unique.Fields << name;
        out.Add(UniqueLine(unique));
    }
    TCheckConstraintRecs checks;
    GetCheckConstraints(table.SQL, checks);
    CountLine("    Check constraints: ", checks.size(), out);
    for (const TCheckConstraintRec& rec : checks) {
        TBaseCheckConstraintInfo check;
        check.ConstraintName = rec.ConstraintName;
        check.Expression = rec.Expression;
        out.Add(CheckLine(check));
    }
    out.Add(Separator());
}

void ReportView(const TBaseViewInfo& view, TLines& out) {
    // The header is padded to the width of "Table " and, unlike a table header, is not bold.
    out.Add(QStringLiteral("View  ") + TObjectName::FromText(view.ViewName()).Quoted());
    CountLine("    Fields: ", view.FieldCount(), out);
    for (int i = 0; i < view.FieldCount(); ++i) {
        const TBaseFieldInfo* field = view.Fields(i);
        // A view shows only its fields, each with its name and type.
        out.Add(Indent8 + Raw(field->FieldName) + QStringLiteral(": ") + field->FullSQLType);
    }
    out.Add(Separator());
}

} // namespace

// For example, constraint fk on child column a that references table p, with no parent key and no
// actions, gives the quoted fk, then (a), then REFERENCES and the quoted p.
QString GetForeignKeyDesc(const TBaseForeignKeyInfo& foreignKey) {
    QString text = Raw(foreignKey.ConstraintName) + QStringLiteral(" (") +
                   RawList(foreignKey.ChildKey, QStringLiteral(", ")) + QLatin1Char(')') +
                   QStringLiteral(" REFERENCES ") + Raw(foreignKey.ParentTableName);
    if (!foreignKey.ParentKey.isEmpty())
        text += QStringLiteral(" (") + RawList(foreignKey.ParentKey, QStringLiteral(", ")) +
                QLatin1Char(')');
    if (!foreignKey.OnDeleteAction.isEmpty())
        text += QStringLiteral(" ON DELETE ") + foreignKey.OnDeleteAction;
    if (!foreignKey.OnUpdateAction.isEmpty())
        text += QStringLiteral(" ON UPDATE ") + foreignKey.OnUpdateAction;
    if (!foreignKey.MatchName.isEmpty())
        text += QStringLiteral(" MATCH ") + foreignKey.MatchName;
    // Deferrable is always appended after a space, and Initially only when Deferrable is set; when
    // both are empty, the trailing space is trimmed away at the end.
    text += QLatin1Char(' ') + foreignKey.Deferrable;
    if (!foreignKey.Deferrable.isEmpty())
        text += QLatin1Char(' ') + foreignKey.Initially;
    return text.trimmed();
}

QString StringListToString(const QStringList& list) {
    return RawList(list, QStringLiteral(";"));
}

// A null model gives an empty vector.
std::vector<TReportLine> BuildSchemaReport(TQNMetadata* metadata) {
    std::vector<TReportLine> lines;
    if (!metadata)
        return lines;
    TLines out{lines};
    out.Add(QStringLiteral("Database: ") + QuoteIdentifier(metadata->GetAliasName()), true);
    // File facts and bulk reading apply only to a connected SQLite database; for any other
    // database every table is reported from the model.
    auto* database = dynamic_cast<TQNSQLiteDatabase*>(metadata->Database());
    std::optional<TSchemaReportReader> reader;
    if (database && database->Connected()) {
        const QFileInfo file(database->FileName());
        out.Add(QStringLiteral("    File name: ") + database->FileName());
        // A file that does not exist is shown with size 0.
        out.Add(QStringLiteral("    File size: %1 bytes").arg(file.exists() ? file.size() : 0));
        out.Add(QStringLiteral("    Page size: ") +
                QString::number(database->DatabaseParams()->PageSize()));
        out.Add(QStringLiteral("    Encoding: ") + database->DatabaseParams()->Encoding());
        out.Add(QStringLiteral("    Auto vacuum: ") +
                QString::number(database->DatabaseParams()->AutoVacuum()));
        reader.emplace(*database);
    }
    CountLine("    Tables: ", metadata->TableCount(), out);
    CountLine("    Views: ", metadata->ViewCount(), out);
    out.Add(Separator());
    // This is only a capacity hint, sized at about sixteen lines per table.
    lines.reserve(lines.size() + std::size_t(metadata->TableCount()) * 16);
    for (int i = 0; i < metadata->TableCount(); ++i) {
        const TBaseTableInfo& table = *metadata->Tables(i);
        const TReportTable* details = nullptr;
        if (reader) {
            try {
                details = reader->Find(table.TableName());
            } catch (const std::exception&) {
                // An engine without the table-valued pragmas: each table is asked in turn.
                reader.reset();
            }
        }
        // A null result, for a virtual table or a table the file no longer holds, falls back to
        // the model.
        if (details)
            ReportTable(table.TableName(), *details, out);
        else
            ReportTable(table, out);
    }
    // Views are always reported from the model.
    for (int i = 0; i < metadata->ViewCount(); ++i)
        ReportView(*metadata->Views(i), out);
    return lines;
}
