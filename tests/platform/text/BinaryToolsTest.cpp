// Buffers as hexadecimal text and back.

#include "platform/text/BinaryTools.h"
#include "platform/db/Exceptions.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(BinaryText, BytesAsUpperCaseDigitsAndBack) {
    const unsigned char bytes[] = {0x00, 0x2C, 0xAB, 0xFF};
    EXPECT_EQ(BinaryToString(bytes, 4), QStringLiteral("002CABFF"));
    EXPECT_EQ(BinaryToString(bytes, 0), QString());
    EXPECT_EQ(BinaryToString(bytes, -1), QString());
    unsigned char back[4] = {};
    StringToBinary(QStringLiteral("002cabFF"), back, 4);
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
    for (const char* bad : {"002CAB", "002CABFF00", "002CABF", "002CABFG", "0x2CABFF"}) {
        try {
            StringToBinary(QLatin1String(bad), back, 4);
            ADD_FAILURE() << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Invalid buffer size")) << bad;
        }
    }
}

} // namespace
