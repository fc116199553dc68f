#include "querybuilder/QBProviders.h"

#include "platform/db/Exceptions.h"
#include "quenta/core/QNQuery.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "querybuilder/QBGuard.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("TQueryBuilder", text);
}

// An empty filter passes every name; otherwise any case-insensitive substring passes, so "ord"
// passes "Orders".
bool Passes(const QString& name, const QString& filter) {
    return filter.isEmpty() || name.contains(filter, Qt::CaseInsensitive);
}

} // namespace

TacSQLiteMetadataProvider::TacSQLiteMetadataProvider(QObject* Owner) : TQBMetadataProvider(Owner) {}

TQNSQLiteDatabase* TacSQLiteMetadataProvider::Connection() const {
    return static_cast<TQNSQLiteDatabase*>(FConnection.data());
}

void TacSQLiteMetadataProvider::SetConnection(TQNSQLiteDatabase* Value) {
    FConnection = Value;
}

void TacSQLiteMetadataProvider::CheckConnectionSet() const {
    if (!Connection())
        throw Exception(Tr("Connection object is not specified (property %1 is not assigned)")
                            .arg(QStringLiteral("Connection")));
}

bool TacSQLiteMetadataProvider::IsConnected() const {
    return Connection() && Connection()->Connected();
}

QString TacSQLiteMetadataProvider::GetConnectionDescription() const {
    return QStringLiteral("SQLite Connection");
}

// Unlike the listing methods, which return empty, connecting and disconnecting throw when no
// connection is set.
void TacSQLiteMetadataProvider::DoConnect() {
    CheckConnectionSet();
    Connection()->Open();
}

void TacSQLiteMetadataProvider::DoDisconnect() {
    CheckConnectionSet();
    Connection()->Close();
}

QStringList TacSQLiteMetadataProvider::GetDatabases() {
    QStringList names;
    if (!IsConnected())
        return names;
    const int count = Connection()->GetDatabaseCount();
    for (int i = 0; i < count; ++i)
        names << Connection()->GetDatabases(i);
    return names;
}

// Opens the connection when it is closed. Objects are gathered in a local list and appended only
// after every step succeeds, so a failure leaves Objects as it was. Any std::exception becomes
// Error: the project's Exception gives its message, others their what() read as UTF-8.
bool TacSQLiteMetadataProvider::LoadMetadataObjects(const QString& Database, const QString& Filter,
                                                    QList<TQBMetadataObject>& Objects,
                                                    QString& Error) {
    try {
        CheckConnectionSet();
        TQNSQLiteDatabase* db = Connection();
        if (!db->Connected())
            db->Open();
        // "main" in any letter case becomes the empty schema, so objects of the main database
        // carry no schema name.
        const QString database = Database.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0
                                     ? QString()
                                     : Database;
        QList<TObjectName> tables, systemTables, views;
        if (!ListFromEngine(database, tables, systemTables, views))
            ListFromSchema(database, tables, systemTables, views);
        QList<TQBMetadataObject> objects;
        const auto add = [&](const TObjectName& name, TQBObjectKind kind) {
            if (Passes(name.Name, Filter))
                objects << TQBMetadataObject{name, kind};
        };
        // The result lists user tables, then system tables, then views, each group in name order.
        for (const TObjectName& name : tables)
            add(name, TQBObjectKind::UserTable);
        for (const TObjectName& name : systemTables)
            add(name, TQBObjectKind::SystemTable);
        for (const TObjectName& name : views)
            add(name, TQBObjectKind::View);
        Objects << objects;
        return true;
    } catch (const std::exception& e) {
        const auto* ours = dynamic_cast<const Exception*>(&e);
        Error = ours ? ours->message() : QString::fromUtf8(e.what());
        return false;
    }
}

namespace {

// The engine's table list (SQLite 3.37 on) names shadow tables as such.
bool EngineListsTables() {
    // "3.36.0" gives 3 and 36, so false; "3.37.2" and "4.0" give true. A missing part reads as 0.
    const QStringList parts = SQLite3Driver->sqlite3drv_libversion().split(QLatin1Char('.'));
    const int major = parts.value(0).toInt(), minor = parts.value(1).toInt();
    return major > 3 || (major == 3 && minor >= 37);
}

// The engine's own tables ("sqlite_" in any letter case) are not listed.
bool IsEngineTable(const QString& name) {
    // "SQLITE_sequence" is dropped too.
    return name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

void SortByName(QList<TObjectName>& names) {
    // A stable sort keeps the engine's order among names that differ only in letter case.
    std::stable_sort(names.begin(), names.end(), [](const TObjectName& a, const TObjectName& b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
}

} // namespace

bool TacSQLiteMetadataProvider::ListFromEngine(const QString& Database, QList<TObjectName>& Tables,
                                               QList<TObjectName>& SystemTables,
                                               QList<TObjectName>& Views) {
    if (!EngineListsTables())
        return false;
    const QString schema = Database.isEmpty() ? QStringLiteral("main") : Database;
    std::vector<QStringList> rows;
    QString error;
    if (!QBGuard::ReadRows(*Connection(),
                           QStringLiteral("pragma ") + QuoteRawIdentifier(schema) +
                               QStringLiteral(".table_list"),
                           rows, error))
        throw Exception(error);
    // Columns: schema, name, type ("table", "view", "virtual" or "shadow"), ...
    for (const QStringList& row : rows) {
        const QString& name = row.value(1);
        const QString& type = row.value(2);
        if (IsEngineTable(name))
            continue;
        const TObjectName object(Database, name);
        // "virtual" and "shadow" both become system tables; every other type becomes a user table.
        if (type == QLatin1String("view"))
            Views << object;
        else if (type == QLatin1String("virtual") || type == QLatin1String("shadow"))
            SystemTables << object;
        else
            Tables << object;
    }
    SortByName(Tables);
    SortByName(SystemTables);
    SortByName(Views);
    return true;
}

void TacSQLiteMetadataProvider::ListFromSchema(const QString& Database, QList<TObjectName>& Tables,
                                               QList<TObjectName>& SystemTables,
                                               QList<TObjectName>& Views) {
    TQNSQLiteDatabase* db = Connection();
    // The schema table's raw names: the connection's lists quote names for display.
    const QString table = db->SchemaTable(Database);
    std::vector<QStringList> rows;
    QString error;
    // Only tables and views are read, so indexes and triggers never appear.
    if (!QBGuard::ReadRows(*db,
                           QStringLiteral("select type, name from ") + table +
                               QStringLiteral(" where type in ('table', 'view')"),
                           rows, error))
        throw Exception(error);
    for (const QStringList& row : rows) {
        const QString& name = row.value(1);
        if (IsEngineTable(name))
            continue;
        const TObjectName object(Database, name);
        if (row.value(0) == QLatin1String("view")) {
            Views << object;
            continue;
        }
        QString module;
        const QString text = object.Text();
        // A virtual table, or a shadow table of FTS or R-tree, goes to the system tables.
        if (db->IsVirtualTable(text, module) || db->IsFtsShadowTable(text) ||
            db->IsRtreeShadowTable(text))
            SystemTables << object;
        else
            Tables << object;
    }
    SortByName(Tables);
    SortByName(SystemTables);
    SortByName(Views);
}

// The "select *" is compiled, not run; the list is empty when disconnected or when it does not
// compile.
QStringList TacSQLiteMetadataProvider::GetColumns(const TObjectName& Object) {
    if (!IsConnected())
        return {};
    return QBGuard::ResultColumns(*Connection(),
                                  QStringLiteral("select * from ") + Object.Quoted());
}

QStringList TacSQLiteMetadataProvider::GetQueryColumns(const QString& SQL) {
    if (!IsConnected())
        return {};
    return QBGuard::ResultColumns(*Connection(), SQL);
}

void TacSQLiteMetadataProvider::CheckSameStatement(const QString& Original,
                                                   const QString& Regenerated) {
    // While disconnected nothing is checked and no exception is thrown.
    if (IsConnected())
        QBGuard::CheckSameStatement(*Connection(), Original, Regenerated);
}

std::unique_ptr<TQNQuery> TacSQLiteMetadataProvider::CreateSQLDatasetInternal() const {
    return std::make_unique<TQNQuery>();
}

void TacSQLiteMetadataProvider::PrepareSQLDatasetInternal(TQNQuery& DataSet, const QString& SQL) {
    CheckConnectionSet();
    DataSet.SetDatabase(Connection());
    // The statement is only set on the dataset here; the field definitions are then read.
    DataSet.SQL().SetText(SQL);
    // The columns come from the compiled statement; nothing runs.
    DataSet.UpdateFieldDefs();
}

void TacSQLiteMetadataProvider::ExecSQLInternal(const QString& SQL, TParams* Params) {
    CheckConnectionSet();
    // Unlike the probes, this runs through the connection's own Execute with the given parameters,
    // so its statement events stay on.
    Connection()->Execute(SQL, Params);
}

QString TSQLiteSyntaxProvider::QuotePair() const {
    // Begin "[" and end "]" give "[]"; a side that is empty or longer than one character gives two
    // double quotes.
    if (FQuoteBegin.size() == 1 && FQuoteEnd.size() == 1)
        return FQuoteBegin + FQuoteEnd;
    return QStringLiteral("\"\"");
}
