#include "DesignTestSupport.h"

#include "quenta/core/QNRecordSet.h"

namespace {

using namespace designtest;

class DesignDDL : public DesignFixture {
protected:
    QString Value(const QString& sql) { return dm->memDB->GetStringValue(sql); }
};

TEST_F(DesignDDL, RenameReferencesReachesIndexesConstraintsKeysAndUpdateOfLists) {
    AddDesignField(QStringLiteral("b"), QStringLiteral("INTEGER"));
    AddDesignField(QStringLiteral("c"), QStringLiteral("TEXT"));
    AddDesignIndex(QStringLiteral("i1"), QString(), {"c", "A"});
    AddDesignIndex(QStringLiteral("i2"), QStringLiteral("Unique"), {"a"});
    AddDesignUnique(QStringLiteral("[a], [c]"));
    AddDesignUnique(QStringLiteral("c, [d e]"));
    AddDesignForeignKey(QStringLiteral("p"), QStringLiteral("x, a"), QStringLiteral("k1, k2"));
    AddDesignTrigger(dm->tblTableTriggers, QStringLiteral("t1"),
                     QStringLiteral("CREATE TRIGGER t1 AFTER UPDATE OF a, c ON [%s] BEGIN "
                                    "select 1; END"));
    AddDesignTrigger(dm->tblTableTriggers, QStringLiteral("t2"),
                     QStringLiteral("CREATE TRIGGER t2 AFTER UPDATE OF A ON [%s] BEGIN "
                                    "select 1; END"));

    dm->RenameReferences(QStringLiteral("a"), QStringLiteral("b"));

    QStringList columns;
    dm->memDB->GetValues(QStringLiteral("select FieldName from IndexFields order by rowid"),
                         columns);
    EXPECT_EQ(columns, (QStringList{"c", "b", "b"}));
    QStringList uniques;
    dm->memDB->GetValues(QStringLiteral("select Fields from UniqueConstraints order by rowid"),
                         uniques);
    EXPECT_EQ(uniques, (QStringList{"b, c", "c, [d e]"}));
    EXPECT_EQ(Value(QStringLiteral("select \"Child Key\" from ForeignKeys")),
              QStringLiteral("x, b"));
    EXPECT_EQ(Value(QStringLiteral("select \"Parent Key\" from ForeignKeys")),
              QStringLiteral("k1, k2"));
    TTriggerRec first, second;
    GetTriggerRec(Value(QStringLiteral("select SQL from TableTriggers where Name = 't1'")), first);
    GetTriggerRec(Value(QStringLiteral("select SQL from TableTriggers where Name = 't2'")), second);
    EXPECT_EQ(first.Fields, (QStringList{"b", "c"}));
    // The UPDATE OF match is exact: A stays, and is left for the consistency check to report.
    EXPECT_EQ(second.Fields, (QStringList{"A"}));
    EXPECT_EQ(Value(QStringLiteral("select SQL from TableTriggers where Name = 't2'")),
              QStringLiteral("CREATE TRIGGER t2 AFTER UPDATE OF A ON [%s] BEGIN select 1; END"));
}

} // namespace
