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
