// The SQL script writer and reader for bench/run.sh, as the transfer wizard runs them.
//   script DB SQL     writes every table of DB (structure and rows, in one transaction) to SQL
//   read SQL DB       runs SQL against DB, a new database
//   transfer SRC DEST copies every table of SRC (structure and rows, in one savepoint) into
//                     DEST, a new database
#include "exchange/USQLiteToSQLite.h"
#include "exchange/USQLiteToScript.h"
#include "exchange/UScriptToSQLite.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

void Connect(TQNSQLiteDatabase& db, const QString& file) {
    db.SetFileName(file);
    if (QFile::exists(file))
        db.Open();
    else
        db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
}

void Script(const QString& dbFile, const QString& sqlFile) {
    TQNSQLiteDatabase db;
    Connect(db, dbFile);
    TQNSQLiteMetadata metadata;
    metadata.SetDatabase(&db);
    metadata.Refresh();
    TSQLiteToScript writer;
    writer.HideExceptions = false;
    writer.Clear();
    writer.SourceMetadata = &metadata;
    writer.SourceDatabase = &db;
    writer.UseTransaction = true;
    writer.Encoding = TTextEncoding::Utf8();
    writer.FileName = sqlFile;
    for (int i = 0; i < metadata.TableCount(); ++i) {
        auto rec = std::make_unique<TTableRec>(metadata.Tables(i));
        rec->IncludeStructure = true;
        rec->IncludeData = true;
        rec->IncludeConstraints = true;
        for (int j = 0; j < metadata.Tables(i)->IndexCount(); ++j)
            rec->Indexes << metadata.Tables(i)->Indexes(j)->IndexName();
        writer.Objects.push_back(std::move(rec));
    }
    writer.Execute();
    db.Close();
}

void Read(const QString& sqlFile, const QString& dbFile) {
    QFile::remove(dbFile);
    TQNSQLiteDatabase db;
    Connect(db, dbFile);
    TScriptToSQLite reader;
    QString error;
    reader.OnTransferError = [&](TDataTransfer*, const QString& message) { error = message; };
    reader.FileName = sqlFile;
    reader.DestDatabase = &db;
    reader.Encoding = TTextEncoding::Utf8();
    reader.Execute();
    db.Close();
    if (!error.isEmpty())
        throw Exception(error);
}

void Transfer(const QString& sourceFile, const QString& destFile) {
    QFile::remove(destFile);
    TQNSQLiteDatabase source, dest;
    Connect(source, sourceFile);
    Connect(dest, destFile);
    TQNSQLiteMetadata metadata;
    metadata.SetDatabase(&source);
    metadata.Refresh();
    TSQLiteToSQLite transfer;
    transfer.Clear();
    transfer.HideExceptions = false;
    transfer.UseTransaction = true;
    transfer.SourceDatabase = &source;
    transfer.DestDatabase = &dest;
    for (int i = 0; i < metadata.TableCount(); ++i) {
        auto rec = std::make_unique<TTableRec>(metadata.Tables(i));
        rec->IncludeStructure = true;
        rec->IncludeData = true;
        rec->IncludeConstraints = true;
        for (int j = 0; j < metadata.Tables(i)->IndexCount(); ++j)
            rec->Indexes << metadata.Tables(i)->Indexes(j)->IndexName();
        transfer.Objects.push_back(std::move(rec));
    }
    transfer.Execute();
    dest.Close();
    source.Close();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (!SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB))
            throw Exception(QStringLiteral("no engine"));
        if (args.size() == 4 && args[1] == QLatin1String("script"))
            Script(args[2], args[3]);
        else if (args.size() == 4 && args[1] == QLatin1String("read"))
            Read(args[2], args[3]);
        else if (args.size() == 4 && args[1] == QLatin1String("transfer"))
            Transfer(args[2], args[3]);
        else {
            std::fprintf(stderr, "usage: script DB SQL | read SQL DB | transfer SRC DEST\n");
            return 2;
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
