// Window placement on a desktop of two monitors: the offscreen platform configured with two
// screens side by side, the second one lower (an L-shaped desktop).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include "platform/text/BinaryTools.h"
#include "support/TestSupport.h"
#include "workbench/SettingsStore.h"
#include "workbench/widgets/UFormPlacement.h"

class TfrmScreensTest : public QWidget {
    Q_OBJECT
public:
    TfrmScreensTest() { resize(400, 300); }
    void FormCreate() { GeometryInFormCreate = geometry(); }
    void FormDestroy() {}
    QRect GeometryInFormCreate;
};

namespace {

const QRect First(0, 0, 1920, 1080);
const QRect Second(1920, 200, 1280, 1024);

class TwoScreens : public ::testing::Test {
protected:
    void SetUp() override {
        ClearFormPlacements();
        RegisterFormPlacement(QStringLiteral("TfrmScreensTest"));
    }
    void TearDown() override { ClearFormPlacements(); }
    void Store(const QRect& normal, quint32 showCmd) {
        TWindowPlacement record;
        record.NormalPosition = normal;
        record.ShowCmd = showCmd;
        store.WriteString(QStringLiteral("Placement"), QStringLiteral("TfrmScreensTest.Placement"),
                          BinaryToString(record.ToBytes()));
    }
    TWindowPlacement Stored() {
        QByteArray bytes(44, '\0');
        StringToBinary(store.ReadString(QStringLiteral("Placement"),
                                        QStringLiteral("TfrmScreensTest.Placement"), {}),
                       bytes.data(), bytes.size());
        TWindowPlacement record;
        EXPECT_TRUE(TWindowPlacement::FromBytes(bytes, record));
        return record;
    }

    testsupport::TempDir dir;
    TIniSettingsStore store{dir.file(QStringLiteral("p.ini"))};
    TPlacementHooks hooks{store};
};

TEST_F(TwoScreens, TheDesktopHasTwoMonitors) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(screens[0]->geometry(), First);
    EXPECT_EQ(screens[1]->geometry(), Second);
}

TEST_F(TwoScreens, AWindowClosedMaximisedOnTheSecondMonitorReopensMaximisedThere) {
    const QRect normal(2100, 400, 500, 350);
    {
        std::unique_ptr<TfrmScreensTest> form = CreateForm<TfrmScreensTest>();
        form->setGeometry(normal);
        form->show();
        form->showMaximized();
        ASSERT_TRUE(testsupport::waitFor([&] { return form->isMaximized(); }));
        DestroyForm(form);
    }
    const TWindowPlacement record = Stored();
    EXPECT_EQ(record.ShowCmd, TWindowPlacement::ShowMaximized);
    EXPECT_EQ(record.NormalPosition, normal);

    std::unique_ptr<TfrmScreensTest> form = CreateForm<TfrmScreensTest>();
    EXPECT_EQ(form->GeometryInFormCreate, normal) << "restored before the creation handler";
    form->show();
    ASSERT_TRUE(testsupport::waitFor([&] { return form->isMaximized(); }));
    EXPECT_EQ(form->screen(), QGuiApplication::screens()[1]);
    EXPECT_TRUE(Second.contains(form->geometry().center()));
    form->showNormal();
    ASSERT_TRUE(testsupport::waitFor([&] { return !form->isMaximized(); }));
    EXPECT_EQ(form->geometry(), normal) << "the normal rectangle stays the stored one";
    DestroyForm(form);
}

TEST_F(TwoScreens, AWindowClosedMinimisedReopensNormal) {
    const QRect normal(300, 200, 500, 350);
    Store(normal, TWindowPlacement::ShowMinimized);
    std::unique_ptr<TfrmScreensTest> form = CreateForm<TfrmScreensTest>();
    form->show();
    ASSERT_TRUE(testsupport::waitFor([&] { return form->isVisible(); }));
    EXPECT_FALSE(form->isMinimized());
    EXPECT_EQ(form->geometry(), normal);
    DestroyForm(form);
}

TEST_F(TwoScreens, ARectangleInTheGapOfTheDesktopIsNotApplied) {
    // Centre (2020, 100): right of the first monitor, above the second.
    Store(QRect(1820, 0, 400, 200), TWindowPlacement::ShowNormal);
    std::unique_ptr<TfrmScreensTest> form = CreateForm<TfrmScreensTest>();
    EXPECT_NE(form->GeometryInFormCreate.topLeft(), QPoint(1820, 0));
    DestroyForm(form);
    // One pixel lower its centre lies on the second monitor's top edge: applied.
    Store(QRect(1820, 100, 400, 200), TWindowPlacement::ShowNormal);
    form = CreateForm<TfrmScreensTest>();
    EXPECT_EQ(form->GeometryInFormCreate, QRect(1820, 100, 400, 200));
    DestroyForm(form);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    file.write(R"({
  "synchronousWindowSystemEvents": true,
  "windowFrameMargins": false,
  "screens": [
    {"name": "first", "x": 0, "y": 0, "width": 1920, "height": 1080,
     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
    {"name": "second", "x": 1920, "y": 200, "width": 1280, "height": 1024,
     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
  ]
})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

#include "ScreensTest.moc"
