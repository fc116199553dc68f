/*
 * Maps field types to and from their names and stored ordinals, and sorts the numeric types into
 * whole-number and fraction-holding groups. The name table is indexed by ordinal, so FieldTypeName
 * reads it directly, while FieldTypeFromName scans it.
 */
#include "platform/db/FieldType.h"

namespace {
// Entry i is the name of ordinal i, so this table follows the enum order exactly, and
// FieldTypeCount bounds both the table and every lookup.
const char* const names[FieldTypeCount] = {
    "ftUnknown",      "ftString",      "ftSmallint", "ftInteger",       "ftWord",
    "ftBoolean",      "ftFloat",       "ftCurrency", "ftBCD",           "ftDate",
    "ftTime",         "ftDateTime",    "ftBytes",    "ftVarBytes",      "ftAutoInc",
    "ftBlob",         "ftMemo",        "ftGraphic",  "ftFmtMemo",       "ftParadoxOle",
    "ftDBaseOle",     "ftTypedBinary", "ftCursor",   "ftFixedChar",     "ftWideString",
    "ftLargeint",     "ftADT",         "ftArray",    "ftReference",     "ftDataSet",
    "ftOraBlob",      "ftOraClob",     "ftVariant",  "ftInterface",     "ftIDispatch",
    "ftGuid",         "ftTimeStamp",   "ftFMTBcd",   "ftFixedWideChar", "ftWideMemo",
    "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint",      "ftByte",
    "ftExtended",     "ftConnection",  "ftParams",   "ftStream",        "ftTimeStampOffset",
    "ftObject",       "ftSingle",
};
} // namespace

QString FieldTypeName(TFieldType type) {
    const int i = static_cast<int>(type);
    return i >= 0 && i < FieldTypeCount ? QString::fromLatin1(names[i]) : QString();
}

// Scans all 52 names, so "ftstring" and "FTSTRING" both give ftString; when nothing matches, type
// is left unchanged.
bool FieldTypeFromName(const QString& name, TFieldType& type) {
    for (int i = 0; i < FieldTypeCount; ++i)
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) {
            type = static_cast<TFieldType>(i);
            return true;
        }
    return false;
}

// The range check comes before the cast: 3 gives ftInteger, while -1 or 52 return false and leave
// type untouched.
bool FieldTypeFromOrdinal(int ordinal, TFieldType& type) {
    if (ordinal < 0 || ordinal >= FieldTypeCount)
        return false;
    type = static_cast<TFieldType>(ordinal);
    return true;
}

// ftBCD and ftFMTBcd count here although they are decimal types; the default class table in
// Fields.cpp also gives them to TFloatField.
bool IsFloatType(TFieldType type) {
    switch (type) {
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle:
        return true;
    default:
        return false;
    }
}

// ftBoolean is not counted as an integer, though TBooleanField stores it in a 16-bit buffer.
bool IsIntegerType(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftShortint:
    case ftByte:
    case ftLongWord:
        return true;
    default:
        return false;
    }
}
