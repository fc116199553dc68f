/*
 * Compares two DDL texts line by line and reports each line as unchanged, deleted, added or
 * modified. The texts are split into lines, and DDLLineObjects tags each line with the folded name
 * of the object its CREATE statement creates. CompareLines diffs the lists with dtl, then
 * PairModified turns deletions and additions of the same object into modified pairs. CountDiff
 * totals the records by kind, and NextChange and PreviousChange move a row focus between blocks of
 * changes over the kinds of the records.
 */
#include "schematools/UDDLDiff.h"

#include <QHash>
#include <QLocale>

#include <dtl/dtl.hpp>

#include <algorithm>

QStringList SplitDDLLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    // "\r\n", "\r" and "\n" each end a line. "a\n" gives ["a"], "a\n\n" gives ["a", ""], and empty
    // text gives an empty list.
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines << text.mid(start);
    return lines;
}

QString HashLine(const QString& line, bool ignoreCase, bool ignoreBlanks) {
    QString result = line;
    // Only spaces and tabs are removed, not other whitespace.
    if (ignoreBlanks)
        result.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    if (ignoreCase)
        result = QLocale().toLower(result);
    return result;
}

namespace {

QString FoldName(QString name) {
    // Only ASCII letters are folded, so the result does not depend on the locale.
    for (QChar& c : name)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return name;
}

// The name a CREATE statement creates, read from its first words: the keywords before the name
// are skipped, a quoted name is unquoted and a schema prefix dropped. Empty when the text does
// not start like a CREATE statement.
QString CreatedObjectName(const QString& text) {
    static const QStringList Skipped{
        QStringLiteral("create"), QStringLiteral("temp"),    QStringLiteral("temporary"),
        QStringLiteral("unique"), QStringLiteral("virtual"), QStringLiteral("table"),
        QStringLiteral("view"),   QStringLiteral("index"),   QStringLiteral("trigger"),
        QStringLiteral("if"),     QStringLiteral("not"),     QStringLiteral("exists")};
    const qsizetype size = text.size();
    qsizetype i = 0;
    bool first = true;
    // For example, for CREATE TABLE IF NOT EXISTS main."Order" (, the keywords are skipped, "main"
    // is dropped at its dot, and Order is returned unquoted.
    while (i < size) {
        while (i < size && text.at(i).isSpace())
            ++i;
        if (i >= size)
            break;
        const QChar open = text.at(i);
        QChar close;
        if (open == QLatin1Char('['))
            close = QLatin1Char(']');
        else if (open == QLatin1Char('"') || open == QLatin1Char('`') || open == QLatin1Char('\''))
            close = open;
        QString word;
        bool quoted = !close.isNull();
        if (quoted) {
            ++i;
            while (i < size) {
                if (text.at(i) == close) {
                    // A doubled closing quote stands for itself.
                    if (close != QLatin1Char(']') && i + 1 < size && text.at(i + 1) == close) {
                        word += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                word += text.at(i++);
            }
        } else {
            while (i < size && (text.at(i).isLetterOrNumber() || text.at(i) == QLatin1Char('_') ||
                                text.at(i) == QLatin1Char('$')))
                word += text.at(i++);
            // Punctuation where a word should be, such as "(", ends the search with no name.
            if (word.isEmpty())
                return QString();
        }
        if (first && (quoted || FoldName(word) != QStringLiteral("create")))
            return QString();
        first = false;
        // "schema.name": the part after the dot is the object's name.
        if (i < size && text.at(i) == QLatin1Char('.')) {
            ++i;
            continue;
        }
        // Quoted words are never treated as keywords, so a table named "table" is kept.
        if (!quoted && Skipped.contains(FoldName(word)))
            continue;
        return word;
    }
    return QString();
}

} // namespace

QStringList DDLLineObjects(const QStringList& lines) {
    QStringList objects;
    objects.reserve(lines.size());
    QString current;
    bool inStatement = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        // Up to four lines are joined, since the name may follow the keywords on a later line. A
        // line that does not begin a CREATE statement gets an empty name.
        if (!inStatement && !line.trimmed().isEmpty()) {
            // The name may be on a line after the keywords.
            QStringList head;
            for (qsizetype k = i; k < lines.size() && k < i + 4; ++k)
                head << lines.at(k);
            current = FoldName(CreatedObjectName(head.join(QLatin1Char(' '))));
            inStatement = true;
        }
        // A blank line between statements keeps the name of the statement before it.
        objects << current;
        // A statement ends with ";" at the end of a line followed by an empty line (or nothing).
        if (inStatement && line.trimmed().endsWith(QLatin1Char(';')) &&
            (i + 1 >= lines.size() || lines.at(i + 1).trimmed().isEmpty()))
            inStatement = false;
    }
    return objects;
}

std::vector<TDiffRecord> PairModified(const std::vector<TDiffRecord>& records,
                                      const QStringList& leftObjects,
                                      const QStringList& rightObjects) {
    auto objectOf = [](const QStringList& objects, int line) {
        return line >= 0 && line < objects.size() ? objects.at(line) : QString();
    };
    std::vector<TDiffRecord> result;
    result.reserve(records.size());
    std::size_t i = 0;
    while (i < records.size()) {
        // Records that are already settled pass through unchanged. The other records form a run of
        // deletions and additions, which may interleave.
        if (records[i].Kind == TDiffKind::Unchanged || records[i].Kind == TDiffKind::Modified) {
            result.push_back(records[i++]);
            continue;
        }
        // A run of changes: its deletions and additions, each in order.
        std::vector<TDiffRecord> deleted, added;
        for (; i < records.size() &&
               (records[i].Kind == TDiffKind::Deleted || records[i].Kind == TDiffKind::Added);
             ++i)
            (records[i].Kind == TDiffKind::Deleted ? deleted : added).push_back(records[i]);
        // These count, per object, the lines each side still has left in the run. QHash's
        // operator[] starts missing keys at 0.
        QHash<QString, int> deletedLeft, addedLeft;
        for (const TDiffRecord& record : deleted)
            ++deletedLeft[objectOf(leftObjects, record.Left)];
        for (const TDiffRecord& record : added)
            ++addedLeft[objectOf(rightObjects, record.Right)];
        // Both sides in order: a pair when the next lines of each belong to the same object; a
        // line whose object has no line left on the other side goes alone.
        std::size_t d = 0, a = 0;
        while (d < deleted.size() || a < added.size()) {
            if (d < deleted.size() && a < added.size()) {
                const QString left = objectOf(leftObjects, deleted[d].Left);
                const QString right = objectOf(rightObjects, added[a].Right);
                if (left == right) {
                    result.push_back({TDiffKind::Modified, deleted[d].Left, added[a].Right});
                    --deletedLeft[left];
                    --addedLeft[right];
                    ++d;
                    ++a;
                    continue;
                }
                // The added line is emitted alone when the deleted line's object still has
                // additions ahead and the added line's object has no deletions left. For deleted
                // [t2] and added [t1, t2], t1 goes out as added and then t2 pairs as modified.
                if (addedLeft.value(left) > 0 && deletedLeft.value(right) == 0) {
                    --addedLeft[right];
                    result.push_back(added[a++]);
                    continue;
                }
                // Otherwise the deleted line goes alone. For deleted [t1, t2] and added [t2], t1
                // is deleted and then t2 pairs.
                --deletedLeft[left];
                result.push_back(deleted[d++]);
                continue;
            }
            if (d < deleted.size())
                result.push_back(deleted[d++]);
            else
                result.push_back(added[a++]);
        }
    }
    return result;
}

std::vector<TDiffRecord> CompareLines(const QStringList& left, const QStringList& right,
                                      const QStringList& leftObjects,
                                      const QStringList& rightObjects) {
    std::vector<QString> a(left.begin(), left.end());
    std::vector<QString> b(right.begin(), right.end());
    dtl::Diff<QString, std::vector<QString>> diff(a, b);
    diff.compose();
    std::vector<TDiffRecord> raw;
    for (const auto& [line, info] : diff.getSes().getSequence()) {
        (void)line;
        switch (info.type) {
        case dtl::SES_COMMON:
            // The indices from dtl, less one, are stored as zero-based line numbers. -1 marks the
            // side a line lacks.
            raw.push_back({TDiffKind::Unchanged, int(info.beforeIdx - 1), int(info.afterIdx - 1)});
            break;
        case dtl::SES_DELETE:
            raw.push_back({TDiffKind::Deleted, int(info.beforeIdx - 1), -1});
            break;
        case dtl::SES_ADD:
            raw.push_back({TDiffKind::Added, -1, int(info.afterIdx - 1)});
            break;
        }
    }
    return PairModified(raw, leftObjects, rightObjects);
}

TDiffCounts CountDiff(const std::vector<TDiffRecord>& records) {
    TDiffCounts counts;
    for (const TDiffRecord& record : records)
        switch (record.Kind) {
        case TDiffKind::Unchanged:
            ++counts.Matches;
            break;
        case TDiffKind::Modified:
            ++counts.Modified;
            break;
        case TDiffKind::Added:
            ++counts.Added;
            break;
        case TDiffKind::Deleted:
            ++counts.Deleted;
            break;
        }
    return counts;
}

int NextChange(const std::vector<TDiffKind>& kinds, int focused) {
    const int count = int(kinds.size());
    if (count == 0)
        return -1;
    // The focus is clamped, and the last row is returned as it is.
    int row = std::clamp(focused, 0, count - 1);
    if (row == count - 1)
        return row;
    const TDiffKind kind = kinds[std::size_t(row)];
    // The rest of the focused row's run is skipped, then the unchanged rows. For [U, D, D, U, A]
    // with focus 1, the result is 4. With no later change, the last row is returned.
    while (row < count && kinds[std::size_t(row)] == kind)
        ++row;
    while (row < count && kinds[std::size_t(row)] == TDiffKind::Unchanged)
        ++row;
    return std::min(row, count - 1);
}

int PreviousChange(const std::vector<TDiffKind>& kinds, int focused) {
    const int count = int(kinds.size());
    if (count == 0)
        return -1;
    int row = std::clamp(focused, 0, count - 1);
    if (row == 0)
        return 0;
    const TDiffKind kind = kinds[std::size_t(row)];
    // The walk goes back over the focused run and the unchanged rows, landing on the last row of
    // the earlier block. For [A, A, U, D] with focus 3, the result is 1.
    while (row >= 0 && kinds[std::size_t(row)] == kind)
        --row;
    while (row >= 0 && kinds[std::size_t(row)] == TDiffKind::Unchanged)
        --row;
    return std::max(row, 0);
}
