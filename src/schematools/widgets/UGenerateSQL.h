#pragma once

// The statement templates of the Data page's table: SELECT, INSERT, UPDATE and DELETE with
// every column and a sample value per column type, put on the clipboard as text.

#include "schematools/UGenerateSQLRules.h"

#include <vector>

class TQNTable;

// The table's data fields in order, without the engine's row id field the table adds.
std::vector<TTemplateField> TemplateFields(TQNTable& table);
// Each does nothing when the table is not open.
void GenerateSelectSQL(TQNTable& table);
void GenerateInsertSQL(TQNTable& table);
void GenerateUpdateSQL(TQNTable& table);
void GenerateDeleteSQL(TQNTable& table);
// The text as plain text on the clipboard.
void SetTextToClipboard(const QString& text);
