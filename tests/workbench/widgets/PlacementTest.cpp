#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "platform/text/BinaryTools.h"
#include "support/TestSupport.h"
#include "workbench/SettingsStore.h"
#include "workbench/widgets/UFormPlacement.h"

// Windows that take part by class name.
class TfrmPlacedTest : public QWidget {
    Q_OBJECT
public:
    TfrmPlacedTest() { resize(300, 200); }
    void FormCreate() { GeometryInFormCreate = geometry(); }
    void FormDestroy() { ++Destroyed; }
    QRect GeometryInFormCreate;
    int Destroyed = 0;
};

class TfrmNotRegisteredTest : public QWidget {
    Q_OBJECT
public:
    TfrmNotRegisteredTest() { resize(300, 200); }
    void FormCreate() {}
    void FormDestroy() {}
};

namespace {

TWindowPlacement Record(QRect normal, quint32 showCmd = TWindowPlacement::ShowNormal) {
    TWindowPlacement record;
    record.NormalPosition = normal;
    record.ShowCmd = showCmd;
    return record;
}

// Two monitors side by side, the second one lower: an L-shaped desktop.
const QList<QRect> TwoMonitors = {QRect(0, 0, 1920, 1080), QRect(1920, 200, 1280, 1024)};

TEST(PlacementRule, TheCentreMustLieOnAMonitorEdgesIncluded) {
    struct Case {
        const char* name;
        QRect normal;
        bool applied;
    };
    const QList<Case> cases = {
        {"inside the first", QRect(100, 100, 800, 600), true},
        // Right edge of the desktop is x = 3200: centre exactly on it is applied.
        {"centre on the right edge", QRect(2800, 400, 800, 400), true},
        {"one pixel further", QRect(2801, 400, 800, 400), false},
        // Centre (2000, 100): inside the desktop's bounding box, but in the gap above the
        // second monitor.
        {"in the gap of an L-shaped desktop", QRect(1800, 0, 400, 200), false},
        {"centre on the second monitor's top edge", QRect(1800, 100, 400, 200), true},
        {"left of everything", QRect(-900, 100, 800, 600), false},
        // Halves toward zero: (-1 + 0) / 2 is 0, which is on the first monitor.
        {"rounding toward zero", QRect(-1, -1, 1, 1), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlacementAction(Record(c.normal), TwoMonitors).Apply, c.applied) << c.name;
}

TEST(PlacementRule, MinimisedRestoresNormalMaximisedOnItsMonitor) {
    const TPlacementAction minimised = PlacementAction(
        Record(QRect(100, 100, 800, 600), TWindowPlacement::ShowMinimized), TwoMonitors);
    EXPECT_TRUE(minimised.Apply);
    EXPECT_FALSE(minimised.Maximized);
    EXPECT_EQ(minimised.Normal, QRect(100, 100, 800, 600));

    const TPlacementAction maximised = PlacementAction(
        Record(QRect(2000, 300, 800, 600), TWindowPlacement::ShowMaximized), TwoMonitors);
    EXPECT_TRUE(maximised.Apply);
    EXPECT_TRUE(maximised.Maximized);
    EXPECT_EQ(maximised.Screen, 1);
    // Mostly on the first monitor though crossing into the second.
    EXPECT_EQ(NearestScreen(QRect(1500, 300, 600, 400), TwoMonitors), 0);
    EXPECT_EQ(NearestScreen(QRect(5000, 300, 600, 400), TwoMonitors), 1);
    EXPECT_EQ(NearestScreen(QRect(5000, 300, 600, 400), {}), -1);
}

class PlacementStore : public ::testing::Test {
protected:
    void SetUp() override {
        ClearFormPlacements();
        RegisterFormPlacement(QStringLiteral("tfrmplacedtest")); // names ignore case
    }
    void TearDown() override { ClearFormPlacements(); }
    QString Stored(const char* className) {
        return store.ReadString(QStringLiteral("Placement"),
                                QLatin1String(className) + QStringLiteral(".Placement"), {});
    }
    // A rectangle well inside the (offscreen) primary screen.
    QRect Inside() const {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return QRect(screen.left() + 40, screen.top() + 30, 320, 240);
    }

    testsupport::TempDir dir;
    TIniSettingsStore store{dir.file(QStringLiteral("p.ini"))};
};

TEST_F(PlacementStore, TheRecordIsStoredAs88HexDigitsUnderTheClassName) {
    TfrmPlacedTest window;
    EXPECT_TRUE(IsRegistered(&window));
    window.setGeometry(Inside());
    WritePlacement(store, &window);
    const QString value = Stored("TfrmPlacedTest");
    ASSERT_EQ(value.size(), 88);
    EXPECT_EQ(value, value.toUpper());
    QByteArray bytes(44, '\0');
    StringToBinary(value, bytes.data(), bytes.size());
    TWindowPlacement record;
    ASSERT_TRUE(TWindowPlacement::FromBytes(bytes, record));
    EXPECT_EQ(record.Length, 44u);
    EXPECT_EQ(record.NormalPosition, Inside());
}

TEST_F(PlacementStore, TheRestorePrecedesTheCreationHandler) {
    TPlacementHooks hooks(store);
    {
        TfrmPlacedTest window;
        window.setGeometry(Inside());
        WritePlacement(store, &window);
    }
    std::unique_ptr<TfrmPlacedTest> form = CreateForm<TfrmPlacedTest>();
    EXPECT_EQ(form->GeometryInFormCreate, Inside());
    EXPECT_FALSE(form->isVisible()) << "the first restore does not show the window";
    // Shown: applied again after the show handler.
    form->move(Inside().topLeft() + QPoint(50, 50));
    form->show();
    ASSERT_TRUE(testsupport::waitFor([&] { return form->isVisible(); }));
    EXPECT_EQ(form->geometry(), Inside());

    // Destroyed through DestroyForm: stored first, then the destruction handler.
    form->setGeometry(Inside().translated(10, 20));
    DestroyForm(form);
    EXPECT_FALSE(form);
    QByteArray bytes(44, '\0');
    StringToBinary(Stored("TfrmPlacedTest"), bytes.data(), bytes.size());
    TWindowPlacement record;
    ASSERT_TRUE(TWindowPlacement::FromBytes(bytes, record));
    EXPECT_EQ(record.NormalPosition, Inside().translated(10, 20));
}

TEST_F(PlacementStore, AWindowDeletedLaterStoresItsPlacementFirst) {
    TPlacementHooks hooks(store);
    auto* window = new TfrmPlacedTest;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setGeometry(Inside().translated(5, 5));
    window->show();
    QPointer<QWidget> guard(window);
    window->close();
    ASSERT_TRUE(testsupport::waitFor([&] { return guard.isNull(); }));
    EXPECT_EQ(Stored("TfrmPlacedTest").size(), 88);
}

TEST_F(PlacementStore, MalformedOrOffscreenValuesAreIgnored) {
    TPlacementHooks hooks(store);
    for (const QString& value : {QStringLiteral("XYZ"), QStringLiteral("00"),
                                 QString(88, QLatin1Char('G')), QString(90, QLatin1Char('0'))}) {
        store.WriteString(QStringLiteral("Placement"), QStringLiteral("TfrmPlacedTest.Placement"),
                          value);
        std::unique_ptr<TfrmPlacedTest> form;
        EXPECT_NO_THROW(form = CreateForm<TfrmPlacedTest>()) << value.toStdString();
        EXPECT_EQ(form->GeometryInFormCreate.size(), QSize(300, 200));
        DestroyForm(form);
    }
    // A rectangle far off every monitor keeps the default placement.
    TfrmPlacedTest far;
    far.setGeometry(QRect(-50000, -50000, 300, 200));
    WritePlacement(store, &far);
    std::unique_ptr<TfrmPlacedTest> form = CreateForm<TfrmPlacedTest>();
    EXPECT_NE(form->GeometryInFormCreate.topLeft(), QPoint(-50000, -50000));
    DestroyForm(form);
}

TEST_F(PlacementStore, AClassThatIsNotRegisteredIsNeitherStoredNorRestored) {
    TPlacementHooks hooks(store);
    std::unique_ptr<TfrmNotRegisteredTest> form = CreateForm<TfrmNotRegisteredTest>();
    EXPECT_FALSE(IsRegistered(form.get()));
    form->setGeometry(Inside());
    DestroyForm(form);
    EXPECT_TRUE(store.ReadSection(QStringLiteral("Placement")).isEmpty());
}

TEST_F(PlacementStore, MinimisedComesBackNormal) {
    TWindowPlacement record = Record(Inside(), TWindowPlacement::ShowMinimized);
    store.WriteString(QStringLiteral("Placement"), QStringLiteral("TfrmPlacedTest.Placement"),
                      BinaryToString(record.ToBytes()));
    TfrmPlacedTest window;
    ReadPlacement(store, &window, false);
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(window.geometry(), Inside());
    EXPECT_FALSE(window.isVisible());
}

} // namespace

#include "PlacementTest.moc"
