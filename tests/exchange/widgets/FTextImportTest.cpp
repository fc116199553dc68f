// The text import dialog offscreen, over real SQLite files and text files, with scripted
// prompts; its control rules and guesses as plain functions over case tables.

#include "exchange/ExportTestSupport.h"

#include "exchange/ImportTextFile.h"
#include "exchange/widgets/FTextImport.h"
#include "platform/db/DBCommon.h"
#include "platform/db/Exceptions.h"
#include "platform/text/TextEncoding.h"
#include "workbench/ScriptedPrompter.h"
#include "workbench/widgets/GuardedPump.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// --- rules ---

TEST(TextImportRules, ControlStates) {
    // Every condition for Start holds here; each case below changes one field, so a result names
    // the one input that decides it.
    TTextImportState ready;
    ready.EncodingChosen = true;
    ready.Delimiter = QLatin1Char(',');
    ready.HasDatabase = ready.HasFileName = true;
    ready.ExistingTable = ready.TableChosen = true;

    // The expected results of one case: Start, the table list, the new-name edit, and whether
    // auto-detect is shown.
    struct StateCase {
        const char* name;
        std::function<void(TTextImportState&)> change;
        bool start;
        bool tableList;
        bool nameEdit;
        bool autoDetectVisible;
    };
    const std::vector<StateCase> cases = {
        {"existing table chosen", [](TTextImportState&) {}, true, true, false, false},
        {"no table chosen", [](TTextImportState& s) { s.TableChosen = false; }, false, true, false,
         false},
        {"no encoding", [](TTextImportState& s) { s.EncodingChosen = false; }, false, true, false,
         false},
        {"delimiter 0", [](TTextImportState& s) { s.Delimiter = QChar(0); }, false, true, false,
         false},
        {"no database", [](TTextImportState& s) { s.HasDatabase = false; }, false, true, false,
         false},
        {"no file", [](TTextImportState& s) { s.HasFileName = false; }, false, true, false, false},
        {"new table, free name",
         [](TTextImportState& s) {
             // Auto-detect is shown and the name edit enabled only for a new table, and a new
             // table needs a name that is not taken.
             s.ExistingTable = false;
             s.NewTable = s.NewTableNameGiven = true;
         },
         true, false, true, true},
        {"new table, taken name",
         [](TTextImportState& s) {
             s.ExistingTable = false;
             s.NewTable = s.NewTableNameGiven = s.NewTableNameTaken = true;
         },
         false, false, true, true},
        {"new table, no name",
         [](TTextImportState& s) {
             s.ExistingTable = false;
             s.NewTable = true;
         },
         false, false, true, true},
        {"neither destination", [](TTextImportState& s) { s.ExistingTable = false; }, false, false,
         false, false},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTextImportState s = ready;
        c.change(s);
        const TTextImportControls controls = TextImportControlStates(s);
        EXPECT_EQ(controls.StartEnabled, c.start);
        EXPECT_EQ(controls.StartCaption, QStringLiteral("Start"));
        EXPECT_EQ(controls.TableListEnabled, c.tableList);
        EXPECT_EQ(controls.NameEditEnabled, c.nameEdit);
        EXPECT_EQ(controls.AutoDetectVisible, c.autoDetectVisible);
        // These four stay enabled in every case while nothing is being imported.
        EXPECT_TRUE(controls.CloseEnabled && controls.FileNameEnabled &&
                    controls.FixedDelimitersEnabled && controls.DestinationEnabled);
    }

    // While importing only Start (as Cancel) and the choices that do not matter any more answer.
    for (bool newTable : {false, true}) {
        // While importing, every control is off except Start, which acts as Cancel; auto-detect
        // stays visible only for a new table.
        TTextImportState s = ready;
        s.Importing = true;
        s.NewTable = newTable;
        s.ExistingTable = !newTable;
        TTextImportControls expected;
        expected.FileNameEnabled = expected.FixedDelimitersEnabled = false;
        expected.DestinationEnabled = expected.TableListEnabled = expected.NameEditEnabled = false;
        expected.DeleteExistingEnabled = expected.AutoDetectEnabled = false;
        expected.SkipLinesEnabled = expected.CloseEnabled = false;
        expected.AutoDetectVisible = newTable;
        expected.StartEnabled = true;
        expected.StartCaption = QStringLiteral("Cancel");
        // The whole struct is compared at once, so any control left on during an import fails
        // here.
        EXPECT_EQ(TextImportControlStates(s), expected);
    }
}

TEST(TextImportRules, GuessesFromCodePagesAndNames) {
    // 0, 1200, 1201 and 65001 map to ASCII, UTF-16LE, UTF-16BE and UTF-8; every other page, -1
    // included, falls back to ANSI.
    const std::vector<std::pair<int, TTextImportEncoding>> pages = {
        {0, ieASCII},    {1200, ieUTF16LE}, {1201, ieUTF16BE},
        {65001, ieUTF8}, {1252, ieANSI},    {-1, ieANSI},
    };
    for (const auto& [page, choice] : pages)
        EXPECT_EQ(EncodingOfCodePage(page), choice) << page;
    // ieNone is the one choice with no encoding behind it.
    EXPECT_FALSE(TextImportEncoding(ieNone).has_value());
    EXPECT_EQ(TextImportEncoding(ieUTF16BE)->Name(), TTextEncoding::Utf16BE().Name());

    // Only the folder and the last suffix are removed, so "orders.2019.csv" keeps its inner dot.
    EXPECT_EQ(TableNameOfFile(QStringLiteral("/data/orders.2019.csv")), "orders.2019");
    EXPECT_EQ(TableNameOfFile(QStringLiteral("/data/orders")), "orders");
    // FindTable returns the index of a case-insensitive whole-name match or -1; "Ärger" does not
    // match "ärger" because only ASCII letters are folded.
    const std::vector<TObjectName> tables = {
        {"main", "ORDERS"}, {"aux", "items"}, {"main", "Ärger"}};
    EXPECT_EQ(FindTable(tables, QStringLiteral("orders")), 0);
    EXPECT_EQ(FindTable(tables, QStringLiteral("ITEMS")), 1);
    EXPECT_EQ(FindTable(tables, QStringLiteral("ärger")), -1) << "only ASCII letters fold";
    EXPECT_EQ(FindTable(tables, QStringLiteral("order")), -1);
    // A new table name is taken only by a table in main: "items" is free because that table lives
    // in aux.
    EXPECT_TRUE(NewTableNameTaken(tables, QStringLiteral("Orders")));
    EXPECT_FALSE(NewTableNameTaken(tables, QStringLiteral("items"))) << "that one is aux's";
}

// --- the dialog ---

class TextImportDialog : public exporttest::ExportFixture {
protected:
    // Same routing of application exceptions into `handled` as in the export dialog tests.
    void SetUp() override {
        ExportFixture::SetUp();
        SetApplicationExceptionHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const Exception& e) {
                handled << e.message();
            }
        });
    }
    void TearDown() override {
        SetApplicationExceptionHandler({});
        ExportFixture::TearDown();
    }
    // Truncate makes a second write of the same name replace the old content; the full path is
    // returned for the dialog.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = temp.file(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    // Reads through testsupport::SQLiteFile on the database file rather than through the dialog's
    // db; each row is joined with '|', and NULL shows as "NULL".
    QStringList rows(const QString& sql) { return testsupport::SQLiteFile(file).query(sql); }
    QStringList logLines(TfrmTextImport& dialog) {
        return dialog.mmoLog->toPlainText().split(QLatin1Char('\n'));
    }
    // A dialog on the database, shown.
    std::unique_ptr<TfrmTextImport> shown() {
        auto dialog = std::make_unique<TfrmTextImport>(prompter);
        dialog->SetDatabase(&db);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }

    TScriptedPrompter prompter;
    QStringList handled;
};

TEST_F(TextImportDialog, StartsWithTheTextsAndChoicesOfItsKind) {
    open("create table t(a)");
    // Built without a database: Start is off and every check box starts unchecked.
    TfrmTextImport dialog(prompter);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Import text file (CSV, TSV)"));
    EXPECT_TRUE(dialog.rbExistingTable->isChecked());
    for (QCheckBox* box :
         {dialog.cbAutoDetect, dialog.cbDeleteExisting, dialog.cbFieldNames, dialog.cbSkipErrors})
        EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
    EXPECT_EQ(dialog.cbSkipErrors->text(), QStringLiteral("Skip lines that cannot be imported"));
    EXPECT_TRUE(dialog.btnClose->isDefault());
    EXPECT_EQ(dialog.btnStart->text(), QStringLiteral("Start"));
    EXPECT_FALSE(dialog.btnStart->isEnabled());
    // Shown without a file: the tables are listed, no encoding is left unchosen.
    dialog.SetDatabase(&db);
    dialog.show();
    EXPECT_EQ(dialog.cbTables->count(), 1);
    EXPECT_NE(dialog.EncodingChoice(), ieNone);
    EXPECT_TRUE(dialog.rbExistingTable->isChecked()) << "no file, no table proposed";
    EXPECT_TRUE(handled.isEmpty());
}

TEST_F(TextImportDialog, AFileProposesItsEncodingDelimiterHeaderAndTable) {
    open("create table ORDERS(id, name); create table other(x);");
    // An attached database with its own table checks that the list and the name rules tell
    // databases apart.
    db.Execute(QStringLiteral("attach ':memory:' as aux"));
    db.Execute(QStringLiteral("create table aux.items(x)"));
    const QString orders = write("orders.csv", "id,name\r\n1,apple\r\n2,pear\r\n");
    QByteArray utf16;
    // The leading U+FEFF is the byte-order mark from which UTF-16LE is guessed.
    TTextEncoding::Utf16LE().Encode(u"\uFEFFa\tb\r\n1\t2\r\n", utf16);
    const QString tsv = write("weights.tsv", utf16);
    const QString dotted = write("items.2019.csv", "1;2\r\n3;4\r\n");
    auto dialog = shown();
    dialog->mmoLog->setPlainText(QStringLiteral("old log"));

    struct GuessCase {
        QString file;
        TTextImportEncoding encoding;
        QChar delimiter;
        bool header;
        bool existing;
        QString table; // the existing table chosen, or the new table's name
    };
    // "orders" matches ORDERS regardless of case and proposes that table; "weights" and
    // "items.2019" match no main table, so a new table is proposed; the all-number first line
    // "1;2" is not taken as a header.
    const std::vector<GuessCase> cases = {
        {orders, ieASCII, QLatin1Char(','), true, true, "ORDERS"},
        {tsv, ieUTF16LE, QLatin1Char('\t'), true, false, "weights"},
        {dotted, ieASCII, QLatin1Char(';'), false, false, "items.2019"},
    };
    for (const GuessCase& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Setting the text alone runs all the guesses; no Browse is involved.
        dialog->edFileName->setText(c.file);
        EXPECT_EQ(dialog->EncodingChoice(), c.encoding);
        EXPECT_EQ(dialog->Delimiter(), c.delimiter);
        EXPECT_EQ(dialog->cbFieldNames->isChecked(), c.header);
        EXPECT_EQ(dialog->rbExistingTable->isChecked(), c.existing);
        EXPECT_EQ(dialog->rbNewTable->isChecked(), !c.existing);
        EXPECT_EQ(dialog->cbAutoDetect->isChecked(), !c.existing);
        EXPECT_EQ(dialog->cbAutoDetect->isVisible(), !c.existing);
        if (c.existing)
            EXPECT_EQ(dialog->cbTables->currentText(), c.table);
        EXPECT_EQ(dialog->edNewTable->text(), TableNameOfFile(c.file));
        EXPECT_TRUE(dialog->btnStart->isEnabled());
        // The text folder follows the chosen file, and a new file clears the old log.
        EXPECT_EQ(dialog->TextDataPath(), temp.path());
        EXPECT_EQ(dialog->mmoLog->toPlainText(), QString());
    }
    // The list holds each database's tables, sorted; an attached one shows its database.
    QStringList listed;
    for (int i = 0; i < dialog->cbTables->count(); ++i)
        listed << dialog->cbTables->itemText(i);
    // Shown order: aux's table first, labelled with its database, then main's tables without a
    // prefix.
    EXPECT_EQ(listed, (QStringList{"aux.items", "ORDERS", "other"}));
    // Tables() follows the same order as the combo box, so index 0 is aux's table.
    EXPECT_EQ(dialog->Tables()[0].Database, QStringLiteral("aux"));
}

TEST_F(TextImportDialog, ANewTableNamedLikeAnExistingOneKeepsStartDisabled) {
    open("create table orders(id)");
    auto dialog = shown();
    dialog->edFileName->setText(write("new.csv", "1,2\n"));
    ASSERT_TRUE(dialog->rbNewTable->isChecked());
    ASSERT_TRUE(dialog->btnStart->isEnabled());
    // The name check ignores case: "ORDERS" is taken by orders.
    dialog->edNewTable->setText(QStringLiteral("ORDERS"));
    EXPECT_FALSE(dialog->btnStart->isEnabled());
    dialog->edNewTable->setText(QStringLiteral("orders2"));
    EXPECT_TRUE(dialog->btnStart->isEnabled());
    // An empty name disables Start just as a taken one does.
    dialog->edNewTable->clear();
    EXPECT_FALSE(dialog->btnStart->isEnabled());
}

TEST_F(TextImportDialog, ImportsIntoANewTableNamedAfterTheFile) {
    open("create table other(x)");
    auto dialog = shown();
    // The quoted "pear, green" holds the delimiter and must stay one value.
    dialog->edFileName->setText(write("orders.2019.csv", "id,name,price\r\n1,apple,0.5\r\n"
                                                         "2,\"pear, green\",1.25\r\n"));
    ASSERT_TRUE(dialog->rbNewTable->isChecked());
    dialog->btnStart->click();
    EXPECT_TRUE(handled.isEmpty()) << handled.join('\n').toStdString();
    // Column types are inferred from the data: whole numbers give INTEGER, decimals FLOAT, and
    // text CHAR of its longest value, 11 for "pear, green".
    EXPECT_EQ(rows("select name, type from pragma_table_info('orders.2019')"),
              (QStringList{"id|INTEGER", "name|CHAR(11)", "price|FLOAT"}));
    EXPECT_EQ(rows("select * from \"orders.2019\""),
              (QStringList{"1|apple|0.5", "2|pear, green|1.25"}));
    const QStringList log = logLines(*dialog);
    EXPECT_EQ(log.first(), QStringLiteral("2 rows imported, 0 rows skipped"));
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("Import complete")))
        << log.last().toStdString();
    EXPECT_EQ(dialog->ImportedTable().Name, QStringLiteral("orders.2019"));
    EXPECT_EQ(dialog->ImportedTable().Database, QStringLiteral("main"));
    // The list knows the new table; the destination is cleared, so Start waits for a choice.
    EXPECT_EQ(dialog->cbTables->count(), 2);
    EXPECT_FALSE(dialog->rbExistingTable->isChecked());
    EXPECT_FALSE(dialog->rbNewTable->isChecked());
    EXPECT_EQ(dialog->edNewTable->text(), QString());
    EXPECT_FALSE(dialog->btnStart->isEnabled());
    EXPECT_EQ(db.GetStringValue(QStringLiteral("pragma synchronous")), QStringLiteral("2"));
}

TEST_F(TextImportDialog, TheBarShowsHowMuchOfTheFileIsRead) {
    open("create table t(a, b)");
    QByteArray text;
    // 100000 lines make the read last many turns of the pump.
    for (int i = 0; i < 100000; ++i)
        text += "row," + QByteArray::number(i) + "\n";
    auto dialog = shown();
    dialog->edFileName->setText(write("t.csv", text));
    ASSERT_TRUE(dialog->rbExistingTable->isChecked());
    EXPECT_EQ(dialog->pbProgress->value(), 0);
    // The bar as the user sees it at each turn of the pump.
    QList<int> bar;
    // The hook replaces the pump, so each turn records the bar value instead of handling events.
    dialog->ProcessMessages = [&](QWidget*) { bar << dialog->pbProgress->value(); };
    dialog->btnStart->click();
    EXPECT_TRUE(handled.isEmpty()) << handled.join('\n').toStdString();
    EXPECT_EQ(rows("select count(*) from t"), QStringList{"100000"});
    ASSERT_FALSE(bar.isEmpty());
    // A first reading strictly between 0 and 100 shows the bar moves while the file is read, not
    // only at the end.
    EXPECT_GT(bar.first(), 0);
    EXPECT_LT(bar.first(), 100);
    EXPECT_EQ(dialog->pbProgress->value(), 100);
}

TEST_F(TextImportDialog, HeaderNamesFindTheColumnsOfAnExistingTable) {
    open("create table t(a, b, c)");
    auto dialog = shown();
    // Header names map to columns by name, so their order differs from the table's and b receives
    // NULL.
    dialog->edFileName->setText(write("t.csv", "c,a\nx,1\ny,2\n"));
    ASSERT_TRUE(dialog->rbExistingTable->isChecked());
    ASSERT_TRUE(dialog->cbFieldNames->isChecked());
    dialog->btnStart->click();
    EXPECT_EQ(rows("select a, b, c from t"), (QStringList{"1|NULL|x", "2|NULL|y"}));
}

TEST_F(TextImportDialog, ABadThirdLineImportsNothingUnlessSkipped) {
    open("create table t(a integer check (a > 0), b); insert into t values(100, 'kept');");
    const QString text = write("t.csv", "a,b\n1,one\n-2,bad\n3,three\n");
    auto dialog = shown();
    dialog->edFileName->setText(text);
    dialog->btnStart->click();
    // Without skipping, one bad line rolls back the whole import: the earlier good row is gone too
    // and the old row stays.
    EXPECT_EQ(logLines(*dialog), (QStringList{"Line 3: CHECK constraint failed: a > 0",
                                              "No data has been imported."}));
    EXPECT_EQ(handled, QStringList{"Line 3: CHECK constraint failed: a > 0"});
    EXPECT_EQ(rows("select a from t"), QStringList{"100"});
    EXPECT_EQ(dialog->ImportedTable().Name, QString());
    EXPECT_TRUE(dialog->btnStart->isEnabled()) << "the dialog is idle again";

    handled.clear();
    // With skipping, the bad line is logged after the summary, the good lines go in, and nothing
    // reaches the application handler.
    dialog->cbSkipErrors->setChecked(true);
    dialog->btnStart->click();
    EXPECT_TRUE(handled.isEmpty());
    const QStringList log = logLines(*dialog);
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0], QStringLiteral("2 rows imported, 1 rows skipped"));
    EXPECT_EQ(log[1], QStringLiteral("Line 3: CHECK constraint failed: a > 0"));
    EXPECT_EQ(rows("select a from t"), (QStringList{"100", "1", "3"}));
}

TEST_F(TextImportDialog, DeletingTheExistingRowsAsksFirst) {
    open("create table t(a); insert into t values('old');");
    auto dialog = shown();
    dialog->edFileName->setText(write("t.csv", "new\n"));
    dialog->cbFieldNames->setChecked(false);
    dialog->cbDeleteExisting->setChecked(true);
    // No stops the whole import, not only the delete, so the table still holds only "old".
    prompter.AnswerMessage(mrNo);
    dialog->btnStart->click();
    EXPECT_EQ(rows("select a from t"), QStringList{"old"});
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls()[0].Text,
              QStringLiteral("Are you sure you want to delete the existing data in the "
                             "destination table \"t\"?"));
    EXPECT_EQ(prompter.Calls()[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
    prompter.AnswerMessage(mrYes);
    dialog->btnStart->click();
    EXPECT_EQ(rows("select a from t"), QStringList{"new"});
    EXPECT_TRUE(handled.isEmpty()) << handled.join('\n').toStdString();
}

TEST_F(TextImportDialog, BrowseOpensTheFileDialogInTheTextFolder) {
    open("create table t(a)");
    const QString csv = write("t.csv", "x\n");
    TfrmTextImport dialog(prompter);
    dialog.SetDatabase(&db);
    dialog.SetTextDataPath(QStringLiteral("/data/text"));
    // Open, not save, dialogs are scripted here; the first is cancelled and leaves the file name
    // empty.
    prompter.AnswerOpenFile(QString());
    prompter.AnswerOpenFile(csv);
    dialog.btnBrowse->click();
    EXPECT_EQ(dialog.TextFileName(), QString());
    dialog.btnBrowse->click();
    EXPECT_EQ(dialog.TextFileName(), csv);
    // The chosen file's folder replaces the "/data/text" set before.
    EXPECT_EQ(dialog.TextDataPath(), temp.path());
    ASSERT_EQ(prompter.Calls().size(), 2);
    EXPECT_EQ(prompter.Calls()[0].Text,
              QStringLiteral("CSV (comma, semicolon or custom delimited) (*.csv);;TSV (tab "
                             "delimited) (*.tsv);;All files (*)"));
    EXPECT_EQ(prompter.Calls()[0].Value, QStringLiteral("/data/text"));
}

// Start pressed while the rows are read asks "Cancel import?"; Yes rolls everything back and
// the table keeps its rows. Meanwhile the dialog refuses to close and shows Start as Cancel.
TEST_F(TextImportDialog, CancelingDuringTheImportKeepsThePreviousRows) {
    open("create table t(a, b); insert into t values('old', 1), ('old', 2);");
    QByteArray text;
    // 5000 lines give the import enough pump turns for the queued click to arrive during it.
    for (int i = 0; i < 5000; ++i)
        text += "row," + QByteArray::number(i) + "\n";
    auto dialog = shown();
    dialog->edFileName->setText(write("t.csv", text));
    ASSERT_TRUE(dialog->rbExistingTable->isChecked());

    QStringList startCaptions;
    bool closeEnabled = true, otherEnabled = false, visibleAfterClose = false;
    // On each pump turn the hook records the controls, tries to close the dialog both ways, then
    // pumps for real through ProcessGuardedMessages so the posted click can reach Start.
    dialog->ProcessMessages = [&](QWidget* allowed) {
        startCaptions << dialog->btnStart->text();
        closeEnabled = dialog->btnClose->isEnabled();
        otherEnabled = dialog->rbOther->isEnabled();
        dialog->reject();
        dialog->close();
        // Recorded after the close attempts: the dialog must still be visible while it imports.
        visibleAfterClose = dialog->isVisible();
        ProcessGuardedMessages(allowed);
    };
    // The click waits in the queue and is delivered by the pump while the rows are read.
    const QPointF at = QRectF(dialog->btnStart->rect()).center();
    const QPointF global = dialog->btnStart->mapToGlobal(at);
    // Posted rather than clicked, so the click waits until the import's pump delivers it.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            dialog->btnStart,
            new QMouseEvent(type, at, global, Qt::LeftButton,
                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                            Qt::NoModifier));
    // Yes answers the "Cancel import?" question raised by the queued click.
    prompter.AnswerMessage(mrYes);
    dialog->btnStart->click();

    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls()[0].Text, QStringLiteral("Cancel import?"));
    EXPECT_EQ(prompter.Calls()[0].MessageType, mtConfirmation);
    EXPECT_EQ(logLines(*dialog),
              (QStringList{"The import has been canceled.", "No data has been imported."}));
    EXPECT_EQ(rows("select a, b from t"), (QStringList{"old|1", "old|2"}));
    EXPECT_TRUE(handled.isEmpty()) << "a cancel is no error";
    ASSERT_FALSE(startCaptions.isEmpty());
    EXPECT_EQ(startCaptions.first(), QStringLiteral("Cancel"));
    EXPECT_FALSE(closeEnabled);
    // The delimiter choice stays enabled while importing; Close does not.
    EXPECT_TRUE(otherEnabled);
    EXPECT_TRUE(visibleAfterClose);
    // Once canceled, Start reads "Start" again and Close works, which the final click proves.
    EXPECT_EQ(dialog->btnStart->text(), QStringLiteral("Start"));
    EXPECT_TRUE(dialog->btnClose->isEnabled());
    EXPECT_FALSE(dialog->Importing());
    dialog->btnClose->click();
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace
