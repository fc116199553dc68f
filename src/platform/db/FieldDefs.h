#pragma once

// Field and index definitions of a dataset: what the result's columns are (before field
// objects exist) and which indexes a table has.

#include "platform/db/DBCommon.h"
#include "platform/db/FieldType.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TField;

enum class TFieldAttribute { HiddenCol = 1, ReadOnly = 2, Required = 4, Fixed = 8 };
Q_DECLARE_FLAGS(TFieldAttributes, TFieldAttribute)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFieldAttributes)

class TFieldDefs;

// One column of a result. Drivers derive their own item (extra SQL details) and install it
// with TFieldDefs::SetItemClass.
class TFieldDef {
public:
    TFieldDef() = default;
    virtual ~TFieldDef() = default;

    const QString& Name() const { return FName; }
    void SetName(const QString& value) { FName = value; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType value) { FDataType = value; }
    int Size() const { return FSize; }
    void SetSize(int value) { FSize = value; }
    int Precision() const { return FPrecision; }
    void SetPrecision(int value) { FPrecision = value; }
    TFieldAttributes Attributes() const { return FAttributes; }
    void SetAttributes(TFieldAttributes value) { FAttributes = value; }
    bool Required() const { return FAttributes.testFlag(TFieldAttribute::Required); }
    void SetRequired(bool value) { FAttributes.setFlag(TFieldAttribute::Required, value); }
    // 1-based position in the list.
    int FieldNo() const { return FFieldNo; }
    int Index() const { return FFieldNo - 1; }
    bool InternalCalcField() const { return FInternalCalcField; }
    void SetInternalCalcField(bool value) { FInternalCalcField = value; }
    TFieldDefs* Collection() const { return FOwner; }

    // Creates the field object of this definition in the dataset, of the class the dataset
    // chooses for the type; raises "Field 'x' is of an unknown type" when it has none.
    TField* CreateField(TDataSet* dataSet) const;

    virtual void Assign(const TFieldDef& source);

private:
    friend class TFieldDefs;
    TFieldDefs* FOwner = nullptr;
    QString FName;
    TFieldType FDataType = ftUnknown;
    int FSize = 0;
    int FPrecision = 0;
    TFieldAttributes FAttributes;
    int FFieldNo = 0;
    bool FInternalCalcField = false;
};

class TFieldDefs {
public:
    using ItemClass = std::function<std::unique_ptr<TFieldDef>()>;

    explicit TFieldDefs(TDataSet* dataSet = nullptr) : FDataSet(dataSet) {}
    TFieldDefs(const TFieldDefs&) = delete;
    TFieldDefs& operator=(const TFieldDefs&) = delete;

    TDataSet* DataSet() const { return FDataSet; }
    void SetItemClass(ItemClass itemClass) { FItemClass = std::move(itemClass); }

    int Count() const { return int(FItems.size()); }
    TFieldDef* Items(int index) const { return FItems.at(size_t(index)).get(); }
    TFieldDef* operator[](int index) const { return Items(index); }

    // A new, empty item of the installed class, appended.
    TFieldDef* AddFieldDef();
    TFieldDef* Add(const QString& name, TFieldType type, int size = 0, bool required = false);
    void Delete(int index);
    void Clear();
    int IndexOf(const QString& name) const;     // case-insensitive, -1 when absent
    TFieldDef* Find(const QString& name) const; // raises "Field 'x' not found"
    bool Updated() const { return FUpdated; }
    void SetUpdated(bool value) { FUpdated = value; }
    // Asks the dataset for its definitions when they are stale.
    void Update();
    void Assign(const TFieldDefs& source);

private:
    void Renumber();

    TDataSet* FDataSet;
    ItemClass FItemClass;
    std::vector<std::unique_ptr<TFieldDef>> FItems;
    bool FUpdated = false;
};

enum class TIndexOption {
    Primary = 1,
    Unique = 2,
    Descending = 4,
    CaseInsensitive = 8,
    Expression = 16,
    NonMaintained = 32,
};
Q_DECLARE_FLAGS(TIndexOptions, TIndexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TIndexOptions)

class TIndexDef {
public:
    const QString& Name() const { return FName; }
    void SetName(const QString& value) { FName = value; }
    // Field names separated by ";".
    const QString& Fields() const { return FFields; }
    void SetFields(const QString& value) { FFields = value; }
    const QString& DescFields() const { return FDescFields; }
    void SetDescFields(const QString& value) { FDescFields = value; }
    const QString& CaseInsFields() const { return FCaseInsFields; }
    void SetCaseInsFields(const QString& value) { FCaseInsFields = value; }
    const QString& Expression() const { return FExpression; }
    void SetExpression(const QString& value) { FExpression = value; }
    TIndexOptions Options() const { return FOptions; }
    void SetOptions(TIndexOptions value) { FOptions = value; }

private:
    QString FName;
    QString FFields;
    QString FDescFields;
    QString FCaseInsFields;
    QString FExpression;
    TIndexOptions FOptions;
};

class TIndexDefs {
public:
    explicit TIndexDefs(TDataSet* dataSet = nullptr) : FDataSet(dataSet) {}
    TIndexDefs(const TIndexDefs&) = delete;
    TIndexDefs& operator=(const TIndexDefs&) = delete;

    int Count() const { return int(FItems.size()); }
    TIndexDef* Items(int index) const { return FItems.at(size_t(index)).get(); }
    TIndexDef* operator[](int index) const { return Items(index); }
    TIndexDef* AddIndexDef();
    TIndexDef* Add(const QString& name, const QString& fields, TIndexOptions options = {});
    void Clear();
    int IndexOf(const QString& name) const;     // case-insensitive, -1 when absent
    TIndexDef* Find(const QString& name) const; // raises "Index 'x' not found"
    // The first index whose fields start with (or, when caseInsensitive, also match
    // case-insensitively) the given ";"-separated list; null when none.
    TIndexDef* GetIndexForFields(const QString& fields, bool caseInsensitive) const;
    bool Updated() const { return FUpdated; }
    void SetUpdated(bool value) { FUpdated = value; }
    // Asks the dataset for its index definitions when they are stale.
    void Update();

private:
    TDataSet* FDataSet;
    std::vector<std::unique_ptr<TIndexDef>> FItems;
    bool FUpdated = false;
};

// Splits a ";"-separated list of field names, trimming blanks and dropping empty names.
QStringList SplitFieldNames(const QString& names);
