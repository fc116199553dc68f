// The column editor driven through its widgets, and the data module's EditField over real
// schemas: what a confirmed column becomes in SQLite, and the columns it refuses.

#include "EditorTestSupport.h"

#include "designers/widgets/FFieldEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using designtest::DesignSQL;
using designtest::EditorFixture;
using designtest::RunSQL;
using designtest::WhenModal;

// Clicks at the widget's centre, so the press and release land on the widget itself and go through
// its normal mouse handling, as a user's click would.
void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Replaces a box's text as a user does: select all, type.
void Type(QLineEdit* box, const QString& text) {
    // Focus comes first so the key events reach this box. Select-all then Delete clears the old
    // text, so an empty text leaves the box empty. Typing key by key lets the dialog react to
    // every edit as it would for a user.
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// Works only for an editable combo: a non-editable QComboBox has no line edit to type into.
void Type(QComboBox* combo, const QString& text) {
    Type(combo->lineEdit(), text);
}

// Collects the item texts in index order, so a comparison with an expected list checks the order
// too.
QStringList Items(QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// --- the dialog's rules ---

class FieldDialog : public ::testing::Test {
protected:
    // Each test gets a fresh dialog wired to the scripted prompter. Messages the dialog shows go
    // to the prompter: answers are queued with AnswerMessage and each message is recorded in
    // Calls.
    void SetUp() override {
        dialog = std::make_unique<TfrmFieldEdit>();
        dialog->SetPrompter(&prompter);
    }
    TScriptedPrompter prompter;
    std::unique_ptr<TfrmFieldEdit> dialog;
};

// With a name present, the size box decides OK. Empty, blank and digits with surrounding spaces
// pass. A sign, letters, a decimal point or an exponent disable OK.
TEST_F(FieldDialog, OKNeedsANameAndASizeThatIsAWholeNumber) {
    dialog->show();
    EXPECT_FALSE(dialog->btnOK->isEnabled()) << "no name";
    Type(dialog->edName, "a");
    EXPECT_TRUE(dialog->btnOK->isEnabled());
    struct Case {
        const char* size;
        bool ok;
    } cases[] = {{"20", true},  {"0", true},    {" 7 ", true},  {"   ", true}, {"", true},
                 {"-1", false}, {"abc", false}, {"1.5", false}, {"2e3", false}};
    // All cases share one dialog. Each Type clears the previous text first, so every case is
    // judged on its own size alone.
    for (const Case& c : cases) {
        Type(dialog->edSize, c.size);
        EXPECT_EQ(dialog->btnOK->isEnabled(), c.ok) << c.size;
    }
    // Precision is not checked here.
    Type(dialog->edSize, "10");
    // A precision that is not a number leaves OK enabled, while emptying the name disables it
    // again even with a valid size.
    Type(dialog->edPrecision, "x");
    EXPECT_TRUE(dialog->btnOK->isEnabled());
    Type(dialog->edName, "");
    EXPECT_FALSE(dialog->btnOK->isEnabled());
}

// The conflict list starts with an empty item for no clause, followed by SQLite's five conflict
// resolutions. It and its label are enabled only while Not Null is checked, and a second click on
// Not Null disables them again.
TEST_F(FieldDialog, TheConflictClauseOnlyWithNotNull) {
    dialog->show();
    EXPECT_EQ(Items(dialog->cbNotNullConflict),
              (QStringList{"", "ROLLBACK", "ABORT", "FAIL", "IGNORE", "REPLACE"}));
    EXPECT_FALSE(dialog->cbNotNullConflict->isEnabled());
    EXPECT_FALSE(dialog->lblNotNullConflict->isEnabled());
    Click(dialog->cbNotNull);
    EXPECT_TRUE(dialog->cbNotNullConflict->isEnabled());
    EXPECT_TRUE(dialog->lblNotNullConflict->isEnabled());
    Click(dialog->cbNotNull);
    EXPECT_FALSE(dialog->cbNotNullConflict->isEnabled());
}

// FIsReferenced is set before show, and the hide/show pair with false shows the state is applied
// each time the dialog is shown. While referenced, the name box is locked, with the hint on both
// the box and its label.
TEST_F(FieldDialog, AReferencedColumnKeepsItsName) {
    const QString hint = "Current field cannot be renamed due to external references.";
    dialog->edName->setText("a");
    dialog->FIsReferenced = true;
    dialog->show();
    EXPECT_FALSE(dialog->edName->isEnabled());
    EXPECT_EQ(dialog->edName->toolTip(), hint);
    EXPECT_EQ(dialog->lblName->toolTip(), hint);
    EXPECT_TRUE(dialog->btnOK->isEnabled()) << "the other values still change";
    dialog->hide();
    dialog->FIsReferenced = false;
    dialog->show();
    EXPECT_TRUE(dialog->edName->isEnabled());
    EXPECT_EQ(dialog->edName->toolTip(), "");
}

// Every label takes the width of the precision label, and the name and default boxes start at the
// same x.
TEST_F(FieldDialog, TheLabelsShareOneWidth) {
    dialog->show();
    const int width = dialog->lblPrecision->width();
    for (QLabel* label : {dialog->lblName, dialog->lblType, dialog->lblCollate, dialog->lblNotNull,
                          dialog->lblDefault})
        EXPECT_EQ(label->width(), width) << label->text().toStdString();
    EXPECT_EQ(dialog->edName->x(), dialog->edDefault->x());
}

// A default and a collation go into the table's statement as typed: only one expression (one
// name) gets past OK.
TEST_F(FieldDialog, TheDefaultMustBeOneExpressionAndTheCollationOneName) {
    // Each case pairs a default with a collation. refusal holds the start of the expected message,
    // and null means OK closes the dialog.
    struct Case {
        const char* defaultValue;
        const char* collate;
        const char* refusal; // the message's start; null: accepted
    } cases[] = {
        {"-1", "", nullptr},
        {"'a,b'", "NOCASE", nullptr},
        {"date('now')", "", nullptr},
        {"(1) + 2", "[my coll]", nullptr},
        {"   ", "", nullptr},
        {"1 /* one */", "", nullptr},
        {"CURRENT_TIMESTAMP", "", nullptr},
        {"0 NOT NULL", "",
         "The default must be one value, or an expression in parentheses: 0 NOT NULL"},
        {"0), x TEXT DEFAULT (1", "", "The default has a \")\" without \"(\"."},
        {"1, 2", "", "The default must be one expression: it has a \",\" outside parentheses."},
        {"1; drop table t", "", "The default must be one expression: it has a \";\""},
        {"(1", "", "The default has a \"(\" without \")\"."},
        {"'abc", "", "The default has a quote or \"[\" that is not closed."},
        {"1 -- one", "", "The default ends inside a comment or a quote."},
        {"1 /* one", "", "The default ends inside a comment or a quote."},
        {"1", "NOCASE, x TEXT", "The collation must be one name: NOCASE, x TEXT"},
        {"1", "no case", "The collation must be one name"},
    };
    // A new dialog per case, so no text or refusal left over from one case reaches the next.
    for (const Case& c : cases) {
        dialog = std::make_unique<TfrmFieldEdit>();
        dialog->SetPrompter(&prompter);
        dialog->show();
        Type(dialog->edName, "a");
        Type(dialog->edDefault, QString::fromUtf8(c.defaultValue));
        Type(dialog->cbCollate, QString::fromUtf8(c.collate));
        // The prompt count is taken before OK, so a refusal must add exactly one message.
        const int calls = int(prompter.Calls().size());
        // The mrOk answer is queued before OK is clicked, because the refusal's message appears
        // during the click.
        if (c.refusal)
            prompter.AnswerMessage(mrOk);
        Click(dialog->btnOK);
        // The dialog stays visible only when OK was refused.
        EXPECT_EQ(dialog->isVisible(), c.refusal != nullptr) << c.defaultValue;
        if (c.refusal) {
            ASSERT_EQ(prompter.Calls().size(), calls + 1) << c.defaultValue;
            EXPECT_TRUE(prompter.Calls().last().Text.startsWith(QString::fromUtf8(c.refusal)))
                << prompter.Calls().last().Text.toStdString();
        } else {
            EXPECT_EQ(prompter.Calls().size(), calls) << c.defaultValue;
        }
    }
}

// --- the data module's EditField ---

class FieldDesign : public EditorFixture {
protected:
    // The design of p as the Design page fills it from the file.
    void OpenParent() {
        // Table p has a unique index on a, and c refers to p(a), so another table refers to column
        // a but not to b. The existing row gives the table data.
        OpenSchema(QStringLiteral("create table p(id integer primary key, a text, b text);"
                                  "create unique index pa on p(a collate binary);"
                                  "create table c(x references p(a));"
                                  "insert into p values(1, 'a', 'b');"),
                   QStringLiteral("p"));
        AddDesignField("id", "INTEGER", QString(), 0);
        AddDesignField("a", "TEXT", QString(), 1);
        AddDesignField("b", "TEXT", QString(), 2);
        AddDesignIndex(QString(), "Primary", {{"id"}});
        AddDesignIndex("pa", "Unique", {{"a", "BINARY"}});
        // Both flags are cleared after the design rows are added, so a test sees only what its own
        // edit sets.
        dm->FTableDesignModified = dm->FFieldsModified = false;
    }
    // Joins one Fields row with "|", nulls as empty. The order is Name, DeclaredType, Type, Size,
    // Precision, Default, Collate, Not Null, conflict, Position. For example,
    // "b|TEXT(5)|TEXT|5||||0||3".
    QString FieldRow(const QString& name) {
        return dm->memDB->GetStringValue(
            QStringLiteral("select Name || '|' || DeclaredType || '|' || Type || '|' || "
                           "coalesce(Size, '') || '|' || coalesce(Precision, '') || '|' || "
                           "coalesce(DefaultValue, '') || '|' || coalesce(\"Collate\", '') || "
                           "'|' || \"Not Null\" || '|' || coalesce(\"Not Null On Conflict\", '') "
                           "|| '|' || Position from Fields where Name = ") +
            QuotedSQLStr(name));
    }
};

TEST_F(FieldDesign, ANewColumnTakesTheDialogsValuesAndTheNextPosition) {
    OpenSchema(QStringLiteral("create table other(z);"));
    AddDesignField("a", "TEXT");
    AddDesignField("b", "TEXT");
    // Moves exchange positions: the last row need not hold the largest.
    dm->tblFields->First();
    dm->tblFields->Edit();
    dm->tblFields->FieldByName("Position")->SetAsLargeInt(5);
    dm->tblFields->Post();
    // WhenModal runs the lambda once the dialog is shown modally. It checks the new-field defaults
    // and then fills every box.
    WhenModal<TfrmFieldEdit> step([](TfrmFieldEdit& d) {
        EXPECT_EQ(d.windowTitle(), "New field");
        EXPECT_EQ(d.cbType->currentText(), "CHAR");
        QStringList types = Items(d.cbType);
        EXPECT_TRUE(types.contains("GUID") && types.contains("DOUBLE PRECISION"))
            << "the connection's types";
        // The offered types must already be sorted without regard to letter case.
        QStringList sorted = types;
        sorted.sort(Qt::CaseInsensitive);
        EXPECT_EQ(types, sorted);
        EXPECT_EQ(Items(d.cbCollate).value(0), "") << "an empty item first";
        EXPECT_TRUE(Items(d.cbCollate).contains("NOCASE")) << "then the connection's";
        EXPECT_TRUE(d.edName->isEnabled());
        Type(d.edName, "c d");
        Type(d.cbType, "NUMERIC");
        Type(d.edSize, "10");
        Type(d.edPrecision, "2");
        Type(d.edDefault, "-1");
        Type(d.cbCollate, "NOCASE");
        Click(d.cbNotNull);
        // Down from the empty first item selects the next item, ROLLBACK.
        d.cbNotNullConflict->setFocus();
        QTest::keyClick(d.cbNotNullConflict, Qt::Key_Down);
        Click(d.btnOK);
    });
    editors->EditField(true);
    ASSERT_TRUE(step.Done());
    // Type NUMERIC with size 10 and precision 2 gives the declared type NUMERIC(10, 2). Not Null
    // is stored as 1 with ROLLBACK as its conflict clause, and the position is 6 (5 + 1).
    EXPECT_EQ(FieldRow("c d"), "c d|NUMERIC(10, 2)|NUMERIC|10|2|-1|NOCASE|1|ROLLBACK|6");
    EXPECT_TRUE(dm->FTableDesignModified && dm->FFieldsModified);

    // The design is created in a new file. Inserting only a shows that the default -1 reaches the
    // column "c d", whose name contains a space.
    testsupport::SQLiteFile file(dir.file("t.db3"));
    ASSERT_EQ(RunSQL(file.handle(), DesignSQL(*dm, "t")), "");
    file.exec("insert into t(a) values('x')");
    EXPECT_EQ(file.query("select \"c d\" from t"), (QStringList{"-1"}));
}

// A size or precision of 0 adds no parentheses: NUMERIC with 0 and 0 stays NUMERIC.
TEST_F(FieldDesign, TheDeclaredTypeFromSizeAndPrecision) {
    OpenSchema(QStringLiteral("create table other(z);"));
    struct Case {
        const char* type;
        const char* size;
        const char* precision;
        const char* declared;
    } cases[] = {
        {"VARCHAR", "20", "", "VARCHAR(20)"},
        {"NUMERIC", "10", "2", "NUMERIC(10, 2)"},
        {"NUMERIC", "0", "0", "NUMERIC"},
        {"TEXT", "", "", "TEXT"},
    };
    for (const Case& c : cases) {
        // The design is reset for each case, so the confirmed column is the only row and takes
        // Position 1.
        dm->Initialize();
        WhenModal<TfrmFieldEdit> step([&](TfrmFieldEdit& d) {
            Type(d.edName, "f");
            Type(d.cbType, c.type);
            Type(d.edSize, c.size);
            Type(d.edPrecision, c.precision);
            // A blank default must be stored as no default.
            Type(d.edDefault, "  ");
            Click(d.btnOK);
        });
        editors->EditField(true);
        ASSERT_TRUE(step.Done());
        EXPECT_EQ(dm->memDB->GetStringValue("select DefaultValue from Fields"), "")
            << "a blank default is none";
        EXPECT_EQ(dm->memDB->GetStringValue("select DeclaredType from Fields"), c.declared)
            << c.type << c.size << c.precision;
        EXPECT_EQ(dm->memDB->GetStringValue("select Position from Fields"), "1")
            << "the first column";
    }
}

TEST_F(FieldDesign, ModifyingFillsTheDialogAndUncheckingNotNullDropsTheClause) {
    OpenParent();
    // Column b gets Not Null, a conflict clause and a size before the dialog opens, so the dialog
    // must show them.
    dm->tblFields->Locate("Name", Variant("b"), {});
    dm->tblFields->Edit();
    dm->tblFields->FieldByName("Not Null")->SetAsBoolean(true);
    dm->tblFields->FieldByName("Not Null On Conflict")->SetAsString("IGNORE");
    dm->tblFields->FieldByName("Size")->SetAsString("5");
    dm->tblFields->Post();
    WhenModal<TfrmFieldEdit> step([](TfrmFieldEdit& d) {
        EXPECT_EQ(d.windowTitle(), "Modify field");
        EXPECT_EQ(d.edName->text(), "b");
        EXPECT_EQ(d.cbType->currentText(), "TEXT");
        EXPECT_EQ(d.edSize->text(), "5");
        EXPECT_TRUE(d.cbNotNull->isChecked());
        EXPECT_EQ(d.cbNotNullConflict->currentText(), "IGNORE");
        EXPECT_TRUE(d.edName->isEnabled()) << "no other table refers to b";
        Click(d.cbNotNull);
        Click(d.btnOK);
    });
    editors->EditField(false);
    ASSERT_TRUE(step.Done());
    // Unchecking Not Null stores 0 and also clears the conflict clause. The size stays in the
    // declared type, TEXT(5), and the column keeps its position.
    EXPECT_EQ(FieldRow("b"), "b|TEXT(5)|TEXT|5||||0||3");
    // Still three rows: modifying edits the row in place and adds none.
    EXPECT_EQ(dm->tblFields->RecordCount(), 3);
    EXPECT_TRUE(dm->FTableDesignModified && dm->FFieldsModified);
}

// Escape closes the dialog like Cancel, both for a new field and for a modified one. The rows and
// both modified flags stay as they were.
TEST_F(FieldDesign, CancelChangesNothing) {
    OpenParent();
    dm->tblFields->Locate("Name", Variant("b"), {});
    const QStringList before = AllDesignRows();
    for (const bool newField : {true, false}) {
        WhenModal<TfrmFieldEdit> step([](TfrmFieldEdit& d) {
            Type(d.edName, "z");
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        editors->EditField(newField);
        ASSERT_TRUE(step.Done());
        EXPECT_EQ(AllDesignRows(), before);
        EXPECT_FALSE(dm->FTableDesignModified || dm->FFieldsModified);
    }
}

// Column a is named by c's foreign key, so its name box is locked while modifying it.
TEST_F(FieldDesign, AColumnAnotherTableRefersToCannotBeRenamed) {
    OpenParent();
    dm->tblFields->Locate("Name", Variant("a"), {});
    WhenModal<TfrmFieldEdit> step([](TfrmFieldEdit& d) {
        EXPECT_FALSE(d.edName->isEnabled());
        EXPECT_EQ(d.edName->toolTip(),
                  "Current field cannot be renamed due to external references.");
        Click(d.btnCancel);
    });
    editors->EditField(false);
    ASSERT_TRUE(step.Done());
}

// SQLite folds ASCII letters only: "a" and "A" are one column, "Ä" and "ä" two.
TEST_F(FieldDesign, NamesClashAsSQLiteComparesThem) {
    // The design holds "a" and "ä". "A" clashes with "a", while "Ä" is accepted beside "ä".
    OpenSchema(QStringLiteral("create table other(z);"));
    AddDesignField("a", "TEXT");
    AddDesignField(QString::fromUtf8("ä"), "TEXT");
    struct Case {
        QString name;
        bool accepted;
    } cases[] = {{"A", false}, {QString::fromUtf8("Ä"), true}, {"b", true}};
    for (const Case& c : cases) {
        const QStringList before = AllDesignRows();
        // The OK answer for the clash message is queued before the dialog opens, because the
        // message shows while the dialog is modal.
        if (!c.accepted)
            prompter.AnswerMessage(mrOk);
        const int calls = int(prompter.Calls().size());
        // The checks sit inside the lambda, right after OK, because the dialog only stays open
        // when it refuses.
        WhenModal<TfrmFieldEdit> step([&](TfrmFieldEdit& d) {
            Type(d.edName, c.name);
            Click(d.btnOK);
            EXPECT_EQ(d.isVisible(), !c.accepted) << c.name.toStdString();
            if (!c.accepted) {
                ASSERT_EQ(prompter.Calls().size(), calls + 1);
                EXPECT_EQ(prompter.Calls().last().Text,
                          "The table design already has a field named a.");
            }
        });
        editors->EditField(true);
        ASSERT_TRUE(step.Done());
        if (!c.accepted)
            EXPECT_EQ(AllDesignRows(), before);
    }
    // SQLite itself creates all four columns, which confirms that it treats "ä" and "Ä" as
    // different names.
    testsupport::SQLiteFile file(dir.file("t.db3"));
    EXPECT_EQ(RunSQL(file.handle(), DesignSQL(*dm, "t")), "");
    EXPECT_EQ(file.query("select name from pragma_table_info('t')"),
              (QStringList{"a", QString::fromUtf8("ä"), QString::fromUtf8("Ä"), "b"}));

    // A column keeps its own name in another letter case.
    dm->tblFields->Locate("Name", Variant("a"), {});
    // Renaming a to A changes only its letter case and is not a clash with the column itself. The
    // column keeps its place in the order.
    WhenModal<TfrmFieldEdit> step([](TfrmFieldEdit& d) {
        Type(d.edName, "A");
        Click(d.btnOK);
        EXPECT_FALSE(d.isVisible());
    });
    editors->EditField(false);
    ASSERT_TRUE(step.Done());
    EXPECT_EQ(dm->memDB->GetStringValue("select group_concat(Name, ',') from Fields"),
              QString::fromUtf8("A,ä,Ä,b"));
}

// A child that refers to a unique key of the design compares with the key's collation: the
// column's collation may not leave it.
TEST_F(FieldDesign, ACollationChangeAChildNeedsIsRefused) {
    // Column a is referred to by c through the unique index pa, which uses BINARY. Giving a the
    // collation NOCASE would leave no key that matches.
    OpenParent();
    dm->tblFields->Locate("Name", Variant("a"), {});
    const QStringList before = AllDesignRows();
    // The queued answer closes the refusal message. Cancel then leaves the design unchanged.
    prompter.AnswerMessage(mrOk);
    WhenModal<TfrmFieldEdit> step([this](TfrmFieldEdit& d) {
        Type(d.cbCollate, "NOCASE");
        Click(d.btnOK);
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(prompter.Calls().size(), 1);
        EXPECT_TRUE(prompter.Calls()[0].Text.startsWith("The foreign key of c (x) refers to p (a)"))
            << prompter.Calls()[0].Text.toStdString();
        Click(d.btnCancel);
    });
    editors->EditField(false);
    ASSERT_TRUE(step.Done());
    EXPECT_EQ(AllDesignRows(), before);
    EXPECT_FALSE(dm->FFieldsModified);
    // What was refused is what SQLite answers with "foreign key mismatch".
    testsupport::SQLiteFile file(fileName);
    file.exec("create table p2(a text collate nocase); create unique index p2a on p2(a collate "
              "binary); create table c2(x references p2(a));");
    EXPECT_EQ(RunSQL(file.handle(), "pragma foreign_key_check(c2)"),
              "foreign key mismatch - \"c2\" referencing \"p2\"");
}

} // namespace

namespace {

// A rename reaches every part of the design that names the column: a change of letter case
// too, and the parent key of the table's own foreign key.
TEST_F(FieldDesign, ARenameTravelsThroughTheDesign) {
    // Column "[a]" differs from a, and its brackets are part of its name. It must survive the
    // rename of a untouched everywhere.
    OpenSchema(QStringLiteral("create table other(z);"));
    AddDesignField("id", "INTEGER");
    AddDesignField("a", "TEXT");
    AddDesignField("[a]", "TEXT");
    AddDesignIndex("ia", QString(), {"a", "[a]"});
    AddDesignUnique("a, \"[a]\"");
    AddDesignForeignKey("t", "a", "a");
    AddDesignForeignKey("other", "a", "z");
    AddDesignTrigger(dm->tblTableTriggers, "tr",
                     "CREATE TRIGGER tr AFTER UPDATE OF a ON [%s] BEGIN select 1; END");
    dm->tblFields->Locate("Name", Variant("a"), {});
    WhenModal<TfrmFieldEdit> step([](TfrmFieldEdit& d) {
        Type(d.edName, "A");
        Click(d.btnOK);
    });
    editors->EditField(false, "t");
    ASSERT_TRUE(step.Done());
    // In the index, only the field named exactly a is renamed, and "[a]" keeps its name.
    EXPECT_EQ(Rows("IndexFields"), (QStringList{"ia|A|||0", "ia|[a]|||0"}));
    // The unique constraint's text gets A in place of a, while the quoted "[a]" is unchanged.
    EXPECT_EQ(Rows("UniqueConstraints"), (QStringList{"|A, \"[a]\"|"}));
    // The key to t itself changes both its child and its parent column. The key to other changes
    // only its child column.
    EXPECT_EQ(dm->memDB->GetStringValue("select group_concat(\"Child Key\" || '>' || "
                                        "\"Parent Key\", ';') from ForeignKeys"),
              "A>A;A>z")
        << "the parent key only where the parent is the table itself";
    // The trigger's SQL is parsed back to read its UPDATE OF column list.
    TTriggerRec trigger;
    GetTriggerRec(dm->memDB->GetStringValue("select SQL from TableTriggers"), trigger);
    EXPECT_EQ(trigger.Fields, (QStringList{"A"}));
}

// The table's own key to itself, its parent column renamed, still finds its parent in SQLite.
TEST_F(FieldDesign, ASelfReferenceKeepsItsParentThroughARenameOfTheColumn) {
    // Table s refers to itself: pid names id in the same table, and row 2 points at row 1.
    OpenSchema(QStringLiteral("create table s(id integer primary key, pid integer references "
                              "s(id));"
                              "insert into s values(1, null), (2, 1);"),
               QStringLiteral("s"));
    AddDesignField("id", "INTEGER", QString(), 0);
    AddDesignField("pid", "INTEGER", QString(), 1);
    AddDesignIndex(QString(), "Primary", {{"id"}});
    AddDesignForeignKey("s", "pid", "id");
    dm->tblFields->Locate("Name", Variant("id"), {});
    WhenModal<TfrmFieldEdit> step([](TfrmFieldEdit& d) {
        EXPECT_TRUE(d.edName->isEnabled()) << "no other table refers to id";
        Type(d.edName, "k");
        Click(d.btnOK);
        EXPECT_FALSE(d.isVisible());
    });
    editors->EditField(false, "s");
    ASSERT_TRUE(step.Done());
    EXPECT_EQ(dm->memDB->GetStringValue("select \"Parent Key\" from ForeignKeys"), "k");

    // The rebuild asks for enforcement off: the table refers to itself.
    database->ExecuteStatement("pragma foreign_keys = off");
    dm->RecreateTable("s", false);
    // A second connection with enforcement on checks the result. The data is kept under the new
    // name k, a child of row 2 is accepted and a child of a missing row 9 is refused.
    testsupport::SQLiteFile file(fileName);
    file.exec("pragma foreign_keys = on");
    EXPECT_EQ(RunSQL(file.handle(), "pragma foreign_key_check"), "");
    EXPECT_EQ(file.query("select k, pid from s"), (QStringList{"1|NULL", "2|1"}));
    EXPECT_EQ(RunSQL(file.handle(), "insert into s values(3, 2)"), "");
    EXPECT_EQ(RunSQL(file.handle(), "insert into s values(4, 9)"), "FOREIGN KEY constraint failed");
}

} // namespace
