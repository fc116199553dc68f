#include "quenta/sql/QNLike.h"

#include <vector>

namespace {

struct Item {
    enum Kind { Any, One, Literal } kind;
    QChar ch;
};

char16_t foldAscii(QChar c) {
    const char16_t u = c.unicode();
    return u >= u'a' && u <= u'z' ? static_cast<char16_t>(u - 32) : u;
}

bool matches(const Item& item, QChar c) {
    return item.kind == Item::One ||
           (item.kind == Item::Literal && foldAscii(item.ch) == foldAscii(c));
}

} // namespace

bool Like(const QString& text, const QString& pattern, QChar anyString, QChar anyChar,
          QChar escape) {
    std::vector<Item> items;
    items.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (!escape.isNull() && c == escape && i + 1 < pattern.size())
            items.push_back({Item::Literal, pattern[++i]});
        else if (c == anyString)
            items.push_back({Item::Any, c});
        else if (c == anyChar)
            items.push_back({Item::One, c});
        else
            items.push_back({Item::Literal, c});
    }

    // Greedy matching that returns to the last "any string" on a mismatch: each text position
    // is revisited at most once per such item, so no pattern can make it exponential.
    size_t p = 0, t = 0;
    size_t starItem = SIZE_MAX, starText = 0;
    const size_t n = static_cast<size_t>(text.size());
    while (t < n) {
        if (p < items.size() && items[p].kind == Item::Any) {
            starItem = p++;
            starText = t;
        } else if (p < items.size() && matches(items[p], text[t])) {
            ++p;
            ++t;
        } else if (starItem != SIZE_MAX) {
            p = starItem + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < items.size() && items[p].kind == Item::Any)
        ++p;
    return p == items.size();
}

bool LikeStr(const QString& text, const QString& pattern, QChar anyString, QChar anyChar) {
    QString p = pattern;
    p.replace(QStringLiteral("''"), QStringLiteral("'"));
    return Like(text, p, anyString, anyChar);
}
