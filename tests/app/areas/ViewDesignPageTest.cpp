// The view's design page: the view's clause and name label, and a view that names its columns,
// shown but not changed.

#include "app/areas/DesignPagesFixture.h"

namespace {

using designtest::DesignPages;

// Typing after the selected name "v" gives "v2 x"; the label, the trigger text and the page state
// all follow the new name, and the page switches to editing.
TEST_F(DesignPages, AViewShowsItsClauseAndItsNameRewritesTheLabel) {
    Select(QStringLiteral("v"));
    EXPECT_EQ(area().nbkDesign()->currentWidget(), area().tsViewDesign());
    EXPECT_EQ(area().edViewName()->text(), QStringLiteral("v"));
    EXPECT_FALSE(area().edViewName()->isReadOnly());
    EXPECT_FALSE(area().cbTemporaryView()->isEnabled());
    EXPECT_EQ(area().mmoViewDDL()->text().trimmed(), QStringLiteral("select id, name from t"));
    EXPECT_EQ(Column(dm.tblViewTriggers, "Name"), QStringList{"v_ins"});
    EXPECT_FALSE(area().EditingView());
    QTest::keyClicks(area().edViewName(), QStringLiteral("2 x"));
    EXPECT_EQ(area().lblCreateView()->text(), QStringLiteral("CREATE VIEW [v2 x] AS"));
    EXPECT_TRUE(area().EditingView());
    EXPECT_TRUE(area().mmoViewTrigger()->text().contains(QStringLiteral("[v2 x]")))
        << area().mmoViewTrigger()->text().toStdString();
    EXPECT_EQ(area().PageState().ViewName, QStringLiteral("v2 x"));
}

// A view with a column list "(a, b)" keeps its name and clause read-only and shows the column
// label; adding a trigger is refused with a message naming the columns, and editing stays off.
TEST_F(DesignPages, AViewThatNamesItsColumnsIsShownButNotChanged) {
    Select(QStringLiteral("vc"));
    EXPECT_EQ(area().lblCreateView()->text(), QStringLiteral("CREATE VIEW [vc] (a, b) AS"));
    EXPECT_TRUE(area().edViewName()->isReadOnly());
    EXPECT_TRUE(area().mmoViewDDL()->isReadOnly());
    EXPECT_FALSE(area().lblViewColumns()->isHidden());
    // The message answer is queued before the action so that the refusal returns at once.
    prompter.AnswerMessage(mrOk);
    Run(acAddViewTrigger);
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_TRUE(prompter.Calls().at(0).Text.contains(QStringLiteral("(a, b)")));
    EXPECT_FALSE(area().EditingView());
}

} // namespace
