#pragma once

// Labels made from file names: long names shortened for display, with the splitting they use,
// the recent files' menu entries and the alias proposed for a database file.

#include <QString>
#include <QStringList>

#include <functional>

class QFontMetrics;

// Appends the pieces of the text between separators to the list, in order (the last piece is
// what follows the last separator).
void BreakApart(const QString& text, const QString& separator, QStringList& list);

// Fits a path into maxWidth pixels of the font: the last piece stays, middle pieces give way
// to "..." + separator. Mode 0 keeps the pieces nearest the end, mode 1 those nearest the
// start; a drive head ("C:") is kept in front.
QString AdjustFileName(const QString& text, const QString& separator, const QFontMetrics& metrics,
                       int mode, int maxWidth);

// A recent file's menu entry: the whole path, its "&" shown as itself, cut with an ellipsis
// only beyond 10,000 pixels of the menu's font.
QString RecentFileCaption(const QString& fileName, const QFontMetrics& metrics);

// The alias proposal: the file's name without folder and last extension; while inUse says
// the candidate is taken, "<name>(<n>)" with n counting from 1.
QString ProposeAlias(const QString& fileName, const std::function<bool(const QString&)>& inUse);
