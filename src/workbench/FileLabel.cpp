#include "workbench/FileLabel.h"

#include <QFileInfo>
#include <QFontMetrics>

void BreakApart(const QString& text, const QString& separator, QStringList& list) {
    if (separator.isEmpty()) {
        list << text;
        return;
    }
    list << text.split(separator, Qt::KeepEmptyParts);
}

QString AdjustFileName(const QString& text, const QString& separator, const QFontMetrics& metrics,
                       int mode, int maxWidth) {
    const auto fits = [&](const QString& s) { return metrics.horizontalAdvance(s) <= maxWidth; };
    if (text.isEmpty() || fits(text))
        return text;
    QStringList pieces;
    BreakApart(text, separator, pieces);
    const bool hasDrive = pieces.first().size() > 1 && pieces.first().endsWith(QLatin1Char(':'));
    const QString ellipsis = QStringLiteral("...") + separator;
    const QString last = pieces.last();
    if (!fits(last + ellipsis))
        return last;
    QString head;
    qsizetype firstMiddle = 0;
    if (hasDrive) {
        head = pieces.first() + separator;
        firstMiddle = 1;
        if (!fits(ellipsis + last + head))
            return ellipsis + last;
    }
    const qsizetype lastMiddle = pieces.size() - 2;
    QString middle;
    if (mode == 0) {
        for (qsizetype i = lastMiddle; i >= firstMiddle; --i) {
            const QString candidate = pieces.at(i) + separator + middle;
            if (!fits(head + ellipsis + candidate + last))
                break;
            middle = candidate;
        }
        return head + ellipsis + middle + last;
    }
    for (qsizetype i = firstMiddle; i <= lastMiddle; ++i) {
        const QString candidate = middle + pieces.at(i) + separator;
        if (!fits(head + candidate + ellipsis + last))
            break;
        middle = candidate;
    }
    return head + middle + ellipsis + last;
}

QString RecentFileCaption(const QString& fileName, const QFontMetrics& metrics) {
    QString caption = metrics.elidedText(fileName, Qt::ElideRight, 10000);
    return caption.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString ProposeAlias(const QString& fileName, const std::function<bool(const QString&)>& inUse) {
    QString name = QFileInfo(fileName).fileName();
    // The last extension goes, with its dot.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    QString candidate = name;
    for (int n = 1; inUse(candidate); ++n)
        candidate = QStringLiteral("%1(%2)").arg(name).arg(n);
    return candidate;
}
