/*
 * Declares the Fonts page, which holds the application font and the SQL editor font and shows each
 * through a caption label, a sample label and a select button.
 */
#pragma once

// The options dialog's "Fonts" page: the application's font and the SQL editor's.

#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

class TOptionsFontsPage : public QWidget {
public:
    explicit TOptionsFontsPage(QWidget* parent = nullptr);

    QFont DefaultFont() const { return FDefaultFont; }
    void SetDefaultFont(const QFont& value);
    QFont FixedFont() const { return FFixedFont; }
    void SetFixedFont(const QFont& value);

    QLabel *lblDefaultFont, *lblDefaultFontSample, *lblFixedFont, *lblFixedFontSample;
    QPushButton *btnDefaultFont, *btnFixedFont;

private:
    void PickFont(bool fixed);

    QFont FDefaultFont;
    QFont FFixedFont;
};
