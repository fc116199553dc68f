// Hints: where a hint lands on its monitor, when and how it animates, the tool tips that the
// application shows in the hint window, and the letters that pick a caption's accelerator.

#include "platform/widgets/HintWindow.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(HintPlacement, KeepsTheHintOnItsMonitor) {
    const QRect monitor(0, 0, 1000, 800);
    const struct {
        const char* Name;
        QRect Rect;
        std::optional<QRect> Monitor;
        QRect Expected;
    } cases[] = {
        {"inside: 4 pixels more at the bottom", {100, 100, 200, 20}, monitor, {100, 100, 200, 24}},
        {"past the right edge", {900, 100, 200, 20}, monitor, {800, 100, 200, 24}},
        {"past the bottom edge", {100, 790, 200, 20}, monitor, {100, 776, 200, 24}},
        {"past both", {950, 795, 200, 20}, monitor, {800, 776, 200, 24}},
        {"left of the monitor", {-50, 100, 200, 20}, monitor, {0, 100, 200, 24}},
        {"above the monitor", {100, -100, 200, 20}, monitor, {100, 0, 200, 24}},
        {"larger than the monitor", {10, 10, 3000, 2000}, monitor, {0, 0, 1000, 800}},
        {"second monitor", {2500, 100, 200, 20}, QRect(1000, 0, 1600, 900), {2400, 100, 200, 24}},
        {"no monitor", {5000, 5000, 200, 20}, std::nullopt, {5000, 5000, 200, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PlaceHint(c.Rect, c.Monitor), c.Expected);
    }
}

TEST(HintAnimation, OnlyShortHintsAfterAPauseAnimate) {
    using A = THintAnimation;
    const struct {
        const char* Name;
        qint64 Since;
        qsizetype Length;
        bool Animate, Fade;
        int Top, CursorY;
        A Expected;
    } cases[] = {
        {"fades", 1000, 10, true, true, 100, 90, A::Fade},
        {"slides down below the cursor", 1000, 10, true, false, 100, 90, A::SlideDown},
        {"slides down at the cursor", 1000, 10, true, false, 100, 100, A::SlideDown},
        {"slides up above the cursor", 1000, 10, true, false, 100, 120, A::SlideUp},
        {"within 250 ms", 250, 10, true, true, 100, 90, A::None},
        {"just after 250 ms", 251, 10, true, true, 100, 90, A::Fade},
        {"100 characters", 1000, 100, true, true, 100, 90, A::None},
        {"99 characters", 1000, 99, true, false, 100, 90, A::SlideDown},
        {"animation off", 1000, 10, false, true, 100, 90, A::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ChooseHintAnimation(c.Since, c.Length, c.Animate, c.Fade, c.Top, c.CursorY),
                  c.Expected);
    }
}

class HintToolTips : public ::testing::Test {
protected:
    void SetUp() override {
        qApp->installEventFilter(&tips);
        auto* layout = new QVBoxLayout(&form);
        button = new QPushButton(QStringLiteral("Run"), &form);
        button->setToolTip(QStringLiteral("Runs the statement"));
        plain = new QPushButton(QStringLiteral("Plain"), &form);
        layout->addWidget(button);
        layout->addWidget(plain);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    void TearDown() override { qApp->removeEventFilter(&tips); }
    bool AskToolTip(QWidget* widget) {
        QHelpEvent help(QEvent::ToolTip, widget->rect().center(),
                        widget->mapToGlobal(widget->rect().center()));
        return QApplication::sendEvent(widget, &help) && help.isAccepted();
    }

    THintToolTips tips;
    QWidget form;
    QPushButton* button = nullptr;
    QPushButton* plain = nullptr;
};

TEST_F(HintToolTips, AWidgetsToolTipShowsInTheHintWindowWithoutTakingTheFocus) {
    button->setFocus();
    AskToolTip(button);
    THintWindow& hint = tips.Window();
    ASSERT_TRUE(testsupport::waitFor([&hint] { return hint.isVisible(); }));
    EXPECT_EQ(hint.Text(), QStringLiteral("Runs the statement"));
    EXPECT_TRUE(hint.windowFlags().testFlag(Qt::ToolTip));
    EXPECT_TRUE(hint.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(hint.Activating());
    EXPECT_TRUE(button->hasFocus());
    // Below the cursor's place, with the 4 extra pixels.
    EXPECT_GT(hint.y(), button->mapToGlobal(button->rect().center()).y());
    EXPECT_EQ(hint.height(), hint.sizeHint().height() + 4);

    // A click on the widget takes it away.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([&hint] { return !hint.isVisible(); }));

    // A widget without a tool tip leaves the event to Qt.
    AskToolTip(plain);
    EXPECT_FALSE(hint.isVisible());
}

TEST_F(HintToolTips, ASecondHintRightAfterTheFirstDoesNotAnimate) {
    const bool animate = QApplication::isEffectEnabled(Qt::UI_AnimateTooltip);
    const bool fade = QApplication::isEffectEnabled(Qt::UI_FadeTooltip);
    const bool general = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true);
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, true);
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, true);
    THintWindow hint;
    hint.ActivateHint(QRect(100, 100, 80, 20), QStringLiteral("first"));
    EXPECT_EQ(hint.LastAnimation(), THintAnimation::Fade);
    hint.ActivateHint(QRect(100, 100, 80, 20), QStringLiteral("second"));
    EXPECT_EQ(hint.LastAnimation(), THintAnimation::None);
    hint.ActivateHint(QRect(100, 100, 80, 20), QString(150, QLatin1Char('x')));
    EXPECT_EQ(hint.LastAnimation(), THintAnimation::None);
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, animate);
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, fade);
    QApplication::setEffectEnabled(Qt::UI_General, general);
}

// A hint window made before the hint font changed measures and shows its next hint in the new
// font.
TEST(HintWindow, TheNextHintTakesTheCurrentHintFont) {
    const QFont saved = QToolTip::font();
    THintWindow hint;
    const QSize before = hint.SizeFor(QStringLiteral("Runs the statement"));
    QFont bigger = saved;
    bigger.setPointSize(std::max(1, saved.pointSize()) * 3);
    QToolTip::setFont(bigger);
    const QSize after = hint.SizeFor(QStringLiteral("Runs the statement"));
    EXPECT_EQ(hint.font().pointSize(), bigger.pointSize());
    EXPECT_GT(after.height(), before.height());
    QToolTip::setFont(saved);
    hint.ActivateHint(QPoint(10, 10), QStringLiteral("again"));
    EXPECT_EQ(hint.font().pointSize(), saved.pointSize());
    hint.ReleaseHint();
}

// Alt and the caption's hot-key letter press the button, whatever the letter's case; a letter
// outside a to z is matched as Qt matches it.
TEST(Accelerators, AltAndTheHotKeyLetterPressTheButton) {
    const struct {
        const char* Name;
        QString Caption;
        Qt::Key Key;
    } cases[] = {
        {"lower-case o", QStringLiteral("&open"), Qt::Key_O},
        {"upper-case O", QStringLiteral("&Open"), Qt::Key_O},
        {"o umlaut", QStringLiteral("&\u00f6ffnen"), Qt::Key_Odiaeresis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget form;
        auto* layout = new QVBoxLayout(&form);
        auto* other = new QPushButton(QStringLiteral("&Cancel"), &form);
        auto* button = new QPushButton(c.Caption, &form);
        layout->addWidget(other);
        layout->addWidget(button);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        ASSERT_TRUE(testsupport::waitFor([&form] { return form.isActiveWindow(); }));
        other->setFocus();
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::keyClick(&form, c.Key, Qt::AltModifier);
        EXPECT_TRUE(testsupport::waitFor([&clicked] { return clicked.count() == 1; }));
    }
}

} // namespace
