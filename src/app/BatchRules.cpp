/*
 * Decides for each statement of a batch whether it is SQL or a dot command, runs the two dot
 * commands against the batch's parameter list, turns typed texts into values and parameters, finds
 * the statement around the caret and builds the texts of the rows-affected and editable labels.
 * IsSQL and IsSQLUtf8 share one template over UTF-16 units or bytes. StringToVariant,
 * StringToParam and ExecuteScriptStatement share the quote, blob and number helpers and
 * SetParamValue. ExecuteScriptStatement reports every malformed command by throwing, so its
 * callers must be ready to catch.
 */
#include "app/BatchRules.h"

#include "platform/db/Exceptions.h"
#include "platform/db/Params.h"
#include "quenta/core/QNTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sql/QNSQLiteScanner.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The first position after the white space and comments that open the text.
// Looked at for every statement of a batch: no text is copied. Over UTF-16 units or UTF-8
// bytes: every character it acts on is ASCII.
template <class Char>
qsizetype SkipLeadingComments(const Char* text, qsizetype n) {
    qsizetype i = 0;
    for (;;) {
        while (i < n && sqlscan::IsBlank(text[i]))
            ++i;
        if (i + 1 < n && text[i] == u'-' && text[i + 1] == u'-') {
            while (i < n && !sqlscan::EndsLineComment(text[i]))
                ++i;
        } else if (i + 1 < n && text[i] == u'/' && text[i + 1] == u'*') {
            i += 2;
            while (i + 1 < n && !(text[i] == u'*' && text[i + 1] == u'/'))
                ++i;
            // An unclosed block comment runs to the end, so the whole text counts as skipped and
            // IsSQL then sees nothing.
            i = i + 1 < n ? i + 2 : n;
        } else {
            return i;
        }
    }
}

template <class Char>
bool IsAsciiLetter(Char c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

template <class Char>
bool IsSQL(const Char* statement, qsizetype n) {
    // Characters outside the deciding set, such as digits, quotes or "(", are passed over:
    // "(SELECT 1)" reaches "S" and is SQL, while "  .tables" reaches "." first.
    for (qsizetype i = SkipLeadingComments(statement, n); i < n; ++i) {
        const Char c = statement[i];
        if (c == u'.')
            return false;
        if (c == u'*' || c == u'-' || c == u'/' || c == u'_' || IsAsciiLetter(c))
            return true;
    }
    // An empty text, or one made only of comments, is SQL.
    return true;
}

bool IsQuoted(const QString& text) {
    // A lone "'" is not quoted: the opening and closing quotes must be two separate characters.
    return text.size() >= 2 && text.front() == QLatin1Char('\'') &&
           text.back() == QLatin1Char('\'');
}

bool IsBlobLiteral(const QString& text) {
    // At three characters, "x''" passes as an empty blob literal.
    return text.size() >= 3 && (text[0] == QLatin1Char('x') || text[0] == QLatin1Char('X')) &&
           text[1] == QLatin1Char('\'') && text.back() == QLatin1Char('\'');
}

std::optional<qint64> ToInteger(const QString& text) {
    bool ok = false;
    // Overflowing digits fail here, so "99999999999999999999" goes on to ToFloat and becomes a
    // double.
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<double> ToFloat(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Only finite results count; anything else is left to the callers' fallbacks.
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// A number as the engine reads it in a statement: integral digits are an integer (while
// they fit in 64 bits), anything else that reads as a number is a float.
std::optional<Variant> NumberValue(const QString& text) {
    if (const auto integer = ToInteger(text))
        return Variant(*integer);
    if (const auto real = ToFloat(text))
        return Variant(*real);
    return std::nullopt;
}

void SetParamValue(TParam* param, const Variant& value) {
    // Int32 values are widened and bound as large integers; every type without its own case,
    // strings among them, binds as a string.
    switch (value.type()) {
    case VarType::Null:
        // The data type is reset before the null, so a reused parameter keeps no type from an
        // earlier value.
        param->SetDataType(ftUnknown);
        param->SetValue(Variant::null());
        break;
    case VarType::Int32:
    case VarType::Int64:
        param->SetAsLargeInt(value.toInt64());
        break;
    case VarType::Double:
        param->SetAsFloat(value.toDouble());
        break;
    case VarType::Bytes:
        param->SetAsBytes(value.toBytes());
        break;
    default:
        param->SetAsString(value.toString());
        break;
    }
}

[[noreturn]] void ExtendedSyntaxError() {
    throw Exception(QStringLiteral("Extended syntax error"));
}

} // namespace

bool IsSQL(QStringView statement) {
    return IsSQL(reinterpret_cast<const char16_t*>(statement.utf16()), statement.size());
}

bool IsSQLUtf8(QByteArrayView statement) {
    return IsSQL(reinterpret_cast<const uchar*>(statement.data()), statement.size());
}

// Traced through the rules: "null" gives null, "'it''s'" gives it's, "007" stays text, "0" (one
// character) and "0.5" are numbers, "1e3" is the float 1000 and "abc" is text.
Variant StringToVariant(const QString& text) {
    if (text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return Variant::null();
    if (IsQuoted(text))
        return Variant(
            text.mid(1, text.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'")));
    if (IsBlobLiteral(text)) {
        QByteArray bytes;
        DecodeBinary(text, bytes);
        return Variant(bytes);
    }
    // Leading zeros are kept: 007 is a code, not the number 7.
    if (text.size() >= 2 && text[0] == QLatin1Char('0') && text[1] != QLatin1Char('.'))
        return Variant(text);
    if (const auto number = NumberValue(text))
        return *number;
    return Variant(text);
}

void StringToParam(const QString& text, TParam* param) {
    SetParamValue(param, StringToVariant(text));
}

void ExecuteScriptStatement(const QString& statement, TParams& batchParams) {
    TTokenizer tokenizer;
    tokenizer.SetText(statement);
    // The token count decides the form: ". RESET PARAMS" is three tokens, ". SET PARAM :n = v" is
    // six, and it is seven only when the value splits into two touching tokens.
    int count = tokenizer.TokenCount();
    if (count > 0 && tokenizer.Tokens(count - 1)->TokenType() == ttSemicolon)
        --count;
    if (count == 0 || tokenizer.Tokens(0)->TokenType() != ttDot)
        ExtendedSyntaxError();
    const auto word = [&](int index, const char* expected) {
        const TToken* token = tokenizer.Tokens(index);
        return !token->IsIdent() &&
               token->Value().compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
    };
    if (count == 3 && word(1, "RESET") && word(2, "PARAMS")) {
        batchParams.Clear();
        return;
    }
    // x'0A' comes as two tokens (x and the quoted digits) that touch.
    int valueEnd = 5;
    // Two touching tokens also carry a signed number: "-5" arrives as "-" and "5" with no gap, so
    // valueEnd moves to the last token and the value text becomes "-5".
    if (count == 7 && tokenizer.Tokens(5)->EndPos() == tokenizer.Tokens(6)->StartPos())
        valueEnd = 6;
    else if (count != 6)
        ExtendedSyntaxError();
    const TToken* name = tokenizer.Tokens(3);
    if (!word(1, "SET") || !word(2, "PARAM") || name->TokenType() != ttParam ||
        tokenizer.Tokens(4)->Value() != QLatin1String("="))
        ExtendedSyntaxError();
    const TToken* first = tokenizer.Tokens(5);
    // The value is cut from the statement text between the first and last value tokens, so its
    // original spelling, quotes and doubled quotes included, is what gets parsed.
    const QString value = statement.mid(first->StartPos() - 1,
                                        tokenizer.Tokens(valueEnd)->EndPos() - first->StartPos());
    Variant result;
    if (value.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 && !first->IsIdent()) {
        result = Variant::null();
    } else if (IsQuoted(value) || IsBlobLiteral(value)) {
        result = StringToVariant(value);
    } else if (const auto number = NumberValue(value)) {
        result = *number;
    } else {
        ExtendedSyntaxError();
    }
    // An existing parameter of that name is reused, so a second SET for :n overwrites the first
    // value.
    TParam* param = batchParams.FindParam(name->Value());
    if (param == nullptr)
        param = batchParams.CreateParam(ftUnknown, name->Value(), ptInput);
    SetParamValue(param, result);
}

QString StatementAtCaret(const QString& text, int caret) {
    // A caret past the end is clamped, so the whole text counts as "before".
    caret = std::clamp(caret, 0, int(text.size()));
    const QString before = text.left(caret);
    const QString after = text.mid(caret);
    QStringList statements;
    ParseSQL(before, statements, false);
    QString head;
    // A last statement before the caret that ends with ";" is finished, so the caret starts a new
    // statement and head stays empty.
    if (!statements.isEmpty() && !statements.last().endsWith(QLatin1Char(';')))
        head = statements.last();
    ParseSQL(head + after, statements, false);
    // The first statement parsed from head plus the rest begins with head, so cutting off head's
    // length leaves only the part after the caret; when nothing is parsed, the result is head
    // alone.
    const QString tail = statements.isEmpty() ? QString() : statements.first().mid(head.size());
    return head + tail;
}

QString RowsAffectedText(bool statementRan, int rowsAffected, int totalChanges) {
    if (!statementRan)
        return QString();
    return (rowsAffected == 1 ? QStringLiteral("%1 row affected, %2 total")
                              : QStringLiteral("%1 rows affected, %2 total"))
        .arg(QString::number(rowsAffected), QString::number(totalChanges));
}

QString EditableText(const TResultEditability& result) {
    if (!result.Active || result.FieldCount == 0)
        return QString();
    if (!result.CanModify)
        return QStringLiteral("Read-only");
    // Empty parts are skipped: "ID;" counts one key and gives the singular label, an empty list
    // reads as read-only, and "ID;Code" counts two and gives the plural label.
    const int keys = int(result.KeyFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts).size());
    if (keys == 0)
        return QStringLiteral("Read-only");
    return (keys == 1 ? QStringLiteral("Editable, using key field: ")
                      : QStringLiteral("Editable, using key fields: ")) +
           result.OriginKeyFieldNames;
}
