#pragma once

// The "Delimiter" and "Encoding" groups the text import, the text export and the transfer
// wizard show: built once here, so the three read and set them by the same rules.

#include "platform/text/TextEncoding.h"

#include <QChar>
#include <QGroupBox>

#include <optional>

class QHBoxLayout;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;
class TDialogMetrics;

// The encodings the groups offer; ieNone while no choice is checked.
enum TTextImportEncoding { ieNone, ieUTF16BE, ieUTF8, ieASCII, ieUTF16LE, ieANSI };

// The encoding a detected code page is read in: 0 ASCII, 1200 UTF-16le, 1201 UTF-16be,
// 65001 UTF-8, anything else the locale's ("Default ANSI code page").
TTextImportEncoding EncodingOfCodePage(int codePage);
// The encoding behind a choice; none for ieNone.
std::optional<TTextEncoding> TextImportEncoding(TTextImportEncoding choice);

// "Tab", "Semicolon", "Comma" (checked at first) and "Other:" with a one-character edit.
class TDelimiterGroup : public QGroupBox {
public:
    explicit TDelimiterGroup(QWidget* parent);

    // ',' ';' tab, or the first character of "Other:"; the character 0 when "Other:" is empty
    // or nothing is checked.
    QChar Delimiter() const;
    // Checks the matching choice, or "Other:" with the character in its edit.
    void SetDelimiter(QChar value);
    // The group's rows, top to bottom; the caller may add more and a stretch.
    QVBoxLayout* Rows() const { return FRows; }
    // Margins and spacings of a group box in a dialog laid out by the dialog metrics.
    void ApplyMetrics(const TDialogMetrics& m);

    QRadioButton* rbTab;
    QRadioButton* rbSemicolon;
    QRadioButton* rbComma;
    QRadioButton* rbOther;
    QLineEdit* edOther;

private:
    QVBoxLayout* FRows;
    QHBoxLayout* FOtherRow;
};

// "UTF-16be", "UTF-8", "ASCII", "UTF-16le" and "Default ANSI code page"; none checked at first.
class TEncodingGroup : public QGroupBox {
public:
    explicit TEncodingGroup(QWidget* parent);

    // The checked choice; ieNone when none is checked (nothing is assumed for the user).
    TTextImportEncoding Choice() const;
    // Checks the choice's button; ieNone unchecks them all.
    void SetChoice(TTextImportEncoding value);
    // The encoding of the checked choice; none when none is checked.
    std::optional<TTextEncoding> Encoding() const { return TextImportEncoding(Choice()); }
    QVBoxLayout* Rows() const { return FRows; }
    void ApplyMetrics(const TDialogMetrics& m);

    QRadioButton* rbUTF16BE;
    QRadioButton* rbUTF8;
    QRadioButton* rbASCII;
    QRadioButton* rbUTF16LE;
    QRadioButton* rbANSI;

private:
    QVBoxLayout* FRows;
};
