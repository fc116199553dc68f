/*
 * Holds in-memory definitions of SQLite schema objects (fields, index fields, indexes, triggers,
 * unique, check and foreign-key constraints, views, virtual tables and tables) and turns them back
 * into CREATE statements. Each container owns its items in vectors of unique_ptr; the Add methods
 * take ownership and return a raw pointer, and the indexed getters assert the index is in range.
 * TQNTableDef::GetCreateSQL decides for each key and constraint whether it goes on its column or
 * on a table line, then appends indexes and triggers. Free helpers quote names and put declared
 * types, constraint names and default values in a form the statement can hold.
 */
#include "quenta/core/QNObjectDefs.h"

#include "platform/db/Exceptions.h"
#include "quenta/sql/QNQuoteTools.h"

#include <QRegularExpression>

using QNObjectDefs::TQNFieldDef;

namespace {

// Every generated statement separates its lines with CR LF.
const QString CRLF = QStringLiteral("\r\n");

// Trigger bodies and view clauses are stored as one complete statement.
QString TerminatedStatement(const QString& sql) {
    // Trimmed first, so "SELECT 1  " becomes "SELECT 1;" and "x; " stays "x;"; an empty text stays
    // empty rather than becoming a lone ";".
    QString result = sql.trimmed();
    if (!result.isEmpty() && !result.endsWith(QLatin1Char(';')))
        result += QLatin1Char(';');
    return result;
}

// Definitions carry names, not SQL: a name read from a database may look quoted ("[x]")
// and still be the name itself, so names are always quoted as raw names.
QString QuoteName(const QString& name) {
    return QuoteRawIdentifier(name);
}

// A possibly database-qualified object name ("aux.t", "[my db].[t]").
QString QuoteQualified(const QString& databaseName, const QString& objectName) {
    // Without a database part the result is one quoted name; with one, both parts are quoted
    // separately and joined by a dot.
    if (databaseName.isEmpty())
        return QuoteName(objectName);
    return QuoteName(databaseName) + QLatin1Char('.') + QuoteName(objectName);
}

QString QuoteQualified(const QString& text) {
    QString databaseName, objectName;
    // ParseObject splits "aux.t" into "aux" and "t", so each part is quoted on its own.
    ParseObject(text, databaseName, objectName);
    return QuoteQualified(databaseName, objectName);
}

QString QuotedList(const QStringList& names) {
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString& name : names)
        quoted.append(QuoteName(name));
    // For ["a", "b"] the result is the two quoted names joined by ", ".
    return quoted.join(QStringLiteral(", "));
}

template <typename T>
T* ItemAt(const std::vector<std::unique_ptr<T>>& items, int index) {
    // Indexes run from 0 to size - 1; the raw pointer stays owned by the vector.
    QN_ASSERT(index >= 0 && size_t(index) < items.size());
    return items[size_t(index)].get();
}

template <typename T>
T* Append(std::vector<std::unique_ptr<T>>& items, std::unique_ptr<T> item) {
    QN_ASSERT(item != nullptr);
    items.push_back(std::move(item));
    // The object lives on the heap behind the unique_ptr, so this pointer stays valid when the
    // vector grows, for as long as the item stays in it.
    return items.back().get();
}

// A single complete string literal: the closing quote is the last character and every quote
// character inside is doubled. "'a' || 'b'" begins and ends with a quote but is an
// expression.
bool IsStringLiteral(const QString& value) {
    // "''" (two characters) is the empty literal: the loop below does not run and the result is
    // true.
    if (value.size() < 2)
        return false;
    const QChar quote = value.front();
    if (quote != QLatin1Char('"') && quote != QLatin1Char('\'') && quote != QLatin1Char('`'))
        return false;
    if (value.back() != quote)
        return false;
    const qsizetype last = value.size() - 1;
    // Walks the inside only; for 'it''s' the quote at position 3 is followed by another, so both
    // are skipped and the result is true.
    for (qsizetype i = 1; i < last; ++i) {
        if (value[i] != quote)
            continue;
        // A lone inner quote fails: in "'a' || 'b'" the quote at position 2 is followed by a
        // blank, so the value is an expression; in "'''" the inner quote has no partner before the
        // last character.
        if (i + 1 < last && value[i + 1] == quote)
            ++i;
        else
            return false;
    }
    return true;
}

} // namespace

// --- simple definitions -----------------------------------------------------------------

TQNFieldDef::TQNFieldDef(const QString& fieldName, const QString& declaredType,
                         const QString& defaultValue, const QString& collate, bool notNull,
                         const QString& notNullConflictClause)
    : FieldName(fieldName), DeclaredType(declaredType), DefaultValue(defaultValue),
      NotNull(notNull), Collate(collate), NotNullConflictClause(notNullConflictClause) {}

TQNIndexFieldDef::TQNIndexFieldDef(const QString& fieldName, const QString& collate,
                                   const QString& sortOrder, bool autoincrement)
    : FieldName(fieldName), Collate(collate), SortOrder(sortOrder), Autoincrement(autoincrement) {}

// Delegates to operator= so copies follow the same deep-copy rule.
TQNIndexFieldDefs::TQNIndexFieldDefs(const TQNIndexFieldDefs& other) {
    *this = other;
}

TQNIndexFieldDefs& TQNIndexFieldDefs::operator=(const TQNIndexFieldDefs& other) {
    // The self-check matters: clearing first would otherwise empty the source before it is copied.
    if (this != &other) {
        FItems.clear();
        // Each item is copied into a new object, so the two collections never share an index
        // field.
        for (const auto& item : other.FItems)
            FItems.push_back(std::make_unique<TQNIndexFieldDef>(*item));
    }
    return *this;
}

TQNIndexFieldDef* TQNIndexFieldDefs::AddField(const QString& fieldName, const QString& collate,
                                              const QString& sortOrder, bool autoincrement) {
    FItems.push_back(
        std::make_unique<TQNIndexFieldDef>(fieldName, collate, sortOrder, autoincrement));
    // The new field stays owned by FItems; the pointer lets the caller set further members.
    return FItems.back().get();
}

TQNIndexFieldDef* TQNIndexFieldDefs::Items(int index) const {
    return ItemAt(FItems, index);
}

TQNIndexDef::TQNIndexDef(const QString& indexName, const QStringList& fields, TIndexOptions options,
                         const QString& conflictClause)
    : IndexName(indexName), Options(options), Fields(fields), ConflictClause(conflictClause) {
    // Each plain name becomes an index field with the remaining arguments at their defaults,
    // keeping Fields and IndexFields in step.
    for (const QString& name : fields)
        IndexFields.AddField(name);
}

TQNIndexDef::TQNIndexDef(const QString& indexName, const TQNIndexFieldDefs& fields,
                         TIndexOptions options, const QString& conflictClause)
    : IndexName(indexName), Options(options), IndexFields(fields), ConflictClause(conflictClause) {
    // Fields is derived from the copied index fields so both lists name the same columns in the
    // same order.
    for (int i = 0; i < fields.Count(); ++i)
        Fields.append(fields.Items(i)->FieldName);
}

// The SQL is stored terminated, so GetCreateSQL can append it after a line break as a complete
// statement.
TQNTriggerDef::TQNTriggerDef(const QString& triggerName, const QString& sql)
    : TriggerName(triggerName), SQL(TerminatedStatement(sql)) {}

// --- foreign keys -----------------------------------------------------------------------

QString TQNForeignKeyDef::GetClause() const {
    // The column form leaves out "FOREIGN KEY(...)", since the column it follows is the child key.
    return BuildClause(IsColumnConstraint());
}

QString TQNForeignKeyDef::GetTableClause() const {
    // Always the table form, for a column constraint whose column is not in the table's field
    // list.
    return BuildClause(false);
}

QString TQNForeignKeyDef::BuildClause(bool columnConstraint) const {
    // Trimmed so the trailing space of the CONSTRAINT prefix is dropped; every following part
    // supplies its own leading space.
    QString result = ConstraintNameSQL(ConstraintName).trimmed();
    // For constraint fk, child [a], parent p with key [id] and ON DELETE CASCADE, the table form
    // reads CONSTRAINT fk FOREIGN KEY(a) REFERENCES p(id) ON DELETE CASCADE, with the names
    // quoted.
    if (!columnConstraint)
        result += QStringLiteral(" FOREIGN KEY(") + QuotedList(ChildKey) + QLatin1Char(')');
    result += QStringLiteral(" REFERENCES ") + QuoteName(ParentTableName);
    // Without a parent key no column list is written, and SQLite then refers to the parent table's
    // primary key.
    if (!ParentKey.isEmpty())
        result += QLatin1Char('(') + QuotedList(ParentKey) + QLatin1Char(')');
    if (!OnDeleteAction.isEmpty())
        result += QStringLiteral(" ON DELETE ") + OnDeleteAction;
    if (!OnUpdateAction.isEmpty())
        result += QStringLiteral(" ON UPDATE ") + OnUpdateAction;
    if (!MatchName.isEmpty())
        result += QStringLiteral(" MATCH ") + MatchName;
    // INITIALLY is only valid after a DEFERRABLE clause.
    if (!Deferrable.isEmpty()) {
        result += QLatin1Char(' ') + Deferrable;
        if (!Initially.isEmpty())
            result += QLatin1Char(' ') + Initially;
    }
    // Without a constraint name the text begins with a blank, which this trim removes.
    return result.trimmed();
}

// --- views and virtual tables -----------------------------------------------------------

TQNViewDef::TQNViewDef(const QString& viewName, const QString& asClause, bool isTemporary)
    : AsClause(TerminatedStatement(asClause)), ViewName(viewName), IsTemporary(isTemporary) {}

TQNTriggerDef* TQNViewDef::AddTrigger(std::unique_ptr<TQNTriggerDef> trigger) {
    // Takes ownership; the returned pointer stays valid while the trigger is in the list.
    return Append(FTriggers, std::move(trigger));
}

TQNTriggerDef* TQNViewDef::AddTrigger(const QString& triggerName, const QString& sql) {
    return AddTrigger(std::make_unique<TQNTriggerDef>(triggerName, sql));
}

TQNTriggerDef* TQNViewDef::Triggers(int index) const {
    return ItemAt(FTriggers, index);
}

QString TQNViewDef::GetCreateSQL(bool includeStructure, bool includeTriggers) const {
    QString result;
    // The AS clause goes on its own line and, being stored terminated, ends the statement.
    if (includeStructure)
        result = (IsTemporary ? QStringLiteral("CREATE TEMPORARY VIEW ")
                              : QStringLiteral("CREATE VIEW ")) +
                 QuoteQualified(ViewName) + QStringLiteral(" AS ") + CRLF + AsClause;
    // With includeStructure false the result starts with the line break before the first trigger.
    if (includeTriggers)
        for (const auto& trigger : FTriggers)
            result += CRLF + trigger->SQL;
    return result;
}

TQNVirtualTableDef::TQNVirtualTableDef(const QString& tableName) : TableName(tableName) {}

QString TQNVirtualTableDef::GetCreateSQL() const {
    // The module name is written as given, unquoted; only the table name is quoted.
    QString result = QStringLiteral("CREATE VIRTUAL TABLE ") + QuoteQualified(TableName) +
                     QStringLiteral(" USING ") + ModuleName;
    // Arguments that are only blanks give no parentheses at all, as in "CREATE VIRTUAL TABLE t
    // USING m;".
    if (!ModuleArguments.trimmed().isEmpty())
        result += QStringLiteral(" (") + CRLF + ModuleArguments + QLatin1Char(')');
    return result + QLatin1Char(';');
}

// --- tables -----------------------------------------------------------------------------

TQNTableDef::TQNTableDef(const QString& tableName) : TableName(tableName) {}

TQNFieldDef* TQNTableDef::Fields(int index) const {
    // Same range rule as every indexed getter here: the assert catches an index outside 0 to Count
    // - 1.
    return ItemAt(FFields, index);
}
TQNIndexDef* TQNTableDef::Indexes(int index) const {
    return ItemAt(FIndexes, index);
}
TQNTriggerDef* TQNTableDef::Triggers(int index) const {
    return ItemAt(FTriggers, index);
}
TQNUniqueConstraintDef* TQNTableDef::UniqueConstraints(int index) const {
    return ItemAt(FUniqueConstraints, index);
}
TQNCheckConstraintDef* TQNTableDef::CheckConstraints(int index) const {
    return ItemAt(FCheckConstraints, index);
}
TQNForeignKeyDef* TQNTableDef::ForeignKeys(int index) const {
    return ItemAt(FForeignKeys, index);
}

TQNFieldDef* TQNTableDef::AddField(std::unique_ptr<TQNFieldDef> field) {
    return Append(FFields, std::move(field));
}

TQNFieldDef* TQNTableDef::AddField(const QString& fieldName, const QString& declaredType,
                                   const QString& defaultValue, const QString& collate,
                                   bool notNull, const QString& notNullConflictClause) {
    return AddField(std::make_unique<TQNFieldDef>(fieldName, declaredType, defaultValue, collate,
                                                  notNull, notNullConflictClause));
}

TQNIndexDef* TQNTableDef::AddIndex(std::unique_ptr<TQNIndexDef> index) {
    return Append(FIndexes, std::move(index));
}

TQNIndexDef* TQNTableDef::AddIndex(const QString& indexName, const TQNIndexFieldDefs& fields,
                                   TIndexOptions options, const QString& conflictClause) {
    return AddIndex(std::make_unique<TQNIndexDef>(indexName, fields, options, conflictClause));
}

TQNTriggerDef* TQNTableDef::AddTrigger(std::unique_ptr<TQNTriggerDef> trigger) {
    return Append(FTriggers, std::move(trigger));
}

TQNTriggerDef* TQNTableDef::AddTrigger(const QString& triggerName, const QString& sql) {
    return AddTrigger(std::make_unique<TQNTriggerDef>(triggerName, sql));
}

TQNUniqueConstraintDef*
TQNTableDef::AddUniqueConstraint(std::unique_ptr<TQNUniqueConstraintDef> def) {
    return Append(FUniqueConstraints, std::move(def));
}

TQNCheckConstraintDef* TQNTableDef::AddCheckConstraint(std::unique_ptr<TQNCheckConstraintDef> def) {
    return Append(FCheckConstraints, std::move(def));
}

TQNForeignKeyDef* TQNTableDef::AddForeignKey(std::unique_ptr<TQNForeignKeyDef> def) {
    return Append(FForeignKeys, std::move(def));
}

TQNIndexDef* TQNTableDef::FindIndex(const QString& indexName) const {
    // Exact, case-sensitive comparison; the first index with that name wins, nullptr when none.
    for (const auto& index : FIndexes)
        if (index->IndexName == indexName)
            return index.get();
    return nullptr;
}

void TQNTableDef::ClearConstraints() {
    FUniqueConstraints.clear();
    FCheckConstraints.clear();
}

void TQNTableDef::Clear() {
    // Empties the fields, the indexes and the unique and check constraints.
    ClearFields();
    ClearIndexes();
    ClearConstraints();
}

QString TQNTableDef::MakeColumnList(const QStringList& names) {
    // For ["a", "b"] this gives "(" then the quoted a and b separated by ", ", then ")".
    return QLatin1Char('(') + QuotedList(names) + QLatin1Char(')');
}

QString TQNTableDef::GetSQLFieldNames(const TQNIndexDef& index) {
    QStringList parts;
    // A field x with collation NOCASE and order DESC becomes the quoted x followed by " COLLATE
    // NOCASE DESC"; empty parts are left out.
    for (int i = 0; i < index.IndexFields.Count(); ++i) {
        const TQNIndexFieldDef* field = index.IndexFields.Items(i);
        QString part = QuoteName(field->FieldName);
        if (!field->Collate.isEmpty())
            part += QStringLiteral(" COLLATE ") + field->Collate;
        if (!field->SortOrder.isEmpty())
            part += QLatin1Char(' ') + field->SortOrder;
        parts.append(part);
    }
    return parts.join(QStringLiteral(", "));
}

QString TQNTableDef::GetIndexSQL(const TQNIndexDef& index) const {
    // Primary keys are written inside CREATE TABLE by GetCreateSQL, never as a separate index.
    QN_ASSERT(!index.Options.testFlag(TIndexOption::Primary));
    QString databaseName, tableName;
    // In SQLite the database goes on the index name and the table name stays bare, so "aux.t" with
    // index i gives CREATE INDEX aux.i ON t (...), names quoted.
    ParseObject(TableName, databaseName, tableName);
    const QString format = index.Options.testFlag(TIndexOption::Unique)
                               ? QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3);")
                               : QStringLiteral("CREATE INDEX %1 ON %2 (%3);");
    return format.arg(QuoteQualified(databaseName, index.IndexName), QuoteName(tableName),
                      GetSQLFieldNames(index));
}

namespace {

QString UniqueTableLine(const TQNUniqueConstraintDef& unique) {
    // ConstraintNameSQL ends in a blank or is empty, so "UNIQUE" follows directly.
    QString line = ConstraintNameSQL(unique.ConstraintName);
    line += QStringLiteral("UNIQUE") + TQNTableDef::MakeColumnList(unique.Fields);
    if (!unique.ConflictClause.isEmpty())
        line += QStringLiteral(" ON CONFLICT ") + unique.ConflictClause;
    return line;
}

} // namespace

QString TQNTableDef::GetCreateSQL(bool includeStructure, bool includeIndexes,
                                  bool includeTriggers) const {
    // A single-column primary key goes on its column only where SQLite reads the column
    // form exactly like the table form: an INTEGER column (the row id alias) without a
    // collation that the column form could not express.
    const TQNIndexDef* primaryKey = nullptr;
    QString pkFieldName, pkConflictClause, pkSortOrder;
    bool pkAutoincrement = false;
    // Without includeIndexes no primary key is looked for, so none is written in any form.
    if (includeIndexes) {
        // Only the first index flagged Primary is taken here.
        for (const auto& index : FIndexes)
            if (index->Options.testFlag(TIndexOption::Primary)) {
                primaryKey = index.get();
                break;
            }
        if (primaryKey) {
            pkConflictClause = primaryKey->ConflictClause;
            // Only a one-column key can go on a column; a composite key always becomes a table
            // line.
            if (primaryKey->IndexFields.Count() == 1) {
                const TQNIndexFieldDef* keyField = primaryKey->IndexFields.Items(0);
                for (const auto& field : FFields) {
                    if (field->FieldName != keyField->FieldName)
                        continue;
                    // With Autoincrement the column form is used even when a collation is set,
                    // since AUTOINCREMENT exists only on the column form.
                    if (field->DeclaredType.compare(QLatin1String("INTEGER"),
                                                    Qt::CaseInsensitive) == 0 &&
                        (keyField->Autoincrement ||
                         (field->Collate.isEmpty() && keyField->Collate.isEmpty()))) {
                        pkFieldName = field->FieldName;
                        pkAutoincrement = keyField->Autoincrement;
                        // On the column, DESC makes the key an index of its own, no row id.
                        pkSortOrder = keyField->SortOrder;
                    }
                    // The search stops at the first field with the key's name, whether or not it
                    // qualified.
                    break;
                }
            }
        }
    }

    // Tells whether a constraint's column is in the field list, using the same name matching as
    // the column lines.
    auto namesColumn = [this](const QString& name) {
        for (const auto& field : FFields)
            if (SameObject(field->FieldName, name))
                return true;
        return false;
    };

    QString result;
    if (includeStructure) {
        QStringList lines;
        for (const auto& field : FFields) {
            // Order on a column line: name and type, NOT NULL, PRIMARY KEY, UNIQUE, REFERENCES,
            // COLLATE, then DEFAULT.
            QString line = QuoteName(field->FieldName) + QLatin1Char(' ') +
                           DeclaredTypeToSQL(field->DeclaredType);
            if (field->NotNull) {
                line += QStringLiteral(" NOT NULL");
                if (!field->NotNullConflictClause.isEmpty())
                    line += QStringLiteral(" ON CONFLICT ") + field->NotNullConflictClause;
            }
            // pkFieldName is set only when the checks above allowed the column form; the key's
            // index name becomes its constraint name.
            if (!pkFieldName.isEmpty() && SameObject(field->FieldName, pkFieldName)) {
                line += QLatin1Char(' ') + ConstraintNameSQL(primaryKey->IndexName) +
                        QStringLiteral("PRIMARY KEY");
                if (!pkSortOrder.isEmpty())
                    line += QLatin1Char(' ') + pkSortOrder;
                if (!pkConflictClause.isEmpty())
                    line += QStringLiteral(" ON CONFLICT ") + pkConflictClause;
                if (pkAutoincrement)
                    line += QStringLiteral(" AUTOINCREMENT");
            }
            for (const auto& unique : FUniqueConstraints) {
                // Only a one-column unique constraint on this very column is written inline; the
                // rest become table lines below.
                if (unique->Fields.size() != 1 || !SameObject(unique->Fields[0], field->FieldName))
                    continue;
                line += QLatin1Char(' ') + ConstraintNameSQL(unique->ConstraintName) +
                        QStringLiteral("UNIQUE");
                if (!unique->ConflictClause.isEmpty())
                    line += QStringLiteral(" ON CONFLICT ") + unique->ConflictClause;
            }
            // A column foreign key goes on the line of the column named first in its child key.
            for (const auto& foreignKey : FForeignKeys)
                if (foreignKey->IsColumnConstraint() &&
                    SameObject(foreignKey->ChildKey[0], field->FieldName))
                    line += QLatin1Char(' ') + foreignKey->GetClause();
            if (!field->Collate.isEmpty())
                line += QStringLiteral(" COLLATE ") + field->Collate;
            // DefaultToSQL wraps values that would not stand alone after DEFAULT.
            if (!field->DefaultValue.isEmpty())
                line += QStringLiteral(" DEFAULT ") + DefaultToSQL(field->DefaultValue);
            lines.append(line);
        }

        // Single-column constraints whose column is not in the list still belong to the
        // table: written as table constraints they keep their meaning (or the engine names
        // the missing column) instead of vanishing.
        for (const auto& unique : FUniqueConstraints)
            if (unique->Fields.size() > 1 ||
                (unique->Fields.size() == 1 && !namesColumn(unique->Fields[0])))
                lines.append(UniqueTableLine(*unique));
        // Check constraints are always written as table lines.
        for (const auto& check : FCheckConstraints) {
            lines.append(ConstraintNameSQL(check->ConstraintName) + QStringLiteral("CHECK(") +
                         check->Expression + QLatin1Char(')'));
        }
        // Table-form keys are written as they are; column-form keys whose column is missing get
        // the table form so the child column is still named.
        for (const auto& foreignKey : FForeignKeys)
            if (!foreignKey->IsColumnConstraint())
                lines.append(foreignKey->GetClause());
            else if (!namesColumn(foreignKey->ChildKey[0]))
                lines.append(foreignKey->GetTableClause());

        // Runs only when the key was not already put on its column.
        if (includeIndexes && pkFieldName.isEmpty())
            for (const auto& index : FIndexes) {
                if (!index->Options.testFlag(TIndexOption::Primary))
                    continue;
                // The key fields keep their collations and sort orders through GetSQLFieldNames.
                QString line = ConstraintNameSQL(index->IndexName) +
                               QStringLiteral("PRIMARY KEY (") + GetSQLFieldNames(*index) +
                               QLatin1Char(')');
                if (!pkConflictClause.isEmpty())
                    line += QStringLiteral(" ON CONFLICT ") + pkConflictClause;
                lines.append(line);
            }

        result = (IsTemporary ? QStringLiteral("CREATE TEMPORARY TABLE ")
                              : QStringLiteral("CREATE TABLE ")) +
                 QuoteQualified(TableName) + QStringLiteral(" (");
        // Each line starts on a new line indented by two blanks, separators before the break: for
        // two fields the text reads "CREATE TABLE t (\r\n  a INTEGER, \r\n  b TEXT);".
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                result += QStringLiteral(", ");
            result += CRLF + QStringLiteral("  ") + lines[i];
        }
        result += QStringLiteral(");");
    }

    // Indexes follow the table, each on its own line, since CREATE INDEX needs the table to exist.
    if (includeIndexes)
        for (const auto& index : FIndexes)
            if (!index->Options.testFlag(TIndexOption::Primary))
                result += CRLF + GetIndexSQL(*index);
    // Triggers come last; with includeStructure false the result begins with a line break.
    if (includeTriggers)
        for (const auto& trigger : FTriggers)
            result += CRLF + trigger->SQL;
    return result;
}

namespace {

// typetoken: one or more names, then "(" signed-number ")" or "(" signed-number ","
// signed-number ")". The engine keeps the text between as written. Its blanks, digits and
// name characters are ASCII ones, and every character from U+0080 on.
const QRegularExpression& DeclaredTypeForm() {
    // Built once, on first use; the static keeps one compiled pattern for every call.
    static const QRegularExpression form = [] {
        const QString blank = QStringLiteral("[ \\t\\n\\f\\r]");
        const QString name =
            QStringLiteral(R"([A-Za-z_\x{80}-\x{FFFF}][A-Za-z0-9_$\x{80}-\x{FFFF}]*)");
        // An optional sign, then a hexadecimal number or a decimal with optional fraction and
        // exponent, with blanks allowed around each part.
        const QString number =
            blank + QStringLiteral("*") + QStringLiteral(R"([+-]?)") + blank +
            QStringLiteral(
                R"(*(?:0[xX][0-9A-Fa-f]+|(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?))") +
            blank + QStringLiteral("*");
        // One or more names separated by blanks, as in "UNSIGNED BIG INT".
        const QString names = name + QStringLiteral("(?:") + blank + QStringLiteral("+") + name +
                              QStringLiteral(")*");
        const QString arguments = blank + QStringLiteral(R"(*\()") + number +
                                  QStringLiteral("(?:,") + number + QStringLiteral(R"()?\))");
        // Group 1 captures only the names, so "DECIMAL(10, 2)" matches with "DECIMAL" in the
        // group.
        return QRegularExpression(QStringLiteral("^(") + names + QStringLiteral(")(?:") +
                                  arguments + QStringLiteral(")?$"));
    }();
    return form;
}

} // namespace

QString DeclaredTypeToSQL(const QString& declaredType) {
    // An empty type stays empty, for a column declared without one.
    if (declaredType.isEmpty())
        return declaredType;
    const QRegularExpressionMatch match = DeclaredTypeForm().match(declaredType);
    if (!match.hasMatch())
        return QuoteRawIdentifier(declaredType);
    // A keyword among the names would end the type or begin a constraint.
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\n\\f\\r]+"));
    // Each name word is checked on its own, so "VARCHAR(255)" checks only "VARCHAR".
    for (const QString& word : match.captured(1).split(blanks, Qt::SkipEmptyParts))
        if (IsSQLKeyword(word))
            return QuoteRawIdentifier(declaredType);
    // A type that fits the form and holds no keyword is written exactly as declared, arguments
    // included.
    return declaredType;
}

QString ConstraintNameSQL(const QString& constraintName) {
    const QString name = constraintName.trimmed();
    // Blank names, and names starting with "sqlite_" in any case, which SQLite keeps for its own
    // objects, give no CONSTRAINT clause at all.
    if (name.isEmpty() || name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        return {};
    // The trailing blank lets callers append the constraint keyword directly.
    return QStringLiteral("CONSTRAINT ") + QuoteName(name) + QLatin1Char(' ');
}

QString DefaultToSQL(const QString& defaultValue) {
    // A complete literal such as 'it''s' is kept as written.
    if (IsStringLiteral(defaultValue))
        return defaultValue;
    static const QString specialChars = QStringLiteral("\"$%&'()*+,-./:;<=>?@`|");
    // Any of these characters wraps the value: "-1" becomes "(-1)" and "'a' || 'b'" becomes "('a'
    // || 'b')".
    for (const QChar c : defaultValue)
        if (specialChars.contains(c))
            return QLatin1Char('(') + defaultValue + QLatin1Char(')');
    // Plain words and digits such as "42" or "CURRENT_TIMESTAMP" are kept unchanged.
    return defaultValue;
}
