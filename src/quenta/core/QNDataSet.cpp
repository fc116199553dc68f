/*
 * Implements an in-memory record dataset over a record store, FRecs, whose rows FCurRec walks;
 * each fetch copies a stored row into a framework buffer, and field reads and writes convert
 * between the framework's buffer form and the form each record stores. Filtering runs the filter
 * text through an expression object whose identifiers resolve to fields of the buffer under test,
 * inside a counted dsFilter state. Locate and Lookup scan rows in a work buffer under that same
 * state, then put the cursor back when nothing matched. A post copies the edited buffer into the
 * store and, when key field names are set, follows the row by its key afterwards. The store comes
 * from CreateDataRecs, which returns none in this class, so an open needs a descendant that
 * supplies one.
 */
#include "quenta/core/QNDataSet.h"

#include "platform/db/DisabledControls.h"
#include "platform/db/FieldBuffers.h"
#include "quenta/core/QNBlobVariant.h"
#include "quenta/core/QNBlobs.h"
#include "quenta/core/QNDateTime.h"
#include "quenta/core/QNGUIDVariant.h"
#include "quenta/core/QNTools.h"
#include "quenta/core/QNWideStringField.h"
#include "quenta/sql/QNExpr.h"
#include "quenta/sql/QNLike.h"
#include "quenta/sql/QNQuoteTools.h"

#include <QCoreApplication>
#include <QLocale>

#include <limits>

namespace {

// Types whose values Locate compares as text, trimmed on the right and upper-cased when the search
// ignores case.
bool IsTextType(TFieldType type) {
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
    case ftOraClob:
        return true;
    default:
        return false;
    }
}

bool IsDateTimeType(TFieldType type) {
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

// Drops trailing whitespace only: "ab  " becomes "ab", and an all-space string becomes empty.
QString TrimRight(const QString& text) {
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).isSpace())
        --n;
    return text.left(n);
}

// The stored value of a record's field as a Variant (Null when the field has none).
Variant StoredValue(const TQNRecData& rec, int field) {
    if (!rec.GetHasData(field))
        return Variant::null();
    // Through the record class, which may store values in a form of its own.
    QByteArray raw;
    // Types the record class stores directly, except blob and graphic, are read through GetField;
    // the rest come as blob bytes.
    if (IsSupportedType(rec.FieldType(field)) && rec.FieldType(field) != ftBlob &&
        rec.FieldType(field) != ftGraphic)
        rec.GetField(field, &raw);
    else
        raw = rec.GetBlobData(field);
    // The decode matches ValueToStored's encode case for case, so a value written there reads back
    // as the same Variant; unlisted types come back as raw bytes.
    switch (rec.FieldType(field)) {
    case ftString:
    case ftMemo:
        return Variant(QString::fromLocal8Bit(raw));
    case ftWideString:
    case ftWideMemo:
        return Variant(RawToString(raw));
    case ftBoolean:
        return Variant(RawToBool(raw));
    case ftFloat:
    case ftCurrency:
        return Variant(RawToFloat(raw));
    case ftDate:
    case ftTime:
    case ftDateTime:
        return Variant::fromDateTime(RawToDateTime(raw));
    case ftLargeint:
        return Variant(RawToInt64(raw));
    case ftGuid:
        return Variant(RawToGUID(raw));
    default:
        return Variant(raw);
    }
}

// A value in the raw form of a stored type.
QByteArray ValueToStored(TFieldType stored, const Variant& value) {
    switch (stored) {
    case ftString:
    case ftMemo:
        // Narrow text goes through the local 8-bit codec, so characters it cannot encode do not
        // survive the round trip.
        return value.toString().toLocal8Bit();
    case ftWideString:
    case ftWideMemo:
        return StringToRaw(value.toString());
    case ftBoolean:
        return BoolToRaw(value.toBool());
    case ftFloat:
    case ftCurrency:
        return FloatToRaw(value.toDouble());
    case ftDate:
    case ftTime:
    case ftDateTime:
        return DateTimeToRaw(value.toDateTime());
    case ftLargeint:
        return Int64ToRaw(value.toInt64());
    case ftGuid:
        return GUIDToRaw(value.toGuid());
    default:
        return value.toBytes();
    }
}

// A value in the framework's buffer form of a field type.
QByteArray ValueToNative(TFieldType type, const Variant& value) {
    // Integers are narrowed to the framework's buffer width: 300 in a field whose NativeDataSize
    // is 1 keeps only its low byte, 44.
    if (IsIntegerType(type)) {
        const qint64 v = value.toInt64();
        switch (NativeDataSize(type)) {
        case 1:
            return ValueToBuffer<qint8>(qint8(v));
        case 2:
            return ValueToBuffer<qint16>(qint16(v));
        case 4:
            return ValueToBuffer<qint32>(qint32(v));
        default:
            return ValueToBuffer<qint64>(v);
        }
    }
    if (IsFloatType(type))
        return ValueToBuffer<double>(value.toDouble());
    if (IsDateTimeType(type))
        return DateTimeToNative(type == ftTimeStamp ? ftDateTime : type, value.toDateTime());
    switch (type) {
    case ftBoolean:
        // Booleans travel as a 16-bit integer, 1 or 0.
        return ValueToBuffer<qint16>(value.toBool() ? 1 : 0);
    case ftString:
    case ftFixedChar:
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
        return value.toString().toLocal8Bit();
    case ftWideString:
    case ftFixedWideChar:
    case ftWideMemo:
        return StringToRaw(value.toString());
    case ftGuid:
        // A GUID buffer holds its text form in Latin-1, which NativeToValue and WriteFieldBuffer
        // parse back.
        return value.toGuid().toString().toLatin1();
    default:
        return value.toBytes();
    }
}

// The value of a buffer in the framework's form of a field type.
Variant NativeToValue(TFieldType type, const QByteArray& buffer) {
    // Reads honour signedness as well as width: an ftByte buffer of 200 stays 200, where a signed
    // 8-bit read would give -56.
    if (IsIntegerType(type)) {
        switch (type) {
        case ftShortint:
            return Variant(BufferToValue<qint8>(buffer));
        case ftByte:
            return Variant(BufferToValue<quint8>(buffer));
        case ftSmallint:
            return Variant(BufferToValue<qint16>(buffer));
        case ftWord:
            return Variant(BufferToValue<quint16>(buffer));
        case ftLongWord:
            return Variant(BufferToValue<quint32>(buffer));
        case ftLargeint:
            return Variant(BufferToValue<qint64>(buffer));
        default:
            // Any other integer type reads as a signed 32-bit value.
            return Variant(BufferToValue<qint32>(buffer));
        }
    }
    if (IsFloatType(type))
        return Variant(BufferToValue<double>(buffer));
    if (IsDateTimeType(type))
        return Variant::fromDateTime(
            NativeToDateTime(type == ftTimeStamp ? ftDateTime : type, buffer));
    switch (type) {
    case ftBoolean:
        // Any nonzero 16-bit value reads as true.
        return Variant(BufferToValue<qint16>(buffer) != 0);
    case ftString:
    case ftFixedChar:
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
        return Variant(QString::fromLocal8Bit(buffer));
    case ftWideString:
    case ftFixedWideChar:
    case ftWideMemo:
        return Variant(RawToString(buffer));
    case ftGuid:
        return Variant(TGUID::fromString(QString::fromLatin1(buffer)));
    default:
        return Variant(buffer);
    }
}

} // namespace

// Field classes are registered before anything creates fields; the expression's identifier and
// LIKE callbacks route back to this dataset, so a filter reads the fields of whatever record
// ActiveRecData gives in dsFilter state.
TQNDataSet::TQNDataSet(QObject* owner) : TDataSet(owner), FExpr(std::make_unique<TQNExpr>()) {
    RegisterCoreFieldClasses();
    FExpr->OnGetIdentifier = [this](const QString& name, Variant& value) {
        GetIdentifier(name, value);
    };
    FExpr->OnCustomLike = [this](const Variant& value, const Variant& pattern, bool& result) {
        CustomLike(value, pattern, result);
    };
    // Comparisons stay case-sensitive until SetFilterOptionsValue asks otherwise.
    FExpr->SetCaseInsensitive(false);
    // Goes through the setter so the expression gets the same date format as the field.
    SetFilterDateFormat(QStringLiteral("yyyy-mm-dd"));
}

void TQNDataSet::CloseOnDestroy() {
    // A pending edit is posted; when that fails the edit is cancelled, since nobody is left to
    // keep it, and the error goes to the application's handler.
    try {
        Close();
    } catch (...) {
        InternalHandleException();
        try {
            Cancel();
            Close();
        } catch (...) {
            InternalHandleException();
        }
    }
}

TQNDataSet::~TQNDataSet() {
    // The descendants' overrides are gone by now; close with what this class provides.
    CloseOnDestroy();
}

// --- store owner ---

TFieldType TQNDataSet::StoreFieldType(int field) const {
    // Asked for every stored value; the fields of an open dataset do not change.
    if (field >= 0 && size_t(field) < FStoreFieldTypes.size())
        return FStoreFieldTypes[size_t(field)];
    // While the list is empty (during InternalOpen) or the index lies beyond it, the type is
    // derived from the field's data type; DataTypeToSupportedDataType is not const, hence the
    // cast.
    return const_cast<TQNDataSet*>(this)->DataTypeToSupportedDataType(Fields()[field]->DataType());
}

QString TQNDataSet::StoreFieldName(int field) const {
    return Fields()[field]->FieldName();
}

// --- open and close ---

std::unique_ptr<TRecordBuffer> TQNDataSet::AllocRecordBuffer() {
    // Buffers come from the store, so none can be allocated before InternalOpen has created it.
    QN_ASSERT(FRecs != nullptr);
    return CreateRecData();
}

void TQNDataSet::InternalOpen() {
    // Definitions are rebuilt from persistent fields first, so CreateFields and BindFields work
    // from them.
    InternalInitFieldDefs();
    if (DefaultFields())
        CreateFields();
    CreateAdditionalFields();
    // With no definitions there is nothing to bind.
    if (FieldDefs().Count() > 0)
        BindFields(true);
    // Cleared first so StoreFieldType computes each type instead of reading a list left by an
    // earlier open.
    FStoreFieldTypes.clear();
    for (int i = 0; i < FieldCount(); ++i)
        FStoreFieldTypes.push_back(StoreFieldType(i)); // computed: the list is still empty
    // CreateDataRecs returns none in this class; without a descendant supplying a store the
    // assertion stops the open.
    FRecs = CreateDataRecs();
    QN_ASSERT(FRecs != nullptr);
    // -1 puts the cursor before the first row, so the first gmNext fetch lands on row 0.
    FCurRec = -1;
    // The buffer that dsOldValue reads old values through.
    FOldBuffer = CreateRecData();
}

void TQNDataSet::InternalClose() {
    // Torn down in reverse of InternalOpen; FFilterBuffer only borrows a buffer, so it is just
    // dropped.
    FStoreFieldTypes.clear();
    FFilterBuffer = nullptr;
    FOldBuffer.reset();
    FRecs.reset();
    BindFields(false);
    if (DefaultFields())
        DestroyFields();
    FCurRec = -1;
}

void TQNDataSet::InternalInitFieldDefs() {
    // Without fields the definitions the caller gave are all there is.
    if (FieldCount() == 0)
        return;
    FieldDefs().Clear();
    for (const auto& field : Fields()) {
        // Only data fields get a definition; calculated and lookup fields are left out.
        if (field->FieldKind() != fkData)
            continue;
        // A size is passed only for fields that have one, 0 otherwise.
        FieldDefs().Add(field->FieldName(), field->DataType(), field->HasSize() ? field->Size() : 0,
                        field->Required());
    }
}

void TQNDataSet::Initialize() {
    // Forgetting the key field names stops posts and refreshes from following rows by key until
    // names are set again.
    FInitialized = true;
    FKeyFieldNames.clear();
}

void TQNDataSet::CheckInitialized() {
    // Initialize runs only while FInitialized is unset.
    if (!FInitialized)
        Initialize();
}

std::unique_ptr<TQNDataSetData> TQNDataSet::CreateDataRecs() {
    return {};
}

TQNRecDataClass TQNDataSet::RecDataClass() {
    // The factory the store uses in CreateRecData to build each record.
    return &MakeRecData<TQNRecData>;
}

std::unique_ptr<TQNRecData> TQNDataSet::CreateRecData() {
    QN_ASSERT(FRecs != nullptr);
    return FRecs->CreateRecData(RecDataClass());
}

TFieldType TQNDataSet::DataTypeToSupportedDataType(TFieldType type) {
    return ::DataTypeToSupportedDataType(type);
}

TFieldClass TQNDataSet::GetFieldClass(TFieldType type) const {
    // Unsupported types get no field class.
    if (!IsSupportedType(type))
        return nullptr;
    return DefaultFieldClass(type);
}

// --- the active record ---

TQNRecData* TQNDataSet::ActiveRecData() {
    // Picks the record that field reads and writes go to, by state: browse gives the active
    // buffer, filter the buffer under test, old-value a copy of the stored row; any state not
    // listed has none, so field access finds no value.
    switch (State()) {
    case dsBrowse:
        // Past the buffers in use, as in an empty dataset, there is no record.
        if (ActiveRecord() < BuffersInUse())
            return static_cast<TQNRecData*>(ActiveBuffer());
        return nullptr;
    case dsCalcFields:
        return static_cast<TQNRecData*>(CalcBuffer());
    case dsFilter:
        return FFilterBuffer;
    case dsOldValue: {
        if (!FOldBuffer)
            return nullptr;
        // Old values are the stored row's; a row being inserted has none.
        auto* active = static_cast<TQNRecData*>(ActiveBuffer());
        TQNRecData* stored = nullptr;
        if (FRecs && active != nullptr && BuffersInUse() > 0 && active->BookmarkFlag() == bfCurrent)
            stored = StoredRowOf(active);
        if (stored == nullptr) {
            // An inserted row's old values come from a freshly initialised buffer.
            FOldBuffer->Init();
        } else {
            FOldBuffer->Assign(*stored);
            FOldBuffer->SetBookmarkFlag(bfCurrent);
            // Calculated fields are recomputed so their old values match the stored row too.
            GetCalcFields(FOldBuffer.get());
        }
        return FOldBuffer.get();
    }
    case dsEdit:
    case dsInsert:
    case dsNewValue:
    case dsCurValue:
        return static_cast<TQNRecData*>(ActiveBuffer());
    default:
        return nullptr;
    }
}

TQNRecData* TQNDataSet::StoredRowOf(TQNRecData* buffer) {
    // The cursor is on the buffer's row while it is edited; in browse state it may be on
    // another buffer's row, and the buffer's bookmark finds its own. An edited key makes the
    // bookmark find nothing: the cursor's row it is then.
    const TBookmark bookmark = buffer->BookmarkData()->GetBookmark();
    TQNRecData* atCursor = FRecs->GetItems(FCurRec);
    if (atCursor != nullptr && atCursor->BookmarkData()->GetBookmark() == bookmark)
        return atCursor;
    const int index = FRecs->GetBookmarkIndex(bookmark);
    if (index >= 0)
        return FRecs->GetItems(index);
    return atCursor;
}

// --- fetching ---

TGetResult TQNDataSet::InternalGetRecord(TRecordBuffer* buffer, TGetMode mode, bool doCheck) {
    // Without a store every fetch fails.
    if (!FRecs)
        return grError;
    FRecs->UpdateBufferCount();
    // A negative count means the total is not known yet; the checks below then let the cursor move
    // on and leave the end to GetItemsCounted.
    const int count = GetRecordCount();
    TGetResult result = grOK;
    if (count == 0) {
        result = grEOF;
    } else {
        switch (mode) {
        case gmCurrent:
            // A cursor before the first row or past the last has no current record.
            if (FCurRec < 0 || (count >= 0 && FCurRec >= count))
                result = grError;
            break;
        case gmNext:
            // With 3 rows and FCurRec 2, the next fetch is EOF and FCurRec stays 2.
            if (count >= 0 && FCurRec >= count - 1)
                result = grEOF;
            else
                ++FCurRec;
            break;
        case gmPrior:
            // At row 0 or before, a prior fetch is BOF.
            if (FCurRec <= 0)
                result = grBOF;
            else
                --FCurRec;
            break;
        }
    }
    if (result == grOK) {
        // The count is as asked above: nothing was fetched since.
        TQNRecData* stored = FRecs->GetItemsCounted(FCurRec, count, ValidRecordCount());
        if (stored != nullptr) {
            auto* rec = static_cast<TQNRecData*>(buffer);
            rec->Assign(*stored);
            rec->SetBookmarkFlag(bfCurrent);
            // The bookmark is set from the row index, so InternalSetToRecord can find the row
            // again.
            rec->UpdateBookmark(FCurRec);
            GetCalcFields(buffer);
        } else {
            // The result ended before that row.
            FCurRec = GetRecordCount();
            result = grEOF;
        }
    }
    // With doCheck false an error is only returned, which Locate's scans rely on.
    if (result == grError && doCheck)
        DatabaseError(QString::fromLatin1(dbmsg::RecordNotFound));
    return result;
}

TGetResult TQNDataSet::GetRecord(TRecordBuffer* buffer, TGetMode mode, bool doCheck) {
    if (!FilterActive()) // every record is accepted: no filter state to enter
        return InternalGetRecord(buffer, mode, doCheck);
    return GetFilteredRecord(buffer, mode, doCheck);
}

// Fetches until a row passes the filter, with one filter bracket around the whole search.
TGetResult TQNDataSet::GetFilteredRecord(TRecordBuffer* buffer, TGetMode mode, bool doCheck) {
    BeginFilter();
    TGetResult result;
    try {
        for (;;) {
            result = InternalGetRecord(buffer, mode, doCheck);
            if (result != grOK || FilterAccept(buffer))
                break;
            // A rejected current row: the nearest accepted row before it.
            if (mode == gmCurrent)
                mode = gmPrior;
        }
    } catch (...) {
        // The bracket is closed on every exit so the state saved by BeginFilter comes back.
        EndFilter();
        throw;
    }
    EndFilter();
    return result;
}

void TQNDataSet::InternalLast() {
    // With a known count the cursor sits one past the last row, so the next gmPrior fetch yields
    // the last: 5 rows give FCurRec 5, then 4.
    if (ValidRecordCount())
        FCurRec = GetRecordCount();
    else
        // A result not read to its end is read to it first, so the last row is known.
        FCurRec = FRecs ? FRecs->LastIndex() + 1 : std::numeric_limits<qint32>::max();
}

int TQNDataSet::GetRecordCount() {
    return FRecs ? FRecs->GetCount() : 0;
}

// Record numbers are 1-based; 0 means no rows, and a cursor before the first row counts as row 1.
int TQNDataSet::GetRecNo() {
    // The cursor is moved to the active buffer's row first, except while calculated fields are
    // being computed.
    if (State() != dsCalcFields)
        UpdateCursorPos();
    if (GetRecordCount() < 1)
        return 0;
    if (FCurRec == -1)
        return 1;
    return FCurRec + 1;
}

void TQNDataSet::SetRecNoValue(int value) {
    CheckBrowseMode();
    const int count = GetRecordCount();
    // Out-of-range numbers are ignored: with 10 rows, 0 and 11 leave the cursor where it was; with
    // an unknown, negative count any positive number is taken.
    if (value <= 0 || (count >= 0 && value > count))
        return;
    DoBeforeScroll();
    FCurRec = value - 1;
    // Resync rebuilds the buffers around the new FCurRec.
    Resync({});
    DoAfterScroll();
}

// --- filtering ---

void TQNDataSet::BeginFilter() {
    // Nesting is counted: only the outermost call enters dsFilter and saves the state, and only
    // the matching last EndFilter restores it.
    if (!FilterActive())
        return;
    if (FFilteringCount == 0)
        FFilterSaveState = SetTempState(dsFilter);
    ++FFilteringCount;
}

void TQNDataSet::EndFilter() {
    // An EndFilter with no open bracket, as when the filter was off at BeginFilter, does nothing.
    if (FFilteringCount == 0)
        return;
    if (--FFilteringCount == 0)
        RestoreState(FFilterSaveState);
}

bool TQNDataSet::FilterAccept(TRecordBuffer* buffer) {
    if (!FilterActive())
        return true;
    bool accept = true;
    // Entered before the filter buffer changes, so nested brackets restore the right one.
    BeginFilter();
    // Saved and put back on every exit, so an enclosing test gets its own buffer back after this
    // one.
    TQNRecData* saved = FFilterBuffer;
    FFilterBuffer = static_cast<TQNRecData*>(buffer);
    try {
        // An empty filter text accepts the row unless OnFilterRecord decides otherwise.
        if (!Filter().isEmpty()) {
            FExpr->SetExpression(Filter());
            FExpr->Execute();
            const Variant& value = FExpr->GetValue();
            // Only a Boolean true accepts; a Null or numeric result rejects the row.
            accept = value.type() == VarType::Boolean && value.toBool();
        }
        // The handler sees the expression's verdict and may change it.
        if (OnFilterRecord)
            OnFilterRecord(this, accept);
    } catch (...) {
        FFilterBuffer = saved;
        EndFilter();
        throw;
    }
    FFilterBuffer = saved;
    EndFilter();
    return accept;
}

void TQNDataSet::GetIdentifier(const QString& name, Variant& value) {
    QString fieldName = name;
    // Brackets or double quotes around the name are removed, so [Order Date] reads the field Order
    // Date from the buffer under test.
    if (fieldName.size() >= 2 &&
        ((fieldName.startsWith(QLatin1Char('[')) && fieldName.endsWith(QLatin1Char(']'))) ||
         (fieldName.startsWith(QLatin1Char('"')) && fieldName.endsWith(QLatin1Char('"')))))
        fieldName = fieldName.mid(1, fieldName.size() - 2);
    // A name that was only "[]" or two quotes leaves the value unchanged.
    if (fieldName.isEmpty())
        return;
    value = FieldByName(fieldName)->Value();
}

void TQNDataSet::CustomLike(const Variant& value, const Variant& pattern, bool& result) {
    QString text = value.toString();
    QString pat = pattern.toString();
    // Ignoring case upper-cases only ASCII letters a to z, and only when both operands are
    // strings; 'é' stays as it is.
    if (FExpr->CaseInsensitive() && value.type() == VarType::String &&
        pattern.type() == VarType::String) {
        for (QString* s : {&text, &pat})
            for (QChar& c : *s)
                if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                    c = QChar(c.unicode() - 32);
    }
    // % and _ are passed as the wildcards.
    result = LikeStr(text, pat, QLatin1Char('%'), QLatin1Char('_'));
}

void TQNDataSet::ReopenForFilter() {
    Uninitialize();
    // A closed dataset only forgets its initialisation; the filter takes effect when it opens.
    if (!Active())
        return;
    // Controls stay disabled until the scope ends, across the reopen and the move.
    TDisabledControls disabled(this);
    // A filter the server can apply needs a reopen; otherwise the rows stay and the cursor just
    // goes to the first accepted one.
    if (CanServerFilter()) {
        Close();
        Open();
    }
    First();
}

void TQNDataSet::SetFilteredValue(bool value) {
    // An unchanged value returns early and never reopens.
    if (value == Filtered())
        return;
    TDataSet::SetFilteredValue(value);
    ReopenForFilter();
}

void TQNDataSet::SetFilterText(const QString& value) {
    if (value == Filter())
        return;
    TDataSet::SetFilterText(value);
    // Filter text on an unfiltered dataset only uninitialises it; the reopen waits until filtering
    // is turned on.
    Uninitialize();
    if (Filtered())
        ReopenForFilter();
}

void TQNDataSet::SetFilterOptionsValue(TFilterOptions value) {
    TDataSet::SetFilterOptionsValue(value);
    // The expression follows the case option; Locate takes its own.
    FExpr->SetCaseInsensitive(value.testFlag(TFilterOption::CaseInsensitive));
}

void TQNDataSet::SetFilterDateFormat(const QString& value) {
    FFilterDateFormat = value;
    FExpr->SetDateFormat(value);
}

// Counts accepted rows by running each stored row, with its calculated fields, through the filter
// in a work buffer, as a fetch would; -1 means unknown because rows remain to be loaded.
int TQNDataSet::GetFilteredCount() {
    if (!Active() || !FilterActive())
        return GetRecordCount();
    if (!FRecs->AllRecordsLoaded())
        return -1;
    std::unique_ptr<TQNRecData> work = CreateRecData();
    int accepted = 0;
    const int count = FRecs->GetCount();
    for (int i = 0; i < count; ++i) {
        TQNRecData* stored = FRecs->GetItems(i);
        // A missing row ends the count early.
        if (stored == nullptr)
            break;
        work->Assign(*stored);
        work->SetBookmarkFlag(bfCurrent);
        work->UpdateBookmark(i);
        GetCalcFields(work.get());
        if (FilterAccept(work.get()))
            ++accepted;
    }
    return accepted;
}

// Counts accepted rows among the first RecNo rows, the current one included: at RecNo 4, where
// rows 2 and 4 pass, it gives 2.
int TQNDataSet::GetFilteredRecNo() {
    if (!Active() || !FilterActive())
        return RecNo();
    if (!FRecs->AllRecordsLoaded())
        return -1;
    const int recNo = RecNo();
    std::unique_ptr<TQNRecData> work = CreateRecData();
    int accepted = 0;
    for (int i = 0; i < recNo; ++i) {
        TQNRecData* stored = FRecs->GetItems(i);
        if (stored == nullptr)
            break;
        work->Assign(*stored);
        work->SetBookmarkFlag(bfCurrent);
        work->UpdateBookmark(i);
        GetCalcFields(work.get());
        if (FilterAccept(work.get()))
            ++accepted;
    }
    return accepted;
}

// --- field values ---

bool TQNDataSet::ReadFieldBuffer(TQNRecData* rec, TField* field, QByteArray* buffer) {
    // Fills the framework's buffer for a field from a record and returns false only when the field
    // has no value; a null buffer asks only that, and blob fields answer without data, their bytes
    // coming through blob streams.
    const int i = field->Index();
    const TFieldType type = field->DataType();
    const TFieldType stored = rec->FieldType(i);
    if (!rec->GetHasData(i))
        return false;
    if (buffer == nullptr || IsBlobFieldType(stored))
        return true;
    // The record's own form of the value (a record class may store another form).
    const auto recordForm = [&] {
        QByteArray form;
        rec->GetField(i, &form);
        return form;
    };
    // Where field and stored type match, booleans, dates and GUIDs still convert from the record's
    // raw form to the buffer form; other matching types are copied as they are.
    switch (type) {
    case ftBoolean:
        if (stored != ftBoolean)
            break;
        *buffer = ValueToBuffer<qint16>(RawToBool(recordForm()) ? 1 : 0);
        return true;
    case ftDate:
    case ftTime:
    case ftDateTime:
        if (stored != type)
            break;
        // A date-time that cannot be converted yields the buffer for date-time 0 rather than an
        // error.
        try {
            *buffer = DateTimeToNative(type, RawToDateTime(recordForm()));
        } catch (const EConvertError&) {
            *buffer = DateTimeToNative(type, 0);
        }
        return true;
    case ftGuid:
        if (stored != ftGuid)
            break;
        *buffer = RawToGUID(recordForm()).toString().toLatin1();
        return true;
    default:
        if (stored != type)
            break;
        return rec->GetField(i, buffer);
    }
    // The field's type is not the one stored (an integer field kept as a 64-bit integer...).
    *buffer = ValueToNative(type, StoredValue(*rec, i));
    return true;
}

void TQNDataSet::WriteFieldBuffer(TQNRecData* rec, TField* field, const QByteArray* buffer) {
    const int i = field->Index();
    const TFieldType type = field->DataType();
    const TFieldType stored = rec->FieldType(i);
    // A null buffer clears the value; otherwise the buffer is converted to the stored form, the
    // reverse of ReadFieldBuffer.
    if (buffer == nullptr || IsBlobFieldType(stored)) {
        // Null (blob values themselves travel through blob streams).
        if (IsBlobFieldType(stored)) {
            // A blob is emptied, marked as having no value and flagged modified directly; other
            // fields clear through SetField with no data.
            rec->SetRawData(i, {});
            rec->SetHasData(i, false);
            rec->SetModified(i, true);
        } else {
            rec->SetField(i, nullptr);
        }
        return;
    }
    QByteArray raw;
    if (type == stored) {
        switch (type) {
        case ftBoolean:
            raw = BoolToRaw(BufferToValue<qint16>(*buffer) != 0);
            break;
        case ftDate:
        case ftTime:
        case ftDateTime:
            raw = DateTimeToRaw(NativeToDateTime(type, *buffer));
            break;
        case ftGuid:
            raw = GUIDToRaw(TGUID::fromString(QString::fromLatin1(*buffer)));
            break;
        default:
            rec->SetField(i, buffer);
            return;
        }
    } else {
        // Mismatched types go through a Variant: an ftInteger buffer of 7 stored as ftLargeint is
        // written as the 64-bit 7.
        raw = ValueToStored(stored, NativeToValue(type, *buffer));
    }
    // Through the record class, which may store values in a form of its own.
    rec->SetField(i, &raw);
}

bool TQNDataSet::GetFieldData(TField* field, QByteArray* buffer) {
    TQNRecData* rec = ActiveRecData();
    // No active record, as in an empty dataset in browse state, reads as no value.
    if (rec == nullptr || field == nullptr)
        return false;
    return ReadFieldBuffer(rec, field, buffer);
}

TQNRecData::TStoredForm TQNDataSet::GetStoredFieldValue(const TField* field, const char*& data,
                                                        qsizetype& size) {
    TQNRecData* rec = ActiveRecData();
    if (rec == nullptr || field == nullptr)
        return TQNRecData::TStoredForm::None;
    const int index = field->Index();
    if (index < 0)
        return TQNRecData::TStoredForm::None;
    // A script reads every value through here: a record of this dataset takes its types from
    // the list kept while it is open, without the calls through the record.
    const TFieldType stored =
        rec->Owner() == this && index < rec->FieldCount() && size_t(index) < FStoreFieldTypes.size()
            ? FStoreFieldTypes[size_t(index)]
            : rec->FieldType(index);
    // A type mismatch reports None, leaving conversion to the caller.
    if (stored != field->DataType())
        return TQNRecData::TStoredForm::None;
    return rec->GetStoredValue(index, data, size);
}

void TQNDataSet::SetFieldData(TField* field, const QByteArray* buffer) {
    TQNRecData* rec = ActiveRecData();
    if (rec == nullptr || field == nullptr)
        return;
    WriteFieldBuffer(rec, field, buffer);
    // Called after the write so the field announces the value now stored.
    field->DataChanged();
}

bool TQNDataSet::GetFieldData(TField* field, QByteArray* buffer, bool nativeFormat) {
    (void)nativeFormat; // every form here is already the framework's
    return GetFieldData(field, buffer);
}

void TQNDataSet::SetFieldData(TField* field, const QByteArray* buffer, bool nativeFormat) {
    (void)nativeFormat;
    SetFieldData(field, buffer);
}

std::unique_ptr<QIODevice> TQNDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    // A stream that reads starts from the whole value, never from what a window left out.
    if (mode != bmWrite)
        LoadMissingData(field);
    return std::make_unique<TQNBlobStream>(field, mode);
}

QByteArray TQNDataSet::GetBlobFieldData(TField* field) {
    // What a read stream would hold, without making one.
    TQNRecData* rec = ActiveRecData();
    if (rec == nullptr || field == nullptr || field->Index() < 0)
        return {};
    LoadMissingData(field);
    return rec->GetBlobData(field->Index());
}

void TQNDataSet::LoadMissingData(TField* field) {
    // Asks for the rest of a value only when the record holds a partial one; a field with no
    // value, or one already complete, needs nothing.
    TQNRecData* rec = ActiveRecData();
    if (rec != nullptr && field != nullptr && field->Index() >= 0 &&
        field->Index() < rec->FieldCount() && rec->GetHasData(field->Index()) &&
        !rec->GetFullData(field->Index()))
        RequestFullData(field);
}

qint64 TQNDataSet::GetBlobSize(TField* field) {
    TQNRecData* rec = ActiveRecData();
    // -1 when there is no record or the index lies outside the record's fields.
    if (rec == nullptr || field == nullptr || field->Index() < 0 ||
        field->Index() >= rec->FieldCount())
        return -1;
    return rec->GetBlobSize(field->Index());
}

QByteArray TQNDataSet::GetBlobPreview(TField* field) {
    TQNRecData* rec = ActiveRecData();
    if (rec == nullptr || field == nullptr || field->Index() < 0 ||
        field->Index() >= rec->FieldCount())
        return {};
    return rec->GetBlobPreview(field->Index());
}

bool TQNDataSet::HasFullData(TField* field) {
    TQNRecData* rec = ActiveRecData();
    return rec != nullptr && field != nullptr && field->Index() >= 0 &&
           rec->GetFullData(field->Index());
}

bool TQNDataSet::RequestFullData(TField* field) {
    // Only reports whether the value is already complete; it loads nothing here.
    return HasFullData(field);
}

void TQNDataSet::DiscardData(TField* field) {
    TQNRecData* rec = ActiveRecData();
    if (rec != nullptr && field != nullptr && field->Index() >= 0)
        rec->DiscardData(field->Index());
}

// Discards, in the active record only, the values of every field whose type is listed.
void TQNDataSet::DiscardData(const QList<TFieldType>& fieldTypes) {
    for (const auto& field : Fields())
        if (fieldTypes.contains(field->DataType()))
            DiscardData(field.get());
}

QString TQNDataSet::GetOriginFieldName(TField* field) {
    return field->FieldName();
}

// Fills bytes after LoadMissingData and returns whether the field has a value; bytes are filled
// either way.
bool TQNDataSet::GetRawFieldData(TField* field, QByteArray& bytes) {
    TQNRecData* rec = ActiveRecData();
    if (rec == nullptr)
        return false;
    LoadMissingData(field);
    bytes = rec->GetRawData(field->Index());
    return rec->GetHasData(field->Index());
}

bool TQNDataSet::GetNativeFieldData(TField* field, QByteArray& bytes) {
    TQNRecData* rec = ActiveRecData();
    if (rec == nullptr)
        return false;
    LoadMissingData(field);
    bytes = rec->GetNativeData(field->Index());
    return rec->GetHasData(field->Index());
}

// Without an active record nothing is stored, but the field still announces a change.
void TQNDataSet::SetRawFieldData(TField* field, const QByteArray& bytes, bool notNull) {
    if (TQNRecData* rec = ActiveRecData()) {
        rec->SetRawData(field->Index(), bytes);
        rec->SetHasData(field->Index(), notNull);
    }
    field->DataChanged();
}

void TQNDataSet::SetNativeFieldData(TField* field, const QByteArray& bytes, bool notNull) {
    if (TQNRecData* rec = ActiveRecData()) {
        rec->SetNativeData(field->Index(), bytes);
        rec->SetHasData(field->Index(), notNull);
    }
    field->DataChanged();
}

// Each named field is looked up with FieldByName, in the order given.
void TQNDataSet::GetFieldList(std::vector<TField*>& list, const QString& fieldNames) const {
    QStringList names;
    FieldsToList(fieldNames, names);
    for (const QString& name : names)
        list.push_back(FieldByName(name));
}

// --- bookmarks ---

TBookmarkFlag TQNDataSet::GetBookmarkFlag(TRecordBuffer* buffer) {
    // Every buffer comes from AllocRecordBuffer and so is a TQNRecData, which these casts depend
    // on.
    return static_cast<TQNRecData*>(buffer)->BookmarkFlag();
}

void TQNDataSet::SetBookmarkFlag(TRecordBuffer* buffer, TBookmarkFlag flag) {
    static_cast<TQNRecData*>(buffer)->SetBookmarkFlag(flag);
}

TBookmark TQNDataSet::GetBookmarkData(TRecordBuffer* buffer) {
    return static_cast<TQNRecData*>(buffer)->BookmarkData()->GetBookmark();
}

void TQNDataSet::SetBookmarkData(TRecordBuffer* buffer, const TBookmark& data) {
    static_cast<TQNRecData*>(buffer)->BookmarkData()->SetBookmarkData(data);
}

void TQNDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
    QN_ASSERT(FRecs != nullptr);
    const int index = FRecs->GetBookmarkIndex(bookmark);
    // An unknown bookmark raises a database error before FCurRec is touched.
    if (index < 0)
        DatabaseError(QString::fromLatin1(dbmsg::BookmarkNotFound));
    FCurRec = index;
}

void TQNDataSet::InternalSetToRecord(TRecordBuffer* buffer) {
    InternalGotoBookmark(GetBookmarkData(buffer));
}

bool TQNDataSet::BookmarkValid(const TBookmark& bookmark) {
    // An empty bookmark is never valid.
    return FRecs != nullptr && !bookmark.isEmpty() && FRecs->BookmarkValid(bookmark);
}

int TQNDataSet::CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) {
    // With no store every pair compares equal.
    if (!FRecs)
        return 0;
    return FRecs->CompareBookmarks(bookmark1, bookmark2);
}

TBookmark TQNDataSet::GetBookmarkForRecNo(int recNo) {
    if (!FRecs)
        return {};
    // recNo is 1-based; a row the store does not return gives an empty bookmark.
    TQNRecData* stored = FRecs->GetItems(recNo - 1);
    if (stored == nullptr)
        return {};
    return stored->BookmarkData()->GetBookmark();
}

// --- editing ---

void TQNDataSet::InternalInitRecord(TRecordBuffer* buffer) {
    static_cast<TQNRecData*>(buffer)->Init();
}

void TQNDataSet::InternalEdit() {
    // Modified flags restart with each edit, so later checks see only this edit's changes.
    if (TQNRecData* rec = ActiveRecData())
        rec->ClearModifiedFlag();
}

void TQNDataSet::InternalPost() {
    TDataSet::InternalPost(); // required fields
    QN_ASSERT(FRecs != nullptr);
    TQNRecData* active = ActiveRecData();
    QN_ASSERT(active != nullptr);
    // Key values are captured before the row is stored, so DoAfterPost can find the row again if
    // it moved.
    FPostedKeyValues.clear();
    FHasPostedKeyValues = false;
    if (ActiveRecord() < BuffersInUse() && !FKeyFieldNames.isEmpty()) {
        GetFieldValues(*this, FKeyFieldNames, FPostedKeyValues);
        FHasPostedKeyValues = true;
    }
    // An edit overwrites the stored row at the cursor; an insert or append adds a new record.
    if (State() == dsEdit) {
        TQNRecData* stored = FRecs->GetItems(FCurRec);
        QN_ASSERT(stored != nullptr);
        stored->Assign(*active);
    } else {
        std::unique_ptr<TQNRecData> record = CreateRecData();
        record->Assign(*active);
        // An appended row, flagged EOF, goes to the end and the cursor follows it; with the count
        // still unknown the cursor goes one under the largest int.
        if (active->BookmarkFlag() == bfEOF) {
            FRecs->Append(std::move(record));
            FCurRec =
                ValidRecordCount() ? GetRecordCount() - 1 : std::numeric_limits<qint32>::max() - 1;
        } else {
            // Clamped to 0, so a cursor before the first row inserts at the top: FCurRec -1
            // inserts at 0.
            FRecs->Insert(std::max(FCurRec, 0), std::move(record));
            FCurRec = std::max(FCurRec, 0);
        }
    }
    FRecs->RecordUpdated();
}

// Copies the given values into the active buffer and flags it as appended or inserted;
// InternalPost picks the position from that flag.
void TQNDataSet::InternalAddRecord(TQNRecData* buffer, bool append) {
    TQNRecData* active = ActiveRecData();
    QN_ASSERT(buffer != nullptr && active != nullptr);
    active->Assign(*buffer);
    active->SetBookmarkFlag(append ? bfEOF : bfInserted);
    InternalPost();
}

void TQNDataSet::DoAfterPost() {
    if (!FKeyFieldNames.isEmpty() && FHasPostedKeyValues) {
        FHasPostedKeyValues = false;
        // The posted row may have moved (a refreshed insert, a changed key): follow it. The
        // post has already brought the cursor's rows up to date, so a row that is still the
        // active one needs no search (which would copy rows and could fetch a window).
        VariantArray active;
        if (ActiveRecord() < BuffersInUse())
            GetFieldValues(*this, FKeyFieldNames, active);
        // Equal key values mean the row is still the active one; otherwise it is searched and the
        // buffers resynced around it.
        if (active != FPostedKeyValues && InternalLocate(FKeyFieldNames, FPostedKeyValues, {}))
            Resync({});
    }
    // The base after-post events run once the cursor has followed the row.
    TDataSet::DoAfterPost();
}

void TQNDataSet::InternalDelete() {
    QN_ASSERT(FRecs != nullptr);
    FRecs->Delete(FCurRec);
    FRecs->RecordUpdated();
    const int count = GetRecordCount();
    // Deleting the last row moves the cursor onto the new last: of 5 rows, deleting index 4 leaves
    // FCurRec 3.
    if (count >= 0 && FCurRec >= count)
        --FCurRec;
    // An emptied dataset resets the active buffer.
    if (count == 0)
        InternalInitRecord(ActiveBuffer());
}

// Reopens the cursor under dsInactive with controls disabled, then returns to the row with the
// same key values.
void TQNDataSet::InternalRefresh() {
    CheckActive();
    VariantArray keyValues;
    // A copy, since CheckInitialized can run Initialize during the reopen, which clears
    // FKeyFieldNames.
    const QString keyFields = FKeyFieldNames;
    bool haveKeys = false;
    if (ActiveRecord() < BuffersInUse() && !keyFields.isEmpty()) {
        GetFieldValues(*this, keyFields, keyValues);
        haveKeys = true;
    }
    {
        TDisabledControls disabled(this);
        SetState(dsInactive);
        CloseCursor();
        CheckInitialized();
        OpenCursor();
        SetState(dsBrowse);
    }
    // Only tried if names remain after the reopen; a row that no longer exists leaves the cursor
    // where the reopen put it.
    if (haveKeys && !FKeyFieldNames.isEmpty())
        InternalLocate(FKeyFieldNames, keyValues, {});
}

void TQNDataSet::DoBeforeClose() {
    TDataSet::DoBeforeClose();
    if (State() == dsEdit || State() == dsInsert) {
        // The user's edit is posted; a failing post keeps the dataset open in its edit state
        // so the error can be shown and the edit is not lost.
        UpdateRecord();
        if (Modified())
            Post();
        else
            Cancel();
    }
}

// --- locate and lookup ---

bool TQNDataSet::InternalLocate(const QString& keyFields, const VariantArray& keyValues,
                                TLocateOptions options, const QString& resultFields,
                                Variant* result) {
    // Finds the first row whose key fields match, trying the current row before scanning from the
    // first; a match leaves FCurRec on it, a miss restores the cursor. Missing key values count as
    // Null.
    CheckActive();
    TDisabledControls disabled(this);
    std::vector<TField*> fields;
    GetFieldList(fields, keyFields);
    const bool caseInsensitive = options.testFlag(TLocateOption::CaseInsensitive);
    const bool partial = options.testFlag(TLocateOption::PartialKey);

    // The keys in the form rows are compared in.
    VariantArray keys;
    for (size_t k = 0; k < fields.size(); ++k) {
        Variant key = int(k) < keyValues.size() ? keyValues[int(k)] : Variant::null();
        if (key.isUnassigned())
            key = Variant::null();
        if (!key.isNull()) {
            // Text keys are trimmed on the right and, when ignoring case, upper-cased with the
            // locale's rules, as each row's text is below.
            if (IsTextType(fields[k]->DataType())) {
                QString text = key.toString();
                if (caseInsensitive)
                    text = QLocale().toUpper(text);
                key = Variant(TrimRight(text));
            } else if (key.type() == VarType::Int32) {
                // 32-bit integer keys widen to 64 bits.
                key = Variant(key.toInt64());
            }
        }
        keys.append(key);
    }

    auto matches = [&]() {
        for (size_t k = 0; k < fields.size(); ++k) {
            TField* field = fields[k];
            const Variant& key = keys[int(k)];
            // Null matches only Null, either way round.
            if (field->IsNull()) {
                if (!key.isNull())
                    return false;
                continue;
            }
            if (key.isNull())
                return false;
            if (IsTextType(field->DataType())) {
                QString text = TrimRight(field->AsString());
                if (caseInsensitive)
                    text = QLocale().toUpper(text);
                const QString keyText = key.toString();
                // A partial key matches a prefix, so 'SMI' finds 'SMITH'; a full key must equal
                // the trimmed text, so 'SMITH  ' matches 'SMITH'.
                if (partial ? !text.startsWith(keyText) : text != keyText)
                    return false;
                continue;
            }
            Variant value = field->Value();
            try {
                // Numbers compare by value: converting 1.5 to an integer key would round it.
                if (!(value.isNumeric() && key.isNumeric()))
                    value = value.cast(key.type());
            } catch (const EVariantError&) {
                return false;
            } catch (const EConvertError&) {
                return false;
            }
            try {
                if (Variant::compare(value, key) != 0)
                    return false;
            } catch (const EVariantError&) {
                return false;
            }
        }
        return true;
    };

    // The cursor is synced to the active buffer so the current row is tried first and can be
    // returned to.
    UpdateCursorPos();
    const TBookmark kept = GetBookmark();
    const int keptRec = FCurRec;
    std::unique_ptr<TQNRecData> work = CreateRecData();
    bool found = false;
    // In dsFilter ActiveRecData returns FFilterBuffer, the work buffer, so matches() reads the row
    // just fetched.
    const TDataSetState saved = SetTempState(dsFilter);
    TQNRecData* savedFilterBuffer = FFilterBuffer;
    FFilterBuffer = work.get();
    try {
        // GetRecord applies any active filter too, so rows the filter rejects are never found.
        found = FCurRec >= 0 && GetRecord(work.get(), gmCurrent, false) == grOK && matches();
        if (!found) {
            InternalFirst();
            while (GetRecord(work.get(), gmNext, false) == grOK) {
                if (matches()) {
                    found = true;
                    break;
                }
            }
        }
        // Read while the work buffer is still the filter buffer, so the values come from the found
        // row: one field gives its value, several an array.
        if (found && result != nullptr && !resultFields.isEmpty()) {
            std::vector<TField*> resultList;
            GetFieldList(resultList, resultFields);
            if (resultList.size() == 1) {
                *result = resultList.front()->Value();
            } else {
                VariantArray values;
                for (TField* field : resultList)
                    values.append(field->Value());
                *result = Variant(values);
            }
        }
    } catch (...) {
        // On error the filter buffer, state and cursor are all put back before rethrowing.
        FFilterBuffer = savedFilterBuffer;
        RestoreState(saved);
        FCurRec = keptRec;
        CursorPosChanged();
        throw;
    }
    FFilterBuffer = savedFilterBuffer;
    RestoreState(saved);
    if (!found) {
        FCurRec = keptRec;
        // The kept bookmark is tried after the kept index; a failed move leaves the index.
        if (!kept.isEmpty() && FRecs->BookmarkValid(kept)) {
            try {
                InternalGotoBookmark(kept);
            } catch (const EDatabaseError&) {
                FCurRec = keptRec;
            }
        }
    }
    // The framework is told the cursor may no longer match the active buffer.
    CursorPosChanged();
    return found;
}

bool TQNDataSet::Locate(const QString& keyFields, const Variant& keyValues,
                        TLocateOptions options) {
    // Before-scroll runs first; the centred resync and after-scroll follow only a match, so a miss
    // leaves the buffers as they were.
    CheckBrowseMode();
    DoBeforeScroll();
    VariantArray keys;
    VariantToVariantArray(keyValues, keys);
    const bool found = InternalLocate(keyFields, keys, options);
    if (found) {
        Resync(TResyncOption::Exact | TResyncOption::Center);
        DoAfterScroll();
    }
    return found;
}

Variant TQNDataSet::Lookup(const QString& keyFields, const Variant& keyValues,
                           const QString& resultFields) {
    // Stays Null when nothing matches; unlike Locate, the buffers are not resynced and no scroll
    // events run.
    Variant result = Variant::null();
    CheckBrowseMode();
    VariantArray keys;
    VariantToVariantArray(keyValues, keys);
    InternalLocate(keyFields, keys, {}, resultFields, &result);
    return result;
}

// --- copying ---

void TQNDataSet::AssignFields(TDataSet* dataSet) {
    QN_ASSERT(dataSet != nullptr);
    // Definitions use supported types; sizes are kept only for string, wide string, GUID and wide
    // memo, and no field is required.
    FieldDefs().Clear();
    for (const auto& field : dataSet->Fields()) {
        const TFieldType type = DataTypeToSupportedDataType(field->DataType());
        const bool keepSize =
            type == ftString || type == ftWideString || type == ftGuid || type == ftWideMemo;
        FieldDefs().Add(field->FieldName(), type, keepSize ? field->Size() : 0, false);
    }
}

// Appends and posts one row holding the source's current values, matched by field name; source
// fields with no match here are skipped.
void TQNDataSet::CopyRecord(TDataSet* dataSet) {
    QN_ASSERT(dataSet != nullptr);
    if (!dataSet->Active())
        DatabaseError(QString::fromLatin1(SourceDataSetClosed));
    // Only a source of this class can be asked for a value's full data.
    auto* source = dynamic_cast<TQNDataSet*>(dataSet);
    Append();
    for (const auto& sourceField : dataSet->Fields()) {
        TField* field = FindField(sourceField->FieldName());
        if (field == nullptr)
            continue;
        // The source loads what it left out of the row (a blob), or it would copy as empty.
        if (source != nullptr)
            source->RequestFullData(sourceField.get());
        const TFieldType from = sourceField->DataType();
        const TFieldType to = field->DataType();
        // Wide text into narrow text goes through AsString, with Null kept as Null.
        if ((to == ftString || to == ftMemo) && (from == ftWideString || from == ftWideMemo)) {
            if (sourceField->IsNull())
                field->Clear();
            else
                field->SetAsString(sourceField->AsString());
        } else {
            field->SetValue(sourceField->Value());
        }
    }
    Post();
}

// Appends every source row from first to last, then returns the source to its bookmarked row, on
// failure too.
void TQNDataSet::CopyRecs(TDataSet* dataSet) {
    QN_ASSERT(dataSet != nullptr);
    if (!dataSet->Active())
        DatabaseError(QString::fromLatin1(SourceDataSetClosed));
    // Rows are appended after any already present.
    Open();
    // The source's controls stay disabled while it is walked.
    TDisabledControls disabled(dataSet);
    const TBookmark kept = dataSet->GetBookmark();
    auto restore = [&]() {
        if (!kept.isEmpty() && dataSet->BookmarkValid(kept))
            dataSet->GotoBookmark(kept);
    };
    try {
        dataSet->First();
        while (!dataSet->Eof()) {
            CopyRecord(dataSet);
            dataSet->Next();
        }
    } catch (...) {
        try {
            restore();
        } catch (...) {
        }
        throw;
    }
    restore();
}

// --- start-up ---

void RegisterCoreFieldClasses() {
    // The static's initialiser runs the registrations once per process, however many datasets are
    // constructed.
    static const bool registered = [] {
        RegisterDateTimeFieldClasses();
        RegisterBlobFieldClasses();
        RegisterStringFieldClasses();
        CreateGUIDVariantType();
        CreateBlobVariantType();
        return true;
    }();
    (void)registered;
}

// With the application object, before any dataset of the program (the platform's included)
// creates its fields.
Q_COREAPP_STARTUP_FUNCTION(RegisterCoreFieldClasses)
