#pragma once

// The parameters of the connection's write-back and row statements: field values as
// parameters, in the form their stored values have.

#include <QString>
#include <QStringList>

class TDataSet;
class TField;
class TParam;
class TParams;

// The parameter takes the field's type and current value (FieldOldValueToParam: the value
// before the edit), then FixGUIDParam.
void FieldValueToParam(TField* Field, TParam* Param);
void FieldOldValueToParam(TField* Field, TParam* Param);
// One new parameter per name of the ';'-separated list, with that field's old value.
void GetOldFieldValuesAsParams(TDataSet* DataSet, const QString& FieldNames, TParams* Params);
// A GUID parameter takes the form its stored value has: text (without braces when stored so)
// or a 16-byte blob.
void FixGUIDParam(TField* Field, TParam* Param);
// The field names of a ";"-separated list, each read as ExtractFieldName reads it (quoted
// names may hold the separator).
QStringList ExtractFieldNames(const QString& Names);
