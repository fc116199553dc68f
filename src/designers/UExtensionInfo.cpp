#include "designers/UExtensionInfo.h"

#include "platform/db/Exceptions.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLite3Routines.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace {

using TEntryPoint = int (*)(sqlite3*, char**, const ::sqlite3_api_routines*);

// The binding's driver lock for the scope.
struct TDriverLock {
    TDriverLock() { TSQLite3Driver::sqlite3drv_lock(); }
    ~TDriverLock() { TSQLite3Driver::sqlite3drv_unlock(); }
    TDriverLock(const TDriverLock&) = delete;
    TDriverLock& operator=(const TDriverLock&) = delete;
};

// The engine's automatic extensions are put aside for the scope: they would run on the
// throw-away connection too, and one that fails would make it fail.
class TAutoExtensionsAside {
public:
    explicit TAutoExtensionsAside(TSQLite3Driver& driver) : FDriver(driver) {
        FDriver.sqlite3drv_get_auto_entry_points(FSaved);
        FDriver.sqlite3_reset_auto_extension();
    }
    ~TAutoExtensionsAside() {
        try {
            FDriver.sqlite3drv_set_auto_entry_points(FSaved);
        } catch (...) {
            // Only an unbound engine refuses, and then there is nothing to put back.
        }
    }
    TAutoExtensionsAside(const TAutoExtensionsAside&) = delete;
    TAutoExtensionsAside& operator=(const TAutoExtensionsAside&) = delete;

private:
    TSQLite3Driver& FDriver;
    std::vector<TSQLite3AutoEntryPoint> FSaved;
};

// The library, opened as the engine's loader opens it (the name as given, then with ".so").
class TLibrary {
public:
    explicit TLibrary(const QString& fileName) {
        FHandle = dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!FHandle) {
            const char* error = dlerror();
            const QString message = error ? QString::fromLocal8Bit(error) : QString();
            if (!fileName.endsWith(QLatin1String(".so")))
                FHandle = dlopen(QFile::encodeName(fileName + QStringLiteral(".so")).constData(),
                                 RTLD_NOW | RTLD_LOCAL);
            if (!FHandle)
                throw Exception(QStringLiteral("Could not load library: ") + fileName +
                                QStringLiteral("\r\n") + message);
        }
    }
    ~TLibrary() { dlclose(FHandle); }
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;

    void* Symbol(const QString& name) const { return dlsym(FHandle, name.toUtf8().constData()); }

private:
    void* FHandle = nullptr;
};

// The throw-away connection, closed in any case.
class TMemoryConnection {
public:
    explicit TMemoryConnection(TSQLite3Driver& driver) : FDriver(driver) {
        const int rc = FDriver.sqlite3_open_v2(":memory:", FDB,
                                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            QString message;
            FDriver.sqlite3drv_get_error_msg(FDB, rc, message);
            Close();
            throw ESQLiteException(message);
        }
    }
    ~TMemoryConnection() { Close(); }
    TMemoryConnection(const TMemoryConnection&) = delete;
    TMemoryConnection& operator=(const TMemoryConnection&) = delete;
    sqlite3* Handle() const { return FDB; }

private:
    void Close() {
        if (FDB)
            FDriver.sqlite3_close(FDB);
        FDB = nullptr;
    }
    TSQLite3Driver& FDriver;
    sqlite3* FDB = nullptr;
};

} // namespace

// --- TSQLiteExtensionInfo ---

TSQLiteExtensionInfo::TSQLiteExtensionInfo(const QString& FileName, bool Auto,
                                           const QString& EntryPoint)
    : FFileName(FileName), FEntryPoint(EntryPoint), FAuto(Auto) {}

void TSQLiteExtensionInfo::Update() {
    FFunctions.Clear();
    FCollations.Clear();
    FError.clear();
    GetExtensionInfo(FFileName, FEntryPoint, FFunctions, FCollations);
}

// --- TExtensionList ---

TSQLiteExtensionInfo* TExtensionList::Find(const QString& FileName,
                                           const QString& EntryPoint) const {
    for (int i = 0; i < Count(); ++i) {
        TSQLiteExtensionInfo* item = Items(i);
        if (item->FFileName.compare(FileName, Qt::CaseInsensitive) == 0 &&
            item->FEntryPoint.compare(EntryPoint, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

bool TExtensionList::UpdateFrom(const TExtensionList& Source) {
    QStringList errors;
    return UpdateFrom(Source, errors);
}

bool TExtensionList::UpdateFrom(const TExtensionList& Source, QStringList& Errors) {
    bool changed = false;
    for (int i = Count() - 1; i >= 0; --i)
        if (!Source.Find(Items(i)->FFileName, Items(i)->FEntryPoint)) {
            Delete(i);
            changed = true;
        }
    for (int i = 0; i < Source.Count(); ++i) {
        const TSQLiteExtensionInfo* wanted = Source.Items(i);
        if (TSQLiteExtensionInfo* found = Find(wanted->FFileName, wanted->FEntryPoint)) {
            if (found->FAuto != wanted->FAuto) {
                found->FAuto = wanted->FAuto;
                changed = true;
            }
            continue;
        }
        auto item = std::make_unique<TSQLiteExtensionInfo>(wanted->FFileName, wanted->FAuto,
                                                           wanted->FEntryPoint);
        try {
            item->Update();
        } catch (const Exception& e) {
            item->FError = e.message();
        } catch (const std::exception& e) {
            item->FError = QString::fromUtf8(e.what());
        }
        if (!item->FError.isEmpty())
            Errors << item->FError;
        Add(std::move(item));
        changed = true;
    }
    return changed;
}

// --- free routines ---

QString EncodingToStr(int Encoding) {
    switch (Encoding) {
    case 1:
        return QStringLiteral("SQLITE_UTF8");
    case 2:
        return QStringLiteral("SQLITE_UTF16LE");
    case 3:
        return QStringLiteral("SQLITE_UTF16BE");
    case 4:
        return QStringLiteral("SQLITE_UTF16");
    case 5:
        return QStringLiteral("SQLITE_ANY");
    default:
        return QString::number(Encoding);
    }
}

QString DerivedEntryPoint(const QString& FileName) {
    QString name = FileName.mid(FileName.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.startsWith(QLatin1String("lib"), Qt::CaseInsensitive))
        name = name.mid(3);
    QString letters;
    for (const QChar c : name) {
        if (c == QLatin1Char('.'))
            break;
        // The engine keeps ASCII letters only.
        if (c.unicode() < 128 && c.isLetter())
            letters += c.toLower();
    }
    return QStringLiteral("sqlite3_") + letters + QStringLiteral("_init");
}

void GetExtensionInfo(const QString& FileName, const QString& EntryPoint,
                      TSQLiteFunctionList& Functions, TSQLiteCollationList& Collations) {
    TSQLite3Driver* driver = SQLite3Driver;
    if (!driver || !driver->sqlite3drv_driver_loaded())
        throw Exception(QStringLiteral("No SQLite library is loaded."));
    const TDriverLock lock;
    const ::sqlite3_api_routines* routines = TSQLite3ExtensionRoutines::For(
        driver->sqlite3_api_routines,
        TSQLite3ExtensionRoutines::VersionNumber(driver->sqlite3drv_libversion()));
    if (!routines)
        throw Exception(
            QStringLiteral("Extensions can be inspected with SQLite 3.7.16 or later only."));
    const TAutoExtensionsAside aside(*driver);
    const TLibrary library(FileName);
    QStringList names{EntryPoint};
    if (EntryPoint.isEmpty())
        names = {QStringLiteral("sqlite3_extension_init"), DerivedEntryPoint(FileName)};
    TEntryPoint entry = nullptr;
    for (const QString& name : names)
        if (void* symbol = library.Symbol(name)) {
            entry = reinterpret_cast<TEntryPoint>(symbol);
            break;
        }
    if (!entry)
        throw Exception(QStringLiteral("Entry point ") + names.first() +
                        QStringLiteral(" not found in library: ") + FileName);

    const TMemoryConnection connection(*driver);
    const TSQLite3ExtensionRoutines::TRecording recording(
        connection.Handle(), [&Functions, &Collations](const TSQLite3Registration& added) {
            if (added.Collation) {
                auto item = std::make_unique<TSQLiteCollation>();
                item->FName = added.Name;
                item->FTextRep = added.TextRep;
                item->FInstallFunction = added.InstallFunction;
                Collations.Add(std::move(item));
            } else {
                auto item = std::make_unique<TSQLiteFunction>();
                item->FName = added.Name;
                item->FArgCount = added.ArgCount;
                item->FTextRep = added.TextRep;
                item->FInstallFunction = added.InstallFunction;
                Functions.Add(std::move(item));
            }
        });
    char* error = nullptr;
    // A failing entry point leaves what it registered before; its message is not shown.
    entry(connection.Handle(), &error, routines);
    if (error)
        driver->sqlite3_free(error);
}
