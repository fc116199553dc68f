#pragma once

// What the engine reads from a table's CREATE text, to compare a table with its rebuild or its
// copy: columns (pragma table_xinfo), indexes by kind and columns (index_list, index_xinfo:
// the engine's automatic indexes are compared by what they hold, not by their names), foreign
// keys (foreign_key_list), the constraint names the text gives, and the rows with their row
// ids. Also the CREATE TABLE texts the rebuild, transfer and script tests share.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <ostream>

namespace testsupport {

// Every row of a query, columns joined by "|"; an error becomes one row naming it.
inline QStringList QueryRows(sqlite3* db, const QString& sql) {
    QStringList rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db))};
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList values;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const int type = sqlite3_column_type(stmt, c);
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            values << (type == SQLITE_NULL
                           ? QStringLiteral("null")
                           : QString::number(type) + QLatin1Char(':') + QString::fromUtf8(text));
        }
        rows << values.join(QLatin1Char('|'));
    }
    sqlite3_finalize(stmt);
    return rows;
}

inline QString SqlLiteral(const QString& text) {
    QString quoted = text;
    return QLatin1Char('\'') + quoted.replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

inline QString SqlName(const QString& name) {
    QString quoted = name;
    return QLatin1Char('"') + quoted.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// The names that "CONSTRAINT name" gives in a CREATE TABLE text, unquoted, in order.
inline QStringList ConstraintNames(const QString& createSQL) {
    static const QRegularExpression constraint(
        QStringLiteral(R"(\bCONSTRAINT\s+("(?:[^"]|"")*"|\[[^\]]*\]|`(?:[^`]|``)*`|\w+))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (auto it = constraint.globalMatch(createSQL); it.hasNext();) {
        QString name = it.next().captured(1);
        if (name.startsWith(QLatin1Char('"')) || name.startsWith(QLatin1Char('`')))
            name = name.mid(1, name.size() - 2).replace(name.left(1) + name.left(1), name.left(1));
        else if (name.startsWith(QLatin1Char('[')))
            name = name.mid(1, name.size() - 2);
        names << name;
    }
    return names;
}

struct TTableShape {
    QStringList Columns;
    QStringList Indexes;
    QStringList ForeignKeys;
    QStringList ConstraintNames;
    QStringList Rows;
    bool operator==(const TTableShape&) const = default;
};

inline TTableShape ShapeOf(sqlite3* db, const QString& table) {
    const QString literal = SqlLiteral(table);
    TTableShape shape;
    shape.Columns =
        QueryRows(db, QStringLiteral("select * from pragma_table_xinfo(%1)").arg(literal));
    // An index by its kind and columns; a named one by its name too.
    for (const QString& row :
         QueryRows(db, QStringLiteral("select name, \"unique\", origin, partial from "
                                      "pragma_index_list(%1)")
                           .arg(literal))) {
        const QStringList parts = row.split(QLatin1Char('|'));
        const QString name = parts.value(0).mid(2);
        QString entry = name.startsWith(QLatin1String("sqlite_autoindex_"))
                            ? QStringLiteral("(automatic)")
                            : name;
        entry += QLatin1Char(' ') + parts.mid(1).join(QLatin1Char('|')) + QStringLiteral(": ") +
                 QueryRows(db, QStringLiteral("select seqno, cid, name, desc, coll, key from "
                                              "pragma_index_xinfo(%1)")
                                   .arg(SqlLiteral(name)))
                     .join(QStringLiteral("; "));
        shape.Indexes << entry;
    }
    shape.Indexes.sort();
    shape.ForeignKeys =
        QueryRows(db, QStringLiteral("select * from pragma_foreign_key_list(%1)").arg(literal));
    const QStringList sql = QueryRows(
        db, QStringLiteral("select sql from sqlite_master where type = 'table' and name = %1")
                .arg(literal));
    // By name: the order of the constraints is no part of what the engine reads.
    shape.ConstraintNames = ConstraintNames(sql.value(0).mid(2));
    shape.ConstraintNames.sort();
    shape.Rows =
        QueryRows(db, QStringLiteral("select _rowid_, * from %1 order by 1").arg(SqlName(table)));
    return shape;
}

inline QString CreateTextOf(sqlite3* db, const QString& table) {
    return QueryRows(db, QStringLiteral("select sql from sqlite_master where type = 'table' and "
                                        "name = %1")
                             .arg(SqlLiteral(table)))
        .value(0)
        .mid(2);
}

// The table, as rebuilt or copied into the database, has the shape and rows it had before; its
// CREATE text names none of the engine's own objects and writes each declared type as it reads,
// not as a quoted name.
inline void ExpectShapeKept(const TTableShape& before, sqlite3* db, const QString& table) {
    const TTableShape after = ShapeOf(db, table);
    const QString sql = CreateTextOf(db, table);
    SCOPED_TRACE(sql.toStdString());
    EXPECT_EQ(after.Columns, before.Columns);
    EXPECT_EQ(after.Indexes, before.Indexes);
    EXPECT_EQ(after.ForeignKeys, before.ForeignKeys);
    EXPECT_EQ(after.ConstraintNames, before.ConstraintNames);
    EXPECT_EQ(after.Rows, before.Rows);
    EXPECT_FALSE(sql.contains(QLatin1String("sqlite_"), Qt::CaseInsensitive));
    for (const QString& type :
         QueryRows(db, QStringLiteral("select type from pragma_table_xinfo(%1) where type <> ''")
                           .arg(SqlLiteral(table))))
        EXPECT_TRUE(sql.contains(QLatin1Char(' ') + type.mid(2))) << type.toStdString();
}

// A table whose CREATE text names its constraints and writes its types in the ways a real
// database does; the tables it refers to come first.
struct TCreateTableCase {
    const char* Name;
    const char* Table;
    const char* Script;
};

inline void PrintTo(const TCreateTableCase& c, std::ostream* out) {
    *out << c.Name;
}

inline const QList<TCreateTableCase>& CreateTableCases() {
    static const QList<TCreateTableCase> cases{
        {"named table key and types with sizes", "Track",
         "CREATE TABLE [Album] ([AlbumId] INTEGER NOT NULL, [Title] NVARCHAR(160) NOT NULL, "
         "CONSTRAINT [PK_Album] PRIMARY KEY ([AlbumId]));"
         "INSERT INTO [Album] VALUES (1, 'For Those About To Rock');"
         "CREATE TABLE [Track] ([TrackId] INTEGER NOT NULL, [Name] NVARCHAR(200) NOT NULL, "
         "[AlbumId] INTEGER, [UnitPrice] NUMERIC(10,2) NOT NULL, "
         "CONSTRAINT [PK_Track] PRIMARY KEY ([TrackId]), "
         "FOREIGN KEY ([AlbumId]) REFERENCES [Album] ([AlbumId]) "
         "ON DELETE NO ACTION ON UPDATE NO ACTION);"
         "INSERT INTO [Track] VALUES (1, 'Balls to the Wall', 1, 0.99), (2, 'Fast', 1, 1.99);"},
        {"named composite key and named foreign keys", "PlaylistTrack",
         "CREATE TABLE [Playlist] ([PlaylistId] INTEGER PRIMARY KEY);"
         "CREATE TABLE [Track] ([TrackId] INTEGER PRIMARY KEY);"
         "INSERT INTO [Playlist] VALUES (1); INSERT INTO [Track] VALUES (7), (8);"
         "CREATE TABLE [PlaylistTrack] ([PlaylistId] INTEGER NOT NULL, "
         "[TrackId] INTEGER NOT NULL, "
         "CONSTRAINT [PK_PlaylistTrack] PRIMARY KEY ([PlaylistId], [TrackId]), "
         "CONSTRAINT [FK_PlaylistTrackPlaylistId] FOREIGN KEY ([PlaylistId]) "
         "REFERENCES [Playlist] ([PlaylistId]), "
         "CONSTRAINT [FK_PlaylistTrackTrackId] FOREIGN KEY ([TrackId]) "
         "REFERENCES [Track] ([TrackId]));"
         "INSERT INTO [PlaylistTrack] VALUES (1, 7), (1, 8);"},
        {"unnamed composite key", "pu",
         "create table pu(a int, b text collate nocase, primary key(a, b desc));"
         "insert into pu values(1, 'x'), (1, 'y');"},
        {"named column constraints", "cc",
         "create table parent(id integer primary key); insert into parent values(1);"
         "create table cc(id integer constraint pk_cc primary key, "
         "code text constraint uq_code unique constraint ck_code check (length(code) > 1), "
         "pid int constraint fk_pid references parent(id));"
         "insert into cc values(3, 'ab', 1), (4, 'cd', null);"},
        {"named table constraints", "tc",
         "create table parent(id integer primary key); insert into parent values(1), (2);"
         "create table tc(a int, b int, c text, constraint pk_tc primary key (c) on conflict "
         "abort, constraint uq_ab unique(a, b), constraint ck_ab check(a < b), "
         "constraint fk_a foreign key(a) references parent(id) on delete cascade);"
         "insert into tc values(1, 2, 'x'), (2, 3, 'y');"},
        {"declared types as the grammar reads them", "ty",
         "create table ty(a NVARCHAR(200), b NUMERIC(10, 2), c double precision, "
         "d unsigned big int, e var(+14, -22.3), f var(1.0e10), g \"my type\", h, "
         "i DECIMAL(-5, 0x1F));"
         "insert into ty values('a', 1.5, 2.5, 3, 'e', 'f', 'g', 'h', 9);"},
        {"primary key descending on a column", "pd",
         "create table pd(x text constraint pk_pd primary key desc, y);"
         "insert into pd values('a', 1), ('b', 2);"},
        {"integer primary key descending is no row id", "ipd",
         "create table ipd(x integer primary key desc, y);"
         "insert into ipd values(null, 'a'), (null, 'b'), (5, 'c');"},
        {"a column named in brackets is not the plain one", "br",
         "create table br(b text collate nocase, \"[b]\" text);"
         "create index br_i on br(\"[b]\", b desc);"
         "insert into br values('x', 'y');"},
        {"letter case folds in ASCII only", "uc",
         "create table uc(\"\u00c4\" text, \"\u00e4\" text unique);"
         "insert into uc values('same', 'one'), ('same', 'two');"},
    };
    return cases;
}

} // namespace testsupport
