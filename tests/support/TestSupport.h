#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;

namespace testsupport {

// A temporary folder removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    QString path() const { return dir_.path(); }
    // Absolute path of a file name inside the folder (the file is not created).
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// Opens (creating if needed) a SQLite file with the plain C interface, independent of the
// product's own driver, so tests can prepare fixtures and check results with a second opinion.
class SQLiteFile {
public:
    explicit SQLiteFile(const QString& fileName);
    ~SQLiteFile();
    SQLiteFile(const SQLiteFile&) = delete;
    SQLiteFile& operator=(const SQLiteFile&) = delete;

    // Runs one or more statements; fails the current test with the engine's message on error.
    void exec(const QString& sql);
    // Runs a query and returns its rows, each row's columns joined by '|' (NULL as "NULL").
    QStringList query(const QString& sql);
    // First column of the first row, or an empty string when there is no row.
    QString scalar(const QString& sql);

    sqlite3* handle() const { return db_; }
    const QString& fileName() const { return fileName_; }

private:
    QString fileName_;
    sqlite3* db_ = nullptr;
};

// Creates a SQLite file at path from a script (convenience for fixtures).
void createDatabase(const QString& fileName, const QString& script);

// Runs the event loop until the condition holds; false when it still does not after the
// timeout (a bound for failures, never a pause a test relies on).
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

// A parameterised test's name made from a readable description of its case: letters and
// digits kept, every other run of characters one "_" ("ID > 2" gives "ID_2").
std::string paramName(std::string_view description);

} // namespace testsupport
