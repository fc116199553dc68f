// The update check seen from the window: the command's answers, the automatic check's silence
// and its running flag, the answer that waits for a batch, and the update dialog's download:
// a checked archive kept beside existing files, and nothing left after a refused digest, a
// failure or an abort.

#include "app/LocalHttpsServer.h"
#include "app/MainTestSupport.h"

#include "app/FWebUpdate.h"
#include "app/MainActions.h"
#include "app/UWebUpdate.h"
#include "app/areas/UpdateCheckArea.h"
#include "workbench/UFileVer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using maintest::MainWindowTest;
using namespace httpstest;

namespace {

// Installed is the build's own version string, so an answer equal to it counts as "the same"
// version and must not be offered.
const QString Installed = QStringLiteral(TAVREL_VERSION);

// The clock, the debugger test, the download folder and the dialog are the test's.
class UpdateCheck : public MainWindowTest, public IUpdateCheckHost {
protected:
    // Create() must run before area() is used, because area() reads window->UpdateCheck();
    // connecting the host makes the area take its clock, debugger test, download folder and dialog
    // from this fixture, and pointing UpdateServer at the local server's /tavrel path makes every
    // request show up in server.Requests().
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(server.Listening());
        server.Trust();
        Create();
        area().Host().Connect(*this);
        window->Settings().UpdateServer = server.Base(QStringLiteral("/tavrel"));
    }
    TUpdateCheckArea& area() { return window->UpdateCheck(); }
    QList<QString> Messages() const {
        QList<QString> texts;
        for (const auto& call : prompter.Calls())
            texts << call.Text;
        return texts;
    }
    // Runs the command and waits until it has answered (a message or the dialog).
    void RunCommand() {
        // Messages and offers are counted together, so the wait ends at whichever answer the
        // command gives: with 2 messages and no offers, before is 2, and either a new message or
        // one offer makes the sum 3.
        const qsizetype before = prompter.Calls().size() + offers.size();
        window->Actions()[acCheckForUpdate]->trigger();
        ASSERT_TRUE(
            testsupport::waitFor([&] { return prompter.Calls().size() + offers.size() > before; }));
    }
    QStringList DownloadedFiles() const {
        return QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden);
    }

    TLocalHttpsServer server;
    testsupport::TempDir downloads;
    // The check time comes from now, so a test can compare LastUpdateCheck with now to see whether
    // a check was stamped.
    double Now() override { return now; }
    bool UnderDebugger() override { return underDebugger; }
    QString DownloadFolder() override { return downloads.path(); }
    // The dialog is not run modally here; only the offered version is recorded from its label, and
    // RunDialog, when set, drives the dialog in its place.
    void ExecWebUpdate(TfrmWebUpdate& dialog) override {
        offers << dialog.lblWebsiteVersion->text();
        if (RunDialog)
            RunDialog(dialog);
    }

    double now = 46000.5;
    bool underDebugger = false;
    QStringList offers;
    std::function<void(TfrmWebUpdate&)> RunDialog;
};

// Each case serves one answer for version.txt: newer versions in any body mode lead to the dialog,
// equal or older ones to the "most recent" message, and a 404 or a cut-short body to the
// connection message.
TEST_F(UpdateCheck, TheCommandAnswersEveryOutcome) {
    const QString failed =
        QStringLiteral("Could not connect to 127.0.0.1. Please check your Internet connection.");
    const QString recent = QStringLiteral("You are running the most recent version of Kestrane: ") +
                           Installed + QLatin1Char('.');
    const struct {
        const char* Name;
        TAnswer Answer;
        QString Message; // empty: the dialog offers the version
    } cases[] = {
        {"newer", {200, " 999.1.0.0\r\n"}, {}},
        {"newer, chunked", {200, "999.2", TBodyMode::Chunked}, {}},
        {"newer, without a length", {200, "999.3", TBodyMode::NoLength}, {}},
        {"the same", {200, Installed.toLatin1()}, recent},
        {"older", {200, "0.9.9.9"}, recent},
        {"missing", {404, "3.6"}, failed},
        {"cut short", {200, "999.4", TBodyMode::Truncated}, failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        server.Set("/tavrel/version.txt", c.Answer);
        offers.clear();
        const qsizetype before = prompter.Calls().size();
        // Moving the clock and clearing the last check before each case means the stamp checked
        // below must come from this case's check, not the previous one.
        now += 1;
        window->Settings().LastUpdateCheck = 0;
        RunCommand();
        if (c.Message.isEmpty()) {
            ASSERT_EQ(offers.size(), 1);
            EXPECT_EQ(offers.first(), QString::fromLatin1(c.Answer.Body).trimmed());
            EXPECT_EQ(prompter.Calls().size(), before);
        } else {
            EXPECT_TRUE(offers.isEmpty());
            ASSERT_EQ(prompter.Calls().size(), before + 1);
            EXPECT_EQ(prompter.Calls().last().Text, c.Message);
        }
        // A completed check is remembered, also a failed one.
        EXPECT_EQ(window->Settings().LastUpdateCheck, now);
        // Whatever the outcome, the wait dialog has been removed by the time the answer arrives.
        EXPECT_EQ(area().WaitDialog(), nullptr);
    }
}

// An empty server and an http address are both refused before any request: the command answers
// with a message and the automatic check does not start, so no request and no stamp are left.
TEST_F(UpdateCheck, WithoutAnHttpsServerNothingIsAsked) {
    const struct {
        const char* Server;
        const char* Message;
    } cases[] = {
        {"", "No update server is configured."},
        {"http://127.0.0.1/tavrel",
         "The update server \"http://127.0.0.1/tavrel\" is not an https address."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Server);
        window->Settings().UpdateServer = QLatin1String(c.Server);
        RunCommand();
        EXPECT_EQ(prompter.Calls().last().Text, QLatin1String(c.Message));
        area().ThreadedCheckForNewVersion();
        EXPECT_FALSE(area().AutomaticCheckRunning());
    }
    // Drain processes pending events, so a request sent late would still appear in Requests()
    // before the check.
    Drain();
    EXPECT_TRUE(server.Requests().isEmpty());
    EXPECT_EQ(window->Settings().LastUpdateCheck, 0);
}

TEST_F(UpdateCheck, TheWaitCanBeCanceled) {
    // A stalled answer keeps the request open, so the wait dialog stays up until it is canceled.
    server.Set("/tavrel/version.txt", {200, QByteArray(200, '9'), TBodyMode::Stall});
    window->Actions()[acCheckForUpdate]->trigger();
    ASSERT_NE(area().WaitDialog(), nullptr);
    // Waiting for the request makes the cancel hit a check that is already in flight rather than
    // one not yet sent.
    ASSERT_TRUE(testsupport::waitFor([this] { return !server.Requests().isEmpty(); }));
    QPushButton* cancel = nullptr;
    for (QPushButton* button : area().WaitDialog()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Cancel"))
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    // The click is only sent once the button is visible, because a click on a hidden widget would
    // do nothing.
    ASSERT_TRUE(testsupport::waitFor([cancel] { return cancel->isVisible(); }));
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([this] { return area().WaitDialog() == nullptr; }));
    Drain();
    EXPECT_TRUE(prompter.Calls().isEmpty());
    EXPECT_TRUE(offers.isEmpty());
    // A canceled check leaves no stamp, unlike the failed checks in the first test.
    EXPECT_EQ(window->Settings().LastUpdateCheck, 0);
}

TEST_F(UpdateCheck, TheAutomaticCheckIsSilentAndEndsAfterAFailure) {
    // The 500 answer makes this first check fail; the second call made while it runs must not
    // start another request, which the request count of 1 confirms.
    server.Set("/tavrel/version.txt", {500, ""});
    area().ThreadedCheckForNewVersion();
    EXPECT_TRUE(area().AutomaticCheckRunning());
    area().ThreadedCheckForNewVersion(); // one at a time
    ASSERT_TRUE(testsupport::waitFor([this] { return !area().AutomaticCheckRunning(); }));
    EXPECT_EQ(server.Requests().size(), 1);
    EXPECT_TRUE(prompter.Calls().isEmpty());
    // A failed automatic check is still stamped with the current time, but no message is shown.
    EXPECT_EQ(window->Settings().LastUpdateCheck, now);

    // The next one runs; it stays silent about the same version too.
    server.Set("/tavrel/version.txt", {200, Installed.toLatin1()});
    area().ThreadedCheckForNewVersion();
    ASSERT_TRUE(testsupport::waitFor([this] { return !area().AutomaticCheckRunning(); }));
    EXPECT_EQ(server.Requests().size(), 2);
    EXPECT_TRUE(prompter.Calls().isEmpty());
    EXPECT_TRUE(offers.isEmpty());

    // Under a debugger it does not start.
    underDebugger = true;
    area().ThreadedCheckForNewVersion();
    EXPECT_FALSE(area().AutomaticCheckRunning());
}

TEST_F(UpdateCheck, TheOfferWaitsForTheRunningBatch) {
    server.Set("/tavrel/version.txt", {200, "999.0"});
    // SetCanAbort(true) makes the window report a running batch; the answer is then held back and
    // the check still counts as running until the batch ends.
    window->SetCanAbort(true);
    area().ThreadedCheckForNewVersion();
    ASSERT_TRUE(testsupport::waitFor([this] { return !server.Requests().isEmpty(); }));
    // The answer has come; the window still waits for the batch.
    ASSERT_TRUE(testsupport::waitFor([this] { return area().AnswerWaiting(); }));
    EXPECT_TRUE(offers.isEmpty());
    EXPECT_TRUE(area().AutomaticCheckRunning());
    // Once the batch ends, the held answer turns into the offer and the running flag drops.
    window->SetCanAbort(false);
    ASSERT_TRUE(testsupport::waitFor([this] { return !offers.isEmpty(); }));
    EXPECT_EQ(offers, QStringList{QStringLiteral("999.0")});
    EXPECT_FALSE(area().AutomaticCheckRunning());
}

// The update dialog's download, from the offer to the file in the download folder.
class UpdateDownload : public UpdateCheck, public IFolderView {
protected:
    // Every offer shows the dialog, clicks Download and, when Abort is set, presses Escape once
    // bytes arrive; it then waits until the download stops, records the label and the kept file
    // name, and checks that the button, the progress bar and the dialog's open state are back as
    // before.
    void SetUp() override {
        UpdateCheck::SetUp();
        server.Set("/tavrel/version.txt", {200, "999.0"});
        server.Set("/tavrel/KestraneSetup.tar.gz", {200, setup});
        RunDialog = [this](TfrmWebUpdate& dialog) {
            dialog.SetFolderView(*this);
            labels.clear();
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            QSignalSpy closed(&dialog, &QDialog::finished);
            QTest::mouseClick(dialog.btnDownload, Qt::LeftButton);
            EXPECT_EQ(dialog.btnDownload->text(), QStringLiteral("Cancel"));
            if (Abort) {
                // Waiting for progress above 0 makes the Escape land during the transfer rather
                // than before it starts.
                EXPECT_TRUE(testsupport::waitFor([&] { return dialog.pbDownload->value() > 0; }));
                QTest::keyClick(&dialog, Qt::Key_Escape); // stops, the dialog stays
                EXPECT_TRUE(dialog.isVisible());
            }
            EXPECT_TRUE(testsupport::waitFor([&] { return !dialog.FDownloading; }));
            labels << dialog.lblFile->text();
            kept = dialog.FFileName;
            EXPECT_EQ(dialog.btnDownload->text(), QStringLiteral("Download"));
            EXPECT_EQ(dialog.pbDownload->value(), 0);
            EXPECT_EQ(closed.count(), 0);
            dialog.hide();
        };
    }
    // Digest gives lowercase hex SHA-256; the first download test sends it in uppercase followed
    // by two spaces and the file name, so that form and letter case must both be accepted.
    static QByteArray Digest(const QByteArray& data) {
        return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
    }
    void Offer() {
        RunCommand();
        ASSERT_EQ(offers.size(), 1);
    }

    void ShowFolder(const QString& folder) override { shownFolders << folder; }

    // 300000 bytes of 'k' plus "end" make 300003 bytes, the file content that is compared after a
    // successful download.
    const QByteArray setup = QByteArray(300000, 'k') + "end";
    QStringList labels, shownFolders;
    QString kept;
    bool Abort = false;
};

TEST_F(UpdateDownload, ACheckedArchiveIsKeptBesideExistingFiles) {
    // A file already holding the archive's name must survive untouched; the new file gets " (1)"
    // before the whole ".tar.gz" ending: KestraneSetup.tar.gz becomes "KestraneSetup (1).tar.gz".
    QFile existing(downloads.file(QStringLiteral("KestraneSetup.tar.gz")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("the user's own file");
    existing.close();
    server.Set("/tavrel/KestraneSetup.tar.gz.sha256",
               {200, Digest(setup).toUpper() + "  KestraneSetup.tar.gz\n", TBodyMode::Chunked});
    const QString settingsBefore = window->Settings().UpdateServer;
    Offer();
    const QString expected = downloads.file(QStringLiteral("KestraneSetup (1).tar.gz"));
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(labels, QStringList{QStringLiteral("Downloaded to ") + expected});
    EXPECT_EQ(shownFolders, QStringList{downloads.path()});
    QFile file(expected);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), setup);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "the user's own file");
    // Exactly two files means no temporary or partial file was left beside the two archives.
    EXPECT_EQ(DownloadedFiles().size(), 2);
    // The program goes on as it was.
    EXPECT_EQ(window->Settings().UpdateServer, settingsBefore);
    EXPECT_FALSE(window->Settings().UpdateServer.isEmpty());
}

// Digest problems (wrong, missing, empty, or 32 hex characters where SHA-256 has 64) show the
// refusal in the label without a message; a broken or missing setup raises an error message; an
// abort only sets the label.
TEST_F(UpdateDownload, NothingStaysAfterARefusedDigestAFailureOrAnAbort) {
    const QString refused = QStringLiteral("Setup file failed the digest check!");
    const struct {
        const char* Name;
        TAnswer Setup;
        TAnswer DigestFile;
        bool Abort;
        QString Label; // empty: the error message
    } cases[] = {
        {"wrong digest",
         {200, setup},
         {200, Digest("other") + "  KestraneSetup.tar.gz"},
         false,
         refused},
        {"missing digest", {200, setup}, {404, ""}, false, refused},
        {"empty digest", {200, setup}, {200, ""}, false, refused},
        {"an md5 digest",
         {200, setup},
         {200, QByteArray(32, 'a') + "  KestraneSetup.tar.gz"},
         false,
         refused},
        {"setup cut short", {200, setup, TBodyMode::Truncated}, {200, Digest(setup)}, false, {}},
        {"setup missing", {404, ""}, {200, Digest(setup)}, false, {}},
        {"aborted",
         {200, setup, TBodyMode::Stall},
         {200, Digest(setup)},
         true,
         QStringLiteral("Download aborted.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        server.Set("/tavrel/KestraneSetup.tar.gz", c.Setup);
        server.Set("/tavrel/KestraneSetup.tar.gz.sha256", c.DigestFile);
        Abort = c.Abort;
        offers.clear();
        const qsizetype before = prompter.Calls().size();
        // The answer is queued before the offer so that the error message returns instead of
        // waiting for a click.
        if (c.Label.isEmpty())
            prompter.AnswerMessage(mrOk);
        Offer();
        EXPECT_TRUE(kept.isEmpty());
        EXPECT_TRUE(shownFolders.isEmpty());
        // DownloadedFiles includes hidden files, so a hidden partial download would also fail this
        // check.
        EXPECT_EQ(DownloadedFiles(), QStringList());
        if (c.Label.isEmpty()) {
            ASSERT_EQ(prompter.Calls().size(), before + 1);
            EXPECT_EQ(prompter.Calls().last().Text, QStringLiteral("Cannot download data!"));
            EXPECT_EQ(prompter.Calls().last().MessageType, mtError);
        } else {
            EXPECT_EQ(labels, QStringList{c.Label});
            EXPECT_EQ(prompter.Calls().size(), before);
        }
    }
}

} // namespace
