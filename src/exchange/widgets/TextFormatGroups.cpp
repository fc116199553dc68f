/*
 * Maps Windows-style code pages and the encoding radio choice to text encodings, and builds two
 * reusable group boxes of radio buttons for text formats: one for the field delimiter and one for
 * the encoding. Each group reads its value from whichever button is checked and sets it by
 * checking one. Spacing is not applied by the constructors; ApplyMetrics has to be called with the
 * dialog's metrics to lay the rows out.
 */
#include "exchange/widgets/TextFormatGroups.h"

#include "workbench/widgets/UXGuide.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

#include <initializer_list>

namespace {

// Code page handed to TTextEncoding::FromCodePage when ASCII is chosen.
constexpr int CP_ASCII = 20127;

// Sets the object name and returns the same widget, so a button can be created, named and stored
// in one expression; the names let findChild locate them.
template <typename W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Left and right margins use the group box edge spacing; the top uses the between-controls spacing
// and the bottom the last-control spacing.
void SpaceGroupRows(QBoxLayout* rows, const TDialogMetrics& m) {
    rows->setContentsMargins(
        m.SpacingFromLeftEdgeOfGroupBoxHorz(), m.SpacingBetweenControlsInGroupBoxVert(),
        m.SpacingFromLeftEdgeOfGroupBoxHorz(), m.SpacingLastControlInGroupBoxVert());
    rows->setSpacing(m.SpacingBetweenControlsInGroupBoxVert());
}

} // namespace

// Code page 0 counts as ASCII and any code page not listed falls back to ANSI, so 1252 gives
// ieANSI.
TTextImportEncoding EncodingOfCodePage(int codePage) {
    switch (codePage) {
    case 0:
        return ieASCII;
    case 1200:
        return ieUTF16LE;
    case 1201:
        return ieUTF16BE;
    case 65001:
        return ieUTF8;
    default:
        return ieANSI;
    }
}

// Only ieNone yields no encoding; callers must handle the empty result.
std::optional<TTextEncoding> TextImportEncoding(TTextImportEncoding choice) {
    switch (choice) {
    case ieUTF16BE:
        return TTextEncoding::Utf16BE();
    case ieUTF8:
        return TTextEncoding::Utf8();
    case ieASCII:
        // ASCII text reads and writes the same in UTF-8 where iconv lacks the code page.
        if (std::optional<TTextEncoding> ascii = TTextEncoding::FromCodePage(CP_ASCII))
            return ascii;
        return TTextEncoding::Utf8();
    case ieUTF16LE:
        return TTextEncoding::Utf16LE();
    // The ANSI choice follows the system locale's encoding.
    case ieANSI:
        return TTextEncoding::Locale();
    case ieNone:
        break;
    }
    return std::nullopt;
}

// --- delimiter ---

TDelimiterGroup::TDelimiterGroup(QWidget* parent) : QGroupBox(QStringLiteral("Delimiter"), parent) {
    setObjectName(QStringLiteral("grpDelimiter"));
    rbTab = Named(new QRadioButton(QStringLiteral("Tab"), this), "rbTab");
    rbSemicolon = Named(new QRadioButton(QStringLiteral("Semicolon"), this), "rbSemicolon");
    rbComma = Named(new QRadioButton(QStringLiteral("Comma"), this), "rbComma");
    rbOther = Named(new QRadioButton(QStringLiteral("Other:"), this), "rbOther");
    edOther = Named(new QLineEdit(this), "edOther");
    // Only the first character is ever read as the delimiter, so the field holds at most one.
    edOther->setMaxLength(1);
    // Comma is checked on construction.
    rbComma->setChecked(true);

    FRows = new QVBoxLayout(this);
    FRows->addWidget(rbTab);
    FRows->addWidget(rbSemicolon);
    FRows->addWidget(rbComma);
    FOtherRow = new QHBoxLayout;
    FOtherRow->addWidget(rbOther);
    FOtherRow->addWidget(edOther);
    FOtherRow->addStretch();
    FRows->addLayout(FOtherRow);
}

void TDelimiterGroup::ApplyMetrics(const TDialogMetrics& m) {
    SpaceGroupRows(FRows, m);
    FOtherRow->setSpacing(m.SpacingRelatedControlsHorz());
    // Twice the text box height gives a narrow box sized for one character.
    edOther->setFixedWidth(m.TextBoxHeight() * 2);
}

// QChar(0) comes back when Other is checked with an empty field, or when no button is checked.
QChar TDelimiterGroup::Delimiter() const {
    if (rbTab->isChecked())
        return QLatin1Char('\t');
    if (rbSemicolon->isChecked())
        return QLatin1Char(';');
    if (rbComma->isChecked())
        return QLatin1Char(',');
    if (rbOther->isChecked() && !edOther->text().isEmpty())
        return edOther->text().at(0);
    return QChar(0);
}

void TDelimiterGroup::SetDelimiter(QChar value) {
    if (value == QLatin1Char('\t')) {
        rbTab->setChecked(true);
    } else if (value == QLatin1Char(';')) {
        rbSemicolon->setChecked(true);
    } else if (value == QLatin1Char(',')) {
        rbComma->setChecked(true);
    } else {
        rbOther->setChecked(true);
        // A zero character clears the field instead of storing it, so SetDelimiter(Delimiter())
        // restores an empty Other field as it was.
        edOther->setText(value.unicode() == 0 ? QString() : QString(value));
    }
}

// --- encoding ---

TEncodingGroup::TEncodingGroup(QWidget* parent) : QGroupBox(QStringLiteral("Encoding"), parent) {
    setObjectName(QStringLiteral("grpEncoding"));
    rbUTF16BE = Named(new QRadioButton(QStringLiteral("UTF-16be"), this), "rbUTF16BE");
    rbUTF8 = Named(new QRadioButton(QStringLiteral("UTF-8"), this), "rbUTF8");
    rbASCII = Named(new QRadioButton(QStringLiteral("ASCII"), this), "rbASCII");
    rbUTF16LE = Named(new QRadioButton(QStringLiteral("UTF-16le"), this), "rbUTF16LE");
    rbANSI = Named(new QRadioButton(QStringLiteral("Default ANSI code page"), this), "rbANSI");
    FRows = new QVBoxLayout(this);
    for (QRadioButton* rb : {rbUTF16BE, rbUTF8, rbASCII, rbUTF16LE, rbANSI})
        FRows->addWidget(rb);
}

void TEncodingGroup::ApplyMetrics(const TDialogMetrics& m) {
    SpaceGroupRows(FRows, m);
}

// ieNone comes back when no button is checked, as after SetChoice(ieNone).
TTextImportEncoding TEncodingGroup::Choice() const {
    if (rbUTF16BE->isChecked())
        return ieUTF16BE;
    if (rbUTF8->isChecked())
        return ieUTF8;
    if (rbASCII->isChecked())
        return ieASCII;
    if (rbUTF16LE->isChecked())
        return ieUTF16LE;
    if (rbANSI->isChecked())
        return ieANSI;
    return ieNone;
}

void TEncodingGroup::SetChoice(TTextImportEncoding value) {
    QRadioButton* button = nullptr;
    switch (value) {
    case ieUTF16BE:
        button = rbUTF16BE;
        break;
    case ieUTF8:
        button = rbUTF8;
        break;
    case ieASCII:
        button = rbASCII;
        break;
    case ieUTF16LE:
        button = rbUTF16LE;
        break;
    case ieANSI:
        button = rbANSI;
        break;
    case ieNone:
        break;
    }
    if (button) {
        button->setChecked(true);
        return;
    }
    // Qt will not uncheck a checked auto-exclusive button, so exclusivity is switched off around
    // each uncheck and then restored.
    for (QRadioButton* rb : {rbUTF16BE, rbUTF8, rbASCII, rbUTF16LE, rbANSI}) {
        rb->setAutoExclusive(false);
        rb->setChecked(false);
        rb->setAutoExclusive(true);
    }
}
