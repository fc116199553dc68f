/*
 * Lets the user pick the application font and the SQL editor font, each in its own group with a
 * caption, a sample and a button. The setters keep the stored font, the caption and the sample in
 * step. A button click opens the font dialog on the stored font, after giving it a style name, and
 * an accepted choice goes back through the matching setter.
 */
#include "app/options/OptionsFontsPage.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString SampleText = QStringLiteral("AaBbYyZz");

QString FontCaption(const QFont& font) {
    // For example, a 10-point Courier New reads "Courier New, 10".
    return QStringLiteral("%1, %2").arg(font.family()).arg(font.pointSize());
}

// The font with the name of its face's style that has its weight, slant and width: the font
// dialog shows the style by name, and a family without a "Normal" or "Regular" face ("Book",
// "Oblique", ...) would otherwise open on the first style it lists.
QFont WithStyleName(const QFont& font) {
    if (!font.styleName().isEmpty())
        return font;
    // A width left as AnyStretch counts as Unstretched on both sides, so a font with no width set
    // still matches a normal-width face.
    const int stretch = font.stretch() == QFont::AnyStretch ? QFont::Unstretched : font.stretch();
    const QStringList styles = QFontDatabase::styles(font.family());
    for (const QString& style : styles) {
        // The point size only serves to fetch the face; the comparison uses weight, slant and
        // width.
        const QFont face = QFontDatabase::font(font.family(), style, 12);
        const int faceStretch =
            face.stretch() == QFont::AnyStretch ? QFont::Unstretched : face.stretch();
        if (face.weight() == font.weight() && face.italic() == font.italic() &&
            faceStretch == stretch) {
            QFont named = font;
            named.setStyleName(style);
            return named;
        }
    }
    return font;
}

// Fills the three out-parameters and names them from name: "FixedFont" gives lblFixedFont,
// lblFixedFontSample and btnFixedFont.
QGroupBox* FontGroup(const QString& caption, QLabel*& label, QLabel*& sample, QPushButton*& button,
                     const char* name) {
    label = new QLabel;
    label->setObjectName(QStringLiteral("lbl%1").arg(QLatin1String(name)));
    sample = new QLabel(SampleText);
    sample->setObjectName(QStringLiteral("lbl%1Sample").arg(QLatin1String(name)));
    button = new QPushButton(QStringLiteral("Select font"));
    button->setObjectName(QStringLiteral("btn%1").arg(QLatin1String(name)));
    auto* group = new QGroupBox(caption);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(label);
    layout->addWidget(sample);
    layout->addWidget(button, 0, Qt::AlignLeft);
    return group;
}

} // namespace

TOptionsFontsPage::TOptionsFontsPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FontGroup(QStringLiteral("Application Font"), lblDefaultFont,
                                lblDefaultFontSample, btnDefaultFont, "DefaultFont"));
    layout->addWidget(FontGroup(QStringLiteral("SQL Editor Font"), lblFixedFont, lblFixedFontSample,
                                btnFixedFont, "FixedFont"));
    layout->addStretch();
    // These connections use the buttons FontGroup has just set, so they must come after both
    // groups are built.
    connect(btnDefaultFont, &QPushButton::clicked, this, [this] { PickFont(false); });
    connect(btnFixedFont, &QPushButton::clicked, this, [this] { PickFont(true); });
}

void TOptionsFontsPage::SetDefaultFont(const QFont& value) {
    FDefaultFont = value;
    lblDefaultFont->setText(FontCaption(value));
    lblDefaultFontSample->setFont(value);
}

void TOptionsFontsPage::SetFixedFont(const QFont& value) {
    FFixedFont = value;
    lblFixedFont->setText(FontCaption(value));
    lblFixedFontSample->setFont(value);
}

void TOptionsFontsPage::PickFont(bool fixed) {
    bool ok = false;
    const QFont font = QFontDialog::getFont(
        &ok, WithStyleName(fixed ? FFixedFont : FDefaultFont), window(),
        fixed ? QStringLiteral("SQL Editor Font") : QStringLiteral("Application Font"));
    // A cancelled dialog leaves the stored font, its caption and its sample as they were.
    if (!ok)
        return;
    if (fixed)
        SetFixedFont(font);
    else
        SetDefaultFont(font);
}
