#pragma once

// Aligning labels in a column.

#include <QList>

class QFontMetrics;
class QWidget;

// The widest caption of the controls (labels, buttons, group boxes) in the font, plus the
// width of "W". Mnemonic markers ("&") are not measured.
int GetMaxLabelWidth(const QFontMetrics& metrics, const QList<QWidget*>& controls);
