#include "schematools/widgets/UGenerateSQL.h"

#include "quenta/core/QNDatabase.h"
#include "quenta/core/QNTable.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

std::vector<TTemplateField> TemplateFields(TQNTable& table) {
    std::vector<TTemplateField> fields;
    // The row id the table selects under one of the engine's names is not a column; it need
    // not come first (the record numbers of the Data page do).
    QString rowID;
    if (table.Database())
        rowID = table.Database()->GetRowIDFieldName(table.TableName());
    const TFields& list = table.Fields();
    for (int i = 0; i < list.Count(); ++i) {
        TField* field = list[i];
        // Calculated and hidden columns are not the table's to write.
        if (field->FieldKind() != fkData || !field->Visible())
            continue;
        if (const int def = table.FieldDefs().IndexOf(field->FieldName());
            def >= 0 && table.FieldDefs()[def]->Attributes().testFlag(TFieldAttribute::HiddenCol))
            continue;
        if (!rowID.isEmpty() && field->FieldName().compare(rowID, Qt::CaseInsensitive) == 0)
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
