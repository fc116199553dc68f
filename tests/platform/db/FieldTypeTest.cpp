/*
 * Pins TFieldType's ordinals and names, and checks the lookups between them: by name, which
 * ignores case, and by ordinal, which fails outside 0 to FieldTypeCount - 1.
 */
#include "platform/db/FieldType.h"

#include <QStringList>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

// Settings store the ordinals, so a few anchors pin the whole order.
TEST(FieldType, OrdinalsAndNamesAreFixed) {
    const struct {
        TFieldType type;
        int ordinal;
        const char* name;
    } cases[] = {
        {ftUnknown, 0, "ftUnknown"},
        {ftString, 1, "ftString"},
        {ftBoolean, 5, "ftBoolean"},
        {ftFloat, 6, "ftFloat"},
        {ftCurrency, 7, "ftCurrency"},
        {ftDateTime, 11, "ftDateTime"},
        {ftBlob, 15, "ftBlob"},
        {ftMemo, 16, "ftMemo"},
        {ftWideString, 24, "ftWideString"},
        {ftLargeint, 25, "ftLargeint"},
        {ftGuid, 35, "ftGuid"},
        {ftWideMemo, 39, "ftWideMemo"},
        {ftLongWord, 42, "ftLongWord"},
        {ftSingle, 51, "ftSingle"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(c.type), c.ordinal) << c.name;
        EXPECT_EQ(FieldTypeName(c.type), QString::fromLatin1(c.name));
        TFieldType t = ftUnknown;
        // Name lookup ignores case, so the upper-cased name, such as FTSTRING, still yields
        // ftString.
        ASSERT_TRUE(FieldTypeFromName(QString::fromLatin1(c.name).toUpper(), t)) << c.name;
        EXPECT_EQ(t, c.type);
    }
}

TEST(FieldType, EveryOrdinalHasAUniqueName) {
    QStringList seen;
    // Every ordinal below FieldTypeCount must map to a type whose name starts with "ft" and
    // differs from the name of every other ordinal.
    for (int i = 0; i < FieldTypeCount; ++i) {
        TFieldType t;
        ASSERT_TRUE(FieldTypeFromOrdinal(i, t));
        const QString name = FieldTypeName(t);
        EXPECT_TRUE(name.startsWith(QLatin1String("ft"))) << i;
        EXPECT_FALSE(seen.contains(name)) << name.toStdString();
        seen << name;
    }
    TFieldType t;
    // 52 is one past ftSingle's ordinal; it and -1 are rejected, and a type cast from 52 has no
    // name.
    EXPECT_FALSE(FieldTypeFromOrdinal(52, t));
    EXPECT_FALSE(FieldTypeFromOrdinal(-1, t));
    EXPECT_FALSE(FieldTypeFromName(QStringLiteral("ftNothing"), t));
    EXPECT_TRUE(FieldTypeName(static_cast<TFieldType>(52)).isEmpty());
}
