#pragma once

// ImportTextFile: a delimited text file into a new or an existing table of an SQLite
// database, as the text import dialog runs it: in one transaction (or, inside the user's own
// transaction, one savepoint), emptying or creating the table first, with progress, cancel,
// the log of skipped lines and the time taken. The dialog supplies the choices; nothing here
// shows anything.

#include "exchange/UTextImport.h"
#include "platform/text/TextEncoding.h"
#include "quenta/sql/QNQuoteTools.h"

#include <QString>
#include <QStringList>

#include <functional>

class TQNSQLiteDatabase;

struct TTextImportOptions {
    QString FileName;
    TTextEncoding Encoding = TTextEncoding::Utf8();
    QChar Delimiter = QLatin1Char(',');
    // The destination: a database part (empty: the usual search order) and the raw name.
    TObjectName Table;
    // Creates the table from the fields detected in the file; else the table exists.
    bool NewTable = false;
    // New table: field types from the values (else every column is text).
    bool AutoDetect = false;
    // The first record names the columns.
    bool FieldNamesOnFirstRow = false;
    // Existing table: its rows are deleted first (the caller has asked the user).
    bool DeleteExistingData = false;
    // Lines that fail are skipped and logged; else the first one stops the import and
    // nothing is imported.
    bool SkipFailingLines = false;
    TImportProgressEvent OnProgress;
    // The readable form of a duration in milliseconds, for "Import complete in %s".
    std::function<QString(qint64)> FormatTime;
};

struct TTextImportResult {
    qint64 RowsImported = 0;
    qint64 RowsSkipped = 0;
    qint64 ElapsedMilliseconds = 0;
    // The lines of the dialog's log.
    QStringList Log;
    // The table imported into; empty unless the import was committed.
    TObjectName ImportedTable;
};

// Runs the import. On any failure, and on cancel, everything is rolled back (a new table
// too), Result.Log holds the message and "No data has been imported.", and the exception is
// raised again. The database's synchronous setting is lowered for the import and restored
// after it, except inside the user's transaction, where it cannot change and is left alone.
void ImportTextFile(TQNSQLiteDatabase& Database, const TTextImportOptions& Options,
                    TTextImportResult& Result);
