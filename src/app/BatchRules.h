#pragma once

// The rules of running an SQL text as a batch that need no window: which statements are SQL
// and which are dot commands, the dot commands themselves, the text-to-value rules of
// parameters, the statement around the editor's caret and the texts of the result labels.

#include "platform/db/Variant.h"

#include <QString>

class TParam;
class TParams;

// Whether a statement is SQL (else a dot command): leading white space and comments are
// skipped, then the first of "*", "-", "/", ".", "_" or an ASCII letter decides; "." makes a
// dot command. A statement without such a character is SQL.
bool IsSQL(QStringView statement);
// The same over valid UTF-8.
bool IsSQLUtf8(QByteArrayView statement);

// The value a typed text stands for, first rule that applies: "NULL" (any case) is null; a
// text in single quotes is the string between them (doubled quotes undoubled); x'..' is a
// blob; a text of two or more characters starting with "0" but not "0." stays text (007);
// a 64-bit integer; a finite float with "." as decimal separator; anything else is text.
Variant StringToVariant(const QString& text);
// The parameter takes the value of StringToVariant with the matching data type; it is
// bound afterwards.
void StringToParam(const QString& text, TParam* param);

// Runs a dot command on the batch's parameter list:
//   . RESET PARAMS               empties the list;
//   . SET PARAM :name = value    the value is NULL, a quoted string, x'..', or a number
//                                (signed; integral numbers bind as integers).
// One final semicolon is allowed. Anything else raises "Extended syntax error".
void ExecuteScriptStatement(const QString& statement, TParams& batchParams);

// The statement around the caret (an offset into the text): the unfinished statement before
// the caret joined with the rest of the statement that continues after it.
QString StatementAtCaret(const QString& text, int caret);

// "%d row affected, %d total" for one row, else "%d rows affected, %d total"; empty when no
// statement ran.
QString RowsAffectedText(bool statementRan, int rowsAffected, int totalChanges);

// What the editable label of a result says about it.
struct TResultEditability {
    bool Active = false;
    int FieldCount = 0;
    bool CanModify = false;
    QString KeyFieldNames;       // names separated by ";"
    QString OriginKeyFieldNames; // as the label shows them
};
QString EditableText(const TResultEditability& result);
