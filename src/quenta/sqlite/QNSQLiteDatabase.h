#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct sqlite3;

// The first lines of a statement for error messages: at most five lines, "..." appended to the
// fifth when more followed.
QString ExtractStartLines(const QString& SQL);

// The SQLite format of a file from its first bytes: 3, 2 for an SQLite 2 database, 0 for
// anything else (also a missing or unreadable file).
int GetDatabaseVersion(const QString& FileName);

// The open savepoints of a connection, oldest first; names compare case-insensitively.
class TSavepointList : public QStringList {
public:
    // Index of the last entry with that name, -1 when none.
    int FindLast(const QString& Name) const;
    // A SAVEPOINT ran: the name is appended.
    void Savepoint(const QString& Name);
    // A RELEASE ran: the named savepoint and every later one are gone.
    void Release(const QString& Name);
    // A ROLLBACK ran: a plain one (empty name) ends every savepoint; a rollback to a savepoint
    // drops the later ones and keeps that one open.
    void Rollback(const QString& Name);
};

// An extension loaded into a connection (EntryPoint empty for the default entry point).
struct TSQLiteExtension {
    QString FileName;
    QString EntryPoint;
};

// What the pragma table needs from the connection that owns it.
class TSQLitePragmaHost {
public:
    virtual ~TSQLitePragmaHost() = default;
    virtual bool PragmaConnected() const = 0;
    // The given column of every row of a query (empty when not connected).
    virtual QStringList PragmaColumn(const QString& SQL, int Column) = 0;
    virtual void PragmaExecute(const QString& SQL) = 0;
    // Appends the collation names of a database (the main one for an empty name).
    virtual void GetCollations(const QString& DatabaseName, QStringList& List) = 0;
};

// A pragma host over an engine handle through the process-wide binding. The handle is read at
// each call, so it follows the owner's connect and disconnect.
class TSQLiteHandlePragmaHost : public TSQLitePragmaHost {
public:
    explicit TSQLiteHandlePragmaHost(sqlite3* const& Handle) : FHandle(Handle) {}
    bool PragmaConnected() const override { return FHandle != nullptr; }
    QStringList PragmaColumn(const QString& SQL, int Column) override;
    void PragmaExecute(const QString& SQL) override;
    void GetCollations(const QString& DatabaseName, QStringList& List) override;

private:
    sqlite3* const& FHandle;
};

enum TPragmaFlag { pfRead = 0x1, pfWrite = 0x2 };
Q_DECLARE_FLAGS(TPragmaFlags, TPragmaFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TPragmaFlags)

enum TPragmaType { ptBoolean, ptEnum, ptInteger, ptString, ptList };

class TSQLitePragmaOptions;

// One pragma of the table: its name, access, value type and the names of its values (index =
// the number the engine uses).
class TSQLitePragmaOption {
public:
    TSQLitePragmaOption(TSQLitePragmaOptions* Owner, const QString& Name, TPragmaType PragmaType,
                        const QStringList& Values, TPragmaFlags Flags);

    const QString& Name() const { return FName; }
    TPragmaType PragmaType() const { return FPragmaType; }
    const QStringList& Values() const { return FValues; }
    TPragmaFlags Flags() const { return FFlags; }

    // The current value; a number that indexes the value names reads as that name. A list
    // reads as its entries quoted as names and joined by ", ".
    QString GetValue(const QString& DatabaseName) const;
    // Sets the pragma; the value goes in as a quoted token (inner quotes doubled), the database
    // name quoted as a name, so neither can change the statement.
    void SetValue(const QString& DatabaseName, const QString& Value) const;

private:
    QString PragmaName(const QString& DatabaseName) const;

    TSQLitePragmaOptions* FOwner;
    QString FName;
    TPragmaType FPragmaType;
    QStringList FValues;
    TPragmaFlags FFlags;
};

// The fixed table of the pragmas a connection shows and edits, in display order.
class TSQLitePragmaOptions {
public:
    explicit TSQLitePragmaOptions(TSQLitePragmaHost* Database);

    void AddOption(const QString& PragmaName, TPragmaFlags Flags, const QStringList& Values,
                   TPragmaType PragmaType);
    TSQLitePragmaOption* GetByName(const QString& PragmaName) const;
    TSQLitePragmaOption* GetItems(int Index) const { return FItems.at(Index).get(); }
    int Count() const { return int(FItems.size()); }
    TSQLitePragmaHost* Database() const { return FDatabase; }

private:
    TSQLitePragmaHost* FDatabase;
    std::vector<std::unique_ptr<TSQLitePragmaOption>> FItems;
};
