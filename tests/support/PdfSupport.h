#pragma once

// What a printed PDF file holds, read with poppler's command-line tools (pdftotext, pdfinfo;
// installed by scripts/install-deps.sh).

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace testsupport {

// The output of a tool over the file; empty when it fails.
inline QString RunPdfTool(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of every page, in reading order, pages separated by form feeds.
inline QString PdfText(const QString& fileName) {
    return RunPdfTool(QStringLiteral("pdftotext"),
                      {QStringLiteral("-layout"), fileName, QStringLiteral("-")});
}

// The page count pdfinfo reports; -1 when it cannot read the file.
inline int PdfPageCount(const QString& fileName) {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"),
                           QRegularExpression::MultilineOption)
            .match(RunPdfTool(QStringLiteral("pdfinfo"), {fileName}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Whether the first page is wider than it is high.
inline bool PdfIsLandscape(const QString& fileName) {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Page size:\\s+([0-9.]+) x ([0-9.]+)"),
                           QRegularExpression::MultilineOption)
            .match(RunPdfTool(QStringLiteral("pdfinfo"), {fileName}));
    return match.hasMatch() && match.captured(1).toDouble() > match.captured(2).toDouble();
}

} // namespace testsupport
