#include "quenta/core/QNTable.h"

#include "quenta/core/QNObjectDefs.h"
#include "quenta/sql/QNQuoteTools.h"

namespace {

bool ListHas(const QStringList& names, const QString& name) {
    return names.contains(name, Qt::CaseInsensitive);
}

// Names quoted as written by the user, ", " between, " DESC" after the descending ones.
QString FormatOrderedFieldsList(const QString& fields, const QString& descFields) {
    const QStringList desc = SplitFieldNames(descFields);
    QStringList parts;
    for (const QString& name : SplitFieldNames(fields))
        parts.append(QuoteIdentifier(name) +
                     (ListHas(desc, name) ? QStringLiteral(" DESC") : QString()));
    return parts.join(QStringLiteral(", "));
}

// The parameter that carries the value of the i-th master field.
QString MasterParamName(int i) {
    return QStringLiteral(":kestrane_master_") + QString::number(i + 1);
}

} // namespace

TQNTable::TQNTable(QObject* owner) : TQNSQLDataSet(owner), FIndexDefs(this), FMasterLink(this) {
    FMasterLink.OnMasterChange = [this] { MasterChanged(); };
    FMasterLink.OnMasterDisable = [this] { MasterDisabled(); };
}

TQNTable::~TQNTable() {
    // Closed here, while the table's own overrides still exist.
    CloseOnDestroy();
    FMasterLink.OnMasterChange = nullptr;
    FMasterLink.OnMasterDisable = nullptr;
    FMasterLink.SetDataSource(nullptr);
}

// --- properties ---

void TQNTable::SetTableName(const QString& value) {
    CheckInactive();
    FTableName = value;
    SetSQLStr(QString());
    Uninitialize();
    FIndexName.clear();
    FFieldsIndex = false;
    FDescFields.clear();
    FIndexDefs.Clear();
    FIndexDefs.SetUpdated(false);
}

void TQNTable::Rebuild() {
    Uninitialize();
    if (Active()) {
        InternalRefresh();
        First();
    }
}

void TQNTable::SetIndex(const QString& name, bool fieldsIndex) {
    if (Active())
        CheckBrowseMode();
    if (name == FIndexName && fieldsIndex == FFieldsIndex)
        return;
    FIndexName = name;
    FFieldsIndex = fieldsIndex;
    Rebuild();
}

void TQNTable::SetDescFields(const QString& value) {
    if (Active())
        CheckBrowseMode();
    if (value == FDescFields)
        return;
    FDescFields = value;
    Rebuild();
}

void TQNTable::SetDefaultIndex(bool value) {
    if (value == FDefaultIndex)
        return;
    FDefaultIndex = value;
    Rebuild();
}

void TQNTable::SetLimit(int value) {
    if (value == FLimit)
        return;
    FLimit = value;
    Rebuild();
}

void TQNTable::SetOffset(int value) {
    if (value == FOffset)
        return;
    FOffset = value;
    Rebuild();
}

void TQNTable::SetMasterFields(const QString& value) {
    if (value == FMasterLink.FieldNames())
        return;
    FMasterLink.SetFieldNames(value);
    Uninitialize();
    DataEvent(dePropertyChange);
}

void TQNTable::SetMasterSource(TDataSource* value) {
    if (value == FMasterLink.DataSource())
        return;
    if (value != nullptr && IsLinkedTo(value))
        DatabaseError(QStringLiteral("Circular reference"));
    FMasterLink.SetDataSource(value);
    if (value != nullptr)
        // A source freed before the table is no longer used.
        QObject::connect(value, &QObject::destroyed, this, [this, value] {
            if (FMasterLink.DataSource() == value)
                FMasterLink.SetDataSource(nullptr);
        });
    Uninitialize();
    DataEvent(dePropertyChange);
}

// --- master link ---

void TQNTable::MasterChanged() {
    if (Active())
        CheckBrowseMode();
    Rebuild();
}

void TQNTable::MasterDisabled() {
    DataEvent(dePropertyChange);
    Rebuild();
}

void TQNTable::DoOnNewRecord() {
    if (FMasterLink.Active()) {
        const std::vector<TField*>& masters = FMasterLink.Fields();
        for (size_t i = 0; i < masters.size() && int(i) < FDetailFieldsList.size(); ++i)
            FieldByName(FDetailFieldsList[int(i)])->SetValue(masters[i]->Value());
    }
    TQNSQLDataSet::DoOnNewRecord();
}

// --- the statement ---

void TQNTable::Initialize() {
    CheckConnected();
    FPrimaryIndexFields.clear();
    FIndexDefs.SetUpdated(false);
    ExtractLinkFields();
    BuildSQL();
    TQNSQLDataSet::Initialize();
}

const QString& TQNTable::CurrentPrimaryIndexFields() {
    if (!FIndexDefs.Updated())
        UpdateIndexDefs();
    return FPrimaryIndexFields;
}

void TQNTable::ExtractLinkFields() {
    FMasterFieldsList = SplitFieldNames(FMasterLink.FieldNames());
    FDetailFieldsList.clear();
    if (FMasterFieldsList.isEmpty())
        return;
    const QString detail =
        !IndexFieldNames().isEmpty() ? IndexFieldNames() : CurrentPrimaryIndexFields();
    int pos = 0;
    while (pos < detail.size())
        FDetailFieldsList.append(ExtractFieldName(detail, pos, QLatin1Char(';')));
}

void TQNTable::BuildSQL() {
    SetSQLStr(GetInternalSQL(true));
    FCurrentSQL = SQLStr();
}

QString TQNTable::GetWhereClause() {
    TDataSet* master = FMasterLink.DataSet();
    if (master == nullptr || !master->Active() || FMasterFieldsList.isEmpty())
        return {};
    // The master's values are bound (InternalSetParams) as they are stored, so an integer key
    // finds its rows in an untyped detail column; "is" also matches a null master value.
    QString where;
    const int count = int(std::min(FMasterFieldsList.size(), FDetailFieldsList.size()));
    for (int i = 0; i < count; ++i)
        where += (i == 0 ? QStringLiteral(" where (") : QStringLiteral(" and (")) +
                 QuoteRawIdentifier(FDetailFieldsList[i]) + QStringLiteral(" is ") +
                 MasterParamName(i) + QLatin1Char(')');
    return where;
}

void TQNTable::InternalSetParams(TSQLHandle* handle) {
    TDataSet* master = FMasterLink.DataSet();
    if (master == nullptr || !master->Active() || FMasterFieldsList.isEmpty())
        return;
    TParams params;
    const int count = int(std::min(FMasterFieldsList.size(), FDetailFieldsList.size()));
    for (int i = 0; i < count; ++i)
        FDatabase->StoredValueToParam(master->FieldByName(FMasterFieldsList[i]),
                                      params.CreateParam(ftUnknown, MasterParamName(i), ptInput));
    FDatabase->BindParams(handle, &params);
}

QString TQNTable::GetInternalSQL(bool includeOrderClause) {
    QN_ASSERT(FDatabase);
    QStringList names;
    for (const auto& field : Fields())
        if (field->FieldKind() == fkData && !FDatabase->IsRowIDField(field->FieldName()))
            names.append(field->FieldName());
    const QString select = FDatabase->GetSelectSQL(FTableName, names);

    QString where = GetWhereClause();
    if (CanServerFilter() && Filtered() && !Filter().isEmpty()) {
        const QString condition = FDatabase->FixFilterExpression(Filter(), this);
        if (!condition.isEmpty()) {
            if (where.isEmpty())
                where = QStringLiteral(" where ") + condition;
            else
                where += QStringLiteral(" and (") + condition + QLatin1Char(')');
        }
    }

    QString order;
    if (includeOrderClause) {
        if (!IndexFieldNames().isEmpty())
            order = FormatOrderedFieldsList(IndexFieldNames(), FDescFields);
        else if (!IndexName().isEmpty()) {
            if (!FIndexDefs.Updated())
                UpdateIndexDefs();
            order = FDatabase->FormatFieldsList(FIndexDefs.Find(IndexName())->Fields());
        } else if (FDefaultIndex)
            order = FDatabase->FormatFieldsList(CurrentPrimaryIndexFields());
        if (!order.isEmpty())
            order = QStringLiteral(" order by ") + order;
    }

    QString limit;
    if (FLimit >= 0 || FOffset > 0)
        limit =
            QStringLiteral(" limit %1, %2 ").arg(QString::number(FOffset), QString::number(FLimit));
    return select + where + order + limit;
}

// --- fields and indexes ---

void TQNTable::InternalInitFieldDefs() {
    TQNSQLDataSet::InternalInitFieldDefs();
    if (FieldDefs().Count() == 0 || !FDatabase->IsRowIDField(FieldDefs()[0]->Name()))
        return;
    TFieldDef* rowID = FieldDefs()[0];
    TFieldAttributes attributes = rowID->Attributes() | TFieldAttribute::Required;
    if (FHideRowID)
        attributes |= TFieldAttribute::HiddenCol;
    rowID->SetAttributes(attributes);
}

void TQNTable::CreateAdditionalFields() {
    TQNSQLDataSet::CreateAdditionalFields();
    if (FieldDefs().Count() == 0 || !FDatabase->IsRowIDField(FieldDefs()[0]->Name()))
        return;
    const QString name = FieldDefs()[0]->Name();
    TField* field = FindField(name);
    if (field == nullptr) {
        const TFieldClass fieldClass = DefaultFieldClass(ftLargeint);
        QN_ASSERT(fieldClass != nullptr);
        std::unique_ptr<TField> made = fieldClass();
        made->SetFieldName(name);
        made->SetDataType(ftLargeint);
        made->SetOrigin(TObjectName::FromText(FTableName).QuotedColumn(name));
        field = Fields().Add(std::move(made), 0);
    }
    // The row id is the engine's: shown, it still cannot be written.
    field->SetReadOnly(true);
    field->SetVisible(!FHideRowID);
}

void TQNTable::UpdateIndexDefs() {
    QN_ASSERT(FDatabase);
    CheckConnected();
    FDatabase->UpdateIndexDefs(FTableName, FIndexDefs);
    FPrimaryIndexFields.clear();
    for (int i = 0; i < FIndexDefs.Count(); ++i)
        if (FIndexDefs[i]->Options().testFlag(TIndexOption::Primary))
            FPrimaryIndexFields = FIndexDefs[i]->Fields();
    FIndexDefs.SetUpdated(true);
}

void TQNTable::GetIndexNames(QStringList& list) {
    UpdateIndexDefs();
    for (int i = 0; i < FIndexDefs.Count(); ++i)
        list.append(FIndexDefs[i]->Name());
}

void TQNTable::GetDetailLinkFields(std::vector<TField*>& masterFields,
                                   std::vector<TField*>& detailFields) {
    masterFields.clear();
    detailFields.clear();
    TDataSet* master = FMasterLink.DataSet();
    if (master == nullptr || MasterFields().isEmpty())
        return;
    master->GetFieldList(masterFields, MasterFields());
    UpdateIndexDefs();
    TIndexDef* index = nullptr;
    if (!IndexName().isEmpty())
        index = FIndexDefs.Find(IndexName());
    else if (!IndexFieldNames().isEmpty())
        index = FIndexDefs.GetIndexForFields(IndexFieldNames(), false);
    else
        for (int i = 0; i < FIndexDefs.Count() && index == nullptr; ++i)
            if (FIndexDefs[i]->Options().testFlag(TIndexOption::Primary))
                index = FIndexDefs[i];
    if (index != nullptr)
        GetFieldList(detailFields, index->Fields());
}

namespace {

QStringList IndexFieldNameList(TQNTable& table) {
    if (!table.IndexFieldNames().isEmpty())
        return SplitFieldNames(table.IndexFieldNames());
    if (!table.IndexName().isEmpty()) {
        if (!table.IndexDefs().Updated())
            table.UpdateIndexDefs();
        return SplitFieldNames(table.IndexDefs().Find(table.IndexName())->Fields());
    }
    return {};
}

} // namespace

int TQNTable::IndexFieldCount() {
    return int(IndexFieldNameList(*this).size());
}

TField* TQNTable::GetIndexField(int index) {
    const QStringList names = IndexFieldNameList(*this);
    if (index < 0 || index >= names.size())
        DatabaseError(QStringLiteral("Index field missing"));
    return FieldByName(names[index]);
}

// --- the table itself ---

void TQNTable::CreateTable() {
    CheckInactive();
    QN_ASSERT(FDatabase);
    CheckConnected();
    if (FieldCount() > 0) {
        FieldDefs().Clear();
        for (const auto& field : Fields())
            if (field->FieldKind() == fkData)
                FieldDefs().Add(field->FieldName(), field->DataType(),
                                field->HasSize() ? field->Size() : 0, field->Required());
    }
    TQNTableDef tableDef(FTableName);
    for (int i = 0; i < FieldDefs().Count(); ++i) {
        const TFieldDef* def = FieldDefs()[i];
        if (FDatabase->IsRowIDField(def->Name()))
            continue;
        tableDef.AddField(
            def->Name(),
            FDatabase->DataTypeToSQLStr(def->DataType(), def->Size(), def->Precision()), QString(),
            QString(), def->Required());
    }
    for (int i = 0; i < FIndexDefs.Count(); ++i) {
        const TIndexDef* index = FIndexDefs[i];
        const QStringList caseInsensitive = SplitFieldNames(index->CaseInsFields());
        const QStringList descending = SplitFieldNames(index->DescFields());
        TQNIndexFieldDefs fields;
        for (const QString& name : SplitFieldNames(index->Fields()))
            fields.AddField(name,
                            ListHas(caseInsensitive, name) ? QStringLiteral("NOCASE") : QString(),
                            ListHas(descending, name) ? QStringLiteral("DESC") : QString());
        tableDef.AddIndex(index->Name(), fields, index->Options());
    }
    FDatabase->CreateTable(tableDef, true, true, true);
    Initialize();
    FieldDefs().SetUpdated(false);
    UpdateFieldDefs();
    FIndexDefs.SetUpdated(false);
}

void TQNTable::DeleteTable() {
    CheckInactive();
    CheckConnected();
    FDatabase->Execute(QStringLiteral("drop table ") + QuoteObject(FTableName));
}

void TQNTable::EmptyTable() {
    const bool wasActive = Active();
    if (wasActive) {
        CheckBrowseMode();
        Close();
    }
    CheckConnected();
    FDatabase->Execute(QStringLiteral("delete from ") + QuoteObject(FTableName));
    if (wasActive) {
        Open();
        DataEvent(deDataSetChange);
    }
}

bool TQNTable::GetExists() {
    if (Active())
        return true;
    if (!FDatabase)
        return false;
    CheckConnected();
    return FDatabase->TableExists(FTableName);
}
