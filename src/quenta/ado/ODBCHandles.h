#pragma once

// The thin layer over unixODBC's C interface that the external-source driver uses: a
// connection (connect without prompting, login timeout, transactions by autocommit off and
// SQLEndTran), a statement that describes its result columns and reads values in pieces, the
// catalog calls with their pattern arguments escaped, and the table from ODBC's SQL types to
// the field types. Every failed call raises an Exception with the driver's diagnostics.

#include "platform/db/FieldType.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <vector>

// The field type of an ODBC SQL type (SQL_VARCHAR, SQL_INTEGER...); ftUnknown when none fits.
TFieldType ODBCTypeToFieldType(SQLSMALLINT sqlType);
// Whether the SQL type holds characters (or bytes) whose column size is a length.
bool ODBCTypeHasLength(SQLSMALLINT sqlType);

// How a column's values are read: every integer as a 64-bit integer, approximate numbers as
// doubles, binary types as bytes, everything else as UTF-16 text.
enum class TODBCValueKind { Null, Integer, Real, Text, Blob };
TODBCValueKind ODBCValueKindOf(SQLSMALLINT sqlType);

// One value read from a result row. Text holds UTF-16 code units.
struct TODBCValue {
    TODBCValueKind Kind = TODBCValueKind::Null;
    qint64 Integer = 0;
    double Real = 0;
    QByteArray Bytes;

    QString Text() const {
        return QString(reinterpret_cast<const QChar*>(Bytes.constData()), Bytes.size() / 2);
    }
};

struct TODBCColumn {
    QString Name;
    SQLSMALLINT SQLType = 0;
    SQLULEN Size = 0;
    SQLSMALLINT Decimals = 0;
    bool Nullable = true;
    TODBCValueKind Kind = TODBCValueKind::Text;
};

// The diagnostics of a handle as one message, prefixed with context.
QString ODBCDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, const QString& context);

class TODBCConnection {
public:
    TODBCConnection();
    ~TODBCConnection();
    TODBCConnection(const TODBCConnection&) = delete;
    TODBCConnection& operator=(const TODBCConnection&) = delete;

    QString ConnectionString;
    // Seconds the driver may take to log in; 0 waits as long as the driver does.
    int LoginTimeout = 15;

    bool Connected() const { return FConnected; }
    // Connects without prompting (SQL_DRIVER_NOPROMPT); raises with the driver's message.
    void Open();
    void Close();

    bool InTransaction() const { return FInTransaction; }
    void BeginTransaction();
    void Commit();
    void Rollback();

    SQLHDBC Handle() const { return FDbc; }
    // SQLGetInfo texts and bit masks.
    QString InfoText(SQLUSMALLINT infoType);
    SQLUINTEGER InfoMask(SQLUSMALLINT infoType);
    // The identifier quote character (empty when the source has none) and the escape
    // character of catalog search patterns (empty when the source has none).
    QString IdentifierQuote();
    QString SearchPatternEscape();
    // Whether statements may qualify a table with its schema.
    bool SchemasInStatements();

private:
    void CheckOpen() const;
    void EndTransaction(SQLSMALLINT completion);

    SQLHENV FEnv = SQL_NULL_HENV;
    SQLHDBC FDbc = SQL_NULL_HDBC;
    bool FConnected = false;
    bool FInTransaction = false;
    bool FInfoRead = false;
    QString FQuote, FEscape;
    bool FSchemasInStatements = false;
};

// The environment's data sources and drivers (for the connection-string builder).
struct TODBCSourceEntry {
    QString Name;
    QString Description;
};
std::vector<TODBCSourceEntry> ODBCDataSources();
std::vector<TODBCSourceEntry> ODBCDrivers();

class TODBCStatement {
public:
    explicit TODBCStatement(TODBCConnection& connection);
    ~TODBCStatement();
    TODBCStatement(const TODBCStatement&) = delete;
    TODBCStatement& operator=(const TODBCStatement&) = delete;

    SQLHSTMT Handle() const { return FStmt; }
    // Runs a statement; parameters ("?") take the texts in order.
    void Execute(const QString& sql, const QStringList& parameters = {});
    // The catalog calls. Names are exact: pattern characters in them are escaped.
    void Tables();
    void Columns(const QString& schema, const QString& table);
    void Statistics(const QString& schema, const QString& table);
    void PrimaryKeys(const QString& schema, const QString& table);

    int ColumnCount() const { return int(FColumns.size()); }
    const TODBCColumn& Column(int index) const { return FColumns[size_t(index)]; }
    // Moves to the next row; false after the last.
    bool Fetch();
    // The value of a column (0-based) of the current row, read as its kind says, in pieces.
    void GetValue(int column, TODBCValue& value);
    // A column as text; null reads as an empty string and sets isNull.
    QString GetText(int column, bool* isNull = nullptr);
    qint64 GetInteger(int column, bool* isNull = nullptr);
    void Close();

private:
    void Check(SQLRETURN rc, const QString& context);
    void Describe();
    // A catalog name argument: the escaped pattern of the name, or null for an empty schema.
    std::u16string PatternArgument(const QString& name);
    void ReadPieces(SQLUSMALLINT column, SQLSMALLINT cType, TODBCValue& value);

    TODBCConnection& FConnection;
    SQLHSTMT FStmt = SQL_NULL_HSTMT;
    std::vector<TODBCColumn> FColumns;
    std::vector<std::u16string> FParameters;
    std::vector<SQLLEN> FParameterLengths;
    QByteArray FPiece;
};

// The folder where the driver manager keeps file data sources (.dsn files): ODBCSYSINI's
// "ODBCDataSources" folder, else /etc/ODBCDataSources.
QString ODBCFileDSNFolder();
// A connection-string value as written after "KEY=": braced when it holds ";", "{" or "}"
// (or begins or ends with a blank), inner closing braces doubled.
QString ODBCAttributeValue(const QString& value);

// The attributes of a connection string in order, keys as written, braced values unbraced.
std::vector<std::pair<QString, QString>> ODBCAttributes(const QString& connStr);
// The string the driver manager is given: a file data source ("FILEDSN=") replaced by the
// attributes of the file's [ODBC] section, those the string names itself taking precedence
// (the driver manager's wide-character connect does not read file data sources).
QString ExpandFileDSN(const QString& connStr);
