#pragma once

// Code templates of the SQL editors: a typed shortcut and Ctrl+J give the template's text,
// the caret where its "|" stood.
//
// The templates are one text: each entry a header line "[shortcut | title]", its body lines,
// and an empty line. Bodies may hold empty lines of their own; an entry ends where the next
// header begins.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QsciScintilla;

struct TCodeTemplate {
    QString Shortcut;
    QString Title;
    QStringList Lines; // the body; its first "|" marks the caret
};

// The default template text (lines end with CR LF).
QString DefaultCodeTemplates();
// The entries of a template text, in order; duplicates are kept.
QList<TCodeTemplate> ParseCodeTemplates(const QString& Text);
// The body with its lines joined by LineBreak and the caret marker taken out; Caret gets the
// marker's position (the end when there is none).
QString ExpandCodeTemplate(const TCodeTemplate& Template, const QString& LineBreak,
                           qsizetype& Caret);

// Expands the shortcut before the caret of its editors on Ctrl+J. A shortcut that names
// several entries, or a word that only begins shortcuts, offers them to choose from.
class TCodeTemplateExpander : public QObject {
    Q_OBJECT
public:
    // Shows the titles of the candidates and answers the index chosen, or -1.
    using TChooser = std::function<int(QsciScintilla* Editor, const QList<TCodeTemplate>&)>;

    explicit TCodeTemplateExpander(QObject* Parent = nullptr);

    void AddEditor(QsciScintilla* Editor);
    // Empty: nothing expands (template completion off).
    void SetTemplates(const QString& Text) { FTemplates = ParseCodeTemplates(Text); }
    const QList<TCodeTemplate>& Templates() const { return FTemplates; }
    void SetChooser(TChooser Chooser) { FChooser = std::move(Chooser); }

    // Expands at the editor's caret; false when nothing was expanded.
    bool Execute(QsciScintilla* Editor);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Insert(QsciScintilla* Editor, qsizetype WordStart, const TCodeTemplate& Template);

    QList<TCodeTemplate> FTemplates;
    TChooser FChooser;
};
