#pragma once

// The databases a connection holds, and whether two connections share a database file: what
// the open-databases, selection and transactions areas ask of connections.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TQNSQLiteDatabase;

// The databases of a connection as the engine lists them: (name, file) in its order.
QList<QPair<QString, QString>> DatabaseList(TQNSQLiteDatabase& database);
// The names of the attached databases: every listed database but "main" and "temp".
QStringList AttachedDatabaseNames(TQNSQLiteDatabase& database);

// Whether two connections share a database file (a connection is related to itself): some
// database of the one and some of the other have the same file name without folder (letter
// case ignored), that name being neither empty nor ":memory:".
bool Related(TQNSQLiteDatabase* a, TQNSQLiteDatabase* b);
