#pragma once

// The options dialog's "Code Generation" page: how generated SQL quotes identifiers.

#include <QString>
#include <QWidget>

class QRadioButton;

class TOptionsCodeGenerationPage : public QWidget {
public:
    explicit TOptionsCodeGenerationPage(QWidget* parent = nullptr);

    // "[]" or "\"\"".
    QString QuoteChars() const;
    void SetQuoteChars(const QString& value);

    QRadioButton* rbQuoteBrackets;
    QRadioButton* rbQuoteDouble;
};
