#include "workbench/widgets/CodeTemplates.h"

#include "workbench/widgets/QsciHeaders.h"

#include <QKeyEvent>
#include <QMenu>

namespace {

struct TDefaultTemplate {
    const char* Header; // as written in the text, brackets included
    std::initializer_list<const char*> Lines;
};

// The header of an entry written with its shortcut and title.
const TDefaultTemplate DefaultTemplates[] = {
    {"[atr | ALTER TABLE RENAME]", {"ALTER TABLE | RENAME TO ;"}},
    {"[ata | ALTER TABLE ADD COLUMN]", {"ALTER TABLE | ADD COLUMN ;"}},
    {"[an | ANALYZE]", {"ANALYZE |"}},
    {"[ad | ATTACH DATABASE]", {"ATTACH DATABASE | AS ;"}},
    {"[bt | BEGIN TRANSACTION]", {"BEGIN TRANSACTION;"}},
    {"[ct | COMMIT TRANSACTION]", {"COMMIT TRANSACTION;"}},
    {"[ci | CREATE INDEX]", {"CREATE INDEX | ON ( );"}},
    {"[cui | CREATE UNIQUE INDEX]", {"CREATE UNIQUE INDEX | ON ( );"}},
    {"[ct | CREATE TABLE]", {"CREATE TABLE | ( );"}},
    {"[cta | CREATE TABLE AS]", {"CREATE TABLE | AS SELECT ;"}},
    {"[ctt | CREATE TEMPORARY TABLE]", {"CREATE TEMPORARY TABLE | ( );"}},
    {"[ctta | CREATE TEMPORARY TABLE AS]", {"CREATE TEMPORARY TABLE | AS SELECT ;"}},
    {"[ctbd | CREATE TRIGGER BEFORE DELETE]",
     {"CREATE TRIGGER | ", "BEFORE DELETE", "ON", "BEGIN", "", "END;"}},
    {"[ctbi | CREATE TRIGGER BEFORE INSERT]",
     {"CREATE TRIGGER | ", "BEFORE INSERT", "ON", "BEGIN", "", "END;"}},
    {"[ctbu | CREATE TRIGGER BEFORE UPDATE OF]",
     {"CREATE TRIGGER | ", "BEFORE UPDATE OF", "ON", "BEGIN", "", "END;"}},
    {"[ctad | CREATE TRIGGER AFTER DELETE]",
     {"CREATE TRIGGER | ", "AFTER DELETE", "ON", "BEGIN", "", "END;"}},
    {"[ctai | CREATE TRIGGER AFTER INSERT]",
     {"CREATE TRIGGER | ", "AFTER INSERT", "ON", "BEGIN", "", "END;"}},
    {"[ctau | CREATE TRIGGER AFTER UPDATE OF]",
     {"CREATE TRIGGER | ", "AFTER UPDATE OF", "ON", "BEGIN", "", "END;"}},
    {"[ctid | CREATE TRIGGER INSTEAD OF DELETE]",
     {"CREATE TRIGGER | ", "INSTEAD OF DELETE", "ON", "BEGIN", "", "END;"}},
    {"[ctii | CREATE TRIGGER INSTEAD OF INSERT]",
     {"CREATE TRIGGER | ", "INSTEAD OF INSERT", "ON", "BEGIN", "", "END;"}},
    {"[ctiu | CREATE TRIGGER INSTEAD OF UPDATE OF]",
     {"CREATE TRIGGER | ", "INSTEAD OF UPDATE OF", "ON", "BEGIN", "", "END;"}},
    {"[fer | FOR EACH ROW]", {"FOR EACH ROW"}},
    {"[cv | CREATE VIEW]", {"CREATE VIEW | AS", "SELECT ;"}},
    {"[cvt | CREATE VIRTUAL TABLE]", {"CREATE VIRTUAL TABLE |", "USING  ( );"}},
    {"[rt | ROLLBACK TRANSACTION]", {"ROLLBACK TRANSACTION;"}},
    {"[df | DELETE FROM]", {"DELETE FROM |", "WHERE ;"}},
    {"[dd | DETACH DATABASE]", {"DETACH DATABASE | ;"}},
    {"[dt | DROP TABLE]", {"DROP TABLE | ;"}},
    {"[di | DROP INDEX]", {"DROP INDEX | ;"}},
    {"[dtr | DROP TRIGGER]", {"DROP TRIGGER | ;"}},
    {"[dv | DROP VIEW]", {"DROP VIEW | ;"}},
    {"[et | END TRANSACTION]", {"END TRANSACTION;"}},
    {"[ex | EXPLAIN]", {"EXPLAIN | ;"}},
    {"[i  | INSERT]", {"INSERT INTO", "  | ( )", "VALUES", "  ( );"}},
    {"[ir  | INSERT OR REPLACE]", {"INSERT OR REPLACE INTO", "  | ( )", "VALUES", "  ( );"}},
    {"[ie | IF EXISTS]", {"IF EXISTS"}},
    {"[ine | IF NOT EXISTS]", {"IF NOT EXISTS"}},
    {"[pg | PRAGMA]", {"PRAGMA | ;"}},
    {"[re | REINDEX]", {"REINDEX | ;"}},
    {"[rs | RELEASE SAVEPOINT]", {"RELEASE SAVEPOINT | ;"}},
    {"[rts | ROLLBACK TO SAVEPOINT]", {"ROLLBACK TRANSACTION TO SAVEPOINT | ;"}},
    {"[scf | SELECT COUNT FROM]", {"SELECT COUNT(*) FROM | ;"}},
    {"[ssf | SELECT * FROM]", {"SELECT * FROM | ;"}},
    {"[sv | SAVEPOINT]", {"SAVEPOINT | ;"}},
    {"[ut | UPDATE TABLE]", {"UPDATE |", "SET", "WHERE ;"}},
    {"[vc | VACUUM]", {"VACUUM;"}},
};

const QString CRLF = QStringLiteral("\r\n");

// "[shortcut | title]": the shortcut and title trimmed; false for any other line.
bool ParseHeader(const QString& line, QString& shortcut, QString& title) {
    if (!line.startsWith(u'[') || !line.endsWith(u']'))
        return false;
    const qsizetype bar = line.indexOf(QLatin1String(" |"));
    if (bar < 0)
        return false;
    shortcut = line.mid(1, bar - 1).trimmed();
    title = line.mid(bar + 2, line.size() - bar - 3).trimmed();
    return !shortcut.isEmpty();
}

bool IsShortcutChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') ||
           (u >= 'a' && u <= 'z') || u == '_';
}

// A menu of the titles at the editor's caret; the editor keeps its focus afterwards.
int ChooseByMenu(QsciScintilla* editor, const QList<TCodeTemplate>& templates) {
    QMenu menu(editor);
    for (int i = 0; i < templates.size(); ++i)
        menu.addAction(templates[i].Shortcut + QLatin1String(" | ") + templates[i].Title)
            ->setData(i);
    const long caret = long(editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    const int x = int(editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, caret));
    const int y = int(editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, caret));
    QAction* chosen = menu.exec(editor->viewport()->mapToGlobal(QPoint(x, y)));
    editor->setFocus();
    return chosen ? chosen->data().toInt() : -1;
}

} // namespace

QString DefaultCodeTemplates() {
    QString text;
    for (const TDefaultTemplate& entry : DefaultTemplates) {
        text += QString::fromUtf8(entry.Header) + CRLF;
        for (const char* line : entry.Lines)
            text += QString::fromUtf8(line) + CRLF;
        text += CRLF;
    }
    return text;
}

QList<TCodeTemplate> ParseCodeTemplates(const QString& Text) {
    QList<TCodeTemplate> templates;
    QString text = Text;
    text.replace(CRLF, QStringLiteral("\n"));
    const QStringList lines = text.split(u'\n');
    // The empty line that separates an entry from the next header is not part of its body.
    auto finish = [&templates] {
        if (!templates.isEmpty() && !templates.last().Lines.isEmpty() &&
            templates.last().Lines.last().isEmpty())
            templates.last().Lines.removeLast();
    };
    for (const QString& line : lines) {
        QString shortcut, title;
        if (ParseHeader(line, shortcut, title)) {
            finish();
            templates.append({shortcut, title, {}});
        } else if (!templates.isEmpty()) {
            templates.last().Lines << line;
        }
    }
    // The text's own last line break leaves one more empty line.
    finish();
    finish();
    return templates;
}

QString ExpandCodeTemplate(const TCodeTemplate& Template, const QString& LineBreak,
                           qsizetype& Caret) {
    QString text = Template.Lines.join(LineBreak);
    Caret = text.indexOf(u'|');
    if (Caret < 0)
        Caret = text.size();
    else
        text.remove(Caret, 1);
    return text;
}

TCodeTemplateExpander::TCodeTemplateExpander(QObject* Parent)
    : QObject(Parent), FChooser(ChooseByMenu) {}

void TCodeTemplateExpander::AddEditor(QsciScintilla* Editor) {
    Editor->installEventFilter(this);
}

bool TCodeTemplateExpander::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (key->key() == Qt::Key_J && key->modifiers() == Qt::ControlModifier)
            if (auto* editor = qobject_cast<QsciScintilla*>(Watched)) {
                Execute(editor);
                return true;
            }
    }
    return QObject::eventFilter(Watched, Event);
}

bool TCodeTemplateExpander::Execute(QsciScintilla* Editor) {
    if (FTemplates.isEmpty())
        return false;
    const auto length = Editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const auto* bytes = reinterpret_cast<const char*>(
        Editor->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    const qsizetype caret = std::clamp<qsizetype>(
        qsizetype(Editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)), 0,
        qsizetype(length));
    qsizetype start = caret;
    while (start > 0 && IsShortcutChar(bytes[start - 1]))
        --start;
    const QString word = QString::fromUtf8(bytes + start, caret - start);

    QList<TCodeTemplate> candidates;
    for (const TCodeTemplate& entry : FTemplates)
        if (entry.Shortcut.compare(word, Qt::CaseInsensitive) == 0)
            candidates << entry;
    if (candidates.isEmpty())
        for (const TCodeTemplate& entry : FTemplates)
            if (entry.Shortcut.startsWith(word, Qt::CaseInsensitive))
                candidates << entry;
    if (candidates.isEmpty())
        return false;
    int chosen = 0;
    if (candidates.size() > 1) {
        chosen = FChooser ? FChooser(Editor, candidates) : -1;
        if (chosen < 0 || chosen >= candidates.size())
            return false;
    }
    Insert(Editor, start, candidates.at(chosen));
    return true;
}

void TCodeTemplateExpander::Insert(QsciScintilla* Editor, qsizetype WordStart,
                                   const TCodeTemplate& Template) {
    const int eol = int(Editor->SendScintilla(QsciScintillaBase::SCI_GETEOLMODE));
    const QString lineBreak = eol == QsciScintillaBase::SC_EOL_CRLF ? CRLF
                              : eol == QsciScintillaBase::SC_EOL_CR ? QStringLiteral("\r")
                                                                    : QStringLiteral("\n");
    qsizetype caret = 0;
    const QString text = ExpandCodeTemplate(Template, lineBreak, caret);
    const QByteArray before = text.left(caret).toUtf8();
    const QByteArray whole = text.toUtf8();
    const auto end = Editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    // One undoable edit: the shortcut replaced by the body, the caret where "|" stood.
    Editor->SendScintilla(QsciScintillaBase::SCI_SETSELECTION, end, long(WordStart));
    Editor->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, whole.constData());
    Editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, long(WordStart + before.size()));
}
