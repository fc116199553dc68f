// The virtual table's design page: its module arguments shown one per line.

// Readable failures for Qt text: declared before GoogleTest sees the types.
#include "support/QtPrinters.h"

#include "app/areas/VirtualTableDesignPage.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatArguments, EachArgumentOnItsLineWithItsTextKept) {
    const struct {
        const char* arguments;
        const char* formatted;
    } cases[] = {
        {"", ""},
        {"id, minX, maxX, +aux", "id,\nminX,\nmaxX,\n+aux"},
        {"  a ,b  ", "a,\nb"},
        // Nothing inside parentheses, strings, quoted names or comments breaks.
        {"a, tokenize = 'porter, ascii', b", "a,\ntokenize = 'porter, ascii',\nb"},
        {"x(1, 2), y", "x(1, 2),\ny"},
        {"[a,b], \"c,d\", `e,f`", "[a,b],\n\"c,d\",\n`e,f`"},
        {"a /* x, y */, b", "a /* x, y */,\nb"},
        // A string over several lines keeps its lines and blanks.
        {"content='line 1,\n   line 2', c", "content='line 1,\n   line 2',\nc"},
        {"'it''s, here', d", "'it''s, here',\nd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatArguments(QString::fromUtf8(c.arguments)), QString::fromUtf8(c.formatted))
            << c.arguments;
}

} // namespace
