#include "exchange/ImportTextFile.h"

#include "platform/db/Exceptions.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/core/QNObjectDefs.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/UTimers.h"

#include <QFile>

#include <optional>

namespace {

const QString SavepointName = QStringLiteral("tavrel_text_import");

// Where the import's changes are held: a transaction of its own, or a savepoint inside the
// user's transaction (which cannot be begun again, nor have its synchronous setting changed).
class ImportTransaction {
public:
    ImportTransaction(TQNSQLiteDatabase& database, const TObjectName& table)
        : FDatabase(database), FInUserTransaction(database.GetInTransaction()) {
        if (FInUserTransaction) {
            FDatabase.Execute(QStringLiteral("SAVEPOINT ") + QuoteRawIdentifier(SavepointName));
            return;
        }
        FPragma =
            QStringLiteral("PRAGMA ") +
            (table.Database.isEmpty() ? QString()
                                      : QuoteRawIdentifier(table.Database) + QLatin1Char('.')) +
            QStringLiteral("synchronous");
        FSynchronous = FDatabase.GetStringValue(FPragma).toInt();
        FDatabase.Execute(FPragma + QStringLiteral(" = OFF"));
        try {
            // The write lock is taken at once, waiting out another connection's as any
            // statement does; taken later, after a read, the engine could only refuse.
            FDatabase.Execute(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"));
        } catch (...) {
            RestoreSynchronous();
            throw;
        }
    }

    void Commit() {
        if (FInUserTransaction)
            FDatabase.Execute(QStringLiteral("RELEASE ") + QuoteRawIdentifier(SavepointName));
        else
            FDatabase.Commit();
        FOpen = false;
        RestoreSynchronous();
    }

    // Undoes what is left to undo; never raises (it runs while an error is on its way).
    void Rollback() noexcept {
        try {
            if (FOpen && FInUserTransaction) {
                // An error the engine answers with a rollback of its own has taken the
                // savepoint (and the user's transaction) with it already.
                if (FDatabase.GetInTransaction()) {
                    const QString name = QuoteRawIdentifier(SavepointName);
                    FDatabase.Execute(QStringLiteral("ROLLBACK TO ") + name);
                    FDatabase.Execute(QStringLiteral("RELEASE ") + name);
                }
            } else if (FOpen && FDatabase.GetInTransaction()) {
                FDatabase.Rollback();
            }
        } catch (const std::exception& e) {
            qWarning("Rolling back the text import failed: %s", e.what());
        }
        FOpen = false;
        try {
            RestoreSynchronous();
        } catch (const std::exception& e) {
            qWarning("Restoring the synchronous setting failed: %s", e.what());
        }
    }

private:
    void RestoreSynchronous() {
        if (!FSynchronous)
            return;
        const int value = *FSynchronous;
        FSynchronous.reset();
        FDatabase.Execute(FPragma + QStringLiteral(" = ") + QString::number(value));
    }

    TQNSQLiteDatabase& FDatabase;
    bool FInUserTransaction;
    bool FOpen = true;
    QString FPragma;
    std::optional<int> FSynchronous;
};

// Creates the table from the fields detected in the file.
void CreateTableFromFile(TQNSQLiteDatabase& database, TTextImporter& importer, QFile& file,
                         const TTextImportOptions& options) {
    TQNMemDataSet fields;
    importer.DetectFields(&fields, &file, options.AutoDetect, options.Delimiter, options.Encoding,
                          options.FieldNamesOnFirstRow);
    if (importer.Canceled())
        return;
    TQNTableDef table(options.Table.Text());
    for (const auto& field : fields.Fields()) {
        // The engine would take such a column for the row id itself.
        if (database.IsRowIDField(field->FieldName()))
            throw Exception(QStringLiteral("The column \"%1\" names the row id; a new table "
                                           "cannot have a column of that name.")
                                .arg(field->FieldName()));
        table.AddField(
            field->FieldName(),
            database.DataTypeToSQLStr(field->DataType(), field->HasSize() ? field->Size() : 0, 0));
    }
    database.CreateTable(table, true, false, false);
}

QString CanceledMessage() {
    return QStringLiteral("The import has been canceled.");
}

} // namespace

void ImportTextFile(TQNSQLiteDatabase& Database, const TTextImportOptions& Options,
                    TTextImportResult& Result) {
    Result = TTextImportResult();
    if (Options.FileName.isEmpty() || Options.Delimiter.isNull() || Options.Table.IsEmpty())
        return;
    THiresTimer timer;
    Database.CheckConnected();
    std::optional<ImportTransaction> transaction;
    try {
        QFile file(Options.FileName);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Cannot open the file \"%1\": %2")
                                .arg(Options.FileName, file.errorString()));
        transaction.emplace(Database, Options.Table);
        TTextImporter importer;
        importer.SetIgnoreErrors(Options.SkipFailingLines);
        importer.OnProgress = Options.OnProgress;
        if (Options.NewTable)
            CreateTableFromFile(Database, importer, file, Options);
        else if (Options.DeleteExistingData)
            Database.Execute(QStringLiteral("delete from ") + Options.Table.Quoted());
        {
            const TQNSQLiteDatabase::TProfileSuspension quiet(&Database);
            importer.SQLImport(&Database, &file, Options.Table, Options.Delimiter, Options.Encoding,
                               Options.FieldNamesOnFirstRow, Options.NewTable);
        }
        if (importer.Canceled())
            throw Exception(CanceledMessage());
        transaction->Commit();
        Result.RowsImported = importer.RowsImported();
        Result.RowsSkipped = importer.RowsSkipped();
        Result.Log << QStringLiteral("%1 rows imported, %2 rows skipped")
                          .arg(QString::number(Result.RowsImported),
                               QString::number(Result.RowsSkipped));
        Result.Log << importer.Errors();
        if (importer.ErrorCount() > importer.Errors().size())
            Result.Log << QStringLiteral("%1 more lines were reported; the first %2 are listed.")
                              .arg(
                                  QString::number(importer.ErrorCount() - importer.Errors().size()),
                                  QString::number(importer.Errors().size()));
        Result.ElapsedMilliseconds = timer.Elapsed();
        const QString time =
            Options.FormatTime ? Options.FormatTime(Result.ElapsedMilliseconds) : QString();
        Result.Log << (time.isEmpty() ? QStringLiteral("Import complete")
                                      : QStringLiteral("Import complete in ") + time);
        Result.ImportedTable = Options.Table;
    } catch (const std::exception& e) {
        if (transaction)
            transaction->Rollback();
        Result.RowsImported = 0;
        Result.ElapsedMilliseconds = timer.Elapsed();
        Result.Log.clear();
        const auto* error = dynamic_cast<const Exception*>(&e);
        Result.Log << (error ? error->message() : QString::fromUtf8(e.what()));
        Result.Log << QStringLiteral("No data has been imported.");
        throw;
    }
}
