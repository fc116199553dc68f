// Dialog metrics from the base units, the base units from fonts, and the shared references.

#include "workbench/widgets/UAlignControls.h"
#include "workbench/widgets/UXGuide.h"

#include "workbench/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>

namespace {

using workbenchtest::ScopedMainForm;

TEST(DialogMetrics, MulDivRoundsHalvesAwayFromZero) {
    const struct {
        int n, unit, d, expected;
    } cases[] = {
        {7, 6, 4, 11},   // 10.5
        {14, 13, 8, 23}, // 22.75
        {7, 13, 8, 11},  // 11.375
        {3, 5, 2, 8},    // 7.5
        {-3, 5, 2, -8},  // -7.5
        {3, -5, -2, 8},  // 7.5
        {1, 1, 3, 0},    // 0.33
        {5, 1, 0, -1},   // no divisor
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.n, c.unit, c.d), c.expected) << c.n << "*" << c.unit << "/" << c.d;
}

TEST(DialogMetrics, VerticalThirteenAndHorizontalSix) {
    const TDialogMetrics m(13, 6);
    EXPECT_EQ(m.CommandButtonWidth(), 81);
    EXPECT_EQ(m.CommandButtonHeight(), 24); // 22.75 gives 23, raised to the minimum
    EXPECT_EQ(m.SpacingDialogBoxMarginVert(), 11);
    EXPECT_EQ(m.SpacingDialogBoxMarginHorz(), 11); // 10.5, the half rounded up
    const std::pair<int, int> table[] = {
        {m.CheckBoxHeight(), 20},
        {m.ComboBoxHeight(), 23},
        {m.TextBoxHeight(), 23},
        {m.TextLabelHeight(), 13},
        {m.SpacingTextLabelVert(), 5},
        {m.SpacingTextLabelHorz(), 5},
        {m.SpacingRelatedControlsHorz(), 6},
        {m.SpacingRelatedControlsVert(), 7},
        {m.SpacingUnrelatedControlsHorz(), 11},
        {m.SpacingUnrelatedControlsVert(), 11},
        {m.SpacingFirstControlInGroupBoxVert(), 23},
        {m.SpacingBetweenControlsInGroupBoxVert(), 5},
        {m.SpacingLastControlInGroupBoxVert(), 15},
        {m.SpacingBetweenButtonsVert(), 7},
        {m.SpacingBetweenButtonsHorz(), 6},
        {m.SpacingFromLeftEdgeOfGroupBoxHorz(), 14},
    };
    for (std::size_t i = 0; i < std::size(table); ++i)
        EXPECT_EQ(table[i].first, table[i].second) << "row " << i;
    // Above the minimum the height follows the font.
    EXPECT_EQ(TDialogMetrics(20, 8).CommandButtonHeight(), 35);
}

TEST(DialogMetrics, BaseUnitsComeFromTheMainFormsFontElseTheApplicationFont) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    const TBaseUnits units = BaseUnitsOf(font);
    EXPECT_EQ(units.V, 20);
    const int width = QFontMetrics(font).horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    EXPECT_EQ(units.H, int(std::nearbyint((width / 26.0 + 1) / 2)));

    EXPECT_EQ(GetMainForm(), nullptr);
    EXPECT_EQ(GetVertBaseUnits(), std::abs(QFontInfo(QApplication::font()).pixelSize()));
    {
        ScopedMainForm mainForm(20);
        EXPECT_EQ(GetMainForm(), mainForm.form());
        EXPECT_EQ(GetVertBaseUnits(), 20);
        EXPECT_EQ(GetHorzBaseUnits(), units.H);
        EXPECT_EQ(GetCommandButtonHeight(), 35);
        EXPECT_EQ(GetCommandButtonWidth(), MulDiv(54, units.H, 4));
    }
    EXPECT_EQ(GetMainForm(), nullptr); // the form went
}

TEST(DialogMetrics, FormsTakeTheMainFormsFont) {
    QWidget dialog;
    const QFont before = dialog.font();
    SetFormFont(&dialog); // no main form: nothing
    EXPECT_EQ(dialog.font(), before);
    ScopedMainForm mainForm(17);
    SetFormFont(&dialog);
    EXPECT_EQ(QFontInfo(dialog.font()).pixelSize(), 17);
    SetFormFont(nullptr);
}

TEST(DialogMetrics, SystemAndFixedFonts) {
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setItalic(true);
    GetSystemFont(font);
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    EXPECT_EQ(font.family(), system.family());
    EXPECT_EQ(font.italic(), system.italic());
    EXPECT_EQ(font.bold(), system.weight() >= QFont::Bold);
    // The system's font comes back as the same font, not another one to look up and load.
    QFont same = system;
    GetSystemFont(same);
    EXPECT_EQ(same, system);
    // A pitch asked for before gives way to the system's.
    QFont fixed(QStringLiteral("DejaVu Sans Mono"));
    fixed.setFixedPitch(true);
    GetSystemFont(fixed);
    EXPECT_EQ(fixed.fixedPitch(), system.fixedPitch());

    // Whatever fontconfig maps "monospace" to, the fonts are fixed-pitch: fonts-dejavu-core
    // gives every machine at least one fixed-pitch face to fall back to.
    EXPECT_TRUE(ResolvesToFixedPitch(SystemFixedPitchFont()));
    EXPECT_TRUE(ResolvesToFixedPitch(FixedFont()));
    // Courier New is rarely installed here: the system's fixed-pitch font stands in.
    if (!QFontDatabase::hasFamily(QStringLiteral("Courier New"))) {
        EXPECT_EQ(FixedFont().family(), SystemFixedPitchFont().family());
    }
}

// DejaVu's faces (fonts-dejavu-core) are one fixed-pitch and one proportional face everywhere.
TEST(DialogMetrics, FacesAreToldApartByTheirPitch) {
    const QString mono = QStringLiteral("DejaVu Sans Mono");
    const QString sans = QStringLiteral("DejaVu Sans");
    EXPECT_TRUE(ResolvesToFixedPitch(QFont(mono)));
    EXPECT_FALSE(ResolvesToFixedPitch(QFont(sans)));
    const QStringList families = FixedPitchFamilies();
    EXPECT_TRUE(families.contains(mono)) << families.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(families.contains(sans)) << families.join(QLatin1Char(',')).toStdString();
}

TEST(DialogMetrics, FixedFontCandidatesFollowTheSystemsFixedFont) {
    QFont system(QStringLiteral("monospace"));
    system.setPointSizeF(11.5);
    system.setBold(true);
    const struct {
        QStringList families;
        QStringList expected;
    } cases[] = {
        {{}, {QStringLiteral("monospace")}},
        {{QStringLiteral("A Mono"), QStringLiteral("B Mono")},
         {QStringLiteral("monospace"), QStringLiteral("A Mono"), QStringLiteral("B Mono")}},
    };
    for (const auto& c : cases) {
        const QList<QFont> candidates = FixedFontCandidates(system, c.families);
        QStringList families;
        for (const QFont& font : candidates) {
            families << font.family();
            EXPECT_EQ(font.pointSizeF(), 11.5) << font.family().toStdString();
            EXPECT_TRUE(font.bold()) << font.family().toStdString();
        }
        EXPECT_EQ(families, c.expected);
    }
}

// The rule with the pitch given, so that each case holds whatever fonts are installed; the
// first case is the system's "monospace" mapped to a face that is not fixed-pitch.
TEST(DialogMetrics, TheFirstFixedPitchCandidateIsTaken) {
    const QStringList all{QStringLiteral("monospace"), QStringLiteral("A Mono"),
                          QStringLiteral("B Mono")};
    const struct {
        QStringList candidates;
        QStringList fixedPitch;
        QString expected;
    } cases[] = {
        {all, {QStringLiteral("A Mono"), QStringLiteral("B Mono")}, QStringLiteral("A Mono")},
        {all, {QStringLiteral("B Mono")}, QStringLiteral("B Mono")},
        {all, all, QStringLiteral("monospace")},
        {all, {}, QStringLiteral("monospace")}, // none is: the system's choice stays
        {{}, {}, QFont().family()},
    };
    for (const auto& c : cases) {
        QList<QFont> candidates;
        for (const QString& family : c.candidates)
            candidates << QFont(family);
        const QFont chosen = FirstFixedPitchFont(
            candidates, [&c](const QFont& font) { return c.fixedPitch.contains(font.family()); });
        EXPECT_EQ(chosen.family(), c.expected) << c.fixedPitch.join(QLatin1Char(',')).toStdString();
    }
}

TEST(DialogMetrics, EditorColoursStartFromThePalette) {
    const QPalette palette = QApplication::palette();
    const TEditorColors& colors = EditorColors();
    EXPECT_EQ(colors.MemoColor, palette.color(QPalette::Base));
    EXPECT_EQ(colors.MemoFontColor, palette.color(QPalette::Text));
    EXPECT_EQ(colors.GutterColor, palette.color(QPalette::Button));
    EXPECT_EQ(colors.GutterFontColor, palette.color(QPalette::Text));
}

TEST(AlignControls, WidestCaptionPlusOneW) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    const QFontMetrics metrics(font);
    QLabel shortLabel(QStringLiteral("Name:"));
    QLabel longLabel(QStringLiteral("&Default value:"));
    QCheckBox check(QStringLiteral("Not null"));
    const int expected = metrics.horizontalAdvance(QStringLiteral("Default value:")) +
                         metrics.horizontalAdvance(QLatin1Char('W'));
    EXPECT_EQ(GetMaxLabelWidth(metrics, {&shortLabel, &longLabel, &check}), expected);
    EXPECT_EQ(GetMaxLabelWidth(metrics, {}), metrics.horizontalAdvance(QLatin1Char('W')));
}

} // namespace
