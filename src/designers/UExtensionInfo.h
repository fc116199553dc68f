#pragma once

// The extension inspector: which SQL functions and collations an extension library registers,
// found by calling its entry point on a throw-away in-memory connection with the binding's
// routine table, whose registration routines record what reaches them
// (quenta/sqlite/QNSQLite3Routines.h). No widgets.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TSQLiteFunction {
public:
    QString FName;
    int FArgCount = 0; // -1: any number
    int FTextRep = 0;
    // "sqlite3_create_function" or "sqlite3_create_function16".
    QString FInstallFunction;
};

class TSQLiteCollation {
public:
    QString FName;
    int FTextRep = 0;
    // "sqlite3_create_collation", "sqlite3_create_collation_v2" or "sqlite3_create_collation16".
    QString FInstallFunction;
};

// An owning list with typed access.
template <class T>
class TSQLiteOwningList {
public:
    int Count() const { return int(FItems.size()); }
    T* Items(int index) const { return FItems.at(std::size_t(index)).get(); }
    T* Add(std::unique_ptr<T> item) {
        FItems.push_back(std::move(item));
        return FItems.back().get();
    }
    void Delete(int index) { FItems.erase(FItems.begin() + index); }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<T>> FItems;
};

class TSQLiteFunctionList : public TSQLiteOwningList<TSQLiteFunction> {};
class TSQLiteCollationList : public TSQLiteOwningList<TSQLiteCollation> {};

class TSQLiteExtensionInfo {
public:
    TSQLiteExtensionInfo(const QString& FileName, bool Auto, const QString& EntryPoint);

    // Clears both lists and inspects the library again.
    void Update();

    QString FFileName;
    QString FEntryPoint;
    bool FAuto = false;
    TSQLiteFunctionList FFunctions;
    TSQLiteCollationList FCollations;
    // Why the last inspection failed (empty when it did not).
    QString FError;
};

class TExtensionList : public TSQLiteOwningList<TSQLiteExtensionInfo> {
public:
    // The first item whose file name and entry point both match, ignoring case; else null.
    TSQLiteExtensionInfo* Find(const QString& FileName, const QString& EntryPoint) const;
    // Drops the items Source no longer has, takes over Source's Auto flags and appends (and
    // inspects, once) the items that are new. True when anything changed. A library that fails
    // its inspection is kept with its error text, and the error is added to Errors, so that it is
    // reported once and not inspected again at every refresh.
    bool UpdateFrom(const TExtensionList& Source, QStringList& Errors);
    bool UpdateFrom(const TExtensionList& Source);
};

// "SQLITE_UTF8", "SQLITE_UTF16LE", "SQLITE_UTF16BE", "SQLITE_UTF16", "SQLITE_ANY" for 1 to 5,
// any other value as its decimal number.
QString EncodingToStr(int Encoding);

// The entry point SQLite derives from a library's file name when none is given:
// "sqlite3_" + the letters of the name after any "lib" prefix up to the first dot, in lower
// case, + "_init" ("/x/libmy_ext2.so" gives "sqlite3_myext_init").
QString DerivedEntryPoint(const QString& FileName);

// Fills the lists with what the extension registers. An empty entry point means SQLite's
// default: "sqlite3_extension_init", else the derived name. A library that cannot be loaded or
// lacks the entry point raises the binding's error once the engine's state is back; an entry
// point that fails leaves what it registered before, and reports nothing.
void GetExtensionInfo(const QString& FileName, const QString& EntryPoint,
                      TSQLiteFunctionList& Functions, TSQLiteCollationList& Collations);
