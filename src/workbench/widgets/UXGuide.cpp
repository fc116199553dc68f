#include "workbench/widgets/UXGuide.h"

#include "workbench/UGlobalData.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPalette>

#include <cmath>
#include <cstdlib>

QPointer<QWidget> MainForm;

QWidget* GetMainForm() {
    return MainForm.data();
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    const qint64 product = qint64(number) * numerator;
    const qint64 magnitude =
        (std::llabs(product) * 2 + std::llabs(denominator)) / (2 * std::llabs(qint64(denominator)));
    return int((product < 0) != (denominator < 0) ? -magnitude : magnitude);
}

TBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // std::nearbyint rounds halves to even under the default rounding mode.
    const int h = int(std::nearbyint((width / 26.0 + 1.0) / 2.0));
    return {std::abs(QFontInfo(font).pixelSize()), h};
}

TDialogMetrics TDialogMetrics::Current() {
    if (const QWidget* form = GetMainForm())
        return TDialogMetrics(BaseUnitsOf(form->font()));
    return TDialogMetrics(BaseUnitsOf(QApplication::font()));
}

int TDialogMetrics::CommandButtonHeight() const {
    return std::max(MulDiv(14, V, 8), 24);
}

int GetVertBaseUnits() {
    return TDialogMetrics::Current().V;
}

int GetHorzBaseUnits() {
    return TDialogMetrics::Current().H;
}

#define TAVREL_METRIC(name)                                                                        \
    int Get##name() {                                                                              \
        return TDialogMetrics::Current().name();                                                   \
    }
TAVREL_METRIC(CommandButtonWidth)
TAVREL_METRIC(CommandButtonHeight)
TAVREL_METRIC(CheckBoxHeight)
TAVREL_METRIC(ComboBoxHeight)
TAVREL_METRIC(TextBoxHeight)
TAVREL_METRIC(TextLabelHeight)
TAVREL_METRIC(SpacingDialogBoxMarginVert)
TAVREL_METRIC(SpacingDialogBoxMarginHorz)
TAVREL_METRIC(SpacingTextLabelVert)
TAVREL_METRIC(SpacingTextLabelHorz)
TAVREL_METRIC(SpacingRelatedControlsHorz)
TAVREL_METRIC(SpacingRelatedControlsVert)
TAVREL_METRIC(SpacingUnrelatedControlsHorz)
TAVREL_METRIC(SpacingUnrelatedControlsVert)
TAVREL_METRIC(SpacingFirstControlInGroupBoxVert)
TAVREL_METRIC(SpacingBetweenControlsInGroupBoxVert)
TAVREL_METRIC(SpacingLastControlInGroupBoxVert)
TAVREL_METRIC(SpacingBetweenButtonsVert)
TAVREL_METRIC(SpacingBetweenButtonsHorz)
TAVREL_METRIC(SpacingFromLeftEdgeOfGroupBoxHorz)
#undef TAVREL_METRIC

void SetFormFont(QWidget* form) {
    if (form && GetMainForm())
        form->setFont(GetMainForm()->font());
}

void GetSystemFont(QFont& font) {
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setFamily(system.family());
    if (system.pixelSize() > 0)
        font.setPixelSize(system.pixelSize());
    else
        font.setPointSizeF(system.pointSizeF());
    font.setBold(system.weight() >= QFont::Bold);
    font.setItalic(system.italic());
    font.setUnderline(system.underline());
    font.setStrikeOut(system.strikeOut());
    // Set only where it changes the face: a pitch asked for explicitly is another font to
    // look up and load than the same face asked for without one.
    if (system.fixedPitch() || font.fixedPitch())
        font.setFixedPitch(system.fixedPitch());
}

QFont& FixedFont() {
    // The program's font lives with GlobalData (made and freed in main's order). Code that
    // runs without it (a single dialog under test) shares one font that is never destroyed.
    if (HasGlobalData())
        return GlobalData().FixedFont();
    static QFont* const font = new QFont(SystemFixedFont());
    return *font;
}

TEditorColors& EditorColors() {
    static TEditorColors colors = [] {
        const QPalette palette = QApplication::palette();
        return TEditorColors{palette.color(QPalette::Base), palette.color(QPalette::Text),
                             palette.color(QPalette::Button), palette.color(QPalette::Text)};
    }();
    return colors;
}
