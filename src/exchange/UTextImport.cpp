#include "exchange/UTextImport.h"

#include "exchange/UDelimitedDetect.h"
#include "platform/db/DataSet.h"
#include "platform/db/Params.h"
#include "quenta/core/QNData.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteStatement.h"

#include <QIODevice>

#include <algorithm>
#include <limits>

namespace {

// Records between two progress messages.
constexpr qint64 ProgressInterval = 1024;

QString LineMessage(qint64 line, const QString& message) {
    return QStringLiteral("Line %1: %2").arg(QString::number(line), message);
}

// Whether an error is about the database rather than the values of a line (a full disk,
// another connection's lock, a damaged file...): it names no line, and skipping the line
// would not help the next one.
bool IsDatabaseError(const Exception& error) {
    const auto* engine = dynamic_cast<const ESQLiteException*>(&error);
    if (!engine)
        return false;
    bool known = false;
    const int code = engine->param(QStringLiteral("ErrorCode")).toInt(&known) & 0xFF;
    return known && code != SQLITE_CONSTRAINT && code != SQLITE_MISMATCH && code != SQLITE_TOOBIG;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The bytes of a well-formed blob literal.
void DecodeBlobLiteral(QStringView text, QByteArray& bytes) {
    const QStringView digits = text.sliced(2, text.size() - 3);
    bytes.resize(digits.size() / 2);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] =
            char(HexDigit(digits[2 * i].unicode()) << 4 | HexDigit(digits[2 * i + 1].unicode()));
}

bool IsTrueOrFalse(QStringView text) {
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

bool HoldsLineBreakOrNul(QStringView text) {
    for (const char16_t *p = text.utf16(), *end = p + text.size(); p < end; ++p)
        if (*p <= u'\r' && (*p == u'\r' || *p == u'\n' || *p == 0))
            return true;
    return false;
}

// Names compared as SQLite compares identifiers: letter case ignored for ASCII only.
bool SameSQLiteName(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x += 32;
        if (y >= u'A' && y <= u'Z')
            y += 32;
        if (x != y)
            return false;
    }
    return true;
}

qsizetype IndexOfSQLiteName(const QStringList& names, const QString& name) {
    for (qsizetype i = 0; i < names.size(); ++i)
        if (SameSQLiteName(names[i], name))
            return i;
    return -1;
}

bool IsRowIDName(const QString& name) {
    for (const char* alias : {"rowid", "oid", "_rowid_"})
        if (SameSQLiteName(name, QLatin1String(alias)))
            return true;
    return false;
}

// The names of a first line checked against the columns of the destination: each names one
// column, and no column twice (an INSERT would keep only one of two values).
void CheckColumnNames(const QStringList& fields, const QStringList& columns) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString& name = fields[i];
        for (qsizetype j = 0; j < i; ++j)
            if (SameSQLiteName(fields[j], name))
                throw Exception(
                    QStringLiteral("The column name \"%1\" appears more than once.").arg(name));
        if (IndexOfSQLiteName(columns, name) >= 0)
            continue;
        if (IsRowIDName(name))
            throw Exception(QStringLiteral("The column \"%1\" names the row id, which the table "
                                           "has no column for.")
                                .arg(name));
        throw Exception(QStringLiteral("The table has no column \"%1\".").arg(name));
    }
}

// "insert into t(a, b) values(?, ?)" with every name quoted as a raw name, with as many rows
// of parameters as asked.
QString InsertSQL(const TObjectName& table, const QStringList& fields, qsizetype rows = 1) {
    QString columns, values;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            columns += QStringLiteral(", ");
            values += QStringLiteral(", ");
        }
        columns += QuoteRawIdentifier(fields[i]);
        values += QLatin1Char('?');
    }
    QString sql = QStringLiteral("insert into ") + table.Quoted() + QLatin1Char('(') + columns +
                  QStringLiteral(") values(") + values + QLatin1Char(')');
    for (qsizetype row = 1; row < rows; ++row)
        sql += QStringLiteral(", (") + values + QLatin1Char(')');
    return sql;
}

// Rows per grouped INSERT: the engine's cost per statement run is spread over them. The
// parameters stay within the smallest limit an engine may have.
constexpr qsizetype GroupRows = 32;
constexpr qsizetype MaxGroupParameters = 999;
// The longest record (in UTF-16 units, at most three bytes each) that goes into a group.
constexpr qsizetype MaxGroupedRecordLength = 65536;

// Whether a column of the declared type converts number-like text to a number, by the
// engine's own rules for a column's affinity (INTEGER, REAL or NUMERIC, not TEXT or BLOB).
bool HasNumericAffinity(const QString& declaredType) {
    const QString type = declaredType.toUpper();
    if (type.contains(QLatin1String("INT")))
        return true;
    if (type.isEmpty() || type.contains(QLatin1String("CHAR")) ||
        type.contains(QLatin1String("CLOB")) || type.contains(QLatin1String("TEXT")) ||
        type.contains(QLatin1String("BLOB")))
        return false;
    return true; // REAL or NUMERIC
}

// A whole number written as the engine writes it (no sign but a leading minus, no leading
// zero, no blanks) and short enough to be exact in any numeric column: the engine would store
// that text as this number, so it can be bound as the number and spare the conversion.
bool ReadPlainInteger(QStringView text, qint64& value) {
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    const bool negative = p < end && *p == u'-';
    if (negative)
        ++p;
    const qsizetype digits = end - p;
    if (digits == 0 || digits > 18 || (*p == u'0' && (digits > 1 || negative)))
        return false;
    qint64 result = 0;
    for (; p < end; ++p) {
        if (*p < u'0' || *p > u'9')
            return false;
        result = result * 10 + (*p - u'0');
    }
    value = negative ? -result : result;
    return true;
}

QString TooManyValues(qsizetype values, qsizetype columns) {
    return QStringLiteral("The line has %1 values for %2 columns.")
        .arg(QString::number(values), QString::number(columns));
}

QString MissingValues(qsizetype values, qsizetype columns) {
    return QStringLiteral("The line has %1 values for %2 columns; the missing ones were imported "
                          "as NULL.")
        .arg(QString::number(values), QString::number(columns));
}

QString NotANumber(QStringView text, const QString& field) {
    return QStringLiteral("'%1' is not a valid number for the field '%2'.")
        .arg(text.toString(), field);
}

QString RowsMessage(qint64 imported, qint64 skipped) {
    return QStringLiteral("%1 rows imported, %2 rows skipped")
        .arg(QString::number(imported), QString::number(skipped));
}

void Rewind(QIODevice* stream) {
    if (!stream->isSequential() && stream->pos() != 0 && !stream->seek(0))
        throw Exception(QStringLiteral("Cannot read the text: %1").arg(stream->errorString()));
}

QStringList VisibleFieldNames(const TDataSet* dataSet) {
    QStringList names;
    for (const auto& field : dataSet->Fields())
        if (field->Visible())
            names << field->FieldName();
    return names;
}

} // namespace

QString DefaultFieldName(qsizetype Column) {
    return QStringLiteral("Field_%1").arg(Column);
}

bool IsBlobLiteral(QStringView Text) {
    if (Text.size() < 3 || (Text[0] != QLatin1Char('x') && Text[0] != QLatin1Char('X')) ||
        Text[1] != QLatin1Char('\'') || Text.back() != QLatin1Char('\'') || Text.size() % 2 == 0)
        return false;
    for (qsizetype i = 2; i < Text.size() - 1; ++i)
        if (HexDigit(Text[i].unicode()) < 0)
            return false;
    return true;
}

// --- destinations ---

void TTextImportDestDataSet::CheckFields(const QStringList& Fields) {
    // Columns without a field of their name are left out; a name twice would fill one field
    // twice.
    for (qsizetype i = 0; i < Fields.size(); ++i)
        for (qsizetype j = 0; j < i; ++j)
            if (Fields[j].compare(Fields[i], Qt::CaseInsensitive) == 0)
                throw Exception(QStringLiteral("The column name \"%1\" appears more than once.")
                                    .arg(Fields[i]));
}

void TTextImportDestDataSet::InsertRecord(const QStringList& Fields, const TTextRecord& Values) {
    FDataSet->Append();
    try {
        const qsizetype count = std::min<qsizetype>(Fields.size(), Values.Count());
        for (qsizetype i = 0; i < count; ++i) {
            TField* field = FDataSet->FindField(Fields[i]);
            if (field == nullptr)
                continue;
            if (Values.IsNull(i)) {
                field->SetValue(Variant::null());
                continue;
            }
            const QStringView text = Values.Value(i);
            const bool numeric = field->DataType() == ftFloat || field->DataType() == ftBoolean ||
                                 IsIntegerType(field->DataType());
            // Numbers and truth values are read as field detection reads them, which passes
            // over empty values: a number field holds no empty text.
            if (numeric && text.isEmpty()) {
                field->SetValue(Variant::null());
            } else if (IsBlobFieldType(field->DataType()) && IsBlobLiteral(text)) {
                QByteArray bytes;
                DecodeBlobLiteral(text, bytes);
                field->SetAsBytes(bytes);
            } else if (field->DataType() == ftFloat) {
                double value = 0;
                if (!ReadFloat(text, value))
                    throw EConvertError(NotANumber(text, field->FieldName()));
                field->SetAsFloat(value);
            } else if (IsIntegerType(field->DataType())) {
                qint64 value = 0;
                if (!ReadInteger(text, value))
                    throw EConvertError(NotANumber(text, field->FieldName()));
                field->SetAsLargeInt(value);
            } else if (field->DataType() == ftBoolean && IsTrueOrFalse(text)) {
                field->SetAsBoolean(text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
            } else {
                field->SetValue(Variant(text.toString()));
            }
        }
        FDataSet->Post();
    } catch (...) {
        FDataSet->Cancel();
        throw;
    }
}

TTextImportDestSQL::TTextImportDestSQL(TDataSet* DataSet, const TObjectName& TableName,
                                       TSQLCallbackEvent OnCallback)
    : FDataSet(DataSet), FTableName(TableName), FOnCallback(std::move(OnCallback)),
      FParams(std::make_unique<TParams>()) {}

TTextImportDestSQL::~TTextImportDestSQL() = default;

void TTextImportDestSQL::CheckFields(const QStringList& Fields) {
    CheckColumnNames(Fields, VisibleFieldNames(FDataSet));
    FSQL = InsertSQL(FTableName, Fields);
    FParams->Clear();
    FBlobColumns.clear();
    for (const QString& name : Fields) {
        FParams->CreateParam(ftWideString, QString(), ptInput);
        const TField* field = FDataSet->FindField(name);
        FBlobColumns.push_back(field != nullptr && IsBlobFieldType(field->DataType()));
    }
}

void TTextImportDestSQL::InsertRecord(const QStringList& Fields, const TTextRecord& Values) {
    for (qsizetype i = 0; i < Fields.size(); ++i) {
        TParam* param = FParams->Items(int(i));
        if (i >= Values.Count() || Values.IsNull(i)) {
            param->SetAsString(QString());
            param->Clear();
            continue;
        }
        const QStringView text = Values.Value(i);
        if (FBlobColumns[size_t(i)] && IsBlobLiteral(text)) {
            QByteArray bytes;
            DecodeBlobLiteral(text, bytes);
            param->SetAsBytes(bytes);
        } else {
            param->SetAsString(text.toString());
        }
    }
    if (FOnCallback)
        FOnCallback(FSQL, FParams.get());
}

TTextImportDestSQLite::TTextImportDestSQLite(TQNSQLiteDatabase* Database,
                                             const TObjectName& TableName, bool OwnTable)
    : FDatabase(Database), FTableName(TableName), FOwnTable(OwnTable) {}

TTextImportDestSQLite::~TTextImportDestSQLite() = default;

QStringList TTextImportDestSQLite::TableColumns() {
    TFieldRecordArray fields;
    FDatabase->GetFields(FTableName.Text(), fields);
    QStringList names;
    for (const TFieldRecord& field : fields)
        names << field.FieldName;
    return names;
}

void TTextImportDestSQLite::CheckFields(const QStringList& Fields) {
    TFieldRecordArray columns;
    FDatabase->GetFields(FTableName.Text(), columns);
    if (columns.isEmpty())
        throw Exception(QStringLiteral("The table %1 does not exist.").arg(FTableName.Text()));
    QStringList names;
    for (const TFieldRecord& column : columns)
        names << column.FieldName;
    CheckColumnNames(Fields, names);
    FBlobColumns.clear();
    FNumberColumns.clear();
    for (const QString& name : Fields) {
        const TFieldRecord& column = columns[IndexOfSQLiteName(names, name)];
        FBlobColumns.push_back(IsBlobFieldType(column.DataType));
        FNumberColumns.push_back(FOwnTable && HasNumericAffinity(column.FullSQLType));
    }
    FStatement = std::make_unique<TSQLiteStatement>(FDatabase, InsertSQL(FTableName, Fields));
    FInTransaction = FDatabase->GetInTransaction();
    FGroupStatement.reset();
    FGroup.clear();
    FGrouped = 0;
    const qsizetype rows =
        Fields.isEmpty() ? 0 : std::min<qsizetype>(GroupRows, MaxGroupParameters / Fields.size());
    if (FOwnTable && rows > 1) {
        FGroupStatement =
            std::make_unique<TSQLiteStatement>(FDatabase, InsertSQL(FTableName, Fields, rows));
        FGroup.resize(size_t(rows));
    }
}

void TTextImportDestSQLite::BindRecord(TSQLiteStatement& Statement, int First, qsizetype Count,
                                       const TTextRecord& Values) {
    for (int i = 0; i < int(Count); ++i) {
        const int index = First + i + 1;
        if (i >= Values.Count() || Values.IsNull(i)) {
            Statement.BindNull(index);
            continue;
        }
        const QStringView text = Values.Value(i);
        qint64 number = 0;
        if (FBlobColumns[size_t(i)] && IsBlobLiteral(text)) {
            DecodeBlobLiteral(text, FBlob);
            Statement.BindBlob(index, FBlob);
        } else if (FNumberColumns[size_t(i)] && ReadPlainInteger(text, number)) {
            Statement.BindInt64(index, number);
        } else {
            Statement.BindText(index, text);
        }
    }
}

void TTextImportDestSQLite::Flush() {
    const size_t held = FGrouped;
    FGrouped = 0;
    for (size_t k = 0; k < held; ++k) {
        BindRecord(*FStatement, 0, qsizetype(FBlobColumns.size()), FGroup[k]);
        FStatement->Execute();
    }
}

void TTextImportDestSQLite::InsertRecord(const QStringList& Fields, const TTextRecord& Values) {
    // A large record goes alone (the ones held first), so that no group can hold a value the
    // engine finds too big, which would fail the group instead of the record's own line.
    if (FGroupStatement && Values.TextLength() <= MaxGroupedRecordLength) {
        FGroup[FGrouped++].Assign(Values);
        if (FGrouped < FGroup.size())
            return;
        FGrouped = 0;
        for (size_t k = 0; k < FGroup.size(); ++k)
            BindRecord(*FGroupStatement, int(k * FBlobColumns.size()), Fields.size(), FGroup[k]);
        FGroupStatement->Execute();
        return;
    }
    Flush();
    BindRecord(*FStatement, 0, Fields.size(), Values);
    FStatement->Execute();
}

bool TTextImportDestSQLite::CanSkipFailedRecord() {
    return !FInTransaction || FDatabase->GetInTransaction();
}

// --- TTextImporter ---

TTextImporter::TTextImporter() = default;
TTextImporter::~TTextImporter() = default;

std::unique_ptr<TTextParser>
TTextImporter::OpenParser(QIODevice* Stream, const TTextEncoding& Encoding, QChar Delimiter) {
    FStream = Stream;
    Rewind(Stream);
    return CreateTextParser(Stream, Encoding, Delimiter, FBlockSize);
}

qint64 TTextImporter::BytesRead() const {
    return FStream && FStream->isOpen() ? std::min(FStream->pos(), BytesTotal()) : 0;
}

qint64 TTextImporter::BytesTotal() const {
    return FStream && FStream->isOpen() && !FStream->isSequential() ? FStream->size() : 0;
}

void TTextImporter::Progress(const QString& Msg) {
    if (OnProgress)
        OnProgress(this, Msg, FCanceled);
}

void TTextImporter::AddError(const QString& Message) {
    ++FErrorCount;
    if (FErrors.size() < MaxErrors)
        FErrors << Message;
}

void TTextImporter::TestDataType(QStringView Text, TFieldInfo& FieldInfo) {
    FieldInfo.MaxLength = std::max(FieldInfo.MaxLength, Text.size());
    if (Text.isEmpty())
        return;
    TFieldTypes& types = FieldInfo.FieldTypes;
    // A column is blob only while every value is a blob literal; a literal is still text.
    if (types.Contains(ftBlob) && !IsBlobLiteral(Text))
        types.Exclude(ftBlob);
    if (types.Contains(ftBoolean) && !IsTrueOrFalse(Text))
        types.Exclude(ftBoolean);
    if (types.Contains(ftFloat) || types.Contains(ftLargeint)) {
        const TNumberKind kind = NumberKind(Text);
        if (kind == TNumberKind::None)
            types.Exclude(ftFloat);
        if (kind != TNumberKind::Integer)
            types.Exclude(ftLargeint);
    }
    if (types.Contains(ftWideString) && HoldsLineBreakOrNul(Text))
        types.Exclude(ftWideString);
    // Leading zeros keep the column textual.
    if (Text.size() > 1 && Text[0] == QLatin1Char('0') && !Text.contains(QLatin1Char('.'))) {
        types.Exclude(ftFloat);
        types.Exclude(ftLargeint);
    }
}

void TTextImporter::CreateStaticFields(TDataSet* DataSet, const TFieldInfoArray& FieldInfos) {
    DataSet->DisableControls();
    try {
        DataSet->Close();
        DataSet->FieldDefs().Clear();
        DataSet->Fields().Clear();
        for (const TFieldInfo& info : FieldInfos) {
            const TFieldTypes& types = info.FieldTypes;
            TFieldType type;
            int size = 0;
            if (types.Contains(ftWideString) && info.MaxLength == 0) {
                type = ftWideString;
                size = 50;
            } else if (types.Contains(ftString) && info.MaxLength == 0) {
                type = ftString;
                size = 50;
            } else if (types.Contains(ftBlob)) {
                type = ftBlob;
            } else if (types.Contains(ftBoolean)) {
                type = ftBoolean;
            } else if (types.Contains(ftLargeint)) {
                type = ftLargeint;
            } else if (types.Contains(ftFloat)) {
                type = ftFloat;
            } else if (types.Contains(ftWideString)) {
                type = ftWideString;
                size = int(std::min<qsizetype>(info.MaxLength, std::numeric_limits<int>::max()));
            } else if (types.Contains(ftString)) {
                type = ftString;
                size = int(std::min<qsizetype>(info.MaxLength, std::numeric_limits<int>::max()));
            } else if (types.Contains(ftWideMemo)) {
                type = ftWideMemo;
            } else {
                type = ftMemo;
            }
            if (DataSet->FindField(info.FieldName) != nullptr)
                throw Exception(
                    QStringLiteral("Error: duplicate field name: '%1'").arg(info.FieldName));
            std::unique_ptr<TField> field = DataSet->GetFieldClass(type)();
            field->SetFieldName(info.FieldName);
            field->SetDataType(type);
            if (field->HasSize())
                field->SetSize(size);
            field->SetFieldKind(fkData);
            DataSet->Fields().Add(std::move(field));
        }
    } catch (...) {
        DataSet->EnableControls();
        throw;
    }
    DataSet->EnableControls();
}

void TTextImporter::DetectFields(TDataSet* DataSet, QIODevice* Stream, bool AutoDetect,
                                 QChar Delimiter, const TTextEncoding& Encoding,
                                 bool HasFieldNames) {
    if (FCanceled)
        return;
    std::unique_ptr<TTextParser> parser = OpenParser(Stream, Encoding, Delimiter);
    TTextRecord& record = FRecord;
    if (!parser->ReadRecord(record))
        throw Exception(QStringLiteral("The text holds no values."));
    if (record.Failed())
        throw Exception(LineMessage(record.Line(), record.Error()));
    const TFieldTypes initial =
        AutoDetect ? TFieldTypes{ftBoolean, ftFloat, ftWideString, ftLargeint, ftWideMemo, ftBlob}
                   : TFieldTypes{ftWideMemo};
    TFieldInfoArray infos(size_t(record.Count()));
    for (qsizetype i = 0; i < record.Count(); ++i) {
        TFieldInfo& info = infos[size_t(i)];
        if (HasFieldNames)
            info.FieldName = record.Value(i).toString();
        // A column without a name gets the name of one that has none.
        if (info.FieldName.isEmpty())
            info.FieldName = DefaultFieldName(i + 1);
        info.FieldTypes = initial;
    }
    if (AutoDetect) {
        const auto test = [&] {
            const qsizetype count = std::min<qsizetype>(record.Count(), qsizetype(infos.size()));
            for (qsizetype i = 0; i < count; ++i)
                TestDataType(record.Value(i), infos[size_t(i)]);
        };
        if (!HasFieldNames)
            test();
        qint64 records = 1;
        while (parser->ReadRecord(record)) {
            ++records;
            // A malformed record tells nothing about the columns.
            if (!record.Failed())
                test();
            if (records % ProgressInterval == 0) {
                Progress(QStringLiteral("Detecting fields, %1 lines read").arg(records));
                if (FCanceled)
                    return;
            }
        }
    }
    CreateStaticFields(DataSet, infos);
}

void TTextImporter::LoadDataSet(TDataSet* DataSet, QIODevice* Stream, QChar Delimiter,
                                const TTextEncoding& Encoding, bool SkipFirstRow) {
    DataSet->Open();
    TTextImportDestDataSet destination(DataSet);
    InternalImport(VisibleFieldNames(DataSet), Stream, &destination, SkipFirstRow, Encoding,
                   Delimiter);
}

void TTextImporter::SQLImport(TDataSet* DataSet, QIODevice* Stream, const TObjectName& TableName,
                              QChar Delimiter, const TTextEncoding& Encoding, bool SkipFirstRow) {
    TTextImportDestSQL destination(DataSet, TableName, OnSQLCallback);
    InternalImport(VisibleFieldNames(DataSet), Stream, &destination, SkipFirstRow, Encoding,
                   Delimiter);
}

void TTextImporter::SQLImport(TQNSQLiteDatabase* Database, QIODevice* Stream,
                              const TObjectName& TableName, QChar Delimiter,
                              const TTextEncoding& Encoding, bool SkipFirstRow, bool OwnTable) {
    TTextImportDestSQLite destination(Database, TableName, OwnTable);
    InternalImport(destination.TableColumns(), Stream, &destination, SkipFirstRow, Encoding,
                   Delimiter);
}

void TTextImporter::InternalImport(QStringList Fields, QIODevice* Stream,
                                   TTextImportDest* Destination, bool SkipFirstRow,
                                   const TTextEncoding& Encoding, QChar Delimiter) {
    if (FCanceled)
        return;
    std::unique_ptr<TTextParser> parser = OpenParser(Stream, Encoding, Delimiter);
    TTextRecord& record = FRecord;
    qint64 headerLine = 0;
    if (SkipFirstRow && parser->ReadRecord(record)) {
        headerLine = record.Line();
        if (record.Failed())
            throw Exception(LineMessage(headerLine, record.Error()));
        Fields.clear();
        for (qsizetype i = 0; i < record.Count(); ++i) {
            const QString name = record.Value(i).toString();
            Fields << (name.isEmpty() ? DefaultFieldName(i + 1) : name);
        }
    }
    // Names that cannot be imported into stop the work before anything is written.
    try {
        Destination->CheckFields(Fields);
    } catch (Exception& e) {
        if (headerLine > 0 && !IsDatabaseError(e))
            e.setMessage(LineMessage(headerLine, e.message()));
        throw;
    }
    const qsizetype columns = Fields.size();
    while (!FCanceled && parser->ReadRecord(record)) {
        try {
            if (record.Failed())
                throw ETextParserError(record.Error());
            if (record.Count() > columns)
                throw Exception(TooManyValues(record.Count(), columns));
            Destination->InsertRecord(Fields, record);
            ++FRowsImported;
            if (record.Count() < columns)
                AddError(LineMessage(record.Line(), MissingValues(record.Count(), columns)));
        } catch (Exception& e) {
            if (IsDatabaseError(e))
                throw;
            const QString message = LineMessage(record.Line(), e.message());
            if (!FIgnoreErrors || !Destination->CanSkipFailedRecord()) {
                e.setMessage(message);
                throw;
            }
            AddError(message);
            ++FRowsSkipped;
        }
        if ((FRowsImported + FRowsSkipped) % ProgressInterval == 0)
            Progress(RowsMessage(FRowsImported, FRowsSkipped));
    }
    if (!FCanceled)
        Destination->Flush();
    Progress(RowsMessage(FRowsImported, FRowsSkipped));
}

// --- TextStreamToMemDataSet ---

int TextStreamToMemDataSet(TQNMemDataSet* DataSet, QIODevice* Stream, const TTextEncoding& Encoding,
                           QChar Delimiter) {
    DataSet->Close();
    TTextImporter importer;
    DataSet->FieldDefs().Clear();
    DataSet->Fields().Clear();
    try {
        importer.DetectFields(DataSet, Stream, true, Delimiter, Encoding, true);
        DataSet->Open();
        importer.LoadDataSet(DataSet, Stream, Delimiter, Encoding, true);
        DataSet->First();
    } catch (...) {
        if (DataSet->Active())
            DataSet->Cancel();
        throw;
    }
    return 0;
}
