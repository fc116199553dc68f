#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <gtest/gtest.h>

namespace {

// Each step is "S name", "R name" (release) or "B name" (rollback; "B" alone is a plain one).
TEST(SavepointList, FollowsSavepointReleaseAndRollbackSequences) {
    struct Case {
        QStringList steps;
        QStringList expected;
    } cases[] = {
        {{"S a", "S b", "S c"}, {"a", "b", "c"}},
        {{"S a", "S b", "S c", "R b"}, {"a"}},
        {{"S a", "S b", "S c", "B b"}, {"a", "b"}},
        {{"S a", "S b", "B"}, {}},
        {{"S a", "S b", "R x", "B y"}, {"a", "b"}},
        // The last savepoint of a repeated name is the one released or rolled back to.
        {{"S a", "S b", "S a", "S c", "R A"}, {"a", "b"}},
        {{"S a", "S b", "S a", "S c", "B a"}, {"a", "b", "a"}},
        {{"R a", "B a"}, {}},
    };
    for (const Case& c : cases) {
        TSavepointList list;
        for (const QString& step : c.steps) {
            const QString name = step.mid(2);
            switch (step.at(0).toLatin1()) {
            case 'S':
                list.Savepoint(name);
                break;
            case 'R':
                list.Release(name);
                break;
            default:
                list.Rollback(name);
                break;
            }
        }
        EXPECT_EQ(static_cast<const QStringList&>(list), c.expected)
            << c.steps.join(QStringLiteral(", ")).toStdString();
    }
}

TEST(SavepointList, FindLastIgnoresCase) {
    TSavepointList list;
    list << QStringLiteral("One") << QStringLiteral("two") << QStringLiteral("ONE");
    EXPECT_EQ(list.FindLast(QStringLiteral("one")), 2);
    EXPECT_EQ(list.FindLast(QStringLiteral("TWO")), 1);
    EXPECT_EQ(list.FindLast(QStringLiteral("three")), -1);
}

} // namespace
