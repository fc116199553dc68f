#pragma once

// The layout the small design dialogs share: one labelled row per control, top to bottom,
// then OK and Cancel at the bottom right; spaced with the dialog metrics, the labels as wide
// as the widest caption, the dialog sized to its contents and centred on the main window.

#include <QList>

class QDialog;
class QGridLayout;
class QLabel;
class QLayout;
class QPushButton;
class QWidget;

class TFormRows {
public:
    TFormRows(QDialog* dialog, QPushButton* ok, QPushButton* cancel);

    // A row: the label (its buddy is the field, when the field is a widget) and the field.
    // stretch: the row takes the height the dialog gains.
    void AddRow(QLabel* label, QWidget* field, bool stretch = false);
    void AddRow(QLabel* label, QLayout* field);
    // Font, spacings and sizes (on showing: the main window's font may have changed).
    // fixedSize: the dialog keeps the size of its contents.
    void Apply(bool fixedSize);

private:
    QDialog* FDialog;
    QGridLayout* FRows;
    QList<QWidget*> FLabels;
    QList<QPushButton*> FButtons;
};
