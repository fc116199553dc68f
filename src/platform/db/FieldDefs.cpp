/*
 * Implements a dataset's field and index definition lists. Each list owns its items through
 * unique_ptr, finds them by case-insensitive name, and asks its dataset to refill it through
 * Update until it is marked updated. A field definition builds a field object of the class the
 * dataset maps its data type to, and the dataset's field list then owns that object.
 * GetIndexForFields picks the first non-expression index whose leading fields are the requested
 * ones.
 */
#include "platform/db/FieldDefs.h"

#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"

// Splits on ';', trims each part and drops empty parts, so " A; ;B " gives ["A", "B"].
QStringList SplitFieldNames(const QString& names) {
    QStringList result;
    for (const QString& part : names.split(u';')) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            result << name;
    }
    return result;
}

// --- TFieldDef ---

void TFieldDef::Assign(const TFieldDef& source) {
    // FFieldNo and FOwner are not copied, because the field number comes from the target list's
    // position.
    FName = source.FName;
    FDataType = source.FDataType;
    FSize = source.FSize;
    FPrecision = source.FPrecision;
    FAttributes = source.FAttributes;
    FInternalCalcField = source.FInternalCalcField;
}

TField* TFieldDef::CreateField(TDataSet* dataSet) const {
    QN_ASSERT(dataSet != nullptr);
    const TFieldClass fieldClass = dataSet->GetFieldClass(FDataType);
    // A data type with no field class raises a database error naming the field before any field
    // object is made.
    if (!fieldClass)
        DatabaseError(QString::fromLatin1(dbmsg::UnknownFieldType).arg(FName));
    std::unique_ptr<TField> field = fieldClass();
    field->SetFieldName(FName);
    field->SetDataType(FDataType);
    // Only field classes that report a size take FSize.
    if (field->HasSize())
        field->SetSize(FSize);
    field->SetRequired(Required());
    field->SetReadOnly(FAttributes.testFlag(TFieldAttribute::ReadOnly));
    field->SetVisible(!FAttributes.testFlag(TFieldAttribute::HiddenCol));
    field->SetFieldNo(FFieldNo);
    if (FInternalCalcField)
        field->SetFieldKind(fkInternalCalc);
    // Ownership passes to the dataset's field list, and the returned pointer refers to the list's
    // copy.
    return dataSet->Fields().Add(std::move(field));
}

// --- TFieldDefs ---

TFieldDef* TFieldDefs::AddFieldDef() {
    // FItemClass lets a list create a derived definition type. The owner is set before the item is
    // numbered.
    std::unique_ptr<TFieldDef> item = FItemClass ? FItemClass() : std::make_unique<TFieldDef>();
    item->FOwner = this;
    FItems.push_back(std::move(item));
    // Renumber keeps each item's FieldNo equal to its position + 1, here and after Delete, where
    // the items after the erased one move down by one.
    Renumber();
    return FItems.back().get();
}

TFieldDef* TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required) {
    TFieldDef* def = AddFieldDef();
    def->SetName(name);
    def->SetDataType(type);
    def->SetSize(size);
    def->SetRequired(required);
    return def;
}

void TFieldDefs::Delete(int index) {
    FItems.erase(FItems.begin() + index);
    Renumber();
}

void TFieldDefs::Clear() {
    FItems.clear();
}

int TFieldDefs::IndexOf(const QString& name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Name().compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TFieldDef* TFieldDefs::Find(const QString& name) const {
    const int i = IndexOf(name);
    if (i < 0)
        DatabaseError(QString::fromLatin1(dbmsg::FieldNotFound).arg(name));
    return Items(i);
}

void TFieldDefs::Update() {
    // Does nothing once FUpdated is set or when no dataset is attached; otherwise the dataset's
    // UpdateFieldDefs fills the list.
    if (!FUpdated && FDataSet)
        FDataSet->UpdateFieldDefs();
}

void TFieldDefs::Assign(const TFieldDefs& source) {
    Clear();
    // Each copy goes through AddFieldDef, so it gets this list's item class, owner and numbering.
    for (const auto& item : source.FItems)
        AddFieldDef()->Assign(*item);
}

void TFieldDefs::Renumber() {
    for (size_t i = 0; i < FItems.size(); ++i)
        FItems[i]->FFieldNo = int(i) + 1;
}

// --- TIndexDefs ---

TIndexDef* TIndexDefs::AddIndexDef() {
    // Index definitions get no number and no owner pointer.
    FItems.push_back(std::make_unique<TIndexDef>());
    return FItems.back().get();
}

TIndexDef* TIndexDefs::Add(const QString& name, const QString& fields, TIndexOptions options) {
    TIndexDef* def = AddIndexDef();
    def->SetName(name);
    def->SetFields(fields);
    def->SetOptions(options);
    return def;
}

void TIndexDefs::Clear() {
    FItems.clear();
}

int TIndexDefs::IndexOf(const QString& name) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Name().compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TIndexDef* TIndexDefs::Find(const QString& name) const {
    const int i = IndexOf(name);
    if (i < 0)
        DatabaseError(QString::fromLatin1(dbmsg::IndexNotFound).arg(name));
    return Items(i);
}

TIndexDef* TIndexDefs::GetIndexForFields(const QString& fields, bool caseInsensitive) const {
    const QStringList wanted = SplitFieldNames(fields);
    // An empty request finds no index.
    if (wanted.isEmpty())
        return nullptr;
    for (const auto& def : FItems) {
        if (def->Options().testFlag(TIndexOption::Expression))
            continue;
        const QStringList have = SplitFieldNames(def->Fields());
        // The requested fields must be a leading prefix of the index's fields, in order:
        // "Name;City" matches "Name;City;Zip" but not "City;Name" or "Zip;Name;City".
        if (have.size() < wanted.size())
            continue;
        bool match = true;
        for (int i = 0; i < wanted.size() && match; ++i)
            match = have[i].compare(wanted[i], Qt::CaseInsensitive) == 0;
        // For a case-insensitive request, every requested field must be case-insensitive in the
        // index, either through the index-wide option or by appearing in CaseInsFields.
        if (match && caseInsensitive) {
            const QStringList ci = SplitFieldNames(def->CaseInsFields());
            for (const QString& name : wanted)
                match = match && (def->Options().testFlag(TIndexOption::CaseInsensitive) ||
                                  ci.contains(name, Qt::CaseInsensitive));
        }
        // The first matching index in list order wins.
        if (match)
            return def.get();
    }
    return nullptr;
}

void TIndexDefs::Update() {
    if (!FUpdated && FDataSet)
        FDataSet->UpdateIndexDefs();
}
