// The trigger editor: its rules and statement driven through its widgets, stored triggers read
// and written again unchanged, and the data module's four trigger operations over real
// schemas: what a confirmed trigger does in SQLite, and the names it may not take.

#include "EditorTestSupport.h"

#include "designers/widgets/FTriggerEdit.h"
#include "workbench/widgets/FPickFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

using designtest::DesignSQL;
using designtest::EditorFixture;
using designtest::RunSQL;
using designtest::TriggerSQL;
using designtest::WhenModal;

// Clicks at the widget's centre with the left button and no modifiers, so the widget's own mouse
// handling runs as it would for a real click.
void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Picks an item of a closed combo with the arrow keys, as a keyboard user does.
void Choose(QComboBox* combo, const QString& text) {
    // findText gives -1 for an absent item. The assertion then stops this helper and marks the
    // test failed.
    const int target = combo->findText(text);
    ASSERT_GE(target, 0) << text.toStdString();
    // Focus is given first, as a keyboard user's would be. Each Down or Up press then moves one
    // step. For example, reaching "UPDATE OF" (index 3) from index 0 takes three Down presses.
    combo->setFocus();
    while (combo->currentIndex() != target)
        QTest::keyClick(combo, target > combo->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
}

// Collects the texts in index order, blanks included, so an empty first entry appears as "".
QStringList Items(QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The check states of the picker's entries ("x" checked, "-x" not).
QStringList Checks(TfrmFields& picker) {
    // Only Qt::Checked counts as checked, so a partially checked entry is listed with the "-"
    // prefix.
    QStringList entries;
    for (int i = 0; i < picker.lbFields->count(); ++i) {
        QListWidgetItem* item = picker.lbFields->item(i);
        entries << (item->checkState() == Qt::Checked ? QString() : QStringLiteral("-")) +
                       item->text();
    }
    return entries;
}

// findItems matches the whole text exactly, and value(0) yields nullptr when nothing matches. The
// assertion stops before that pointer is used. A checked entry becomes unchecked, and any other
// state becomes checked.
void Toggle(TfrmFields& picker, const QString& name) {
    QListWidgetItem* item = picker.lbFields->findItems(name, Qt::MatchExactly).value(0);
    ASSERT_NE(item, nullptr) << name.toStdString();
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// What a trigger text does, as the analyser reads it: each clause with its words in one form.
QStringList Clauses(const QString& sql) {
    // simplified() collapses runs of whitespace and toUpper() folds case, so "after  insert" and
    // "AFTER INSERT" compare equal. The WHEN expression and the action body are kept exactly as
    // read, so any change to their case or spacing still shows.
    TTriggerRec trigger;
    GetTriggerRec(sql, trigger);
    return {trigger.WhenClause.simplified().toUpper(),
            trigger.DatabaseEvent.simplified().toUpper(),
            trigger.Fields.join(QLatin1Char('|')),
            trigger.ActionFor.simplified().toUpper(),
            trigger.ActionWhen.toUpper(),
            trigger.WhenExpression,
            trigger.TriggerAction};
}

// Loads the SQLite library before each test, then builds a dialog for "main.t". Its fields include
// both "x" and a column literally named "[x]", so plain and bracket-quoted names can be told
// apart.
class TriggerDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        dialog = std::make_unique<TfrmTriggerEdit>();
        dialog->TableName = "main.t";
        dialog->Fields = {"a", "B", "x", "[x]"};
    }
    std::unique_ptr<TfrmTriggerEdit> dialog;
};

// The header drops the schema prefix of "main.t". OK turns on once there is a name, and turns off
// again with UPDATE OF until columns are typed. The column box and the picker button stay disabled
// until UPDATE OF is chosen.
TEST_F(TriggerDialog, ANewTriggerIsWrittenClauseByClause) {
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Creating trigger");
    EXPECT_EQ(dialog->lblOn->text(), "ON [t]");
    EXPECT_EQ(Items(dialog->cbWhen), (QStringList{"", "BEFORE", "AFTER"}));
    EXPECT_EQ(Items(dialog->cbEvent), (QStringList{"DELETE", "INSERT", "UPDATE", "UPDATE OF"}));
    // SQLite has no statement-level triggers.
    EXPECT_EQ(Items(dialog->cbTriggerAction), (QStringList{"", "FOR EACH ROW"}));
    EXPECT_EQ(dialog->mmoTrigger->text(), "BEGIN\n\nEND");
    EXPECT_FALSE(dialog->btnOK->isEnabled()) << "no name";
    QTest::keyClicks(dialog->edTriggerName, "T");
    EXPECT_TRUE(dialog->btnOK->isEnabled());
    EXPECT_FALSE(dialog->edColumns->isEnabled());
    EXPECT_FALSE(dialog->btnPickColumns->isEnabled());
    Choose(dialog->cbWhen, "BEFORE");
    Choose(dialog->cbEvent, "UPDATE OF");
    EXPECT_TRUE(dialog->edColumns->isEnabled());
    EXPECT_FALSE(dialog->btnOK->isEnabled()) << "UPDATE OF needs its columns";
    QTest::keyClicks(dialog->edColumns, "a, b");
    EXPECT_TRUE(dialog->btnOK->isEnabled());
    Choose(dialog->cbTriggerAction, "FOR EACH ROW");
    dialog->mmoTrigger->setFocus();
    dialog->mmoTrigger->setCursorPosition(1, 0);
    QTest::keyClicks(dialog->mmoTrigger, "select 1;");
    Click(dialog->btnOK);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Typed columns appear exactly as typed, unquoted. The table appears as the "[%s]" placeholder
    // rather than its name.
    EXPECT_EQ(dialog->SQL.split('\n'),
              (QStringList{"CREATE TRIGGER [T]", "BEFORE UPDATE OF a, b", "ON [%s]", "FOR EACH ROW",
                           "BEGIN", "select 1;", "END"}));
}

// The third case holds only a lone semicolon and comments between a lowercase begin and END, so it
// still counts as empty. In the fifth case, "-- END" sits inside a comment and must not end the
// body.
TEST_F(TriggerDialog, OKRefusesABodyWithoutAStatement) {
    struct Case {
        QString body;
        bool refused;
    } cases[] = {
        {"BEGIN\n\nEND", true},
        {"", true},
        {"  begin ; -- select 1;\n /* select 2; */ END;", true},
        {"BEGIN select 1; END", false},
        {"BEGIN\n  -- END\n  delete from t;\nEND", false},
    };
    // Each case gets a fresh dialog and prompter, so messages and results from one case never
    // carry into the next.
    for (const Case& c : cases) {
        TScriptedPrompter prompter;
        dialog = std::make_unique<TfrmTriggerEdit>();
        dialog->TableName = "t";
        dialog->SetPrompter(&prompter);
        dialog->show();
        QTest::keyClicks(dialog->edTriggerName, "T");
        dialog->mmoTrigger->setText(c.body);
        // An answer is queued only when a message is expected. A call count of zero then proves
        // that an accepted body raised no message.
        if (c.refused)
            prompter.AnswerMessage(mrOk);
        Click(dialog->btnOK);
        const std::string label = c.body.toStdString();
        EXPECT_EQ(dialog->isVisible(), c.refused) << label;
        EXPECT_EQ(dialog->result(), c.refused ? QDialog::Rejected : QDialog::Accepted) << label;
        ASSERT_EQ(prompter.Calls().size(), c.refused ? 1 : 0) << label;
        if (c.refused) {
            EXPECT_EQ(prompter.Calls().first().Text, TfrmTriggerEdit::EmptyBodyMessage());
            EXPECT_EQ(prompter.Calls().first().MessageType, mtError);
            EXPECT_TRUE(dialog->SQL.isEmpty()) << "nothing is written: " << label;
        } else {
            // An accepted body ends the statement verbatim, without being reformatted.
            EXPECT_TRUE(dialog->SQL.endsWith(c.body)) << label;
        }
    }
}

TEST_F(TriggerDialog, TheControlsReadAsTheStatement) {
    dialog->show();
    // Positions are mapped into dialog coordinates, so widgets placed in different nested layouts
    // can still be compared.
    auto top = [this](QWidget* w) { return w->mapTo(dialog.get(), QPoint(0, 0)).y(); };
    auto left = [this](QWidget* w) { return w->mapTo(dialog.get(), QPoint(0, 0)).x(); };
    auto right = [&](QWidget* w) { return left(w) + w->width(); };
    // Row by row: CREATE, TRIGGER, the event, ON, the action, the body, the buttons.
    const QList<QWidget*> rows = {dialog->lblCreate, dialog->edTriggerName,   dialog->cbWhen,
                                  dialog->lblOn,     dialog->cbTriggerAction, dialog->mmoTrigger,
                                  dialog->btnOK};
    // Each row must lie strictly below the one before it.
    for (int i = 1; i < rows.size(); ++i)
        EXPECT_LT(top(rows[i - 1]), top(rows[i])) << i;
    // The event combo, the column box and the picker button share the timing combo's row.
    for (QWidget* w : QList<QWidget*>{dialog->cbEvent, dialog->edColumns, dialog->btnPickColumns})
        EXPECT_EQ(top(w), top(dialog->cbWhen));
    EXPECT_EQ(top(dialog->cbWhenExpression), top(dialog->cbTriggerAction));
    // "Temporary" and the name start right of the timing column; the name box and "..." end
    // at the right edge; the button is square.
    EXPECT_EQ(left(dialog->cbTemporary), left(dialog->cbEvent));
    EXPECT_EQ(left(dialog->edTriggerName), left(dialog->cbEvent));
    EXPECT_EQ(right(dialog->edTriggerName), right(dialog->btnPickColumns));
    EXPECT_EQ(right(dialog->mmoTrigger), right(dialog->btnPickColumns));
    EXPECT_EQ(dialog->btnPickColumns->width(), dialog->btnPickColumns->height());
    EXPECT_EQ(right(dialog->btnCancel), right(dialog->btnPickColumns));
    // Each list as wide as its longest item and "XX", plus a scroll bar.
    EXPECT_GT(dialog->cbTriggerAction->width(), dialog->cbWhen->width());
    EXPECT_GT(dialog->cbWhen->width(), dialog->cbWhenExpression->width());
}

TEST_F(TriggerDialog, AConditionNeedsItsTextAndShowsOnlyWhenChosen) {
    dialog->show();
    QTest::keyClicks(dialog->edTriggerName, "T");
    // The condition memo stays hidden until WHEN is chosen. A condition of blanks keeps OK
    // disabled just as an empty one does.
    EXPECT_TRUE(dialog->mmoExpression->isHidden());
    Choose(dialog->cbWhenExpression, "WHEN");
    EXPECT_FALSE(dialog->mmoExpression->isHidden());
    EXPECT_FALSE(dialog->btnOK->isEnabled()) << "WHEN with an empty condition";
    dialog->mmoExpression->setText("  ");
    EXPECT_FALSE(dialog->btnOK->isEnabled());
    dialog->mmoExpression->setText("new.a > 0");
    EXPECT_TRUE(dialog->btnOK->isEnabled());
    dialog->mmoTrigger->setText("BEGIN\nselect 1;\nEND");
    Click(dialog->btnOK);
    // With the timing left blank and the default event DELETE, the second line holds only the
    // event.
    EXPECT_EQ(dialog->SQL.split('\n'),
              (QStringList{"CREATE TRIGGER [T]", "DELETE", "ON [%s]", "WHEN new.a > 0", "BEGIN",
                           "select 1;", "END"}));
    // Choosing the blank entry again hides the condition memo.
    Choose(dialog->cbWhenExpression, "");
    EXPECT_TRUE(dialog->mmoExpression->isHidden());
}

TEST_F(TriggerDialog, AViewTriggerIsInsteadOf) {
    // With IsTable false, INSTEAD OF is the only timing offered. BuildSQL is called directly,
    // without OK, and uses the default event DELETE.
    dialog->IsTable = false;
    dialog->TableName = "v";
    dialog->show();
    EXPECT_EQ(Items(dialog->cbWhen), (QStringList{"INSTEAD OF"}));
    QTest::keyClicks(dialog->edTriggerName, "tv");
    dialog->BuildSQL();
    EXPECT_TRUE(dialog->SQL.startsWith("CREATE TRIGGER [tv]\nINSTEAD OF DELETE\nON [%s]"));
}

// Stored "A, b" checks "a" and "B" regardless of case, and the box spells them as the fields do,
// in brackets. A bracketed "[x]" means the plain column x. The double-quoted "\"[x]\"" means the
// column literally named [x], and it stays double-quoted.
TEST_F(TriggerDialog, TheColumnPickerChecksTheChosenColumnsAsTheyAre) {
    struct Case {
        const char* stored; // the UPDATE OF list of the stored text
        QStringList checked;
        QString shown; // the box once the picker's choice is taken unchanged
    } cases[] = {
        {"A, b", {"a", "B", "-x", "-[x]"}, "[a], [B]"},
        {"[x]", {"-a", "-B", "x", "-[x]"}, "[x]"},
        {"\"[x]\"", {"-a", "-B", "-x", "[x]"}, "\"[x]\""},
    };
    for (const Case& c : cases) {
        dialog = std::make_unique<TfrmTriggerEdit>();
        dialog->TableName = "t";
        dialog->Fields = {"a", "B", "x", "[x]"};
        dialog->TriggerName = "tr";
        dialog->SQL = QStringLiteral("create trigger tr after update of ") +
                      QLatin1String(c.stored) + QStringLiteral(" on [%s] begin select 1; end");
        dialog->show();
        EXPECT_EQ(dialog->windowTitle(), "Editing trigger");
        EXPECT_TRUE(dialog->btnPickColumns->isEnabled());
        // The callback acts on the picker once it is shown. Done() reports whether it ran.
        WhenModal<TfrmFields> picker([&](TfrmFields& p) {
            EXPECT_EQ(p.windowTitle(), "Select columns");
            EXPECT_EQ(Checks(p), c.checked) << c.stored;
            // Just below the button, right edges aligned.
            const QPoint corner = dialog->btnPickColumns->mapToGlobal(
                QPoint(dialog->btnPickColumns->width(), dialog->btnPickColumns->height()));
            // The picker's top-right corner sits on the button's bottom-right corner, in global
            // coordinates.
            EXPECT_EQ(p.pos(), QPoint(corner.x() - p.width(), corner.y()));
            Click(p.btnOK);
        });
        Click(dialog->btnPickColumns);
        ASSERT_TRUE(picker.Done());
        EXPECT_EQ(dialog->edColumns->text(), c.shown) << c.stored;
    }
    // A choice in the picker replaces the columns.
    WhenModal<TfrmFields> picker([](TfrmFields& p) {
        Toggle(p, "a");
        Click(p.btnOK);
    });
    Click(dialog->btnPickColumns);
    ASSERT_TRUE(picker.Done());
    EXPECT_EQ(dialog->edColumns->text(), "[a], \"[x]\"");
    EXPECT_EQ(dialog->FUsedFields, (QStringList{"[a]", "\"[x]\""}));
    // Cancel keeps them.
    WhenModal<TfrmFields> cancel([](TfrmFields& p) {
        // Clearing every check and then cancelling must leave the earlier choice in place.
        Click(p.btnUnselectAll);
        Click(p.btnCancel);
    });
    Click(dialog->btnPickColumns);
    ASSERT_TRUE(cancel.Done());
    EXPECT_EQ(dialog->edColumns->text(), "[a], \"[x]\"");
}

TEST_F(TriggerDialog, CtrlSlashCommentsAndUncommentsTheSelectedLines) {
    dialog->show();
    TTriggerMemo* memo = dialog->mmoTrigger;
    memo->setText("BEGIN\n  select 1;\n  select 2;\nEND");
    memo->setSelection(1, 3, 2, 4);
    QTest::keyClick(memo, Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_EQ(memo->text(), "BEGIN\n--  select 1;\n--  select 2;\nEND");
    EXPECT_EQ(memo->selectedText(), "--  select 1;\n--  select 2;") << "the lines stay selected";
    // Shift as some layouts need it for "/".
    QTest::keyClick(memo, Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(memo->text(), "BEGIN\n  select 1;\n  select 2;\nEND");
    // Without a selection, the caret's line; the condition memo too; one undo step.
    TTriggerMemo* condition = dialog->mmoExpression;
    condition->setText("a > 0\nand b");
    condition->setCursorPosition(1, 2);
    QTest::keyClick(condition, Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_EQ(condition->text(), "a > 0\n--and b");
    condition->undo();
    EXPECT_EQ(condition->text(), "a > 0\nand b");
    // A plain "/" is typed.
    condition->setCursorPosition(0, 0);
    // Without Ctrl the key simply inserts "/" at the caret.
    QTest::keyClick(condition, Qt::Key_Slash);
    EXPECT_EQ(condition->text(), "/a > 0\nand b");
}

// Each stored text is opened and confirmed with OK unchanged. The result must read as the same
// clauses, though its layout and case may differ. The cases cover line breaks inside clauses,
// doubled spaces, a missing timing, the column literally named [x], and a view trigger.
TEST_F(TriggerDialog, StoredTriggersComeBackUnchanged) {
    struct Case {
        bool view;
        QString stored;
    } cases[] = {
        {false, "CREATE TRIGGER tr BEFORE UPDATE OF a, B ON [%s] FOR EACH ROW WHEN new.a > 0 "
                "BEGIN select 1; END"},
        {false, "create trigger tr after update\n of a on [%s] for each row when new.a <> old.a\n"
                "begin\n  select 1;\n  select 2;\nend"},
        {false, "create trigger tr after  insert  on [%s] begin select new.a; end"},
        {false, "CREATE TRIGGER tr DELETE ON [%s] BEGIN SELECT 1; END"},
        {false, "create trigger tr after update of \"[x]\", x on [%s] begin select 1; end"},
        {true, "create trigger tr instead of update of a on main.v begin select 1; end"},
    };
    for (const Case& c : cases) {
        dialog = std::make_unique<TfrmTriggerEdit>();
        dialog->IsTable = !c.view;
        dialog->TableName = "t";
        dialog->Fields = {"a", "B", "x", "[x]"};
        dialog->TriggerName = "tr";
        dialog->SQL = c.stored;
        dialog->show();
        Click(dialog->btnOK);
        ASSERT_EQ(dialog->result(), QDialog::Accepted) << c.stored.toStdString();
        EXPECT_EQ(Clauses(dialog->SQL), Clauses(c.stored)) << c.stored.toStdString();
    }
}

// --- the data module's trigger operations ---

class TriggerDesign : public EditorFixture {
protected:
    // Builds a file with table t (columns x, "[x]" and a, plus one row), a log table, and table u
    // carrying trigger TR. The design of t then gets the same three fields and the trigger "own",
    // stored with the "[%s]" placeholder.
    void OpenTable() {
        OpenSchema(QStringLiteral("create table t(x, \"[x]\", a); create table log(what);"
                                  "create table u(z); create view v as select x, a as aa from t;"
                                  "create trigger TR after insert on u begin select 1; end;"
                                  "create trigger own after insert on t begin select 1; end;"
                                  "insert into t values(1, 2, 3);"),
                   QStringLiteral("t"));
        AddDesignField("x", "", QString(), 0);
        AddDesignField("[x]", "", QString(), 1);
        AddDesignField("a", "", QString(), 2);
        AddDesignTrigger(dm->tblTableTriggers, "own",
                         "CREATE TRIGGER own after insert on [%s] begin select 1; end");
    }
};

TEST_F(TriggerDesign, UpdateOfAColumnNamedLikeAQuotedOneFiresOnlyForIt) {
    OpenTable();
    WhenModal<TfrmTriggerEdit> step([](TfrmTriggerEdit& d) {
        EXPECT_EQ(d.windowTitle(), "Creating trigger");
        QTest::keyClicks(d.edTriggerName, "log_it");
        Choose(d.cbWhen, "AFTER");
        Choose(d.cbEvent, "UPDATE OF");
        WhenModal<TfrmFields> picker([](TfrmFields& p) {
            // The picker lists the design's fields in their order, none checked. Toggling "[x]"
            // must produce the double-quoted name.
            EXPECT_EQ(Checks(p), (QStringList{"-x", "-[x]", "-a"}));
            Toggle(p, "[x]");
            Click(p.btnOK);
        });
        Click(d.btnPickColumns);
        EXPECT_TRUE(picker.Done());
        d.mmoTrigger->setText("BEGIN\n  insert into log values('fired');\nEND");
        Click(d.btnOK);
    });
    editors->AddTableTrigger("t");
    ASSERT_TRUE(step.Done());
    // Index 1 holds the new row because "own" occupies index 0.
    EXPECT_EQ(Rows("TableTriggers").value(1),
              "log_it|CREATE TRIGGER [log_it]\nAFTER UPDATE OF \"[x]\"\nON [%s]\nBEGIN\n  insert "
              "into log values('fired');\nEND|0");
    // Adding a table trigger sets both table flags and leaves the view flag untouched.
    EXPECT_TRUE(dm->FTableDesignModified && dm->FTableTriggersModified);
    EXPECT_FALSE(dm->FViewDesignModified);

    testsupport::SQLiteFile file(dir.file("new.db3"));
    file.exec("create table log(what);");
    // The design's statements for t are replayed on a fresh file, where log was created by hand.
    ASSERT_EQ(RunSQL(file.handle(), DesignSQL(*dm, "t")), "");
    file.exec("insert into t values(1, 2, 3); update t set x = 10;");
    // Setting x must not fire, because the trigger names "[x]" and only that column.
    EXPECT_EQ(file.scalar("select count(*) from log"), "0") << "x is not [x]";
    file.exec("update t set \"[x]\" = 20;");
    EXPECT_EQ(file.scalar("select count(*) from log"), "1");
}

TEST_F(TriggerDesign, AStoredTriggerConfirmedUnchangedKeepsWhatItDoes) {
    OpenTable();
    // As the Design page stores it: the table's name replaced by the placeholder.
    const QString stored =
        "create temp trigger Up after update\n of A, \"[x]\" on t for each row when "
        "new.a\n > 0 begin insert into log values(new.a); end";
    testsupport::SQLiteFile file(fileName);
    ASSERT_EQ(RunSQL(file.handle(), stored), "") << "the engine takes the original";
    // The stored copy has the table's name replaced by the "[%s]" placeholder.
    AddDesignTrigger(dm->tblTableTriggers, "Up",
                     ReplaceTableNameInTrigger(stored, QStringLiteral("[%s]")), true);
    WhenModal<TfrmTriggerEdit> step([](TfrmTriggerEdit& d) {
        EXPECT_EQ(d.windowTitle(), "Editing trigger");
        EXPECT_EQ(d.edTriggerName->text(), "Up");
        EXPECT_TRUE(d.cbTemporary->isChecked());
        EXPECT_EQ(d.cbWhen->currentText(), "AFTER");
        EXPECT_EQ(d.cbEvent->currentText(), "UPDATE OF");
        // The stored "A" keeps its case and is shown in brackets. The multi-line condition is
        // shown exactly as stored.
        EXPECT_EQ(d.edColumns->text(), "[A], \"[x]\"");
        EXPECT_EQ(d.cbTriggerAction->currentText(), "FOR EACH ROW");
        EXPECT_EQ(d.cbWhenExpression->currentText(), "WHEN");
        EXPECT_EQ(d.mmoExpression->text(), "new.a\n > 0");
        Click(d.btnOK);
    });
    editors->ModifyTableTrigger("t");
    ASSERT_TRUE(step.Done());
    // Last() selects the row that the editor wrote, so its SQL is the confirmed text.
    dm->tblTableTriggers->Last();
    const QString confirmed = dm->tblTableTriggers->FieldByName("SQL")->AsString();
    EXPECT_EQ(Clauses(confirmed), Clauses(stored));
    EXPECT_EQ(Rows("TableTriggers").size(), 2) << "the row was edited, not added";
    EXPECT_TRUE(dm->FTableTriggersModified);
    // Applied in place of the original, it fires as the original did.
    file.exec("drop trigger up;");
    ASSERT_EQ(RunSQL(file.handle(), TriggerSQL(confirmed, "t", true)), "");
    // Starting from row (1, 2, 3): setting "[x]" to 9 fires and logs 3. Setting x does not fire.
    // Setting a to 7 logs 7. Setting a to -1 fails new.a > 0.
    file.exec("update t set \"[x]\" = 9; update t set x = 5; update t set a = 7;"
              "update t set a = -1;");
    EXPECT_EQ(file.query("select what from log"), (QStringList{"3", "7"}))
        << "fired for a and for [x], only while new.a > 0";
}

// "tr" clashes with TR on u regardless of case. "OWN" clashes with the design's "own". "sqlite_x"
// uses the reserved prefix. "OWN2" is accepted and adds a row.
TEST_F(TriggerDesign, TriggerNamesTakenElsewhereOrReservedAreRefused) {
    OpenTable();
    struct Case {
        QString name;
        QString message;
    } cases[] = {
        {"tr", "Trigger tr already exists on u."},
        {"OWN2", ""},
        {"sqlite_x", "Trigger names beginning with 'sqlite_' are reserved for use by SQLite."},
        {"OWN", "The design already has a trigger named OWN."},
    };
    for (const Case& c : cases) {
        // A snapshot of every design row, so a refused name can be shown to change nothing.
        const QStringList before = AllDesignRows();
        // An answer is queued only for the cases expected to raise a message.
        if (!c.message.isEmpty())
            prompter.AnswerMessage(mrOk);
        WhenModal<TfrmTriggerEdit> step([&](TfrmTriggerEdit& d) {
            QTest::keyClicks(d.edTriggerName, c.name);
            d.mmoTrigger->setText("BEGIN select 1; END");
            Click(d.btnOK);
            EXPECT_EQ(d.isVisible(), !c.message.isEmpty()) << c.name.toStdString();
            if (!c.message.isEmpty()) {
                EXPECT_EQ(prompter.Calls().last().Text, c.message);
                Click(d.btnCancel);
            }
        });
        editors->AddTableTrigger("t");
        ASSERT_TRUE(step.Done());
        if (!c.message.isEmpty()) {
            EXPECT_EQ(AllDesignRows(), before) << c.name.toStdString();
        }
    }
    // The trigger's own name and a table's are free; its own row may keep its name.
    dm->tblTableTriggers->First();
    WhenModal<TfrmTriggerEdit> keep([](TfrmTriggerEdit& d) { Click(d.btnOK); });
    editors->ModifyTableTrigger("t");
    ASSERT_TRUE(keep.Done());
    // The two rows are "own" and the accepted "OWN2".
    EXPECT_EQ(Rows("TableTriggers").size(), 2);
    WhenModal<TfrmTriggerEdit> tableName([](TfrmTriggerEdit& d) {
        QTest::keyClicks(d.edTriggerName, "u");
        d.mmoTrigger->setText("BEGIN select 1; END");
        Click(d.btnOK);
    });
    editors->AddTableTrigger("t");
    // "u" names a table, not a trigger, so it is accepted as a third row.
    EXPECT_EQ(Rows("TableTriggers").size(), 3);
}

TEST_F(TriggerDesign, ViewTriggersOfferTheViewsColumnsAndNeedAView) {
    OpenTable();
    {
        // Not on a table's design, and no table trigger on a view's.
        WhenModal<TfrmTriggerEdit> none([](TfrmTriggerEdit&) {});
        // With t's design current, a view trigger is not opened. With the view's design current, a
        // table trigger is not opened either.
        editors->AddViewTrigger("v", "select x, a as aa from t");
        EXPECT_FALSE(none.Done());
        SetCurrent("v");
        editors->AddTableTrigger("t");
        EXPECT_FALSE(none.Done());
    }

    WhenModal<TfrmTriggerEdit> step([](TfrmTriggerEdit& d) {
        EXPECT_EQ(d.OldTableName, "v");
        // The columns come from the select text that is passed in, including "1 as b", which the
        // stored view lacks.
        EXPECT_EQ(d.Fields, (QStringList{"x", "aa", "b"}));
        EXPECT_EQ(Items(d.cbWhen), (QStringList{"INSTEAD OF"}));
        QTest::keyClicks(d.edTriggerName, "vt");
        d.mmoTrigger->setText("BEGIN insert into log values('v'); END");
        Click(d.btnOK);
    });
    editors->AddViewTrigger("v", "select x, a as aa, 1 as b from t");
    ASSERT_TRUE(step.Done());
    EXPECT_EQ(Rows("ViewTriggers").size(), 1);
    EXPECT_TRUE(dm->FViewDesignModified);
    EXPECT_FALSE(dm->FTableDesignModified || dm->FTableTriggersModified);

    // The view's text is only prepared for its columns, never run.
    WhenModal<TfrmTriggerEdit> writing([](TfrmTriggerEdit& d) {
        EXPECT_EQ(d.Fields, QStringList());
        Click(d.btnCancel);
    });
    // Passing a delete as the view's text yields no columns. The row count of t stays 1, so the
    // text was not executed.
    editors->AddViewTrigger("v", "delete from t");
    ASSERT_TRUE(writing.Done());
    EXPECT_EQ(testsupport::SQLiteFile(fileName).scalar("select count(*) from t"), "1");

    // The stored text is edited in place.
    dm->tblViewTriggers->First();
    WhenModal<TfrmTriggerEdit> modify([](TfrmTriggerEdit& d) {
        EXPECT_EQ(d.edTriggerName->text(), "vt");
        EXPECT_EQ(d.cbWhen->currentText(), "INSTEAD OF");
        Choose(d.cbEvent, "INSERT");
        Click(d.btnOK);
    });
    editors->ModifyViewTrigger("v", "select x from t");
    ASSERT_TRUE(modify.Done());
    EXPECT_TRUE(Rows("ViewTriggers")
                    .value(0)
                    .startsWith("vt|CREATE TRIGGER [vt]\nINSTEAD OF "
                                "INSERT\nON [%s]"));
}

} // namespace
