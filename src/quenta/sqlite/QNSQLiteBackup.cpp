// The online backup of a connection's main database.

#include "quenta/sqlite/QNSQLiteBackup.h"

#include "platform/db/Exceptions.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNFileIdentity.h"
#include "quenta/sqlite/QNSQLite3API.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

namespace {

// Pages copied per step: small enough for the progress to move and other users to get in.
constexpr int kPagesPerStep = 5;
constexpr auto kStepPause = std::chrono::milliseconds(50);
// Busy or locked answers in a row before the backup gives up (about five seconds).
constexpr int kMaxBusyRetries = 100;

// Switches secure_delete off on a connection and puts back each database's own setting.
class TSecureDeleteOff {
public:
    explicit TSecureDeleteOff(sqlite3* DB) : FDB(DB) {
        TSQLite3Driver& drv = *SQLite3Driver;
        sqlite3_stmt* stmt = nullptr;
        QStringList names;
        if (drv.sqlite3_prepare_v2(FDB, "pragma database_list", -1, &stmt, nullptr) == SQLITE_OK) {
            while (drv.sqlite3_step(stmt) == SQLITE_ROW)
                names << QString::fromUtf8(
                    reinterpret_cast<const char*>(drv.sqlite3_column_text(stmt, 1)));
        }
        drv.sqlite3_finalize(stmt);
        for (const QString& name : names) {
            const QByteArray sql = "pragma " + QuoteRawIdentifier(name).toUtf8() + ".secure_delete";
            stmt = nullptr;
            if (drv.sqlite3_prepare_v2(FDB, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK &&
                drv.sqlite3_step(stmt) == SQLITE_ROW)
                FSaved << qMakePair(name, drv.sqlite3_column_int(stmt, 0));
            drv.sqlite3_finalize(stmt);
        }
        drv.sqlite3_exec(FDB, "PRAGMA secure_delete=OFF", nullptr, nullptr, nullptr);
    }
    ~TSecureDeleteOff() {
        for (const auto& [name, value] : FSaved) {
            const QByteArray sql = "pragma " + QuoteRawIdentifier(name).toUtf8() +
                                   ".secure_delete = " + QByteArray::number(value);
            SQLite3Driver->sqlite3_exec(FDB, sql.constData(), nullptr, nullptr, nullptr);
        }
    }
    TSecureDeleteOff(const TSecureDeleteOff&) = delete;
    TSecureDeleteOff& operator=(const TSecureDeleteOff&) = delete;

private:
    sqlite3* FDB;
    QList<QPair<QString, int>> FSaved;
};

} // namespace

TQNSQLiteOnlineBackup::TQNSQLiteOnlineBackup(sqlite3* Source, const QString& SourceFile,
                                             const QString& Key, TErrorContext Context)
    : FSource(Source), FSourceFile(SourceFile), FKey(Key), FContext(std::move(Context)) {}

void TQNSQLiteOnlineBackup::Raise(const QString& Message) const {
    ESQLiteException e(Message);
    if (FContext)
        FContext(e);
    throw e;
}

int TQNSQLiteOnlineBackup::Run(const QString& FileName, const TBackupProgressEvent& Progress) {
    TSQLite3Driver& drv = *SQLite3Driver;
    if (!drv.sqlite3drv_supports_backup())
        throw Exception(QStringLiteral("SQLite library does not support the online backup API"));
    // Copying onto the source would wait for its own locks (or overwrite the file it reads).
    if (!FSourceFile.isEmpty() && SameFile(FileName, FSourceFile))
        Raise(QStringLiteral("Cannot back up the database onto its own file"));

    sqlite3* dest = nullptr;
    int result = drv.sqlite3_open(FileName.toUtf8().constData(), dest);
    try {
        std::unique_ptr<TSecureDeleteOff> secureDelete;
        if (result == SQLITE_OK && !FKey.isEmpty()) {
            // The copy takes the source's key: its pages are enciphered as they are written.
            const QByteArray key = FKey.toLocal8Bit();
            for (const QByteArray& k : {QByteArray(), key}) {
                const int rc =
                    drv.sqlite3_rekey(dest, k.isEmpty() ? nullptr : k.constData(), int(k.size()));
                try {
                    drv.sqlite3drv_check_error_msg(dest, rc);
                } catch (ESQLiteException& e) {
                    if (FContext)
                        FContext(e);
                    throw;
                }
            }
            secureDelete = std::make_unique<TSecureDeleteOff>(FSource);
        }
        if (result == SQLITE_OK) {
            sqlite3_backup* backup = drv.sqlite3_backup_init(dest, "main", FSource, "main");
            if (backup) {
                bool aborted = false;
                int rc = SQLITE_OK;
                int busyRetries = 0;
                for (;;) {
                    bool abort = false;
                    rc = drv.sqlite3_backup_step(backup, kPagesPerStep);
                    if (Progress)
                        Progress(drv.sqlite3_backup_remaining(backup),
                                 drv.sqlite3_backup_pagecount(backup), abort);
                    if (abort) {
                        aborted = true;
                        break;
                    }
                    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                        if (++busyRetries > kMaxBusyRetries)
                            break;
                        // Only a busy or locked source is worth waiting for: between
                        // successful steps other users get in without a pause.
                        std::this_thread::sleep_for(kStepPause);
                    } else if (rc == SQLITE_OK) {
                        busyRetries = 0;
                    } else {
                        break;
                    }
                }
                // Finishing an incomplete backup rolls the destination back to what it was.
                drv.sqlite3_backup_finish(backup);
                result = drv.sqlite3_errcode(dest);
                if (aborted)
                    result = SQLITE_ABORT;
                else if (result == SQLITE_OK && rc != SQLITE_DONE)
                    result = rc;
            } else {
                result = drv.sqlite3_errcode(dest);
            }
        }
    } catch (...) {
        if (dest)
            drv.sqlite3_close(dest);
        throw;
    }
    if (dest)
        drv.sqlite3_close(dest);
    return result;
}
