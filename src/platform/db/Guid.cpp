/*
 * Converts a GUID between its fields, the 16-byte Windows memory layout and the braced
 * 38-character text, and makes new random ones. toBytes and fromBytes are the two directions of
 * the byte layout; toByteArray, tryFromByteArray and the ordering all go through them, so stored
 * bytes and comparisons agree. tryParse checks every character before it builds the value, and
 * fromString turns its failure into EConvertError.
 */
#include "platform/db/Guid.h"

#include "platform/db/Exceptions.h"

#include <QUuid>

#include <algorithm>

std::array<quint8, TGUID::Size> TGUID::toBytes() const {
    std::array<quint8, Size> b{};
    // Shifts rather than memory copies fix the order: D1 0x12345678 gives bytes 78 56 34 12 on any
    // host, and D2 and D3 follow the same low-byte-first rule.
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<quint8>(D1 >> (8 * i));
    b[4] = static_cast<quint8>(D2);
    b[5] = static_cast<quint8>(D2 >> 8);
    b[6] = static_cast<quint8>(D3);
    b[7] = static_cast<quint8>(D3 >> 8);
    std::copy(D4.begin(), D4.end(), b.begin() + 8);
    return b;
}

QByteArray TGUID::toByteArray() const {
    const auto b = toBytes();
    return QByteArray(reinterpret_cast<const char*>(b.data()), Size);
}

TGUID TGUID::fromBytes(const quint8* b) {
    TGUID g;
    // The exact reverse of toBytes; the pointer must reach at least 16 readable bytes, since
    // nothing here checks the length.
    g.D1 = quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
    g.D2 = static_cast<quint16>(b[4] | b[5] << 8);
    g.D3 = static_cast<quint16>(b[6] | b[7] << 8);
    std::copy(b + 8, b + 16, g.D4.begin());
    return g;
}

bool TGUID::tryFromByteArray(const QByteArray& bytes, TGUID& guid) {
    if (bytes.size() != Size)
        return false;
    guid = fromBytes(reinterpret_cast<const quint8*>(bytes.constData()));
    return true;
}

QString TGUID::toString() const {
    static const char hex[] = "0123456789ABCDEF";
    QString s;
    s.reserve(38);
    // put writes the low `digits` nibbles of v, most significant first, so leading zeros stay: D2
    // 0x00AB with 4 digits gives "00AB".
    auto put = [&](quint64 v, int digits) {
        for (int i = digits - 1; i >= 0; --i)
            s += QLatin1Char(hex[(v >> (4 * i)) & 0xF]);
    };
    s += QLatin1Char('{');
    put(D1, 8);
    s += QLatin1Char('-');
    put(D2, 4);
    s += QLatin1Char('-');
    put(D3, 4);
    s += QLatin1Char('-');
    // The first two bytes of D4 form the fourth group and the other six the last group, giving the
    // 8-4-4-4-12 layout.
    put(D4[0], 2);
    put(D4[1], 2);
    s += QLatin1Char('-');
    for (int i = 2; i < 8; ++i)
        put(D4[i], 2);
    s += QLatin1Char('}');
    return s;
}

bool TGUID::tryParse(const QString& text, TGUID& guid) {
    if (text.size() != 38 || text[0] != QLatin1Char('{') || text[37] != QLatin1Char('}'))
        return false;
    quint8 nibbles[32];
    int n = 0;
    for (int i = 1; i < 37; ++i) {
        const char16_t c = text[i].unicode();
        // Positions 9, 14, 19 and 24 are the dashes of that layout: '{' at 0, eight digits at 1 to
        // 8, a dash at 9, and so on.
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != u'-')
                return false;
            continue;
        }
        if (c >= u'0' && c <= u'9')
            nibbles[n++] = static_cast<quint8>(c - u'0');
        else if (c >= u'A' && c <= u'F')
            nibbles[n++] = static_cast<quint8>(c - u'A' + 10);
        else if (c >= u'a' && c <= u'f')
            nibbles[n++] = static_cast<quint8>(c - u'a' + 10);
        else
            return false;
    }
    // The 36 inner characters minus 4 dashes leave exactly 32 nibbles; take joins `count` of them,
    // high nibble first.
    auto take = [&](int from, int count) {
        quint64 v = 0;
        for (int i = from; i < from + count; ++i)
            v = v << 4 | nibbles[i];
        return v;
    };
    TGUID g;
    g.D1 = static_cast<quint32>(take(0, 8));
    g.D2 = static_cast<quint16>(take(8, 4));
    g.D3 = static_cast<quint16>(take(12, 4));
    for (int i = 0; i < 8; ++i)
        g.D4[i] = static_cast<quint8>(take(16 + 2 * i, 2));
    // The output is written only on success, so a failed parse leaves guid unchanged.
    guid = g;
    return true;
}

TGUID TGUID::fromString(const QString& text) {
    TGUID g;
    if (!tryParse(text, g))
        throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(text));
    return g;
}

TGUID TGUID::create() {
    const QUuid u = QUuid::createUuid();
    TGUID g;
    g.D1 = u.data1;
    g.D2 = u.data2;
    g.D3 = u.data3;
    // QUuid splits its value into the same four fields, so they are copied one to one.
    std::copy(std::begin(u.data4), std::end(u.data4), g.D4.begin());
    return g;
}

std::strong_ordering TGUID::operator<=>(const TGUID& other) const {
    // Comparing the memory bytes rather than the fields means D1 is ordered by its lowest byte
    // first, so 0x00000100 sorts before 0x00000001.
    const auto a = toBytes();
    const auto b = other.toBytes();
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
}
