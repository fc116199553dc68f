#include "quenta/core/QNTools.h"
#include "platform/db/Exceptions.h"
#include "platform/db/FieldBuffers.h"
#include "platform/db/ListDataSet.h" // the framework's test dataset

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(BinaryLiterals, EncodeDecodeAndRecognise) {
    EXPECT_EQ(EncodeBinary(QByteArray::fromHex("0aff")), QStringLiteral("x'0AFF'"));
    EXPECT_EQ(EncodeBinary(QByteArray()), QStringLiteral("x''"));
    const TGUID g = TGUID::fromString(QStringLiteral("{57B7525E-9944-428E-A7B5-2C932F2035E7}"));
    EXPECT_EQ(EncodeBinary(g), QStringLiteral("x'5E52B75744998E42A7B52C932F2035E7'"));

    const struct {
        const char* text;
        const char* hex; // nullptr: raises
    } cases[] = {
        {"X'0aff'", "0aff"}, {"x'0AFF'", "0aff"}, {"x''", ""},       {"x'0'", nullptr},
        {"x'0g'", nullptr},  {"x'", nullptr},     {"'0a'", nullptr}, {"x0a", nullptr},
        {"y'0a'", nullptr},  {"x'0a", nullptr},   {"", nullptr},     {"x' 0a'", nullptr},
    };
    for (const auto& c : cases) {
        QByteArray bytes = "junk";
        if (!c.hex) {
            try {
                DecodeBinary(QString::fromLatin1(c.text), bytes);
                ADD_FAILURE() << c.text << " decoded";
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("Conversion error hex to string"));
            }
            continue;
        }
        DecodeBinary(QString::fromLatin1(c.text), bytes);
        EXPECT_EQ(bytes, QByteArray::fromHex(c.hex)) << c.text;
    }
    EXPECT_TRUE(IsBinaryEncoded(QStringLiteral("X'00'")));
    EXPECT_TRUE(IsBinaryEncoded(QStringLiteral("x''")));
    EXPECT_FALSE(IsBinaryEncoded(QStringLiteral("x'00")));
    EXPECT_FALSE(IsBinaryEncoded(QStringLiteral("'00'")));
    EXPECT_FALSE(IsBinaryEncoded(QString()));
    EXPECT_EQ(BytesToHex(QByteArray::fromHex("00017f80ff")), QStringLiteral("00017F80FF"));
    EXPECT_EQ(HexBytesToBytes(QStringLiteral("aBcD")), QByteArray::fromHex("abcd"));
}

TEST(Compare, Helpers) {
    EXPECT_LT(CompareCardinal(1, 0xFFFFFFFFu), 0);
    EXPECT_GT(CompareInt64(1, -1), 0);
    EXPECT_EQ(CompareInt64(5, 5), 0);
    EXPECT_LT(CompareBool(false, true), 0);
    EXPECT_LT(CompareFloat(-0.5, 0.25), 0);
    EXPECT_GT(CompareCurrency(Currency::fromRaw(2), Currency::fromRaw(-2)), 0);
    EXPECT_EQ(CompareDateTime(1.5, 1.5), 0);
    const unsigned char a[] = {1, 0x80}, b[] = {1, 0x7F};
    EXPECT_EQ(MemCmp(a, b, 2), 1);
    EXPECT_EQ(MemCmp(a, b, 1), 0);

    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"", "", 0},         {"", "01", 1},          {"01", "", -1},
        {"0102", "0102", 0}, {"0102", "010203", -1}, {"02", "010203", 1},
        {"ff", "7f", 1},
    };
    for (const auto& c : cases) {
        const int r = CompareBytes(QByteArray::fromHex(c.a), QByteArray::fromHex(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(VariantToVariantArray, NullArrayAndSingleValue) {
    VariantArray values{Variant(9)};
    VariantToVariantArray(Variant::null(), values);
    EXPECT_TRUE(values.isEmpty());
    VariantToVariantArray(Variant(VariantArray{Variant(1), Variant("b")}), values);
    EXPECT_EQ(values, (VariantArray{Variant(1), Variant("b")}));
    VariantToVariantArray(Variant("x"), values);
    EXPECT_EQ(values, VariantArray{Variant("x")});
}

TEST(GetFieldValues, ValuesInTheOrderNamed) {
    ListDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("my name"), ftFloat);
    ds.AddRow({ValueToBuffer<qint32>(7), ValueToBuffer<double>(2.5)});
    ds.AddRow({ValueToBuffer<qint32>(8), std::nullopt});
    ds.Open();
    VariantArray values{Variant("stale")};
    GetFieldValues(ds, QStringLiteral("[my name]; id"), values);
    EXPECT_EQ(values, (VariantArray{Variant(2.5), Variant(7)}));
    ds.Next();
    GetFieldValues(ds, QStringLiteral("ID;my name"), values);
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0], Variant(8));
    EXPECT_TRUE(values[1].isNull());
    GetFieldValues(ds, QString(), values);
    EXPECT_TRUE(values.isEmpty());
    EXPECT_THROW(GetFieldValues(ds, QStringLiteral("ID;nosuch"), values), Exception);
}
