#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QRegularExpression>
#include <QStringList>

QString ExtractStartLines(const QString& SQL) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = SQL.trimmed().split(lineBreak);
    QString suffix;
    while (lines.size() > 5) {
        lines.removeAt(5);
        suffix = QStringLiteral("...");
    }
    return lines.join(QStringLiteral("\r\n")).trimmed() + suffix;
}
