/*
 * Shows the choice of identifier quotes as two radio buttons and converts it to and from a
 * two-character quote string.
 */
#include "app/options/OptionsCodeGenerationPage.h"

#include "app/options/OptionsControls.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The one value that selects double quotes. SetQuoteChars treats any other string as brackets.
const QString DoubleQuotes = QStringLiteral("\"\"");
} // namespace

TOptionsCodeGenerationPage::TOptionsCodeGenerationPage(QWidget* parent) : QWidget(parent) {
    rbQuoteBrackets = new QRadioButton(QStringLiteral("Square brackets ([])"));
    rbQuoteBrackets->setObjectName(QStringLiteral("rbQuoteBrackets"));
    rbQuoteDouble = new QRadioButton(QStringLiteral("Double quotes (\"\")"));
    rbQuoteDouble->setObjectName(QStringLiteral("rbQuoteDouble"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        OptionGroup(QStringLiteral("Quote identifiers using"), {rbQuoteBrackets, rbQuoteDouble}));
    layout->addStretch();
}

QString TOptionsCodeGenerationPage::QuoteChars() const {
    // Gives brackets whenever the double-quote button is unchecked, including when neither button
    // is checked.
    return rbQuoteDouble->isChecked() ? DoubleQuotes : QStringLiteral("[]");
}

void TOptionsCodeGenerationPage::SetQuoteChars(const QString& value) {
    (value == DoubleQuotes ? rbQuoteDouble : rbQuoteBrackets)->setChecked(true);
}
