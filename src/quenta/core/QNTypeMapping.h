#pragma once

#include "platform/db/FieldType.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QObject;

// A set of field types (the types a mapping table uses, a filter of types...).
using TFieldTypeSet = QSet<TFieldType>;

// One row of a type-mapping table: a declared SQL type and the field type that datasets
// use for columns of that type.
class TQNTypeMapping {
public:
    TQNTypeMapping() = default;
    TQNTypeMapping(const QString& declaredType, TFieldType dataType);

    const QString& DeclaredType() const { return FDeclaredType; }
    // The display name follows the declared type (lists and grids show it).
    void SetDeclaredType(const QString& value);
    const QString& DisplayName() const { return FDeclaredType; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType value) { FDataType = value; }

    void Assign(const TQNTypeMapping& source);
    // Any other object: its "DeclaredType" and "DataType" properties, where it has them.
    void Assign(const QObject& source);

private:
    QString FDeclaredType;
    TFieldType FDataType = ftUnknown;
};

// The table that connects declared SQL types with field types, looked up both ways with
// fallbacks along SQLite's type-affinity words. Declared types are unique ignoring case.
class TQNTypeMappings {
public:
    TQNTypeMappings() = default;
    TQNTypeMappings(const TQNTypeMappings& other) { Assign(other); }
    TQNTypeMappings& operator=(const TQNTypeMappings& other);

    // The field types a mapping may use.
    static const TFieldTypeSet& SupportedDataTypes();

    int Count() const { return int(FItems.size()); }
    TQNTypeMapping* Items(int index) const;
    // A new empty row at the end (the grid of the options dialog edits rows in place).
    TQNTypeMapping* Add();
    void Delete(int index);
    void Clear() { FItems.clear(); }
    // Replaces every row with copies of the rows of source.
    void Assign(const TQNTypeMappings& source);

    // Appends a row with the declared type upper-cased. Assertion failure for a field type
    // outside the supported set or a declared type that already has a row.
    TQNTypeMapping* AddTypeMapping(const QString& declaredType, TFieldType dataType);
    TQNTypeMapping* FindDeclaredType(const QString& declaredType) const;
    TQNTypeMapping* FindDataType(TFieldType dataType) const;
    // Orders the rows by declared type, ignoring case.
    void Sort();
    void GetDeclaredTypes(QStringList& values) const;
    TFieldTypeSet GetDataTypes() const;
    bool SupportsDataType(TFieldType dataType) const;

    QString DataTypeToSQLStr(TFieldType dataType) const;
    QString DataTypeToSQLStr(TFieldType dataType, int size, int precision) const;

    // Splits a declared type into its type text, size and precision ("NUMERIC(10,2)").
    // Raises "Error reading field size" when a "(" is not closed by the last character.
    void SQLStrToDataType(const QString& declaredType, QString& dataType, QString& size,
                          QString& precision) const;
    // As above, and maps the type text to a field type; dataType keeps its value when no
    // row matches.
    void SQLStrToDataType(const QString& declaredType, TFieldType& dataType, QString& size,
                          QString& precision) const;
    // As above with size and precision as numbers (an empty text gives 0).
    void SQLStrToDataType(const QString& declaredType, TFieldType& dataType, int& size,
                          int& precision) const;

private:
    std::vector<std::unique_ptr<TQNTypeMapping>> FItems;
};

// The field type's name without "ft" ("WideString").
QString DataTypeToStr(TFieldType dataType);
// The field type whose name without "ft" equals text ignoring case; ftUnknown when none.
TFieldType StrToDataType(const QString& text);
// Clears strings and adds the name of every type of the set, in type order.
void DataTypesToStrings(const TFieldTypeSet& types, QStringList& strings);
