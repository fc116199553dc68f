#pragma once

// The layout text of the query builder: the statement, then a comment with the box positions
// by source number ("/* 0:20,20 1:240,20 */"). The comment holds digits and separators only,
// so no name can end it, and the whole text stays a statement the engine accepts.

#include <QPoint>
#include <QString>

#include <map>

namespace QBLayout {

using TPositions = std::map<int, QPoint>; // source number -> box position

QString Compose(const QString& SQL, const TPositions& Positions);
// Splits a text into the statement and the positions of its trailing layout comment; a text
// without one is all statement, with no positions.
void Split(const QString& Text, QString& SQL, TPositions& Positions);

} // namespace QBLayout
