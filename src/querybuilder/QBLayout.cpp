/*
 * Joins a statement and the builder's box positions into one text, and splits them back out.
 * Compose appends a block comment of "number:x,y" entries in ascending source number. Split
 * removes such a comment only when it ends the text and holds nothing but those entries.
 */
#include "querybuilder/QBLayout.h"

#include <QRegularExpression>
#include <QStringList>

namespace QBLayout {

QString Compose(const QString& SQL, const TPositions& Positions) {
    if (Positions.empty())
        return SQL;
    QStringList entries;
    for (const auto& [number, point] : Positions)
        entries << QStringLiteral("%1:%2,%3").arg(number).arg(point.x()).arg(point.y());
    return SQL + QStringLiteral("\n/* ") + entries.join(QLatin1Char(' ')) + QStringLiteral(" */");
}

void Split(const QString& Text, QString& SQL, TPositions& Positions) {
    Positions.clear();
    static const QRegularExpression trailer(
        QStringLiteral("\\s*/\\*((?:\\s*\\d+:-?\\d+,-?\\d+)+)\\s*\\*/\\s*$"));
    const QRegularExpressionMatch match = trailer.match(Text);
    if (!match.hasMatch()) {
        SQL = Text;
        return;
    }
    static const QRegularExpression entry(QStringLiteral("(\\d+):(-?\\d+),(-?\\d+)"));
    auto it = entry.globalMatch(match.captured(1));
    while (it.hasNext()) {
        const QRegularExpressionMatch e = it.next();
        Positions[e.captured(1).toInt()] = QPoint(e.captured(2).toInt(), e.captured(3).toInt());
    }
    // The statement is cut before the blanks ahead of the comment, so the newline Compose added
    // goes too; a repeated number keeps its last position.
    SQL = Text.left(match.capturedStart(0));
}

} // namespace QBLayout
