#pragma once

// The text of the statement templates: a SELECT, INSERT, UPDATE or DELETE statement of one
// table with every column and a neutral sample value per column type, one clause keyword per
// line, each line ending with CR LF. Names are the table's raw names.

#include "platform/db/FieldDefs.h"
#include "quenta/sql/QNQuoteTools.h"

#include <QString>
#include <QStringList>

#include <vector>

struct TTemplateField {
    QString Name; // raw
    TFieldType Type = ftUnknown;
};

QString GetFieldSampleValue(TFieldType type);

// The WHERE clause's lines over every field.
void AddWhereClause(const std::vector<TTemplateField>& fields, QStringList& lines);

QString SelectSQLText(const TObjectName& table, const std::vector<TTemplateField>& fields);
QString InsertSQLText(const TObjectName& table, const std::vector<TTemplateField>& fields);
QString UpdateSQLText(const TObjectName& table, const std::vector<TTemplateField>& fields);
QString DeleteSQLText(const TObjectName& table, const std::vector<TTemplateField>& fields);
