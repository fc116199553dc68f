#include "scripting/USQLiteDB.h"

#include "scripting/UPasScript.h"

TSQLiteDatabase::TSQLiteDatabase(QObject* owner) : TQNSQLiteDatabase(owner) {
    if (TPasScript* host = TPasScript::GetRunningInstance())
        host->AddCreatedObject(this);
}

void TSQLiteDatabase::CreateDatabase() {
    TQNSQLiteDatabase::CreateDatabase(0, 1024, QStringLiteral("UTF-8"));
}

TSQLiteQuery::TSQLiteQuery(QObject* owner) : TQNQuery(owner) {
    if (TPasScript* host = TPasScript::GetRunningInstance())
        host->AddCreatedObject(this);
}
