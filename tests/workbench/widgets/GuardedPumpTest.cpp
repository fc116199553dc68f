// The guarded pump: which windows may close while it runs, and the Stop confirmation opened from
// inside it while a real statement runs on the user-interface thread, answered with the mouse,
// the keyboard or its window's close button.

#include "workbench/widgets/GuardedPump.h"

#include "support/Eventually.h"
#include "support/TestSupport.h"
#include "workbench/widgets/WidgetTestSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <ostream>

#include <gtest/gtest.h>

namespace {

// Delivers the event as one from the window system.
void SendSpontaneous(QObject* receiver, QEvent* event) {
    QSpontaneKeyEvent::setSpontaneous(event);
    QCoreApplication::instance()->notify(receiver, event);
}

// Sends a close event to the widget's window as the window system does when its close button
// is pressed; whether the close was accepted.
bool CloseFromTitleBar(QWidget& widget) {
    QCloseEvent event;
    SendSpontaneous(widget.windowHandle(), &event);
    return event.isAccepted();
}

// --- which windows close ---

struct CloseCase {
    const char* what;
    bool openedInside;     // shown while the guard is on, else before
    bool restoredBySystem; // shown again by the window system while the guard is on
    bool closes;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.what;
}

class GuardedPumpClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(GuardedPumpClose, OnlyWindowsOpenedInsideTheGuardClose) {
    const CloseCase& c = GetParam();
    QWidget window;
    window.setWindowTitle(QString::fromUtf8(c.what));
    if (!c.openedInside) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    {
        const TPumpGuard guard(nullptr);
        if (c.openedInside)
            window.show();
        if (c.restoredBySystem) {
            QShowEvent show;
            SendSpontaneous(&window, &show);
        }
        EXPECT_EQ(window.close(), c.closes);
        EXPECT_EQ(window.isVisible(), !c.closes);
    }
    if (window.isVisible()) {
        EXPECT_TRUE(window.close()) << "closes once the guard is gone";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuardedPumpClose,
    ::testing::Values(CloseCase{"main window open before", false, false, false},
                      CloseCase{"main window restored from minimised", false, true, false},
                      CloseCase{"window opened inside", true, false, true}),
    [](const auto& info) { return testsupport::paramName(info.param.what); });

// --- the Stop confirmation while a statement runs ---

constexpr char EndlessCount[] =
    "with recursive c(x) as (select 1 union all select x+1 from c) select count(*) from c;";

// How the confirmation is answered.
enum class Answer { ClickYes, ClickNo, EscapeKey, TitleBarClose };

struct StopCase {
    const char* what;
    Answer answer;
    QMessageBox::StandardButton expected; // what the confirmation returns
};

void Give(QMessageBox& box, Answer answer) {
    switch (answer) {
    case Answer::ClickYes:
        QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton);
        break;
    case Answer::ClickNo:
        QTest::mouseClick(box.button(QMessageBox::No), Qt::LeftButton);
        break;
    case Answer::EscapeKey:
        QTest::keyClick(&box, Qt::Key_Escape);
        break;
    case Answer::TitleBarClose:
        CloseFromTitleBar(box);
        break;
    }
}

// A bound for failures: how long the box may take to appear and to close.
constexpr int BoundMs = 10000;
// Progress calls the statement gets after a No before the test ends it.
constexpr int CallsAfterNo = 3;

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.what;
}

class StopConfirmation : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopConfirmation, ClosesOnItsAnswerWhileTheMainWindowStays) {
    const StopCase& c = GetParam();
    testsupport::TempDir dir;
    testsupport::SQLiteFile file(dir.file(QStringLiteral("pump.db")));
    sqlite3* db = file.handle();
    ASSERT_NE(db, nullptr);

    QMainWindow main;
    auto* central = new QWidget(&main);
    auto* stop = new QPushButton(QStringLiteral("Stop Query"), central);
    (new QVBoxLayout(central))->addWidget(stop);
    main.setCentralWidget(central);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    struct {
        bool asked = false, answered = false;
        QMessageBox::StandardButton result = QMessageBox::NoButton;
        int callsAfterAnswer = 0;
        // The answerer's record.
        bool boxShown = false, gaveUp = false, forcedClosed = false;
        bool mainClosedByCall = false, mainClosedFromTitleBar = false;
        int ticks = 0;
    } run;

    // Stop asks, as the batch does; Yes interrupts the statement.
    QObject::connect(stop, &QPushButton::clicked, [&] {
        run.result = QMessageBox::question(&main, QStringLiteral("Confirm"),
                                           QStringLiteral("Stop query execution?"));
        run.answered = true;
        if (run.result == QMessageBox::Yes)
            sqlite3_interrupt(db);
    });

    // Answers the box once it is up, then waits for it to close; past the bound it hides the
    // box itself, so that a box that does not close fails the test instead of hanging it.
    QObject answerer;
    QDeadlineTimer deadline(BoundMs);
    QPointer<QMessageBox> box;
    std::function<void()> poll = [&] {
        if (!box) {
            auto* modal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (modal && modal->isVisible()) {
                box = modal;
                run.boxShown = true;
                run.mainClosedByCall = main.close();
                run.mainClosedFromTitleBar = CloseFromTitleBar(main);
                Give(*box, c.answer);
                deadline = QDeadlineTimer(BoundMs);
            } else if (run.answered) {
                return;
            } else if (deadline.hasExpired()) {
                run.gaveUp = true;
                return;
            }
        } else if (!box->isVisible()) {
            return;
        } else if (deadline.hasExpired()) {
            run.forcedClosed = true;
            box->hide();
            return;
        }
        QTimer::singleShot(0, &answerer, poll);
    };

    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++run.ticks; });

    // The batch's progress handler: pumps until the confirmation was answered.
    std::function<int()> progress = [&] {
        if (run.answered)
            return ++run.callsAfterAnswer >= CallsAfterNo ? 1 : 0;
        if (run.gaveUp)
            return 1;
        if (!run.asked) {
            run.asked = true;
            QCoreApplication::postEvent(&main, new QCloseEvent);
            workbenchtest::PostClick(stop);
        }
        ProcessGuardedMessages(stop);
        return 0;
    };
    sqlite3_progress_handler(
        db, 1000, [](void* call) { return (*static_cast<std::function<int()>*>(call))(); },
        &progress);

    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, EndlessCount, -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalizer(statement,
                                                                          sqlite3_finalize);
    timer.start();
    QTimer::singleShot(0, &answerer, poll);
    const int rc = sqlite3_step(statement);
    const int ticksWhileRunning = run.ticks;
    sqlite3_progress_handler(db, 0, nullptr, nullptr);

    ASSERT_TRUE(run.boxShown) << "the confirmation never appeared";
    EXPECT_FALSE(run.forcedClosed) << "the confirmation did not close on its answer";
    ASSERT_TRUE(run.answered);
    EXPECT_EQ(run.result, c.expected);
    EXPECT_EQ(rc, SQLITE_INTERRUPT);
    if (c.expected == QMessageBox::Yes)
        EXPECT_EQ(run.callsAfterAnswer, 0) << "Yes interrupts the statement";
    else
        EXPECT_EQ(run.callsAfterAnswer, CallsAfterNo) << "the statement goes on after a No";

    EXPECT_FALSE(run.mainClosedByCall);
    EXPECT_FALSE(run.mainClosedFromTitleBar);
    EXPECT_TRUE(main.isVisible()) << "the main window refuses closing while the pump runs";
    EXPECT_EQ(ticksWhileRunning, 0) << "no timer ticks while the pump and its dialog run";

    // After the work the timer ticks again and the main window closes.
    ASSERT_EVENTUALLY(run.ticks > 0);
    timer.stop();
    EXPECT_TRUE(main.close());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopConfirmation,
    ::testing::Values(StopCase{"Yes clicked", Answer::ClickYes, QMessageBox::Yes},
                      StopCase{"No clicked", Answer::ClickNo, QMessageBox::No},
                      StopCase{"Esc pressed", Answer::EscapeKey, QMessageBox::No},
                      StopCase{"closed from its title bar", Answer::TitleBarClose,
                               QMessageBox::No}),
    [](const auto& info) { return testsupport::paramName(info.param.what); });

} // namespace
