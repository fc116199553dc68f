// The create, register, backup, repair and key dialogs: their defaults and button rules, the
// file dialogs they ask for, a backup that completes, is cancelled or fails (always a complete
// file or none), and a repair whose destination is refused when it reaches the source.

#include "ExtensionTestSupport.h"

#include "designers/widgets/FBackupDatabase.h"
#include "designers/widgets/FCreateDB.h"
#include "designers/widgets/FDBReg.h"
#include "designers/widgets/FRepair.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/QtPrinters.h"
#include "workbench/ScriptedPrompter.h"
#include "workbench/widgets/FEncryptionKey.h"
#include "workbench/widgets/WidgetTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <memory>

using dbtoolstest::DatabaseToolsTest;
using Kind = TScriptedPrompter::TKind;

namespace {

// Exercises the create, register, backup, repair and encryption-key dialogs with a scripted
// prompter that answers file and message prompts from a queue and records each call for the
// checks. The backup fixture gives the dialog a ProcessMessages hook that counts turns and runs
// onPump, which lets a test click, write files or move a clock while a copy is in progress. The
// backup cases check the end state the dialog must reach whatever happened: not running, Close
// enabled, no override cursor, and either a complete copy or no file beside the target. The repair
// fixture keeps the bytes of its two-row source so that every refused destination can be shown to
// leave it unchanged. The modal loops of the key dialogs are driven by zero-delay timers that act
// on the active modal widget.
QString Documents() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// The files of a folder, hidden ones included.
QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// Keeps a main form alive for the dialogs and one prompter per test; cases that need a clean call
// list make their own prompter.
class ToolDialogs : public DatabaseToolsTest {
protected:
    workbenchtest::ScopedMainForm mainForm;
    TScriptedPrompter prompter;
};

// --- create and register ---

TEST_F(ToolDialogs, CreateDialogStartsAtItsDefaultsAndNeedsAFileAndAnAlias) {
    TfrmCreateDB dialog(prompter);
    // The alias hook appends '!' so the checks can tell an alias it produced from one typed in.
    dialog.OnPickAlias = [](const QString& file) -> QString {
        return QFileInfo(file).baseName() + "!";
    };
    // Index 0 of the page sizes is chosen explicitly, and it reads 1024.
    dialog.cbPageSize->setCurrentIndex(0);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The dialog must be active for the focus changes below to produce the focus-out that
    // completes a bare file name.
    dialog.activateWindow();
    QTRY_VERIFY(dialog.isActiveWindow());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Database Creation Properties"));
    EXPECT_EQ(dialog.cbEncoding->currentText(), QStringLiteral("UTF-8"));
    // Four encodings and seven page sizes are offered, and OK starts disabled because there is no
    // file and no alias.
    EXPECT_EQ(dialog.cbEncoding->count(), 4);
    EXPECT_EQ(dialog.cbPageSize->currentText(), QStringLiteral("1024"));
    EXPECT_EQ(dialog.cbPageSize->count(), 7);
    EXPECT_EQ(dialog.cbAutoVacuum->currentText(), QStringLiteral("0"));
    EXPECT_FALSE(dialog.btnOK->isEnabled());

    // The file dialog: Qt's filter form, a lower-case suffix, the documents folder for ".".
    const QString chosen = temp.file(QStringLiteral("new.db3"));
    // The answer is queued before Browse is clicked, because the click asks for the file at once.
    prompter.AnswerSaveFile(chosen);
    QTest::mouseClick(dialog.btnBrowse, Qt::LeftButton);
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls().at(0).Kind, Kind::SaveFile);
    EXPECT_EQ(prompter.Calls().at(0).Caption, QStringLiteral("Create database"));
    EXPECT_EQ(dialog.odOpenDB.Filter, QStringLiteral("Database Files (*.db3);;Any File (*)"));
    EXPECT_EQ(dialog.odOpenDB.DefaultSuffix, QStringLiteral("db"));
    EXPECT_EQ(dialog.edDatabaseFile->text(), chosen);
    // The chosen file also fills the alias through the hook: new.db3 gives new!.
    EXPECT_EQ(dialog.edDatabaseAlias->text(), QStringLiteral("new!"));
    EXPECT_TRUE(dialog.btnOK->isEnabled());

    // Typed in: OK follows each change; a bare name lands in the documents folder on leaving.
    dialog.edDatabaseAlias->clear();
    // Clearing the alias alone turns OK off again.
    EXPECT_FALSE(dialog.btnOK->isEnabled());
    dialog.edDatabaseFile->setFocus();
    dialog.edDatabaseFile->setText(QStringLiteral("bare.db3"));
    // Moving focus away from the file box is what completes bare.db3 with the documents folder;
    // QTRY_COMPARE waits until that event has been handled.
    dialog.edDatabaseAlias->setFocus();
    QTRY_COMPARE(dialog.edDatabaseFile->text(), QDir(Documents()).filePath("bare.db3"));
    EXPECT_EQ(dialog.edDatabaseAlias->text(), QStringLiteral("bare!"));
    EXPECT_TRUE(dialog.btnOK->isEnabled());
}

// "..." starts in the folder of the file typed in; for a folder not made yet, in the nearest
// folder above it that is there.
TEST_F(ToolDialogs, CreateDialogBrowseStartsInTheTypedFilesFolder) {
    const QString there = temp.file(QStringLiteral("there"));
    ASSERT_TRUE(QDir().mkpath(there));
    // Each case gives the typed file and the folder the save prompt must start in, which is
    // recorded as the call's Value.
    const struct {
        const char* name;
        QString typed;
        QString folder;
    } cases[] = {
        {"a folder that is there", QDir(there).filePath("a.db3"), there},
        {"a folder not made yet", QDir(there).filePath("not/yet/b.db3"), there},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedPrompter answers;
        TfrmCreateDB dialog(answers);
        dialog.edDatabaseFile->setText(c.typed);
        // An empty answer cancels the save prompt.
        answers.AnswerSaveFile(QString());
        QTest::mouseClick(dialog.btnBrowse, Qt::LeftButton);
        ASSERT_EQ(answers.Calls().size(), 1);
        // For not/yet/b.db3 the walk goes up past the two missing folders and stops at there.
        EXPECT_EQ(answers.Calls().at(0).Value, c.folder);
        EXPECT_EQ(dialog.edDatabaseFile->text(), c.typed); // cancelled: the text stays
    }
}

TEST_F(ToolDialogs, RegisterDialogAsksForTheFileAtOnceAndClosesWhenThatIsCancelled) {
    struct TCase {
        const char* Name;
        QString Answer;
        int Result;
    };
    const QString file = temp.file(QStringLiteral("known.db3"));
    testsupport::createDatabase(file, QStringLiteral("create table t(a);"));
    // Cancelling the file prompt must close the dialog as rejected; choosing a file fills both
    // boxes and leaves the dialog waiting for OK.
    for (const TCase& c : {TCase{"cancelled", QString(), QDialog::Rejected},
                           TCase{"chosen", file, QDialog::Accepted}}) {
        SCOPED_TRACE(c.Name);
        TScriptedPrompter answers;
        TfrmDBReg dialog(answers);
        dialog.OnPickAlias = [](const QString& f) { return QFileInfo(f).baseName(); };
        answers.AnswerOpenFile(c.Answer);
        QSignalSpy finished(&dialog, &QDialog::finished);
        // open() does not block, so the file prompt is answered from the queue while the test goes
        // on.
        dialog.open();
        if (c.Result == QDialog::Accepted) {
            QTRY_COMPARE(dialog.edDatabaseAlias->text(), QStringLiteral("known"));
            EXPECT_EQ(dialog.edDatabaseFile->text(), file);
            EXPECT_TRUE(dialog.btnOK->isEnabled());
            QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        }
        // The dialog may already have finished, as it does when cancelled, so the spy is read
        // first and waited on only when it is still empty.
        ASSERT_TRUE(finished.count() > 0 || finished.wait());
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.Result);
        // In both cases the file prompt was asked once, with the same caption.
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls().at(0).Caption, QStringLiteral("Select database file"));
    }
}

// --- backup ---

class BackupDialog : public ToolDialogs {
protected:
    void SetUp() override {
        ToolDialogs::SetUp();
        source = temp.file(QStringLiteral("source.db3"));
        // Two thousand random 200-byte blobs make the source span many pages, so the copy takes
        // many steps and the pump runs between them.
        testsupport::createDatabase(
            source, QStringLiteral("create table t(a); "
                                   "with recursive n(i) as (select 1 union all select i + 1 from n "
                                   "where i < 2000) insert into t select randomblob(200) from n;"));
        database.SetFileName(source);
        database.Open();
        dialog = std::make_unique<TfrmBackupDatabase>(prompter);
        dialog->Database = &database;
        // The dialog calls this hook while it copies; counting the calls and running onPump lets a
        // test act at a chosen turn.
        dialog->ProcessMessages = [this](QWidget*) {
            ++pumps;
            if (onPump)
                onPump(pumps);
        };
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    void TearDown() override {
        // The dialog is released before the connection it copies from.
        dialog.reset();
        database.Close();
        ToolDialogs::TearDown();
    }
    void Start(const QString& target) {
        dialog->edFileName->setText(target);
        QTest::mouseClick(dialog->btnStart, Qt::LeftButton);
    }

public: // the cases of a table arrange the fixture through it
    QString source;
    TQNSQLiteDatabase database;
    std::unique_ptr<TfrmBackupDatabase> dialog;
    int pumps = 0;
    // Set by a case to run on each pump call; it receives the call count, starting at 1.
    std::function<void(int call)> onPump;
};

TEST_F(BackupDialog, EndsWithACompleteFileOrNoneAndTheRightMessage) {
    struct TCase {
        const char* Name;
        std::function<void(BackupDialog&, const QString& target)> Arrange;
        bool Complete;
        QString Message; // the box's text, or the error's start
    };
    // The text the target-created case writes, read back later to show that the file was left
    // alone.
    const QString existing = QStringLiteral("already here");
    const std::vector<TCase> cases = {
        {"completed", {}, true, {}},
        {"cancelled at the first call",
         [](BackupDialog& t, const QString&) {
             // Start is labelled Cancel while the copy runs, so clicking it from the first pump
             // cancels the copy.
             t.onPump = [&t](int call) {
                 if (call == 1)
                     t.dialog->btnStart->click();
             };
         },
         false, QStringLiteral("Backup operation was canceled.")},
        {"source in a write transaction, prompt cancelled",
         [](BackupDialog& t, const QString&) {
             t.database.BeginTransaction();
             t.database.Execute(QStringLiteral("insert into t values (1)"));
             // The transaction check reports the transaction as still open, so the backup stops
             // without copying, and no message text is checked.
             t.dialog->OnCheckTransaction = [&t] { return !t.database.GetInTransaction(); };
         },
         false,
         {}},
        {"source in a write transaction, committed at the prompt",
         [](BackupDialog& t, const QString&) {
             t.database.BeginTransaction();
             t.database.Execute(QStringLiteral("insert into t values (1)"));
             // Committing inside the check and returning true lets the backup go ahead, with the
             // inserted row included.
             t.dialog->OnCheckTransaction = [&t] {
                 t.database.Commit();
                 return true;
             };
         },
         true,
         {}},
        {"target created meanwhile",
         [existing](BackupDialog& t, const QString& target) {
             // The target is written during the first pump, after the copy has begun, so the copy
             // must end without replacing that file.
             t.onPump = [target, existing](int call) {
                 if (call == 1) {
                     QFile file(target);
                     ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                     file.write(existing.toUtf8());
                 }
             };
         },
         false, QStringLiteral("File ")},
        {"folder that cannot take files", {}, false, QStringLiteral("Cannot create file ")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a fresh dialog state.
        dialog->hide();
        dialog->show();
        onPump = nullptr;
        pumps = 0;
        dialog->OnCheckTransaction = nullptr;
        Errors.clear();
        // The number of prompts asked before this case, so that a new message can be told from an
        // earlier one.
        const int messagesBefore = int(prompter.Calls().size());
        // A folder per case, named after the case with spaces turned to underscores, so the
        // leftovers of one case cannot meet another.
        const QString folder = temp.file(QString::fromLatin1(c.Name).replace(' ', '_'));
        ASSERT_TRUE(QDir().mkpath(folder));
        QString target = QDir(folder).filePath(QStringLiteral("copy.db3"));
        if (QString::fromLatin1(c.Name).startsWith("folder")) {
            // A path through a plain file: no one can create anything there.
            QFile plain(QDir(folder).filePath("plain"));
            ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
            plain.close();
            target = QDir(folder).filePath(QStringLiteral("plain/copy.db3"));
        }
        if (c.Arrange)
            c.Arrange(*this, target);
        // The click returns once the copy has ended, whichever way it ended; the state checks
        // below run after that.
        Start(target);

        // Whatever the outcome, the dialog is idle again: not running, Close enabled, Start
        // relabelled and the wait cursor removed.
        EXPECT_FALSE(dialog->FRunning);
        EXPECT_TRUE(dialog->btnClose->isEnabled());
        EXPECT_EQ(dialog->btnStart->text(), QStringLiteral("Start"));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        if (c.Complete) {
            testsupport::SQLiteFile copy(target);
            EXPECT_EQ(copy.scalar("pragma integrity_check"), QStringLiteral("ok"));
            // The copy holds as many rows as the source connection now sees, which includes the
            // row committed at the prompt.
            EXPECT_EQ(copy.scalar("select count(*) from t"),
                      database.PragmaColumn("select count(*) from t", 0).value(0));
            // The last word says the backup finished.
            EXPECT_TRUE(dialog->lblProgress->text().startsWith("Backup complete: "))
                << dialog->lblProgress->text().toStdString();
            EXPECT_EQ(dialog->pbProgress->value(), dialog->pbProgress->maximum());
            // Done: Start stays off until the dialog is opened again.
            EXPECT_FALSE(dialog->btnStart->isEnabled());
            EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
        } else {
            if (QString::fromLatin1(c.Name) == "target created meanwhile") {
                // The file that appeared is not touched.
                QFile file(target);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                EXPECT_EQ(file.readAll(), existing.toUtf8());
            } else {
                EXPECT_FALSE(QFileInfo::exists(target));
            }
            // No partial copy is left beside the target, and Start works again.
            EXPECT_EQ(FilesIn(folder).filter("copy.db3").size(), QFileInfo::exists(target) ? 1 : 0);
            // Working files are named with a leading dot and a dot after the target name; none may
            // remain.
            EXPECT_EQ(FilesIn(folder).filter(".copy.db3.").size(), 0);
            EXPECT_TRUE(dialog->btnStart->isEnabled());
        }
        if (!c.Message.isEmpty()) {
            // The expected text may arrive as a prompt message or as an error raised into Errors;
            // either one counts.
            const bool shown = int(prompter.Calls().size()) > messagesBefore &&
                               prompter.Calls().last().Text.startsWith(c.Message);
            const bool raised = !Errors.isEmpty() && Errors.last().startsWith(c.Message);
            EXPECT_TRUE(shown || raised) << Errors.join('\n').toStdString();
        }
        // The case with the cancelled prompt leaves its transaction open, so it is rolled back
        // before the next case.
        if (database.GetInTransaction())
            database.Rollback();
    }
}

// A killed backup leaves its hidden working files beside the target: the next backup into that
// folder removes them, but not those a running backup still holds open, nor other files.
TEST_F(BackupDialog, LeftoversOfAKilledRunGoAtTheNextBackupIntoTheFolder) {
    const QString folder = temp.file(QStringLiteral("killed"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The working files of a run, as the dialog names them, seen at its first step.
    const auto workingFiles = [&](const QString& target) {
        QStringList seen;
        pumps = 0;
        onPump = [&](int call) {
            if (call == 1) {
                seen = FilesIn(folder).filter(QLatin1Char('.') + target + QLatin1Char('.'));
                dialog->btnStart->click();
            }
        };
        dialog->hide();
        dialog->show();
        Start(QDir(folder).filePath(target));
        onPump = nullptr;
        return seen;
    };
    // Two runs give two sets of names: one set is left behind as if killed, and the other is held
    // open as if still running.
    const QStringList killed = workingFiles(QStringLiteral("copy.db3"));
    const QStringList running = workingFiles(QStringLiteral("other.db3"));
    ASSERT_FALSE(killed.isEmpty());
    ASSERT_FALSE(running.isEmpty());
    // Both cancelled runs removed their own working files.
    ASSERT_TRUE(FilesIn(folder).isEmpty()) << FilesIn(folder).join(' ').toStdString();

    // What a killed process leaves: the files under those names, full-size, held by no one.
    QFile sourceFile(source);
    ASSERT_TRUE(sourceFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = sourceFile.readAll();
    // Each name is refilled with the full bytes of the source.
    for (const QString& name : killed + running) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The handles on the running names stay open until the test ends, across the next backup.
    std::vector<std::unique_ptr<QFile>> held;
    for (const QString& name : running) {
        held.push_back(std::make_unique<QFile>(QDir(folder).filePath(name)));
        ASSERT_TRUE(held.back()->open(QIODevice::ReadWrite));
    }
    // A hidden file that is not a working file, and it must survive.
    QFile notes(QDir(folder).filePath(QStringLiteral(".notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();

    dialog->hide();
    dialog->show();
    Errors.clear();
    // This backup removes the killed leftovers; the held files, the notes file and the backup's
    // own target remain.
    Start(QDir(folder).filePath(QStringLiteral("later.db3")));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();

    QStringList expected = running;
    expected << QStringLiteral(".notes.txt") << QStringLiteral("later.db3");
    expected.sort();
    QStringList left = FilesIn(folder);
    left.sort();
    EXPECT_EQ(left, expected);
}

// The window is served once per interval, not after every small step; a Cancel click at any
// turn still ends the copy at the next step.
TEST_F(BackupDialog, ProgressIsShownOncePerIntervalAndCancelStillStopsAtOnce) {
    // steps counts five pages per step, rounded up: 406 pages, for example, give (406 + 4) / 5 =
    // 82 steps.
    const int pages = database.PragmaColumn("pragma page_count", 0).value(0).toInt();
    const int steps = (pages + 4) / 5;
    // More than ten steps keep the first-and-last cases clearly apart from the every-step case.
    ASSERT_GT(steps, 10);
    struct TCase {
        const char* Name;
        qint64 AdvanceAtPumpMs; // the time each turn of the pump takes
        int CancelAtPump;       // 0: never
        int Pumps;
        bool Complete;
    };
    const qint64 interval = TfrmBackupDatabase::ProgressIntervalMs;
    // Pumps counts how often the window was served, and the clock moves only inside a pump. At
    // interval minus one per turn, the time since the last pump never reaches the interval, so
    // only the first and last steps pump. At a full interval per turn, each step finds the
    // interval has passed.
    const std::vector<TCase> cases = {
        {"clock standing still: the first and the last step", 0, 0, 2, true},
        {"just under the interval per turn: the first and the last step", interval - 1, 0, 2, true},
        {"an interval per turn: every step", interval, 0, steps, true},
        {"cancelled at the third turn", interval, 3, 3, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A manual clock per case makes the time each turn takes exact.
        TManualClock clock;
        dialog->Clock = &clock;
        dialog->hide();
        dialog->show();
        pumps = 0;
        onPump = [&](int call) {
            clock.AdvanceMilliseconds(c.AdvanceAtPumpMs);
            // Clicking Start during a pump cancels the copy, which stops at the next step, so the
            // pump count equals the cancel turn.
            if (call == c.CancelAtPump)
                QTest::mouseClick(dialog->btnStart, Qt::LeftButton);
        };
        const QString target = temp.file(QString::fromLatin1(c.Name).replace(' ', '_') + ".db3");
        Start(target);
        EXPECT_EQ(pumps, c.Pumps);
        EXPECT_EQ(QFileInfo::exists(target), c.Complete);
        if (c.Complete) {
            EXPECT_EQ(testsupport::SQLiteFile(target).scalar("pragma integrity_check"), "ok");
            // The end is always shown, and says the copy is complete.
            EXPECT_EQ(dialog->pbProgress->value(), pages);
            EXPECT_EQ(dialog->pbProgress->maximum(), pages);
            EXPECT_EQ(dialog->lblProgress->text(),
                      QStringLiteral("Backup complete: %1 pages copied.").arg(pages));
        } else {
            EXPECT_EQ(prompter.Calls().last().Text,
                      QStringLiteral("Backup operation was canceled."));
        }
    }
    // The dialog is pointed back at the system clock so it keeps no pointer to a case's destroyed
    // clock.
    dialog->Clock = &SystemMonotonicClock();
}

TEST_F(BackupDialog, ExistingTargetIsRefusedAndABareNameGoesToTheInitialFolder) {
    const QString target = temp.file(QStringLiteral("there.db3"));
    testsupport::createDatabase(target, QStringLiteral("create table keep(a);"));
    Start(target);
    ASSERT_EQ(Errors.size(), 1);
    // Refused with an error before anything is written; the existing file still holds its table.
    EXPECT_EQ(Errors.at(0), QStringLiteral("File %1 already exists.").arg(target));
    EXPECT_EQ(testsupport::SQLiteFile(target).scalar("select count(*) from keep"), "0");

    // A bare name is completed with the initial folder of the file dialog.
    dialog->odOpenDB.Directory = temp.path();
    dialog->activateWindow();
    QTRY_VERIFY(dialog->isActiveWindow());
    dialog->edFileName->setFocus();
    dialog->edFileName->setText(QStringLiteral("bare.db3"));
    // Leaving the file box triggers the completion, as in the create dialog.
    dialog->btnBrowse->setFocus();
    QTRY_COMPARE(dialog->edFileName->text(), temp.file(QStringLiteral("bare.db3")));
}

TEST_F(BackupDialog, ClosingIsRefusedWhileTheCopyRuns) {
    bool closedMeanwhile = true;
    onPump = [this, &closedMeanwhile](int call) {
        if (call == 1) {
            // Both close() and Escape are tried during the first pump, while the copy runs.
            dialog->close();
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
            closedMeanwhile = !dialog->isVisible();
            EXPECT_FALSE(dialog->btnClose->isEnabled());
            EXPECT_EQ(dialog->btnStart->text(), QStringLiteral("Cancel"));
            EXPECT_NE(QApplication::overrideCursor(), nullptr);
        }
    };
    Start(temp.file(QStringLiteral("copy.db3")));
    // The dialog stayed visible, and the copy went on to create the file.
    EXPECT_FALSE(closedMeanwhile);
    EXPECT_TRUE(QFileInfo::exists(temp.file(QStringLiteral("copy.db3"))));
}

// --- repair ---

TEST_F(ToolDialogs, RepairedFileNameInsertsTheSuffixBeforeTheExtension) {
    // The suffix goes before the last extension only: a dot in a folder name is not taken as an
    // extension, and a.b.sqlite keeps a.b as the stem.
    EXPECT_EQ(RepairedFileName("/d/data.db3"), QStringLiteral("/d/data_repaired.db3"));
    EXPECT_EQ(RepairedFileName("/d/data"), QStringLiteral("/d/data_repaired"));
    EXPECT_EQ(RepairedFileName("/d.x/data"), QStringLiteral("/d.x/data_repaired"));
    EXPECT_EQ(RepairedFileName("/d/a.b.sqlite"), QStringLiteral("/d/a.b_repaired.sqlite"));
}

class RepairDialog : public ToolDialogs {
protected:
    void SetUp() override {
        ToolDialogs::SetUp();
        source = temp.file(QStringLiteral("data.db3"));
        testsupport::createDatabase(source, QStringLiteral("create table t(a);"
                                                           "insert into t values (1), (2);"));
        // The source bytes as created, compared after each refused start.
        original = ReadAll(source);
        database.SetFileName(source);
        database.Open();
        dialog = std::make_unique<TfrmRepair>(prompter);
        dialog->FDatabase = &database;
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    void TearDown() override {
        dialog.reset();
        database.Close();
        // A test changes the current directory, so it is restored here for later tests to resolve
        // relative paths as before.
        QDir::setCurrent(savedCurrent);
        ToolDialogs::TearDown();
    }
    static QByteArray ReadAll(const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString source;
    QByteArray original;
    TQNSQLiteDatabase database;
    std::unique_ptr<TfrmRepair> dialog;
    QString savedCurrent = QDir::currentPath();
};

TEST_F(RepairDialog, NewFileIsProposedAndRepairedWithItsLog) {
    // The proposed destination is the source name with _repaired before its extension.
    EXPECT_EQ(dialog->edFileName->text(), temp.file(QStringLiteral("data_repaired.db3")));
    EXPECT_TRUE(dialog->rbNewDatabase->isChecked());
    EXPECT_TRUE(dialog->btnStart->isEnabled());
    // The database's own name, typed exactly, disables Start.
    dialog->edFileName->setText(source);
    EXPECT_FALSE(dialog->btnStart->isEnabled());
    // Repairing in place disables the file box and allows Start whatever the box holds.
    dialog->rbSameDatabase->click();
    EXPECT_FALSE(dialog->edFileName->isEnabled());
    EXPECT_TRUE(dialog->btnStart->isEnabled());
    dialog->rbNewDatabase->click();
    dialog->edFileName->setText(temp.file(QStringLiteral("data_repaired.db3")));

    // Repairing into the new file copies both rows.
    QTest::mouseClick(dialog->btnStart, Qt::LeftButton);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(testsupport::SQLiteFile(temp.file("data_repaired.db3"))
                  .scalar("select group_concat(a) from t"),
              QStringLiteral("1,2"));
    // The log ends with the total time and contains the success line.
    const QStringList lines = dialog->mmoLog->toPlainText().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Total time: ")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Repair successful!")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Every other name of the source, or a file open elsewhere, is refused before anything is
// touched: replacing it would unlink the file the connection is reading.
TEST_F(RepairDialog, DestinationThatReachesTheSourceOrAnOpenFileIsRefused) {
    // A symlink, a relative path from the temp folder, and a file another connection holds open:
    // each of the three must be refused.
    const QString link = temp.file(QStringLiteral("link.db3"));
    ASSERT_TRUE(QFile::link(source, link));
    QDir::setCurrent(temp.path());
    // The source is also held open by a second connection.
    TQNSQLiteDatabase secondAlias;
    secondAlias.SetFileName(source);
    secondAlias.Open();
    const QString other = temp.file(QStringLiteral("other.db3"));
    testsupport::createDatabase(other, QStringLiteral("create table o(a);"));
    TQNSQLiteDatabase otherOpen;
    otherOpen.SetFileName(other);
    otherOpen.Open();

    for (const QString& destination : {link, QStringLiteral("./data.db3"), other}) {
        SCOPED_TRACE(destination.toStdString());
        Errors.clear();
        const int asked = int(prompter.Calls().size());
        dialog->edFileName->setText(destination);
        QTest::mouseClick(dialog->btnStart, Qt::LeftButton);
        // One error for each destination.
        ASSERT_EQ(Errors.size(), 1);
        // Refused before "Overwrite existing file?" could be asked.
        EXPECT_EQ(int(prompter.Calls().size()), asked);
        // The source file is byte for byte as created, and the connection still reads both rows.
        EXPECT_EQ(ReadAll(source), original);
        EXPECT_TRUE(database.Connected());
        EXPECT_EQ(database.GetStringValue("select count(*) from t"), QStringLiteral("2"));
    }
    // The other open file is untouched as well.
    EXPECT_EQ(testsupport::SQLiteFile(other).scalar("select count(*) from o"), "0");
    secondAlias.Close();
    otherOpen.Close();
}

TEST_F(RepairDialog, InMemoryDatabaseIsRefused) {
    TQNSQLiteDatabase memory;
    memory.SetFileName(QStringLiteral(":memory:"));
    memory.Open();
    // A connection on :memory: with in-place repair chosen, so no file name is involved.
    dialog->FDatabase = &memory;
    dialog->rbSameDatabase->click();
    QTest::mouseClick(dialog->btnStart, Qt::LeftButton);
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_EQ(Errors.at(0), QStringLiteral("Only a database stored in a file can be repaired."));
    // Restored before the local in-memory connection is destroyed.
    dialog->FDatabase = &database;
    memory.Close();
}

// --- key ---

TEST_F(ToolDialogs, KeyDialogMasksTheKeyAndComparesBothEntries) {
    TfrmEncryptionKey dialog;
    dialog.setWindowTitle(QStringLiteral("Set Encryption Key:"));
    // Confirm mode shows the second key box.
    dialog.SetConfirm(true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.edEncryptionKey->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.edConfirm->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog.edConfirm->isVisible());
    EXPECT_EQ(dialog.focusWidget(), dialog.edEncryptionKey);
    // Show characters switches both boxes to plain text and back.
    dialog.cbShowChars->click();
    EXPECT_EQ(dialog.edEncryptionKey->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dialog.edConfirm->echoMode(), QLineEdit::Normal);
    dialog.cbShowChars->click();
    EXPECT_EQ(dialog.edConfirm->echoMode(), QLineEdit::Password);

    QTest::keyClicks(dialog.edEncryptionKey, QStringLiteral("abc"));
    QTest::keyClicks(dialog.edConfirm, QStringLiteral("abd"));
    // The mismatch box is answered as it shows; the dialog stays open.
    QString warning;
    // The zero-delay timer runs inside the message box's modal loop, reads its text and accepts
    // it, so the click below returns.
    QTimer::singleShot(0, [&warning] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box) {
            warning = box->text();
            box->accept();
        }
    });
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_EQ(warning, QStringLiteral("The keys do not match."));
    EXPECT_TRUE(dialog.isVisible());
    // The mismatch leaves the dialog open and unaccepted.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(ToolDialogs, KeyPromptAnswersTheKeyOnlyAfterOK) {
    struct TCase {
        const char* Name;
        bool Confirm;
        QString Typed;
        bool Ok;
    };
    // An empty key confirmed twice is accepted, while a cancelled dialog leaves the key untouched.
    for (const TCase& c : {TCase{"empty key twice", true, QString(), true},
                           TCase{"typed once", false, QStringLiteral("s3cret"), true},
                           TCase{"cancelled", false, QStringLiteral("gone"), false}}) {
        SCOPED_TRACE(c.Name);
        QString key = QStringLiteral("unchanged");
        // KeyInputQuery runs its own modal loop; this timer fires inside it, types into both boxes
        // and presses OK or Cancel.
        QTimer::singleShot(0, [&c] {
            auto* form = qobject_cast<TfrmEncryptionKey*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->edConfirm->isVisible(), c.Confirm);
            EXPECT_TRUE(form->edEncryptionKey->text().isEmpty());
            QTest::keyClicks(form->edEncryptionKey, c.Typed);
            QTest::keyClicks(form->edConfirm, c.Typed);
            QTest::mouseClick(c.Ok ? form->btnOK : form->btnCancel, Qt::LeftButton);
        });
        // Returns whether OK was pressed, and writes the key only in that case.
        EXPECT_EQ(KeyInputQuery(nullptr, QStringLiteral("Key"), key, c.Confirm), c.Ok);
        EXPECT_EQ(key, c.Ok ? c.Typed : QStringLiteral("unchanged"));
    }
}

} // namespace
