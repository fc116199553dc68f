#include "quenta/core/QNQuery.h"

#include "quenta/sql/QNSQLiteParser.h"

#include <QObject>

// --- SQL lines ---

void TQNSQLStrings::SetText(const QString& value) {
    FLines = value.isEmpty() ? QStringList() : value.split(QLatin1Char('\n'));
    for (QString& line : FLines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    Changed();
}

void TQNSQLStrings::Add(const QString& line) {
    FLines.append(line);
    Changed();
}

void TQNSQLStrings::Clear() {
    FLines.clear();
    Changed();
}

// --- query ---

TQNQuery::TQNQuery(QObject* owner) : TQNSQLDataSet(owner), FDataLink(this) {
    FSQL.OnChange = [this] { QueryChanged(); };
}

TQNQuery::~TQNQuery() {
    // Closed here, while the parameters the post may need still exist.
    CloseOnDestroy();
    FDataLink.SetDataSource(nullptr);
}

void TQNQuery::QueryChanged() {
    Close();
    const QString text = FSQL.Text();
    if (FParamCheck && FDatabase && FDatabase->IsSelectSQL(text))
        CreateParams(text);
    DataEvent(dePropertyChange);
    SetSQLStr(text);
}

void TQNQuery::CreateParams(const QString& text) {
    if (FDatabase)
        FDatabase->CreateParams(text, &FParams);
}

TParams& TQNQuery::GetParams() {
    if (FParams.Count() == 0)
        CreateParams(FSQL.Text());
    return FParams;
}

int TQNQuery::GetParamCount() {
    return GetParams().Count();
}

TParam* TQNQuery::ParamByName(const QString& name) {
    return GetParams().ParamByName(name);
}

void TQNQuery::SetDataSource(TDataSource* value) {
    if (value != nullptr && IsLinkedTo(value))
        DatabaseError(QStringLiteral("Circular reference"));
    FDataLink.SetDataSource(value);
    if (value != nullptr)
        // A source freed before the query is no longer used.
        QObject::connect(value, &QObject::destroyed, this, [this, value] {
            if (FDataLink.DataSource() == value)
                FDataLink.SetDataSource(nullptr);
        });
}

void TQNQuery::SetParamsFromCursor() {
    TDataSet* master = DataSource() ? DataSource()->DataSet() : nullptr;
    for (int i = 0; i < FParams.Count(); ++i) {
        TParam* param = FParams[i];
        if (param->Bound())
            continue;
        if (master == nullptr)
            DatabaseError(QStringLiteral("Required param not set: ") + param->Name());
        QString name = param->Name();
        if (name.startsWith(QLatin1Char(':')))
            name.remove(0, 1);
        TField* field = master->FieldByName(name);
        if (param->DataType() == ftUnknown)
            param->SetDataType(field->DataType());
        param->SetValue(field->Value());
        // Taken from the master row: read again for the next row.
        param->SetBound(false);
    }
}

void TQNQuery::InternalSetParams(TSQLHandle* handle) {
    QN_ASSERT(FDatabase);
    if (FParams.Count() == 0)
        CreateParams(handle->CurrentStatement());
    SetParamsFromCursor();
    if (FParams.Count() > 0)
        FDatabase->BindParams(handle, &FParams);
}

namespace {

// The one statement of a text, as the engine splits it, up to its last token: a final
// semicolon and a trailing comment would otherwise cut off or swallow a clause appended to
// it. Empty when the text holds no statement or several.
QString OnlyStatement(const QString& text) {
    QStringList items;
    ParseSQL(text, items, true);
    QString statement;
    for (const QString& item : std::as_const(items)) {
        TTokenizer tokens;
        tokens.SetText(item);
        if (tokens.TokenCount() == 0)
            continue; // blanks and comments
        if (!statement.isNull())
            return {};
        statement = item.left(tokens.Tokens(tokens.TokenCount() - 1)->EndPos() - 1);
    }
    return statement;
}

} // namespace

bool TQNQuery::CanServerFilter() {
    if (!FDatabase)
        return false;
    const QString text = FSQL.Text();
    if (FServerFilterKnown && text == FServerFilterText)
        return FServerFilter;
    const QString statement = OnlyStatement(text);
    FServerFilter =
        !statement.isEmpty() && FDatabase->IsValidSQL(statement + QStringLiteral(" WHERE 1=1"));
    FServerFilterText = text;
    FServerFilterKnown = true;
    return FServerFilter;
}

void TQNQuery::DoBeforeOpen() {
    // Each opening works the answer out afresh: the schema may have changed since.
    FServerFilterKnown = false;
    QString text = FSQL.Text();
    if (Filtered() && !Filter().isEmpty() && CanServerFilter()) {
        const QString condition = FDatabase->FixFilterExpression(Filter(), this);
        if (!condition.isEmpty())
            text = OnlyStatement(text) + QStringLiteral(" WHERE ") + condition;
    }
    SetSQLStr(text);
    TQNSQLDataSet::DoBeforeOpen();
}

void TQNQuery::ExecSQL() {
    TQNSQLDataSet::ExecSQL();
}
