#include "designers/UGenerateSQL.h"

#include "quenta/core/QNDatabase.h"
#include "quenta/core/QNTable.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

std::vector<TTemplateField> TemplateFields(TQNTable& table) {
    std::vector<TTemplateField> fields;
    // The row id the table selects first under one of the engine's names is not a column.
    QString rowID;
    if (table.Database())
        rowID = table.Database()->GetRowIDFieldName(table.TableName());
    const TFields& list = table.Fields();
    for (int i = 0; i < list.Count(); ++i) {
        TField* field = list[i];
        if (field->FieldKind() != fkData)
            continue;
        if (i == 0 && !rowID.isEmpty() &&
            field->FieldName().compare(rowID, Qt::CaseInsensitive) == 0)
            continue;
        fields.push_back({field->FieldName(), field->DataType()});
    }
    return fields;
}

namespace {

void Generate(TQNTable& table,
              QString (*text)(const TObjectName&, const std::vector<TTemplateField>&)) {
    if (!table.Active())
        return;
    SetTextToClipboard(text(TObjectName::FromText(table.TableName()), TemplateFields(table)));
}

} // namespace

void GenerateSelectSQL(TQNTable& table) {
    Generate(table, SelectSQLText);
}

void GenerateInsertSQL(TQNTable& table) {
    Generate(table, InsertSQLText);
}

void GenerateUpdateSQL(TQNTable& table) {
    Generate(table, UpdateSQLText);
}

void GenerateDeleteSQL(TQNTable& table) {
    Generate(table, DeleteSQLText);
}

void SetTextToClipboard(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data);
}
