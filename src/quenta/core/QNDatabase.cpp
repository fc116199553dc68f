/*
 * Gives TQNDatabase its default behaviour: the connection check, raising the driver's own
 * exceptions, and answers of -1, false or empty for the window, sampling and background operations
 * a driver may override. Execute walks every statement of one SQL text through the driver's
 * handle, preparing, binding and running each in turn while a wait cursor is shown through the
 * installed hook. It also builds table and query datasets bound to this database and formats field
 * lists as quoted names.
 */
#include "quenta/core/QNDatabase.h"

#include "platform/db/Params.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"

// Empty until the main window installs its functions; TWaitCursor checks each function before
// calling it, so nothing is shown without a hook.
TScreenCursorHook ScreenCursorHook;

void QNDatabase::TQNFieldDef::Assign(const TFieldDef& source) {
    TFieldDef::Assign(source);
    // The SQL details are copied only when the source is also a core field def; a plain platform
    // def leaves this item's own details as they were.
    if (const auto* other = dynamic_cast<const TQNFieldDef*>(&source)) {
        FullSQLType = other->FullSQLType;
        SQLType = other->SQLType;
        DefaultValue = other->DefaultValue;
        OriginalFieldName = other->OriginalFieldName;
        Collation = other->Collation;
    }
}

const QNDatabase::TQNFieldDef* QNDatabase::FieldDefOf(const TField* field) {
    TDataSet* dataSet = field != nullptr ? field->DataSet() : nullptr;
    if (dataSet == nullptr)
        return nullptr;
    const TFieldDefs& defs = dataSet->FieldDefs();
    // A field whose name has no definition gives null, as does a definition that is not of the
    // core's class.
    const int index = defs.IndexOf(field->FieldName());
    return index >= 0 ? dynamic_cast<const TQNFieldDef*>(defs[index]) : nullptr;
}

TQNDatabase::TQNDatabase(QObject* owner) : TBaseDatabase(owner) {}

void TQNDatabase::CheckConnected() {
    if (!Connected())
        RaiseException(QStringLiteral("Database not connected."));
}

void TQNDatabase::RaiseException(const QString& message) {
    // CreateException returns the driver's exception unraised; rethrowing it throws the object
    // with its own dynamic type rather than a copy sliced to a base class.
    std::rethrow_exception(CreateException(message));
}

void TQNDatabase::RaiseException(const QString& message, const QString& name,
                                 const QString& value) {
    std::rethrow_exception(CreateException(message, name, value));
}

void TQNDatabase::SetReadOnly(bool value) {
    if (Connected())
        throw Exception(QStringLiteral("Cannot set ReadOnly while connected"));
    FReadOnly = value;
}

QString TQNDatabase::GetStringValue(const QString&) {
    return QString();
}

int TQNDatabase::LoadWindow(TQNDataSet*, const QString&, TParams*, bool) {
    return -1;
}

// Like LoadWindow above, these defaults report that the driver cannot, so callers take their
// fallback and the done callbacks are never invoked.
bool TQNDatabase::ReadRowValues(TQNDataSet*, const QString&, TParams*, int,
                                QList<QPair<TFieldType, Variant>>&) {
    return false;
}

bool TQNDatabase::RecordValueToParam(TQNRecData*, int, TParam*) {
    return false;
}

bool TQNDatabase::ReadsInKeyOrder(const QString&) {
    return false;
}

bool TQNDatabase::SampleRowsAsync(const QString&, int, TSampleDoneEvent) {
    return false;
}

bool TQNDatabase::CountRowsAsync(const QString&, TCountDoneEvent) {
    return false;
}

bool TQNDatabase::ReadTailAsync(const QString&, int, int, TTailDoneEvent) {
    return false;
}

bool TQNDatabase::LoadReadRows(TQNDataSet*, const QList<TSampledRow>&) {
    return false;
}

void TQNDatabase::StoredValueToParam(TField* field, TParam* param) {
    param->SetDataType(field->DataType());
    param->SetValue(field->Value());
}

void TQNDatabase::Execute(const QString& sql) {
    Execute(sql, nullptr);
}

namespace {

// Shows the hourglass for its lifetime and puts the remembered cursor back, also when a
// statement raises.
class TWaitCursor {
public:
    explicit TWaitCursor(bool show) : FShow(show) {
        // The current cursor is read even when nothing will be shown, but it is only restored when
        // FShow was set.
        if (ScreenCursorHook.GetCursor)
            FSaved = ScreenCursorHook.GetCursor();
        if (FShow && ScreenCursorHook.SetCursor)
            ScreenCursorHook.SetCursor(crHourGlass);
    }
    ~TWaitCursor() {
        if (FShow && ScreenCursorHook.SetCursor)
            ScreenCursorHook.SetCursor(FSaved);
    }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    bool FShow;
    TCursor FSaved = crDefault;
};

} // namespace

void TQNDatabase::Execute(const QString& sql, TParams* params) {
    CheckConnected();
    // Declared before the handle: the handle is freed first, then the cursor restored.
    TWaitCursor cursor(FShowWaitCursor);
    const std::unique_ptr<TSQLHandle> handle = CreateSQLHandle(sql);
    QN_ASSERT(handle != nullptr);
    // Each pass prepares the handle's next statement, binds the same parameters again and runs it.
    // Complete becomes true after the last statement, so a text with no statement runs nothing.
    while (!handle->Complete()) {
        Prepare(handle.get());
        if (params && params->Count() > 0)
            BindParams(handle.get(), params);
        ExecuteNext(handle.get());
    }
}

QString TQNDatabase::FixFilterExpression(const QString& filterExpression, TDataSet*) {
    return filterExpression;
}

TQNRecDataClass TQNDatabase::RecDataClass() {
    return &MakeRecData<TQNRecData>;
}

TFieldClass TQNDatabase::GetFieldClass(TFieldType fieldType) {
    return DefaultFieldClass(fieldType);
}

QString TQNDatabase::FormatFieldsList(const QString& value) const {
    QStringList names;
    int pos = 0;
    while (pos < value.size())
        names.append(QuoteRawIdentifier(ExtractFieldName(value, pos, QLatin1Char(';'))));
    return names.join(QStringLiteral(", "));
}

std::unique_ptr<TDataSet> TQNDatabase::OpenTable(const QString& tableName) {
    // The table comes back unopened, and the caller owns it.
    auto table = std::make_unique<TQNTable>();
    table->SetDatabase(this);
    table->SetTableName(tableName);
    return table;
}

std::unique_ptr<TDataSet> TQNDatabase::CreateQuery() {
    auto query = std::make_unique<TQNQuery>();
    query->SetDatabase(this);
    return query;
}

void TQNDatabase::SetSQL(TDataSet* query, const QString& sql) {
    auto* target = dynamic_cast<TQNQuery*>(query);
    // Only a TQNQuery has an SQL text here; any other dataset, and a null one, raises.
    if (target == nullptr)
        throw Exception(QStringLiteral("Invalid class typecast"));
    target->SQL().SetText(sql);
}
