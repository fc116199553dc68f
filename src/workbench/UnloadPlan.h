#pragma once

// Unloading an extension rebuilds the connection: what must be put back afterwards.

#include <QList>
#include <QPair>
#include <QString>

class TQNSQLiteDatabase;

// What an unload must put back after the connection is rebuilt, or why it cannot: in-memory
// databases and TEMP objects would be lost with the connection.
struct TUnloadPlan {
    QList<QPair<QString, QString>> Attached;   // (name, file) in the engine's order
    QList<QPair<QString, QString>> Extensions; // (file, entry point) to load again
    QString Refusal;                           // empty: the unload may go on
};
// The plan for unloading the extension at unloadIndex of the connection.
TUnloadPlan PlanUnload(TQNSQLiteDatabase& database, int unloadIndex);
