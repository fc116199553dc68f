/*
 * Implements the shared pieces of a transfer: selection and metadata of object records, event
 * dispatch with one progress bar that counts copied rows and finished steps together, the
 * dependency sort of the object list, and helpers that turn a source table or view into
 * destination definitions and SQL text. Engine-level helpers read column lists, row counts and
 * AUTOINCREMENT counters, wrap prepared statements, and write a stepped statement's value as a
 * literal of the same storage class. Progress is driven in order: PlanProgress before a run,
 * DoTableProgress while a table's rows go, EndTableRows when that table ends, and StepProgress per
 * finished object.
 */
#include "exchange/UDataTransfer.h"

#include "platform/db/Exceptions.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNObjectDefs.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"

#include <QList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

// --- object records ---

bool TTableRec::Selected() const {
    // A table record is selected when any part of it is asked for: its structure, its data, or at
    // least one named trigger or index.
    return IncludeStructure || IncludeData || !Triggers.isEmpty() || !Indexes.isEmpty();
}

TMetadataBaseItem* TTableRec::MetadataBaseItem() const {
    return TableInfo;
}

bool TViewRec::Selected() const {
    // A view has no data or indexes of its own, so only its structure or its triggers can select
    // it.
    return IncludeStructure || !Triggers.isEmpty();
}

TMetadataBaseItem* TViewRec::MetadataBaseItem() const {
    return ViewInfo;
}

// --- events ---

void TDataTransfer::DoLog(const QString& Msg) {
    if (OnLog)
        OnLog(this, Msg);
}

void TDataTransfer::DoProgress(int Position, int Max) {
    if (OnProgress)
        OnProgress(this, Position, Max);
}

void TDataTransfer::DoTableProgress(const QString& TableName, qint64 Records) {
    // Records is the running count of the current table, so it replaces the previous value rather
    // than adding to it; EndTableRows folds it into FRowsDone.
    FTableRows = Records;
    ReportProgress();
    if (OnTableProgress)
        OnTableProgress(this, TableName, Records);
}

void TDataTransfer::PlanProgress(qint64 Rows, int Steps) {
    // Negative plan values are clamped so max is never negative; the counters restart, and
    // FLastReported of -1 makes the first ReportProgress of the plan always raise.
    FRowsPlanned = std::max<qint64>(Rows, 0);
    FStepsPlanned = std::max(Steps, 0);
    FRowsDone = FTableRows = 0;
    FStepsDone = 0;
    FLastReported = -1;
}

void TDataTransfer::StepProgress() {
    ++FStepsDone;
    ReportProgress();
}

void TDataTransfer::EndTableRows() {
    // Must follow the table's last DoTableProgress: without it, the next table's first
    // DoTableProgress would overwrite these rows and the bar would go back.
    FRowsDone += FTableRows;
    FTableRows = 0;
}

void TDataTransfer::ReportProgress() {
    const qint64 max = FRowsPlanned + FStepsPlanned;
    // With nothing planned there is no bar to move, and no event is raised.
    if (max <= 0)
        return;
    // A table that grew since it was counted does not carry the bar past its rows.
    const qint64 position =
        std::min(FRowsDone + FTableRows, FRowsPlanned) + std::min(FStepsDone, FStepsPlanned);
    // Skipped unless this is the first report, the end is reached, or the bar moved by at least a
    // thousandth. Example: max 50000, last 1000; position 1049 gives 49000 < 50000 and is skipped,
    // 1050 gives 50000 and is reported.
    if (FLastReported >= 0 && position < max && (position - FLastReported) * 1000 < max)
        return;
    // Stops a second event for the same position, as when the end is reached again by a later step
    // or table call.
    if (position == FLastReported)
        return;
    FLastReported = position;
    // The event counts in int: large plans are scaled down.
    const qint64 scale = max / 1000000000 + 1;
    DoProgress(int(position / scale), int(max / scale));
}

bool TDataTransfer::DoCheckAbort() {
    // Starts false, so with no handler a run is never aborted.
    bool aborted = false;
    if (OnCheckAbort)
        OnCheckAbort(this, aborted);
    return aborted;
}

void TDataTransfer::DoOnTransferError(const QString& Error) {
    if (OnTransferError)
        OnTransferError(this, Error);
}

void TDataTransfer::DoOnTransferComplete() {
    if (OnTransferComplete)
        OnTransferComplete(this);
}

bool SortObjRecs(TObjRecList& Objects) {
    // The sort works on borrowed pointers while Objects keeps ownership until the order is known.
    QList<TObjRec*> order;
    for (const auto& rec : Objects)
        order.append(rec.get());
    const bool sorted = SortByDependencies(
        order,
        [](const TObjRec* a, const TObjRec* b) {
            return MetadataBaseItemListCompare(a->MetadataBaseItem(), b->MetadataBaseItem());
        },
        [](const TObjRec* a, const TObjRec* b) {
            return DependsOn(a->MetadataBaseItem(), b->MetadataBaseItem());
        });
    TObjRecList result;
    result.reserve(Objects.size());
    // Ownership is moved into result in the sorted order by a linear search per pointer; the
    // moved-from slots left in Objects are null and cannot match again.
    for (TObjRec* rec : order)
        for (auto& owned : Objects)
            if (owned.get() == rec) {
                result.push_back(std::move(owned));
                break;
            }
    Objects = std::move(result);
    // The sorted order is applied even when the sort reports that it did not settle.
    return sorted;
}

// --- names ---

TObjectName SourceObjectName(const QString& ModelName) {
    return TObjectName::FromText(ModelName);
}

QString RawObjectName(const QString& ObjectText) {
    return TObjectName::FromText(ObjectText).Name;
}

bool IsOfferedForCopy(const QString& TableName, const TBaseIndexInfo* Index) {
    // An engine-made index is offered only when it backs the primary key; every other index is
    // offered whatever its name.
    return !IsAutoIndex(TableName, Index->IndexName()) ||
           Index->Options().testFlag(TIndexOption::Primary);
}

QString DestinationObjectText(const QString& ModelName, bool RemoveDboPrefix) {
    QString name = SourceObjectName(ModelName).Name;
    // The prefix test ignores case: "dbo.Orders" and "DBO.Orders" both become "Orders". The empty
    // database below drops whatever database the source named.
    if (RemoveDboPrefix && name.toUpper().startsWith(QLatin1String("DBO.")))
        name = name.mid(4);
    return TObjectName(QString(), name).Text();
}

QString CommentSafe(const QString& Text) {
    QString result = Text;
    return result.replace(QLatin1String("*/"), QLatin1String("* /"));
}

// --- what the definitions cannot carry ---

QString SchemaOf(const TObjectName& Name) {
    return Name.Database.isEmpty() ? QStringLiteral("main") : Name.Database;
}

QString MainObjectText(const QString& DestName) {
    return TObjectName(QStringLiteral("main"), RawObjectName(DestName)).Text();
}

// --- table definitions ---

void IndexFieldsToIndexFieldDefs(const TBaseIndexInfo* Index, TQNIndexFieldDefs& Fields) {
    // Cleared first, so the result holds only this index's columns.
    Fields.Clear();
    for (int i = 0; i < Index->IndexFieldCount(); ++i) {
        const TBaseIndexFieldInfo* field = Index->IndexFields(i);
        // Only SQLite source fields carry collation, sort order and autoincrement; fields of other
        // sources pass the name alone.
        if (const auto* sqliteField = dynamic_cast<const TSQLiteIndexFieldInfo*>(field))
            Fields.AddField(field->FieldName, sqliteField->Collate, sqliteField->SortOrder,
                            sqliteField->Autoincrement);
        else
            Fields.AddField(field->FieldName);
    }
}

namespace {

bool NamedIn(const QStringList& names, const QString& name) {
    // Index names in the record match without regard to case.
    for (const QString& entry : names)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void CopyFields(const TTableRec& Rec, const TTableDefOptions& Options, TQNTableDef& Def) {
    const TBaseTableInfo* table = Rec.TableInfo;
    for (int i = 0; i < table->FieldCount(); ++i) {
        const TBaseFieldInfo* field = table->Fields(i);
        // Example: with NotNullNeedsConstraints set and IncludeConstraints clear, a NOT NULL
        // source column is written without NOT NULL; clearing NotNullNeedsConstraints keeps it
        // regardless.
        const bool notNull =
            field->NotNull && (Rec.IncludeConstraints || !Options.NotNullNeedsConstraints);
        if (const auto* sqliteField = dynamic_cast<const TSQLiteFieldInfo*>(field))
            Def.AddField(field->FieldName, field->FullSQLType, field->DefaultValue,
                         sqliteField->Collate, notNull, sqliteField->NotNullConflictClause);
        else
            Def.AddField(field->FieldName, field->FullSQLType, field->DefaultValue, QString(),
                         notNull);
    }
}

void CopyIndexes(const TTableRec& Rec, const TTableDefOptions& Options, TQNTableDef& Def) {
    const TBaseTableInfo* table = Rec.TableInfo;
    const QString tableName = RawObjectName(table->TableName());
    // Only the first selected primary index keeps its Primary flag; a later one is demoted before
    // the auto-index test, so an engine-made one is then skipped.
    bool primaryTaken = false;
    for (int i = 0; i < table->IndexCount(); ++i) {
        const TBaseIndexInfo* index = table->Indexes(i);
        // Only indexes the record names are copied.
        if (!NamedIn(Rec.Indexes, index->IndexName()))
            continue;
        TIndexOptions options = index->Options();
        if (primaryTaken)
            options &= ~TIndexOptions(TIndexOption::Primary);
        if (IsAutoIndex(tableName, index->IndexName()) && !options.testFlag(TIndexOption::Primary))
            continue;
        if (options.testFlag(TIndexOption::Primary))
            primaryTaken = true;
        QString conflictClause;
        const auto* sqliteIndex = dynamic_cast<const TSQLiteIndexInfo*>(index);
        if (sqliteIndex)
            conflictClause = sqliteIndex->ConflictClause();
        QString name = index->IndexName();
        if (sqliteIndex && options.testFlag(TIndexOption::Primary)) {
            // A key is a constraint of its table: the name its text gave it, never the name of
            // the index the engine keeps for it.
            name = sqliteIndex->ConstraintName();
        } else if (Options.RenameIndexes && !name.isEmpty()) {
            // Example: table "t" and index "ix" give "t_ix"; an index with an empty name keeps it
            // empty.
            name = tableName + QLatin1Char('_') + name;
        }
        // When two indexes come to the same name (as after renaming), the first one is kept and
        // later ones are skipped.
        if (Def.FindIndex(name))
            continue;
        TQNIndexFieldDefs fields;
        IndexFieldsToIndexFieldDefs(index, fields);
        Def.AddIndex(name, fields, options, conflictClause);
    }
}

void CopyConstraints(const TTableRec& Rec, TQNTableDef& Def) {
    const TBaseTableInfo* table = Rec.TableInfo;
    // Constraints are copied as read, names and referenced parent table text included; only the
    // option flags decide whether they are copied.
    for (int i = 0; i < table->UniqueConstraintCount(); ++i) {
        const TBaseUniqueConstraintInfo* source = table->UniqueConstraints(i);
        auto def = std::make_unique<TQNUniqueConstraintDef>();
        def->ConstraintName = source->ConstraintName;
        def->Fields = source->Fields;
        def->ConflictClause = source->ConflictClause;
        Def.AddUniqueConstraint(std::move(def));
    }
    for (int i = 0; i < table->CheckConstraintCount(); ++i) {
        const TBaseCheckConstraintInfo* source = table->CheckConstraints(i);
        auto def = std::make_unique<TQNCheckConstraintDef>();
        def->ConstraintName = source->ConstraintName;
        def->Expression = source->Expression;
        Def.AddCheckConstraint(std::move(def));
    }
    for (int i = 0; i < table->ForeignKeyCount(); ++i) {
        const TBaseForeignKeyInfo* source = table->ForeignKeys(i);
        auto def = std::make_unique<TQNForeignKeyDef>();
        def->ConstraintName = source->ConstraintName;
        def->ChildKey = source->ChildKey;
        def->ParentKey = source->ParentKey;
        def->ParentTableName = source->ParentTableName;
        def->OnDeleteAction = source->OnDeleteAction;
        def->OnUpdateAction = source->OnUpdateAction;
        def->MatchName = source->MatchName;
        def->Deferrable = source->Deferrable;
        def->Initially = source->Initially;
        Def.AddForeignKey(std::move(def));
    }
}

} // namespace

void FillTableDef(const TTableRec& Rec, const TTableDefOptions& Options, TQNTableDef& Def) {
    // Each part is added only when its option is set, so a definition may hold columns alone,
    // indexes alone or any mix.
    if (Options.Columns)
        CopyFields(Rec, Options, Def);
    if (Options.Indexes)
        CopyIndexes(Rec, Options, Def);
    if (Options.Constraints)
        CopyConstraints(Rec, Def);
}

namespace {

bool IsMainObject(const TObjectName& Name) {
    // An object with no database or with "main" in any case counts as in the main database.
    return Name.Database.isEmpty() ||
           Name.Database.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString TriggerTextFor(const QString& SourceObject, const QString& DestObject, const QString& DDL) {
    const TObjectName source = SourceObjectName(SourceObject);
    const QString dest = RawObjectName(DestObject);
    // The stored text is reused only when the object stays in main under the very same raw name;
    // the comparison is case-sensitive, so "T" becoming "t" is rebuilt.
    if (IsMainObject(source) && source.Name == dest)
        return DDL;
    TTriggerRec trigger;
    GetTriggerRec(DDL, trigger);
    // The rebuilt trigger names no database, so it attaches to the destination object in the main
    // database.
    trigger.DatabaseName.clear();
    trigger.TableName = QuoteRawIdentifier(dest);
    return BuildTriggerSQL(trigger, false);
}

QString WithoutLeadingBreaks(QString Text) {
    // Only leading CR and LF are removed; spaces and tabs stay.
    while (Text.startsWith(QLatin1Char('\r')) || Text.startsWith(QLatin1Char('\n')))
        Text.remove(0, 1);
    return Text;
}

namespace {

// The column list of a stored CREATE VIEW text, "(...)" as written, or empty when the view
// has none. Head is the text before the AS clause.
QString ViewColumnList(QString Head) {
    // Example: "CREATE VIEW v(a, b) AS" is trimmed, loses "AS" and ends in ")", so the scan below
    // returns "(a, b)".
    Head = Head.trimmed();
    if (Head.endsWith(QLatin1String("AS"), Qt::CaseInsensitive))
        Head.chop(2);
    Head = Head.trimmed();
    if (!Head.endsWith(QLatin1Char(')')))
        return QString();
    // Backwards to the matching "(", stepping over quoted names whole.
    int depth = 0;
    // Example: in "v(\"a)\", b)", the last ")" opens depth 1, the quoted name "a)" is stepped over
    // whole so its ")" is not counted, and the "(" brings depth to 0.
    for (qsizetype i = Head.size() - 1; i >= 0; --i) {
        const QChar c = Head[i];
        if (c == u']' || c == u'"' || c == u'`') {
            const QChar open = c == u']' ? QChar(u'[') : c;
            // The empty body moves i back to the opening quote; continue then steps past it. With
            // no opening quote, i reaches -1 and the scan returns empty.
            while (--i >= 0 && Head[i] != open) {
            }
            continue;
        }
        if (c == u')')
            ++depth;
        else if (c == u'(' && --depth == 0)
            return Head.mid(i);
    }
    return QString();
}

} // namespace

QString ViewCreateSQL(const TViewRec& Rec, bool IncludeView, bool IncludeTriggers) {
    const TBaseViewInfo* view = Rec.ViewInfo;
    TViewDataRec parsed;
    // The parser supplies the AS clause; the definition below is built under the destination name
    // and carries the chosen triggers.
    GetViewRec(view->DDL(), parsed);
    TQNViewDef def(Rec.DestViewName, parsed.AsClause, false);
    for (int i = 0; i < view->TriggerCount(); ++i) {
        const TBaseTriggerInfo* trigger = view->Triggers(i);
        if (Rec.Triggers.contains(trigger->TriggerName(), Qt::CaseInsensitive))
            def.AddTrigger(trigger->TriggerName(),
                           TriggerTextFor(view->ViewName(), Rec.DestViewName, trigger->DDL()));
    }
    // Used as it stands only when the view itself is not included; otherwise it is replaced by the
    // statement built below.
    QString text = def.GetCreateSQL(IncludeView, IncludeTriggers);
    if (IncludeView) {
        const TObjectName source = SourceObjectName(view->ViewName());
        const QString stored = view->DDL().trimmed();
        QString statement;
        if (IsMainObject(source) && source.Name == RawObjectName(Rec.DestViewName)) {
            // Nothing about the view changes: its text stays as stored.
            statement = stored;
        } else {
            // Rebuilt under the destination name, keeping the column list the parser drops.
            QString columns;
            // The column list is taken only when the stored text ends with exactly the parsed AS
            // clause; otherwise the statement is built without one.
            if (!parsed.AsClause.isEmpty() && stored.endsWith(parsed.AsClause))
                columns = ViewColumnList(stored.chopped(parsed.AsClause.size()));
            statement = QStringLiteral("CREATE VIEW ") +
                        QuoteRawIdentifier(RawObjectName(Rec.DestViewName)) + columns +
                        QStringLiteral(" AS ") + parsed.AsClause;
        }
        // The terminator keeps the appended trigger texts separate statements.
        if (!statement.endsWith(QLatin1Char(';')))
            statement += QLatin1Char(';');
        // GetCreateSQL(false, true) yields the trigger texts alone, placed after the view they
        // belong to.
        text = IncludeTriggers ? statement + def.GetCreateSQL(false, true) : statement;
    }
    return WithoutLeadingBreaks(text);
}

QStringList TableColumns(TQNSQLiteDatabase& Database, const TObjectName& Table) {
    return Database.BoundValues(
        QStringLiteral("select name from pragma_table_xinfo(?2, ?1) where hidden = 0"),
        {SchemaOf(Table), Table.Name});
}

qint64 CountTableRows(TQNSQLiteDatabase& Database, const TObjectName& Table) {
    try {
        TEngineStatement count(Database, QStringLiteral("select count(*) from ") + Table.Quoted());
        // A count that yields no row counts as 0.
        return count.Step() ? SQLite3Driver->sqlite3_column_int64(count.Stmt(), 0) : 0;
    } catch (const Exception&) {
        // The copy itself reports what cannot be read.
        return 0;
    }
}

bool ReadSequence(TQNSQLiteDatabase& Database, const TObjectName& Table, qint64& Value) {
    const QString schema = SchemaOf(Table);
    const QString master = Database.SchemaTable(schema);
    // sqlite_sequence exists in a schema only once an AUTOINCREMENT table has been made there;
    // without this check the next query would fail.
    if (Database
            .BoundValues(QStringLiteral("select 1 from ") + master +
                             QStringLiteral(" where type = 'table' and name = 'sqlite_sequence'"),
                         {})
            .isEmpty())
        return false;
    const QStringList values =
        Database.BoundValues(QStringLiteral("select seq from ") + QuoteRawIdentifier(schema) +
                                 QStringLiteral(".sqlite_sequence where name = ?1"),
                             {Table.Name});
    // No entry means the table has no counter yet, which is reported as no sequence rather than 0.
    if (values.isEmpty())
        return false;
    // Text that does not parse as a number becomes 0.
    Value = values.first().toLongLong();
    return true;
}

// --- literals ---

namespace {

void AppendDouble17(QByteArray& Out, double Value) {
    // 40 characters hold 17 significant digits with sign, point and exponent.
    char text[40];
    const int length = int(
        std::to_chars(text, text + sizeof text, Value, std::chars_format::general, 17).ptr - text);
    Out.append(text, length);
    // An integral value must stay a real when read back.
    bool hasMark = false;
    // The marks are the point, the exponent's "e", and the "n" and "i" of "nan" and "inf".
    // Example: 100.0 prints "100" and becomes "100.0"; 1e20 prints "1e+20" and is kept as it is.
    for (int i = 0; i < length; ++i)
        if (text[i] == '.' || text[i] == 'e' || text[i] == 'n' || text[i] == 'i') {
            hasMark = true;
            break;
        }
    if (!hasMark)
        Out.append(".0", 2);
}

constexpr char HexDigits[] = "0123456789abcdef";

void AppendHex(QByteArray& Out, const unsigned char* Bytes, int Length) {
    const qsizetype start = Out.size();
    // The output grows once and the digits are written in place: two per byte, high nibble first,
    // so 0xAB gives "ab".
    Out.resize(start + 2 * qsizetype(Length));
    char* p = Out.data() + start;
    for (int i = 0; i < Length; ++i) {
        *p++ = HexDigits[Bytes[i] >> 4];
        *p++ = HexDigits[Bytes[i] & 15];
    }
}

// Whether the bytes are UTF-8 that decodes to the same bytes again: no overlong forms, no
// encoded surrogates, nothing above U+10FFFF, no sequence cut short.
bool IsExactUtf8(const unsigned char* s, int n) {
    int i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        // A narrowed second-byte range rejects overlong forms, surrogates and code points above
        // U+10FFFF. Example: E0 80 80 fails because after E0 the second byte must be at least A0;
        // ED A0 80 fails because after ED it must be at most 9F.
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // n - i <= extra means fewer continuation bytes remain than the lead byte needs; this is
        // tested before any of them is read.
        if (n - i <= extra || s[i + 1] < low || s[i + 1] > high)
            return false;
        for (int k = 2; k <= extra; ++k)
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// A text value as a literal that reads back as the same bytes and stays text, on one line, in
// any encoding a script is written in: quoted runs, with NUL, CR and LF as char() calls (a
// reader that splits lines, as the sqlite3 shell does, drops a CR before an LF); bytes that are
// not UTF-8 as the cast of a blob, which keeps them as they are.
void AppendTextLiteral(QByteArray& Out, const char* Text, int Length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(Text);
    // An empty text is exact UTF-8, so it never takes this path and is written as ''.
    if (!IsExactUtf8(bytes, Length)) {
        Out.append("cast(x'");
        AppendHex(Out, bytes, Length);
        Out.append("' as text)");
        return;
    }
    if (Length == 0) {
        Out.append("''", 2);
        return;
    }
    const auto isControl = [](char c) { return c == '\0' || c == '\r' || c == '\n'; };
    int i = 0;
    bool first = true;
    while (i < Length) {
        if (!first)
            Out.append("||", 2);
        first = false;
        // A run of NUL, CR and LF goes into one char() call. Example: "a\r\nb" becomes
        // 'a'||char(13,10)||'b'.
        if (isControl(Text[i])) {
            Out.append("char(");
            for (bool more = false; i < Length && isControl(Text[i]); ++i, more = true) {
                if (more)
                    Out.append(',');
                Out.append(Text[i] == '\0' ? "0" : Text[i] == '\r' ? "13" : "10");
            }
            Out.append(')');
            continue;
        }
        Out.append('\'');
        // Runs without a quote are copied at once.
        int run = i;
        // Each quote is copied and then doubled: "it's" becomes 'it''s'. The run stops at the next
        // control byte, which starts a char() call.
        for (; i < Length && !isControl(Text[i]); ++i)
            if (Text[i] == '\'') {
                Out.append(Text + run, i + 1 - run);
                Out.append('\'');
                run = i + 1;
            }
        Out.append(Text + run, i - run);
        Out.append('\'');
    }
}

} // namespace

void AppendRealLiteral(QByteArray& Out, double Value) {
    // 1e999 lies beyond the range of a double, so a reader turns it into the infinity of that
    // sign.
    if (std::isinf(Value)) {
        Out.append(Value < 0 ? "-1e999" : "1e999");
        return;
    }
    if (std::isnan(Value)) {
        Out.append("null");
        return;
    }
    // The engine reads every 17-digit decimal of 1e-290 and above back exactly; below that
    // some would come back one unit off, so the value is written scaled into that range and
    // scaled back by a power of two, which is exact.
    if (Value != 0 && std::fabs(Value) < 1e-290) {
        Out.append('(');
        // Scaling by a power of two is exact. Example: 1e-300 is written as about 4.15e-120 times
        // about 2.41e-181, both factors well above 1e-290.
        AppendDouble17(Out, std::ldexp(Value, 600));
        Out.append(" * ");
        AppendDouble17(Out, std::ldexp(1.0, -600));
        Out.append(')');
        return;
    }
    AppendDouble17(Out, Value);
}

void AppendSQLLiteral(QByteArray& Out, sqlite3_stmt* Stmt, int Column) {
    TSQLite3Driver& drv = *SQLite3Driver;
    // The storage class of this value decides the literal, not the column's declared type;
    // SQLITE_NULL falls to default.
    switch (drv.sqlite3_column_type(Stmt, Column)) {
    case SQLITE_INTEGER: {
        // 24 characters hold the 20 of the longest 64-bit value, sign included.
        char text[24];
        const char* end =
            std::to_chars(text, text + sizeof text, drv.sqlite3_column_int64(Stmt, Column)).ptr;
        Out.append(text, end - text);
        break;
    }
    case SQLITE_FLOAT:
        AppendRealLiteral(Out, drv.sqlite3_column_double(Stmt, Column));
        break;
    case SQLITE_TEXT: {
        // The text is fetched before its byte count, so the count is of the UTF-8 form returned.
        const auto* text = reinterpret_cast<const char*>(drv.sqlite3_column_text(Stmt, Column));
        AppendTextLiteral(Out, text, drv.sqlite3_column_bytes(Stmt, Column));
        break;
    }
    case SQLITE_BLOB: {
        const auto* bytes =
            static_cast<const unsigned char*>(drv.sqlite3_column_blob(Stmt, Column));
        // An empty blob gives a null pointer and length 0; AppendHex then reads nothing and the
        // literal is x''.
        const int length = drv.sqlite3_column_bytes(Stmt, Column);
        Out.append("x'", 2);
        AppendHex(Out, bytes, length);
        Out.append('\'');
        break;
    }
    default:
        Out.append("null", 4);
        break;
    }
}

// --- statements and row sources ---

TEngineStatement::TEngineStatement(TQNSQLiteDatabase& Database, const QString& SQL)
    : FDatabase(Database), FSQL(SQL) {
    // The UTF-8 copy must outlive the prepare call; length -1 reads to its terminator, and any
    // text after the first statement is not compiled.
    const QByteArray text = SQL.toUtf8();
    FDatabase.SQLiteCheck(SQLite3Driver->sqlite3_prepare_v2(FDatabase.Handle(), text.constData(),
                                                            -1, &FStmt, nullptr),
                          SQL);
}

TEngineStatement::~TEngineStatement() {
    // FStmt stays null when the text holds no statement (blank or comments only), which this check
    // allows for.
    if (FStmt)
        SQLite3Driver->sqlite3_finalize(FStmt);
}

bool TEngineStatement::Step() {
    const int rc = SQLite3Driver->sqlite3_step(FStmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE) {
        // The statement is rewound before the error is raised, so it is left ready to run again.
        SQLite3Driver->sqlite3_reset(FStmt);
        FDatabase.SQLiteCheck(rc, FSQL);
    }
    return false;
}

void TEngineStatement::Run() {
    const int rc = SQLite3Driver->sqlite3_step(FStmt);
    // Rewound whatever the result, so the next run can bind new values; a returned row counts as
    // success.
    SQLite3Driver->sqlite3_reset(FStmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        FDatabase.SQLiteCheck(rc, FSQL);
}

TSQLiteRowSource::TSQLiteRowSource(TQNSQLiteDatabase& Database, const TObjectName& Table)
    : FColumns(TableColumns(Database, Table)) {
    // A select with an empty column list would not compile, so a table with no readable columns is
    // refused here.
    if (FColumns.isEmpty())
        throw Exception(QStringLiteral("The table %1 has no columns to read.").arg(Table.Text()));
    QStringList names;
    // Columns are selected in the order of FColumns, so a column index in BindValue matches the
    // position in Columns().
    for (const QString& column : FColumns)
        names << QuoteRawIdentifier(column);
    FStatement = std::make_unique<TEngineStatement>(
        Database, QStringLiteral("select ") + names.join(QStringLiteral(", ")) +
                      QStringLiteral(" from ") + Table.Quoted());
}

void TSQLiteRowSource::BindValue(sqlite3_stmt* Stmt, int Parameter, int Column) {
    TSQLite3Driver& drv = *SQLite3Driver;
    sqlite3_stmt* row = FStatement->Stmt();
    // The row's values stay in place until the next step, so they are bound without a copy.
    switch (drv.sqlite3_column_type(row, Column)) {
    case SQLITE_INTEGER:
        drv.sqlite3_bind_int64(Stmt, Parameter, drv.sqlite3_column_int64(row, Column));
        break;
    case SQLITE_FLOAT:
        drv.sqlite3_bind_double(Stmt, Parameter, drv.sqlite3_column_double(row, Column));
        break;
    // As with literals, the text is fetched before its byte count so the count is of the UTF-8
    // form.
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(drv.sqlite3_column_text(row, Column));
        drv.sqlite3_bind_text(Stmt, Parameter, text, drv.sqlite3_column_bytes(row, Column),
                              SQLITE_STATIC);
        break;
    }
    case SQLITE_BLOB: {
        const void* blob = drv.sqlite3_column_blob(row, Column);
        const int bytes = drv.sqlite3_column_bytes(row, Column);
        // A zero-length blob has no pointer; bound as such it would read back as null.
        static const char empty = 0;
        drv.sqlite3_bind_blob(Stmt, Parameter, blob ? blob : &empty, bytes, SQLITE_STATIC);
        break;
    }
    default:
        drv.sqlite3_bind_null(Stmt, Parameter);
        break;
    }
}
