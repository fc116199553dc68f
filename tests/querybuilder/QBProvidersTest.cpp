// The SQLite metadata provider and the syntax provider.

#include "QBTestSupport.h"

#include "platform/db/Params.h"
#include "quenta/core/QNQuery.h"

namespace {

// Returns, in listing order, the display text of the objects of one kind.
QStringList Names(const QList<TQBMetadataObject>& objects, TQBObjectKind kind) {
    QStringList names;
    for (const TQBMetadataObject& object : objects)
        if (object.Kind == kind)
            names << object.Name.Text();
    return names;
}

// The fts4 table in main and the rtree table in aux both create shadow tables.
TEST_F(QBDatabaseTest, MetadataListsTablesSystemTablesAndViews) {
    db.Execute(QStringLiteral("create virtual table docs using fts4(body)"));
    db.Execute(QStringLiteral("create view v1 as select * from t2"));
    db.Execute(QStringLiteral("create virtual table aux.geo using rtree(id, x0, x1)"));
    // The provider lists the aux database alongside main and temp.
    EXPECT_EQ(provider.GetDatabases(), (QStringList{"main", "temp", "aux"}));
    EXPECT_EQ(provider.GetConnectionDescription(), "SQLite Connection");
    EXPECT_TRUE(provider.IsConnected());

    QList<TQBMetadataObject> objects;
    QString error;
    ASSERT_TRUE(provider.LoadMetadataObjects(QString(), QString(), objects, error))
        << error.toStdString();
    // Display names are quoted only where needed. "my t" has a space, "order" is a keyword, and
    // "[x]" needs double quotes because brackets cannot hold "]".
    EXPECT_EQ(Names(objects, TQBObjectKind::UserTable),
              (QStringList{"\"[x]\"", "[my t]", "[order]", "t2"}));
    // The virtual table and its shadow tables are all listed as system tables. The view is listed
    // on its own.
    EXPECT_EQ(Names(objects, TQBObjectKind::SystemTable),
              (QStringList{"docs", "docs_content", "docs_docsize", "docs_segdir", "docs_segments",
                           "docs_stat"}));
    EXPECT_EQ(Names(objects, TQBObjectKind::View), QStringList{"v1"});

    objects.clear();
    // Asking for aux lists only that database's objects, each prefixed with "aux.".
    ASSERT_TRUE(provider.LoadMetadataObjects(QStringLiteral("aux"), QString(), objects, error));
    EXPECT_EQ(Names(objects, TQBObjectKind::UserTable), QStringList{"aux.t3"});
    EXPECT_EQ(Names(objects, TQBObjectKind::SystemTable),
              (QStringList{"aux.geo", "aux.geo_node", "aux.geo_parent", "aux.geo_rowid"}));

    // The filter holds part of a name, in any case.
    objects.clear();
    // "T" matches "my t" and "t2" case-insensitively. Neither view name contains it, so the view
    // list is empty.
    ASSERT_TRUE(provider.LoadMetadataObjects(QString(), QStringLiteral("T"), objects, error));
    EXPECT_EQ(Names(objects, TQBObjectKind::UserTable), (QStringList{"[my t]", "t2"}));
    EXPECT_EQ(Names(objects, TQBObjectKind::View), QStringList{});

    // Columns come back raw, in table order, "a]b" included. An unknown table yields an empty list
    // and does not throw.
    EXPECT_EQ(provider.GetColumns(TObjectName(QStringLiteral("my t"))),
              (QStringList{"id", "a]b", "name", "grp", "v"}));
    EXPECT_TRUE(provider.GetColumns(TObjectName(QStringLiteral("nosuch"))).isEmpty());
}

// Every module's shadow tables are the engine's, whatever their suffix; a user table whose name
// only looks like one stays a user table. Names come out raw.
TEST_F(QBDatabaseTest, ShadowTablesOfEveryModuleAreSystemTablesByRawName) {
    db.Execute(QStringLiteral("create virtual table f5 using fts5(body)"));
    db.Execute(QStringLiteral("create virtual table geo using rtree(id, x0, x1)"));
    // f5_datax has a prefix like a shadow table but is an ordinary table, so it must stay a user
    // table.
    db.Execute(QStringLiteral("create table f5_datax(a)"));
    // The name a.b"c has a dot and an embedded quote, and it must be listed unchanged.
    db.Execute(QStringLiteral("create table \"a.b\"\"c\"(a)"));
    // The engine's own tables stay out.
    db.Execute(QStringLiteral("create index ix on t2(x)"));
    // ANALYZE creates sqlite_stat1, one of the engine's tables that must appear in neither list.
    db.Execute(QStringLiteral("analyze"));
    QList<TQBMetadataObject> objects;
    QString error;
    ASSERT_TRUE(provider.LoadMetadataObjects(QStringLiteral("main"), QString(), objects, error))
        << error.toStdString();
    EXPECT_EQ(Names(objects, TQBObjectKind::SystemTable),
              (QStringList{"f5", "f5_config", "f5_content", "f5_data", "f5_docsize", "f5_idx",
                           "geo", "geo_node", "geo_parent", "geo_rowid"}));
    // Main's objects carry an empty Database even though main was asked for by name.
    QStringList raw;
    for (const TQBMetadataObject& object : objects)
        if (object.Kind == TQBObjectKind::UserTable)
            raw << object.Name.Database + QLatin1Char('|') + object.Name.Name;
    EXPECT_EQ(raw, (QStringList{"|[x]", "|a.b\"c", "|f5_datax", "|my t", "|order", "|t2"}));
}

// Preparing a query describes its fields, aliases included, without opening it. ExecSQLInternal
// then binds :x from the parameters.
TEST_F(QBDatabaseTest, PreparedDataSetDescribesColumnsAndExecRunsWithParameters) {
    const std::unique_ptr<TQNQuery> query = provider.CreateSQLDatasetInternal();
    provider.PrepareSQLDatasetInternal(*query, QStringLiteral("select id, x as label from t2"));
    ASSERT_EQ(query->FieldDefs().Count(), 2);
    EXPECT_EQ(query->FieldDefs()[0]->Name(), "id");
    EXPECT_EQ(query->FieldDefs()[1]->Name(), "label");
    EXPECT_FALSE(query->Active());

    TParams params;
    params.CreateParam(ftWideString, QStringLiteral(":x"), ptInput)
        ->SetAsString(QStringLiteral("z"));
    provider.ExecSQLInternal(QStringLiteral("insert into t2(id, tid, x) values (6, 1, :x)"),
                             &params);
    EXPECT_EQ(Run(QStringLiteral("select x from t2 where id = 6")), (QStringList{"x", "z"}));

    // A provider with no connection throws Exception instead of running the statement.
    TacSQLiteMetadataProvider unbound;
    EXPECT_THROW(unbound.ExecSQLInternal(QStringLiteral("select 1"), nullptr), Exception);
}

// Errors come back as false plus a message. A bad database name is named in the message, and no
// objects are added.
TEST_F(QBDatabaseTest, MetadataFailureIsReportedNotRaised) {
    QList<TQBMetadataObject> objects;
    QString error;
    EXPECT_FALSE(provider.LoadMetadataObjects(QStringLiteral("nosuch"), QString(), objects, error));
    EXPECT_TRUE(error.contains(QStringLiteral("nosuch"))) << error.toStdString();
    EXPECT_TRUE(objects.isEmpty());

    TacSQLiteMetadataProvider unbound;
    EXPECT_FALSE(unbound.IsConnected());
    EXPECT_FALSE(unbound.LoadMetadataObjects(QString(), QString(), objects, error));
    // An unbound provider reports this message from LoadMetadataObjects and throws the same
    // message from Connect.
    EXPECT_EQ(error, "Connection object is not specified (property Connection is not assigned)");
    try {
        unbound.Connect();
        ADD_FAILURE() << "connected without a connection";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), error);
    }
}

// The provider tracks its connection's lifetime: after the connection is deleted, Connection() is
// null and the provider reports no connection.
TEST_F(QBDatabaseTest, ProviderForgetsADestroyedConnection) {
    auto* other = new TQNSQLiteDatabase;
    provider.SetConnection(other);
    EXPECT_EQ(provider.Connection(), other);
    delete other;
    EXPECT_EQ(provider.Connection(), nullptr);
    EXPECT_FALSE(provider.IsConnected());
}

// QuotePair is the begin quote followed by the end quote, and the default pair is brackets. With
// an empty end quote, the begin quote is used for both ends.
TEST(QBSyntaxProvider, QuotePair) {
    TSQLiteSyntaxProvider syntax;
    EXPECT_EQ(syntax.QuotePair(), "[]");
    syntax.SetQuoteBegin(QStringLiteral("\""));
    syntax.SetQuoteEnd(QStringLiteral("\""));
    EXPECT_EQ(syntax.QuotePair(), "\"\"");
    syntax.SetQuoteEnd(QString());
    EXPECT_EQ(syntax.QuotePair(), "\"\""); // never bare
    EXPECT_TRUE(syntax.SupportsDerivedTables());
    EXPECT_FALSE(syntax.HasPropertiesForm());
}

} // namespace
