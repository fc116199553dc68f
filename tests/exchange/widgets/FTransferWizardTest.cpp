// The transfer wizard: its state rules over case tables, and the real dialog on real SQLite
// files (and the SQLite ODBC driver) driven through its buttons, with scripted answers to the
// questions it asks.

#include "exchange/widgets/FTransferWizard.h"
#include "exchange/widgets/AdoConEd.h"
#include "quenta/ado/ODBCHandles.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/ODBCSupport.h"
#include "support/TestSupport.h"
#include "workbench/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include <deque>

using testsupport::SQLiteFile;

namespace {

// Before any ODBC call of the program: the driver manager reads its configuration once.
const testsupport::TPrivateODBCConfiguration& odbcConfiguration =
    testsupport::PrivateODBCConfiguration();

// --- rules ---

struct ControlsCase {
    const char* name;
    TTransferWizardState state;
    bool next, back;
    const char* cancel;
    const char* title; // empty: not checked
};

TTransferWizardState S(int page, TTransferStatus status, TTransferOperation op,
                       TTransferTarget target, bool aliases = true, bool given = true,
                       bool aborted = false) {
    TTransferWizardState s;
    s.Page = page;
    s.Status = status;
    s.Operation = op;
    s.Target = target;
    s.HasAliases = aliases;
    s.AliasChosen = aliases;
    s.ScriptFileGiven = given;
    s.ConnectionGiven = given;
    s.Aborted = aborted;
    return s;
}

using Op = TTransferOperation;
using Tg = TTransferTarget;

const ControlsCase ControlsCases[] = {
    {"NoOperation", S(0, tsNotStarted, Op::None, Tg::None), false, false, "Cancel",
     "Please select what operation would you like to do:"},
    {"ExportToAlias", S(0, tsNotStarted, Op::Export, Tg::SQLite), true, false, "Cancel", ""},
    {"ExportNoOtherDatabase", S(0, tsNotStarted, Op::Export, Tg::SQLite, false), false, false,
     "Cancel", ""},
    {"ScriptWithoutFile", S(0, tsNotStarted, Op::Export, Tg::Script, true, false), false, false,
     "Cancel", ""},
    {"ExportNeverToODBC", S(0, tsNotStarted, Op::Export, Tg::ADO), false, false, "Cancel", ""},
    {"ImportFromODBC", S(0, tsNotStarted, Op::Import, Tg::ADO), true, false, "Cancel", ""},
    {"EncodingExport", S(1, tsNotStarted, Op::Export, Tg::Script), true, true, "Cancel",
     "Select the encoding for the exported script."},
    {"EncodingImport", S(1, tsNotStarted, Op::Import, Tg::Script), true, true, "Cancel",
     "Select the encoding of the script to import."},
    {"OptionsImport", S(2, tsNotStarted, Op::Import, Tg::SQLite), true, true, "Cancel",
     "Select the types of objects you want to import, and additional options."},
    {"ObjectsExport", S(3, tsNotStarted, Op::Export, Tg::SQLite), true, true, "Cancel",
     "Select the objects to export:"},
    {"Confirm", S(4, tsNotStarted, Op::Export, Tg::SQLite), true, true, "Cancel",
     "Please confirm your choices, and click the Next button to start the data transfer."},
    {"Running", S(4, tsStarted, Op::Export, Tg::SQLite), false, false, "Cancel",
     "Data transfer in progress..."},
    {"Complete", S(4, tsComplete, Op::Export, Tg::SQLite), false, true, "Finish",
     "Data transfer complete. Click Finish to exit the data transfer wizard."},
    {"Aborted", S(4, tsNotStarted, Op::Export, Tg::SQLite, true, true, true), true, true, "Finish",
     "Data transfer aborted. Click Finish to exit the data transfer wizard."},
    {"Error", S(4, tsError, Op::Export, Tg::SQLite), false, true, "Finish",
     "Data transfer error. Click Finish to exit the data transfer wizard."},
};

class WizardControls : public ::testing::TestWithParam<ControlsCase> {};

TEST_P(WizardControls, FollowTheState) {
    const ControlsCase& c = GetParam();
    const TTransferWizardControls controls = TransferWizardControls(c.state);
    EXPECT_EQ(controls.NextEnabled, c.next);
    EXPECT_EQ(controls.BackEnabled, c.back);
    EXPECT_EQ(controls.CancelCaption, QString::fromLatin1(c.cancel));
    if (*c.title)
        EXPECT_EQ(controls.Title, QString::fromLatin1(c.title));
}

INSTANTIATE_TEST_SUITE_P(Cases, WizardControls, ::testing::ValuesIn(ControlsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WizardRules, PagesAndProgress) {
    struct Move {
        int page;
        Op op;
        Tg target;
        int next, back;
    };
    const Move moves[] = {
        {0, Op::Export, Tg::Script, 1, 0}, {0, Op::Import, Tg::ADO, 2, 0},
        {1, Op::Import, Tg::Script, 4, 0}, {1, Op::Export, Tg::Script, 2, 0},
        {2, Op::Export, Tg::SQLite, 3, 0}, {2, Op::Export, Tg::Script, 3, 1},
        {3, Op::Import, Tg::ADO, 4, 2},    {4, Op::Import, Tg::Script, 4, 0},
        {4, Op::Export, Tg::Script, 4, 3},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.page);
        EXPECT_EQ(TransferNextPage(m.page, m.op, m.target), m.next);
        EXPECT_EQ(TransferBackPage(m.page, m.op, m.target), m.back);
    }
    EXPECT_EQ(TransferProgressPercent(3, 7), 42);
    EXPECT_EQ(TransferProgressPercent(5, 0), 0);
    EXPECT_EQ(TransferProgressPercent(7, 7), 100);
}

// --- the dialog ---

class TransferWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        // Enough rows for several progress reports.
        QString rows = QStringLiteral("create table t(id integer primary key, v text);\n"
                                      "create index t_v on t(v);\n"
                                      "with recursive n(i) as (select 1 union all select i + 1 "
                                      "from n where i < 500) insert into t select i, 'row ' || i "
                                      "from n;\n"
                                      "create view tv as select v from t;\n");
        testsupport::createDatabase(dir.file(QStringLiteral("main.db")), rows);
        selected = Open(QStringLiteral("main.db"), QStringLiteral("Main"));
    }
    void TearDown() override {
        wizard.reset();
        for (auto& db : databases)
            db->Close();
    }

    TQNSQLiteDatabase* Open(const QString& name, const QString& alias) {
        databases.push_back(std::make_unique<TQNSQLiteDatabase>());
        TQNSQLiteDatabase* db = databases.back().get();
        db->SetFileName(dir.file(name));
        db->SetAliasName(alias);
        if (QFile::exists(dir.file(name)))
            db->Open();
        else
            db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        return db;
    }

    TfrmTransferWizard& Wizard() {
        wizard = std::make_unique<TfrmTransferWizard>(prompter);
        QList<TQNSQLiteDatabase*> open;
        for (auto& db : databases)
            open << db.get();
        wizard->SetSelectedDatabase(selected);
        wizard->SetOpenDatabases(open);
        wizard->show();
        return *wizard;
    }

    int Page() const { return wizard->pcPages->currentIndex(); }

    void Next() {
        ASSERT_TRUE(wizard->btnNext->isEnabled()) << wizard->lblTitle->text().toStdString();
        wizard->btnNext->click();
    }

    testsupport::TempDir dir;
    TScriptedPrompter prompter;
    std::vector<std::unique_ptr<TQNSQLiteDatabase>> databases;
    TQNSQLiteDatabase* selected = nullptr;
    std::unique_ptr<TfrmTransferWizard> wizard;
};

TEST_F(TransferWizardTest, OneOpenDatabaseLeavesNoOtherToChoose) {
    TfrmTransferWizard& w = Wizard();
    w.rbExport->click();
    EXPECT_EQ(w.rbExport->text(), QStringLiteral("Export data from the selected database (Main)"));
    EXPECT_FALSE(w.rbSQLite->isEnabled());
    EXPECT_EQ(w.cbAliases->count(), 0);
    EXPECT_FALSE(w.rbADO->isVisible());
    w.rbImport->click();
    EXPECT_EQ(w.grpTarget->title(), QStringLiteral(" Source: "));
    EXPECT_TRUE(w.rbADO->isVisible());
}

TEST_F(TransferWizardTest, ODBCImportHidesWhatItCannotCarry) {
    if (testsupport::SQLiteODBCDriver().isEmpty())
        GTEST_SKIP() << "the SQLite ODBC driver is not installed";
    testsupport::createDatabase(dir.file(QStringLiteral("odbc.db")),
                                QStringLiteral("create table a_b(x int); create table axb(y int);"
                                               "insert into a_b values(3000000000);"));
    TfrmTransferWizard& w = Wizard();
    w.rbImport->click();
    w.rbADO->click();
    EXPECT_FALSE(w.btnNext->isEnabled());
    w.edConnection->setText(testsupport::SQLiteODBCConnectionString(dir.file("odbc.db")));
    Next();
    EXPECT_EQ(Page(), transferpage::Options);
    for (QCheckBox* cb : {w.cbTriggers, w.cbViews, w.cbDBProperties}) {
        EXPECT_FALSE(cb->isVisible()) << cb->text().toStdString();
        EXPECT_FALSE(cb->isChecked()) << cb->text().toStdString();
    }
    Next();
    ASSERT_EQ(Page(), transferpage::Objects);
    ASSERT_EQ(w.tvObjects->topLevelItemCount(), 2);
    EXPECT_EQ(w.tvObjects->topLevelItem(0)->text(0), QStringLiteral("a_b"));
    Next();
    EXPECT_TRUE(w.mmoLog->toPlainText().startsWith(
        QStringLiteral("Source: ODBC Data Source\nDestination: Main\n")));
    Next();
    EXPECT_EQ(w.TransferStatus(), tsComplete) << w.mmoLog->toPlainText().toStdString();
    EXPECT_EQ(w.btnCancel->text(), QStringLiteral("Finish"));
    EXPECT_EQ(SQLiteFile(dir.file("main.db")).query(QStringLiteral("select x from a_b")),
              QStringList({"3000000000"}));
}

TEST_F(TransferWizardTest, ScriptImportSkipsTheObjectPages) {
    const QString script = dir.file(QStringLiteral("in.sql"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QString text = QStringLiteral("create table imported(a);\ninsert into imported "
                                            "values('\u00e4');\n");
        file.write("\xff\xfe");
        file.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    TfrmTransferWizard& w = Wizard();
    w.rbImport->click();
    w.rbScript->click();
    w.SetLastScriptFile(script);
    Next();
    ASSERT_EQ(Page(), transferpage::Encoding);
    EXPECT_TRUE(w.rbUTF16LE->isChecked());
    EXPECT_FALSE(w.cbPreamble->isVisible());
    Next();
    ASSERT_EQ(Page(), transferpage::Run);
    EXPECT_EQ(w.mmoLog->toPlainText(),
              QStringLiteral("Source: ") + script + QStringLiteral("\nDestination: Main"));
    w.btnBack->click();
    EXPECT_EQ(Page(), transferpage::Operation);
    Next();
    Next();
    Next();
    EXPECT_EQ(w.TransferStatus(), tsComplete) << w.mmoLog->toPlainText().toStdString();
    EXPECT_FALSE(w.lblRecords->isVisible());
    EXPECT_EQ(SQLiteFile(dir.file("main.db")).query(QStringLiteral("select a from imported")),
              QStringList({QString::fromUtf8("\u00e4")}));
}

TEST_F(TransferWizardTest, CancelToTheTransactionQuestionReturnsToConfirmation) {
    TQNSQLiteDatabase* other = Open(QStringLiteral("other.db"), QStringLiteral("Other"));
    other->Execute(QStringLiteral("create table pending(p)"));
    other->BeginTransaction();
    other->Execute(QStringLiteral("insert into pending values(1)"));
    TfrmTransferWizard& w = Wizard();
    w.rbExport->click();
    w.rbSQLite->click();
    EXPECT_EQ(w.cbAliases->currentText(), QStringLiteral("Other"));
    Next();
    Next();
    Next();
    const QString summary = w.mmoLog->toPlainText();
    EXPECT_TRUE(summary.contains(QStringLiteral("Table: t\n    Copy structure: Yes\n    Copy "
                                                "records: Yes\n    Copy constraints: Yes\n    "
                                                "Copy index PRIMARY KEY: Yes\n    Copy index t_v: "
                                                "Yes")))
        << summary.toStdString();
    prompter.AnswerMessage(mrCancel);
    Next();
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_TRUE(prompter.Calls()[0].Text.startsWith(
        QStringLiteral("A transaction is active in the destination database.")));
    // Back at confirmation: the run can start again, or the wizard be left.
    EXPECT_EQ(w.TransferStatus(), tsNotStarted);
    EXPECT_TRUE(w.btnNext->isEnabled());
    EXPECT_TRUE(w.btnBack->isEnabled());
    EXPECT_EQ(w.mmoLog->toPlainText(), summary);
    EXPECT_TRUE(other->GetInTransaction());
    prompter.AnswerMessage(mrYes);
    Next();
    EXPECT_EQ(w.TransferStatus(), tsComplete) << w.mmoLog->toPlainText().toStdString();
    EXPECT_FALSE(other->GetInTransaction());
    EXPECT_EQ(w.UpdatedDatabase(), other);
    EXPECT_TRUE(w.TransferStarted());
    other->Close();
    SQLiteFile copy(dir.file(QStringLiteral("other.db")));
    EXPECT_EQ(copy.query(QStringLiteral("select count(*) from t")), QStringList({"500"}));
    EXPECT_EQ(copy.query(QStringLiteral("select count(*) from pending")), QStringList({"1"}));
}

TEST_F(TransferWizardTest, CancelMidDataAbortsAndRollsBack) {
    Open(QStringLiteral("other.db"), QStringLiteral("Other"));
    TfrmTransferWizard& w = Wizard();
    w.rbExport->click();
    w.rbSQLite->click();
    Next();
    Next();
    Next();
    int turns = 0;
    bool stayedOpen = true;
    w.ProcessMessages = [&](QWidget* allowed) {
        EXPECT_EQ(allowed, w.btnCancel);
        if (++turns != 2)
            return;
        // Closing is refused while the transfer runs; Cancel asks, OK stops it.
        w.close();
        stayedOpen = w.isVisible();
        prompter.AnswerMessage(mrOk);
        w.btnCancel->click();
    };
    Next();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(prompter.Calls().last().Text, QStringLiteral("Abort data transfer?"));
    EXPECT_EQ(w.TransferStatus(), tsNotStarted);
    EXPECT_TRUE(w.mmoLog->toPlainText().endsWith(QStringLiteral("\nTransfer aborted")));
    EXPECT_EQ(w.lblTitle->text(),
              QStringLiteral("Data transfer aborted. Click Finish to exit the data transfer "
                             "wizard."));
    // The button the title names is there, and it ends the wizard.
    EXPECT_EQ(w.btnCancel->text(), QStringLiteral("Finish"));
    w.btnCancel->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(SQLiteFile(dir.file("other.db"))
                  .query(QStringLiteral("select count(*) from "
                                        "sqlite_master")),
              QStringList({"0"}));
}

TEST_F(TransferWizardTest, TheBarMovesWithTheRowsWhileTheLabelCountsThem) {
    Open(QStringLiteral("other.db"), QStringLiteral("Other"));
    TfrmTransferWizard& w = Wizard();
    w.rbExport->click();
    w.rbSQLite->click();
    Next();
    Next();
    Next();
    // What the user sees at each turn of the pump while the rows are copied.
    QList<int> barWhileCounting;
    w.ProcessMessages = [&](QWidget*) {
        if (w.lblRecords->text().endsWith(QLatin1String("records copied")))
            barWhileCounting << w.pbProgress->value();
    };
    Next();
    EXPECT_EQ(w.TransferStatus(), tsComplete) << w.mmoLog->toPlainText().toStdString();
    ASSERT_FALSE(barWhileCounting.isEmpty());
    EXPECT_GT(barWhileCounting.first(), 0);
    EXPECT_LT(barWhileCounting.first(), 100);
    EXPECT_EQ(w.pbProgress->value(), 100);
}

TEST_F(TransferWizardTest, ExceptionEndsTheRunAsAborted) {
    Open(QStringLiteral("other.db"), QStringLiteral("Other"));
    TfrmTransferWizard& w = Wizard();
    w.rbExport->click();
    w.rbSQLite->click();
    Next();
    Next();
    Next();
    // The other database went away while the wizard was open.
    w.SetOpenDatabases({selected});
    prompter.AnswerMessage(mrOk);
    Next();
    ASSERT_FALSE(prompter.Calls().isEmpty());
    EXPECT_EQ(prompter.Calls().last().MessageType, mtError);
    EXPECT_EQ(w.TransferStatus(), tsNotStarted);
    EXPECT_TRUE(w.mmoLog->toPlainText().endsWith(QStringLiteral("Transfer aborted")));
    EXPECT_TRUE(w.btnNext->isEnabled());
}

TEST_F(TransferWizardTest, ScriptExportWritesTheChosenObjects) {
    const QString script = dir.file(QStringLiteral("out.sql"));
    TfrmTransferWizard& w = Wizard();
    w.rbExport->click();
    w.rbScript->click();
    prompter.AnswerSaveFile(script);
    w.btnScriptFile->click();
    EXPECT_EQ(w.LastScriptFile(), script);
    EXPECT_EQ(w.LastScriptDirectory(), dir.path());
    Next();
    w.rbUTF8->click();
    Next();
    Next();
    w.btnUnselectAll->click();
    QTreeWidgetItem* table = w.tvObjects->topLevelItem(0);
    ASSERT_EQ(table->text(0), QStringLiteral("t"));
    table->child(0)->setCheckState(0, Qt::Checked); // structure only
    Next();
    Next();
    EXPECT_EQ(w.TransferStatus(), tsComplete) << w.mmoLog->toPlainText().toStdString();
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("CREATE TABLE") || text.contains("create table"));
    EXPECT_FALSE(text.contains("'row 1'"));
    EXPECT_FALSE(text.contains("CREATE VIEW") || text.contains("create view"));
}

// With no encoding checked nothing is assumed: the export refuses and writes no file (it used
// to go out in the locale's encoding, which the page did not show as chosen).
TEST_F(TransferWizardTest, ScriptExportWithoutAnEncodingWritesNothing) {
    const QString script = dir.file(QStringLiteral("out.sql"));
    TfrmTransferWizard& w = Wizard();
    w.rbExport->click();
    w.rbScript->click();
    w.edScriptFile->setText(script);
    Next();
    for (QRadioButton* rb : {w.rbUTF16BE, w.rbUTF8, w.rbASCII, w.rbUTF16LE, w.rbANSI}) {
        rb->setAutoExclusive(false);
        rb->setChecked(false);
        rb->setAutoExclusive(true);
    }
    Next();
    Next();
    Next();
    prompter.AnswerMessage(mrOk);
    Next();
    EXPECT_NE(w.TransferStatus(), tsComplete) << w.mmoLog->toPlainText().toStdString();
    EXPECT_TRUE(w.mmoLog->toPlainText().contains(QStringLiteral("Encoding not specified")) ||
                (!prompter.Calls().isEmpty() &&
                 prompter.Calls().last().Text.contains(QStringLiteral("Encoding not specified"))))
        << w.mmoLog->toPlainText().toStdString();
    EXPECT_FALSE(QFile::exists(script));
}

TEST_F(TransferWizardTest, ConnectionEditorBuildsFromDriversAndFileSources) {
    if (testsupport::SQLiteODBCDriver().isEmpty())
        GTEST_SKIP() << "the SQLite ODBC driver is not installed";
    const testsupport::TPrivateODBCConfiguration& config = odbcConfiguration;
    // A string built from a driver begins with it, braced.
    prompter.AnswerCombo(QStringLiteral("DRIVER={SQLite3 {Test}}};"));
    QString connStr = QStringLiteral("Database=x.db");
    ASSERT_TRUE(EditConnectionString(connStr, prompter, nullptr, [](TfrmConnEdit& dialog) {
        EXPECT_TRUE(dialog.rbConnectionString->isChecked());
        EXPECT_FALSE(dialog.cbDataLink->isEnabled());
        dialog.btnBuild->click();
        return int(QDialog::Accepted);
    }));
    EXPECT_EQ(connStr, QStringLiteral("DRIVER={SQLite3 {Test}}};Database=x.db"));
    const TScriptedPrompter::TCall& build = prompter.Calls().last();
    EXPECT_TRUE(build.Items.contains(QStringLiteral("DSN={Source;One};")));

    // A file data source of the driver manager's folder shows by its bare name and comes back
    // with its whole path.
    const QString folder = ODBCFileDSNFolder();
    ASSERT_EQ(folder, config.FileDSNFolder());
    QFile dsn(folder + QStringLiteral("/src.dsn"));
    ASSERT_TRUE(dsn.open(QIODevice::WriteOnly));
    dsn.write(QStringLiteral("[ODBC]\nDRIVER=%1\nDatabase=%2\n")
                  .arg(testsupport::SQLiteODBCDriver(), dir.file("main.db"))
                  .toUtf8());
    dsn.close();
    connStr = QStringLiteral("FILEDSN=") + folder + QStringLiteral("/src.dsn;");
    EXPECT_FALSE(EditConnectionString(connStr, prompter, nullptr, [](TfrmConnEdit& dialog) {
        EXPECT_TRUE(dialog.rbDataLink->isChecked());
        EXPECT_EQ(dialog.cbDataLink->currentText(), QStringLiteral("src.dsn"));
        EXPECT_FALSE(dialog.edConnectionString->isEnabled());
        return int(QDialog::Accepted);
    }));
    SCOPED_TRACE(connStr.toStdString());
    TODBCConnection connection;
    connection.ConnectionString = connStr;
    connection.Open();
    EXPECT_TRUE(connection.Connected());
    // Cancel leaves the string as it was.
    EXPECT_FALSE(EditConnectionString(connStr, prompter, nullptr, [](TfrmConnEdit& dialog) {
        dialog.rbConnectionString->click();
        dialog.edConnectionString->setText(QStringLiteral("DSN=other"));
        return int(QDialog::Rejected);
    }));
}

} // namespace
