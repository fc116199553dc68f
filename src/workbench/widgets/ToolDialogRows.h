#pragma once

// The layout the database tool dialogs and the key prompt share: labelled rows in a grid (the
// field column takes the width), a stretch, then OK and Cancel at the bottom right; spaced by
// the dialog metrics when shown.

class QDialog;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

// Lays the dialog out as rows over its OK and Cancel buttons (OK the default button) at the
// given width; returns the grid the rows go into.
QGridLayout* LayOutToolDialog(QDialog* dialog, QPushButton* ok, QPushButton* cancel, int width);

// Adds a row: the label (its buddy the field) and the field; a trailing widget (a "..." button)
// sits after the field, else the field spans both columns. A row without a label puts the
// field under the fields above.
void AddToolDialogRow(QGridLayout* rows, QLabel* label, QWidget* field,
                      QWidget* trailing = nullptr);

// Lays a database tool's dialog out by the dialog metrics: the main form's font, the button
// sizes, the margins and the spacings of its layouts, the heights of its boxes.
void ApplyToolDialogMetrics(QDialog* dialog);
