/*
 * Tests TGUID: parsing the braced text form and printing it in upper case, the 16-byte layout with
 * its first three fields stored little-endian, strict rejection of malformed text, ordering by
 * memory bytes, and random creation.
 */
#include "platform/db/Guid.h"
#include "platform/db/Exceptions.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(Guid, TextAndWindowsMemoryLayout) {
    const QString text = QStringLiteral("{57B7525E-9944-428E-A7B5-2C932F2035E7}");
    // Parsing accepts lower-case hex, and the fields hold the numbers as written in the text.
    const TGUID g = TGUID::fromString(text.toLower());
    EXPECT_EQ(g.D1, 0x57B7525Eu);
    EXPECT_EQ(g.D2, 0x9944u);
    EXPECT_EQ(g.D3, 0x428Eu);
    EXPECT_EQ(g.D4[0], 0xA7);
    EXPECT_EQ(g.D4[7], 0xE7);
    EXPECT_EQ(g.toString(), text); // upper case whatever the input
    // D1..D3 little-endian, D4 as is.
    EXPECT_EQ(g.toByteArray().toHex().toUpper(), QByteArray("5E52B75744998E42A7B52C932F2035E7"));
    TGUID back;
    ASSERT_TRUE(TGUID::tryFromByteArray(g.toByteArray(), back));
    EXPECT_EQ(back, g);
    // Only exactly 16 bytes convert; 15 bytes fail.
    EXPECT_FALSE(TGUID::tryFromByteArray(QByteArray(15, 0), back));
}

TEST(Guid, RejectsMalformedText) {
    const char* bad[] = {
        "",
        "57B7525E-9944-428E-A7B5-2C932F2035E7",    // no braces
        "{57B7525E-9944-428E-A7B5-2C932F2035E}",   // short
        "{57B7525E-9944-428E-A7B5-2C932F2035EG}",  // not hex
        "{57B7525E+9944-428E-A7B5-2C932F2035E7}",  // wrong separator
        " {57B7525E-9944-428E-A7B5-2C932F2035E7}", // blank
    };
    for (const char* t : bad) {
        TGUID g;
        // tryParse reports failure through its result, while fromString throws EConvertError for
        // the same inputs.
        EXPECT_FALSE(TGUID::tryParse(QString::fromLatin1(t), g)) << t;
        EXPECT_THROW(TGUID::fromString(QString::fromLatin1(t)), EConvertError) << t;
    }
}

TEST(Guid, OrderIsByMemoryBytesAndCreateIsRandom) {
    // D1 is stored little-endian: 0x00000100 has memory bytes 00 01 .., 0x00000001 has 01 00 ..
    TGUID a, b;
    a.D1 = 0x100;
    b.D1 = 0x1;
    EXPECT_LT(a, b);
    const TGUID x = TGUID::create(), y = TGUID::create();
    EXPECT_NE(x, y);
    EXPECT_FALSE(x.isNull());
    EXPECT_TRUE(TGUID().isNull());
    // The text round-trips: parsing the printed form gives back the same GUID.
    EXPECT_EQ(TGUID::fromString(x.toString()), x);
}
