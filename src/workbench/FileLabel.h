#pragma once

// Long file names shortened for display, and the splitting they use.

#include <QString>
#include <QStringList>

class QFontMetrics;

// Appends the pieces of the text between separators to the list, in order (the last piece is
// what follows the last separator).
void BreakApart(const QString& text, const QString& separator, QStringList& list);

// Fits a path into maxWidth pixels of the font: the last piece stays, middle pieces give way
// to "..." + separator. Mode 0 keeps the pieces nearest the end, mode 1 those nearest the
// start; a drive head ("C:") is kept in front.
QString AdjustFileName(const QString& text, const QString& separator, const QFontMetrics& metrics,
                       int mode, int maxWidth);
