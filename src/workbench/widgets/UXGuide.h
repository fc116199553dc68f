#pragma once

// Dialog metrics in the manner of dialog units: the sizes of buttons and boxes and the
// standard spacings, all derived from the main form's font so that every dialog grows with
// it. Also the references dialogs share: the main form, the editor font and editor colours.

#include "workbench/FixedPitchFont.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>

// The main form; the program sets it when its main window exists.
extern QPointer<QWidget> MainForm;
QWidget* GetMainForm();

// n x unit / d, rounded to the nearest integer with halves away from zero (-1 for d = 0).
int MulDiv(int number, int numerator, int denominator);

// The base units of a font: V is its character height in pixels, H is
// round((w / 26 + 1) / 2) with w the width of "A".."Z""a".."z" (halves to even).
struct TBaseUnits {
    int V = 0;
    int H = 0;
};
TBaseUnits BaseUnitsOf(const QFont& font);

// The metrics as pure functions of the base units.
class TDialogMetrics {
public:
    TDialogMetrics(int vertBaseUnits, int horzBaseUnits) : V(vertBaseUnits), H(horzBaseUnits) {}
    explicit TDialogMetrics(TBaseUnits units) : V(units.V), H(units.H) {}
    // From the main form's font, else the application font.
    static TDialogMetrics Current();

    int CommandButtonWidth() const { return MulDiv(54, H, 4); }
    int CommandButtonHeight() const; // at least 24 pixels
    int CheckBoxHeight() const { return MulDiv(12, V, 8); }
    int ComboBoxHeight() const { return MulDiv(14, V, 8); }
    int TextBoxHeight() const { return MulDiv(14, V, 8); }
    int TextLabelHeight() const { return MulDiv(8, V, 8); }
    int SpacingDialogBoxMarginVert() const { return MulDiv(7, V, 8); }
    int SpacingDialogBoxMarginHorz() const { return MulDiv(7, H, 4); }
    int SpacingTextLabelVert() const { return MulDiv(3, V, 8); }
    int SpacingTextLabelHorz() const { return MulDiv(3, H, 4); }
    int SpacingRelatedControlsHorz() const { return MulDiv(4, H, 4); }
    int SpacingRelatedControlsVert() const { return MulDiv(4, V, 8); }
    int SpacingUnrelatedControlsHorz() const { return MulDiv(7, H, 4); }
    int SpacingUnrelatedControlsVert() const { return MulDiv(7, V, 8); }
    int SpacingFirstControlInGroupBoxVert() const { return MulDiv(14, V, 8); }
    int SpacingBetweenControlsInGroupBoxVert() const { return MulDiv(3, V, 8); }
    int SpacingLastControlInGroupBoxVert() const { return MulDiv(9, V, 8); }
    int SpacingBetweenButtonsVert() const { return MulDiv(4, V, 8); }
    int SpacingBetweenButtonsHorz() const { return MulDiv(4, H, 4); }
    int SpacingFromLeftEdgeOfGroupBoxHorz() const { return MulDiv(9, H, 4); }

    const int V;
    const int H;
};

int GetVertBaseUnits();
int GetHorzBaseUnits();
// The metrics of the current base units (TDialogMetrics::Current()).
int GetCommandButtonWidth();
int GetCommandButtonHeight();
int GetCheckBoxHeight();
int GetComboBoxHeight();
int GetTextBoxHeight();
int GetTextLabelHeight();
int GetSpacingDialogBoxMarginVert();
int GetSpacingDialogBoxMarginHorz();
int GetSpacingTextLabelVert();
int GetSpacingTextLabelHorz();
int GetSpacingRelatedControlsHorz();
int GetSpacingRelatedControlsVert();
int GetSpacingUnrelatedControlsHorz();
int GetSpacingUnrelatedControlsVert();
int GetSpacingFirstControlInGroupBoxVert();
int GetSpacingBetweenControlsInGroupBoxVert();
int GetSpacingLastControlInGroupBoxVert();
int GetSpacingBetweenButtonsVert();
int GetSpacingBetweenButtonsHorz();
int GetSpacingFromLeftEdgeOfGroupBoxHorz();

// Gives the form the main form's font (nothing without either).
void SetFormFont(QWidget* form);
// Fills the font from the system's general font: family, size, weight, style and pitch.
void GetSystemFont(QFont& font);

// The shared editor font: "Courier New" where installed, else SystemFixedPitchFont(). The
// FixedFont setting replaces its attributes.
QFont& FixedFont();
// The editor colours other editors copy; ApplyStyleToSynMemo rewrites them. They start as the
// palette's colours for text boxes (background and text) and buttons.
struct TEditorColors {
    QColor MemoColor;       // background of SQL editors
    QColor MemoFontColor;   // text of SQL editors
    QColor GutterColor;     // gutter background
    QColor GutterFontColor; // gutter text
};
TEditorColors& EditorColors();
