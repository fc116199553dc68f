#include "workbench/DatabaseRelations.h"

#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QFileInfo>

namespace {
const QString MemoryName = QStringLiteral(":memory:");
} // namespace

QList<QPair<QString, QString>> DatabaseList(TQNSQLiteDatabase& database) {
    QList<QPair<QString, QString>> list;
    if (!database.Connected())
        return list;
    for (const auto& [name, file] : database.DatabaseList())
        list.append({name, file});
    return list;
}

QStringList AttachedDatabaseNames(TQNSQLiteDatabase& database) {
    // The engine lists "temp" only once it is used, so its place in the list says nothing.
    QStringList names;
    for (const auto& [name, file] : DatabaseList(database))
        if (name.compare(QStringLiteral("main"), Qt::CaseInsensitive) != 0 &&
            name.compare(QStringLiteral("temp"), Qt::CaseInsensitive) != 0)
            names << name;
    return names;
}

bool Related(TQNSQLiteDatabase* a, TQNSQLiteDatabase* b) {
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    auto fileNames = [](TQNSQLiteDatabase* database) {
        QStringList names;
        QList<QPair<QString, QString>> list = DatabaseList(*database);
        if (list.isEmpty()) // not connected: its main file
            list.append({QStringLiteral("main"), database->FileName()});
        for (const auto& entry : std::as_const(list)) {
            const QString name = QFileInfo(entry.second).fileName();
            if (!name.isEmpty() && name.compare(MemoryName, Qt::CaseInsensitive) != 0)
                names << name;
        }
        return names;
    };
    const QStringList mine = fileNames(a);
    for (const QString& other : fileNames(b))
        if (mine.contains(other, Qt::CaseInsensitive))
            return true;
    return false;
}
