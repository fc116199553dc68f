// Files a user did not make, met through the real window: a database whose schema names a
// native library, a damaged database, a file that is no database at all; and the commands that
// must not lose what the user typed or changed: the grid's Post, the pragma editor.

// Readable failures for Qt text: declared before GoogleTest sees the types.
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "UserDriver.h"
#include "app/FSCMain.h"
#include "app/FSQL.h"
#include "app/MainActions.h"
#include "app/areas/BatchArea.h"
#include "app/areas/DataPageArea.h"
#include "app/areas/DatabasePagesArea.h"
#include "app/areas/DesignPagesProbe.h"
#include "designers/UDMKestrane.h"
#include "designers/widgets/FBackupDatabase.h"
#include "designers/widgets/FDBProps.h"
#include "designers/widgets/FFieldEdit.h"
#include "designers/widgets/FRepair.h"
#include "exchange/widgets/FTextImport.h"
#include "exchange/widgets/FTransferWizard.h"
#include "platform/db/DBCommon.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/widgets/DBControls.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "support/ODBCSupport.h"
#include "support/TestSupport.h"
#include "workbench/WorkbenchTestSupport.h"
#include "workbench/widgets/FEncryptionKey.h"
#include "workbench/widgets/FGenericTextInput.h"
#include "workbench/widgets/FMemoMessage.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>

using namespace userdriver;

#ifdef TAVREL_ODBC_LSAN
// A failure unwinding through the toolkit's event delivery also skips the release of the
// guarded pointers it held there; their 16-byte reference blocks are the toolkit's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n";
}
#endif

namespace {

// Runs a user's step as the program's application object runs an event: a failure that
// leaves the handler is shown (tests run without that object). A failure unwinds through the
// toolkit's event delivery, which frees nothing on the way out (the event's copies stay
// allocated); the leak checker does not count what the step allocates.
template <typename F>
void AsTheApplication(F step) {
#ifdef TAVREL_ODBC_LSAN
    __lsan_disable();
    const auto leaksCountAgain = qScopeGuard([] { __lsan_enable(); });
#endif
    try {
        step();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

// Records and closes every message the window shows meanwhile: the message boxes and the
// long-message window; other dialogs are left to the steps that drive them.
class TMessages : public QObject {
public:
    TMessages() { startTimer(10); }
    QStringList Texts;

protected:
    void timerEvent(QTimerEvent*) override {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            Texts << box->text();
            box->reject();
        } else if (auto* memo = dynamic_cast<TfrmMemoMessage*>(modal)) {
            Texts << memo->mmoMessage->toPlainText();
            memo->reject();
        }
    }
};

class DataSafetyE2E : public mainwindowtest::TMainWindowFixture {
protected:
    QAction* action(TActionId id) { return window->Actions()[id]; }
    TQNSQLiteDatabase& database() { return *window->Links().Databases->CurrentDatabase(); }

    // Starts the program and opens the file by File > Open Database; its alias.
    QString StartWith(const QString& file) {
        Start();
        prompter.OpenAnswers << file;
        EXPECT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
        EXPECT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));
        tree().expandAll();
        return tree().GetNodeAlias(tree().model()->index(0, 0));
    }
    // Clicks a node of the tree: the database's (empty object) or an object's.
    void ClickNode(const QString& alias, const QString& object = {}) {
        Activate();
        const QModelIndex node =
            object.isEmpty() ? tree().FindNodeByAliasName(alias) : tree().FindNode(alias, object);
        ASSERT_TRUE(node.isValid());
        tree().scrollTo(node);
        QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, tree().visualRect(node).center());
        ASSERT_TRUE(testsupport::waitFor([&] { return tree().currentIndex() == node; }));
    }
    // Chooses the menu command and waits until it ended and no window of its is left.
    void RunCommand(const QString& menu, const QString& caption) {
        Activate();
        window->UpdateControls();
        // A command that fails leaves through the click: it was chosen all the same.
        bool chosen = true;
        AsTheApplication([&] { chosen = ChooseMenu(*window, menu, caption); });
        ASSERT_TRUE(chosen) << caption.toStdString();
        ASSERT_TRUE(testsupport::waitFor(
            [this] { return !window->CanAbort() && !QApplication::activeModalWidget(); }));
    }
    // Types the text into the SQL tab's editor, runs it with F5 and waits until it ended.
    void RunQuery(const QString& sql) {
        ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("SQL")));
        ASSERT_NO_FATAL_FAILURE(TMainWindowFixture::RunQuery(sql));
        ASSERT_TRUE(testsupport::waitFor([this] { return !window->CanAbort(); }));
    }
    // The Data page's grid once it shows the rows.
    TKestraneDBGrid& DataGrid(int rows) {
        EXPECT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Data")));
        TKestraneDBGrid& grid = *window->DataPage().dbgData;
        EXPECT_TRUE(testsupport::waitFor([&] {
            TDataSet* data = grid.DataSet();
            return data && data->Active() && grid.View()->model()->rowCount() == rows;
        }));
        return grid;
    }
    // Clicks the grid's cell of the row and column, with the window active.
    void ClickCell(TKestraneDBGrid& grid, int row, const QString& column) {
        Activate();
        QTableView& view = *grid.View();
        const QModelIndex cell =
            grid.Model()->index(row, int(grid.Model()->ColumnNames().indexOf(column)));
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(cell).center());
        view.setFocus();
        ASSERT_TRUE(testsupport::waitFor([&] { return view.hasFocus(); }));
    }
    // From the first row's cell of the column, a new row by the navigator's Insert, and its
    // cell of the column clicked.
    void InsertRowAt(TKestraneDBGrid& grid, const QString& column) {
        ASSERT_NO_FATAL_FAILURE(ClickCell(grid, 0, column));
        Click(NavigatorButton(QStringLiteral("Insert record")));
        ASSERT_TRUE(testsupport::waitFor([&] { return grid.DataSet()->State() == dsInsert; }));
        ASSERT_NO_FATAL_FAILURE(ClickCell(grid, grid.View()->currentIndex().row(), column));
    }
    // Types the text into the grid: its first key opens the cell editor, the rest go there.
    void TypeIntoGrid(TKestraneDBGrid& grid, const QString& text) {
        QTest::keyClicks(grid.View(), text.left(1));
        QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
    }
    // The navigator's button with the hint.
    QToolButton* NavigatorButton(const QString& hint) {
        for (QToolButton* button : window->DataPage().dbnData->findChildren<QToolButton*>())
            if (button->toolTip() == hint)
                return button;
        return nullptr;
    }
};

// Whether the library left its marker; the marker is taken away for the next step.
bool Loaded(const QString& marker) {
    const bool loaded = QFile::exists(marker);
    QFile::remove(marker);
    return loaded;
}

// The hostile file: its table's CHECK constraint calls load_extension() with a library that
// leaves a marker file as soon as anything loads it. The rows are there before the constraint.
QString HostileDatabase(const QString& file) {
    QString table = QStringLiteral("create table t(x check (load_extension('%1') is null))")
                        .arg(QStringLiteral(MARKER_LIBRARY));
    table.replace(QLatin1Char('\''), QStringLiteral("''"));
    testsupport::createDatabase(
        file, QStringLiteral("create table t(x); insert into t values (1), (2);"
                             "pragma writable_schema = on;"
                             "update sqlite_master set sql = '%1' where name = 't';")
                  .arg(table));
    return file;
}

// Every command that makes the engine run the constraint (the check, a row written in the
// grid, a design applied, rows imported, the repair's copy, a transfer) and the backup: the library
// is never loaded, while a load_extension() call the user types in an SQL tab still loads the
// extension it names and records it.
TEST_F(DataSafetyE2E, NothingInADatabaseFileMakesTheProgramLoadALibrary) {
    const QString marker = files.file(QStringLiteral("marker"));
    workbenchtest::ScopedEnv markerEnv("TAVREL_MARKER_FILE", marker);
    const QString file = HostileDatabase(files.file(QStringLiteral("hostile.db3")));
    const QString alias = StartWith(file);
    ASSERT_FALSE(HasFailure());
    TMessages messages;

    // Database > Check.
    ClickNode(alias);
    RunCommand(QStringLiteral("Database"), QStringLiteral("Check"));
    ASSERT_TRUE(testsupport::waitFor([&] { return messages.Texts.size() == 1; }));
    EXPECT_EQ(messages.Texts.value(0), QStringLiteral("The check stopped: not authorized"));
    EXPECT_FALSE(Loaded(marker)) << "Check";

    // A row typed into the grid and posted with the navigator.
    ClickNode(alias, QStringLiteral("t"));
    TKestraneDBGrid& grid = DataGrid(2);
    ASSERT_NO_FATAL_FAILURE(InsertRowAt(grid, QStringLiteral("x")));
    QTest::keyClicks(grid.View(), QStringLiteral("9"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    AsTheApplication([&] { Click(NavigatorButton(QStringLiteral("Post edit"))); });
    ASSERT_TRUE(testsupport::waitFor([&] { return messages.Texts.size() == 2; }));
    EXPECT_FALSE(Loaded(marker)) << "grid";
    Click(NavigatorButton(QStringLiteral("Cancel edit")));
    ASSERT_TRUE(testsupport::waitFor([&] { return !IsEditState(grid.DataSet()->State()); }));

    // The table's design changed and applied: the rebuild copies the rows.
    Activate();
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Design")));
    const TDesignPagesProbe design(window->DesignPages());
    ASSERT_TRUE(testsupport::waitFor([&] {
        return design.edTableName()->text() == QLatin1String("t") &&
               design.dbgFields()->View()->model()->rowCount() == 1 &&
               design.pcTableDesign()->isVisible();
    }));
    ASSERT_TRUE(ClickTab(*design.pcTableDesign(), QStringLiteral("Fields")));
    QTableView& fields = *design.dbgFields()->View();
    QTest::mouseClick(fields.viewport(), Qt::LeftButton, {},
                      fields.visualRect(fields.model()->index(0, 1)).center());
    ClickAndAnswer<TfrmFieldEdit>(acModifyField, [](TfrmFieldEdit& dialog) {
        dialog.cbNotNull->setFocus();
        QTest::keyClick(dialog.cbNotNull, Qt::Key_Space);
        Click(dialog.btnOK);
    });
    const qsizetype before = messages.Texts.size();
    RunCommand(QStringLiteral("Design"), QStringLiteral("Apply"));
    ASSERT_TRUE(testsupport::waitFor([&] { return messages.Texts.size() > before; }));
    EXPECT_FALSE(Loaded(marker)) << "Apply";
    window->Links().Design->EndCreatingTable();
    window->SelectionArea().ClearModifiedFlags();

    // Rows imported from a text file into the table.
    const QString csv = files.file(QStringLiteral("rows.csv"));
    {
        QFile text(csv);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("x\r\n3\r\n4\r\n");
    }
    ClickNode(alias, QStringLiteral("t"));
    prompter.OpenAnswers << csv;
    QString importLog;
    WhenShown import([] { return ModalOf<TfrmTextImport>() != nullptr; },
                     [&importLog] {
                         auto* dialog = ModalOf<TfrmTextImport>();
                         Click(dialog->btnBrowse);
                         Click(dialog->rbExistingTable);
                         dialog->cbTables->setCurrentText(QStringLiteral("t"));
                         Click(dialog->btnStart);
                         importLog = dialog->mmoLog->toPlainText();
                         Click(dialog->btnClose);
                     });
    RunCommand(QStringLiteral("Import/Export"), QStringLiteral("Import text file (CSV, TSV)"));
    ASSERT_TRUE(import.Done());
    EXPECT_FALSE(Loaded(marker)) << "import: " << importLog.toStdString();

    // Database > Backup, then Database > Repair into a new file.
    const QString copy = files.file(QStringLiteral("copy.db3"));
    ClickNode(alias);
    WhenShown backup([] { return ModalOf<TfrmBackupDatabase>() != nullptr; },
                     [&copy] {
                         auto* dialog = ModalOf<TfrmBackupDatabase>();
                         QTest::keyClicks(dialog->edFileName, copy);
                         Click(dialog->btnStart);
                         Click(dialog->btnClose);
                     });
    RunCommand(QStringLiteral("Database"), QStringLiteral("Backup"));
    ASSERT_TRUE(backup.Done());
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_FALSE(Loaded(marker)) << "backup";
    QString repairLog;
    WhenShown repair([] { return ModalOf<TfrmRepair>() != nullptr; },
                     [&repairLog] {
                         auto* dialog = ModalOf<TfrmRepair>();
                         Click(dialog->rbNewDatabase);
                         Click(dialog->btnStart);
                         repairLog = dialog->mmoLog->toPlainText();
                         Click(dialog->btnClose);
                     });
    RunCommand(QStringLiteral("Database"), QStringLiteral("Repair"));
    ASSERT_TRUE(repair.Done());
    EXPECT_FALSE(Loaded(marker)) << "repair: " << repairLog.toStdString();
    EXPECT_EQ(testsupport::SQLiteFile(file).scalar(QStringLiteral("select group_concat(x) from t")),
              QStringLiteral("1,2"));

    // The table exported into another open database by the transfer wizard.
    const QString target = files.file(QStringLiteral("target.db3"));
    testsupport::createDatabase(target, QStringLiteral("pragma user_version = 1;"));
    prompter.OpenAnswers << target;
    RunCommand(QStringLiteral("File"), QStringLiteral("Open Database"));
    QString targetAlias;
    for (int row = 0; row < tree().model()->rowCount(); ++row)
        if (tree().GetNodeAlias(tree().model()->index(row, 0)) != alias)
            targetAlias = tree().GetNodeAlias(tree().model()->index(row, 0));
    ASSERT_FALSE(targetAlias.isEmpty());
    ClickNode(alias);
    QString transferLog;
    WhenShown transfer(
        [] { return ModalOf<TfrmTransferWizard>() != nullptr; },
        [&] {
            auto* wizard = ModalOf<TfrmTransferWizard>();
            const auto press = [](QAbstractButton* button) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
            };
            press(wizard->rbExport);
            press(wizard->rbSQLite);
            wizard->cbAliases->setCurrentIndex(wizard->cbAliases->findText(targetAlias));
            while (wizard->pcPages->currentIndex() != transferpage::Run)
                Click(wizard->btnNext);
            AsTheApplication([&] { Click(wizard->btnNext); });
            transferLog = wizard->mmoLog->toPlainText();
            if (ModalOf<TfrmTransferWizard>() == wizard)
                wizard->done(QDialog::Rejected);
        });
    RunCommand(QStringLiteral("Import/Export"), QStringLiteral("Data Transfer Wizard"));
    ASSERT_TRUE(transfer.Done());
    EXPECT_FALSE(Loaded(marker)) << "transfer: " << transferLog.toStdString();

    // A load_extension() call typed in an SQL tab loads the extension and records it.
    ClickNode(alias);
    ASSERT_EQ(database().GetExtensionCount(), 0);
    RunQuery(QStringLiteral("select load_extension('%1');").arg(QStringLiteral(INSPECT_EXTENSION)));
    ASSERT_EQ(database().GetExtensionCount(), 1);
    EXPECT_EQ(database().GetExtensions(0).FileName, QStringLiteral(INSPECT_EXTENSION));
    EXPECT_EQ(database().GetStringValue(QStringLiteral(
                  "select count(*) from pragma_function_list where name = 'inspect_args'")),
              QStringLiteral("1"));
    // The function is off again for everything after it.
    const qsizetype shown = messages.Texts.size();
    RunQuery(QStringLiteral("insert into t values (5);"));
    ASSERT_TRUE(testsupport::waitFor([&] { return messages.Texts.size() > shown; }));
    EXPECT_FALSE(Loaded(marker)) << "after the typed call";
}

// A new row's values typed with keys, the last one still in its cell editor when the
// navigator's Post is clicked: every value reaches the file, none falls back to the default.
TEST_F(DataSafetyE2E, PostTakesTheValueStillInTheCellEditor) {
    const QString file = files.file(QStringLiteral("shop.db3"));
    testsupport::createDatabase(
        file, QStringLiteral("create table items(id integer primary key, name text, "
                             "price real default 0);"
                             "insert into items values (1, 'apple', 0.5);"));
    const QString alias = StartWith(file);
    ASSERT_FALSE(HasFailure());
    ClickNode(alias, QStringLiteral("items"));
    TKestraneDBGrid& grid = DataGrid(1);
    // A new row's name cell clicked, its name typed, Tab, its price typed.
    ASSERT_NO_FATAL_FAILURE(InsertRowAt(grid, QStringLiteral("name")));
    ASSERT_EQ(grid.DataSet()->State(), dsInsert);
    TypeIntoGrid(grid, QStringLiteral("pear"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(grid.View()->currentIndex().column(),
              int(grid.Model()->ColumnNames().indexOf(QStringLiteral("price"))));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1.25"));
    ASSERT_NE(QApplication::focusWidget(), grid.View()) << "the price's editor is open";
    Click(NavigatorButton(QStringLiteral("Post edit")));
    ASSERT_TRUE(testsupport::waitFor([&] { return grid.DataSet()->State() == dsBrowse; }));
    EXPECT_EQ(testsupport::SQLiteFile(file).query(
                  QStringLiteral("select name || '=' || price from items order by id")),
              (QStringList{"apple=0.5", "pear=1.25"}));
}

// The pragma editor of the Database page refuses a value its pragma cannot take, names the
// pragma, and writes nothing; a value that fits is written.
TEST_F(DataSafetyE2E, APragmaValueThatDoesNotFitIsRefusedAndNothingIsWritten) {
    const QString file = files.file(QStringLiteral("props.db3"));
    testsupport::createDatabase(file,
                                QStringLiteral("pragma user_version = 5;"
                                               "create table items(id integer primary key);"));
    const QString alias = StartWith(file);
    ASSERT_FALSE(HasFailure());
    TMessages messages;
    ClickNode(alias);
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Database")));
    TfrmDBProps& page = *window->DatabasePages().frmDBProps();
    ASSERT_TRUE(testsupport::waitFor([&] { return page.tblDBProps->RecordCount() > 30; }));

    for (const char* typed : {"abc", "42"}) {
        SCOPED_TRACE(typed);
        ASSERT_NO_FATAL_FAILURE(GoToPragma(page, QStringLiteral("user_version")));
        QTableView& pragmas = *page.dbgDBProps->View();
        WhenShown answer([] { return ModalOf<TfrmGenericTextInput>() != nullptr; },
                         [typed] {
                             auto* input = ModalOf<TfrmGenericTextInput>();
                             input->edValue->selectAll();
                             QTest::keyClicks(input->edValue, QString::fromLatin1(typed));
                             QTest::keyClick(input->edValue, Qt::Key_Return);
                         });
        QTest::keyClick(&pragmas, Qt::Key_Return);
        ASSERT_TRUE(testsupport::waitFor([&] { return answer.Done(); }));
        ASSERT_TRUE(testsupport::waitFor([&] { return page.btnApply->isEnabled(); }));
        Click(page.btnApply);
        ASSERT_TRUE(testsupport::waitFor([&] { return !QApplication::activeModalWidget(); }));
        if (QLatin1String(typed) == QLatin1String("abc")) {
            ASSERT_TRUE(testsupport::waitFor([&] { return messages.Texts.size() == 1; }));
            EXPECT_EQ(messages.Texts.value(0),
                      QStringLiteral("The value \"abc\" does not fit the pragma user_version: "
                                     "it takes a whole number."));
            EXPECT_EQ(testsupport::SQLiteFile(file).scalar(QStringLiteral("pragma user_version")),
                      QStringLiteral("5"));
            Click(page.btnCancel);
        } else {
            ASSERT_TRUE(testsupport::waitFor([&] { return !page.FModified; }));
            EXPECT_EQ(messages.Texts.size(), 1);
            EXPECT_EQ(testsupport::SQLiteFile(file).scalar(QStringLiteral("pragma user_version")),
                      QStringLiteral("42"));
        }
    }
}

// A text file named like a database, opened by File > Open: the key prompt says that it is no
// database or an encrypted one; cancelled, or answered with a key that does not fit, the file
// is not in the tree and the next start does not open it again.
TEST_F(DataSafetyE2E, AFileThatIsNotADatabaseIsNeitherRegisteredNorRemembered) {
    const QString file = files.file(QStringLiteral("notes.db"));
    {
        QFile text(file);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write(QByteArray("These are my notes, not a database.\n").repeated(200));
    }
    Start();
    TMessages messages;
    struct Case {
        const char* answer;
        std::function<void(TfrmEncryptionKey&)> step;
        QStringList shown;
    } cases[] = {
        {"cancelled",
         [](TfrmEncryptionKey& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); },
         {}},
        {"a key that does not fit",
         [](TfrmEncryptionKey& dialog) {
             QTest::keyClicks(dialog.edEncryptionKey, QStringLiteral("guess"));
             Click(dialog.btnOK);
         },
         {file + QStringLiteral(" is not a database, or the key does not fit it.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        messages.Texts.clear();
        QString caption;
        WhenShown key([] { return ModalOf<TfrmEncryptionKey>() != nullptr; },
                      [&caption, &c] {
                          auto* dialog = ModalOf<TfrmEncryptionKey>();
                          caption = dialog->windowTitle();
                          c.step(*dialog);
                      });
        prompter.OpenAnswers << file;
        Activate();
        bool chosen = true;
        AsTheApplication([&] {
            chosen = ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database"));
        });
        ASSERT_TRUE(chosen);
        ASSERT_TRUE(testsupport::waitFor([&] { return key.Done(); }));
        ASSERT_TRUE(testsupport::waitFor([&] {
            return !QApplication::activeModalWidget() && messages.Texts.size() == c.shown.size();
        }));
        EXPECT_EQ(caption, file + QStringLiteral(" is not a database, or it is encrypted. Enter "
                                                 "its encryption key:"));
        EXPECT_EQ(messages.Texts, c.shown);
        EXPECT_EQ(tree().model()->rowCount(), 0);
    }
    Stop();
    EXPECT_FALSE(workbenchtest::ReadFile(settingsFile).contains("notes.db"));
    Start();
    EXPECT_EQ(tree().model()->rowCount(), 0);
}

// Database > Check on a damaged file lists what the engine found, with its message where it
// stopped, instead of that message alone.
TEST_F(DataSafetyE2E, CheckOnADamagedFileListsEveryProblem) {
    const QString file = files.file(QStringLiteral("damaged.db3"));
    testsupport::createDatabase(
        file, QStringLiteral("pragma page_size = 1024; create table t(a);"
                             "insert into t select randomblob(100) from (with recursive "
                             "n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                             "select i from n);"));
    // A page in the middle of the table overwritten.
    ASSERT_NO_FATAL_FAILURE(mainwindowtest::OverwriteMiddlePage(file, 1024));
    const QString alias = StartWith(file);
    ASSERT_FALSE(HasFailure());
    TMessages messages;
    ClickNode(alias);
    RunCommand(QStringLiteral("Database"), QStringLiteral("Check"));
    ASSERT_TRUE(testsupport::waitFor([&] { return messages.Texts.size() == 1; }));
    const QString shown = messages.Texts.value(0);
    // The problem the engine found on the page, then where it stopped.
    const QStringList lines = shown.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << shown.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("*** in database main ***"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Page "))) << shown.toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("The check stopped: database disk image is malformed"));
}

} // namespace
