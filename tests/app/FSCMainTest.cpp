#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>

#include "app/FSCMain.h"
#include "support/TestSupport.h"

TEST(FSCMain, ShowsTheProductCaptionAndRunsOffscreen) {
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    TfrmSCMain window;
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tavrel"));
    EXPECT_EQ(window.objectName(), QStringLiteral("frmSCMain"));
}

TEST(TestSupport, TemporarySQLiteFilesHoldWhatWasWritten) {
    testsupport::TempDir dir;
    const QString name = dir.file(QStringLiteral("fixture.db"));
    testsupport::createDatabase(name, QStringLiteral("create table t(a, b); "
                                                     "insert into t values (1, 'x'), (2, null);"));
    testsupport::SQLiteFile db(name);
    EXPECT_EQ(db.query(QStringLiteral("select a, b from t order by a")),
              (QStringList{QStringLiteral("1|x"), QStringLiteral("2|NULL")}));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from t")), QStringLiteral("2"));
}
