// The SQL batch in the main window: the commands run the editor's text on the current
// database, and while a batch runs only the Stop button (and the confirmation it opens)
// answers, timers wait, and a stop ends the statement, also one waiting for a lock.

#include "app/MainTestSupport.h"

#include "app/FSQL.h"
#include "app/MainActions.h"
#include "app/areas/BatchArea.h"
#include "app/areas/DataPageArea.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/SettingsArea.h"
#include "platform/db/DBCommon.h"
#include "platform/db/Exceptions.h"
#include "workbench/UCodeComplete.h"
#include "workbench/UGlobalData.h"
#include "workbench/widgets/QsciHeaders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>

#include <optional>
#include <utility>

namespace {

using maintest::MainWindowTest;

// Counts the ticks of a plain object timer (not a QTimer, so the guarded pump lets them
// through): they show that time passes and events are dispatched.
class TickCounter : public QObject {
public:
    int ticks = 0;
    std::function<void(int)> onTick;

protected:
    void timerEvent(QTimerEvent*) override {
        ++ticks;
        if (onTick)
            onTick(ticks);
    }
};

// Answers the Stop confirmation like a modal dialog: events are dispatched while it is open
// (until a few ticks have passed), then Yes.
class ModalPrompter : public TScriptedPrompter {
public:
    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                            TMsgDlgBtn defaultButton) override {
        questions << text;
        TickCounter inside;
        const int id = inside.startTimer(1);
        testsupport::waitFor([&inside] { return inside.ticks >= 5; });
        inside.killTimer(id);
        ticksInside += inside.ticks;
        (void)type, (void)buttons, (void)defaultButton;
        return mrYes;
    }
    QStringList questions;
    int ticksInside = 0;
};

class BatchArea : public MainWindowTest {
protected:
    // The connections' progress as the batch sees it (each event ten milliseconds after the
    // one before).
    std::unique_ptr<TSQLTabsStandIn> progress;
    void TearDown() override {
        SetApplicationExceptionHandler(nullptr);
        if (window)
            window->FormDestroy();
        TMetaList& list = GlobalData().MetaList();
        while (list.GetMetadataCount() > 0)
            list.DeleteDatabase(list.GetDatabase(0)->AliasName());
        MainWindowTest::TearDown();
    }
    // The window with a prompter of the test's choice, one database open and current, the
    // SQL tab showing.
    void CreateWith(IPrompter& chosen) {
        const TMainDependencies dependencies{store, chosen, clock, params, {}, {}, nullptr};
        window = std::make_unique<TfrmSCMain>(dependencies);
        window->FormCreate();
        file = data.file(QStringLiteral("b.db"));
        testsupport::createDatabase(file,
                                    QStringLiteral("create table t(id integer primary key, v);"));
        database = window->DatabasesArea().OpenDatabase(file);
        ASSERT_NE(database, nullptr);
        ASSERT_EQ(GlobalData().CurrentDatabase(), database);
        window->pcMain()->setCurrentWidget(window->BatchArea().pcSQL());
        window->show();
        QApplication::processEvents();
        // Every progress event is ten milliseconds after the one before.
        progress = std::make_unique<TSQLTabsStandIn>(*window, window->Links().SQLTabs);
        progress->OnDatabaseProgress = [this](QObject* sender, bool& go) {
            clock.AdvanceMilliseconds(10);
            progress->Real().DatabaseProgress(sender, go);
        };
        SetApplicationExceptionHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const Exception& e) {
                errors << e.message();
            }
        });
    }
    TfrmSQL* frame() { return window->BatchArea().GetSQLFrame(); }
    void run(TActionId id) {
        window->UpdateControls();
        QAction* action = window->Actions()[id];
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
    }
    QString value(const QString& sql) { return database->GetStringValue(sql); }
    // A click on the Stop button as the window system delivers it.
    void postStopClick() { workbenchtest::PostClick(frame()->btnStopQuery); }

    QString file;
    TQNSQLiteDatabase* database = nullptr;
    QStringList errors;
};

TEST_F(BatchArea, F5RunsTheSelectionOrElseTheWholeText) {
    CreateWith(prompter);
    frame()->mmoSQL->setText(QStringLiteral("insert into t(v) values ('é');\nselect * from t;"));
    run(acExecuteSQL);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(window->StatusPanel(0)->text().startsWith(QStringLiteral("Query executed in ")));
    EXPECT_TRUE(frame()->qrySQL.Active());
    EXPECT_EQ(frame()->qrySQL.RecordCount(), 1);
    EXPECT_TRUE(frame()->lblEditable->text().startsWith(QStringLiteral("Editable")))
        << frame()->lblEditable->text().toStdString();
    ASSERT_NE(window->DBCache().GetItem(QStringLiteral("b")), nullptr);
    EXPECT_EQ(window->DBCache().GetItem(QStringLiteral("b"))->SQLHistory().value(0),
              frame()->mmoSQL->text());

    // Only the selected characters run.
    frame()->mmoSQL->setSelection(0, 0, 0, 30);
    ASSERT_EQ(frame()->SelectedSQL(), QStringLiteral("insert into t(v) values ('é');"));
    run(acExecuteSQL);
    EXPECT_EQ(value(QStringLiteral("select count(*) from t")), QStringLiteral("2"));
    EXPECT_FALSE(frame()->qrySQL.Active());

    // The whole text, characters of every length before a failing statement.
    frame()->mmoSQL->setText(QStringLiteral("insert into t(v) values ('Жé😀;');\n"
                                            "insert into nowhere values ('ü')"));
    run(acExecuteSQL);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("no such table: nowhere")))
        << errors[0].toStdString();
    EXPECT_EQ(value(QStringLiteral("select v from t order by rowid desc limit 1")),
              QStringLiteral("Жé😀;"));
}

TEST_F(BatchArea, ABatchThatChangesDataRefreshesTheDataPageOnceAfterIt) {
    CreateWith(prompter);
    window->SettingsArea().Values().AutoRefreshData = true;
    TDataPageArea& page = window->DataPage();
    TDataPageAnswers answers(*window, page.Choices());
    answers.OnCurrentObject = [this] {
        return TDataObject{database, QStringLiteral("b"), itTable, QStringLiteral("t")};
    };
    page.RefreshData();
    const int before = page.RefreshCount();
    frame()->mmoSQL->setText(
        QStringLiteral("insert into t(v) values (1); insert into t(v) values (2);"));
    run(acExecuteSQL);
    ASSERT_TRUE(testsupport::waitFor([&] { return page.RefreshCount() > before; }));
    Drain();
    EXPECT_EQ(page.RefreshCount(), before + 1);

    // A batch that only reads leaves the page alone.
    frame()->mmoSQL->setText(QStringLiteral("select * from t"));
    run(acExecuteSQL);
    Drain();
    EXPECT_EQ(page.RefreshCount(), before + 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(BatchArea, TheCurrentLineAndTheCurrentStatementRunAroundTheCaret) {
    CreateWith(prompter);
    frame()->mmoSQL->setText(QStringLiteral("insert into t(v) values ('ééé');\n"
                                            "insert into t(v)\n  values ('two');"));
    // The caret after the multi-byte characters of the first line: on the second statement.
    frame()->mmoSQL->setCursorPosition(1, 3);
    run(acExecuteCurrentStatementSQL);
    EXPECT_EQ(value(QStringLiteral("select group_concat(v) from t")), QStringLiteral("two"));
    frame()->mmoSQL->setCursorPosition(0, 5);
    run(acExecuteCurrentLineSQL);
    EXPECT_EQ(value(QStringLiteral("select group_concat(v) from t")), QStringLiteral("two,ééé"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A failing statement says where it failed in the tab's text, and the editor shows it: the
// caret at the engine's error position, or the statement selected when the engine names no
// place in it. Characters beyond one byte and a run of the selection only count as the tab's
// text does.
TEST_F(BatchArea, AFailingStatementSaysWhereAndTheEditorShowsIt) {
    CreateWith(prompter);
    const QString head = QStringLiteral("insert into t(v) values ('Жé😀');\nselect v\n");
    const struct {
        const char* Name;
        QString Text;
        std::optional<std::pair<int, int>> Selection; // the lines run; none: the whole text
        const char* Where;                            // in the message
        int Line, Index;                              // the caret
        QString Selected;                             // what the editor selects after
    } cases[] = {
        {"a syntax error on the statement's second line",
         head + QStringLiteral("  from t Track Track;\ninsert into t(v) values ('end');"),
         std::nullopt, "line 3, column 16", 2, 15, QString()},
        {"characters of several bytes before the error",
         head + QStringLiteral("  from t 'é😀' Track;\ninsert into t(v) values ('end');"),
         std::nullopt, "line 3, column 15", 2, 14, QString()},
        {"only the selected lines run",
         head + QStringLiteral("  from t Track Track;\ninsert into t(v) values ('end');"),
         std::make_pair(1, 2), "line 3, column 16", 2, 15, QString()},
        {"an error of no place in the statement",
         QStringLiteral("insert into t(id, v) values (1, 'a');\ninsert into t(id, v)\n"
                        "  values (1, 'b');\ninsert into t(v) values ('end');"),
         std::nullopt, "line 2, column 1", 2, 17,
         QStringLiteral("insert into t(id, v)\n  values (1, 'b')")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        database->Execute(QStringLiteral("delete from t"));
        errors.clear();
        QsciScintilla* editor = frame()->mmoSQL;
        editor->setText(c.Text);
        if (c.Selection)
            editor->setSelection(c.Selection->first, 0, c.Selection->second + 1, 0);
        else
            editor->setCursorPosition(0, 0);
        run(acExecuteSQL);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QLatin1String(c.Where))) << errors[0].toStdString();
        int line = -1, index = -1;
        editor->getCursorPosition(&line, &index);
        EXPECT_EQ(line, c.Line);
        EXPECT_EQ(index, c.Index);
        EXPECT_EQ(editor->selectedText(), c.Selected);
        EXPECT_EQ(value(QStringLiteral("select count(*) from t where v = 'end'")),
                  QStringLiteral("0"))
            << "the statements after the failing one do not run";
    }
}

TEST_F(BatchArea, StopEndsARunningStatementSoonAfterTheClickAndTimersWait) {
    ModalPrompter modal;
    CreateWith(modal);
    QTimer armed;
    int fired = 0;
    QObject::connect(&armed, &QTimer::timeout, [&fired] { ++fired; });
    armed.start(1);
    // Ticks of an object timer reach their object during the run; after a few the Stop button
    // is clicked.
    TickCounter during;
    during.onTick = [this](int ticks) {
        if (ticks == 5)
            postStopClick();
    };
    const int id = during.startTimer(1);
    QElapsedTimer sinceClick;
    QObject::connect(frame()->btnStopQuery, &QPushButton::clicked, [&sinceClick, &fired, this] {
        // The confirmation has been answered; the armed timer has not fired inside it.
        EXPECT_EQ(fired, 0);
        EXPECT_TRUE(window->CanAbort());
        sinceClick.start();
    });
    frame()->mmoSQL->setText(QStringLiteral("select count(*) from (with recursive n(i) as "
                                            "(select 1 union all select i + 1 from n) "
                                            "select i from n)"));
    run(acExecuteSQL);
    const qint64 afterClick = sinceClick.isValid() ? sinceClick.elapsed() : -1;
    during.killTimer(id);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(modal.questions, QStringList{"Stop query execution?"});
    EXPECT_GE(modal.ticksInside, 5);
    ASSERT_GE(afterClick, 0);
    EXPECT_LT(afterClick, 100);
    EXPECT_FALSE(window->CanAbort());
    // The stopped result keeps what it read.
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(window->StatusPanel(0)->text().startsWith(QStringLiteral("Query aborted after ")))
        << window->StatusPanel(0)->text().toStdString();
    // What waited for the batch runs after it.
    EXPECT_TRUE(testsupport::waitFor([&fired] { return fired > 0; }));
}

TEST_F(BatchArea, AWaitForAnotherConnectionsLockCanBeStopped) {
    ModalPrompter modal;
    CreateWith(modal);
    testsupport::SQLiteFile other(file);
    other.exec(QStringLiteral("begin immediate"));
    TickCounter during;
    during.onTick = [this](int ticks) {
        if (ticks == 5)
            postStopClick();
    };
    const int id = during.startTimer(1);
    frame()->mmoSQL->setText(QStringLiteral("insert into t(v) values (1)"));
    QElapsedTimer elapsed;
    elapsed.start();
    run(acExecuteSQL);
    during.killTimer(id);
    // Ended by the stop, well before the connection's three-second wait would have.
    EXPECT_LT(elapsed.elapsed(), 2500);
    EXPECT_EQ(modal.questions.size(), 1);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("locked"))) << errors[0].toStdString();
    other.exec(QStringLiteral("rollback"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from t")), QStringLiteral("0"));
}

TEST_F(BatchArea, CompletionReadsNothingWhileABatchRuns) {
    CreateWith(prompter);
    QList<bool> seen;
    progress->OnDatabaseProgress = [&](QObject* sender, bool& go) {
        seen << window->BatchArea().CompletionService().BatchRunning();
        clock.AdvanceMilliseconds(10);
        progress->Real().DatabaseProgress(sender, go);
    };
    frame()->mmoSQL->setText(QStringLiteral("select count(*) from (with recursive n(i) as "
                                            "(select 1 union all select i + 1 from n limit "
                                            "200000) select i from n)"));
    run(acExecuteSQL);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_FALSE(seen.contains(false));
    EXPECT_FALSE(window->BatchArea().CompletionService().BatchRunning());
}

TEST_F(BatchArea, ClosingIsRefusedWhileABatchRuns) {
    CreateWith(prompter);
    bool closed = true;
    TickCounter during;
    during.onTick = [&](int ticks) {
        if (ticks == 3) {
            closed = window->close();
            prompter.AnswerMessage(mrYes);
            postStopClick();
        }
    };
    const int id = during.startTimer(1);
    frame()->mmoSQL->setText(QStringLiteral("select count(*) from (with recursive n(i) as "
                                            "(select 1 union all select i + 1 from n) "
                                            "select i from n)"));
    run(acExecuteSQL);
    during.killTimer(id);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(window->isVisible());
}

} // namespace
