#pragma once

// The guesses made before a text import: which delimiter a file uses, whether its first
// line holds field names, and what a value's text reads as.

#include "platform/text/TextEncoding.h"

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

class QIODevice;

// The guessed delimiter, or the character 0 when the file does not exist, no encoding is given
// or no candidate qualifies. Detection never raises.
QChar FindDelimiter(const QString& fileName, const std::optional<TTextEncoding>& encoding);
// The same for the text of a stream, read from where it stands (the start of the text is
// sampled once: at most SampleSize bytes).
QChar FindDelimiter(QIODevice* stream, const TTextEncoding& encoding);

// Whether the first record holds field names: false when the file does not exist, no
// encoding is given, or the delimiter is not the tab, ',' or ';'.
bool FirstLineHasFieldNames(const QString& fileName, const std::optional<TTextEncoding>& encoding,
                            QChar delimiter);
bool FirstLineHasFieldNames(QIODevice* stream, const TTextEncoding& encoding, QChar delimiter);

// What SQLite's column affinity reads a text as; blanks around the text are allowed, as the
// engine allows them. An integer is a whole number in the 64-bit range (a longer run of
// digits is no number at all: it would lose digits); a float any decimal number with an
// optional exponent that stays finite.
bool IsInteger(QStringView text);
bool IsFloat(QStringView text);
// Both questions at once: no number, an integer (which reads as a float too), or a float only.
enum class TNumberKind { None, Integer, Float };
TNumberKind NumberKind(QStringView text);
// The value of a text that IsInteger (ReadInteger) or IsFloat (ReadFloat) accepts; false for
// any other text.
bool ReadInteger(QStringView text, qint64& value);
bool ReadFloat(QStringView text, double& value);
// A date and/or time in the fixed form "yyyy-mm-dd hh:nn:ss".
bool IsDateTime(QStringView text);

// How much of the text delimiter detection reads.
inline constexpr qint64 DelimiterSampleSize = qint64(1) << 20;
