#pragma once

// The records of a SELECT's analysis: the result columns and the source tables they come
// from. The analyser fills them (TSQLParser::GetFieldInfo); the driver contract (TQNDatabase)
// and the datasets complete them. Kept apart so that the contract needs no tokenizer.

#include "platform/db/FieldType.h"

#include <QList>
#include <QString>

// A result column of a SELECT and the source table it comes from.
struct TFieldInfoRec {
    int TableIndex = 0; // index into the table records; -1 when no source table
    QString FieldName;
    QString FieldAlias;
    QString FinalName; // the name the column bears in the result
    QString DeclaredType;
    TFieldType DataType = ftUnknown;
    bool Loaded = false;
    bool Hidden = false;
};

// A source table of a SELECT.
struct TTableInfoRec {
    QString DatabaseName;
    QString TableName;
    QString TableAlias;
    int RowIDIndex = 0;
    QString RowIDField;
    // The column the table names its row id by (an INTEGER PRIMARY KEY), empty without one.
    QString RowIDAlias;
};

using TFieldInfoRecs = QList<TFieldInfoRec>;
using TTableInfoRecs = QList<TTableInfoRec>;
