#include "diff/USchemaReport.h"

#include "quenta/core/QNMetadata.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"

#include <QFileInfo>

namespace {

const QString Indent4 = QStringLiteral("    ");
const QString Indent8 = QStringLiteral("        ");
const QString Indent12 = QStringLiteral("            ");

QString Raw(const QString& name) {
    return QuoteRawIdentifier(name);
}

QString RawList(const QStringList& names, const QString& separator) {
    QStringList quoted;
    for (const QString& name : names)
        quoted << Raw(name);
    return quoted.join(separator);
}

QString Separator() {
    return QString(60, QLatin1Char('-'));
}

void ReportTable(const TBaseTableInfo& table, std::vector<TReportLine>& lines) {
    auto add = [&lines](const QString& text) { lines.push_back({text, false}); };
    lines.push_back(
        {QStringLiteral("Table ") + TObjectName::FromText(table.TableName()).Quoted(), true});
    add(QStringLiteral("    Fields: ") + QString::number(table.FieldCount()));
    for (int i = 0; i < table.FieldCount(); ++i) {
        const TBaseFieldInfo* field = table.Fields(i);
        QString line = Indent8 + Raw(field->FieldName) + QStringLiteral(": ") + field->FullSQLType;
        if (field->NotNull)
            line += QStringLiteral(" NOT NULL");
        if (const auto* sqliteField = dynamic_cast<const TSQLiteFieldInfo*>(field);
            sqliteField && !sqliteField->NotNullConflictClause.isEmpty())
            line += QStringLiteral(" ON CONFLICT ") + sqliteField->NotNullConflictClause;
        if (!field->DefaultValue.isEmpty())
            line += QStringLiteral(" DEFAULT ") + QuotedSQLStr(field->DefaultValue);
        add(line);
    }
    add(QStringLiteral("    Foreign Keys: ") + QString::number(table.ForeignKeyCount()));
    for (int i = 0; i < table.ForeignKeyCount(); ++i)
        add(Indent8 + GetForeignKeyDesc(*table.ForeignKeys(i)));
    add(QStringLiteral("    Indexes: ") + QString::number(table.IndexCount()));
    for (int i = 0; i < table.IndexCount(); ++i) {
        const TBaseIndexInfo* index = table.Indexes(i);
        QString line = Indent8 + Raw(index->IndexName());
        if (index->Options().testFlag(TIndexOption::Primary))
            line += QStringLiteral(" PRIMARY");
        else if (index->Options().testFlag(TIndexOption::Unique))
            line += QStringLiteral(" UNIQUE");
        if (const auto* sqliteIndex = dynamic_cast<const TSQLiteIndexInfo*>(index);
            sqliteIndex && !sqliteIndex->ConflictClause().isEmpty())
            line += QStringLiteral(" ON CONFLICT ") + sqliteIndex->ConflictClause();
        add(line);
        for (int k = 0; k < index->IndexFieldCount(); ++k) {
            const TBaseIndexFieldInfo* indexField = index->IndexFields(k);
            QString fieldLine = Indent12 + Raw(indexField->FieldName) + QLatin1Char(' ');
            if (const auto* sqliteField = dynamic_cast<const TSQLiteIndexFieldInfo*>(indexField)) {
                if (!sqliteField->Collate.isEmpty())
                    fieldLine += QStringLiteral(" COLLATE ") + sqliteField->Collate;
                if (sqliteField->Autoincrement)
                    fieldLine += QStringLiteral("AUTOINCREMENT ");
            }
            add(fieldLine);
        }
    }
    add(QStringLiteral("    Triggers: ") + QString::number(table.TriggerCount()));
    for (int i = 0; i < table.TriggerCount(); ++i)
        add(Indent8 + Raw(table.Triggers(i)->TriggerName()));
    add(QStringLiteral("    Unique constraints: ") +
        QString::number(table.UniqueConstraintCount()));
    for (int i = 0; i < table.UniqueConstraintCount(); ++i) {
        const TBaseUniqueConstraintInfo* unique = table.UniqueConstraints(i);
        QString line = Indent8 + Raw(unique->ConstraintName) + QStringLiteral(" Fields: ") +
                       StringListToString(unique->Fields);
        if (!unique->ConflictClause.isEmpty())
            line += QStringLiteral(" ON CONFLICT ") + unique->ConflictClause;
        add(line);
    }
    add(QStringLiteral("    Check constraints: ") + QString::number(table.CheckConstraintCount()));
    for (int i = 0; i < table.CheckConstraintCount(); ++i) {
        const TBaseCheckConstraintInfo* check = table.CheckConstraints(i);
        add(Indent8 + Raw(check->ConstraintName) + QStringLiteral(" Expression: ") +
            QuotedSQLStr(check->Expression));
    }
    add(Separator());
}

void ReportView(const TBaseViewInfo& view, std::vector<TReportLine>& lines) {
    auto add = [&lines](const QString& text) { lines.push_back({text, false}); };
    add(QStringLiteral("View  ") + TObjectName::FromText(view.ViewName()).Quoted());
    add(QStringLiteral("    Fields: ") + QString::number(view.FieldCount()));
    for (int i = 0; i < view.FieldCount(); ++i) {
        const TBaseFieldInfo* field = view.Fields(i);
        add(Indent8 + Raw(field->FieldName) + QStringLiteral(": ") + field->FullSQLType);
    }
    add(Separator());
}

} // namespace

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
    text += QLatin1Char(' ') + foreignKey.Deferrable;
    if (!foreignKey.Deferrable.isEmpty())
        text += QLatin1Char(' ') + foreignKey.Initially;
    return text.trimmed();
}

QString StringListToString(const QStringList& list) {
    return RawList(list, QStringLiteral(";"));
}

std::vector<TReportLine> BuildSchemaReport(TQNMetadata* metadata) {
    std::vector<TReportLine> lines;
    if (!metadata)
        return lines;
    auto add = [&lines](const QString& text) { lines.push_back({text, false}); };
    lines.push_back(
        {QStringLiteral("Database: ") + QuoteIdentifier(metadata->GetAliasName()), true});
    auto* database = dynamic_cast<TQNSQLiteDatabase*>(metadata->Database());
    if (database && database->Connected()) {
        const QFileInfo file(database->FileName());
        add(QStringLiteral("    File name: ") + database->FileName());
        add(QStringLiteral("    File size: %1 bytes").arg(file.exists() ? file.size() : 0));
        add(QStringLiteral("    Page size: ") +
            QString::number(database->DatabaseParams()->PageSize()));
        add(QStringLiteral("    Encoding: ") + database->DatabaseParams()->Encoding());
        add(QStringLiteral("    Auto vacuum: ") +
            QString::number(database->DatabaseParams()->AutoVacuum()));
    }
    add(QStringLiteral("    Tables: ") + QString::number(metadata->TableCount()));
    add(QStringLiteral("    Views: ") + QString::number(metadata->ViewCount()));
    add(Separator());
    for (int i = 0; i < metadata->TableCount(); ++i)
        ReportTable(*metadata->Tables(i), lines);
    for (int i = 0; i < metadata->ViewCount(); ++i)
        ReportView(*metadata->Views(i), lines);
    return lines;
}
