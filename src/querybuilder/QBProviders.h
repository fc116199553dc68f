#pragma once

// What the query builder reads the database through: a metadata provider (databases, their
// tables and views, and the columns of each) and a syntax provider (the quote pair and what
// the dialect allows). The builder runs no statement of its own: columns are read by
// compiling a statement, never by running one.

#include "quenta/sql/QNQuoteTools.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class TParams;
class TQNQuery;
class TQNSQLiteDatabase;

enum class TQBObjectKind { UserTable, SystemTable, View };

// One table or view of the metadata: its database part (empty for the main database) and raw name.
struct TQBMetadataObject {
    TObjectName Name;
    TQBObjectKind Kind = TQBObjectKind::UserTable;
};

class TQBMetadataProvider : public QObject {
public:
    explicit TQBMetadataProvider(QObject* Owner = nullptr) : QObject(Owner) {}

    void Connect() { DoConnect(); }
    void Disconnect() { DoDisconnect(); }
    virtual bool IsConnected() const = 0;
    virtual QString GetConnectionDescription() const = 0;

    // The databases, the default one first.
    virtual QStringList GetDatabases() = 0;
    // The tables and views of one database (empty for the default one) whose names hold
    // Filter (ignoring letter case; an empty filter takes all). False with the message when
    // they cannot be read.
    virtual bool LoadMetadataObjects(const QString& Database, const QString& Filter,
                                     QList<TQBMetadataObject>& Objects, QString& Error) = 0;
    // The columns of a table or view; empty when it cannot be compiled (it is gone).
    virtual QStringList GetColumns(const TObjectName& Object) = 0;
    // The result columns of a query (a derived table); empty when it does not compile.
    virtual QStringList GetQueryColumns(const QString& SQL) = 0;
    // Throws EQBUnsupported when Regenerated does not do what Original does. Without a
    // connection nothing can be compared and nothing is thrown.
    virtual void CheckSameStatement(const QString& Original, const QString& Regenerated) = 0;

protected:
    virtual void DoConnect() = 0;
    virtual void DoDisconnect() = 0;
};

// The metadata of an SQLite connection. The connection is not owned; when it is destroyed the
// provider forgets it.
class TacSQLiteMetadataProvider : public TQBMetadataProvider {
public:
    explicit TacSQLiteMetadataProvider(QObject* Owner = nullptr);

    TQNSQLiteDatabase* Connection() const;
    void SetConnection(TQNSQLiteDatabase* Value);
    // Raises "Connection object is not specified (property Connection is not assigned)".
    void CheckConnectionSet() const;

    bool IsConnected() const override;
    QString GetConnectionDescription() const override;
    QStringList GetDatabases() override;
    bool LoadMetadataObjects(const QString& Database, const QString& Filter,
                             QList<TQBMetadataObject>& Objects, QString& Error) override;
    QStringList GetColumns(const TObjectName& Object) override;
    QStringList GetQueryColumns(const QString& SQL) override;
    void CheckSameStatement(const QString& Original, const QString& Regenerated) override;

    // A data set for the provider's connection; prepared, it describes the columns of a
    // statement without running it.
    std::unique_ptr<TQNQuery> CreateSQLDatasetInternal() const;
    void PrepareSQLDatasetInternal(TQNQuery& DataSet, const QString& SQL);
    // Runs a statement with parameters on the connection. The builder itself never runs one.
    void ExecSQLInternal(const QString& SQL, TParams* Params);

protected:
    void DoConnect() override;
    void DoDisconnect() override;

private:
    // The engine's own list of a database's tables (it knows shadow tables by their module);
    // false when the library cannot list them so.
    bool ListFromEngine(const QString& Database, QList<TObjectName>& Tables,
                        QList<TObjectName>& SystemTables, QList<TObjectName>& Views);
    // The connection's schema reading, for a library without that list.
    void ListFromSchema(const QString& Database, QList<TObjectName>& Tables,
                        QList<TObjectName>& SystemTables, QList<TObjectName>& Views);

    QPointer<QObject> FConnection;
};

// The SQLite dialect: quote pair ("[" and "]" at first), derived tables everywhere, no
// properties form.
class TSQLiteSyntaxProvider : public QObject {
public:
    explicit TSQLiteSyntaxProvider(QObject* Owner = nullptr) : QObject(Owner) {}

    const QString& QuoteBegin() const { return FQuoteBegin; }
    void SetQuoteBegin(const QString& Value) { FQuoteBegin = Value; }
    const QString& QuoteEnd() const { return FQuoteEnd; }
    void SetQuoteEnd(const QString& Value) { FQuoteEnd = Value; }
    // The pair as the raw quoting rule takes it; a pair that is not two characters falls back
    // to standard double quotes, so that no name is ever written bare.
    QString QuotePair() const;

    bool SupportsDerivedTables() const { return true; }
    bool SupportsDerivedTablesInSubQueries() const { return true; }
    bool HasPropertiesForm() const { return false; }

private:
    QString FQuoteBegin = QStringLiteral("[");
    QString FQuoteEnd = QStringLiteral("]");
};
