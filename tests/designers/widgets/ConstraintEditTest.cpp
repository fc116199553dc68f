// The unique and check constraint editors driven through their widgets, and the data
// module's operations that write them into the design: what a confirmed constraint does in
// SQLite, and the constraints refused at OK.

#include "EditorTestSupport.h"

#include "designers/widgets/FCheckConstraintEdit.h"
#include "designers/widgets/FUniqueConstraintEdit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

using designtest::DesignSQL;
using designtest::EditorFixture;
using designtest::RunSQL;
using designtest::WhenModal;

// Clicks the middle of the widget as the mouse would, so handlers bound to clicks run.
void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Clears the box and types key by key, so the editor sees the same edit signals a user's typing
// sends.
void Type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// Replaces the memo's whole text through key presses, so the dialog's change handling runs.
void Type(QPlainTextEdit* memo, const QString& text) {
    memo->setFocus();
    memo->selectAll();
    QTest::keyClick(memo, Qt::Key_Delete);
    // Line breaks as the Enter key gives them.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, lines[i]);
    }
}

// Checks or unchecks a column with a click on its box, as a user does.
void Toggle(QListWidget* list, const QString& name) {
    // The name must match exactly one item. These ASSERTs end only this helper, so the calling
    // test carries on after a failure.
    const QList<QListWidgetItem*> items = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << name.toStdString();
    const Qt::CheckState before = items[0]->checkState();
    const QRect rect = list->visualItemRect(items[0]);
    list->setFocus();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    // Space toggles the current item where the click only made it current.
    if (items[0]->checkState() == before)
        QTest::keyClick(list, Qt::Key_Space);
    // Either way the box must end up changed; otherwise both the click and the key missed.
    ASSERT_NE(items[0]->checkState(), before) << name.toStdString();
}

// Returns the checked names in list order.
QStringList Checked(QListWidget* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            names << list->item(i)->text();
    return names;
}

// --- the unique constraint dialog ---

TEST(UniqueConstraintDialog, OKNeedsACheckedColumnAndEscapeCancels) {
    TfrmUniqueConstraintEdit dialog;
    // A name with a space is listed as given.
    dialog.SetFields({"a", "b c", "d"});
    EXPECT_EQ(dialog.windowTitle(), "Unique Constraint");
    dialog.show();
    EXPECT_EQ(dialog.GetSelectedCount(), 0);
    EXPECT_FALSE(dialog.btnOK->isEnabled());
    Type(dialog.edConstraintName, "u");
    EXPECT_FALSE(dialog.btnOK->isEnabled()) << "a name is no column";
    Toggle(dialog.lbFields, "b c");
    EXPECT_EQ(dialog.GetSelectedCount(), 1);
    EXPECT_TRUE(dialog.btnOK->isEnabled());
    Toggle(dialog.lbFields, "a");
    EXPECT_EQ(dialog.SelectedFields(), (QStringList{"a", "b c"})) << "in item order";
    Toggle(dialog.lbFields, "a");
    Toggle(dialog.lbFields, "b c");
    EXPECT_FALSE(dialog.btnOK->isEnabled());
    EXPECT_EQ(dialog.cbConflictClause->count(), 6);
    // Two columns: each item as wide as half the list.
    EXPECT_EQ(dialog.lbFields->visualItemRect(dialog.lbFields->item(0)).width(),
              dialog.lbFields->viewport()->width() / 2);
    Toggle(dialog.lbFields, "d");
    // Escape rejects the dialog even with a column checked and focus in the list.
    QTest::keyClick(dialog.lbFields, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// --- the check constraint dialog ---

TEST(CheckConstraintDialog, OKWaitsForAChangeAndTakesOneExpressionOnly) {
    TScriptedPrompter prompter;
    TfrmCheckConstraintEdit dialog;
    dialog.SetPrompter(&prompter);
    // Values set in code before show count as the starting state, not as an edit.
    dialog.edConstraintName->setText("ck");
    dialog.mmoExpression->setPlainText("a > 0");
    EXPECT_EQ(dialog.windowTitle(), "Edit Check Constraint");
    dialog.show();
    EXPECT_FALSE(dialog.btnOK->isEnabled()) << "what the caller filled in is no change";
    QTest::keyClicks(dialog.edConstraintName, "2");
    EXPECT_TRUE(dialog.btnOK->isEnabled());
    EXPECT_EQ(dialog.mmoExpression->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(dialog.mmoExpression->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Each text as it reaches the table's statement between "CHECK(" and ")".
    struct Case {
        const char* expression;
        const char* refusal; // the message's start; null: accepted
    } cases[] = {
        {"a > 0", nullptr},
        {"a in (1, 2)", nullptr},
        {"b <> 'x,y'", nullptr},
        {"a > 0 -- positive\n", nullptr},
        {"length(b) < 5 /* short */", nullptr},
        {"", "The check constraint needs an expression."},
        {"  \n ", "The check constraint needs an expression."},
        {"a > 0), UNIQUE(b), CHECK (1", "The expression has a \")\" without \"(\"."},
        {"a > 0, b > 0", "The expression must be one expression: it has a \",\""},
        {"a > 0 -- positive", "The expression ends inside a comment or a quote."},
        {"b = 'x", "The expression has a quote or \"[\" that is not closed."},
        {"(a > 0", "The expression has a \"(\" without \")\"."},
    };
    // Accepted expressions are tried in a real SQLite file, each in its own table t1, t2, and so
    // on.
    testsupport::TempDir dir;
    testsupport::SQLiteFile file(dir.file("c.db3"));
    int n = 0;
    for (const Case& c : cases) {
        dialog.show();
        Type(dialog.mmoExpression, QString::fromUtf8(c.expression));
        // Counted before the click, so only the refusal's own message is checked.
        const int calls = int(prompter.Calls().size());
        // The refusal's message box takes an answer, so an answer is queued only for the cases
        // expected to be refused.
        if (c.refusal)
            prompter.AnswerMessage(mrOk);
        Click(dialog.btnOK);
        // A refused expression keeps the dialog open; an accepted one closes it.
        EXPECT_EQ(dialog.isVisible(), c.refusal != nullptr) << c.expression;
        if (c.refusal) {
            ASSERT_EQ(prompter.Calls().size(), calls + 1) << c.expression;
            EXPECT_TRUE(prompter.Calls().last().Text.startsWith(QString::fromUtf8(c.refusal)))
                << prompter.Calls().last().Text.toStdString();
            // Focus returns to the expression, unless no window is active at all.
            EXPECT_TRUE(dialog.mmoExpression->hasFocus() || !QApplication::activeWindow());
            // Hidden so the next case's show starts again.
            dialog.hide();
        } else {
            // What OK takes makes a table with this one constraint.
            EXPECT_EQ(RunSQL(file.handle(), QStringLiteral("create table t%1(a, b, CHECK(%2))")
                                                .arg(++n)
                                                .arg(QString::fromUtf8(c.expression))),
                      "")
                << c.expression;
            // Two columns means the expression could not add a column of its own to the table.
            EXPECT_EQ(
                file.scalar(QStringLiteral("select count(*) from pragma_table_info('t%1')").arg(n)),
                "2")
                << "no column added";
        }
    }
}

// --- the data module's operations ---

class ConstraintDesign : public EditorFixture {
protected:
    // The design of p as the Design page fills it from the file.
    void OpenParent() {
        // Table p has a unique key on a, which c's foreign key depends on. It also has columns
        // "[x]" and x, which differ only by brackets, and a column name with a space.
        OpenSchema(QStringLiteral("create table p(a text, b text, \"[x]\" text, x text, \"c d\", "
                                  "unique(a));"
                                  "create table c(y references p(a));"),
                   QStringLiteral("p"));
        // The design fields mirror p's columns in order; the last has no declared type.
        AddDesignField("a", "TEXT", QString(), 0);
        AddDesignField("b", "TEXT", QString(), 1);
        AddDesignField("[x]", "TEXT", QString(), 2);
        AddDesignField("x", "TEXT", QString(), 3);
        AddDesignField("c d", "", QString(), 4);
        AddDesignUnique("a");
        // Reset so each test sees only the changes its own steps make.
        dm->FTableDesignModified = dm->FFieldsModified = false;
    }
    // The design made in a new file as table t.
    QString Apply(testsupport::SQLiteFile& file) {
        // Returns SQLite's error text, which is empty when the statement ran.
        return RunSQL(file.handle(), DesignSQL(*dm, "t"));
    }
};

TEST_F(ConstraintDesign, AUniqueConstraintLandsOnTheColumnsChecked) {
    OpenParent();
    // WhenModal runs these steps on the dialog once it opens modally, and Done tells whether that
    // happened.
    WhenModal<TfrmUniqueConstraintEdit> step([](TfrmUniqueConstraintEdit& d) {
        EXPECT_EQ(d.windowTitle(), "Add Unique Constraint");
        QStringList items;
        for (int i = 0; i < d.lbFields->count(); ++i)
            items << d.lbFields->item(i)->text();
        EXPECT_EQ(items, (QStringList{"a", "b", "[x]", "x", "c d"}));
        EXPECT_EQ(Checked(d.lbFields), QStringList());
        Type(d.edConstraintName, "uq");
        Toggle(d.lbFields, "c d");
        Toggle(d.lbFields, "[x]");
        d.cbConflictClause->setFocus();
        // One step down the conflict clause list, which the stored row then shows as ROLLBACK.
        QTest::keyClick(d.cbConflictClause, Qt::Key_Down);
        Click(d.btnOK);
    });
    editors->AddUniqueConstraint();
    ASSERT_TRUE(step.Done());
    // The names as SQLite reports them, quoted only where needed.
    EXPECT_EQ(Rows("UniqueConstraints").last(), "uq|\"[x]\", [c d]|ROLLBACK");
    EXPECT_TRUE(dm->FTableDesignModified && dm->FFieldsModified);

    testsupport::SQLiteFile file(dir.file("t.db3"));
    ASSERT_EQ(Apply(file), "");
    // The key columns of t's unique index must be "[x]" and "c d".
    EXPECT_EQ(file.query("select name from pragma_index_xinfo((select name from "
                         "pragma_index_list('t') where origin = 'u' order by seq limit 1)) "
                         "where key"),
              (QStringList{"[x]", "c d"}))
        << "on \"[x]\", not on x";
}

TEST_F(ConstraintDesign, AStoredConstraintReopensCheckedAndIsWrittenAgainPlainly) {
    OpenParent();
    // After Initialize, only the rows added here make up the design, so Rows later shows a single
    // unique constraint.
    dm->Initialize();
    SetCurrent(QString());
    AddDesignField("a", "TEXT");
    AddDesignField("b", "TEXT");
    AddDesignField("c", "TEXT");
    // Stored with brackets and in another letter case, yet A and b must reopen checked as a and b.
    AddDesignUnique("[A], [b]");
    dm->tblUniqueConstraints->First();
    WhenModal<TfrmUniqueConstraintEdit> step([](TfrmUniqueConstraintEdit& d) {
        EXPECT_EQ(d.windowTitle(), "Modify Unique Constraint");
        EXPECT_EQ(Checked(d.lbFields), (QStringList{"a", "b"}));
        EXPECT_TRUE(d.btnOK->isEnabled());
        Click(d.btnOK);
    });
    editors->ModifyUniqueConstraint();
    ASSERT_TRUE(step.Done());
    // OK writes the names back without brackets, and the empty name and empty conflict clause stay
    // empty.
    EXPECT_EQ(Rows("UniqueConstraints"), (QStringList{"|a, b|"}));
    EXPECT_EQ(dm->tblUniqueConstraints->RecordCount(), 1) << "edited, not added";
}

TEST_F(ConstraintDesign, AUniqueKeyAChildNeedsCannotLoseItsColumns) {
    OpenParent();
    // The cursor is on p's stored unique(a), the key that c's foreign key refers to.
    dm->tblUniqueConstraints->First();
    const QStringList before = AllDesignRows();
    // Queued for the message that refuses the change.
    prompter.AnswerMessage(mrOk);
    WhenModal<TfrmUniqueConstraintEdit> step([this](TfrmUniqueConstraintEdit& d) {
        // Checking b as well makes the key (a, b), which no longer matches c's reference to p(a).
        // OK is therefore refused and the dialog stays open.
        Toggle(d.lbFields, "b");
        Click(d.btnOK);
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(prompter.Calls().size(), 1);
        EXPECT_TRUE(prompter.Calls()[0].Text.startsWith("The foreign key of c (y) refers to p (a)"))
            << prompter.Calls()[0].Text.toStdString();
        Click(d.btnCancel);
    });
    editors->ModifyUniqueConstraint();
    ASSERT_TRUE(step.Done());
    // Cancel after the refusal leaves the design rows and both modified flags as they were.
    EXPECT_EQ(AllDesignRows(), before);
    EXPECT_FALSE(dm->FTableDesignModified || dm->FFieldsModified);
}

TEST_F(ConstraintDesign, CheckConstraintsAreAddedAndModifiedAndCancelChangesNothing) {
    OpenParent();
    WhenModal<TfrmCheckConstraintEdit> add([](TfrmCheckConstraintEdit& d) {
        EXPECT_EQ(d.windowTitle(), "Add Check Constraint");
        EXPECT_FALSE(d.btnOK->isEnabled());
        Type(d.edConstraintName, "ck");
        Type(d.mmoExpression, "length(b) < 3");
        Click(d.btnOK);
    });
    editors->AddCheckConstraint();
    ASSERT_TRUE(add.Done());
    EXPECT_EQ(Rows("CheckConstraints"), (QStringList{"ck|length(b) < 3"}));
    EXPECT_TRUE(dm->FTableDesignModified && dm->FFieldsModified);

    dm->FTableDesignModified = dm->FFieldsModified = false;
    // Design rows and check rows together, to compare after the cancel.
    const QStringList before = AllDesignRows() << Rows("CheckConstraints");
    WhenModal<TfrmCheckConstraintEdit> cancel([](TfrmCheckConstraintEdit& d) {
        // The edit is typed in but then cancelled.
        Type(d.mmoExpression, "0");
        Click(d.btnCancel);
    });
    editors->ModifyCheckConstraint();
    ASSERT_TRUE(cancel.Done());
    EXPECT_EQ(AllDesignRows() << Rows("CheckConstraints"), before);
    EXPECT_FALSE(dm->FTableDesignModified || dm->FFieldsModified);

    WhenModal<TfrmCheckConstraintEdit> modify([](TfrmCheckConstraintEdit& d) {
        EXPECT_EQ(d.windowTitle(), "Modify Check Constraint");
        EXPECT_EQ(d.edConstraintName->text(), "ck");
        EXPECT_EQ(d.mmoExpression->toPlainText(), "length(b) < 3");
        Type(d.mmoExpression, "length(b) < 2");
        Click(d.btnOK);
    });
    editors->ModifyCheckConstraint();
    ASSERT_TRUE(modify.Done());
    EXPECT_EQ(Rows("CheckConstraints"), (QStringList{"ck|length(b) < 2"}));
    EXPECT_TRUE(dm->FTableDesignModified && dm->FFieldsModified);

    testsupport::SQLiteFile file(dir.file("t.db3"));
    ASSERT_EQ(Apply(file), "");
    // 'a' passes length(b) < 2 and 'ab' fails, and SQLite names the constraint in its error.
    file.exec("insert into t(b) values('a')");
    EXPECT_EQ(RunSQL(file.handle(), "insert into t(b) values('ab')"),
              "CHECK constraint failed: ck");
}

} // namespace
