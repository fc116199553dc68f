/*
 * Loads the ODBC driver manager on first use and wraps its C handles in a connection class and a
 * statement class. It also maps SQL types, reads diagnostics, lists data sources and drivers, and
 * parses and expands FILEDSN connection strings. Every call into the manager goes through Odbc(),
 * which throws if the library could not be bound. TODBCConnection owns an environment handle and a
 * connection handle: Open must succeed before transactions or info queries, and Close frees both.
 * TODBCStatement runs a query or catalog call, Describe caches column metadata, then Fetch moves
 * to each row and the Get methods read its columns.
 */
#include "quenta/ado/ODBCHandles.h"

#include "platform/db/Exceptions.h"
#include "platform/system/DelayLoad.h"

#include <sqlucode.h>

#include <QFile>

#include <cstring>

// The casts between QChar, char16_t and SQLWCHAR in the helpers below rely on this size match.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC's wide characters are UTF-16");

namespace {

// The driver manager's entry points, bound when the first ODBC environment is made: a start
// that reaches no external data source never loads the manager.
struct TOdbcLibrary {
    decltype(&::SQLAllocHandle) SQLAllocHandle = nullptr;
    decltype(&::SQLBindParameter) SQLBindParameter = nullptr;
    decltype(&::SQLColumnsW) SQLColumnsW = nullptr;
    decltype(&::SQLDataSourcesW) SQLDataSourcesW = nullptr;
    decltype(&::SQLDescribeColW) SQLDescribeColW = nullptr;
    decltype(&::SQLDisconnect) SQLDisconnect = nullptr;
    decltype(&::SQLDriverConnectW) SQLDriverConnectW = nullptr;
    decltype(&::SQLDriversW) SQLDriversW = nullptr;
    decltype(&::SQLEndTran) SQLEndTran = nullptr;
    decltype(&::SQLExecDirectW) SQLExecDirectW = nullptr;
    decltype(&::SQLFetch) SQLFetch = nullptr;
    decltype(&::SQLFreeHandle) SQLFreeHandle = nullptr;
    decltype(&::SQLFreeStmt) SQLFreeStmt = nullptr;
    decltype(&::SQLGetData) SQLGetData = nullptr;
    decltype(&::SQLGetDiagRecW) SQLGetDiagRecW = nullptr;
    decltype(&::SQLGetInfoW) SQLGetInfoW = nullptr;
    decltype(&::SQLNumResultCols) SQLNumResultCols = nullptr;
    decltype(&::SQLPrimaryKeysW) SQLPrimaryKeysW = nullptr;
    decltype(&::SQLSetConnectAttrW) SQLSetConnectAttrW = nullptr;
    decltype(&::SQLSetEnvAttr) SQLSetEnvAttr = nullptr;
    decltype(&::SQLStatisticsW) SQLStatisticsW = nullptr;
    decltype(&::SQLTablesW) SQLTablesW = nullptr;
};

// The && chain stops at the first entry point that cannot be bound and returns false.
bool BindAll(TDelayLoadedLibrary& library, TOdbcLibrary& api) {
    return TAVREL_BIND_ENTRY(library, api, SQLAllocHandle) &&
           TAVREL_BIND_ENTRY(library, api, SQLBindParameter) &&
           TAVREL_BIND_ENTRY(library, api, SQLColumnsW) &&
           TAVREL_BIND_ENTRY(library, api, SQLDataSourcesW) &&
           TAVREL_BIND_ENTRY(library, api, SQLDescribeColW) &&
           TAVREL_BIND_ENTRY(library, api, SQLDisconnect) &&
           TAVREL_BIND_ENTRY(library, api, SQLDriverConnectW) &&
           TAVREL_BIND_ENTRY(library, api, SQLDriversW) &&
           TAVREL_BIND_ENTRY(library, api, SQLEndTran) &&
           TAVREL_BIND_ENTRY(library, api, SQLExecDirectW) &&
           TAVREL_BIND_ENTRY(library, api, SQLFetch) &&
           TAVREL_BIND_ENTRY(library, api, SQLFreeHandle) &&
           TAVREL_BIND_ENTRY(library, api, SQLFreeStmt) &&
           TAVREL_BIND_ENTRY(library, api, SQLGetData) &&
           TAVREL_BIND_ENTRY(library, api, SQLGetDiagRecW) &&
           TAVREL_BIND_ENTRY(library, api, SQLGetInfoW) &&
           TAVREL_BIND_ENTRY(library, api, SQLNumResultCols) &&
           TAVREL_BIND_ENTRY(library, api, SQLPrimaryKeysW) &&
           TAVREL_BIND_ENTRY(library, api, SQLSetConnectAttrW) &&
           TAVREL_BIND_ENTRY(library, api, SQLSetEnvAttr) &&
           TAVREL_BIND_ENTRY(library, api, SQLStatisticsW) &&
           TAVREL_BIND_ENTRY(library, api, SQLTablesW);
}

// The function-local static is built once, so a failed load stays failed and every later call
// throws again with the same error text.
const TOdbcLibrary& Odbc() {
    static const TDelayLoadedApi<TOdbcLibrary> library("libodbc.so.2", BindAll);
    if (!library.Entries())
        throw Exception(
            QStringLiteral("The ODBC driver manager libodbc.so.2 could not be loaded: %1")
                .arg(library.ErrorText()));
    return *library.Entries();
}

// Both overloads view the string's own buffer; the pointer stays valid only while that string
// lives and is not resized.
const SQLWCHAR* W(const std::u16string& text) {
    return reinterpret_cast<const SQLWCHAR*>(text.c_str());
}
SQLWCHAR* W(std::u16string& text) {
    return reinterpret_cast<SQLWCHAR*>(text.data());
}
std::u16string U16(const QString& text) {
    // Copies the UTF-16 code units; the length counts code units, not characters.
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}
// chars counts SQLWCHAR units, not bytes.
QString FromW(const SQLWCHAR* text, qsizetype chars) {
    return QString(reinterpret_cast<const QChar*>(text), chars);
}

SQLHENV NewEnvironment() {
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(Odbc().SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw Exception(QStringLiteral("The ODBC driver manager could not be initialised."));
    // Asks for ODBC 3 behaviour; the result of this call is not checked.
    Odbc().SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return env;
}

// list has the SQLDataSourcesW/SQLDriversW signature. It is called with SQL_FETCH_FIRST and then
// SQL_FETCH_NEXT until it stops succeeding, normally with SQL_NO_DATA after the last entry. The
// listing uses its own environment, which is freed before returning.
template <typename List>
std::vector<TODBCSourceEntry> ListEntries(List list) {
    SQLHENV env = NewEnvironment();
    std::vector<TODBCSourceEntry> entries;
    SQLWCHAR name[1024];
    SQLWCHAR description[1024];
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (
        SQL_SUCCEEDED(list(env, direction, name, SQLSMALLINT(std::size(name)), &nameLength,
                           description, SQLSMALLINT(std::size(description)), &descriptionLength))) {
        // Reported lengths give the full text even when the buffer truncated it, so they are
        // clamped to the 1023 characters that fit before the terminator; a 1500-character name
        // yields its first 1023.
        const auto clamp = [](SQLSMALLINT n) { return qsizetype(std::min<SQLSMALLINT>(n, 1023)); };
        entries.push_back(
            {FromW(name, clamp(nameLength)), FromW(description, clamp(descriptionLength))});
        direction = SQL_FETCH_NEXT;
    }
    Odbc().SQLFreeHandle(SQL_HANDLE_ENV, env);
    return entries;
}

} // namespace

TFieldType ODBCTypeToFieldType(SQLSMALLINT sqlType) {
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
        return ftString;
    case SQL_LONGVARCHAR:
        return ftMemo;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        return ftWideString;
    case SQL_WLONGVARCHAR:
        return ftWideMemo;
    case SQL_BIT:
        return ftBoolean;
    case SQL_TINYINT:
    case SQL_SMALLINT:
        return ftSmallint;
    case SQL_INTEGER:
        return ftInteger;
    case SQL_BIGINT:
        return ftLargeint;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return ftFloat;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return ftBCD;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return ftDate;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return ftTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return ftDateTime;
    case SQL_BINARY:
    case SQL_VARBINARY:
        return ftVarBytes;
    case SQL_LONGVARBINARY:
        return ftBlob;
    case SQL_GUID:
        return ftGuid;
    default:
        return ftUnknown;
    }
}

bool ODBCTypeHasLength(SQLSMALLINT sqlType) {
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return true;
    default:
        return false;
    }
}

// Chooses how GetValue fetches a column. BIT and the integer types come as 64-bit integers,
// floating types as double and binary types as bytes. Everything else, including DECIMAL, dates
// and GUID, comes as wide text.
TODBCValueKind ODBCValueKindOf(SQLSMALLINT sqlType) {
    switch (sqlType) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return TODBCValueKind::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return TODBCValueKind::Real;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return TODBCValueKind::Blob;
    default:
        return TODBCValueKind::Text;
    }
}

// Reads diagnostic records starting at 1, at most 10, and stops at the first call that fails,
// which is normally SQL_NO_DATA after the last record. Each record becomes "message (state)" with
// the five-character SQLSTATE, and the records are joined by newlines. For example, context
// "Connection" and one record give "Connection: <message> (HY000)".
QString ODBCDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, const QString& context) {
    QStringList parts;
    SQLWCHAR state[6];
    SQLWCHAR text[1024];
    SQLINTEGER nativeError = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT record = 1; record <= 10; ++record) {
        const SQLRETURN rc = Odbc().SQLGetDiagRecW(handleType, handle, record, state, &nativeError,
                                                   text, SQLSMALLINT(std::size(text)), &length);
        if (!SQL_SUCCEEDED(rc))
            break;
        // The returned length may exceed the buffer when the message was truncated, hence the
        // clamp to 1023.
        const QString message = FromW(text, std::min<qsizetype>(length, 1023)).trimmed();
        parts << QStringLiteral("%1 (%2)").arg(message, FromW(state, 5));
    }
    if (parts.isEmpty())
        parts << QStringLiteral("unknown ODBC error");
    return context.isEmpty() ? parts.join(QLatin1Char('\n'))
                             : context + QStringLiteral(": ") + parts.join(QLatin1Char('\n'));
}

// --- connection ---

TODBCConnection::TODBCConnection() = default;

// Close may throw, and an exception must not leave a destructor.
TODBCConnection::~TODBCConnection() {
    try {
        Close();
    } catch (...) {
    }
}

// Open does nothing when already connected. After Close it starts with a fresh environment,
// because Close frees that too.
void TODBCConnection::Open() {
    if (FConnected)
        return;
    if (FEnv == SQL_NULL_HENV)
        FEnv = NewEnvironment();
    // On failure the environment stays in FEnv and is reused by the next Open or freed by Close.
    if (!SQL_SUCCEEDED(Odbc().SQLAllocHandle(SQL_HANDLE_DBC, FEnv, &FDbc)))
        throw Exception(ODBCDiagnostics(SQL_HANDLE_ENV, FEnv, QStringLiteral("Connection")));
    // A negative LoginTimeout becomes 0; the result of setting it is not checked.
    Odbc().SQLSetConnectAttrW(FDbc, SQL_ATTR_LOGIN_TIMEOUT,
                              reinterpret_cast<SQLPOINTER>(SQLULEN(std::max(0, LoginTimeout))), 0);
    // FILEDSN expansion happens before connecting and can throw. The completed connection string
    // written to out is not used afterwards.
    std::u16string text = U16(ExpandFileDSN(ConnectionString));
    std::u16string out(2048, u'\0');
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc =
        Odbc().SQLDriverConnectW(FDbc, nullptr, W(text), SQLSMALLINT(text.size()), W(out),
                                 SQLSMALLINT(out.size()), &outLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        // Diagnostics must be read while the handle still exists, before it is freed.
        const QString message = ODBCDiagnostics(SQL_HANDLE_DBC, FDbc, QString());
        Odbc().SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
        FDbc = SQL_NULL_HDBC;
        throw Exception(message);
    }
    FConnected = true;
    FInTransaction = false;
    // Clearing FInfoRead makes IdentifierQuote query the newly connected source again.
    FInfoRead = false;
}

// Rolls back an open transaction before disconnecting. A second call finds both handles null and
// only resets the flags.
void TODBCConnection::Close() {
    if (FDbc != SQL_NULL_HDBC) {
        if (FConnected) {
            if (FInTransaction)
                Odbc().SQLEndTran(SQL_HANDLE_DBC, FDbc, SQL_ROLLBACK);
            Odbc().SQLDisconnect(FDbc);
        }
        Odbc().SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
        FDbc = SQL_NULL_HDBC;
    }
    if (FEnv != SQL_NULL_HENV) {
        Odbc().SQLFreeHandle(SQL_HANDLE_ENV, FEnv);
        FEnv = SQL_NULL_HENV;
    }
    FConnected = false;
    FInTransaction = false;
    FInfoRead = false;
}

void TODBCConnection::CheckOpen() const {
    if (!FConnected)
        throw Exception(QStringLiteral("The ODBC data source is not connected."));
}

// Turning autocommit off starts manual-commit mode; ODBC begins the transaction itself with the
// next statement.
void TODBCConnection::BeginTransaction() {
    CheckOpen();
    if (FInTransaction)
        throw Exception(QStringLiteral("A transaction is already active."));
    const SQLRETURN rc = Odbc().SQLSetConnectAttrW(
        FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    if (!SQL_SUCCEEDED(rc))
        throw Exception(ODBCDiagnostics(SQL_HANDLE_DBC, FDbc, QStringLiteral("Transaction")));
    FInTransaction = true;
}

// completion is SQL_COMMIT or SQL_ROLLBACK. FInTransaction is cleared only after SQLEndTran
// succeeds, so a failed commit leaves the transaction active for a later Rollback. Restoring
// autocommit is not checked.
void TODBCConnection::EndTransaction(SQLSMALLINT completion) {
    CheckOpen();
    if (!FInTransaction)
        throw Exception(QStringLiteral("No transaction is active."));
    const SQLRETURN rc = Odbc().SQLEndTran(SQL_HANDLE_DBC, FDbc, completion);
    if (!SQL_SUCCEEDED(rc))
        throw Exception(ODBCDiagnostics(SQL_HANDLE_DBC, FDbc, QStringLiteral("Transaction")));
    FInTransaction = false;
    Odbc().SQLSetConnectAttrW(FDbc, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

void TODBCConnection::Commit() {
    EndTransaction(SQL_COMMIT);
}

void TODBCConnection::Rollback() {
    EndTransaction(SQL_ROLLBACK);
}

// SQLGetInfoW takes and reports string lengths in bytes, hence the division by sizeof(SQLWCHAR). A
// reported 512 bytes gives 256 units, clamped to 255. A failed call gives an empty string.
QString TODBCConnection::InfoText(SQLUSMALLINT infoType) {
    CheckOpen();
    SQLWCHAR buffer[256];
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(
            Odbc().SQLGetInfoW(FDbc, infoType, buffer, SQLSMALLINT(sizeof buffer), &length)))
        return QString();
    return FromW(buffer, std::min<qsizetype>(length / qsizetype(sizeof(SQLWCHAR)), 255));
}

// For bitmask info types; a failed call gives 0, which has no flag bits set.
SQLUINTEGER TODBCConnection::InfoMask(SQLUSMALLINT infoType) {
    CheckOpen();
    SQLUINTEGER value = 0;
    if (!SQL_SUCCEEDED(
            Odbc().SQLGetInfoW(FDbc, infoType, &value, SQLSMALLINT(sizeof value), nullptr)))
        return 0;
    return value;
}

// Reads the quote character, search escape and schema usage together, once per connection, until
// Open or Close clears FInfoRead. It needs an open connection, since InfoText throws otherwise.
QString TODBCConnection::IdentifierQuote() {
    if (!FInfoRead) {
        // A blank quote character means the source does not quote identifiers.
        FQuote = InfoText(SQL_IDENTIFIER_QUOTE_CHAR).trimmed();
        FEscape = InfoText(SQL_SEARCH_PATTERN_ESCAPE);
        FSchemasInStatements = (InfoMask(SQL_SCHEMA_USAGE) & SQL_SU_DML_STATEMENTS) != 0;
        FInfoRead = true;
    }
    return FQuote;
}

// Both of these call IdentifierQuote only to fill the shared cache.
QString TODBCConnection::SearchPatternEscape() {
    IdentifierQuote();
    return FEscape;
}

bool TODBCConnection::SchemasInStatements() {
    IdentifierQuote();
    return FSchemasInStatements;
}

std::vector<TODBCSourceEntry> ODBCDataSources() {
    return ListEntries([](SQLHENV env, SQLUSMALLINT direction, SQLWCHAR* name, SQLSMALLINT nameMax,
                          SQLSMALLINT* nameLength, SQLWCHAR* description,
                          SQLSMALLINT descriptionMax, SQLSMALLINT* descriptionLength) {
        return Odbc().SQLDataSourcesW(env, direction, name, nameMax, nameLength, description,
                                      descriptionMax, descriptionLength);
    });
}

std::vector<TODBCSourceEntry> ODBCDrivers() {
    return ListEntries([](SQLHENV env, SQLUSMALLINT direction, SQLWCHAR* name, SQLSMALLINT nameMax,
                          SQLSMALLINT* nameLength, SQLWCHAR* description,
                          SQLSMALLINT descriptionMax, SQLSMALLINT* descriptionLength) {
        return Odbc().SQLDriversW(env, direction, name, nameMax, nameLength, description,
                                  descriptionMax, descriptionLength);
    });
}

// --- statement ---

TODBCStatement::TODBCStatement(TODBCConnection& connection) : FConnection(connection) {
    // A statement opens its connection if needed, so a failed connect throws from this
    // constructor.
    if (!connection.Connected())
        connection.Open();
    if (!SQL_SUCCEEDED(Odbc().SQLAllocHandle(SQL_HANDLE_STMT, connection.Handle(), &FStmt)))
        throw Exception(
            ODBCDiagnostics(SQL_HANDLE_DBC, connection.Handle(), QStringLiteral("Statement")));
    // Size in bytes of the buffer ReadPieces reads each piece of a long value into.
    FPiece.resize(16384);
}

TODBCStatement::~TODBCStatement() {
    if (FStmt != SQL_NULL_HSTMT)
        Odbc().SQLFreeHandle(SQL_HANDLE_STMT, FStmt);
}

// SQL_SUCCESS_WITH_INFO and SQL_NO_DATA pass, so a statement that affects no rows does not throw.
void TODBCStatement::Check(SQLRETURN rc, const QString& context) {
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        throw Exception(ODBCDiagnostics(SQL_HANDLE_STMT, FStmt, context));
}

// Closes any open cursor and unbinds parameters so the handle can run the next call, and drops the
// cached column metadata.
void TODBCStatement::Close() {
    Odbc().SQLFreeStmt(FStmt, SQL_CLOSE);
    Odbc().SQLFreeStmt(FStmt, SQL_RESET_PARAMS);
    FColumns.clear();
}

// A statement without a result set reports 0 columns and leaves FColumns empty. Column numbers
// start at 1.
void TODBCStatement::Describe() {
    FColumns.clear();
    SQLSMALLINT count = 0;
    Check(Odbc().SQLNumResultCols(FStmt, &count), QStringLiteral("Result columns"));
    SQLWCHAR name[512];
    for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
        TODBCColumn column;
        SQLSMALLINT nameLength = 0, nullable = SQL_NULLABLE_UNKNOWN;
        Check(Odbc().SQLDescribeColW(FStmt, i, name, SQLSMALLINT(std::size(name)), &nameLength,
                                     &column.SQLType, &column.Size, &column.Decimals, &nullable),
              QStringLiteral("Result columns"));
        // The length may exceed the 512-unit buffer when the name was truncated, hence the clamp
        // to 511.
        column.Name = FromW(name, std::min<qsizetype>(nameLength, 511));
        column.Nullable = nullable != SQL_NO_NULLS;
        column.Kind = ODBCValueKindOf(column.SQLType);
        FColumns.push_back(std::move(column));
    }
}

// Every parameter is bound as wide input text. The strings and lengths are members so the bound
// buffers stay alive during execution.
void TODBCStatement::Execute(const QString& sql, const QStringList& parameters) {
    Close();
    FParameters.clear();
    // The length vector is sized before binding, and all strings are stored before the binding
    // loop. Without this, a later reallocation could move buffers whose addresses were already
    // bound.
    FParameterLengths.assign(size_t(parameters.size()), 0);
    for (const QString& p : parameters)
        FParameters.push_back(U16(p));
    for (size_t i = 0; i < FParameters.size(); ++i) {
        // Lengths are in bytes and the column size in characters: "abc" binds 6 bytes with size 3.
        // An empty string still gets size 1.
        FParameterLengths[i] = SQLLEN(FParameters[i].size() * sizeof(SQLWCHAR));
        Check(Odbc().SQLBindParameter(FStmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                                      SQL_WVARCHAR, std::max<SQLULEN>(1, FParameters[i].size()), 0,
                                      W(FParameters[i]), FParameterLengths[i],
                                      &FParameterLengths[i]),
              QStringLiteral("Parameter"));
    }
    std::u16string text = U16(sql);
    Check(Odbc().SQLExecDirectW(FStmt, W(text), SQLINTEGER(text.size())), QString());
    Describe();
}

// Catalog arguments are search patterns, so _, % and the escape itself are escaped: with escape
// "\" the name "my_tab" becomes "my\_tab". Without an escape the name passes unchanged.
std::u16string TODBCStatement::PatternArgument(const QString& name) {
    const QString escape = FConnection.SearchPatternEscape();
    if (escape.isEmpty())
        return U16(name);
    QString pattern;
    pattern.reserve(name.size() * 2);
    for (const QChar c : name) {
        if (c == u'_' || c == u'%' || QString(c) == escape)
            pattern += escape;
        pattern += c;
    }
    return U16(pattern);
}

void TODBCStatement::Tables() {
    Close();
    // All-null arguments list every table.
    Check(Odbc().SQLTablesW(FStmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0),
          QStringLiteral("Tables"));
    Describe();
}

void TODBCStatement::Columns(const QString& schema, const QString& table) {
    Close();
    std::u16string schemaArg = PatternArgument(schema);
    std::u16string tableArg = PatternArgument(table);
    // An empty schema passes null, which matches any schema.
    Check(Odbc().SQLColumnsW(FStmt, nullptr, 0, schema.isEmpty() ? nullptr : W(schemaArg),
                             schema.isEmpty() ? 0 : SQLSMALLINT(schemaArg.size()), W(tableArg),
                             SQLSMALLINT(tableArg.size()), nullptr, 0),
          QStringLiteral("Columns of %1").arg(table));
    Describe();
}

void TODBCStatement::Statistics(const QString& schema, const QString& table) {
    Close();
    // SQLStatisticsW and SQLPrimaryKeysW take plain names, not patterns, so these arguments are
    // not escaped.
    std::u16string schemaArg = U16(schema);
    std::u16string tableArg = U16(table);
    // SQL_INDEX_ALL returns every index, and SQL_QUICK does not ask the driver to recompute
    // cardinality.
    Check(Odbc().SQLStatisticsW(FStmt, nullptr, 0, schema.isEmpty() ? nullptr : W(schemaArg),
                                SQLSMALLINT(schemaArg.size()), W(tableArg),
                                SQLSMALLINT(tableArg.size()), SQL_INDEX_ALL, SQL_QUICK),
          QStringLiteral("Indexes of %1").arg(table));
    Describe();
}

void TODBCStatement::PrimaryKeys(const QString& schema, const QString& table) {
    Close();
    std::u16string schemaArg = U16(schema);
    std::u16string tableArg = U16(table);
    Check(Odbc().SQLPrimaryKeysW(FStmt, nullptr, 0, schema.isEmpty() ? nullptr : W(schemaArg),
                                 SQLSMALLINT(schemaArg.size()), W(tableArg),
                                 SQLSMALLINT(tableArg.size())),
          QStringLiteral("Primary key of %1").arg(table));
    Describe();
}

// Returns false after the last row; any other failure throws.
bool TODBCStatement::Fetch() {
    const SQLRETURN rc = Odbc().SQLFetch(FStmt);
    if (rc == SQL_NO_DATA)
        return false;
    Check(rc, QStringLiteral("Fetch"));
    return true;
}

// Calls SQLGetData again on the same column, and each call returns the next piece.
// SQL_SUCCESS_WITH_INFO means more remains, SQL_SUCCESS marks the last piece, and SQL_NO_DATA
// means nothing was left. A NULL value sets Kind to Null and leaves Bytes empty.
void TODBCStatement::ReadPieces(SQLUSMALLINT column, SQLSMALLINT cType, TODBCValue& value) {
    // Text pieces end with a terminator the driver writes into the buffer; bytes do not.
    const SQLLEN room = cType == SQL_C_WCHAR ? SQLLEN(FPiece.size()) - SQLLEN(sizeof(SQLWCHAR))
                                             : SQLLEN(FPiece.size());
    value.Bytes.resize(0); // keeps the capacity for the next row
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = Odbc().SQLGetData(FStmt, column, cType, FPiece.data(),
                                               SQLLEN(FPiece.size()), &indicator);
        if (rc == SQL_NO_DATA)
            break;
        Check(rc, QStringLiteral("Column %1").arg(column));
        if (indicator == SQL_NULL_DATA) {
            value.Kind = TODBCValueKind::Null;
            return;
        }
        // The indicator gives the bytes still remaining, or SQL_NO_TOTAL, so anything larger than
        // room means the buffer was filled. For 40000 bytes of wide text the pieces are 16382,
        // 16382 and 7236 bytes. Rounding down to an even count keeps whole UTF-16 units.
        SQLLEN got = (indicator == SQL_NO_TOTAL || indicator > room) ? room : indicator;
        if (cType == SQL_C_WCHAR)
            got &= ~SQLLEN(1);
        value.Bytes.append(FPiece.constData(), qsizetype(got));
        if (rc == SQL_SUCCESS)
            break;
    }
    value.Kind = cType == SQL_C_WCHAR ? TODBCValueKind::Text : TODBCValueKind::Blob;
}

// column starts at 0 here and at 1 for ODBC. The fetch type comes from the Kind cached by
// Describe, so a result must have been described and a row fetched first.
void TODBCStatement::GetValue(int column, TODBCValue& value) {
    const auto number = SQLUSMALLINT(column + 1);
    SQLLEN indicator = 0;
    switch (FColumns[size_t(column)].Kind) {
    case TODBCValueKind::Integer: {
        SQLBIGINT v = 0;
        Check(Odbc().SQLGetData(FStmt, number, SQL_C_SBIGINT, &v, sizeof v, &indicator),
              QStringLiteral("Column %1").arg(FColumns[size_t(column)].Name));
        value.Kind = indicator == SQL_NULL_DATA ? TODBCValueKind::Null : TODBCValueKind::Integer;
        value.Integer = v;
        return;
    }
    case TODBCValueKind::Real: {
        double v = 0;
        Check(Odbc().SQLGetData(FStmt, number, SQL_C_DOUBLE, &v, sizeof v, &indicator),
              QStringLiteral("Column %1").arg(FColumns[size_t(column)].Name));
        value.Kind = indicator == SQL_NULL_DATA ? TODBCValueKind::Null : TODBCValueKind::Real;
        value.Real = v;
        return;
    }
    case TODBCValueKind::Blob:
        ReadPieces(number, SQL_C_BINARY, value);
        return;
    default:
        ReadPieces(number, SQL_C_WCHAR, value);
        return;
    }
}

// Reads any column as wide text, whatever its kind, into a fresh value each call.
QString TODBCStatement::GetText(int column, bool* isNull) {
    TODBCValue value;
    ReadPieces(SQLUSMALLINT(column + 1), SQL_C_WCHAR, value);
    if (isNull)
        *isNull = value.Kind == TODBCValueKind::Null;
    return value.Kind == TODBCValueKind::Null ? QString() : value.Text();
}

// The driver converts the column to a 64-bit integer; NULL gives 0 and sets *isNull.
qint64 TODBCStatement::GetInteger(int column, bool* isNull) {
    SQLBIGINT v = 0;
    SQLLEN indicator = 0;
    Check(
        Odbc().SQLGetData(FStmt, SQLUSMALLINT(column + 1), SQL_C_SBIGINT, &v, sizeof v, &indicator),
        QStringLiteral("Column %1").arg(column + 1));
    if (isNull)
        *isNull = indicator == SQL_NULL_DATA;
    return indicator == SQL_NULL_DATA ? 0 : qint64(v);
}

// The folder comes from ODBCSYSINI if set, otherwise /etc, with /ODBCDataSources appended.
QString ODBCFileDSNFolder() {
    const QByteArray sysini = qgetenv("ODBCSYSINI");
    const QString base = sysini.isEmpty() ? QStringLiteral("/etc") : QString::fromLocal8Bit(sysini);
    return base + QStringLiteral("/ODBCDataSources");
}

// Braces a value containing ';', '{' or '}', or with leading or trailing spaces, and doubles each
// '}': "a;b}" becomes "{a;b}}}".
QString ODBCAttributeValue(const QString& value) {
    const bool braced = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{')) ||
                        value.contains(QLatin1Char('}')) || value != value.trimmed();
    if (!braced)
        return value;
    QString inner = value;
    return QLatin1Char('{') + inner.replace(QLatin1Char('}'), QStringLiteral("}}")) +
           QLatin1Char('}');
}

// Splits "key=value;" parts; keys are trimmed, but unbraced values are not. In a braced value, ';'
// is literal and "}}" stands for '}'. Any text after the closing brace up to the next ';' is
// skipped. "DSN=x;PWD={a;b}}c};Flag" gives (DSN, x), (PWD, a;b}c) and (Flag, empty).
std::vector<std::pair<QString, QString>> ODBCAttributes(const QString& connStr) {
    std::vector<std::pair<QString, QString>> attributes;
    qsizetype i = 0;
    const qsizetype n = connStr.size();
    while (i < n) {
        const qsizetype equals = connStr.indexOf(QLatin1Char('='), i);
        const qsizetype semicolon = connStr.indexOf(QLatin1Char(';'), i);
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            // A part without a value.
            const QString key = connStr.mid(i, (semicolon < 0 ? n : semicolon) - i).trimmed();
            if (!key.isEmpty())
                attributes.emplace_back(key, QString());
            i = semicolon < 0 ? n : semicolon + 1;
            continue;
        }
        const QString key = connStr.mid(i, equals - i).trimmed();
        qsizetype j = equals + 1;
        QString value;
        if (j < n && connStr[j] == u'{') {
            for (++j; j < n; ++j) {
                if (connStr[j] == u'}') {
                    if (j + 1 < n && connStr[j + 1] == u'}') {
                        value += u'}';
                        ++j;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += connStr[j];
            }
            const qsizetype end = connStr.indexOf(QLatin1Char(';'), j);
            i = end < 0 ? n : end + 1;
        } else {
            const qsizetype end = connStr.indexOf(QLatin1Char(';'), j);
            value = connStr.mid(j, (end < 0 ? n : end) - j);
            i = end < 0 ? n : end + 1;
        }
        if (!key.isEmpty())
            attributes.emplace_back(key, value);
    }
    return attributes;
}

// The last FILEDSN attribute names the file. Keys in the file's [ODBC] section are used unless the
// connection string also names them; then the string's own attributes, without FILEDSN, are
// appended. "FILEDSN=f;PWD=s" with a file holding DRIVER=D and PWD=p gives "DRIVER=D;PWD=s;".
QString ExpandFileDSN(const QString& connStr) {
    const auto attributes = ODBCAttributes(connStr);
    QString file;
    for (const auto& [key, value] : attributes)
        if (key.compare(QLatin1String("FILEDSN"), Qt::CaseInsensitive) == 0)
            file = value;
    if (file.isEmpty())
        return connStr;
    QFile dsn(file);
    if (!dsn.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Exception(QStringLiteral("The file data source %1 cannot be read: %2")
                            .arg(file, dsn.errorString()));
    const auto named = [&attributes](const QString& key) {
        for (const auto& attribute : attributes)
            if (attribute.first.compare(key, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QStringList parts;
    bool inODBC = false;
    for (const QByteArray& rawLine : dsn.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inODBC = line.compare(QLatin1String("[ODBC]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines outside [ODBC], lines without '=' or starting with it, and comment lines.
        if (!inODBC || equals <= 0 || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        const QString key = line.left(equals).trimmed();
        if (!named(key))
            parts << key + QLatin1Char('=') + ODBCAttributeValue(line.mid(equals + 1).trimmed());
    }
    // This is also thrown when every key of the section is given in the connection string.
    if (parts.isEmpty())
        throw Exception(QStringLiteral("The file data source %1 has no [ODBC] section.").arg(file));
    for (const auto& [key, value] : attributes)
        if (key.compare(QLatin1String("FILEDSN"), Qt::CaseInsensitive) != 0)
            parts << key + QLatin1Char('=') + ODBCAttributeValue(value);
    return parts.join(QLatin1Char(';')) + QLatin1Char(';');
}
