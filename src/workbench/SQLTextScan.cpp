/*
 * Scans SQL text so that quoted texts and comments are passed over whole. StartsQuoted tells
 * whether one begins at an index, and SkipQuoted returns the index just past it. ViewColumnList
 * uses both to find a CREATE VIEW column list, ignoring parentheses and AS inside quotes or
 * comments.
 */
#include "workbench/SQLTextScan.h"

qsizetype SkipQuoted(const QString& text, qsizetype i) {
    const QChar open = text.at(i);
    // The caller must have checked the start with StartsQuoted. A line comment stops at its
    // newline, which is left unread, and an unclosed comment runs to the end.
    if (open == QLatin1Char('-') || open == QLatin1Char('/')) {
        if (open == QLatin1Char('-')) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            return end < 0 ? text.size() : end;
        }
        const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
        return end < 0 ? text.size() : end + 2;
    }
    const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
    qsizetype j = i + 1;
    // Example: for 'a''b' x from 0, the quotes at 2 and 3 are skipped as a pair, the one at 5
    // closes, and 6 is returned.
    while (j < text.size()) {
        if (text.at(j) == close) {
            // A doubled quote stands for itself (not in brackets).
            if (close != QLatin1Char(']') && j + 1 < text.size() && text.at(j + 1) == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return text.size();
}

bool StartsQuoted(const QString& text, qsizetype i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
        c == QLatin1Char('['))
        return true;
    // A lone - or / at the last index is plain text.
    if (i + 1 < text.size()) {
        const QChar next = text.at(i + 1);
        return (c == QLatin1Char('-') && next == QLatin1Char('-')) ||
               (c == QLatin1Char('/') && next == QLatin1Char('*'));
    }
    return false;
}

QString ViewColumnList(const QString& createView) {
    // CREATE [TEMP|TEMPORARY] VIEW [IF NOT EXISTS] [schema.]name [(columns)] AS ...: the
    // first "(" before the AS keyword at depth 0 opens the column list.
    qsizetype i = 0;
    qsizetype wordStart = -1;
    while (i < createView.size()) {
        if (StartsQuoted(createView, i)) {
            i = SkipQuoted(createView, i);
            wordStart = -1;
            continue;
        }
        const QChar c = createView.at(i);
        // Example: in create view v(a, b) as select 1, the ( at 13 comes before any AS, so (a, b)
        // is returned; an unbalanced list gives empty text.
        if (c == QLatin1Char('(')) {
            // The list ends at its matching parenthesis.
            int depth = 0;
            qsizetype j = i;
            while (j < createView.size()) {
                if (StartsQuoted(createView, j)) {
                    j = SkipQuoted(createView, j);
                    continue;
                }
                if (createView.at(j) == QLatin1Char('('))
                    ++depth;
                else if (createView.at(j) == QLatin1Char(')') && --depth == 0)
                    return createView.mid(i, j - i + 1);
                ++j;
            }
            return QString();
        }
        if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            if (wordStart < 0)
                wordStart = i;
        } else {
            // A completed word AS before any ( means there is no column list; a word such as ALIAS
            // does not match.
            if (wordStart >= 0 && createView.mid(wordStart, i - wordStart)
                                          .compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0)
                return QString();
            wordStart = -1;
        }
        ++i;
    }
    return QString();
}
