#pragma once

#include <QChar>
#include <QString>

// The local LIKE matcher. anyString matches any run of characters (also none), anyChar exactly
// one character; any other pattern character matches itself, ASCII letters without regard to
// case. With an escape character the character after it is taken literally. Runs in
// O(text * pattern) whatever the pattern.
bool Like(const QString& text, const QString& pattern, QChar anyString, QChar anyChar,
          QChar escape = QChar());
// Like() with no escape character after turning every doubled single quote of the pattern
// into one.
bool LikeStr(const QString& text, const QString& pattern, QChar anyString = QLatin1Char('%'),
             QChar anyChar = QLatin1Char('_'));

// The local GLOB matcher, as the engine's GLOB: "*" matches any run of characters (also none),
// "?" exactly one, "[...]" one of a set ("[^...]" one not in it; "a-z" a range; a "]" first in
// the set is one of its members); every other character matches itself only, in its case.
// Characters are code points. A set without its closing "]" matches nothing. Runs in
// O(text * pattern) whatever the pattern.
bool Glob(const QString& text, const QString& pattern);
// A text as a GLOB pattern that matches it literally: "*", "?" and "[" each in a set of their
// own.
QString GlobEscape(const QString& text);
