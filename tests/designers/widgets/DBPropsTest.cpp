// The Database page: the databases of a connection with their files, sizes and counts; the
// pragmas of the selected one, changed through the prompts and applied together; the failure,
// cancel and confirmation paths; the maintenance buttons.

#include "ExtensionTestSupport.h"

#include "designers/widgets/FDBProps.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/ScriptedPrompter.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

using dbtoolstest::DatabaseToolsTest;
using Kind = TScriptedPrompter::TKind;

namespace {

QStringList Rows(TDataSet* dataSet) {
    QStringList rows;
    if (!dataSet->Active())
        return rows;
    // RecNo is saved so the walk below can put the cursor back; a saved value of zero or less is
    // not restored, which leaves the cursor at Eof.
    const int at = dataSet->RecNo();
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
        QStringList values;
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            values << dataSet->Fields()[i]->AsString();
        rows << values.join(QLatin1Char('|'));
    }
    if (at > 0)
        dataSet->SetRecNo(at);
    return rows;
}

// Each test gets a fresh frame on an open connection to main.db3; aux.db3 is only created here and
// is attached only by the tests that need it.
class PropertiesPage : public DatabaseToolsTest {
protected:
    void SetUp() override {
        DatabaseToolsTest::SetUp();
        mainFile = temp.file(QStringLiteral("main.db3"));
        auxFile = temp.file(QStringLiteral("aux.db3"));
        testsupport::createDatabase(
            mainFile, QStringLiteral("create table t1(a); create table t2(b);"
                                     "create view v1 as select * from t1;"
                                     "create index i1 on t1(a);"
                                     "create trigger tr1 after insert on t1 begin select 1; end;"));
        testsupport::createDatabase(auxFile,
                                    QStringLiteral("create table x(a); pragma user_version = 7;"));
        database = std::make_unique<TQNSQLiteDatabase>();
        database->SetFileName(mainFile);
        database->Open();
        // The frame takes the scripted prompter, so every prompt it raises is answered from the
        // queue the tests fill and is recorded in Calls.
        frame = std::make_unique<TfrmDBProps>(prompter);
        frame->Initialize();
    }
    void TearDown() override {
        // The frame is released before the connection it may still point at.
        frame.reset();
        database.reset();
        DatabaseToolsTest::TearDown();
    }
    void Show(TQNSQLiteDatabase* db) {
        frame->FDatabase = db;
        frame->RefreshAll();
    }
    // Focuses the pragma row of that name.
    void Focus(const QString& name) {
        TDataSet* props = frame->tblDBProps;
        // Leaves the cursor on the matching row; when no row matches, the cursor ends at Eof and
        // the test fails without stopping.
        for (props->First(); !props->Eof(); props->Next())
            if (props->FieldByName(QStringLiteral("Name"))->AsString() == name)
                return;
        ADD_FAILURE() << "no pragma " << name.toStdString();
    }
    QString Value(const QString& name) {
        // The cursor is put back so that reading a value does not change which row later edits or
        // reads start from.
        const int at = frame->tblDBProps->RecNo();
        Focus(name);
        const QString value = frame->tblDBProps->FieldByName(QStringLiteral("Value"))->AsString();
        frame->tblDBProps->SetRecNo(at);
        return value;
    }
    bool Modified(const QString& name) {
        const int at = frame->tblDBProps->RecNo();
        Focus(name);
        const bool modified =
            frame->tblDBProps->FieldByName(QStringLiteral("Modified"))->AsBoolean();
        frame->tblDBProps->SetRecNo(at);
        return modified;
    }
    // Edits the pragma through the prompt and waits for the row to be posted.
    void EditTo(const QString& name, const QString& value, bool combo = false) {
        Focus(name);
        // The answer is queued before the edit, which asks for it.
        if (combo)
            prompter.AnswerCombo(value);
        else
            prompter.AnswerText(value);
        frame->EditCurrentPragma();
        // The row is posted after the prompt returns; waiting for dsBrowse keeps the next Focus or
        // read from landing on a row still being edited.
        ASSERT_TRUE(
            testsupport::waitFor([this] { return frame->tblDBProps->State() == dsBrowse; }));
    }
    QString SecondOpinion(const QString& sql) {
        // A separate handle on main.db3, so the result shows what was written to the file and not
        // what the frame's grid holds.
        return testsupport::SQLiteFile(mainFile).scalar(sql);
    }

    QString mainFile, auxFile;
    TScriptedPrompter prompter;
    std::unique_ptr<TQNSQLiteDatabase> database;
    std::unique_ptr<TfrmDBProps> frame;
};

// The counts for main read 2|1|1|1, matching the two tables, view, index and trigger of the
// fixture's schema; aux1 holds only table x, and the in-memory database has a file name but no
// size.
TEST_F(PropertiesPage, ListsMainAndAttachedDatabasesWithFilesSizesAndCounts) {
    database->Attach(auxFile, QStringLiteral("aux1"));
    database->Attach(QStringLiteral(":memory:"), QStringLiteral("mem"));
    Show(database.get());
    const QString mainSize = QString::number(QFileInfo(mainFile).size());
    const QString auxSize = QString::number(QFileInfo(auxFile).size());
    // temp is not listed while it is unused.
    EXPECT_EQ(
        Rows(frame->tblDatabases),
        (QStringList{"main|" + mainFile + "|" + mainSize + "|2|1|1|1",
                     "aux1|" + auxFile + "|" + auxSize + "|1|0|0|0", "mem|:memory:||0|0|0|0"}));
    EXPECT_EQ(frame->lblStatus->text(), QStringLiteral("Status for [main] database: Connected"));
    EXPECT_EQ(frame->gbProperties->title(), QStringLiteral("Properties for database [main]"));
    EXPECT_EQ(frame->tblDBProps->RecordCount(), database->GetPragmaCount());

    // temp in use: counted from its own schema table, without a file.
    database->Execute(QStringLiteral("create temp table scratch(a)"));
    database->Execute(QStringLiteral("create temp view scratch_view as select 1"));
    // Only the database list is refreshed; temp now appears as the second row, after main.
    frame->RefreshDatabases();
    const QStringList rows = Rows(frame->tblDatabases);
    ASSERT_EQ(rows.size(), 4);
    // Empty file and size fields, then one table and one view.
    EXPECT_EQ(rows[1], QStringLiteral("temp|||1|1|0|0"));
}

TEST_F(PropertiesPage, SelectingAnotherDatabaseReadsItsPragmas) {
    database->Attach(auxFile, QStringLiteral("aux1"));
    Show(database.get());
    EXPECT_EQ(Value(QStringLiteral("user_version")), QStringLiteral("0"));
    frame->tblDatabases->Next();
    EXPECT_EQ(frame->gbProperties->title(), QStringLiteral("Properties for database [aux1]"));
    EXPECT_EQ(Value(QStringLiteral("user_version")), QStringLiteral("7"));
    const QString auxPages =
        testsupport::SQLiteFile(auxFile).scalar(QStringLiteral("pragma page_count"));
    // The two files must differ in page count, or a grid still showing main's value would pass the
    // next check.
    ASSERT_NE(auxPages, SecondOpinion(QStringLiteral("pragma page_count")));
    EXPECT_EQ(Value(QStringLiteral("page_count")), auxPages);
}

TEST_F(PropertiesPage, StatusAndRowsForEachStateOfTheConnection) {
    // No connection: nothing to show.
    Show(nullptr);
    EXPECT_EQ(frame->lblStatus->text(), QStringLiteral("No database"));
    EXPECT_TRUE(Rows(frame->tblDatabases).isEmpty());
    EXPECT_TRUE(Rows(frame->tblDBProps).isEmpty());
    // Apply stays off when nothing is loaded.
    EXPECT_FALSE(frame->btnApply->isEnabled());

    // Not connected: one row with the file and, when the file exists, its size.
    TQNSQLiteDatabase closed;
    // A connection that was never opened, on an existing file: the size is known and the counts
    // stay empty.
    closed.SetFileName(auxFile);
    Show(&closed);
    EXPECT_EQ(frame->lblStatus->text(), QStringLiteral("Status for [main] database: Disconnected"));
    EXPECT_EQ(
        Rows(frame->tblDatabases),
        QStringList{"main|" + auxFile + "|" + QString::number(QFileInfo(auxFile).size()) + "||||"});
    EXPECT_TRUE(Rows(frame->tblDBProps).isEmpty());
    // A missing file gives Unavailable and leaves the size empty as well.
    closed.SetFileName(temp.file(QStringLiteral("missing.db3")));
    Show(&closed);
    EXPECT_EQ(frame->lblStatus->text(), QStringLiteral("Status for [main] database: Unavailable"));
    EXPECT_EQ(Rows(frame->tblDatabases),
              QStringList{"main|" + temp.file(QStringLiteral("missing.db3")) + "|||||"});

    // In memory: no size.
    TQNSQLiteDatabase memory;
    memory.SetFileName(QStringLiteral(":memory:"));
    memory.Open();
    Show(&memory);
    EXPECT_EQ(Rows(frame->tblDatabases), QStringList{"main|:memory:||0|0|0|0"});
    // The frame is pointed away from the local connection before it is destroyed at the end of the
    // test body, which happens before TearDown releases the frame.
    frame->FDatabase = nullptr;
}

TEST_F(PropertiesPage, AnAttachedNameWithABracketIsCountedUnderItsOwnName) {
    // Attached with raw SQL under a double-quoted name that holds a closing bracket.
    database->Execute(QStringLiteral("attach ") + QuotedSQLStr(auxFile) +
                      QStringLiteral(" as \"we]ird\""));
    Show(database.get());
    const QStringList rows = Rows(frame->tblDatabases);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("we]ird|"))) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].endsWith(QStringLiteral("|1|0|0|0"))) << rows[1].toStdString();
    // Counting under that name raised no error.
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(PropertiesPage, CompileOptionsAreShownWhole) {
    Show(database.get());
    QStringList options;
    // The expected value is built from a separate handle's compile_options, with each entry quoted
    // by QuoteRawIdentifier and joined with a comma and a space.
    for (const QString& option :
         testsupport::SQLiteFile(mainFile).query(QStringLiteral("pragma compile_options")))
        options << QuoteRawIdentifier(option);
    const QString expected = options.join(QStringLiteral(", "));
    // The joined list must be longer than 256 characters, so a value cut at that length fails the
    // comparison.
    ASSERT_GT(expected.size(), 256);
    EXPECT_EQ(Value(QStringLiteral("compile_options")), expected);
}

TEST_F(PropertiesPage, APromptedValueIsMarkedAndAppliedThroughThePragmaTable) {
    Show(database.get());
    EXPECT_FALSE(frame->btnApply->isEnabled());
    EditTo(QStringLiteral("user_version"), QStringLiteral("5"));
    ASSERT_EQ(prompter.Calls().size(), 1);
    const auto& call = prompter.Calls().first();
    EXPECT_EQ(call.Kind, Kind::Text);
    EXPECT_EQ(call.Caption, QStringLiteral("Modify user_version"));
    EXPECT_EQ(call.Text, QStringLiteral("user_version:"));
    EXPECT_EQ(call.Value, QStringLiteral("0"));
    EXPECT_TRUE(Modified(QStringLiteral("user_version")));
    EXPECT_TRUE(frame->FModified);
    EXPECT_TRUE(frame->btnApply->isEnabled());
    EXPECT_TRUE(frame->btnCancel->isEnabled());
    // Until Apply, the change lives only in the grid; the file still holds 0.
    EXPECT_EQ(SecondOpinion(QStringLiteral("pragma user_version")), QStringLiteral("0"));

    // A list value through the choice prompt.
    EditTo(QStringLiteral("recursive_triggers"), QStringLiteral("on"), true);
    // The combo prompt for a switch offers off and on and starts from the current value, off.
    const auto& combo = prompter.Calls().last();
    EXPECT_EQ(combo.Kind, Kind::Combo);
    EXPECT_EQ(combo.Caption, QStringLiteral("Modify recursive_triggers"));
    EXPECT_EQ(combo.Items, (QStringList{"off", "on"}));
    EXPECT_EQ(combo.Value, QStringLiteral("off"));

    frame->btnApply->click();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(SecondOpinion(QStringLiteral("pragma user_version")), QStringLiteral("5"));
    // recursive_triggers belongs to the connection, not the file, so it is read back through the
    // frame's connection rather than through SecondOpinion.
    EXPECT_EQ(database->GetStringValue(QStringLiteral("pragma recursive_triggers")),
              QStringLiteral("1"));
    // After a successful apply the grid is reread: the new value shows, and the mark on
    // user_version, FModified and Apply are all cleared.
    EXPECT_EQ(Value(QStringLiteral("user_version")), QStringLiteral("5"));
    EXPECT_FALSE(Modified(QStringLiteral("user_version")));
    EXPECT_FALSE(frame->FModified);
    EXPECT_FALSE(frame->btnApply->isEnabled());
}

// A value that would end the statement is no number: it is refused before anything runs.
TEST_F(PropertiesPage, AValueCannotChangeTheStatementThatWritesIt) {
    Show(database.get());
    const QString before = SecondOpinion(QStringLiteral("pragma user_version"));
    EditTo(QStringLiteral("user_version"), QStringLiteral("9\"; drop table t1; --"));
    // btnApplyClick is called directly so that its exception reaches EXPECT_THROW; a button click
    // reports errors into Errors instead, as the failed-apply test shows.
    EXPECT_THROW(frame->btnApplyClick(), Exception);
    // The table named in the value still exists, and user_version keeps its earlier value.
    EXPECT_EQ(SecondOpinion(QStringLiteral("select count(*) from sqlite_master where name = 't1'")),
              QStringLiteral("1"));
    EXPECT_EQ(SecondOpinion(QStringLiteral("pragma user_version")), before);
}

TEST_F(PropertiesPage, UnchangedCancelledAndReadOnlyValuesMarkNothing) {
    Show(database.get());
    // The same value confirmed.
    EditTo(QStringLiteral("cache_size"), Value(QStringLiteral("cache_size")));
    EXPECT_FALSE(Modified(QStringLiteral("cache_size")));
    // Cancelled.
    Focus(QStringLiteral("cache_size"));
    // A nullopt answer cancels the prompt.
    prompter.AnswerText(std::nullopt);
    frame->EditCurrentPragma();
    EXPECT_FALSE(Modified(QStringLiteral("cache_size")));
    // Read only: no prompt at all.
    Focus(QStringLiteral("page_count"));
    const int calls = int(prompter.Calls().size());
    frame->EditCurrentPragma();
    EXPECT_EQ(prompter.Calls().size(), calls);
    EXPECT_FALSE(frame->FModified);
    EXPECT_FALSE(frame->btnApply->isEnabled());
    // Both answers queued for cache_size were used, and none was asked for page_count.
    EXPECT_EQ(prompter.Unanswered(), 0);
}

TEST_F(PropertiesPage, AValueOutsideTheListIsOfferedAsItIs) {
    const QString big = temp.file(QStringLiteral("big.db3"));
    testsupport::createDatabase(big, QStringLiteral("pragma page_size = 65536; vacuum;"
                                                    "create table t(a);"));
    TQNSQLiteDatabase large;
    large.SetFileName(big);
    large.Open();
    Show(&large);
    EXPECT_EQ(Value(QStringLiteral("page_size")), QStringLiteral("65536"));
    Focus(QStringLiteral("page_size"));
    // Answering with the current value again leaves the row unmarked.
    prompter.AnswerCombo(QStringLiteral("65536"));
    frame->EditCurrentPragma();
    const auto& call = prompter.Calls().last();
    // A value missing from the combo's list is put first and preselected, so the prompt still
    // starts at the current value.
    EXPECT_EQ(call.Items.value(0), QStringLiteral("65536"));
    EXPECT_EQ(call.Value, QStringLiteral("65536"));
    EXPECT_FALSE(Modified(QStringLiteral("page_size")));
    // Cleared before the local connection goes out of scope, as in the state test.
    frame->FDatabase = nullptr;
}

TEST_F(PropertiesPage, EnterAndDoubleClickOpenThePrompt) {
    Show(database.get());
    // The frame must be shown and exposed before key and mouse events can reach the grid's view.
    frame->resize(700, 600);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QTableView* view = frame->dbgDBProps->View();
    Focus(QStringLiteral("user_version"));
    prompter.AnswerText(std::nullopt);
    // Return on the focused row opens the prompt for user_version; the queued nullopt cancels it,
    // so nothing is marked.
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls().last().Caption, QStringLiteral("Modify user_version"));

    // Another row, double-clicked: its own prompt.
    const QModelIndex row = view->model()->index(0, 1);
    const QString name = view->model()->index(0, 0).data().toString();
    ASSERT_NE(name, QStringLiteral("user_version"));
    prompter.AnswerText(std::nullopt);
    // The single click moves the current row first, so the double click opens that row's prompt.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(row).center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(row).center());
    ASSERT_EQ(prompter.Calls().size(), 2);
    EXPECT_EQ(prompter.Calls().last().Caption, QStringLiteral("Modify ") + name);
}

TEST_F(PropertiesPage, AFailedApplyKeepsWhatWasWrittenAndReadsTheListAgain) {
    Show(database.get());
    EditTo(QStringLiteral("cache_size"), QStringLiteral("-1234"));
    // Switching to WAL fails inside a transaction.
    EditTo(QStringLiteral("journal_mode"), QStringLiteral("wal"), true);
    // The transaction is opened after the edits, so only the apply runs inside it.
    database->BeginTransaction();
    frame->btnApply->click();
    ASSERT_EQ(Errors.size(), 1);
    // A single error, and it names the transaction.
    EXPECT_TRUE(Errors[0].contains(QLatin1String("transaction"))) << Errors[0].toStdString();
    // cache_size was written before the failure and keeps its value; the list is then read again,
    // so journal_mode shows the file's delete mode, unmarked, and nothing is left pending.
    EXPECT_EQ(Value(QStringLiteral("cache_size")), QStringLiteral("-1234"));
    EXPECT_EQ(Value(QStringLiteral("journal_mode")), QStringLiteral("delete"));
    EXPECT_FALSE(Modified(QStringLiteral("journal_mode")));
    EXPECT_FALSE(frame->FModified);
    // Rolled back so the fixture's connection closes without an open transaction.
    database->Rollback();
}

TEST_F(PropertiesPage, WritesThatCanCorruptTheDatabaseAskFirst) {
    const struct {
        const char* pragma;
        const char* value;
        bool combo;
        TModalResult answer;
    } cases[] = {
        {"schema_version", "77", false, mrNo},
        {"schema_version", "77", false, mrYes},
        {"writable_schema", "on", true, mrNo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pragma);
        Show(database.get());
        const QString pragma = QStringLiteral("pragma ") + QLatin1String(c.pragma);
        const QString before = database->GetStringValue(pragma);
        EditTo(QLatin1String(c.pragma), QLatin1String(c.value), c.combo);
        // The harmless change beside it waits for the answer too.
        EditTo(QStringLiteral("user_version"), QStringLiteral("3"));
        // The warning's answer is queued before the click that raises it.
        prompter.AnswerMessage(c.answer);
        frame->btnApply->click();
        const auto& question = prompter.Calls().last();
        EXPECT_EQ(question.Kind, Kind::Message);
        EXPECT_EQ(question.MessageType, mtWarning);
        EXPECT_TRUE(question.Text.contains(QLatin1String("can corrupt the database")));
        const bool yes = c.answer == mrYes;
        // Yes writes both changes; No writes neither of them, not even user_version.
        EXPECT_EQ(database->GetStringValue(pragma), yes ? QLatin1String(c.value) : before);
        EXPECT_EQ(database->GetStringValue(QStringLiteral("pragma user_version")),
                  yes ? QStringLiteral("3") : QStringLiteral("0"));
        // A refused apply leaves the changes pending.
        EXPECT_EQ(frame->FModified, !yes);
        EXPECT_EQ(Modified(QStringLiteral("user_version")), !yes);
        if (yes)
            database->Execute(pragma + QStringLiteral(" = ") + before);
        database->Execute(QStringLiteral("pragma user_version = 0"));
    }
}

TEST_F(PropertiesPage, CancelDropsThePendingChanges) {
    Show(database.get());
    EditTo(QStringLiteral("user_version"), QStringLiteral("5"));
    // Cancel drops the mark and rereads the value without writing anything.
    frame->btnCancel->click();
    EXPECT_FALSE(Modified(QStringLiteral("user_version")));
    EXPECT_EQ(Value(QStringLiteral("user_version")), QStringLiteral("0"));
    EXPECT_FALSE(frame->FModified);
    EXPECT_EQ(SecondOpinion(QStringLiteral("pragma user_version")), QStringLiteral("0"));
}

TEST_F(PropertiesPage, MaintenanceButtonsShowOnlyForCommandsThatRun) {
    Show(database.get());
    frame->show();
    // With no handler assigned, all four maintenance buttons stay hidden.
    for (QPushButton* button :
         {frame->btnCheck, frame->btnRepair, frame->btnVacuum, frame->btnReindex})
        EXPECT_FALSE(button->isVisible()) << button->text().toStdString();
    QList<QObject*> fired;
    // Assigning only the vacuum handler and refreshing the buttons shows that one button and
    // leaves the others hidden.
    frame->FOnVacuum = [&fired](QObject* sender) { fired << sender; };
    frame->UpdateButtons();
    EXPECT_TRUE(frame->btnVacuum->isVisible());
    EXPECT_TRUE(frame->btnVacuum->isEnabled());
    EXPECT_EQ(frame->btnVacuum->toolTip(), QStringLiteral("Clean the database"));
    EXPECT_FALSE(frame->btnCheck->isVisible());
    frame->btnVacuum->click();
    // The handler receives the frame as sender, not the button.
    EXPECT_EQ(fired, QList<QObject*>{frame.get()});
    // Without a database row the command waits.
    Show(nullptr);
    EXPECT_FALSE(frame->btnVacuum->isEnabled());
}

} // namespace
