#pragma once

// The text of the schema report: file facts of one database, then every table with its
// columns, foreign keys, indexes, triggers and constraints, then every view with its columns.
// Names read from the file are quoted as raw names, so the report shows them as they are.

#include <QString>
#include <QStringList>

#include <vector>

class TBaseForeignKeyInfo;
class TQNMetadata;

struct TReportLine {
    QString Text;
    bool Bold = false;
    bool operator==(const TReportLine&) const = default;
};

// "name (child, ...) REFERENCES parent (parent columns) ON DELETE ... ON UPDATE ... MATCH ...
// deferrable initially", each clause only when set, trimmed.
QString GetForeignKeyDesc(const TBaseForeignKeyInfo& foreignKey);
// The names quoted and joined by ";".
QString StringListToString(const QStringList& list);

// The report's lines for the model of one database (null: none). The database's details are
// read through its connection; its errors reach the caller.
std::vector<TReportLine> BuildSchemaReport(TQNMetadata* metadata);
