#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <compare>
#include <cstdint>

// A GUID with the fields and the 16-byte memory layout of the Windows structure (D1, D2, D3
// little-endian, then the 8 bytes of D4), because records and files store those 16 bytes.
struct TGUID {
    quint32 D1 = 0;
    quint16 D2 = 0;
    quint16 D3 = 0;
    std::array<quint8, 8> D4{};

    static constexpr int Size = 16;

    // The 16 bytes in the Windows memory layout, whatever the host's byte order.
    std::array<quint8, Size> toBytes() const;
    QByteArray toByteArray() const;
    static TGUID fromBytes(const quint8* bytes); // reads 16 bytes
    // False when the array does not hold exactly 16 bytes.
    static bool tryFromByteArray(const QByteArray& bytes, TGUID& guid);

    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case (38 characters).
    QString toString() const;
    // Reads the braced form (either case; surrounding blanks are not allowed).
    static bool tryParse(const QString& text, TGUID& guid);
    // As tryParse, raising EConvertError for a text that is no GUID.
    static TGUID fromString(const QString& text);
    // A new random (version 4) GUID.
    static TGUID create();

    bool isNull() const { return *this == TGUID{}; }

    bool operator==(const TGUID&) const = default;
    // Orders by the 16 memory bytes compared unsigned.
    std::strong_ordering operator<=>(const TGUID& other) const;
};
