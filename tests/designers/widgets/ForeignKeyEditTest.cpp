// The foreign-key editor driven through its widgets, and the data module's AddForeignKey and
// ModifyForeignKey over real schemas: every key OK takes works in SQLite (a valid child row
// is accepted, a missing parent refused), and the keys SQLite cannot use are refused at OK.

#include "EditorTestSupport.h"

#include "designers/widgets/FForeignKeyEdit.h"
#include "designers/widgets/FSelectFields.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

using designtest::DesignSQL;
using designtest::EditorFixture;
using designtest::RunSQL;
using designtest::WhenModal;

// Clicks at the widget's centre, so the event lands on the widget itself.
void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Focuses the box, clears it with select-all and Delete, then types the text key by key.
void Type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// Picks an item of a fixed list with the arrow keys.
void Choose(QComboBox* combo, const QString& text) {
    // The text must match one item exactly. The ASSERT ends only this helper, not the test. Each
    // arrow key moves one item toward the target, so going from index 0 to CASCADE at index 3
    // takes three Down presses.
    const int target = combo->findText(text, Qt::MatchExactly);
    ASSERT_GE(target, 0) << text.toStdString();
    combo->setFocus();
    while (combo->currentIndex() != target)
        QTest::keyClick(combo, target > combo->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
}

// Item texts in index order.
QStringList Items(QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The list's item texts in row order.
QStringList Items(QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Opens the key's picker with its button, adds the names in order and confirms.
void PickKey(QPushButton* button, const QString& caption, const QStringList& names) {
    // Each name must appear exactly once among the available fields. It is clicked and then added,
    // so the order of names becomes the key's order. Clicking the button opens the picker, and
    // Done confirms the picker was answered.
    WhenModal<TfrmSelectFields> pick([&](TfrmSelectFields& d) {
        EXPECT_EQ(d.windowTitle(), caption);
        for (const QString& name : names) {
            const QList<QListWidgetItem*> items =
                d.lbAvailableFields->findItems(name, Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1) << name.toStdString();
            QTest::mouseClick(d.lbAvailableFields->viewport(), Qt::LeftButton, {},
                              d.lbAvailableFields->visualItemRect(items[0]).center());
            Click(d.btnAdd);
        }
        Click(d.btnOK);
    });
    Click(button);
    ASSERT_TRUE(pick.Done()) << caption.toStdString();
}

// --- the dialog's rules ---

TEST(ForeignKeyDialog, InitiallyOnlyWithDeferrableAndOKOnlyWithAParentTable) {
    // The callback records each database-and-table pair it is asked about and answers with one
    // column. The database name is set to aux, so the records show it is passed through.
    TfrmForeignKeyEdit dialog;
    QStringList asked;
    dialog.OnGetParentFields = [&asked](QObject*, const QString& db, QStringList& list,
                                        const QString& table) {
        asked << db + QLatin1Char('.') + table;
        list = {table + QStringLiteral("_id")};
    };
    dialog.FDatabaseName = "aux";
    dialog.SetTableNames({"p", "q"});
    dialog.show();
    EXPECT_EQ(Items(dialog.cbOnDelete),
              (QStringList{"", "SET NULL", "SET DEFAULT", "CASCADE", "RESTRICT", "NO ACTION"}));
    EXPECT_EQ(Items(dialog.cbMatch), (QStringList{"", "SIMPLE", "FULL", "PARTIAL"}));
    EXPECT_EQ(Items(dialog.cbDeferrable), (QStringList{"", "DEFERRABLE", "NOT DEFERRABLE"}));
    EXPECT_EQ(Items(dialog.cbInitially),
              (QStringList{"INITIALLY DEFERRED", "INITIALLY IMMEDIATE"}));
    EXPECT_TRUE(dialog.edChildKey->isReadOnly() && dialog.edParentKey->isReadOnly());

    // Before a parent table is chosen, OK and the parent-key button are disabled, while the child
    // key can be picked from the start.
    EXPECT_FALSE(dialog.btnOK->isEnabled());
    EXPECT_FALSE(dialog.btnParentKey->isEnabled());
    EXPECT_TRUE(dialog.btnChildKey->isEnabled());
    Choose(dialog.cbParentTable, "q");
    EXPECT_TRUE(dialog.btnOK->isEnabled());
    EXPECT_TRUE(dialog.btnParentKey->isEnabled());
    // Each table the combo passes through on its way to q asks for its columns. The parent fields
    // hold the last answer.
    EXPECT_EQ(asked, (QStringList{"aux.p", "aux.q"})) << "each choice asks for its columns";
    EXPECT_EQ(dialog.FParentFields, (QStringList{"q_id"}));

    struct Case {
        const char* deferrable;
        bool initially;
    } cases[] = {{"DEFERRABLE", true}, {"NOT DEFERRABLE", false}, {"", false}};
    // Every case starts from DEFERRABLE with INITIALLY DEFERRED and then changes the deferrable
    // choice, so INITIALLY is disabled and its value dropped whenever DEFERRABLE goes.
    for (const Case& c : cases) {
        Choose(dialog.cbDeferrable, "DEFERRABLE");
        Choose(dialog.cbInitially, "INITIALLY DEFERRED");
        Choose(dialog.cbDeferrable, c.deferrable);
        EXPECT_EQ(dialog.cbInitially->isEnabled(), c.initially) << c.deferrable;
        EXPECT_EQ(dialog.lblInitially->isEnabled(), c.initially) << c.deferrable;
        // NOT DEFERRABLE checks at once whatever INITIALLY says: nothing stored without
        // DEFERRABLE.
        EXPECT_EQ(dialog.InitiallyText(), c.initially ? "INITIALLY DEFERRED" : "") << c.deferrable;
    }
}

TEST(ForeignKeyDialog, TheKeysArePickedInOrderAndWrittenAsRawNames) {
    TfrmForeignKeyEdit dialog;
    // The child columns include names that need quoting: one containing a space and one that
    // starts with a bracket.
    dialog.SetChildFields({"a", "[x]", "c d"});
    dialog.OnGetParentFields = [](QObject*, const QString&, QStringList& list, const QString&) {
        list = {"k", "l m", "[n]"};
    };
    dialog.SetTableNames({"p"});
    dialog.show();
    PickKey(dialog.btnChildKey, "Select Child Key", {"c d", "[x]"});
    // The box quotes as needed: a name with a space goes in brackets, and a name starting with "["
    // goes in double quotes. ChildKey returns the raw names in the order they were picked.
    EXPECT_EQ(dialog.edChildKey->text(), "[c d], \"[x]\"");
    EXPECT_EQ(dialog.ChildKey(), (QStringList{"c d", "[x]"}));
    // The picker starts from the key in the box.
    WhenModal<TfrmSelectFields> reopen([](TfrmSelectFields& d) {
        EXPECT_EQ(Items(d.lbSelectedFields), (QStringList{"c d", "[x]"}));
        EXPECT_EQ(Items(d.lbAvailableFields), (QStringList{"a"}));
        Click(d.btnCancel);
    });
    Click(dialog.btnChildKey);
    ASSERT_TRUE(reopen.Done());
    EXPECT_EQ(dialog.edChildKey->text(), "[c d], \"[x]\"") << "Cancel keeps the key";

    Choose(dialog.cbParentTable, "p");
    PickKey(dialog.btnParentKey, "Select Parent Key", {"[n]", "l m"});
    EXPECT_EQ(dialog.ParentKey(), (QStringList{"[n]", "l m"}));
}

// --- the data module's operations ---

class ForeignKeyDesign : public EditorFixture {
protected:
    // Every test starts from a freshly opened fixture file with a new design.
    void SetUp() override {
        EditorFixture::SetUp();
        Reopen();
    }
    // A fresh fixture file as the current connection, and a new design.
    void Reopen() {
        // The parents are p, with an integer key and unique(a, b); q, with no key at all; r, with
        // a two-column primary key; and a table whose name includes brackets. p, r and [w] get one
        // row each for valid children.
        OpenSchema(
            QStringLiteral("create table p(k integer primary key, a text, b text, unique(a, b));"
                           "create table q(x text, y text);"
                           "create table r(m, n, primary key(m, n));"
                           "create table \"[w]\"(v text primary key);"
                           "insert into p values(1, 'a', 'b'); insert into r values(1, 'x');"
                           "insert into \"[w]\" values('v');"));
        NewDesign();
    }
    // A new table's design: three columns.
    void NewDesign() {
        dm->Initialize();
        AddDesignField("c1", "INTEGER");
        AddDesignField("c2", "TEXT");
        AddDesignField("c3", "TEXT");
    }
    // The design created by the data module in the fixture file, as table t; a second
    // connection to the file with foreign keys on.
    std::unique_ptr<testsupport::SQLiteFile> Create() {
        // The second connection turns foreign keys on, because SQLite enforces them only on
        // connections that enable them.
        dm->CreateTable("t", false);
        auto file = std::make_unique<testsupport::SQLiteFile>(fileName);
        file->exec("pragma foreign_keys = on");
        return file;
    }
    // A copy of the fixture file with foreign keys on.
    std::unique_ptr<testsupport::SQLiteFile> Copy() {
        // The counter gives every copy a new file name. Its value is also reused to name the
        // matching aux copy.
        const QString copy = dir.file(QStringLiteral("copy%1.db3").arg(++copies));
        EXPECT_TRUE(QFile::copy(fileName, copy));
        auto file = std::make_unique<testsupport::SQLiteFile>(copy);
        file->exec("pragma foreign_keys = on");
        return file;
    }
    int copies = 0;
};

// A key to try through the dialog. An empty parentKey leaves the picker unused, so the key refers
// to the parent's primary key.
struct TKeyCase {
    const char* what;
    QString parent;
    QStringList childKey;
    QStringList parentKey;
    QString validRow;   // values of (c1, c2, c3)
    QString missingRow; // the same without a parent row
};

TEST_F(ForeignKeyDesign, EveryConfirmedKeyWorksInSQLite) {
    // In the reordered case, c3 maps to b and c2 to a. The valid row ('a', 'b') finds p's row,
    // while ('b', 'a') matches none.
    const TKeyCase cases[] = {
        {"one column", "p", {"c1"}, {"k"}, "1, null, null", "9, null, null"},
        {"two columns", "p", {"c2", "c3"}, {"a", "b"}, "null, 'a', 'b'", "null, 'a', 'z'"},
        {"another order than the index's",
         "p",
         {"c3", "c2"},
         {"b", "a"},
         "null, 'a', 'b'",
         "null, 'b', 'a'"},
        {"the primary key", "r", {"c1", "c2"}, {}, "1, 'x', null", "2, 'x', null"},
        {"a table named [w]", "[w]", {"c3"}, {"v"}, "null, null, 'v'", "null, null, 'w'"},
    };
    for (const TKeyCase& c : cases) {
        // Reopen gives every case an unused file and a design without keys, so the tables created
        // earlier do not clash.
        Reopen();
        WhenModal<TfrmForeignKeyEdit> step([&](TfrmForeignKeyEdit& d) {
            EXPECT_EQ(d.windowTitle(), "Add Foreign Key");
            // The parent tables are offered in sorted order, with [w] before the letters.
            EXPECT_EQ(Items(d.cbParentTable), (QStringList{"[w]", "p", "q", "r"}));
            Type(d.edName, "fk");
            Choose(d.cbParentTable, c.parent);
            PickKey(d.btnChildKey, "Select Child Key", c.childKey);
            if (!c.parentKey.isEmpty())
                PickKey(d.btnParentKey, "Select Parent Key", c.parentKey);
            Choose(d.cbOnDelete, "CASCADE");
            Click(d.btnOK);
            EXPECT_FALSE(d.isVisible()) << c.what;
        });
        editors->AddForeignKey("t");
        ASSERT_TRUE(step.Done()) << c.what;
        EXPECT_EQ(dm->tblForeignKeys->RecordCount(), 1) << c.what;
        EXPECT_EQ(dm->tblForeignKeys->FieldByName("Parent Table")->AsString(), c.parent);
        EXPECT_EQ(dm->tblForeignKeys->FieldByName("On Delete")->AsString(), "CASCADE");
        EXPECT_TRUE(dm->FTableDesignModified && dm->FFieldsModified);

        auto file = Create();
        // After creation, the file must report no foreign key violations. The valid row must then
        // insert and the row without a parent must fail.
        EXPECT_EQ(RunSQL(file->handle(), "pragma foreign_key_check"), "") << c.what;
        EXPECT_EQ(RunSQL(file->handle(), "insert into t values(" + c.validRow + ")"), "") << c.what;
        EXPECT_EQ(RunSQL(file->handle(), "insert into t values(" + c.missingRow + ")"),
                  "FOREIGN KEY constraint failed")
            << c.what;
    }
}

TEST_F(ForeignKeyDesign, KeysSQLiteCannotUseAreRefusedAtOK) {
    const struct {
        const char* what;
        QString parent;
        QStringList childKey;
        QStringList parentKey;
        QString message;
    } cases[] = {
        {"no child key", "p", {}, {"k"}, "A foreign key needs a child key."},
        {"keys of different widths",
         "p",
         {"c1", "c2"},
         {"k"},
         "The child key has 2 fields and the parent key 1: both keys need the same number of "
         "fields."},
        {"no key on the column",
         "q",
         {"c2"},
         {"x"},
         "q (x) has no primary key or unique index on these fields with the fields' own "
         "collations.\nEvery change to the table would fail with \"foreign key mismatch\"."},
        {"a part of a key", "p", {"c2"}, {"a"}, "p (a) has no primary key or unique index"},
        {"the implicit key of a table without one",
         "q",
         {"c2"},
         {},
         "Without a parent key, the foreign key refers to the primary key of q, which has none "
         "with as many fields as the child key."},
        {"the implicit key, narrower", "r", {"c1"}, {}, "Without a parent key"},
    };
    for (const auto& c : cases) {
        const QStringList before = AllDesignRows();
        // The mrOk answer is queued before the dialog opens, because the refusal message shows
        // while it is modal.
        prompter.AnswerMessage(mrOk);
        const int calls = int(prompter.Calls().size());
        WhenModal<TfrmForeignKeyEdit> step([&](TfrmForeignKeyEdit& d) {
            Choose(d.cbParentTable, c.parent);
            if (!c.childKey.isEmpty())
                PickKey(d.btnChildKey, "Select Child Key", c.childKey);
            if (!c.parentKey.isEmpty())
                PickKey(d.btnParentKey, "Select Parent Key", c.parentKey);
            Click(d.btnOK);
            EXPECT_TRUE(d.isVisible()) << c.what;
            ASSERT_EQ(prompter.Calls().size(), calls + 1) << c.what;
            EXPECT_TRUE(prompter.Calls().last().Text.startsWith(c.message))
                << prompter.Calls().last().Text.toStdString();
            Click(d.btnCancel);
        });
        editors->AddForeignKey("t");
        ASSERT_TRUE(step.Done()) << c.what;
        // A refused key adds no row and sets neither modified flag.
        EXPECT_EQ(AllDesignRows(), before) << c.what;
        EXPECT_FALSE(dm->FTableDesignModified || dm->FFieldsModified) << c.what;
    }
    // What was refused is what SQLite refuses at every write.
    auto file = Copy();
    file->exec("create table t2(c2 text references q(x))");
    EXPECT_EQ(RunSQL(file->handle(), "insert into t2 values('a')"),
              "foreign key mismatch - \"t2\" referencing \"q\"");
}

TEST_F(ForeignKeyDesign, ADeferredKeyIsCheckedAtCommitAndInitiallyOnlyWithDeferrable) {
    for (const char* deferrable : {"DEFERRABLE", "NOT DEFERRABLE"}) {
        Reopen();
        WhenModal<TfrmForeignKeyEdit> step([&](TfrmForeignKeyEdit& d) {
            Choose(d.cbParentTable, "p");
            PickKey(d.btnChildKey, "Select Child Key", {"c1"});
            Choose(d.cbDeferrable, "DEFERRABLE");
            Choose(d.cbInitially, "INITIALLY DEFERRED");
            Choose(d.cbDeferrable, deferrable);
            Click(d.btnOK);
        });
        editors->AddForeignKey("t");
        ASSERT_TRUE(step.Done());
        // Only DEFERRABLE keeps INITIALLY DEFERRED. With NOT DEFERRABLE the stored Initially is
        // empty, although it was chosen earlier.
        const bool deferred = QString(deferrable) == "DEFERRABLE";
        EXPECT_EQ(Rows("ForeignKeys"),
                  (QStringList{QStringLiteral("|p|c1|||||%1|%2")
                                   .arg(deferrable, deferred ? "INITIALLY DEFERRED" : "")}));
        auto file = Create();
        // Inside a transaction, a deferred key lets the bad insert pass and fails at commit, while
        // an immediate key fails at the insert. The rollback ends whatever transaction is left,
        // and its result is ignored.
        file->exec("begin");
        EXPECT_EQ(RunSQL(file->handle(), "insert into t(c1) values(9)"),
                  deferred ? "" : "FOREIGN KEY constraint failed")
            << deferrable;
        EXPECT_EQ(RunSQL(file->handle(), "commit"), deferred ? "FOREIGN KEY constraint failed" : "")
            << deferrable;
        RunSQL(file->handle(), "rollback");
    }
}

TEST_F(ForeignKeyDesign, ModifyingFillsTheDialogFromTheRowAndCancelChangesNothing) {
    // A complete key row is written directly into the design table for the dialog to fill from.
    TQNTable* t = dm->tblForeignKeys;
    t->Append();
    for (const auto& [column, value] : {std::pair{"Name", "fk"},
                                        {"Parent Table", "p"},
                                        {"Child Key", "c2, c3"},
                                        {"Parent Key", "a, b"},
                                        {"On Delete", "SET NULL"},
                                        {"On Update", "CASCADE"},
                                        {"Match", "FULL"},
                                        {"Deferrable", "DEFERRABLE"},
                                        {"Initially", "INITIALLY IMMEDIATE"}})
        t->FieldByName(column)->SetAsString(value);
    t->Post();
    const QStringList before = AllDesignRows();
    WhenModal<TfrmForeignKeyEdit> cancel([](TfrmForeignKeyEdit& d) {
        EXPECT_EQ(d.windowTitle(), "Modify Foreign Key");
        EXPECT_EQ(d.edName->text(), "fk");
        EXPECT_EQ(d.cbParentTable->currentText(), "p");
        EXPECT_EQ(d.edChildKey->text(), "c2, c3");
        EXPECT_EQ(d.edParentKey->text(), "a, b");
        EXPECT_EQ(d.cbOnDelete->currentText(), "SET NULL");
        EXPECT_EQ(d.cbOnUpdate->currentText(), "CASCADE");
        EXPECT_EQ(d.cbMatch->currentText(), "FULL");
        EXPECT_EQ(d.cbDeferrable->currentText(), "DEFERRABLE");
        EXPECT_EQ(d.cbInitially->currentText(), "INITIALLY IMMEDIATE");
        EXPECT_TRUE(d.cbInitially->isEnabled());
        // The parent fields for p are its three columns, without the rowid.
        EXPECT_EQ(d.FParentFields, (QStringList{"k", "a", "b"})) << "columns only, no rowid";
        Choose(d.cbOnDelete, "RESTRICT");
        Click(d.btnCancel);
    });
    editors->ModifyForeignKey("t");
    ASSERT_TRUE(cancel.Done());
    EXPECT_EQ(AllDesignRows(), before);
    EXPECT_FALSE(dm->FTableDesignModified || dm->FFieldsModified);

    // Clearing Deferrable also drops INITIALLY IMMEDIATE from the saved row, as the last two
    // fields of the expected row show.
    WhenModal<TfrmForeignKeyEdit> modify([](TfrmForeignKeyEdit& d) {
        Choose(d.cbOnDelete, "RESTRICT");
        Choose(d.cbDeferrable, "");
        Click(d.btnOK);
    });
    editors->ModifyForeignKey("t");
    ASSERT_TRUE(modify.Done());
    EXPECT_EQ(Rows("ForeignKeys"), (QStringList{"fk|p|c2, c3|a, b|RESTRICT|CASCADE|FULL||"}));
    EXPECT_EQ(dm->tblForeignKeys->RecordCount(), 1) << "edited, not added";
    EXPECT_TRUE(dm->FTableDesignModified && dm->FFieldsModified);
}

TEST_F(ForeignKeyDesign, TheParentFieldsAreTheColumnsAsSQLiteNamesThem) {
    // The list starts with a stale entry to show it is replaced. For a missing table it comes back
    // empty.
    QStringList list{"stale"};
    dm->GetParentFields(nullptr, QString(), list, "p");
    EXPECT_EQ(list, (QStringList{"k", "a", "b"})) << "no rowid";
    dm->GetParentFields(nullptr, "main", list, "[w]");
    EXPECT_EQ(list, (QStringList{"v"}));
    dm->GetParentFields(nullptr, QString(), list, "w");
    EXPECT_EQ(list, QStringList()) << "no table w";
}

// The parent of a key lives in the child's database: an attached one, or temp for a
// temporary table.
TEST_F(ForeignKeyDesign, AnAttachedOrTemporaryDesignRefersToItsOwnDatabase) {
    // The aux file holds ap with row 5. The temporary table tp exists only on the editor's
    // connection.
    const QString auxFile = dir.file("aux.db3");
    testsupport::createDatabase(auxFile, "create table ap(k integer primary key);"
                                         "insert into ap values(5);");
    database->ExecuteStatement("attach " + QuotedSQLStr(auxFile) + " as aux");
    database->ExecuteStatement("create temp table tp(k integer primary key)");
    struct Case {
        const char* what;
        QString name;
        bool temporary;
        QString parent;
    } cases[] = {{"attached", "aux.t", false, "ap"}, {"temporary", "t", true, "tp"}};
    for (const Case& c : cases) {
        NewDesign();
        WhenModal<TfrmForeignKeyEdit> step([&](TfrmForeignKeyEdit& d) {
            // Only the tables of the child's own database are offered as parents.
            EXPECT_EQ(Items(d.cbParentTable), QStringList{c.parent}) << c.what;
            Choose(d.cbParentTable, c.parent);
            PickKey(d.btnChildKey, "Select Child Key", {"c1"});
            PickKey(d.btnParentKey, "Select Parent Key", {"k"});
            Click(d.btnOK);
            EXPECT_FALSE(d.isVisible()) << c.what;
        });
        editors->AddForeignKey(c.name, c.temporary);
        ASSERT_TRUE(step.Done());
        // The test connection needs its own attachment and its own temp parent with row 5, because
        // both belong to a connection, not to the file.
        auto file = Copy();
        const QString auxCopy = dir.file(QStringLiteral("aux%1.db3").arg(copies));
        ASSERT_TRUE(QFile::copy(auxFile, auxCopy));
        file->exec("attach " + QuotedSQLStr(auxCopy) +
                   " as aux;"
                   "create temp table tp(k integer primary key); insert into tp values(5);");
        ASSERT_EQ(RunSQL(file->handle(), DesignSQL(*dm, c.name, c.temporary)), "") << c.what;
        // Parent 5 exists in the attached or temporary table, and 6 does not.
        EXPECT_EQ(RunSQL(file->handle(), "insert into t(c1) values(5)"), "") << c.what;
        EXPECT_EQ(RunSQL(file->handle(), "insert into t(c1) values(6)"),
                  "FOREIGN KEY constraint failed")
            << c.what;
    }
}

} // namespace
