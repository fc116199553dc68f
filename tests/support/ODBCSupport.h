#pragma once

// The SQLite ODBC driver as a real external data source for tests: its library found on this
// machine, connection strings naming it directly (no system registration needed), and a
// private driver-manager configuration (ODBCSYSINI / ODBCINI in a temporary folder) for tests
// that list drivers and data sources.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define TAVREL_ODBC_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVREL_ODBC_LSAN 1
#endif
#endif
#ifdef TAVREL_ODBC_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace testsupport {

// The SQLite 3 ODBC driver's library (package libsqliteodbc); empty when not installed.
inline QString SQLiteODBCDriver() {
    const QStringList folders{QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc"),
                              QStringLiteral("/usr/lib/aarch64-linux-gnu/odbc"),
                              QStringLiteral("/usr/lib/odbc"), QStringLiteral("/usr/lib64/odbc"),
                              QStringLiteral("/usr/local/lib/odbc")};
    for (const QString& folder : folders) {
        const QString file = folder + QStringLiteral("/libsqlite3odbc.so");
        if (QFileInfo::exists(file))
            return file;
    }
    // Other multiarch folders.
    for (const QFileInfo& dir : QDir(QStringLiteral("/usr/lib")).entryInfoList(QDir::Dirs)) {
        const QString file = dir.filePath() + QStringLiteral("/odbc/libsqlite3odbc.so");
        if (QFileInfo::exists(file))
            return file;
    }
    return QString();
}

// A connection string that reaches the SQLite file through the driver library.
inline QString SQLiteODBCConnectionString(const QString& databaseFile) {
    return QStringLiteral("DRIVER=") + SQLiteODBCDriver() + QStringLiteral(";Database=") +
           databaseFile + QLatin1Char(';');
}

// A driver-manager configuration of the test program's own, in a temporary folder named by
// ODBCSYSINI and ODBCINI: odbcinst.ini registers the SQLite driver as DriverName, odbc.ini
// names one data source DataSourceName on DatabaseFile (which the test creates). The driver
// manager reads these variables once per process, so a test program takes the configuration
// in a static initializer, before any ODBC call:
//     static const auto& odbcConfiguration = testsupport::PrivateODBCConfiguration();
struct TPrivateODBCConfiguration {
    QTemporaryDir Folder;
    QString DriverName = QStringLiteral("SQLite3 {Test}");
    QString DataSourceName = QStringLiteral("Source;One");
    QString DatabaseFile() const { return Folder.filePath(QStringLiteral("dsn.db")); }
    QString FileDSNFolder() const { return Folder.filePath(QStringLiteral("ODBCDataSources")); }
};

inline const TPrivateODBCConfiguration& PrivateODBCConfiguration() {
    static TPrivateODBCConfiguration c;
    static const bool written = [] {
        const QString folder = c.Folder.path();
        QFile odbcinst(folder + QStringLiteral("/odbcinst.ini"));
        if (odbcinst.open(QIODevice::WriteOnly | QIODevice::Truncate))
            odbcinst.write(QStringLiteral("[%1]\nDescription=SQLite3 ODBC Driver\nDriver=%2\n")
                               .arg(c.DriverName, SQLiteODBCDriver())
                               .toUtf8());
        odbcinst.close();
        QFile odbc(folder + QStringLiteral("/odbc.ini"));
        if (odbc.open(QIODevice::WriteOnly | QIODevice::Truncate))
            odbc.write(QStringLiteral("[%1]\nDriver=%2\nDatabase=%3\n")
                           .arg(c.DataSourceName, SQLiteODBCDriver(), c.DatabaseFile())
                           .toUtf8());
        odbc.close();
        QDir().mkpath(c.FileDSNFolder());
        qputenv("ODBCSYSINI", folder.toLocal8Bit());
        qputenv("ODBCINI", (folder + QStringLiteral("/odbc.ini")).toLocal8Bit());
        return true;
    }();
    Q_UNUSED(written);
    return c;
}

// While it lives, allocations are not reported as leaks. The SQLite ODBC driver, loaded by the
// name the driver manager's configuration gives it, keeps what it read of that configuration
// and is unloaded with it: not ours, and not a leak of the program's own.
class TDriverLeaksIgnored {
public:
#ifdef TAVREL_ODBC_LSAN
    TDriverLeaksIgnored() {
        __lsan_disable();
    }
    ~TDriverLeaksIgnored() {
        __lsan_enable();
    }
#endif
    TDriverLeaksIgnored(const TDriverLeaksIgnored&) = delete;
    TDriverLeaksIgnored& operator=(const TDriverLeaksIgnored&) = delete;
#ifndef TAVREL_ODBC_LSAN
    TDriverLeaksIgnored() = default;
#endif
};

} // namespace testsupport
