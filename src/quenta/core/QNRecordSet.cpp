/*
 * Holds a string table as column names plus rows, each row a string list with one value per
 * column; the by-name accessors resolve a column with FieldIndex and then take the index-based
 * path, which checks the cell before touching it.
 */
#include "quenta/core/QNRecordSet.h"

#include "platform/db/Exceptions.h"

void TRecordSet::Clear() {
    FNames.clear();
    FRecs.clear();
    FCurrentRec = -1;
}

void TRecordSet::AddField(const QString& name) {
    // Rows hold one value per column; a column added later would leave them short.
    QN_ASSERT_MSG(FRecs.isEmpty(),
                  "TRecordSet: Adding column is not allowed if result set not empty.");
    FNames.append(name);
}

void TRecordSet::Append() {
    QStringList row;
    row.reserve(FNames.size());
    // Sized from FNames, so every row matches the column count that AddField freezes once rows
    // exist.
    for (qsizetype i = 0; i < FNames.size(); ++i)
        row.append(QString());
    FRecs.append(row);
}

// The first case-insensitive match wins, so "ID" finds a column named "id"; an unknown name
// asserts, and the -1 then fails CheckCell too.
int TRecordSet::FieldIndex(const QString& fieldName) const {
    for (qsizetype i = 0; i < FNames.size(); ++i)
        if (FNames[i].compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(i);
    QN_ASSERT(false);
    return -1;
}

void TRecordSet::CheckCell(int recNo, int fieldNo) const {
    QN_ASSERT(recNo >= 0 && recNo < GetRecordCount());
    QN_ASSERT(fieldNo >= 0 && fieldNo < FNames.size());
}

QString TRecordSet::GetValueByName(int recNo, const QString& fieldName) const {
    return GetValue(recNo, FieldIndex(fieldName));
}

void TRecordSet::SetValueByName(int recNo, const QString& fieldName, const QString& value) {
    SetValue(recNo, FieldIndex(fieldName), value);
}

QString TRecordSet::GetValue(int recNo, int fieldNo) const {
    CheckCell(recNo, fieldNo);
    return FRecs[recNo][fieldNo];
}

void TRecordSet::SetValue(int recNo, int fieldNo, const QString& value) {
    CheckCell(recNo, fieldNo);
    FRecs[recNo][fieldNo] = value;
}

IRecordSetPtr CreateRecordSet() {
    return std::make_shared<TRecordSet>();
}
