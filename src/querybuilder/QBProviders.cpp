#include "querybuilder/QBProviders.h"

#include "platform/db/Exceptions.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "querybuilder/QBGuard.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("TQueryBuilder", text);
}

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

bool TacSQLiteMetadataProvider::LoadMetadataObjects(const QString& Database, const QString& Filter,
                                                    QList<TQBMetadataObject>& Objects,
                                                    QString& Error) {
    try {
        CheckConnectionSet();
        TQNSQLiteDatabase* db = Connection();
        if (!db->Connected())
            db->Open();
        // The connection reports names quoted where needed; the model keeps raw names.
        const QString database = Database.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0
                                     ? QString()
                                     : Database;
        QStringList tableTexts;
        db->GetTableNames(database, tableTexts, false, true, false);
        QList<TObjectName> tables, systemTables;
        for (const QString& text : tableTexts)
            tables << TObjectName(database, TObjectName::FromText(text).Name);
        // Virtual tables and their shadow tables are the system tables; walking from the end and
        // inserting at the front keeps both lists in the connection's order.
        for (qsizetype i = tables.size() - 1; i >= 0; --i) {
            const QString object = tables[i].Text();
            QString module;
            if (db->IsVirtualTable(object, module) || db->IsFtsShadowTable(object) ||
                db->IsRtreeShadowTable(object))
                systemTables.prepend(tables.takeAt(i));
        }
        QStringList viewTexts;
        db->GetViewNames(database, viewTexts, false);
        QList<TQBMetadataObject> objects;
        const auto add = [&](const TObjectName& name, TQBObjectKind kind) {
            if (Passes(name.Name, Filter))
                objects << TQBMetadataObject{name, kind};
        };
        for (const TObjectName& name : tables)
            add(name, TQBObjectKind::UserTable);
        for (const TObjectName& name : systemTables)
            add(name, TQBObjectKind::SystemTable);
        for (const QString& text : viewTexts)
            add(TObjectName(database, TObjectName::FromText(text).Name), TQBObjectKind::View);
        Objects << objects;
        return true;
    } catch (const std::exception& e) {
        const auto* ours = dynamic_cast<const Exception*>(&e);
        Error = ours ? ours->message() : QString::fromUtf8(e.what());
        return false;
    }
}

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
    if (IsConnected())
        QBGuard::CheckSameStatement(*Connection(), Original, Regenerated);
}

QString TSQLiteSyntaxProvider::QuotePair() const {
    if (FQuoteBegin.size() == 1 && FQuoteEnd.size() == 1)
        return FQuoteBegin + FQuoteEnd;
    return QStringLiteral("\"\"");
}
