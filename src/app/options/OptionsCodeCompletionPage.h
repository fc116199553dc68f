#pragma once

// The options dialog's "Code Completion" page: completion of names while typing and of code
// templates, with the templates' text.

#include <QString>
#include <QWidget>

class IPrompter;
class QCheckBox;
class QFont;
class QPlainTextEdit;
class QPushButton;
class QSlider;

enum TCodeCompletionDelay { ccdNone, ccdLow, ccdMedium, ccdHigh };

class TOptionsCodeCompletionPage : public QWidget {
public:
    explicit TOptionsCodeCompletionPage(IPrompter& prompter, QWidget* parent = nullptr);

    bool EnableCodeCompletion() const;
    void SetEnableCodeCompletion(bool value);
    bool CodeCompletionAutoInvoke() const;
    void SetCodeCompletionAutoInvoke(bool value);
    int CodeCompletionDelay() const;
    void SetCodeCompletionDelay(int value);
    bool EnableCodeTemplateCompletion() const;
    void SetEnableCodeTemplateCompletion(bool value);
    // The templates with CR LF line ends.
    QString CodeTemplates() const;
    void SetCodeTemplates(const QString& value);
    // The templates show in the SQL editor's font.
    void SetTemplatesFont(const QFont& font);
    // Keeps the auto-invoke, the delay and the templates enabled only where they apply.
    void UpdateEnabled();

    QCheckBox* cbCodeCompletion;
    QCheckBox* cbAutoInvoke;
    QSlider* tbDelay;
    QCheckBox* cbTemplateCompletion;
    QPlainTextEdit* mmoTemplates;
    QPushButton* btnResetTemplates;

private:
    void ResetTemplates();

    IPrompter& FPrompter;
};
