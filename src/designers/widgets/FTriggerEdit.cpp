/*
 * Shows a CREATE TRIGGER statement split into controls and builds it back. When the dialog is
 * shown, FormShow fills the timing choices from IsTable and sets the name, and ParseSQL spreads
 * the parsed SQL over the controls while FUpdating keeps UpdateControls quiet. As the user edits,
 * UpdateControls enables the column box, shows the condition editor and gates OK. btnOKClick
 * refuses an empty body or a name rejected by OnCheck, and only then does BuildSQL write SQL and
 * the dialog close. TTriggerMemo adds a Ctrl+/ comment toggle to the two SQL editors.
 */
#include "designers/widgets/FTriggerEdit.h"

#include "designers/UDesignChecks.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sql/QNSQLiteScanner.h"
#include "workbench/Prompter.h"
#include "workbench/UTools.h"
#include "workbench/widgets/FPickFields.h"
#include "workbench/widgets/QtPrompter.h"
#include "workbench/widgets/UToolsGui.h"
#include "workbench/widgets/UXGuide.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// BuildStatement and UpdateControls compare the combo text with these strings, so the items and
// the checks must use the same values.
const QString UpdateOf = QStringLiteral("UPDATE OF");
const QString When = QStringLiteral("WHEN");
const QString LineBreak = QStringLiteral("\n");

// Selects the item that reads as the text: letter case and the blanks between words do not
// count ("update\n of" is "UPDATE OF"). Nothing changes when no item does.
void SelectItem(QComboBox* combo, const QString& text) {
    // Example: " update\n  of " simplifies to "update of", which matches "UPDATE OF" regardless of
    // case. The first matching item wins.
    const QString wanted = text.simplified();
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).compare(wanted, Qt::CaseInsensitive) == 0) {
            combo->setCurrentIndex(i);
            return;
        }
}

// The name as the name box shows it: as it is, unless the box would read it as another name
// (a name that looks quoted, or that holds a dot), then quoted.
QString TypedName(const QString& rawName) {
    // BuildStatement applies QuoteObject to the typed text, so a name shown unquoted here is read
    // back as the same name.
    return QuoteObject(rawName) == QuoteRawIdentifier(rawName) ? rawName
                                                               : QuoteRawIdentifier(rawName);
}

// As wide as its longest possible item followed by "XX", plus a vertical scroll bar.
void SetComboWidth(QComboBox* combo, const QString& longest) {
    // The width is fixed and does not follow later font changes, so ApplyMetrics sets it again.
    const int scrollBar = combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, combo);
    combo->setFixedWidth(combo->fontMetrics().horizontalAdvance(longest + QStringLiteral("XX")) +
                         scrollBar);
}

void SetUpMemo(TTriggerMemo* memo) {
    memo->setUtf8(true);
    // The lexer's parent is the memo, so it is freed together with it.
    auto* lexer = new QsciLexerSQL(memo);
    memo->setLexer(lexer);
    // The highlighter paints every style, so its fonts are the ones that show.
    lexer->setDefaultFont(FixedFont());
    lexer->setFont(FixedFont());
    memo->setFont(FixedFont());
}

// Whether the body runs no statement: nothing but BEGIN, END, semicolons, blanks and comments.
// The engine refuses such a trigger as a syntax error.
bool BodyIsEmpty(const QString& body) {
    // The callback returns the flag. It turns false at the first token that is not a semicolon,
    // BEGIN or END. Example: "BEGIN ; END" stays true, while "BEGIN SELECT 1; END" turns false at
    // SELECT.
    bool empty = true;
    ScanSQLTokens(QStringView(body), [&](qsizetype from, qsizetype length, TTokenType type, bool) {
        const QStringView word = QStringView(body).mid(from, length);
        if (type != ttSemicolon && !sqlscan::SameWord(word, u"BEGIN") &&
            !sqlscan::SameWord(word, u"END"))
            empty = false;
        return empty;
    });
    return empty;
}

} // namespace

// --- memos ---

TTriggerMemo::TTriggerMemo(QWidget* parent) : QsciScintilla(parent) {}

// Example: Ctrl+Shift+7 on a German layout reports Key_Slash with Ctrl and Shift; masking Shift
// leaves Ctrl alone, so it matches. Ctrl+Alt+/ does not, because Alt remains.
void TTriggerMemo::keyPressEvent(QKeyEvent* event) {
    // Ctrl and "/" wherever the keyboard puts it (Shift+7 on German layouts, the keypad).
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (event->key() == Qt::Key_Slash && modifiers == Qt::ControlModifier) {
        ToggleLineComments(this, QStringLiteral("--"));
        event->accept();
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

// --- the dialog ---

TfrmTriggerEdit::TfrmTriggerEdit(QWidget* parent)
    : QDialog(parent), lblCreate(new QLabel(QStringLiteral("CREATE"), this)),
      cbTemporary(new QCheckBox(QStringLiteral("Temporary"), this)),
      lblTrigger(new QLabel(QStringLiteral("TRIGGER"), this)), edTriggerName(new QLineEdit(this)),
      cbWhen(new QComboBox(this)), cbEvent(new QComboBox(this)), edColumns(new QLineEdit(this)),
      btnPickColumns(new QPushButton(QStringLiteral("..."), this)), lblOn(new QLabel(this)),
      cbTriggerAction(new QComboBox(this)), cbWhenExpression(new QComboBox(this)),
      mmoExpression(new TTriggerMemo(this)), pnlTrigger(new QWidget(this)),
      mmoTrigger(new TTriggerMemo(pnlTrigger)), btnOK(new QPushButton(QStringLiteral("OK"), this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("frmTriggerEdit"));
    cbTemporary->setObjectName(QStringLiteral("cbTemporary"));
    edTriggerName->setObjectName(QStringLiteral("edTriggerName"));
    cbWhen->setObjectName(QStringLiteral("cbWhen"));
    cbEvent->setObjectName(QStringLiteral("cbEvent"));
    edColumns->setObjectName(QStringLiteral("edColumns"));
    btnPickColumns->setObjectName(QStringLiteral("btnPickColumns"));
    lblOn->setObjectName(QStringLiteral("lblOn"));
    cbTriggerAction->setObjectName(QStringLiteral("cbTriggerAction"));
    cbWhenExpression->setObjectName(QStringLiteral("cbWhenExpression"));
    mmoExpression->setObjectName(QStringLiteral("mmoExpression"));
    mmoTrigger->setObjectName(QStringLiteral("mmoTrigger"));
    lblTrigger->setBuddy(edTriggerName);
    btnOK->setDefault(true);

    // UpdateOf is the last item, so it is chosen only on purpose; FormShow starts a new trigger at
    // DELETE.
    cbEvent->addItems(
        {QStringLiteral("DELETE"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"), UpdateOf});
    // SQLite has no statement-level triggers: "FOR EACH STATEMENT" is a syntax error.
    cbTriggerAction->addItems({QString(), QStringLiteral("FOR EACH ROW")});
    // The empty item leaves out the WHEN clause; choosing When shows the condition editor.
    cbWhenExpression->addItems({QString(), When});
    // First widths for the default font; ApplyMetrics recomputes them after the dialog font is
    // set.
    SetComboWidth(cbWhen, QStringLiteral("INSTEAD OF"));
    SetComboWidth(cbEvent, UpdateOf);
    SetComboWidth(cbTriggerAction, QStringLiteral("FOR EACH ROW"));
    SetComboWidth(cbWhenExpression, When);
    SetUpMemo(mmoExpression);
    SetUpMemo(mmoTrigger);
    ApplyStyleToSynMemo(mmoTrigger);
    // A new trigger starts with an empty BEGIN/END block, which BodyIsEmpty refuses until a
    // statement is written.
    mmoTrigger->setText(QStringLiteral("BEGIN\n\nEND"));
    // Hidden until WHEN is chosen; UpdateControls shows and hides it from then on.
    mmoExpression->setVisible(false);

    // cbWhen is not connected, because none of the rules depend on the timing.
    connect(cbEvent, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(cbTriggerAction, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(edTriggerName, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    connect(edColumns, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    // The WHEN choice goes through WhenChanged so that the condition editor gets the focus when it
    // appears.
    connect(cbWhenExpression, &QComboBox::currentIndexChanged, this, [this] { WhenChanged(); });
    connect(mmoExpression, &QsciScintilla::textChanged, this, [this] { UpdateControls(); });
    connect(btnPickColumns, &QPushButton::clicked, this, [this] { btnPickColumnsClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // As the statement reads: CREATE [Temporary] / TRIGGER name / timing, event, columns,
    // "..." / ON table / action, WHEN / the condition / the body; OK and Cancel at the bottom.
    auto* head = new QGridLayout;
    head->addWidget(lblCreate, 0, 0);
    head->addWidget(cbTemporary, 0, 1, 1, 3);
    head->addWidget(lblTrigger, 1, 0);
    head->addWidget(edTriggerName, 1, 1, 1, 3);
    head->addWidget(cbWhen, 2, 0);
    head->addWidget(cbEvent, 2, 1);
    head->addWidget(edColumns, 2, 2);
    head->addWidget(btnPickColumns, 2, 3);
    head->addWidget(lblOn, 3, 0, 1, 4);
    // Only the column box grows with the dialog; the combos and the square button keep their size.
    head->setColumnStretch(2, 1);
    auto* action = new QHBoxLayout;
    action->addWidget(cbTriggerAction);
    action->addWidget(cbWhenExpression);
    action->addStretch();
    auto* panel = new QVBoxLayout(pnlTrigger);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(mmoTrigger);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    root->addLayout(head);
    root->addLayout(action);
    root->addWidget(mmoExpression);
    root->addWidget(pnlTrigger, 1);
    root->addLayout(bottom);
    resize(520, 420);
}

TfrmTriggerEdit::~TfrmTriggerEdit() = default;

// Both editors always share one wrap mode and one tab width.
void TfrmTriggerEdit::SetWordWrap(bool value) {
    for (TTriggerMemo* memo : {mmoExpression, mmoTrigger})
        memo->setWrapMode(value ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
}

void TfrmTriggerEdit::SetTabWidth(int value) {
    for (TTriggerMemo* memo : {mmoExpression, mmoTrigger})
        memo->setTabWidth(value);
}

// FormShow runs before the base call, so the controls are filled and measured before the first
// paint.
void TfrmTriggerEdit::setVisible(bool visible) {
    if (visible && !isVisible())
        FormShow();
    QDialog::setVisible(visible);
}

// The casts depend on the root order set in the constructor: 0 head grid, 1 action row, 2
// condition, 3 body panel, 4 OK/Cancel row.
void TfrmTriggerEdit::ApplyMetrics() {
    SetFormFont(this);
    const TDialogMetrics m = TDialogMetrics::Current();
    auto* root = static_cast<QVBoxLayout*>(layout());
    root->setContentsMargins(m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert(),
                             m.SpacingDialogBoxMarginHorz(), m.SpacingDialogBoxMarginVert());
    root->setSpacing(m.SpacingRelatedControlsVert());
    auto* head = static_cast<QGridLayout*>(root->itemAt(0)->layout());
    head->setHorizontalSpacing(m.SpacingRelatedControlsHorz());
    head->setVerticalSpacing(m.SpacingRelatedControlsVert());
    static_cast<QBoxLayout*>(root->itemAt(1)->layout())->setSpacing(m.SpacingRelatedControlsHorz());
    static_cast<QBoxLayout*>(root->itemAt(4)->layout())->setSpacing(m.SpacingBetweenButtonsHorz());
    edTriggerName->setFixedHeight(m.TextBoxHeight());
    edColumns->setFixedHeight(m.TextBoxHeight());
    // The condition is a few lines; the body takes the rest of the height.
    mmoExpression->setFixedHeight(4 * QFontMetrics(FixedFont()).lineSpacing() +
                                  2 * mmoExpression->frameWidth());
    // The button is square, as high as the box beside it.
    btnPickColumns->setFixedSize(m.TextBoxHeight(), m.TextBoxHeight());
    for (QPushButton* button : {btnOK, btnCancel})
        button->setFixedSize(m.CommandButtonWidth(), m.CommandButtonHeight());
    // The combos follow the font the dialog now has.
    SetComboWidth(cbWhen, QStringLiteral("INSTEAD OF"));
    SetComboWidth(cbEvent, UpdateOf);
    SetComboWidth(cbTriggerAction, QStringLiteral("FOR EACH ROW"));
    SetComboWidth(cbWhenExpression, When);
}

// FUpdating stays set while the combos are cleared, refilled and parsed, since every change of
// index would otherwise run UpdateControls on a half-filled form.
void TfrmTriggerEdit::FormShow() {
    FUpdating = true;
    lblOn->setText(QStringLiteral("ON ") + QuoteRawIdentifier(ExtractObjectName(TableName)));
    cbWhen->clear();
    // A table offers no timing, BEFORE or AFTER; anything else offers only INSTEAD OF.
    if (IsTable)
        cbWhen->addItems({QString(), QStringLiteral("BEFORE"), QStringLiteral("AFTER")});
    else
        cbWhen->addItem(QStringLiteral("INSTEAD OF"));
    // Each showing resets these three to their first item before parsing, so a new trigger starts
    // from the defaults.
    for (QComboBox* combo : {cbWhen, cbEvent, cbTriggerAction})
        combo->setCurrentIndex(0);
    edTriggerName->setText(TypedName(TriggerName));
    ParseSQL();
    FUpdating = false;
    ApplyMetrics();
    // WhenChanged runs UpdateControls once for the finished state; the dialog is not yet visible
    // here, so the focus is not moved.
    WhenChanged();
}

// --- reading and writing the statement ---

void TfrmTriggerEdit::ParseSQL() {
    // With no SQL, a new trigger is created and the controls keep the defaults set by FormShow.
    if (SQL.trimmed().isEmpty()) {
        setWindowTitle(QStringLiteral("Creating trigger"));
        return;
    }
    setWindowTitle(QStringLiteral("Editing trigger"));
    TTriggerRec trigger;
    GetTriggerRec(SQL, trigger);
    // The Temporary box comes from IsTemporary, not from the parsed statement.
    cbTemporary->setChecked(IsTemporary);
    // A parsed part that matches no item leaves its combo at the reset first item.
    SelectItem(cbWhen, trigger.WhenClause);
    SelectItem(cbEvent, trigger.DatabaseEvent);
    SelectItem(cbTriggerAction, trigger.ActionFor);
    SelectItem(cbWhenExpression, trigger.ActionWhen);
    // The analyser reports the columns unquoted: raw names.
    FUsedFields.clear();
    for (const QString& field : trigger.Fields)
        FUsedFields << QuoteRawIdentifier(field);
    edColumns->setText(FUsedFields.join(QStringLiteral(", ")));
    mmoExpression->setText(trigger.WhenExpression);
    mmoTrigger->setText(trigger.TriggerAction);
}

// Example: name t1, BEFORE, UPDATE OF with columns "a, b", FOR EACH ROW and WHEN new.a>0 give the
// lines "CREATE TRIGGER" plus the QuoteObject form of t1, "BEFORE UPDATE OF a, b", "ON" plus
// QuoteIdentifier("%s"), "FOR EACH ROW", "WHEN new.a>0" and then the body.
QString TfrmTriggerEdit::BuildStatement() const {
    QString sql = QStringLiteral("CREATE ") +
                  (cbTemporary->isChecked() ? QStringLiteral("TEMPORARY ") : QString()) +
                  QStringLiteral("TRIGGER ") + QuoteObject(edTriggerName->text()) + LineBreak;
    if (!cbWhen->currentText().isEmpty())
        sql += cbWhen->currentText() + QLatin1Char(' ');
    sql += cbEvent->currentText();
    // The column text is copied as typed, and only for UPDATE OF.
    if (cbEvent->currentText() == UpdateOf)
        sql += QLatin1Char(' ') + edColumns->text();
    // The ON clause is QuoteIdentifier applied to the literal "%s", not to TableName.
    sql += LineBreak + QStringLiteral("ON ") + QuoteIdentifier(QStringLiteral("%s"));
    if (!cbTriggerAction->currentText().isEmpty())
        sql += LineBreak + cbTriggerAction->currentText();
    if (cbWhenExpression->currentText() == When)
        sql += LineBreak + QStringLiteral("WHEN ") + mmoExpression->text();
    sql += LineBreak + mmoTrigger->text();
    return sql;
}

void TfrmTriggerEdit::BuildSQL() {
    SQL = BuildStatement();
}

// The statement is parsed back, so OnCheck receives the name as the analyser reads it rather than
// the raw text of the box.
QString TfrmTriggerEdit::StatementTriggerName() const {
    TTriggerRec trigger;
    GetTriggerRec(BuildStatement(), trigger);
    return trigger.TriggerName;
}

bool TfrmTriggerEdit::SameField(const QString& FieldName, const QString& UsedField) {
    // The column names are raw, the chosen ones quoted: only those are unquoted (a column
    // named "[x]" is not x).
    return SameSQLiteName(FieldName, UnQuoteIdentifier(UsedField));
}

// --- the rules ---

void TfrmTriggerEdit::WhenChanged() {
    // The visibility is recorded before UpdateControls, so the focus moves only when the condition
    // editor has just appeared.
    const bool shown = !mmoExpression->isHidden();
    // The layout gives the condition its room (or takes it back) by itself.
    UpdateControls();
    if (!shown && !mmoExpression->isHidden() && isVisible())
        mmoExpression->setFocus();
}

void TfrmTriggerEdit::UpdateControls() {
    // Set only while FormShow fills the form.
    if (FUpdating)
        return;
    const bool updateOf = cbEvent->currentText() == UpdateOf;
    const bool when = cbWhenExpression->currentText() == When;
    edColumns->setEnabled(updateOf);
    btnPickColumns->setEnabled(updateOf);
    mmoExpression->setVisible(when);
    // OK needs a name, a condition when WHEN is chosen, and columns when UPDATE OF is chosen; each
    // is trimmed first, so blanks alone do not count.
    btnOK->setEnabled(!edTriggerName->text().trimmed().isEmpty() &&
                      (!when || !mmoExpression->text().trimmed().isEmpty()) &&
                      (!updateOf || !edColumns->text().trimmed().isEmpty()));
}

void TfrmTriggerEdit::btnPickColumnsClick() {
    TfrmFields picker(this);
    picker.setWindowTitle(QStringLiteral("Select columns"));
    picker.setFont(font());
    // A column is checked when any chosen name matches it through SameField.
    for (const QString& field : Fields) {
        bool used = false;
        for (const QString& usedField : FUsedFields)
            used = used || SameField(field, usedField);
        picker.AddField(field, used);
    }
    // Just below the button, the right edges aligned (where the window system lets a
    // window choose its place).
    picker.adjustSize();
    // x is the button's right edge minus the picker's width, y the button's bottom edge.
    const QPoint below = btnPickColumns->mapToGlobal(
        QPoint(btnPickColumns->width() - picker.width(), btnPickColumns->height()));
    picker.move(below);
    // Cancel keeps the previous columns and the box text.
    if (picker.exec() != QDialog::Accepted)
        return;
    FUsedFields.clear();
    for (const QString& field : picker.CheckedFields())
        FUsedFields << QuoteRawIdentifier(field);
    edColumns->setText(FUsedFields.join(QStringLiteral(", ")));
}

void TfrmTriggerEdit::btnOKClick() {
    // Returns when OK is disabled, so a direct call follows the same rules as a click.
    if (!btnOK->isEnabled())
        return;
    const auto refuse = [this](QWidget* focus, const QString& reason) {
        // Without a supplied prompter, one owned by the dialog is created on the first refusal and
        // kept for later ones.
        if (!FPrompter) {
            FOwnPrompter = std::make_unique<TQtPrompter>(this);
            FPrompter = FOwnPrompter.get();
        }
        focus->setFocus();
        FPrompter->MessageDlg(reason, mtError, mbOK);
    };
    // The empty body is checked before OnCheck. BuildSQL runs only after both checks pass, so SQL
    // is unchanged after a refusal.
    if (BodyIsEmpty(mmoTrigger->text())) {
        refuse(mmoTrigger, EmptyBodyMessage());
        return;
    }
    if (OnCheck) {
        if (const QString reason = OnCheck(StatementTriggerName()); !reason.isEmpty()) {
            refuse(edTriggerName, reason);
            return;
        }
    }
    BuildSQL();
    accept();
}

QString TfrmTriggerEdit::EmptyBodyMessage() {
    return QStringLiteral("The trigger does nothing: write at least one statement between BEGIN "
                          "and END.");
}
