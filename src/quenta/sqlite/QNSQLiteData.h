#pragma once

// SQLite records: a column has no fixed type, so every value keeps the storage class it came
// with beside its raw bytes, and is converted on demand to the type the dataset declared.

#include "quenta/core/QNData.h"
#include "quenta/core/QNDatabase.h"

#include <QStringConverter>
#include <QVarLengthArray>

#include <vector>

class TDataSet;
class TField;
class TQNTypeMappings;
struct sqlite3_stmt;

// The engine's storage classes.
inline constexpr int SQLITE_STORAGE_INTEGER = 1;
inline constexpr int SQLITE_STORAGE_FLOAT = 2;
inline constexpr int SQLITE_STORAGE_TEXT = 3;
inline constexpr int SQLITE_STORAGE_BLOB = 4;
inline constexpr int SQLITE_STORAGE_NULL = 5;

// The storage class a value of a field type is written with.
int DefaultStorageClass(TFieldType FieldType);

// One row of an SQLite result. The raw value of a field holds the bytes of its storage class
// whatever the field type: an 8-byte integer, an 8-byte double, UTF-16 text, the blob's
// bytes, or nothing for null.
class TQNSQLiteRecData final : public TQNRecData {
public:
    TQNSQLiteRecData(TQNDataSetData* DataSetData, TBookmarkDataClass BookmarkDataClass);

    int GetStorageClass(int Field) const { return FieldTag(Field); }
    void SetStorageClass(int Field, int Value) { SetFieldTag(Field, quint8(Value)); }
    // The database's text encoding: native data is text in this encoding. System stands for
    // the ANSI code page (a connection without Unicode).
    QStringConverter::Encoding Encoding() const { return QStringConverter::Encoding(FEncoding); }
    void SetEncoding(QStringConverter::Encoding Value) { FEncoding = quint8(Value); }

    void Reuse() override;
    void Assign(const TQNRecData& Source) override;
    void CopyFieldData(const TQNRecData& Source, int Field, int SourceField) override;
    // The value converted from its storage class to the field's record-buffer form.
    bool GetField(int Field, QByteArray* Buffer) const override;
    // Stores the value in the storage class of the field type.
    void SetField(int Field, const QByteArray* Buffer) override;
    QByteArray GetBlobData(int Field) const override;
    void SetBlobData(int Field, const QByteArray& Bytes) override;
    // Text values as the file holds them (in the database encoding).
    QByteArray GetNativeData(int Field) const override;
    void SetNativeData(int Field, const QByteArray& Bytes) override;

    // Text stored as UTF-8, integers and doubles as their 8 bytes, by the storage class.
    TStoredForm GetStoredValue(int Field, const char*& Data, qsizetype& Size) const override;
    // The stored value as text the way a string field shows it ("" for null).
    QString StoredText(int Field) const;

private:
    // The storage classes are the record's field tags.
    quint8 FEncoding = QStringConverter::Utf16LE;
};

// --- result columns ---

// Describes the columns of a prepared statement: unique field names (a repeated name becomes
// name_1, name_2, ...), declared types mapped through the type mappings, a persistent field's
// type where the dataset has one. tableFields, when given, are the declared columns of the
// table a table dataset reads (their not-null flags make result columns required).
void GetSQLiteFieldRecs(sqlite3_stmt* Stmt, bool Unicode, const TQNTypeMappings& TypeMappings,
                        TDataSet* DataSet, const TFieldRecordArray* TableFields,
                        TFieldRecordArray& Fields);
// Replaces the dataset's field definitions with the core's definitions of the columns.
void InitializeSQLiteFieldDefs(const TFieldRecordArray& Fields, TDataSet* DataSet);

// How stored text converts between encodings: a leading U+FEFF is a character of the value,
// not a mark to add or drop; a sequence cut short at the end is a replacement character, not
// held back for bytes that never come.
inline constexpr QStringConverter::Flags SQLiteTextFlags =
    QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless;

// --- literals and filters ---

// The field's value as an SQL literal; false (and an empty text) for a type without one.
bool SQLiteFieldToSQLStr(TField* Field, QString& S);
// A GUID field's text; a value stored by SQLite keeps its stored form (the exact text, or the
// 16 bytes as a blob literal).
void GetGUIDFieldAsString(TField* Field, bool Quoted, QString& S);
// Whether the field's definition names another source column than the field's name.
bool IsRenamedField(TDataSet* DataSet, TField* Field);
// The filter text with date, time, GUID and renamed fields left to the client-side compare.
QString FixSQLiteFilterExpression(const QString& FilterExpression, TDataSet* DataSet);
// The dataset's active record when it is an SQLite record, else null.
TQNSQLiteRecData* ActiveSQLiteRecord(const TField* Field);

// --- type mappings ---

// Empties the table, adds the driver's 47 default rows and sorts it.
void ResetTypeMappings(TQNTypeMappings& Mappings);
// The process-wide default rows that every new connection copies; filled with the defaults
// on first use, the settings may replace them with the user's rows.
TQNTypeMappings& DefaultTypeMappings();
