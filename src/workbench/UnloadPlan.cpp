#include "workbench/UnloadPlan.h"

#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/DatabaseRelations.h"

namespace {
const QString MemoryName = QStringLiteral(":memory:");
} // namespace

TUnloadPlan PlanUnload(TQNSQLiteDatabase& database, int unloadIndex) {
    TUnloadPlan plan;
    for (const auto& [name, file] : DatabaseList(database)) {
        if (name.compare(QStringLiteral("main"), Qt::CaseInsensitive) == 0)
            continue;
        if (name.compare(QStringLiteral("temp"), Qt::CaseInsensitive) == 0) {
            // The engine lists temp once it is used; its objects go with the connection.
            const QStringList objects =
                database.PragmaColumn(QStringLiteral("select name from temp.sqlite_master"), 0);
            if (!objects.isEmpty())
                plan.Refusal = QStringLiteral(
                    "The extension cannot be unloaded while temporary objects exist: reconnecting "
                    "would lose them.");
            continue;
        }
        if (file.isEmpty() || file == MemoryName) {
            plan.Refusal = QStringLiteral("The extension cannot be unloaded while an in-memory "
                                          "database is attached (%1): "
                                          "reconnecting would lose its contents.")
                               .arg(name);
            continue;
        }
        plan.Attached << qMakePair(name, file);
    }
    if (database.FileName().isEmpty() || database.FileName() == MemoryName)
        plan.Refusal = QStringLiteral(
            "The extension cannot be unloaded from an in-memory database: reconnecting would lose "
            "its contents.");
    for (int i = 0; i < database.GetExtensionCount(); ++i)
        if (i != unloadIndex)
            plan.Extensions << qMakePair(database.GetExtensions(i).FileName,
                                         database.GetExtensions(i).EntryPoint);
    return plan;
}
