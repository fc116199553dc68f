#include "quenta/core/QNSQLDataSet.h"

#include "quenta/core/QNBufferedData.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"

#include <QPointer>

#include <limits>

QString FriendlyIdentifier(const QString& name) {
    QString result;
    result.reserve(name.size());
    for (const QChar c : name)
        if (c.unicode() > 127 || c.isLetterOrNumber() || c == QLatin1Char('_'))
            result += c;
    return result;
}

TQNSQLDataSet::TQNSQLDataSet(QObject* owner) : TQNDataSet(owner) {}

TQNSQLDataSet::~TQNSQLDataSet() {
    // Our overrides still exist here: a pending edit goes to the database.
    CloseOnDestroy();
    SetDatabase(nullptr);
}

// --- properties ---

void TQNSQLDataSet::SetDatabase(TQNDatabase* value) {
    if (value == FDatabase)
        return;
    Close();
    if (FDatabase)
        FDatabase->UnRegisterClient(this);
    FDatabase = value;
    // The connection closes its clients when it disconnects.
    if (FDatabase)
        FDatabase->RegisterClient(this);
    DropSingleSQL();
    Uninitialize();
}

void TQNSQLDataSet::DoSetSQLStr(const QString& value) {
    if (value == FSQLStr)
        return;
    Close();
    FSQLStr = value;
    FCurrentSQL.clear();
    FInternalTableName.clear();
    Uninitialize();
    DropSingleSQL();
}

void TQNSQLDataSet::SetSmartBuffering(bool value) {
    FSmartBuffering = value;
    if (auto* store = dynamic_cast<TQNBufferedData*>(Recs()))
        store->SetSmartBuffering(value);
}

void TQNSQLDataSet::SetOrderClause(const QString& value) {
    FOrderClause = value;
    if (!Active() || !FDatabase || !FDatabase->IsValidSQL(FCurrentSQL + QLatin1Char(' ') + value))
        return;
    CheckBrowseMode();
    DropSingleSQL();
    auto* store = dynamic_cast<TQNBufferedData*>(Recs());
    QN_ASSERT(store != nullptr);
    store->SetOffset(0);
    LoadRecords(0, store->Limit());
    First();
}

void TQNSQLDataSet::StoreRaiseLastRecNo(int recNo) {
    if (recNo > FLastRecNo)
        FLastRecNo = recNo;
}

// --- checks ---

void TQNSQLDataSet::CheckConnected() {
    if (!FDatabase)
        DatabaseError(QStringLiteral("Database not assigned."));
    FDatabase->SetConnected(true);
}

void TQNSQLDataSet::CheckEditState() {
    switch (State()) {
    case dsEdit:
        if (!CanModify())
            DatabaseError(QStringLiteral("Can not edit"));
        break;
    case dsInsert:
        if (!CanModify())
            DatabaseError(QStringLiteral("Can not insert"));
        break;
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
        break;
    default:
        DatabaseError(QStringLiteral("Not editing"));
    }
}

// --- opening ---

bool TQNSQLDataSet::IsGroupedSelect(const QString& sql) {
    static const TSQLTokenTypes Grouping{stGroupBy, stHaving, stDistinct, stUnion};
    const std::shared_ptr<const TSQLParser> parser = GetParser(sql);
    // Grouping inside a subquery leaves the outer rows table rows.
    int depth = 0;
    for (int i = 0, n = parser->TokenCount(); i < n; ++i) {
        const TSQLTokenType kind = parser->Tokens(i)->SQLToken();
        if (kind == stOpenParen)
            ++depth;
        else if (kind == stCloseParen)
            --depth;
        else if (depth == 0 && Grouping.Contains(kind))
            return true;
    }
    return false;
}

void TQNSQLDataSet::PreprocessSQL(QString& sql) {
    QN_ASSERT(FDatabase);
    FDatabase->GetFieldInfoFromSQL(sql, FFieldInfoRecs, FTableInfoRecs);
    QN_ASSERT_MSG(FTableInfoRecs.isEmpty() || !FFieldInfoRecs.isEmpty(), sql);
    const QString selectClause = GetSelectClause(sql);
    const QString tail = sql.mid(selectClause.size());

    // Persistent fields decide which columns are shown.
    if (!DefaultFields() && FieldCount() > 0)
        for (qsizetype i = FFieldInfoRecs.size() - 1; i >= 0; --i)
            if (FindField(FFieldInfoRecs[i].FinalName) == nullptr)
                FFieldInfoRecs.removeAt(i);
    for (TFieldInfoRec& rec : FFieldInfoRecs)
        rec.Hidden = false;

    int added = 0;
    for (int t = 0; t < FTableInfoRecs.size(); ++t) {
        TTableInfoRec& table = FTableInfoRecs[t];
        if (table.RowIDIndex >= 0)
            continue;
        TFieldInfoRec rec;
        rec.TableIndex = t;
        rec.FieldName = table.RowIDField;
        rec.FieldAlias = QStringLiteral("kestrane_%1_%2_rowid_%3")
                             .arg(FriendlyIdentifier(table.DatabaseName),
                                  FriendlyIdentifier(table.TableName), QString::number(added++));
        rec.FinalName = rec.FieldAlias;
        rec.DeclaredType = QStringLiteral("INTEGER");
        rec.DataType = ftLargeint;
        rec.Loaded = true;
        rec.Hidden = true;
        FFieldInfoRecs.append(rec);
        table.RowIDIndex = int(FFieldInfoRecs.size()) - 1;
    }

    QStringList columns;
    for (TFieldInfoRec& rec : FFieldInfoRecs) {
        if (!FCacheBlobs && IsBlobFieldType(rec.DataType)) {
            rec.Loaded = false;
            continue;
        }
        // The analyser reports table parts as quoted-if-needed texts, columns as raw names.
        TObjectName source;
        if (rec.TableIndex >= 0 && rec.TableIndex < FTableInfoRecs.size()) {
            const TTableInfoRec& table = FTableInfoRecs[rec.TableIndex];
            source = table.TableAlias.isEmpty()
                         ? TObjectName::FromParts(table.DatabaseName, table.TableName)
                         : TObjectName(UnQuoteIdentifier(table.TableAlias));
        }
        columns.append(source.QuotedColumn(rec.FieldName) + QLatin1Char(' ') +
                       QuoteRawIdentifier(rec.FinalName));
        rec.Loaded = true;
    }
    sql = QStringLiteral("select ") + columns.join(QStringLiteral(", ")) + QLatin1Char(' ') + tail;
}

namespace {

// The schema questions of one open: the versions are checked once for all of them.
class TSchemaQuestions {
public:
    explicit TSchemaQuestions(TQNDatabase* database) : FDatabase(database) {
        if (FDatabase)
            FDatabase->BeginSchemaQuestions();
    }
    ~TSchemaQuestions() {
        if (FDatabase)
            FDatabase->EndSchemaQuestions();
    }
    TSchemaQuestions(const TSchemaQuestions&) = delete;
    TSchemaQuestions& operator=(const TSchemaQuestions&) = delete;

private:
    QPointer<TQNDatabase> FDatabase;
};

} // namespace

void TQNSQLDataSet::InternalOpen() {
    const TSchemaQuestions questions(FDatabase);
    CheckInitialized();
    FOrderClause.clear();
    CheckConnected();

    QString statement;
    {
        const std::unique_ptr<TSQLHandle> walker = FDatabase->CreateSQLHandle(FSQLStr);
        QN_ASSERT(walker != nullptr);
        // Datasets open single statements; of several, the last one that prepares is opened.
        while (!walker->Complete()) {
            FDatabase->Prepare(walker.get());
            if (!walker->Prepared())
                continue;
            statement = walker->CurrentStatement();
            FFieldInfoRecs.clear();
            FTableInfoRecs.clear();
            if (FAllowPreprocess && FDatabase->IsSimpleSelect(statement) &&
                !IsGroupedSelect(statement)) {
                QString rewritten = statement;
                try {
                    PreprocessSQL(rewritten);
                    statement = rewritten;
                } catch (...) {
                    // The statement runs as written; without the records it is not editable.
                    FFieldInfoRecs.clear();
                    FTableInfoRecs.clear();
                }
            }
        }
    }

    FCurrentSQL = statement;
    FInternalTableName.clear();
    SetKeyFieldNames(QString());
    SetOriginKeyFieldNames(QString());
    if (FTableInfoRecs.size() == 1 && !FFieldInfoRecs.isEmpty() &&
        FTableInfoRecs[0].RowIDIndex >= 0) {
        const TTableInfoRec& table = FTableInfoRecs[0];
        QN_ASSERT_MSG(
            table.RowIDIndex < FFieldInfoRecs.size(),
            QStringLiteral("RowIDIndex = %1, Length(FFieldInfoRecs) = %2")
                .arg(QString::number(table.RowIDIndex), QString::number(FFieldInfoRecs.size())));
        FInternalTableName = TObjectName::FromParts(table.DatabaseName, table.TableName).Text();
        SetKeyFieldNames(RawNamesToFields({FFieldInfoRecs[table.RowIDIndex].FinalName}));
        SetOriginKeyFieldNames(RawNamesToFields({FFieldInfoRecs[table.RowIDIndex].FieldName}));
    }
    FCanModify = !FInternalTableName.isEmpty() && !KeyFieldNames().isEmpty() &&
                 FDatabase->CanModifyTable(FInternalTableName);

    FEofReached = false;
    FLastRecNo = 0;
    DropSingleSQL();
    FSQLHandle = FDatabase->CreateSQLHandle(FCurrentSQL);
    try {
        FDatabase->Prepare(FSQLHandle.get());
        TQNDataSet::InternalOpen();
        FSQLHandle.reset();
        auto* store = dynamic_cast<TQNBufferedData*>(Recs());
        LoadRecords(0, store ? store->Limit() : DataTuning().DataBufferSize);
    } catch (...) {
        FSQLHandle.reset();
        throw;
    }
    FCurRec = -1;
}

void TQNSQLDataSet::InternalClose() {
    TQNDataSet::InternalClose();
    FSQLHandle.reset();
    DropSingleSQL();
    FEofReached = false;
    FOrderClause.clear();
}

void TQNSQLDataSet::InternalInitFieldDefs() {
    QN_ASSERT(FDatabase);
    if (FSQLHandle) {
        FDatabase->InitializeFieldDefs(FSQLHandle.get(), this);
        return;
    }
    // Asked while closed: the definitions of the statement that returns rows.
    Initialize();
    CheckConnected();
    const std::unique_ptr<TSQLHandle> walker = FDatabase->CreateSQLHandle(FSQLStr);
    QN_ASSERT(walker != nullptr);
    while (!walker->Complete()) {
        FDatabase->Prepare(walker.get());
        if (walker->Prepared() && FDatabase->HasSQLCursor(walker->CurrentStatement()))
            FDatabase->InitializeFieldDefs(walker.get(), this);
    }
}

std::unique_ptr<TQNDataSetData> TQNSQLDataSet::CreateDataRecs() {
    std::unique_ptr<TQNBufferedData> store;
    if (GetCanModify())
        store = std::make_unique<TQNBufferedEditableData>(this);
    else
        store = std::make_unique<TQNBufferedReadOnlyData>(this);
    // Half the largest row number: the store may hold twice its limit.
    store->SetLimit(FReadAll ? MaxRowNumber / 2 : DataTuning().DataBufferSize);
    store->SetSmartBuffering(FSmartBuffering);
    return store;
}

TQNRecDataClass TQNSQLDataSet::RecDataClass() {
    QN_ASSERT(FDatabase);
    return FDatabase->RecDataClass();
}

void TQNSQLDataSet::CreateAdditionalFields() {
    for (int i = 0; i < FFieldInfoRecs.size(); ++i) {
        const TFieldInfoRec& rec = FFieldInfoRecs[i];
        TField* field = FindField(rec.FinalName);
        if (field == nullptr) {
            const TFieldClass fieldClass = DefaultFieldClass(rec.DataType);
            if (!fieldClass)
                continue;
            std::unique_ptr<TField> made = fieldClass();
            made->SetFieldName(rec.FinalName);
            made->SetDataType(rec.DataType);
            made->SetFieldKind(fkData);
            made->SetReadOnly(false);
            field = Fields().Add(std::move(made), std::min(i, FieldCount()));
        }
        int def = FieldDefs().IndexOf(rec.FinalName);
        if (def < 0) {
            FieldDefs().SetItemClass([] { return std::make_unique<QNDatabase::TQNFieldDef>(); });
            TFieldDef* added = FieldDefs().AddFieldDef();
            added->SetName(rec.FinalName);
            added->SetDataType(rec.DataType);
            def = FieldDefs().Count() - 1;
        }
        if (rec.Hidden) {
            field->SetVisible(false);
            TFieldDef* hidden = FieldDefs()[def];
            hidden->SetAttributes(hidden->Attributes() | TFieldAttribute::HiddenCol |
                                  TFieldAttribute::Required);
        }
    }
}

TFieldType TQNSQLDataSet::DataTypeToSupportedDataType(TFieldType type) {
    const TFieldType supported = TQNDataSet::DataTypeToSupportedDataType(type);
    if (FDatabase && !FDatabase->SupportsDataType(type))
        return (type == ftWideString || type == ftWideMemo) ? ftString : ftUnknown;
    return supported;
}

// --- fetching ---

void TQNSQLDataSet::PrepareSingleSQL() {
    QN_ASSERT(FDatabase);
    QString sql = FCurrentSQL;
    if (!FOrderClause.isEmpty()) {
        const QString ordered = FCurrentSQL + QLatin1Char(' ') + FOrderClause;
        if (FDatabase->IsValidSQL(ordered))
            sql = ordered;
    }
    // Asked once: the ordered statement keyed windows read has the parameters of sql, none.
    QStringList params;
    if (FDatabase->CanLoadWindows())
        FDatabase->GetParamNames(sql, params);
    FSingleSQL = PlanKeyedWindows(sql, params);
    FEngineSkips =
        FDatabase->CanLoadWindows() && params.isEmpty() && GetSQLCommand(FSingleSQL) == stSelect;
    RestartSingleSQL(0);
}

void TQNSQLDataSet::RestartSingleSQL(int start) {
    FSingleSQLBase = start;
    FRenumbered = false;
    // The line break ends a trailing "--" comment of the statement.
    const QString sql = start == 0
                            ? FSingleSQL
                            : QStringLiteral("select * from (") + FSingleSQL +
                                  QStringLiteral("\n) limit -1 offset ") + QString::number(start);
    FSingleSQLHandle = FDatabase->CreateSQLHandle(sql);
    QN_ASSERT(FSingleSQLHandle != nullptr);
    FDatabase->Prepare(FSingleSQLHandle.get());
    if (FSingleSQLHandle->Prepared())
        InternalSetParams(FSingleSQLHandle.get());
}

namespace {

// A result column a seek can name: its name in the result and the source column it shows.
struct TSeekCandidate {
    QString Output;
    QString Source;
    bool Key = false; // the row id, or a column of a WITHOUT ROWID table's primary key
};

} // namespace

QString TQNSQLDataSet::PlanKeyedWindows(const QString& sql, const QStringList& params) {
    FKeyedWindows.Clear();
    FKeyColumn.clear();
    FKeyField = -1;
    if (!FDatabase->CanLoadWindows())
        return sql;
    if (!params.isEmpty())
        return sql; // the windows would need the statement's own parameters too
    QList<TOrderByTerm> terms;
    QString head;
    if (!GetOrderByTerms(sql, terms, head))
        return sql;
    // Without an order of its own the result keeps the engine's: read by key only when that
    // is the key's order already (an index would give another).
    if (terms.isEmpty() && !FDatabase->ReadsInKeyOrder(head))
        return sql;

    // The columns a seek can use and the key that orders every row.
    QList<TSeekCandidate> candidates;
    QStringList keys; // output names
    bool rowIDKey = false;
    if (FTableInfoRecs.size() == 1 && FTableInfoRecs[0].RowIDIndex >= 0 &&
        FTableInfoRecs[0].RowIDIndex < FFieldInfoRecs.size()) {
        // A rewritten SELECT over one rowid table: the hidden row id is the key.
        const TTableInfoRec& table = FTableInfoRecs[0];
        for (const TFieldInfoRec& rec : FFieldInfoRecs)
            if (rec.Loaded && rec.TableIndex == 0)
                candidates.append(
                    {rec.FinalName, rec.FieldName,
                     &rec == &FFieldInfoRecs[table.RowIDIndex] ||
                         FDatabase->IsRowIDField(rec.FieldName) ||
                         rec.FieldName.compare(table.RowIDField, Qt::CaseInsensitive) == 0 ||
                         (!table.RowIDAlias.isEmpty() &&
                          rec.FieldName.compare(table.RowIDAlias, Qt::CaseInsensitive) == 0)});
        keys << FFieldInfoRecs[table.RowIDIndex].FinalName;
        rowIDKey = true;
    } else if (FTableInfoRecs.isEmpty() && FDatabase->IsSimpleSelect(sql) &&
               FDatabase->GetTableCountFromSQL(sql) == 1 && !IsGroupedSelect(sql)) {
        // A table without row ids, read by its primary key when the result shows it.
        const QString table = FDatabase->GetTableNameFromSQL(sql);
        TIndexRecordArray indexes;
        FDatabase->GetIndexes(table, indexes);
        for (const TIndexRecord& index : indexes)
            if (index.Options.testFlag(TIndexOption::Primary))
                FDatabase->GetIndexFields(table, index.IndexName, keys);
        if (keys.isEmpty())
            return sql;
        for (int i = 0; i < FieldDefs().Count(); ++i) {
            const QString name = FieldDefs()[i]->Name();
            candidates.append({name, name, keys.contains(name, Qt::CaseInsensitive)});
        }
    } else {
        return sql;
    }
    const auto findOutput = [&](const QString& name) -> const TSeekCandidate* {
        for (const TSeekCandidate& c : candidates)
            if (c.Output.compare(name, Qt::CaseInsensitive) == 0)
                return &c;
        return nullptr;
    };
    const auto fieldIndex = [&](const QString& name) {
        TField* field = FindField(name);
        return field != nullptr ? field->Index() : -1;
    };

    // Each term names a result column: an alias first, then a source column (as the engine
    // resolves ORDER BY names).
    QList<TKeyedWindows::TColumn> columns;
    const auto has = [&](const QString& output) {
        for (const TKeyedWindows::TColumn& column : columns)
            if (column.Name.compare(output, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    for (const TOrderByTerm& term : terms) {
        const QString name = UnQuoteIdentifier(term.Column);
        const TSeekCandidate* found = term.Qualifier.isEmpty() ? findOutput(name) : nullptr;
        if (found == nullptr)
            for (const TSeekCandidate& c : candidates)
                if (c.Source.compare(name, Qt::CaseInsensitive) == 0) {
                    found = &c;
                    break;
                }
        const int field = found != nullptr ? fieldIndex(found->Output) : -1;
        if (field < 0)
            return sql; // an expression, or a column the result leaves out
        if (has(found->Output))
            continue; // named twice: the first decides
        columns.append({found->Output, term.Descending, found->Key, field});
        if (found->Key && keys.size() == 1)
            break; // the row id orders every row: later terms never decide
    }
    // The key columns not yet named break every tie, in the direction of the last term (an
    // index read backwards for a descending sort gives its ties in that order too).
    const bool descending = !columns.isEmpty() && columns.last().Descending;
    for (const QString& key : keys) {
        const TSeekCandidate* found = findOutput(key);
        const int field = found != nullptr ? fieldIndex(found->Output) : -1;
        if (field < 0)
            return sql; // the result does not show the whole key
        if (keys.size() == 1 && !columns.isEmpty() && columns.last().NotNull)
            break;
        if (!has(found->Output))
            columns.append({found->Output, descending, true, field});
    }
    FKeyedWindows.Setup(head, columns);
    if (rowIDKey) {
        FKeyColumn = keys.first();
        FKeyField = fieldIndex(FKeyColumn);
        FKeyedWindows.SetLeftOutColumn(FKeyColumn);
    }
    return FKeyedWindows.OrderedSQL();
}

void TQNSQLDataSet::RememberHeldRows() {
    auto* store = dynamic_cast<TQNBufferedData*>(Recs());
    if (!FKeyedWindows.Active() || store == nullptr || store->BufferCount() == 0)
        return;
    // A kept row's values are those of where it now sorts, not of where it is shown.
    int first = 0, last = store->BufferCount() - 1;
    while (first <= last && FKeptRows.count(store->Offset() + first) > 0)
        ++first;
    while (last >= first && FKeptRows.count(store->Offset() + last) > 0)
        --last;
    // A window read from the start that reaches past the seam of the provisional numbering
    // holds rows numbered from the start there: they are no anchors for rows numbered from
    // the end.
    if (FTailFrom >= 0 && store->Offset() < FTailFrom)
        last = std::min(last, FTailFrom - 1 - store->Offset());
    if (first > last)
        return;
    for (const int i : {first, last}) {
        TKeyedWindows::TValues values;
        if (!OrderValues(store->HeldRecord(i), values))
            return;
        FKeyedWindows.Remember(store->Offset() + i, std::move(values));
    }
}

void TQNSQLDataSet::CountRows() {
    if (FEofReached)
        return;
    // A keyed result is counted without its order: the count needs no sort.
    if (FKeyedWindows.Active())
        RequestRecordCount(FKeyedWindows.Head());
    else
        RequestRecordCount(FSingleSQL.isEmpty() ? FCurrentSQL : FSingleSQL);
    SampleAnchors();
}

void TQNSQLDataSet::PrepareSeeks() {
    // Compiled while nothing else runs, the first jump finds its statements ready.
    int anchorRecNo = 0;
    const TKeyedWindows::TValues* anchor =
        FKeyedWindows.Nearest(std::numeric_limits<int>::max(), true, anchorRecNo);
    if (anchor == nullptr)
        return;
    try {
        for (const bool forward : {true, false}) {
            TParams params;
            FDatabase->PrepareWindow(FKeyedWindows.WindowSQL(forward, anchor, 1, 0, params));
        }
    } catch (const std::exception&) {
        // Compiled again when first used; its error is reported then.
    }
}

void TQNSQLDataSet::SampleAnchors() {
    const int generation = FKeyedWindows.Generation();
    // A connection of its own sees only what is committed: not while ours holds changes. Its
    // row numbers are those of the table's order, not those of a result keeping rows.
    if (!FKeyedWindows.Active() || !FEofReached || FSampledGeneration == generation ||
        FDatabase->InTransaction() || !FKeptRows.empty())
        return;
    // About eight thousand anchors (a few hundred kilobytes), at least a window apart: a jump
    // then skips a few hundred rows at most. Small results need none.
    const int every = std::max(DataTuning().DataBufferSize, FLastRecNo / 8192);
    if (FLastRecNo <= 4 * every)
        return;
    FSampledGeneration = generation;
    FAnchorsSampled = false;
    const int count = FLastRecNo;
    QPointer<TQNSQLDataSet> self(this);
    FDatabase->SampleRowsAsync(
        FKeyedWindows.AnchorSQL(), every,
        [self, generation, count](const QList<TSampledRow>& rows, int total) {
            // Dropped when the rows were renumbered meanwhile or were counted differently.
            if (!self || self->FKeyedWindows.Generation() != generation || total != count ||
                !self->FEofReached || self->FLastRecNo != count || !self->FKeptRows.empty())
                return;
            for (const TSampledRow& row : rows) {
                TKeyedWindows::TValues values;
                for (const auto& [type, value] : row.Values)
                    values.append({type, value});
                self->FKeyedWindows.Remember(row.Row, std::move(values));
            }
            self->FAnchorsSampled = true;
            self->PrepareSeeks();
        });
}

bool TQNSQLDataSet::LoadKeyedWindow(int offset, int limit) {
    auto* store = dynamic_cast<TQNBufferedData*>(Recs());
    if (store == nullptr || limit <= 0)
        return false;
    // Stepping on is cheapest for the window that continues the prepared statement (or
    // starts a little after it) and for the first window; that statement does not leave the
    // kept rows out.
    const bool keeping = !FKeptRows.empty();
    // While the rows are counted, the rows from the last ones shown on are numbered from the
    // provisional end: they are read from that end, the rows before them from the start. A
    // window reaching them is read from the end too (scrolling back from the last rows shows
    // the rows before them), and the rows so numbered begin where it begins.
    const bool tail = FTailFrom >= 0;
    const bool fromEnd = tail && qint64(offset) + limit >= FTailFrom;
    if (fromEnd && offset < FTailFrom) {
        FKeyedWindows.ForgetBetween(offset, FTailFrom);
        FTailFrom = offset;
    }
    const int position = FSingleSQLHandle && !FRenumbered ? FSingleSQLHandle->Position() : -1;
    if (!keeping && !fromEnd &&
        (offset == 0 || (position >= 0 && offset >= position && offset - position <= limit)))
        return false;
    if (!FEofReached && !tail && offset >= FLastRecNo)
        CountRows();
    const bool endKnown = FEofReached || tail;
    if (endKnown && offset >= FLastRecNo) {
        store->TakeRecords(); // past the end: an empty window
        return true;
    }
    int end = endKnown ? std::min(offset + limit, FLastRecNo) : offset + limit;
    // The window's share of the rows read from the database (all of them when none is kept),
    // by their numbers among those rows.
    const int first = offset - KeptBefore(offset);
    const int last = end - KeptBefore(end);
    const auto readIndex = [this](int recNo) { return recNo - KeptBefore(recNo); };
    // The cheapest start: an anchor before the window (or the start) reading forward, an
    // anchor after it (or the known end) reading backward; the engine skips the rows between.
    int before = -1, after = -1;
    const TKeyedWindows::TValues* from = FKeyedWindows.Nearest(offset - 1, true, before);
    const TKeyedWindows::TValues* to = FKeyedWindows.Nearest(end, false, after);
    // Anchors on the other side of the provisional numbering's seam do not count from here.
    if (tail && from != nullptr && fromEnd != (before >= FTailFrom))
        from = nullptr;
    if (tail && to != nullptr && fromEnd != (after >= FTailFrom))
        to = nullptr;
    qint64 forwardSkip = from != nullptr ? first - readIndex(before) - 1 : first;
    qint64 backwardSkip = -1;
    if (to != nullptr)
        backwardSkip = readIndex(after) - last;
    else if (FEofReached || fromEnd)
        backwardSkip = FLastRecNo - qint64(FKeptRows.size()) - last;
    const bool forward = fromEnd ? from != nullptr && forwardSkip <= backwardSkip
                                 : backwardSkip < 0 || forwardSkip <= backwardSkip;
    const int wanted = last - first;
    const TKeyedWindows::TValues* anchor = forward ? from : to;
    int skip = int(forward ? forwardSkip : backwardSkip);
    // A long skip is stepped through first; the row it ends on is the window's anchor.
    TKeyedWindows::TValues skipped;
    if (skip > DataTuning().SteppedSkipRows && StepThroughSkip(forward, anchor, skip, skipped)) {
        FKeyedWindows.Remember(RecNoOfRead(forward ? first - 1 : last), skipped);
        anchor = &skipped;
        skip = 0;
    }
    int rows = -1;
    if (wanted == 0) {
        store->TakeRecords(); // only kept rows
        rows = 0;
    } else if (anchor != nullptr && FKeyedWindows.NullsApart(forward, *anchor)) {
        // The rows with a value first (one range of an index), then the NULL rows, which sort
        // below every value; a skip past all valued rows is left to the single query below.
        TParams params;
        rows = FDatabase->LoadWindow(
            this, FKeyedWindows.ValuesPartSQL(forward, *anchor, wanted, skip, params), &params);
        if (rows == 0 && skip > 0) {
            rows = -1;
        } else if (rows >= 0 && rows < wanted) {
            TParams nulls;
            const int more = FDatabase->LoadWindow(
                this, FKeyedWindows.NullPartSQL(forward, wanted - rows, nulls), &nulls, true);
            rows = more < 0 ? -1 : rows + more;
        }
    }
    if (rows < 0) {
        TParams params;
        rows = FDatabase->LoadWindow(
            this, FKeyedWindows.WindowSQL(forward, anchor, wanted, skip, params), &params);
    }
    if (rows < 0)
        return false;
    if (!forward)
        store->ReverseHeld();
    bool lost = false;
    if (rows < wanted) {
        if (!forward || FEofReached || tail) {
            lost = true;
        } else {
            FEofReached = true;
            FLastRecNo = first + rows + int(FKeptRows.size());
            end = std::min(end, FLastRecNo);
            // Every kept row lies before the end of the rows it was shown among.
            lost = keeping && FKeptRows.rbegin()->first >= FLastRecNo;
        }
    }
    if (!lost && keeping)
        lost = !PlaceKeptRows(end);
    if (lost) {
        // Rows went away since they were counted: the numbers no longer hold.
        FKeyedWindows.ForgetAll();
        FKeptRows.clear();
        FEofReached = false;
        FLastRecNo = 0;
        FTailFrom = -1;
        FTailCount = -1;
        ++FTailSerial;
        store->TakeRecords();
        FSingleSQLHandle.reset();
        PrepareSingleSQL();
        return false;
    }
    StoreRaiseLastRecNo(offset + store->BufferCount());
    return true;
}

bool TQNSQLDataSet::PlaceKeptRows(int end) {
    auto* store = dynamic_cast<TQNBufferedData*>(Recs());
    QN_ASSERT(store != nullptr);
    const int offset = store->Offset();
    const QString sql = QStringLiteral("select * from (") + FKeyedWindows.Head() +
                        QStringLiteral("\n) where ") + QuoteRawIdentifier(FKeyColumn) +
                        QStringLiteral(" = ?1");
    // In the order of their numbers, each goes between the rows before it.
    for (auto it = FKeptRows.lower_bound(offset); it != FKeptRows.end() && it->first < end; ++it) {
        TParams params;
        TParam* key = params.CreateParam(ftLargeint, QStringLiteral("?1"), ptInput);
        key->SetValue(Variant(it->second));
        key->SetDataType(ftLargeint);
        if (FDatabase->LoadWindow(this, sql, &params, true) != 1)
            return false;
        store->MoveHeld(store->BufferCount() - 1, it->first - offset);
    }
    return true;
}

int TQNSQLDataSet::KeptBefore(int recNo) const {
    return int(std::distance(FKeptRows.begin(), FKeptRows.lower_bound(recNo)));
}

int TQNSQLDataSet::RecNoOfRead(int index) const {
    int recNo = index;
    for (const auto& [kept, key] : FKeptRows) {
        if (kept > recNo)
            break;
        ++recNo;
    }
    return recNo;
}

bool TQNSQLDataSet::CanKeepRows() {
    return FKeyedWindows.Active() && FKeyField >= 0 &&
           dynamic_cast<TQNBufferedData*>(Recs()) != nullptr;
}

bool TQNSQLDataSet::OrderValues(TQNRecData* record, TKeyedWindows::TValues& values) {
    if (record == nullptr)
        return false;
    for (const TKeyedWindows::TColumn& column : FKeyedWindows.Columns()) {
        TParam param;
        if (!FDatabase->RecordValueToParam(record, column.Field, &param))
            return false;
        values.append({param.DataType(), param.Value()});
    }
    return true;
}

namespace {

bool SameValues(const TKeyedWindows::TValues& a, const TKeyedWindows::TValues& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].Type != b[i].Type ||
            a[i].Value.isNullOrUnassigned() != b[i].Value.isNullOrUnassigned())
            return false;
        if (!a[i].Value.isNullOrUnassigned() && !(a[i].Value == b[i].Value))
            return false;
    }
    return true;
}

} // namespace

bool TQNSQLDataSet::KeepRow(int recNo) {
    auto* store = dynamic_cast<TQNBufferedData*>(Recs());
    if (store == nullptr || !store->IndexInBuffer(recNo))
        return false;
    TParam key;
    if (!FDatabase->RecordValueToParam(store->HeldRecord(recNo - store->Offset()), FKeyField,
                                       &key) ||
        key.DataType() != ftLargeint || key.Value().isNullOrUnassigned())
        return false;
    const qint64 value = key.Value().toInt64();
    const auto kept = FKeptRows.find(recNo);
    if (kept != FKeptRows.end())
        FKeyedWindows.TakeBack(kept->second);
    FKeptRows[recNo] = value;
    FKeyedWindows.LeaveOut(value);
    // Its anchor names where the row now sorts; a sample taken meanwhile numbers the rows
    // without the kept ones.
    FKeyedWindows.ForgetAt(recNo);
    return true;
}

void TQNSQLDataSet::ShiftKeptRows(int recNo, int by) {
    if (by == 0)
        return;
    std::map<int, qint64> shifted;
    for (const auto& [kept, key] : FKeptRows)
        shifted.emplace(kept >= recNo ? kept + by : kept, key);
    FKeptRows = std::move(shifted);
}

bool TQNSQLDataSet::StepThroughSkip(bool forward, const TKeyedWindows::TValues* anchor, int skip,
                                    TKeyedWindows::TValues& values) {
    TParams params;
    QList<QPair<TFieldType, Variant>> row;
    if (!FDatabase->ReadRowValues(this, FKeyedWindows.SkipSQL(forward, anchor, params), &params,
                                  skip, row) ||
        row.size() != FKeyedWindows.Columns().size())
        return false;
    for (const auto& [type, value] : row)
        values.append({type, value});
    return true;
}

void TQNSQLDataSet::LoadRecords(int offset, int limit) {
    QN_ASSERT(FDatabase);
    FAborted = false;
    if (!FSingleSQLHandle)
        PrepareSingleSQL();
    if (!FKeyedWindows.Active() || !LoadKeyedWindow(offset, limit))
        LoadSteppedWindow(offset, limit);
    RememberHeldRows();
    // The window's thread never waits for a count: a driver that counts in the background
    // but cannot for this result (its worker would not see what this connection sees) leaves
    // the count to when the end is asked for.
    if (FRecordCounting && !CountRowsInBackground() && !FDatabase->CountsInBackground())
        CountRows();
}

bool TQNSQLDataSet::CountRowsInBackground() {
    // Known, on its way, or the rows behind the last rows shown counted already.
    if (FEofReached || FCountAwaited || FTailFrom >= 0)
        return true;
    if (!FEngineSkips || FCountRetries > 1)
        return false;
    const int serial = ++FCountSerial;
    const int generation = FKeyedWindows.Generation();
    QPointer<TQNSQLDataSet> self(this);
    // A keyed result is counted without its order: the count needs no sort.
    FCountAwaited =
        FDatabase->CountRowsAsync(FKeyedWindows.Active() ? FKeyedWindows.Head() : FSingleSQL,
                                  [self, serial, generation](int count) {
                                      if (self)
                                          self->RowsCounted(serial, generation, count);
                                  });
    return FCountAwaited;
}

void TQNSQLDataSet::RowsCounted(int serial, int generation, int count) {
    if (serial != FCountSerial || !FCountAwaited || !Active())
        return;
    FCountAwaited = false;
    // Read to its end meanwhile, or counted at once by a jump past the rows seen.
    if (FEofReached || FTailFrom >= 0 || State() != dsBrowse)
        return;
    // Rows added, removed or moved here since (or the worker could not count: a lock held
    // too long, a function only this connection has): counted again once, then when asked.
    if (count < FLastRecNo || generation != FKeyedWindows.Generation()) {
        ++FCountRetries;
        CountRowsInBackground();
        return;
    }
    CountArrived(count);
    SampleAnchors();
}

void TQNSQLDataSet::CountArrived(int count) {
    FEofReached = true;
    FLastRecNo = count;
    try {
        Resync({});
    } catch (const std::exception&) {
        DataEvent(deDataSetChange);
    }
    // What follows the cursor (the record position shown) learns the count.
    DoAfterScroll();
}

void TQNSQLDataSet::LoadSteppedWindow(int offset, int limit) {
    const int stepped = FSingleSQLHandle->Position();
    const int position = FRenumbered || stepped < 0 ? -1 : FSingleSQLBase + stepped;
    // A window behind the statement, or well ahead of it, is read by a statement that starts
    // there: the engine skips the rows before it without handing them over.
    // A jump past the rows seen but inside the rows the result is known to reach at least
    // (twice those seen: what the scroll bar offers) starts there without counting: the
    // window read tells whether the result reaches it, and where it ends when it ends inside
    // it. Beyond that (the last row asked for) the end is counted first.
    bool probing = false;
    if (FEngineSkips && (position < 0 || offset < position || offset - position > limit)) {
        probing = !FEofReached && offset >= FLastRecNo && offset < 2 * qint64(FLastRecNo);
        if (!FEofReached && offset >= FLastRecNo && !probing)
            CountRows(); // the end first
        auto* store = dynamic_cast<TQNBufferedData*>(Recs());
        if (FEofReached && offset >= FLastRecNo && store != nullptr) {
            store->TakeRecords(); // past the end: an empty window
            return;
        }
        RestartSingleSQL(offset);
    } else if (FRenumbered || offset < FSingleSQLBase) {
        RestartSingleSQL(0);
    }
    const int seen = FLastRecNo;
    FDatabase->LoadRecords(this, FSingleSQLHandle.get(), offset - FSingleSQLBase, limit);
    if (probing && FEofReached && FSingleSQLHandle->Position() <= 0) {
        // The result ends before the window: where is not known, so it is counted.
        FEofReached = false;
        FLastRecNo = seen;
        CountRows();
        if (auto* store = dynamic_cast<TQNBufferedData*>(Recs()))
            store->TakeRecords();
        return;
    }
    // The driver counts the rows of its statement; the result's rows begin before it.
    const int end = FSingleSQLBase + std::max(FSingleSQLHandle->Position(), 0);
    StoreRaiseLastRecNo(end);
    if (FEofReached && FSingleSQLBase > 0 && end > FLastRecNo)
        FLastRecNo = end;
}

void TQNSQLDataSet::RequestRecordCount(const QString& sql) {
    QN_ASSERT(FDatabase);
    const int count = FDatabase->GetRecordCount(sql);
    if (count >= 0) {
        FEofReached = true;
        FLastRecNo = count;
    }
}

int TQNSQLDataSet::GetRecordCount() {
    if (!Recs())
        return 0;
    // Before the end is known, twice the rows seen: views of the result see that more follow.
    // With the last rows shown, the rows known to exist: none follow those.
    return FEofReached || FTailFrom >= 0 ? FLastRecNo : 2 * FLastRecNo;
}

// --- the last rows ---

int TAIL_PROBE_ROWS = 16384;

void TQNSQLDataSet::InternalLast() {
    if (!FEofReached && (FTailFrom >= 0 || LoadTail())) {
        FCurRec = FLastRecNo;
        return;
    }
    if (ReadTailInBackground()) {
        // Meanwhile the cursor goes to the last row held, the count still a lower bound.
        auto* store = static_cast<TQNBufferedData*>(Recs());
        FCurRec = store->Offset() + store->BufferCount();
        FTailReadRecNo = FCurRec;
        return;
    }
    TQNDataSet::InternalLast();
}

bool TQNSQLDataSet::ReadTailInBackground() {
    // An editable result is read here: deleting the selected rows asks for the end and
    // must find it.
    auto* store = dynamic_cast<TQNBufferedData*>(Recs());
    if (!FLastRowsInBackground || !FDatabase || store == nullptr || FKeyedWindows.Active() ||
        store->BufferCount() == 0 || FCanModify)
        return false;
    if (FTailReadAwaited)
        return true; // asked again: the rows on their way are the last ones
    if (!FSingleSQLHandle)
        PrepareSingleSQL();
    // Its own statement without parameters, numbered as the engine steps it.
    if (!FEngineSkips || FRenumbered)
        return false;
    const int heldEnd = store->Offset() + store->BufferCount();
    int known = -1;
    if (FEofReached) {
        if (FLastRecNo - heldEnd <= TAIL_PROBE_ROWS)
            return false; // the last rows are near: read here
        known = FLastRecNo;
    } else {
        // Whether a row lies that far past the rows seen: the engine skips to it without
        // computing the rows before, which costs little next to reading a window.
        TParams params;
        TParam* skip = params.CreateParam(ftLargeint, QStringLiteral("?1"), ptInput);
        skip->SetValue(Variant(qint64(FLastRecNo) + TAIL_PROBE_ROWS));
        skip->SetDataType(ftLargeint);
        QList<QPair<TFieldType, Variant>> found;
        if (!FDatabase->ReadRowValues(this,
                                      QStringLiteral("select 1 from (") + FSingleSQL +
                                          QStringLiteral("\n) limit 1 offset ?1"),
                                      &params, 1, found))
            return false;
    }
    const int serial = ++FTailReadSerial;
    QPointer<TQNSQLDataSet> self(this);
    FTailReadAwaited =
        FDatabase->ReadTailAsync(FSingleSQL, store->Limit(), known,
                                 [self, serial](int count, const QList<TSampledRow>& rows) {
                                     if (self)
                                         self->TailRowsRead(serial, count, rows);
                                 });
    return FTailReadAwaited;
}

void TQNSQLDataSet::TailRowsRead(int serial, int count, const QList<TSampledRow>& rows) {
    if (serial != FTailReadSerial || !FTailReadAwaited || !Active())
        return;
    FTailReadAwaited = false;
    // Not read (rows changed here meanwhile, a lock held too long): the end is read here
    // when asked for again. Edited meanwhile: the rows may no longer be the last ones.
    auto* store = dynamic_cast<TQNBufferedData*>(Recs());
    if (count < FLastRecNo || State() != dsBrowse || store == nullptr || FRenumbered)
        return;
    // The cursor moved on meanwhile: it stays, only the count is news.
    const bool waiting = RecNo() == FTailReadRecNo;
    if (!waiting || rows.size() != std::min(count, store->Limit())) {
        if (!FEofReached)
            CountArrived(count);
        return;
    }
    FEofReached = true;
    FLastRecNo = count;
    store->SetOffset(count - int(rows.size()));
    if (!FDatabase->LoadReadRows(this, rows)) {
        store->TakeRecords();
        store->SetOffset(0);
    }
    try {
        Last(); // the rows are held: no statement runs
    } catch (const std::exception&) {
        DataEvent(deDataSetChange);
    }
}

bool TQNSQLDataSet::LoadTail() {
    if (!FDatabase)
        return false;
    if (!FSingleSQLHandle)
        PrepareSingleSQL();
    auto* store = dynamic_cast<TQNBufferedData*>(Recs());
    // Rows kept where they were shown, or a transaction the background cannot see: counted
    // at once, as their numbers depend on them.
    if (store == nullptr || !FKeyedWindows.Active() || !FKeptRows.empty() ||
        FDatabase->InTransaction() || FLastRecNo > MaxRowNumber / 2)
        return false;
    const int limit = store->Limit();
    const int probe = std::max(TAIL_PROBE_ROWS, limit);
    // Whether a row lies that far past the rows seen: the engine skips to it from the last
    // row seen (an index's range), so this costs what a window does.
    int before = -1;
    const TKeyedWindows::TValues* anchor = FKeyedWindows.Nearest(FLastRecNo - 1, true, before);
    const int beyond = FLastRecNo + probe; // a row number that must exist
    TParams probeParams;
    QList<QPair<TFieldType, Variant>> found;
    const QString probeSQL = FKeyedWindows.WindowSQL(
        true, anchor, 1, anchor != nullptr ? beyond - before - 1 : beyond, probeParams);
    if (!FDatabase->ReadRowValues(this, probeSQL, &probeParams, 1, found) ||
        !CountTailInBackground())
        return false;
    // The last window, read backward from the end, numbered as if the result ended just past
    // that row.
    const int known = beyond + 1;
    store->SetOffset(known - limit);
    TParams params;
    const int rows = FDatabase->LoadWindow(
        this, FKeyedWindows.WindowSQL(false, nullptr, limit, 0, params), &params);
    if (rows < limit) {
        ++FTailSerial; // the count is not awaited
        store->TakeRecords();
        store->SetOffset(0);
        return false;
    }
    store->ReverseHeld();
    FTailFrom = known - limit;
    FLastRecNo = known;
    RememberHeldRows();
    return true;
}

bool TQNSQLDataSet::CountTailInBackground() {
    const int serial = ++FTailSerial;
    const int generation = FKeyedWindows.Generation();
    QPointer<TQNSQLDataSet> self(this);
    return FKeptRows.empty() && !FDatabase->InTransaction() &&
           FDatabase->CountRowsAsync(FKeyedWindows.Head(), [self, serial, generation](int count) {
               if (self)
                   self->TailCounted(serial, generation, count);
           });
}

void TQNSQLDataSet::RequestTailCount() {
    if (!CountTailInBackground())
        TailCounted(FTailSerial, FKeyedWindows.Generation(),
                    FDatabase->GetRecordCount(FKeyedWindows.Head()));
}

void TQNSQLDataSet::TailCounted(int serial, int generation, int count) {
    if (serial != FTailSerial || FTailFrom < 0 || !Active())
        return;
    // Rows added, removed or moved since the count started: counted again.
    if (generation != FKeyedWindows.Generation()) {
        RequestTailCount();
        return;
    }
    // The background could not count (rows changed here meanwhile, a lock held too long):
    // counted there again once, then here.
    if (count < 0 && !FTailRetried) {
        FTailRetried = true;
        if (CountTailInBackground())
            return;
    }
    if (count < 0)
        count = std::max(FDatabase->GetRecordCount(FKeyedWindows.Head()), 0);
    if (State() != dsBrowse) {
        FTailCount = count;
        FTailCountGeneration = generation;
        return;
    }
    ApplyTailCount(count);
}

void TQNSQLDataSet::ApplyTailCount(int count) {
    const int from = FTailFrom;
    const int shift = count - FLastRecNo;
    // The cursor on the active record's row, by the numbers it was read under.
    UpdateCursorPos();
    FTailFrom = -1;
    FTailCount = -1;
    ++FTailSerial;
    FEofReached = true;
    FLastRecNo = count;
    if (shift != 0) {
        // The held window moves when it was read from the end (one read from the start holds
        // true numbers even past the seam).
        auto* store = dynamic_cast<TQNBufferedData*>(Recs());
        if (store != nullptr && store->Offset() >= from) {
            store->RenumberHeld(store->Offset() + shift);
            if (FCurRec >= from)
                FCurRec += shift;
        }
        ShiftKeptRows(from, shift);
        FKeyedWindows.ForgetFrom(from);
        RememberHeldRows();
    }
    try {
        Resync({});
    } catch (const std::exception&) {
        // The rows are read again when next shown; their numbers already hold.
        DataEvent(deDataSetChange);
    }
    // The current record's number changed: what follows the cursor shows the new one.
    DoAfterScroll();
    SampleAnchors();
}

void TQNSQLDataSet::ApplyDeferredTailCount() {
    if (FTailCount < 0 || FTailFrom < 0 || State() != dsBrowse)
        return;
    // The edit added, removed or moved rows: the count no longer holds.
    if (FTailCountGeneration != FKeyedWindows.Generation()) {
        FTailCount = -1;
        RequestTailCount();
        return;
    }
    ApplyTailCount(FTailCount);
}

void TQNSQLDataSet::DoAfterPost() {
    TQNDataSet::DoAfterPost();
    ApplyDeferredTailCount();
}

void TQNSQLDataSet::DoAfterCancel() {
    TQNDataSet::DoAfterCancel();
    ApplyDeferredTailCount();
}

bool TQNSQLDataSet::Sortable() {
    if (Recs() && Recs()->AllRecordsLoaded())
        return true;
    if (!Active() || !FDatabase || FieldCount() == 0 || FDatabase->HasOrderBy(FCurrentSQL))
        return false;
    return FDatabase->IsValidSQL(FCurrentSQL + QLatin1Char(' ') + FOrderClause);
}

bool TQNSQLDataSet::RequestFullData(TField* field) {
    if (FDatabase && field != nullptr && ActiveRecData() != nullptr && !HasFullData(field))
        FDatabase->LoadField(this, field);
    return HasFullData(field);
}

QString TQNSQLDataSet::GetOriginFieldName(TField* field) {
    for (const TFieldInfoRec& rec : FFieldInfoRecs)
        if (rec.FinalName.compare(field->FieldName(), Qt::CaseInsensitive) == 0)
            return rec.FieldName;
    return field->FieldName();
}

// --- editing ---

void TQNSQLDataSet::InternalPost() {
    CheckEditState();
    QN_ASSERT(FDatabase);
    if (State() == dsEdit) {
        // A missing required value stops the post before the database is written.
        CheckRequiredFields();
        // A row whose edit moves it in the order stays where it is shown.
        const bool keep = CanKeepRows();
        TKeyedWindows::TValues before, now;
        const bool known = keep && OrderValues(Recs()->GetItems(FCurRec), before);
        FDatabase->PerformUpdate(this, FInternalTableName);
        TQNDataSet::InternalPost();
        if (keep &&
            (!known || !OrderValues(Recs()->GetItems(FCurRec), now) || !SameValues(before, now)))
            KeepRow(FCurRec);
        return;
    }
    if (State() != dsInsert)
        return;
    CheckRequiredFields();
    auto* store = dynamic_cast<TQNBufferedData*>(Recs());
    const bool appending = ActiveRecData() != nullptr && ActiveRecData()->BookmarkFlag() == bfEOF;
    // An appended row joins the window that holds the result's end, so its row number is
    // true; that window is read before the row exists in the database.
    if (appending && store != nullptr && FEofReached && FLastRecNo > 0)
        store->BringInBuffer(FLastRecNo - 1);
    if (!FDatabase->PerformInsert(this, FInternalTableName, FRefreshAfterInsert))
        return; // nothing was inserted: the new row is dropped with the insert state
    // Where the new row sorts is unknown until the result is read again.
    FKeyedWindows.ForgetAll();
    FRenumbered = true;
    ++FLastRecNo;
    TQNDataSet::InternalPost();
    // Before the end is known the base puts the cursor beyond every row, and finding the new
    // row again would read the whole result; it is where the store appended it.
    if (appending && store != nullptr && !FEofReached && store->BufferCount() > 0)
        FCurRec = store->Offset() + store->BufferCount() - 1;
    // The new row stays where it is shown; the kept rows after it move down one.
    if (CanKeepRows() && store->IndexInBuffer(FCurRec)) {
        const std::map<int, qint64> kept = FKeptRows;
        ShiftKeptRows(FCurRec, 1);
        if (!KeepRow(FCurRec))
            FKeptRows = kept;
    }
}

void TQNSQLDataSet::InternalDelete() {
    QN_ASSERT(FDatabase);
    CheckBrowseMode();
    FDatabase->PerformDelete(this, FInternalTableName);
    // Rows after the deleted one move up: their anchors no longer name them.
    FKeyedWindows.ForgetFrom(std::max(RecNo() - 1, 0));
    FRenumbered = true;
    if (const auto kept = FKeptRows.find(FCurRec); kept != FKeptRows.end()) {
        FKeyedWindows.TakeBack(kept->second);
        FKeptRows.erase(kept);
    }
    ShiftKeptRows(FCurRec + 1, -1);
    TQNDataSet::InternalDelete();
    if (FLastRecNo > 0)
        --FLastRecNo;
}

// --- statements ---

void TQNSQLDataSet::ExecSQL() {
    CheckConnected();
    FAborted = false;
    const std::unique_ptr<TSQLHandle> walker = FDatabase->CreateSQLHandle(FSQLStr);
    QN_ASSERT(walker != nullptr);
    while (!walker->Complete() && !FAborted) {
        FDatabase->Prepare(walker.get());
        if (!walker->Prepared())
            continue;
        InternalSetParams(walker.get());
        FDatabase->ExecuteNext(walker.get());
    }
}

void TQNSQLDataSet::CustomLike(const Variant& value, const Variant& pattern, bool& result) {
    if (!FDatabase)
        return;
    TQNSQLDataSet probe;
    probe.SetAllowPreprocess(false);
    probe.SetDatabase(FDatabase);
    probe.SetSQLStr(QStringLiteral("select ") +
                    QuotedSQLStr(value.isNullOrUnassigned() ? QString() : value.toString()) +
                    QStringLiteral(" like ") +
                    QuotedSQLStr(pattern.isNullOrUnassigned() ? QString() : pattern.toString()));
    probe.Open();
    result = probe.FieldCount() > 0 && !probe.IsEmpty() &&
             probe.Fields()[0]->AsString() == QLatin1String("1");
}
