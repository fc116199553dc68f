/*
 * Matches texts against LIKE and GLOB patterns without backtracking blow-up. Like and Glob each
 * first turn the pattern into a vector of items (any run, one character, literal, and for GLOB a
 * character set). They then pass it with the text to the shared MatchItems loop, which differs
 * between the two only by the predicate it is given. LIKE compares UTF-16 units with ASCII letters
 * folded; GLOB works on code points from toUcs4 and compares them exactly.
 */
#include "quenta/sql/QNLike.h"

#include <QList>

#include <vector>

namespace {

struct Item {
    enum Kind { Any, One, Literal } kind;
    QChar ch;
};

// Upper-cases only a to z, so 'a' and 'A' compare equal while non-ASCII letters keep their case.
char16_t foldAscii(QChar c) {
    const char16_t u = c.unicode();
    return u >= u'a' && u <= u'z' ? static_cast<char16_t>(u - 32) : u;
}

// Any items never reach this predicate: MatchItems handles them before calling it.
bool matches(const Item& item, QChar c) {
    return item.kind == Item::One ||
           (item.kind == Item::Literal && foldAscii(item.ch) == foldAscii(c));
}

// Greedy matching that returns to the last "any string" item on a mismatch: each text position
// is revisited at most once per such item, so no pattern can make it exponential.
template <class TItem, class TText, class TMatches>
bool MatchItems(const std::vector<TItem>& items, const TText& text, TMatches matches) {
    // Example, pattern "%a_" on "xab": the Any item sets starItem 0 and starText 0; 'x' fails the
    // literal, so the loop retries from starText 1, where 'a' and then 'b' match and all items are
    // used.
    size_t p = 0, t = 0;
    size_t starItem = SIZE_MAX, starText = 0;
    const size_t n = static_cast<size_t>(text.size());
    while (t < n) {
        if (p < items.size() && items[p].kind == TItem::Any) {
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
    // Trailing any-run items match the empty rest, so "ab%" matches "ab".
    while (p < items.size() && items[p].kind == TItem::Any)
        ++p;
    return p == items.size();
}

} // namespace

bool Like(const QString& text, const QString& pattern, QChar anyString, QChar anyChar,
          QChar escape) {
    std::vector<Item> items;
    items.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // An escape as the pattern's last character has nothing to protect and is read as an
        // ordinary pattern character.
        if (!escape.isNull() && c == escape && i + 1 < pattern.size())
            items.push_back({Item::Literal, pattern[++i]});
        else if (c == anyString)
            items.push_back({Item::Any, c});
        else if (c == anyChar)
            items.push_back({Item::One, c});
        else
            items.push_back({Item::Literal, c});
    }

    return MatchItems(items, text, matches);
}

bool LikeStr(const QString& text, const QString& pattern, QChar anyString, QChar anyChar) {
    QString p = pattern;
    // Example: "it''s%" becomes "it's%" before matching.
    p.replace(QStringLiteral("''"), QStringLiteral("'"));
    return Like(text, p, anyString, anyChar);
}

namespace {

struct GlobItem {
    enum Kind { Any, One, Literal, Set } kind;
    char32_t ch = 0;
    bool negate = false;
    std::vector<std::pair<char32_t, char32_t>> ranges = {}; // of a set, inclusive
};

bool globMatches(const GlobItem& item, char32_t c) {
    switch (item.kind) {
    case GlobItem::One:
        return true;
    case GlobItem::Literal:
        return item.ch == c;
    // A range with its low end above its high end contains nothing; the result is flipped when the
    // set starts with "^".
    case GlobItem::Set: {
        bool in = false;
        for (const auto& [low, high] : item.ranges)
            in = in || (c >= low && c <= high);
        return in != item.negate;
    }
    default:
        return false;
    }
}

// The pattern's items; false when a set is not closed (the pattern then matches nothing).
bool globItems(const QList<uint>& pattern, std::vector<GlobItem>& items) {
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char32_t c = pattern[i];
        if (c == U'*') {
            items.push_back({GlobItem::Any});
        } else if (c == U'?') {
            items.push_back({GlobItem::One});
        } else if (c == U'[') {
            GlobItem set{GlobItem::Set};
            qsizetype k = i + 1;
            if (k < n && pattern[k] == U'^') {
                set.negate = true;
                ++k;
            }
            // A "]" straight after the opening (or its "^") belongs to the set.
            if (k < n && pattern[k] == U']') {
                set.ranges.push_back({U']', U']'});
                ++k;
            }
            while (k < n && pattern[k] != U']') {
                const char32_t low = pattern[k];
                // A "-" right before the closing "]" or at the end of the set is a member, not a
                // range: "[a-]" holds 'a' and '-'.
                if (k + 2 < n && pattern[k + 1] == U'-' && pattern[k + 2] != U']') {
                    set.ranges.push_back({low, char32_t(pattern[k + 2])});
                    k += 3;
                } else {
                    set.ranges.push_back({low, low});
                    ++k;
                }
            }
            // Ran off the pattern without a closing "]": Glob then reports no match for every
            // text.
            if (k >= n)
                return false;
            items.push_back(std::move(set));
            i = k;
        } else {
            items.push_back({GlobItem::Literal, c});
        }
    }
    return true;
}

} // namespace

bool Glob(const QString& text, const QString& pattern) {
    std::vector<GlobItem> items;
    // Code points keep a surrogate pair as one character, so "?" matches one such character.
    if (!globItems(pattern.toUcs4(), items))
        return false;
    const QList<uint> chars = text.toUcs4();
    return MatchItems(items, chars, globMatches);
}

QString GlobEscape(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        // A "]" outside a set already matches itself, so only these three need a set: "a*b"
        // becomes "a[*]b".
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))
            result += QLatin1Char('[') + c + QLatin1Char(']');
        else
            result += c;
    }
    return result;
}
