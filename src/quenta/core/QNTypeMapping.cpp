#include "quenta/core/QNTypeMapping.h"

#include "platform/db/Exceptions.h"

#include <QObject>
#include <QVariant>

#include <algorithm>
#include <limits>

// --- TQNTypeMapping ---------------------------------------------------------------------

TQNTypeMapping::TQNTypeMapping(const QString& declaredType, TFieldType dataType)
    : FDeclaredType(declaredType), FDataType(dataType) {}

void TQNTypeMapping::SetDeclaredType(const QString& value) {
    FDeclaredType = value;
}

void TQNTypeMapping::Assign(const TQNTypeMapping& source) {
    FDeclaredType = source.FDeclaredType;
    FDataType = source.FDataType;
}

void TQNTypeMapping::Assign(const QObject& source) {
    const QVariant declaredType = source.property("DeclaredType");
    if (declaredType.isValid())
        SetDeclaredType(declaredType.toString());
    const QVariant dataType = source.property("DataType");
    if (dataType.isValid()) {
        TFieldType type;
        if (FieldTypeFromOrdinal(dataType.toInt(), type))
            FDataType = type;
    }
}

// --- TQNTypeMappings --------------------------------------------------------------------

TQNTypeMappings& TQNTypeMappings::operator=(const TQNTypeMappings& other) {
    if (this != &other)
        Assign(other);
    return *this;
}

const TFieldTypeSet& TQNTypeMappings::SupportedDataTypes() {
    static const TFieldTypeSet types{ftString,     ftBoolean,  ftFloat, ftCurrency, ftDate,
                                     ftTime,       ftDateTime, ftBlob,  ftMemo,     ftGraphic,
                                     ftWideString, ftLargeint, ftGuid,  ftWideMemo};
    return types;
}

TQNTypeMapping* TQNTypeMappings::Items(int index) const {
    QN_ASSERT(index >= 0 && index < Count());
    return FItems[size_t(index)].get();
}

TQNTypeMapping* TQNTypeMappings::Add() {
    FItems.push_back(std::make_unique<TQNTypeMapping>());
    return FItems.back().get();
}

void TQNTypeMappings::Delete(int index) {
    QN_ASSERT(index >= 0 && index < Count());
    FItems.erase(FItems.begin() + index);
}

void TQNTypeMappings::Assign(const TQNTypeMappings& source) {
    if (&source == this)
        return;
    FItems.clear();
    FItems.reserve(source.FItems.size());
    for (const auto& item : source.FItems)
        FItems.push_back(std::make_unique<TQNTypeMapping>(*item));
}

TQNTypeMapping* TQNTypeMappings::AddTypeMapping(const QString& declaredType, TFieldType dataType) {
    QN_ASSERT(SupportedDataTypes().contains(dataType));
    QN_ASSERT(FindDeclaredType(declaredType) == nullptr);
    TQNTypeMapping* mapping = Add();
    mapping->SetDeclaredType(declaredType.toUpper());
    mapping->SetDataType(dataType);
    return mapping;
}

TQNTypeMapping* TQNTypeMappings::FindDeclaredType(const QString& declaredType) const {
    // Case folding keeps a text's length: a name of another length is passed over unread
    // (every column of a result asks, and the list is long).
    for (const auto& item : FItems)
        if (item->DeclaredType().size() == declaredType.size() &&
            item->DeclaredType().compare(declaredType, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

TQNTypeMapping* TQNTypeMappings::FindDataType(TFieldType dataType) const {
    for (const auto& item : FItems)
        if (item->DataType() == dataType)
            return item.get();
    return nullptr;
}

void TQNTypeMappings::Sort() {
    std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) {
        return a->DeclaredType().compare(b->DeclaredType(), Qt::CaseInsensitive) < 0;
    });
}

void TQNTypeMappings::GetDeclaredTypes(QStringList& values) const {
    for (const auto& item : FItems)
        values.append(item->DeclaredType());
}

TFieldTypeSet TQNTypeMappings::GetDataTypes() const {
    TFieldTypeSet types;
    for (const auto& item : FItems)
        types.insert(item->DataType());
    return types;
}

bool TQNTypeMappings::SupportsDataType(TFieldType dataType) const {
    if (FindDataType(dataType))
        return true;
    if (dataType == ftMemo)
        return FindDataType(ftString) != nullptr;
    if (dataType == ftWideMemo)
        return FindDataType(ftWideString) != nullptr;
    return false;
}

namespace {

// The declared type a field type is written as when the table has a row of that name.
QString PreferredTypeName(TFieldType type) {
    if (IsIntegerType(type))
        return QStringLiteral("INTEGER");
    switch (type) {
    case ftBoolean:
        return QStringLiteral("BOOLEAN");
    case ftFloat:
        return QStringLiteral("FLOAT");
    case ftCurrency:
        return QStringLiteral("CURRENCY");
    case ftDate:
        return QStringLiteral("DATE");
    case ftTime:
        return QStringLiteral("TIME");
    case ftDateTime:
        return QStringLiteral("DATETIME");
    case ftBlob:
        return QStringLiteral("BLOB");
    case ftGraphic:
        return QStringLiteral("GRAPHIC");
    case ftGuid:
        return QStringLiteral("GUID");
    default:
        return QStringLiteral("CHAR");
    }
}

// A size or precision as a number of characters or digits. The engine takes any signed number
// there ("var(+14, -22.3)", "var(1.0e10)", "DECIMAL(0x1F)") and ignores it: one that is no
// integer in range gives its whole part, or 0, rather than making the column unreadable. Text
// that is no number at all is still an error.
int SizeValue(const QString& text) {
    QString number = text.trimmed();
    if (number.isEmpty())
        return 0;
    // The engine allows blanks between the sign and the digits.
    if (number.front() == QLatin1Char('+') || number.front() == QLatin1Char('-'))
        number = number.front() + number.mid(1).trimmed();
    bool ok = false;
    const int value = number.toInt(&ok);
    if (ok)
        return value;
    const double real = number.toDouble(&ok);
    if (!ok) {
        const bool negative = number.startsWith(QLatin1Char('-'));
        QString digits = number.mid(number.front().isDigit() ? 0 : 1);
        if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            const qint64 hex = digits.mid(2).toLongLong(&ok, 16);
            if (ok)
                return hex <= std::numeric_limits<int>::max() ? int(negative ? -hex : hex) : 0;
        }
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(text.trimmed()));
    }
    if (real >= std::numeric_limits<int>::min() && real <= std::numeric_limits<int>::max())
        return int(real);
    return 0;
}

} // namespace

QString TQNTypeMappings::DataTypeToSQLStr(TFieldType dataType) const {
    const QString preferred = PreferredTypeName(dataType);
    if (FindDeclaredType(preferred))
        return preferred;
    TQNTypeMapping* mapping = FindDataType(dataType);
    if (!mapping && (dataType == ftMemo || dataType == ftWideString || dataType == ftWideMemo))
        mapping = FindDataType(ftString);
    if (!mapping && IsIntegerType(dataType))
        mapping = FindDataType(ftLargeint);
    return mapping ? mapping->DeclaredType() : QStringLiteral("UNKNOWN");
}

QString TQNTypeMappings::DataTypeToSQLStr(TFieldType dataType, int size, int precision) const {
    const QString name = DataTypeToSQLStr(dataType);
    if (size <= 0)
        return name;
    if (precision <= 0)
        return QStringLiteral("%1(%2)").arg(name, QString::number(size));
    return QStringLiteral("%1(%2,%3)").arg(name, QString::number(size), QString::number(precision));
}

void TQNTypeMappings::SQLStrToDataType(const QString& declaredType, QString& dataType,
                                       QString& size, QString& precision) const {
    const QString text = declaredType.trimmed();
    size.clear();
    precision.clear();
    const qsizetype open = text.indexOf(QLatin1Char('('));
    if (open < 0) {
        dataType = text;
        return;
    }
    const qsizetype close = text.indexOf(QLatin1Char(')'));
    if (close < 0 || close != text.size() - 1)
        throw Exception(QStringLiteral("Error reading field size"));
    const QString inner = text.mid(open + 1, close - open - 1).trimmed();
    const qsizetype comma = inner.indexOf(QLatin1Char(','));
    if (comma < 0) {
        size = inner;
    } else {
        size = inner.left(comma);
        precision = inner.mid(comma + 1);
    }
    dataType = text.left(open).trimmed();
}

void TQNTypeMappings::SQLStrToDataType(const QString& declaredType, TFieldType& dataType,
                                       QString& size, QString& precision) const {
    QString typeText;
    SQLStrToDataType(declaredType, typeText, size, precision);
    typeText = typeText.toUpper();

    TQNTypeMapping* mapping = FindDeclaredType(typeText);
    if (!mapping) {
        // SQLite's affinity words, in the order SQLite itself tests them.
        static const struct {
            const char* word;
            const char* declaredType;
        } affinityWords[] = {{"INT", "INT"},    {"CHAR", "TEXT"}, {"TEXT", "TEXT"},
                             {"CLOB", "TEXT"},  {"BLOB", "BLOB"}, {"REAL", "FLOAT"},
                             {"FLOA", "FLOAT"}, {"DOUB", "FLOAT"}};
        for (const auto& entry : affinityWords) {
            if (typeText.contains(QLatin1String(entry.word))) {
                mapping = FindDeclaredType(QLatin1String(entry.declaredType));
                break;
            }
        }
    }
    if (mapping)
        dataType = mapping->DataType();
}

void TQNTypeMappings::SQLStrToDataType(const QString& declaredType, TFieldType& dataType, int& size,
                                       int& precision) const {
    QString sizeText, precisionText;
    SQLStrToDataType(declaredType, dataType, sizeText, precisionText);
    size = SizeValue(sizeText);
    precision = SizeValue(precisionText);
}

// --- unit functions ---------------------------------------------------------------------

QString DataTypeToStr(TFieldType dataType) {
    return FieldTypeName(dataType).mid(2);
}

TFieldType StrToDataType(const QString& text) {
    for (int ordinal = 0; ordinal < FieldTypeCount; ++ordinal) {
        const auto type = TFieldType(ordinal);
        if (DataTypeToStr(type).compare(text, Qt::CaseInsensitive) == 0)
            return type;
    }
    return ftUnknown;
}

void DataTypesToStrings(const TFieldTypeSet& types, QStringList& strings) {
    strings.clear();
    for (int ordinal = 0; ordinal < FieldTypeCount; ++ordinal)
        if (types.contains(TFieldType(ordinal)))
            strings.append(DataTypeToStr(TFieldType(ordinal)));
}
