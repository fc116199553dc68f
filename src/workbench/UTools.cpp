/*
 * Writes the CREATE statements of one object or of every database, taken from the schema table,
 * with a semicolon and a blank line after each; for a whole database the tables and views are
 * first sorted over their references. Texts go to and from streams and files through an encoding,
 * with a byte-order preamble written and detected. Setting values are enciphered with a per-user
 * key that is loaded once per key file and cached under a mutex. Window placements are packed
 * into, and unpacked from, a record of eleven little-endian 32-bit integers.
 */
#include "workbench/UTools.h"

#include "platform/crypto/SecretBox.h"
#include "platform/crypto/USimpleEncrypt20.h"
#include "platform/db/Exceptions.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "workbench/SettingsStore.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <map>

#include <sys/stat.h>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// A string list's text: every entry followed by a line break.
QString ListText(const QStringList& list) {
    QString text;
    for (const QString& entry : list)
        text += entry + CRLF;
    return text;
}

// The statements of one object as GetDDL writes them.
QString StatementsText(QStringList statements) {
    // Indexes made for constraints have no SQL: they do not appear.
    statements.removeIf([](const QString& sql) { return sql.trimmed().isEmpty(); });
    for (QString& sql : statements) {
        // A statement that already ends in a semicolon, after trimming, is left alone, so none
        // gets two.
        if (!sql.trimmed().endsWith(QLatin1Char(';')))
            sql += QLatin1Char(';');
        sql += CRLF; // with the list's own line break, an empty line between statements
    }
    return ListText(statements);
}

// The dependency test of the sort over the objects' references, worked out once: a table's
// are the parents its foreign keys name, read from its CREATE text as the model reads them,
// so that thousands of tables are not asked for all their details for it.
struct TReferencesOf {
    // Only objects that reference something get an entry; a missing entry means the object depends
    // on nothing.
    QHash<const TMetadataBaseItem*, QList<const TMetadataBaseItem*>> References;
    // The sort asks about one object against every later one in turn.
    mutable const TMetadataBaseItem* Last = nullptr;
    mutable const QList<const TMetadataBaseItem*>* LastReferences = nullptr;

    // True when item1 references item2; the last lookup is cached, so a run of calls with the same
    // item1 costs one hash lookup.
    bool operator()(const TMetadataBaseItem* item1, const TMetadataBaseItem* item2) const {
        if (item1 != Last) {
            Last = item1;
            const auto found = References.constFind(item1);
            // Points into References, which the call operator never changes, so the pointer stays
            // valid between calls.
            LastReferences = found == References.constEnd() ? nullptr : &*found;
        }
        return LastReferences && LastReferences->contains(item2);
    }
};

TReferencesOf ReferencesOf(TQNSQLiteMetadata& metadata, const QList<TMetadataBaseItem*>& objects) {
    TReferencesOf result;
    for (const TMetadataBaseItem* object : objects) {
        QList<const TMetadataBaseItem*> references;
        // Virtual tables and views take the other branch and use the model's own References.
        if (const auto* table = dynamic_cast<const TSQLiteTableInfo*>(object);
            table && !table->IsVirtual()) {
            // Foreign keys name their parent without a database, so the parent is looked up in the
            // child's database.
            const QString database = TObjectName::FromText(table->TableName()).Database;
            TForeignKeyRecs keys;
            GetForeignKeys(table->DDL(), keys);
            for (const TForeignKeyRec& key : keys) {
                TBaseTableInfo* parent = nullptr;
                // Parents not found in the model are left out, and a parent named by several keys
                // is listed once.
                if (metadata.FindTable(TObjectName(database, key.ParentTableName).Text(), parent) &&
                    !references.contains(parent))
                    references << parent;
            }
        } else {
            for (const TMetadataBaseItem* item : object->References())
                references << item;
        }
        if (!references.isEmpty())
            result.References.insert(object, references);
    }
    return result;
}

} // namespace

// --- schema helpers ---

QString GetDDL(TQNSQLiteDatabase& database, const QString& objectName) {
    QString databaseName, name;
    ParseObject(objectName, databaseName, name);
    database.CheckConnected();
    // "=" with NOCASE, bound: a pattern would also match other objects ("a_b" matches "axb").
    QStringList statements = database.BoundValues(QStringLiteral("select sql from ") +
                                                      database.SchemaTable(databaseName) +
                                                      QStringLiteral(" where tbl_name = ?1 "
                                                                     "collate nocase"),
                                                  {name});
    return StatementsText(statements);
}

QString GetDDL(TQNSQLiteDatabase& database, TQNSQLiteMetadata& metadata) {
    QStringList result;
    const int databaseCount = database.GetDatabaseCount();
    // Each attached database is handled in turn, and its statements follow those of the databases
    // before it.
    for (int d = 0; d < databaseCount; ++d) {
        const QString databaseName = database.GetDatabases(d);
        QStringList tableNames, viewNames;
        database.GetTableNames(databaseName, tableNames, true, false, false);
        database.GetViewNames(databaseName, viewNames, true);
        QList<TMetadataBaseItem*> objects;
        for (const QString& tableName : std::as_const(tableNames)) {
            TBaseTableInfo* table = nullptr;
            if (metadata.FindTable(tableName, table))
                objects << table;
        }
        for (const QString& viewName : std::as_const(viewNames)) {
            TBaseViewInfo* view = nullptr;
            if (metadata.FindView(viewName, view))
                objects << view;
        }
        // The references are worked out once here and serve as the sort's dependency test.
        SortByDependencies(objects, MetadataBaseItemListCompare, ReferencesOf(metadata, objects));
        // The schema table is read once, not once per object: each object's statements are
        // those GetDDL of its name gives, in the table's order.
        const QString schema = database.SchemaTable(databaseName);
        // The two queries read the same rows in the same rowid order, so the i-th owner belongs to
        // the i-th text; the loop stops at the shorter list.
        const QStringList owners = database.BoundValues(
            QStringLiteral("select tbl_name from ") + schema + QStringLiteral(" order by rowid"),
            {});
        const QStringList texts =
            database.BoundValues(QStringLiteral("select coalesce(sql, '') "
                                                "from ") +
                                     schema + QStringLiteral(" order by rowid"),
                                 {});
        QHash<QString, QStringList> statements;
        for (qsizetype i = 0; i < owners.size() && i < texts.size(); ++i)
            statements[FoldAsciiCase(owners.at(i))] << texts.at(i);
        for (TMetadataBaseItem* object : std::as_const(objects)) {
            const auto* table = dynamic_cast<const TSQLiteTableInfo*>(object);
            // Shadow tables are skipped, so none of their text is written.
            if (table && table->IsShadow())
                continue;
            QString objectDatabase, name;
            // Only the name part is used, since the statements are already those of this database.
            ParseObject(object->GetName(), objectDatabase, name);
            result << StatementsText(statements.value(FoldAsciiCase(name)));
        }
    }
    return ListText(result);
}

bool TableIsEmpty(TQNSQLiteDatabase& database, const QString& tableName) {
    database.CheckConnected();
    // Reads at most one row, so the cost does not grow with the size of the table.
    return database
        .BoundValues(QStringLiteral("select 1 from ") + QuoteObject(tableName) +
                         QStringLiteral(" limit 1"),
                     {})
        .isEmpty();
}

// --- strings and files ---

void SaveStringToStream(const QString& text, QIODevice& stream, const TTextEncoding* encoding) {
    // Without an encoding, the locale's encoding is used.
    const TTextEncoding target = encoding ? *encoding : TTextEncoding::Locale();
    QByteArray bytes;
    // The whole text is encoded before anything is written, so an unencodable character leaves the
    // stream untouched.
    if (!target.Encode(text, bytes))
        throw Exception(QStringLiteral("The text contains characters that cannot be written in "
                                       "the encoding %1.")
                            .arg(QString::fromLatin1(target.Name())));
    const QByteArray preamble = target.Preamble();
    // A short write fails just as a write of -1 does; the preamble goes first and may be empty.
    if (stream.write(preamble) != preamble.size() || stream.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Write error: %1").arg(stream.errorString()));
}

void SaveStringToFile(const QString& text, const QString& fileName, const TTextEncoding* encoding) {
    // Written beside the old file and renamed over it only when complete.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    SaveStringToStream(text, file, encoding);
    // If SaveStringToStream throws, commit is never reached and QSaveFile discards its temporary
    // file, leaving the old file in place.
    if (!file.commit())
        throw Exception(
            QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
}

QString LoadStringFromStream(QIODevice& stream, const TTextEncoding* encoding) {
    const QByteArray bytes = stream.readAll();
    // With a given encoding, its preamble is skipped only when the bytes start with it, and no
    // other mark is looked for.
    if (encoding) {
        const QByteArray preamble = encoding->Preamble();
        const qsizetype skip =
            !preamble.isEmpty() && bytes.startsWith(preamble) ? preamble.size() : 0;
        return encoding->Decode(QByteArrayView(bytes).sliced(skip));
    }
    int preambleLength = 0;
    // Otherwise a preamble found at the start picks the encoding and sets how many bytes to skip;
    // without one, the locale's encoding is used.
    const std::optional<TTextEncoding> marked = EncodingFromPreamble(bytes, preambleLength);
    const TTextEncoding source = marked ? *marked : TTextEncoding::Locale();
    return source.Decode(QByteArrayView(bytes).sliced(preambleLength));
}

QString LoadStringFromFile(const QString& fileName, const TTextEncoding* encoding) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    return LoadStringFromStream(file, encoding);
}

qint64 GetFileSize(const QString& fileName) {
    // An empty name, a failed stat, or anything but a regular file, such as a folder, gives 0, the
    // same as an empty file.
    struct stat st {};
    if (fileName.isEmpty() || stat(QFile::encodeName(fileName).constData(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return 0;
    return qint64(st.st_size);
}

// --- protected setting values ---

namespace {

// The user's key, read (or made) once per key file.
bool UserKey(bool create, QByteArray& key) {
    // The mutex guards the map; the key file name is worked out before locking.
    static QMutex mutex;
    static std::map<QString, QByteArray> keys;
    // Keys are stored by file name, so a changed settings folder loads that folder's key.
    const QString fileName = UserKeyFileName();
    QMutexLocker lock(&mutex);
    // A cached key is returned whatever create says, so each file is read at most once while loads
    // succeed.
    if (const auto it = keys.find(fileName); it != keys.end()) {
        key = it->second;
        return true;
    }
    // A failed load is not cached, so a later call tries again.
    if (!secretbox::LoadKey(fileName, create, key))
        return false;
    keys.emplace(fileName, key);
    return true;
}

} // namespace

QString UserKeyFileName() {
    return UserSettingsFolder() + QStringLiteral("/settings.key");
}

QString Encrypt(const QString& text) {
    // Empty text stays empty without touching the key file.
    if (text.isEmpty())
        return QString();
    QByteArray key;
    if (!UserKey(true, key))
        return QString();
    return EncryptEx(text, key, TCipherDirection::Encipher);
}

QString Decrypt(const QString& text) {
    if (text.isEmpty())
        return QString();
    QByteArray key;
    // Decrypt never creates a key: with no key file it gives empty.
    if (!UserKey(false, key))
        return QString();
    return EncryptEx(text, key, TCipherDirection::Decipher);
}

// --- window placement records ---

QByteArray TWindowPlacement::ToBytes() const {
    // The normal rectangle is stored as left, top, right, bottom, with right and bottom exclusive;
    // a 100 by 50 rectangle at (10,20) is stored as 10, 20, 110, 70.
    const qint32 values[11] = {qint32(Length),
                               qint32(Flags),
                               qint32(ShowCmd),
                               MinPosition.x(),
                               MinPosition.y(),
                               MaxPosition.x(),
                               MaxPosition.y(),
                               NormalPosition.left(),
                               NormalPosition.top(),
                               NormalPosition.left() + NormalPosition.width(),
                               NormalPosition.top() + NormalPosition.height()};
    QByteArray bytes(RecordSize, '\0');
    // Each value takes the four bytes at offset 4 times its position.
    for (int i = 0; i < 11; ++i)
        qToLittleEndian(values[i], bytes.data() + 4 * i);
    return bytes;
}

bool TWindowPlacement::FromBytes(const QByteArray& bytes, TWindowPlacement& placement) {
    // Any other size is rejected and the placement is left untouched.
    if (bytes.size() != RecordSize)
        return false;
    qint32 v[11];
    for (int i = 0; i < 11; ++i)
        v[i] = qFromLittleEndian<qint32>(bytes.constData() + 4 * i);
    placement.Length = quint32(v[0]);
    placement.Flags = quint32(v[1]);
    placement.ShowCmd = quint32(v[2]);
    placement.MinPosition = QPoint(v[3], v[4]);
    placement.MaxPosition = QPoint(v[5], v[6]);
    // Right and bottom are exclusive; the sizes are worked out in 64 bits so that damaged
    // numbers cannot overflow.
    const auto extent = [](qint32 from, qint32 to) {
        // Left 10 and right 110 give a width of 100; a right below the left gives a negative
        // extent.
        return int(std::clamp<qint64>(qint64(to) - from, INT_MIN, INT_MAX));
    };
    placement.NormalPosition = QRect(v[7], v[8], extent(v[7], v[9]), extent(v[8], v[10]));
    return true;
}
