/*
 * Runs an ODBC statement as a forward-only, read-only dataset, and adapts the owned ODBC
 * connection to the base database interface. TADODataSet::Execute creates a TODBCStatement, and
 * GetRecord copies one fetched row at a time into TRow buffers. FFetched counts the rows read
 * since the last Execute and FEnd marks the end of the result; together they stand in for
 * positioning and bookmarks. The dataset's statement exists only while the cursor is open.
 * TADODatabase passes connect, disconnect and transaction calls straight to its TODBCConnection,
 * and the write operations shown here raise errors.
 */
#include "quenta/ado/UADODatabase.h"

#include "platform/db/Exceptions.h"
#include "platform/db/FieldBuffers.h"

#include <QBuffer>

// --- dataset ---

struct TADODataSet::TRow : TRecordBuffer {
    // One value per result column in column order; index i holds the field whose FieldNo is i + 1.
    std::vector<TODBCValue> Values;
    // The 1-based ordinal of the row since the last Execute, or 0 for a buffer that holds no
    // fetched row; it also serves as the bookmark.
    qint64 Number = 0;
    TBookmarkFlag Flag = bfCurrent;
};

TADODataSet::TADODataSet(TODBCConnection& connection, QObject* owner)
    : TDataSet(owner), FConnection(connection) {}

// Close can raise on an ODBC failure, and that exception must not escape a destructor.
TADODataSet::~TADODataSet() {
    try {
        Close();
    } catch (...) {
    }
}

// Changing the text while the dataset is open would leave FStatement running a different command
// than FCommandText.
void TADODataSet::SetCommandText(const QString& value) {
    if (Active())
        DatabaseError(QStringLiteral("Cannot change the command of an open dataset"));
    FCommandText = value;
}

// The new statement is fully executed before it replaces FStatement, so a failing Execute leaves
// the previous statement and counters untouched. For example, a table command "T" runs "select *
// from T", with the text appended as is.
void TADODataSet::Execute() {
    if (FCommandText.trimmed().isEmpty())
        DatabaseError(QStringLiteral("No command text"));
    auto statement = std::make_unique<TODBCStatement>(FConnection);
    statement->Execute(FTableDirect ? QStringLiteral("select * from ") + FCommandText
                                    : FCommandText);
    FStatement = std::move(statement);
    FFetched = 0;
    FEnd = false;
}

// When no cursor is open, the statement is run only to describe its columns and is then dropped.
// Integer columns become ftLargeint, Real columns ftFloat and Blob columns ftBlob; Text and
// anything else become ftWideMemo, with size 0 and not required.
void TADODataSet::InternalInitFieldDefs() {
    FieldDefs().Clear();
    const bool wasOpen = FStatement != nullptr;
    if (!wasOpen)
        Execute();
    for (int i = 0; i < FStatement->ColumnCount(); ++i) {
        const TODBCColumn& column = FStatement->Column(i);
        TFieldType type = ftWideMemo;
        switch (column.Kind) {
        case TODBCValueKind::Integer:
            type = ftLargeint;
            break;
        case TODBCValueKind::Real:
            type = ftFloat;
            break;
        case TODBCValueKind::Blob:
            type = ftBlob;
            break;
        default:
            break;
        }
        QString name = column.Name;
        // Field names must be unique; a result may repeat a column name.
        for (int n = 1; FieldDefs().IndexOf(name) >= 0; ++n)
            name = column.Name + QLatin1Char('_') + QString::number(n);
        FieldDefs().Add(name, type, 0, false);
    }
    if (!wasOpen)
        FStatement.reset();
}

// Executing first means that, if InternalInitFieldDefs runs during UpdateFieldDefs, it sees an
// open statement and describes it instead of running the query a second time.
void TADODataSet::InternalOpen() {
    Execute();
    UpdateFieldDefs();
    if (DefaultFields())
        CreateFields();
    BindFields(true);
}

void TADODataSet::InternalClose() {
    // Fields are unbound before the statement goes, so no field is left reading a dropped result.
    BindFields(false);
    if (DefaultFields())
        DestroyFields();
    FStatement.reset();
    FFetched = 0;
    FEnd = false;
}

std::unique_ptr<TRecordBuffer> TADODataSet::AllocRecordBuffer() {
    auto row = std::make_unique<TRow>();
    row->Values.resize(size_t(FieldCount()));
    return row;
}

// gmCurrent can only confirm a buffer that already holds the last fetched row. For example, after
// three fetches (FFetched = 3), a buffer with Number 3 gives grOK and one with Number 2 gives
// grError.
TGetResult TADODataSet::GetRecord(TRecordBuffer* buffer, TGetMode mode, bool doCheck) {
    auto* row = static_cast<TRow*>(buffer);
    switch (mode) {
    case gmPrior:
        // Forward-only: nothing lies behind the rows already read.
        return grBOF;
    case gmCurrent:
        if (FFetched == 0 || FEnd) {
            if (doCheck)
                DatabaseError(QString::fromLatin1(dbmsg::RecordNotFound));
            return grError;
        }
        // The buffer ring keeps the current row's values; the statement cannot read it again.
        return row->Number == FFetched ? grOK : grError;
    case gmNext:
        break;
    }
    // Once FEnd is set, Fetch is not called again until Execute clears it.
    if (FEnd || !FStatement->Fetch()) {
        FEnd = true;
        return grEOF;
    }
    row->Values.resize(size_t(FStatement->ColumnCount()));
    for (int i = 0; i < FStatement->ColumnCount(); ++i)
        FStatement->GetValue(i, row->Values[size_t(i)]);
    // The pre-increment gives the first row Number 1, which keeps 0 free to mean no row.
    row->Number = ++FFetched;
    row->Flag = bfCurrent;
    GetCalcFields(buffer);
    return grOK;
}

void TADODataSet::InternalFirst() {
    // A forward-only statement starts again from its first row.
    if (FFetched > 0 || FEnd)
        Execute();
}

void TADODataSet::InternalLast() {
    DatabaseError(QStringLiteral("Operation not allowed on a unidirectional dataset"));
}

void TADODataSet::InternalInitRecord(TRecordBuffer* buffer) {
    auto* row = static_cast<TRow*>(buffer);
    // Every value is reset to the Null kind, so an initialised row reads as all nulls.
    row->Values.assign(size_t(FieldCount()), TODBCValue());
    row->Number = 0;
}

TBookmarkFlag TADODataSet::GetBookmarkFlag(TRecordBuffer* buffer) {
    return static_cast<TRow*>(buffer)->Flag;
}

void TADODataSet::SetBookmarkFlag(TRecordBuffer* buffer, TBookmarkFlag flag) {
    static_cast<TRow*>(buffer)->Flag = flag;
}

TBookmark TADODataSet::GetBookmarkData(TRecordBuffer* buffer) {
    return ValueToBuffer<qint64>(static_cast<TRow*>(buffer)->Number);
}

void TADODataSet::SetBookmarkData(TRecordBuffer* buffer, const TBookmark& data) {
    static_cast<TRow*>(buffer)->Number = BufferToValue<qint64>(data);
}

// Only the last fetched row can be reached, because the statement cannot seek; any other bookmark
// raises.
void TADODataSet::InternalGotoBookmark(const TBookmark& bookmark) {
    if (BufferToValue<qint64>(bookmark) != FFetched)
        DatabaseError(QStringLiteral("Operation not allowed on a unidirectional dataset"));
}

void TADODataSet::InternalSetToRecord(TRecordBuffer* buffer) {
    InternalGotoBookmark(GetBookmarkData(buffer));
}

void TADODataSet::InternalDelete() {
    DatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
}

const TADODataSet::TRow* TADODataSet::CurrentRow() const {
    // While calculated fields are computed, the calc buffer is the row; with no buffers in use
    // there is no current row.
    if (State() == dsCalcFields)
        return static_cast<const TRow*>(CalcBuffer());
    if (BuffersInUse() == 0)
        return nullptr;
    return static_cast<const TRow*>(ActiveBuffer());
}

bool TADODataSet::GetFieldData(TField* field, QByteArray* buffer) {
    const TRow* row = CurrentRow();
    // Returns false for a null value, when there is no row, and for field numbers outside 1 to the
    // number of values.
    if (!row || field->FieldNo() < 1 || field->FieldNo() > int(row->Values.size()))
        return false;
    const TODBCValue& value = row->Values[size_t(field->FieldNo() - 1)];
    switch (value.Kind) {
    case TODBCValueKind::Null:
        return false;
    // Integer and real values go out as the raw bytes of a qint64 or a double. Text keeps its
    // UTF-16 code units and blobs keep their bytes.
    case TODBCValueKind::Integer:
        if (buffer)
            *buffer = ValueToBuffer<qint64>(value.Integer);
        return true;
    case TODBCValueKind::Real:
        if (buffer)
            *buffer = ValueToBuffer<double>(value.Real);
        return true;
    default:
        if (buffer)
            *buffer = value.Bytes;
        return true;
    }
}

void TADODataSet::SetFieldData(TField*, const QByteArray*) {
    DatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
}

std::unique_ptr<QIODevice> TADODataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    if (mode != bmRead)
        DatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    auto stream = std::make_unique<QBuffer>();
    QByteArray data;
    // A null value leaves data empty, so the stream then reads nothing.
    GetFieldData(field, &data);
    stream->setData(data);
    stream->open(QIODevice::ReadOnly);
    return stream;
}

// --- database ---

TADODatabase::TADODatabase(QObject* owner)
    : TBaseDatabase(owner), FConnection(std::make_unique<TODBCConnection>()) {}

TADODatabase::~TADODatabase() {
    try {
        Close();
    } catch (...) {
    }
}

bool TADODatabase::GetConnected() {
    return FConnection->Connected();
}

void TADODatabase::DoConnect() {
    FConnection->Open();
}

void TADODatabase::DoDisconnect() {
    FConnection->Close();
}

bool TADODatabase::GetInTransaction() {
    return FConnection->InTransaction();
}

void TADODatabase::BeginTransaction() {
    FConnection->BeginTransaction();
}

void TADODatabase::Commit() {
    FConnection->Commit();
}

void TADODatabase::Rollback() {
    FConnection->Rollback();
}

bool TADODatabase::TableExists(const QString&) {
    return false;
}

void TADODatabase::InsertCurrentRecord(TQNDataSet*, const QString&, bool) {
    throw Exception(QStringLiteral("Rows cannot be written to an ODBC data source."));
}

std::unique_ptr<TDataSet> TADODatabase::OpenTable(const QString& tableName) {
    // The table name becomes the command of a table-direct dataset, giving "select * from <name>";
    // the caller owns the result.
    auto dataSet = std::make_unique<TADODataSet>(*FConnection);
    dataSet->SetTableDirect(true);
    dataSet->SetCommandText(tableName);
    return dataSet;
}

std::unique_ptr<TDataSet> TADODatabase::CreateQuery() {
    return std::make_unique<TADODataSet>(*FConnection);
}

void TADODatabase::SetSQL(TDataSet* query, const QString& sql) {
    auto* dataSet = dynamic_cast<TADODataSet*>(query);
    if (!dataSet)
        throw Exception(QStringLiteral("The query does not belong to an ODBC data source."));
    // TableDirect is switched off first so that the SQL is run verbatim; SetCommandText raises if
    // the dataset is open.
    dataSet->SetTableDirect(false);
    dataSet->SetCommandText(sql);
}
