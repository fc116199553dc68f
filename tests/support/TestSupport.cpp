/*
 * Helpers the tests share: a temporary folder, an SQLite file whose open, script and query errors
 * become gtest failures that let the test go on, a wait that runs the event loop until a condition
 * holds, and a way to turn a case description into a gtest parameter name.
 */
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace testsupport {

// QTemporaryDir replaces the XXXXXX with random characters; a constructor cannot return an
// assertion, so a failure is only recorded.
TempDir::TempDir() : dir_(QDir::tempPath() + QStringLiteral("/tavrel-test-XXXXXX")) {
    EXPECT_TRUE(dir_.isValid()) << "cannot create a temporary folder";
}

SQLiteFile::SQLiteFile(const QString& fileName) : fileName_(fileName) {
    const QByteArray name = fileName.toUtf8();
    // Creates the file when it is missing; the handle is null only when SQLite could not allocate
    // it, hence the fallback message.
    const int rc = sqlite3_open_v2(name.constData(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    EXPECT_EQ(rc, SQLITE_OK) << "cannot open " << name.constData() << ": "
                             << (db_ ? sqlite3_errmsg(db_) : "out of memory");
}

SQLiteFile::~SQLiteFile() {
    sqlite3_close_v2(db_);
}

void SQLiteFile::exec(const QString& sql) {
    char* error = nullptr;
    // Runs every statement of the script in turn and stops at the first that fails.
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << "\nin: " << sql.toStdString();
    sqlite3_free(error);
}

QStringList SQLiteFile::query(const QString& sql) {
    QStringList rows;
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db_, text.constData(), text.size(), &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db_) << "\nin: " << sql.toStdString();
        return rows;
    }
    int rc;
    // A NULL column becomes the word NULL, so (1, NULL) reads as "1|NULL".
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QStringList columns;
        for (int i = 0, n = sqlite3_column_count(stmt); i < n; ++i) {
            if (sqlite3_column_type(stmt, i) == SQLITE_NULL)
                columns << QStringLiteral("NULL");
            else
                columns << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
        }
        rows << columns.join(QLatin1Char('|'));
    }
    // Rows read before a failing step are still returned.
    if (rc != SQLITE_DONE)
        ADD_FAILURE() << sqlite3_errmsg(db_) << "\nin: " << sql.toStdString();
    sqlite3_finalize(stmt);
    return rows;
}

QString SQLiteFile::scalar(const QString& sql) {
    const QStringList rows = query(sql);
    // No rows gives an empty string.
    return rows.isEmpty() ? QString() : rows.first().section(QLatin1Char('|'), 0, 0);
}

void createDatabase(const QString& fileName, const QString& script) {
    SQLiteFile db(fileName);
    db.exec(script);
}

// The condition is checked before each 5 ms turn of the loop, so it is tried at least once even
// with a zero timeout.
bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
        // Objects deleted later from outside any loop go too, as in a running program.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Each run of other characters becomes one "_" between kept ones, none at the ends: "a, b--C"
// gives "a_b_C"; nothing kept gives "empty".
std::string paramName(std::string_view description) {
    std::string name;
    bool gap = false;
    for (const char c : description) {
        const bool keep =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!keep) {
            gap = !name.empty();
            continue;
        }
        if (gap)
            name += '_';
        gap = false;
        name += c;
    }
    return name.empty() ? std::string("empty") : name;
}

} // namespace testsupport
