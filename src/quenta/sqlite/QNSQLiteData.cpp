#include "quenta/sqlite/QNSQLiteData.h"

#include "quenta/sql/QNQuoteTools.h"

#include "platform/db/DataSet.h"
#include "platform/db/Exceptions.h"
#include "platform/db/Fields.h"
#include "platform/db/Variant.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/core/QNDateTime.h"
#include "quenta/core/QNTools.h"
#include "quenta/core/QNTypeMapping.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLite3API.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cmath>
#include <limits>
#include <typeinfo>

namespace {

// Integer text as a 64-bit number (surrounding blanks allowed); false for anything else.
bool TextToInt64(const QString& text, qint64& value) {
    bool ok = false;
    value = text.trimmed().toLongLong(&ok);
    if (!ok)
        value = 0;
    return ok;
}

// The process-wide number format, never the user's locale; 0 for text that is no number.
double TextToFloat(const QString& text) {
    try {
        return Variant(text).toDouble();
    } catch (const std::exception&) {
        return 0.0;
    }
}

QString FloatToText(double value) {
    return Variant(value).toString();
}

// A double as a 64-bit integer by rounding. Not-a-number gives 0 and values beyond the range
// stop at its ends, where a plain conversion would be undefined.
qint64 RoundToInt64(double value) {
    if (std::isnan(value))
        return 0;
    const double rounded = std::nearbyint(value);
    if (rounded >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (rounded < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(rounded);
}

// Blob bytes read as a fixed-size value; 0 unless exactly that many bytes.
qint64 BlobToInt64(const QByteArray& raw) {
    qint64 value = 0;
    if (raw.size() == 8)
        std::memcpy(&value, raw.constData(), 8);
    return value;
}

double BlobToDouble(const QByteArray& raw) {
    double value = 0;
    if (raw.size() == 8)
        std::memcpy(&value, raw.constData(), 8);
    return value;
}

// A GUID from text: the braced form, or the 36-character form without braces.
TGUID TextToGUID(const QString& text) {
    QString s = text.trimmed();
    if (s.size() == 36)
        s = QLatin1Char('{') + s + QLatin1Char('}');
    TGUID guid;
    if (!TGUID::tryParse(s, guid))
        return TGUID{};
    return guid;
}

bool IsDateType(TFieldType type) {
    return type == ftDate || type == ftTime || type == ftDateTime;
}

QByteArray EncodeText(const QString& text, QStringConverter::Encoding encoding) {
    QStringEncoder encoder(encoding, SQLiteTextFlags);
    return encoder.encode(text);
}

QString DecodeText(const QByteArray& bytes, QStringConverter::Encoding encoding) {
    QStringDecoder decoder(encoding, SQLiteTextFlags);
    return decoder.decode(bytes);
}

} // namespace

int DefaultStorageClass(TFieldType FieldType) {
    switch (FieldType) {
    case ftBoolean:
    case ftLargeint:
        return SQLITE_STORAGE_INTEGER;
    case ftFloat:
    case ftCurrency:
        return SQLITE_STORAGE_FLOAT;
    case ftBlob:
    case ftGraphic:
    case ftGuid:
        return SQLITE_STORAGE_BLOB;
    default:
        return SQLITE_STORAGE_TEXT;
    }
}

// --- TQNSQLiteRecData ---

TQNSQLiteRecData::TQNSQLiteRecData(TQNDataSetData* DataSetData,
                                   TBookmarkDataClass BookmarkDataClass)
    : TQNRecData(DataSetData, BookmarkDataClass) {
    SetEmptyTag(quint8(SQLITE_STORAGE_NULL));
}

void TQNSQLiteRecData::Reuse() {
    TQNRecData::Reuse();
    FEncoding = QStringConverter::Utf16LE;
}

void TQNSQLiteRecData::Assign(const TQNRecData& Source) {
    TQNRecData::Assign(Source);
    // Runs for every row a dataset moves to: the usual exact class is told apart cheaply.
    const auto* source = typeid(Source) == typeid(TQNSQLiteRecData)
                             ? static_cast<const TQNSQLiteRecData*>(&Source)
                             : dynamic_cast<const TQNSQLiteRecData*>(&Source);
    if (source != nullptr) {
        FEncoding = source->FEncoding; // the storage classes came with the block
    } else {
        for (int i = 0; i < FieldCount(); ++i)
            SetStorageClass(i, GetHasData(i) ? DefaultStorageClass(FieldType(i))
                                             : SQLITE_STORAGE_NULL);
    }
}

void TQNSQLiteRecData::CopyFieldData(const TQNRecData& Source, int Field, int SourceField) {
    TQNRecData::CopyFieldData(Source, Field, SourceField);
    if (const auto* source = dynamic_cast<const TQNSQLiteRecData*>(&Source))
        SetStorageClass(Field, source->GetStorageClass(SourceField));
    else
        SetStorageClass(Field, Source.GetHasData(SourceField)
                                   ? DefaultStorageClass(FieldType(Field))
                                   : SQLITE_STORAGE_NULL);
}

QString TQNSQLiteRecData::StoredText(int Field) const {
    const QByteArray& raw = GetRawData(Field);
    switch (GetStorageClass(Field)) {
    case SQLITE_STORAGE_INTEGER:
        return QString::number(RawToInt64(raw));
    case SQLITE_STORAGE_FLOAT:
        return FloatToText(RawToFloat(raw));
    case SQLITE_STORAGE_TEXT:
    case SQLITE_STORAGE_BLOB:
        return RawToString(raw);
    default:
        return QString();
    }
}

TQNRecData::TStoredForm TQNSQLiteRecData::GetStoredValue(int Field, const char*& Data,
                                                         qsizetype& Size) const {
    switch (GetStorageClass(Field)) {
    case SQLITE_STORAGE_INTEGER:
        Size = 8;
        return FixedBytes(Field, Data) ? TStoredForm::Int64 : TStoredForm::None;
    case SQLITE_STORAGE_FLOAT:
        Size = 8;
        return FixedBytes(Field, Data) ? TStoredForm::Double : TStoredForm::None;
    case SQLITE_STORAGE_TEXT:
        return InlineUtf8(Field, Data, Size) ? TStoredForm::Utf8 : TStoredForm::None;
    case SQLITE_STORAGE_BLOB:
        return PlainBytes(Field, Data, Size) ? TStoredForm::Bytes : TStoredForm::None;
    default:
        return TStoredForm::None;
    }
}

bool TQNSQLiteRecData::GetField(int Field, QByteArray* Buffer) const {
    const bool hasData = GetHasData(Field);
    if (!hasData || Buffer == nullptr)
        return hasData;
    const TFieldType type = FieldType(Field);
    const int storage = GetStorageClass(Field);
    const QByteArray& raw = GetRawData(Field);
    switch (type) {
    case ftString:
    case ftMemo:
        *Buffer = StoredText(Field).toLocal8Bit();
        break;
    case ftWideString:
    case ftWideMemo:
        // Stored text is already the buffer's UTF-16: shared, not copied (an odd byte count
        // still goes through the conversion, which completes the last character).
        if ((storage == SQLITE_STORAGE_TEXT || storage == SQLITE_STORAGE_BLOB) &&
            raw.size() % 2 == 0)
            *Buffer = raw;
        else
            *Buffer = StringToRaw(StoredText(Field));
        break;
    case ftBoolean: {
        bool value = false;
        switch (storage) {
        case SQLITE_STORAGE_INTEGER:
            value = RawToInt64(raw) != 0;
            break;
        case SQLITE_STORAGE_FLOAT:
            value = RoundToInt64(RawToFloat(raw)) != 0;
            break;
        case SQLITE_STORAGE_TEXT: {
            const QString text = RawToString(raw);
            qint64 number = 0;
            if (TextToInt64(text, number))
                value = number != 0;
            else
                value = text.startsWith(QLatin1Char('t'), Qt::CaseInsensitive);
            break;
        }
        case SQLITE_STORAGE_BLOB:
            value = BlobToInt64(raw) != 0;
            break;
        }
        *Buffer = BoolToRaw(value);
        break;
    }
    case ftFloat:
    case ftCurrency: {
        if (storage == SQLITE_STORAGE_FLOAT && raw.size() == 8) {
            *Buffer = raw; // already the buffer's 8-byte double
            break;
        }
        double value = 0;
        switch (storage) {
        case SQLITE_STORAGE_INTEGER:
            value = double(RawToInt64(raw));
            break;
        case SQLITE_STORAGE_FLOAT:
            value = RawToFloat(raw);
            break;
        case SQLITE_STORAGE_TEXT:
            value = TextToFloat(RawToString(raw));
            break;
        case SQLITE_STORAGE_BLOB:
            value = BlobToDouble(raw);
            break;
        }
        *Buffer = FloatToRaw(value);
        break;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
        TDateTime value = 0;
        switch (storage) {
        case SQLITE_STORAGE_INTEGER:
            value = FloatToDateTime(double(RawToInt64(raw)));
            break;
        case SQLITE_STORAGE_FLOAT:
            value = FloatToDateTime(RawToFloat(raw));
            break;
        case SQLITE_STORAGE_TEXT:
        case SQLITE_STORAGE_BLOB:
            value = StringToDateTime(RawToString(raw));
            break;
        }
        *Buffer = FloatToRaw(value);
        break;
    }
    case ftLargeint: {
        if (storage == SQLITE_STORAGE_INTEGER && raw.size() == 8) {
            *Buffer = raw; // already the buffer's 8-byte integer
            break;
        }
        qint64 value = 0;
        switch (storage) {
        case SQLITE_STORAGE_INTEGER:
            value = RawToInt64(raw);
            break;
        case SQLITE_STORAGE_FLOAT:
            value = RoundToInt64(RawToFloat(raw));
            break;
        case SQLITE_STORAGE_TEXT:
            TextToInt64(RawToString(raw), value);
            break;
        case SQLITE_STORAGE_BLOB:
            value = BlobToInt64(raw);
            break;
        }
        *Buffer = Int64ToRaw(value);
        break;
    }
    case ftGuid: {
        TGUID value;
        if (storage == SQLITE_STORAGE_TEXT)
            value = TextToGUID(RawToString(raw));
        else if (storage == SQLITE_STORAGE_BLOB && raw.size() == TGUID::Size)
            value = TGUID::fromBytes(reinterpret_cast<const quint8*>(raw.constData()));
        *Buffer = GUIDToRaw(value);
        break;
    }
    default:
        return TQNRecData::GetField(Field, Buffer);
    }
    return true;
}

void TQNSQLiteRecData::SetField(int Field, const QByteArray* Buffer) {
    const TFieldType type = FieldType(Field);
    if (IsDateType(type)) {
        if (Buffer != nullptr) {
            const TDateTime value = RawToFloat(*Buffer);
            const QString text = type == ftDate   ? DateToString(value)
                                 : type == ftTime ? TimeToString(value)
                                                  : DateTimeToString(value);
            SetHasData(Field, true);
            SetModified(Field, true);
            SetRawData(Field, StringToRaw(text));
            SetStorageClass(Field, SQLITE_STORAGE_TEXT);
        } else {
            SetHasData(Field, false);
            SetModified(Field, true);
            SetRawData(Field, QByteArray());
            SetStorageClass(Field, SQLITE_STORAGE_NULL);
        }
        return;
    }
    SetStorageClass(Field, Buffer != nullptr ? DefaultStorageClass(type) : SQLITE_STORAGE_NULL);
    // The raw bytes must be those of the storage class: 8-bit text becomes UTF-16 and a
    // Boolean an 8-byte integer; the other record forms already are.
    if (Buffer != nullptr && (type == ftString || type == ftMemo)) {
        const QByteArray raw = StringToRaw(QString::fromLocal8Bit(*Buffer));
        SetHasData(Field, true);
        SetModified(Field, true);
        SetRawData(Field, raw);
        return;
    }
    if (Buffer != nullptr && type == ftBoolean) {
        SetHasData(Field, true);
        SetModified(Field, true);
        SetRawData(Field, Int64ToRaw(!Buffer->isEmpty() && (*Buffer)[0] != 0 ? 1 : 0));
        return;
    }
    TQNRecData::SetField(Field, Buffer);
}

QByteArray TQNSQLiteRecData::GetBlobData(int Field) const {
    const TFieldType type = FieldType(Field);
    if (type != ftMemo && type != ftWideMemo)
        return GetRawData(Field);
    const QByteArray& raw = GetRawData(Field);
    QString text;
    switch (GetStorageClass(Field)) {
    case SQLITE_STORAGE_INTEGER:
        text = QString::number(RawToInt64(raw));
        break;
    case SQLITE_STORAGE_FLOAT:
        text = FloatToText(RawToFloat(raw));
        break;
    case SQLITE_STORAGE_TEXT:
        // A memo reads 8-bit text; the stored text is UTF-16.
        if (type == ftMemo)
            return RawToString(raw).toLocal8Bit();
        return raw;
    case SQLITE_STORAGE_BLOB:
        return raw;
    default:
        return QByteArray();
    }
    return type == ftMemo ? text.toLocal8Bit() : StringToRaw(text);
}

void TQNSQLiteRecData::SetBlobData(int Field, const QByteArray& Bytes) {
    const TFieldType type = FieldType(Field);
    // Text is stored as UTF-16 whatever the memo's own form.
    if (type == ftMemo)
        TQNRecData::SetBlobData(Field, StringToRaw(QString::fromLocal8Bit(Bytes)));
    else
        TQNRecData::SetBlobData(Field, Bytes);
    SetStorageClass(Field, DefaultStorageClass(type));
}

QByteArray TQNSQLiteRecData::GetNativeData(int Field) const {
    const QByteArray raw = TQNRecData::GetNativeData(Field);
    if (GetStorageClass(Field) != SQLITE_STORAGE_TEXT || FEncoding == QStringConverter::Utf16LE)
        return raw;
    return EncodeText(RawToString(raw), Encoding());
}

void TQNSQLiteRecData::SetNativeData(int Field, const QByteArray& Bytes) {
    if (GetStorageClass(Field) != SQLITE_STORAGE_TEXT || FEncoding == QStringConverter::Utf16LE) {
        TQNRecData::SetNativeData(Field, Bytes);
        return;
    }
    TQNRecData::SetNativeData(Field, StringToRaw(DecodeText(Bytes, Encoding())));
}

// --- result columns ---

namespace {

// The collation each result column that reads a table's column has there, as the table
// declares it; the others are left empty. Asks the engine's column metadata, which some
// library builds leave out.
void ReadColumnCollations(sqlite3_stmt* Stmt, TFieldRecordArray& Fields) {
    TSQLite3Driver& engine = *SQLite3Driver;
    if (!engine.__sqlite3_column_database_name || !engine.__sqlite3_column_table_name ||
        !engine.__sqlite3_column_origin_name || !engine.__sqlite3_table_column_metadata ||
        !engine.__sqlite3_db_handle)
        return;
    sqlite3* db = engine.__sqlite3_db_handle(Stmt);
    for (int i = 0; i < Fields.size(); ++i) {
        const char* database = engine.__sqlite3_column_database_name(Stmt, i);
        const char* table = engine.__sqlite3_column_table_name(Stmt, i);
        const char* column = engine.__sqlite3_column_origin_name(Stmt, i);
        const char* collation = nullptr;
        if (database != nullptr && table != nullptr && column != nullptr &&
            engine.__sqlite3_table_column_metadata(db, database, table, column, nullptr, &collation,
                                                   nullptr, nullptr, nullptr) == SQLITE_OK &&
            collation != nullptr)
            Fields[i].Collation = QString::fromUtf8(collation);
    }
}

} // namespace

void GetSQLiteFieldRecs(sqlite3_stmt* Stmt, bool Unicode, const TQNTypeMappings& TypeMappings,
                        TDataSet* DataSet, const TFieldRecordArray* TableFields,
                        TFieldRecordArray& Fields) {
    Fields.clear();
    if (Stmt == nullptr)
        return;
    TSQLite3Driver& engine = *SQLite3Driver;
    const int count = engine.sqlite3_column_count(Stmt);
    QSet<QString> used; // upper-cased names already given
    for (int i = 0; i < count; ++i) {
        TFieldRecord rec;
        if (Unicode) {
            rec.OriginalFieldName = QString::fromUtf16(
                static_cast<const char16_t*>(engine.sqlite3_column_name16(Stmt, i)));
            rec.FullSQLType = QString::fromUtf16(
                static_cast<const char16_t*>(engine.sqlite3_column_decltype16(Stmt, i)));
        } else {
            rec.OriginalFieldName = QString::fromLocal8Bit(engine.sqlite3_column_name(Stmt, i));
            rec.FullSQLType = QString::fromLocal8Bit(engine.sqlite3_column_decltype(Stmt, i));
        }
        rec.DataType = ftWideString;
        rec.FieldName = rec.OriginalFieldName;
        if (used.contains(rec.FieldName.toUpper())) {
            for (int n = 1;; ++n) {
                const QString candidate =
                    rec.OriginalFieldName + QLatin1Char('_') + QString::number(n);
                if (!used.contains(candidate.toUpper())) {
                    rec.FieldName = candidate;
                    break;
                }
            }
        }
        used.insert(rec.FieldName.toUpper());
        Fields.append(rec);
    }
    ReadColumnCollations(Stmt, Fields);
    if (TableFields != nullptr)
        for (TFieldRecord& rec : Fields)
            for (const TFieldRecord& column : *TableFields)
                if (column.FieldName == rec.FieldName)
                    rec.Required = column.Required;
    for (TFieldRecord& rec : Fields) {
        TField* field = DataSet != nullptr ? DataSet->FindField(rec.FieldName) : nullptr;
        if (field != nullptr) {
            rec.DataType = field->DataType();
            rec.Size = field->Size();
        } else if (!rec.FullSQLType.isEmpty()) {
            QString typeName, size, precision;
            TypeMappings.SQLStrToDataType(rec.FullSQLType, typeName, size, precision);
            TypeMappings.SQLStrToDataType(rec.FullSQLType, rec.DataType, rec.Size, rec.Precision);
            rec.SQLType = typeName;
        }
    }
}

void InitializeSQLiteFieldDefs(const TFieldRecordArray& Fields, TDataSet* DataSet) {
    TFieldDefs& defs = DataSet->FieldDefs();
    defs.Clear();
    defs.SetItemClass([] { return std::make_unique<QNDatabase::TQNFieldDef>(); });
    for (const TFieldRecord& rec : Fields) {
        auto* def = static_cast<QNDatabase::TQNFieldDef*>(defs.AddFieldDef());
        def->SetName(rec.FieldName);
        def->SetDataType(rec.DataType);
        switch (rec.DataType) {
        case ftString:
        case ftBCD:
        case ftBytes:
        case ftVarBytes:
        case ftBlob:
        case ftMemo:
        case ftGraphic:
        case ftFmtMemo:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftWideString:
        case ftADT:
        case ftArray:
        case ftWideMemo:
            def->SetSize(rec.Size);
            break;
        case ftGuid:
            def->SetSize(38);
            break;
        default:
            def->SetSize(0);
            break;
        }
        def->SetPrecision(rec.Precision);
        def->SetRequired(rec.Required);
        def->OriginalFieldName = rec.OriginalFieldName;
        def->FullSQLType = rec.FullSQLType;
        def->SQLType = rec.SQLType;
        def->DefaultValue = rec.DefaultValue;
        def->Collation = rec.Collation;
    }
}

// --- literals and filters ---

TQNSQLiteRecData* ActiveSQLiteRecord(const TField* Field) {
    auto* dataSet = Field != nullptr ? dynamic_cast<TQNDataSet*>(Field->DataSet()) : nullptr;
    if (dataSet == nullptr || !dataSet->Active())
        return nullptr;
    return dynamic_cast<TQNSQLiteRecData*>(dataSet->ActiveRecData());
}

void GetGUIDFieldAsString(TField* Field, bool Quoted, QString& S) {
    S = Field->AsString();
    if (Quoted)
        S = QuotedSQLStr(S);
    if (Field->DataType() != ftGuid || Field->Index() < 0)
        return;
    TQNSQLiteRecData* record = ActiveSQLiteRecord(Field);
    if (record == nullptr || Field->Index() >= record->FieldCount() ||
        !record->GetHasData(Field->Index()))
        return;
    const QByteArray& raw = record->GetRawData(Field->Index());
    switch (record->GetStorageClass(Field->Index())) {
    case SQLITE_STORAGE_TEXT:
        S = RawToString(raw);
        if (Quoted)
            S = QuotedSQLStr(S);
        break;
    case SQLITE_STORAGE_BLOB:
        S = EncodeBinary(raw);
        break;
    default:
        break;
    }
}

bool SQLiteFieldToSQLStr(TField* Field, QString& S) {
    S.clear();
    if (Field->IsNull()) {
        S = QStringLiteral("null");
        return true;
    }
    switch (Field->DataType()) {
    case ftString:
    case ftMemo:
    case ftWideString:
    case ftWideMemo:
        S = QuotedSQLStr(Field->AsString());
        return true;
    case ftInteger:
    case ftFloat:
    case ftCurrency:
    case ftLargeint:
        S = Field->AsString();
        return true;
    case ftBoolean:
        S = Field->AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
        return true;
    case ftDate:
        S = QuotedSQLStr(DateToString(Field->AsDateTime()));
        return true;
    case ftTime:
        S = QuotedSQLStr(TimeToString(Field->AsDateTime()));
        return true;
    case ftDateTime:
        S = QuotedSQLStr(DateTimeToString(Field->AsDateTime()));
        return true;
    case ftBlob:
    case ftGraphic:
        S = EncodeBinary(Field->AsBytes());
        return true;
    case ftGuid:
        GetGUIDFieldAsString(Field, true, S);
        return true;
    default:
        return false;
    }
}

bool IsRenamedField(TDataSet* DataSet, TField* Field) {
    if (Field->FieldNo() <= 0 || Field->FieldNo() > DataSet->FieldDefs().Count())
        return false;
    const auto* def = dynamic_cast<const QNDatabase::TQNFieldDef*>(
        DataSet->FieldDefs().Items(Field->FieldNo() - 1));
    return def != nullptr && !def->OriginalFieldName.isEmpty() &&
           def->OriginalFieldName != Field->FieldName();
}

QString FixSQLiteFilterExpression(const QString& FilterExpression, TDataSet* DataSet) {
    QStringList excluded;
    for (const auto& field : DataSet->Fields()) {
        const TFieldType type = field->DataType();
        if (IsDateType(type) || type == ftGuid || IsRenamedField(DataSet, field.get()))
            excluded.append(field->FieldName());
    }
    return FixFilterExpression(FilterExpression, excluded);
}

// --- type mappings ---

void ResetTypeMappings(TQNTypeMappings& Mappings) {
    static const struct {
        const char* names;
        TFieldType type;
    } groups[] = {
        {"INTEGER,INT,SMALLINT,TINYINT,WORD", ftLargeint},
        {"DEC,DECIMAL,DOUBLE,DOUBLE PRECISION,FLOAT,NUMERIC,NUMBER,REAL", ftFloat},
        {"BIGINT,LARGEINT,INT64", ftLargeint},
        {"GUID,UNIQUEIDENTIFIER", ftGuid},
        {"CHAR,VARCHAR,VARCHAR2,TEXT,DATETEXT,NCHAR,NVARCHAR,NVARCHAR2,NTEXT", ftWideString},
        {"CLOB,MEMO", ftWideMemo},
        {"CURRENCY,MONEY,SMALLMONEY", ftCurrency},
        {"BLOB,BLOB_TEXT,RAW,BINARY,VARBINARY", ftBlob},
        {"DATE", ftDate},
        {"TIME", ftTime},
        {"DATETIME,TIMESTAMP", ftDateTime},
        {"BOOLEAN,BOOL", ftBoolean},
        {"GRAPHIC,IMAGE,PICTURE,PHOTO", ftGraphic},
    };
    Mappings.Clear();
    for (const auto& group : groups)
        for (const QString& name : QString::fromLatin1(group.names).split(QLatin1Char(',')))
            Mappings.AddTypeMapping(name, group.type);
    Mappings.Sort();
}

TQNTypeMappings& DefaultTypeMappings() {
    static TQNTypeMappings mappings = [] {
        TQNTypeMappings m;
        ResetTypeMappings(m);
        return m;
    }();
    return mappings;
}
