#include "diff/UDDLDiff.h"

#include <QLocale>

#include <dtl/dtl.hpp>

#include <algorithm>

QStringList SplitDDLLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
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
    if (ignoreBlanks)
        result.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    if (ignoreCase)
        result = QLocale().toLower(result);
    return result;
}

std::vector<TDiffRecord> PairModified(const std::vector<TDiffRecord>& records) {
    std::vector<TDiffRecord> result;
    result.reserve(records.size());
    std::size_t i = 0;
    while (i < records.size()) {
        if (records[i].Kind != TDiffKind::Deleted) {
            result.push_back(records[i++]);
            continue;
        }
        std::size_t deletedEnd = i;
        while (deletedEnd < records.size() && records[deletedEnd].Kind == TDiffKind::Deleted)
            ++deletedEnd;
        std::size_t addedEnd = deletedEnd;
        while (addedEnd < records.size() && records[addedEnd].Kind == TDiffKind::Added)
            ++addedEnd;
        const std::size_t deleted = deletedEnd - i;
        const std::size_t added = addedEnd - deletedEnd;
        const std::size_t paired = std::min(deleted, added);
        for (std::size_t k = 0; k < paired; ++k)
            result.push_back(
                {TDiffKind::Modified, records[i + k].Left, records[deletedEnd + k].Right});
        for (std::size_t k = paired; k < deleted; ++k)
            result.push_back(records[i + k]);
        for (std::size_t k = paired; k < added; ++k)
            result.push_back(records[deletedEnd + k]);
        i = addedEnd;
    }
    return result;
}

std::vector<TDiffRecord> CompareLines(const QStringList& left, const QStringList& right) {
    std::vector<QString> a(left.begin(), left.end());
    std::vector<QString> b(right.begin(), right.end());
    dtl::Diff<QString, std::vector<QString>> diff(a, b);
    diff.compose();
    std::vector<TDiffRecord> raw;
    for (const auto& [line, info] : diff.getSes().getSequence()) {
        (void)line;
        switch (info.type) {
        case dtl::SES_COMMON:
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
    return PairModified(raw);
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
    int row = std::clamp(focused, 0, count - 1);
    if (row == count - 1)
        return row;
    const TDiffKind kind = kinds[std::size_t(row)];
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
    while (row >= 0 && kinds[std::size_t(row)] == kind)
        --row;
    while (row >= 0 && kinds[std::size_t(row)] == TDiffKind::Unchanged)
        --row;
    return std::max(row, 0);
}
