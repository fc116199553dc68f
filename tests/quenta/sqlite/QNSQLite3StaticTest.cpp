/*
 * Tests an SQLite page codec that enciphers whole database pages. The tests drive it through Conn,
 * a small owning wrapper that opens a handle through either the codec's open call or the stock
 * one, and can key it. Helpers build tables of randomly padded rows and compare contents with a
 * digest query. pageKeystream recomputes the expected page keystream from the crypto primitives,
 * so the on-disk format is checked independently of the codec. The tests cover the file and
 * journal layout, wrong keys, re-keying under lock, transaction, I/O-failure and crash conditions,
 * temporary files, attachments, and the refused WAL and memory-mapping features.
 */
#include "quenta/sqlite/QNSQLite3Static.h"

#include "FaultVfs.h"
#include "platform/crypto/Rc4.h"
#include "platform/crypto/Sha1.h"
#include "quenta/sqlite/QNSQLite3BaseAPI.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <ostream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using testsupport::TempDir;

// Searched for in raw file bytes to tell whether row contents reached the disk unenciphered;
// fillTable puts it into row values when asked.
const QByteArray kMarker = "MARKER-7f3a9c-secret-text";

// An unopenable file, such as a journal that does not exist, reads as an empty array, so "contains
// the marker" checks simply come out false.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A connection opened through the codec, keyed when a key is given.
class Conn {
public:
    // rc_ holds the open result, or the key result when a key was applied; an empty key leaves the
    // handle unkeyed. throughCodec=false uses the stock open so a scenario can run as an
    // unenciphered control, and vfs can name the fault-injecting VFS.
    explicit Conn(const QString& path, const QByteArray& key = {}, const char* vfs = nullptr,
                  bool throughCodec = true) {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        rc_ = throughCodec ? tavrel_sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, vfs)
                           : sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, vfs);
        // Keying happens only after a successful open, since sqlite3_key needs a live handle.
        if (rc_ == SQLITE_OK && !key.isEmpty())
            rc_ = sqlite3_key(db_, key.constData(), static_cast<int>(key.size()));
    }
    // The close also runs after a failed open, because the engine usually hands back a handle
    // together with an error code.
    ~Conn() {
        if (db_)
            sqlite3_close(db_);
    }
    // Copying is deleted so two objects never close the same handle.
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    sqlite3* db() const { return db_; }
    int openResult() const { return rc_; }
    int exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    int exec(const QString& sql) { return exec(sql.toUtf8().constData()); }
    // First column of the first row; the result code lands in lastResult().
    QString scalar(const char* sql) {
        // If prepare fails, stmt stays null; finalizing a null statement is a no-op returning
        // SQLITE_OK, so the single finalize below covers both paths.
        sqlite3_stmt* stmt = nullptr;
        QString value;
        int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(stmt);
            // Only the first row is read; finalize discards any further rows.
            if (rc == SQLITE_ROW) {
                value =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
                rc = SQLITE_OK;
            } else if (rc == SQLITE_DONE) {
                // A query that returns no rows counts as success and leaves value empty.
                rc = SQLITE_OK;
            }
        }
        const int finalized = sqlite3_finalize(stmt);
        // The first failure wins. A prepare or step error, such as SQLITE_NOTADB when a wrong key
        // makes the schema unreadable, is kept over the finalize code. The finalize result decides
        // only when those calls succeeded.
        last_ = rc == SQLITE_OK ? finalized : rc;
        return value;
    }
    int lastResult() const { return last_; }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(db_)); }
    // An empty key is passed as nullptr with length 0, which strips the key; the chain test relies
    // on this to leave a plain file.
    int rekey(const QByteArray& key) {
        return sqlite3_rekey(db_, key.isEmpty() ? nullptr : key.constData(),
                             static_cast<int>(key.size()));
    }

private:
    sqlite3* db_ = nullptr;
    int rc_ = SQLITE_OK;
    int last_ = SQLITE_OK;
};

// A table of `rows` rows with text payloads, some holding the marker; returns a digest query.
void fillTable(Conn& conn, int rows, bool withMarker = false) {
    // The UNIQUE constraint on v makes a multi-row UPDATE of v abortable, so the engine needs a
    // statement journal for it, which traceMarker uses. A failing ASSERT here returns from this
    // helper only, and the caller keeps running.
    ASSERT_EQ(conn.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT UNIQUE, pad BLOB)"),
              SQLITE_OK)
        << conn.error().toStdString();
    // The recursive CTE counts i from 1 to rows. Each row gets v = prefix || i and a 300-byte
    // random pad, which spreads the rows over many pages. For rows=3 without the marker, v is
    // 'row-1', 'row-2' and 'row-3'; with the marker, the prefix is the marker followed by a dash.
    const QString sql =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
                       "INSERT INTO t(v, pad) SELECT %2 || i, randomblob(300) FROM n")
            .arg(rows)
            .arg(withMarker ? QStringLiteral("'%1-'").arg(QString::fromLatin1(kMarker))
                            : QStringLiteral("'row-'"));
    ASSERT_EQ(conn.exec(sql), SQLITE_OK) << conn.error().toStdString();
}

// Compares contents across keys and re-keys using the row count, the total length of v and the hex
// of the first 40 characters of the concatenated values. Lost, truncated or garbled rows change
// the result.
const char* kDigest = "SELECT count(*) || ':' || sum(length(v)) || ':' || "
                      "hex(substr(group_concat(v), 1, 40)) FROM t";

// The page keystream of the format, computed here from the primitives.
QByteArray pageKeystream(const QByteArray& key, int pageSize) {
    // The key's SHA-1 digest is computed, and its first 16 bytes key RC4. The first pageSize bytes
    // of that RC4 stream form the pad each page is XORed with.
    Sha1Digest digest{};
    EXPECT_TRUE(sha1(key.constData(), static_cast<std::size_t>(key.size()), digest));
    QByteArray stream(pageSize, '\0');
    Rc4 rc4(digest.data(), 16);
    rc4.keystream(reinterpret_cast<unsigned char*>(stream.data()), stream.size());
    return stream;
}

// data is taken by value, so the caller's array is untouched; the modulo wraps the stream,
// although callers pass streams at least as long as the data.
QByteArray xored(QByteArray data, const QByteArray& stream) {
    for (int n = 0; n < data.size(); ++n)
        data[n] = static_cast<char>(data[n] ^ stream[n % stream.size()]);
    return data;
}

// The explicit length keeps the trailing NUL; built from the literal alone, the array would stop
// before it and match a shorter prefix.
const QByteArray kSqliteHeader("SQLite format 3\0", 16);

// --- format ------------------------------------------------------------------------------

TEST(PageCodecTest, EveryPageIsThePlainPageXorTheKeyStream) {
    TempDir dir;
    const QString path = dir.file("format.db");
    const QByteArray key = "s3cret key";
    {
        Conn conn(path, key);
        // The page size is set before the first table exists, so the new file uses it and can be
        // sliced into 1024-byte pages below.
        ASSERT_EQ(conn.exec("PRAGMA page_size=1024"), SQLITE_OK);
        fillTable(conn, 200);
    }
    const QByteArray file = readFile(path);
    const int pageSize = 1024;
    // The enciphered file carries no extra header or trailer, so it must still be a whole number
    // of pages.
    ASSERT_EQ(file.size() % pageSize, 0) << "no extra header, ordinary size";
    EXPECT_FALSE(file.startsWith(kSqliteHeader));

    const QByteArray stream = pageKeystream(key, pageSize);
    // Deciphering page 1 with the recomputed stream must give back the standard header.
    const QByteArray page1 = xored(file.left(pageSize), stream);
    EXPECT_TRUE(page1.startsWith(kSqliteHeader));
    EXPECT_EQ((uchar(page1[16]) << 8) | (uchar(page1[17]) << 16), pageSize);
    // Header byte 20 is the reserved space per page; zero means the codec stores nothing extra
    // inside pages.
    EXPECT_EQ(page1[20], '\0') << "no reserved bytes";
    // Header bytes 28 to 31 hold the database size in pages, big-endian; times the page size, it
    // must equal the file size.
    const quint32 pageCount = (uchar(page1[28]) << 24) | (uchar(page1[29]) << 16) |
                              (uchar(page1[30]) << 8) | uchar(page1[31]);
    EXPECT_EQ(qint64(pageCount) * pageSize, file.size());

    // The keystream restarts on every page: each deciphers to a b-tree page.
    for (quint32 page = 2; page <= pageCount; ++page) {
        // Every page is XORed with the same stream starting at offset 0, and page p begins at
        // (p-1)*pageSize. Values 0x02, 0x05, 0x0a and 0x0d are the four b-tree page types.
        const QByteArray plain = xored(file.mid(int(page - 1) * pageSize, pageSize), stream);
        const uchar type = uchar(plain[0]);
        EXPECT_TRUE(type == 0x02 || type == 0x05 || type == 0x0a || type == 0x0d)
            << "page " << page << " type " << int(type);
    }
}

// Opening never checks the key. A mismatch shows only at the first read, so the expected code is
// taken from scalar's lastResult, not from openResult.
TEST(PageCodecTest, WrongOrMissingKeyIsNotADatabase) {
    TempDir dir;
    const QString keyed = dir.file("keyed.db");
    const QString plain = dir.file("plain.db");
    {
        Conn conn(keyed, "right");
        fillTable(conn, 10);
    }
    {
        Conn conn(plain);
        fillTable(conn, 10);
    }
    struct Case {
        QString file;
        QByteArray key;
        int expected;
    };
    // The right key reads. A wrong key, no key on a keyed file, and any key on a plain file each
    // give SQLITE_NOTADB. A plain file opened without a key reads.
    const Case cases[] = {
        {keyed, "right", SQLITE_OK}, {keyed, "wrong", SQLITE_NOTADB},
        {keyed, {}, SQLITE_NOTADB},  {plain, "right", SQLITE_NOTADB},
        {plain, {}, SQLITE_OK},
    };
    for (const Case& c : cases) {
        Conn conn(c.file, c.key);
        ASSERT_EQ(conn.openResult(), SQLITE_OK);
        const QString count = conn.scalar("SELECT count(*) FROM t");
        EXPECT_EQ(conn.lastResult(), c.expected) << c.file.toStdString() << " " << c.key.data();
        if (c.expected == SQLITE_OK)
            EXPECT_EQ(count, "10");
        else
            EXPECT_EQ(conn.error(), "file is not a database");
    }
}

// --- re-keying ---------------------------------------------------------------------------

TEST(PageCodecTest, KeyChainKeepsTheData) {
    TempDir dir;
    const QString path = dir.file("chain.db");
    QString digest;
    {
        Conn conn(path);
        fillTable(conn, 3000);
        // The digest is taken before any key exists and must survive every step of the chain.
        digest = conn.scalar(kDigest);
    }
    // Steps 1 to 3 go from no key to a first key, then to a second key, then back to none.
    // Together they cover keying a plain file, changing a key and removing one.
    const QByteArray chain[] = {"", "first key", "second key", ""};
    for (int step = 1; step < 4; ++step) {
        const QByteArray& from = chain[step - 1];
        const QByteArray& to = chain[step];
        {
            Conn conn(path, from);
            ASSERT_EQ(conn.rekey(to), SQLITE_OK) << step << conn.error().toStdString();
            // The same connection goes on reading with the new key.
            EXPECT_EQ(conn.scalar(kDigest), digest) << step;
            EXPECT_EQ(conn.scalar("PRAGMA integrity_check"), "ok") << step;
        }
        // Once the re-key has committed, no rollback journal may be left behind.
        EXPECT_FALSE(QFileInfo::exists(path + "-journal")) << step;
        // The header shows in clear exactly when the new key is empty, as in step 3.
        EXPECT_EQ(readFile(path).startsWith(kSqliteHeader), to.isEmpty()) << step;
        {
            Conn conn(path, to);
            EXPECT_EQ(conn.scalar(kDigest), digest) << step;
            EXPECT_EQ(conn.lastResult(), SQLITE_OK) << step;
        }
        {
            // The previous key must now fail. In step 1 this means opening the keyed file without
            // a key, and in step 3 reading the plain file with "second key"; both give
            // SQLITE_NOTADB.
            Conn conn(path, from);
            conn.scalar(kDigest);
            EXPECT_EQ(conn.lastResult(), SQLITE_NOTADB) << "old key no longer fits, step " << step;
        }
    }
}

// An empty new file keyed through re-key (the backup's way) is enciphered from its first page.
TEST(PageCodecTest, RekeyOfAnEmptyFileKeysItsFirstWrite) {
    TempDir dir;
    const QString path = dir.file("new.db");
    {
        Conn conn(path);
        // On a fresh file with nothing written, re-keying to no key succeeds and changes nothing.
        ASSERT_EQ(conn.rekey({}), SQLITE_OK);
        // The key is set before any page exists, so the pages written by fillTable are enciphered
        // from the start.
        ASSERT_EQ(conn.rekey("k"), SQLITE_OK) << conn.error().toStdString();
        fillTable(conn, 5);
    }
    EXPECT_FALSE(readFile(path).startsWith(kSqliteHeader));
    Conn conn(path, "k");
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM t"), "5");
}

// A re-key must rewrite every page. While another connection holds a read transaction, it fails
// with SQLITE_BUSY and must leave both the file and the writer's current key unchanged.
TEST(PageCodecTest, RekeyThatCannotLockLeavesFileAndKey) {
    TempDir dir;
    const QString path = dir.file("busy.db");
    {
        Conn conn(path, "old");
        fillTable(conn, 100);
    }
    Conn reader(path, "old");
    // BEGIN alone takes no lock; the read on the next line takes the shared lock that blocks the
    // writer.
    ASSERT_EQ(reader.exec("BEGIN"), SQLITE_OK);
    ASSERT_EQ(reader.scalar("SELECT count(*) FROM t"), "100");

    Conn writer(path, "old");
    EXPECT_EQ(writer.rekey("new"), SQLITE_BUSY);
    EXPECT_EQ(sqlite3_errcode(writer.db()), SQLITE_BUSY);
    EXPECT_EQ(writer.scalar("SELECT count(*) FROM t"), "100") << "the old key still applies";
    // After the reader commits, a fresh connection with the old key still reads every row, showing
    // the file was not partly rewritten.
    reader.exec("COMMIT");
    Conn again(path, "old");
    EXPECT_EQ(again.scalar("SELECT count(*) FROM t"), "100");
}

TEST(PageCodecTest, RekeyInsideATransactionIsRefused) {
    TempDir dir;
    const QString path = dir.file("txn.db");
    Conn conn(path, "old");
    fillTable(conn, 10);
    // This leaves a write transaction open with one uncommitted row.
    ASSERT_EQ(conn.exec("BEGIN; INSERT INTO t(v) VALUES('pending')"), SQLITE_OK);
    EXPECT_EQ(conn.rekey("new"), SQLITE_ERROR);
    EXPECT_EQ(conn.error(), "cannot start a transaction within a transaction");
    // ROLLBACK succeeding shows the caller's transaction was still open after the refused re-key;
    // afterwards the count is back to 10.
    ASSERT_EQ(conn.exec("ROLLBACK"), SQLITE_OK) << "the user's transaction was left alone";
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM t"), "10");
}

class RekeyFaultTest : public ::testing::Test {
protected:
    // The fault VFS is installed before any connection names it.
    void SetUp() override { faultvfs::install(); }
    // Disarming here keeps a fault armed by one test from firing in the next.
    void TearDown() override { faultvfs::disarm(); }

    // A database big enough for the re-key to write it in several steps.
    QString makeDatabase(const QByteArray& key) {
        // 12000 rows with 300-byte pads come to several megabytes, so the re-key writes many pages
        // and a fault after a few writes lands mid-way.
        const QString path = dir_.file("fault.db");
        Conn conn(path, key);
        fillTable(conn, 12000);
        // digest_ is recorded under the original key for comparison after the failure.
        digest_ = conn.scalar(kDigest);
        return path;
    }

    TempDir dir_;
    QString digest_;
};

TEST_F(RekeyFaultTest, FailedWriteRestoresTheOldPages) {
    const QString path = makeDatabase("old");
    {
        Conn conn(path, "old", faultvfs::kName);
        ASSERT_EQ(conn.scalar("SELECT count(*) FROM t"), "12000");
        // Arming after the first read points the fault at the re-key's writes rather than at
        // opening the file.
        faultvfs::arm(2, faultvfs::Action::FailOnce);
        EXPECT_EQ(conn.rekey("new"), SQLITE_IOERR_WRITE);
        // The expected write count shows pages had already been rewritten when the failure hit, so
        // the restore path is really exercised.
        EXPECT_EQ(faultvfs::writesSeen(), 3) << "the failure came after pages were rewritten";
        EXPECT_EQ(conn.error(), "disk I/O error");
        // The same connection still reads the original data with the old key.
        EXPECT_EQ(conn.scalar(kDigest), digest_);
    }
    // A completed restore removes the journal.
    EXPECT_FALSE(QFileInfo::exists(path + "-journal"));
    Conn conn(path, "old");
    EXPECT_EQ(conn.scalar(kDigest), digest_);
    EXPECT_EQ(conn.scalar("PRAGMA integrity_check"), "ok");
}

// When even the restore cannot write, the journal stays hot and the engine plays it back.
TEST_F(RekeyFaultTest, UnrestorableFailureLeavesAHotJournal) {
    const QString path = makeDatabase("old");
    {
        Conn conn(path, "old", faultvfs::kName);
        ASSERT_EQ(conn.scalar("SELECT count(*) FROM t"), "12000");
        // FailAlways keeps failing, so the restore cannot write either and the journal must stay.
        faultvfs::arm(2, faultvfs::Action::FailAlways);
        EXPECT_EQ(conn.rekey("new"), SQLITE_IOERR_WRITE);
        // Disarming before the next read lets the engine write while it plays the hot journal
        // back.
        faultvfs::disarm();
        EXPECT_TRUE(QFileInfo::exists(path + "-journal"));
        EXPECT_EQ(conn.scalar(kDigest), digest_) << "played back before the next read";
        EXPECT_EQ(conn.lastResult(), SQLITE_OK);
    }
    // After playback and close, the journal is gone.
    EXPECT_FALSE(QFileInfo::exists(path + "-journal"));
    Conn conn(path, "old");
    EXPECT_EQ(conn.scalar("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(conn.scalar(kDigest), digest_);
}

// A process killed in the middle of a re-key leaves a journal in the engine's format that
// the engine plays back at the next open.
TEST_F(RekeyFaultTest, CrashDuringRekeyIsRolledBackByTheEngine) {
    const QString path = makeDatabase("old");
    // A byte snapshot of the file, used to prove the crash left a partly rewritten file.
    const QByteArray before = readFile(path);
    // The kill must hit a separate process. The child never returns into the test framework,
    // because either the fault kills it or it calls _exit.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        Conn conn(path, "old", faultvfs::kName);
        conn.scalar("SELECT count(*) FROM t");
        faultvfs::arm(2, faultvfs::Action::Kill);
        conn.rekey("new");
        // _exit skips destructors and atexit handlers, so the child neither closes the connection
        // nor runs the framework's teardown.
        _exit(3); // not reached when the fault fired
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Only death by SIGKILL counts; an exit with status 3 would mean the fault never fired.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_TRUE(QFileInfo::exists(path + "-journal"));
    EXPECT_NE(readFile(path), before) << "pages had been rewritten when the process died";

    // Opening with the old key must play the journal back; the journal holds the old pages
    // enciphered under that key.
    Conn conn(path, "old");
    EXPECT_EQ(conn.scalar(kDigest), digest_);
    EXPECT_EQ(conn.lastResult(), SQLITE_OK);
    EXPECT_EQ(conn.scalar("PRAGMA integrity_check"), "ok");
    EXPECT_FALSE(QFileInfo::exists(path + "-journal"));
}

// --- journals ----------------------------------------------------------------------------

TEST(PageCodecTest, CrashInATransactionIsRolledBack) {
    TempDir dir;
    const QString path = dir.file("crash.db");
    QString digest;
    {
        Conn conn(path, "key");
        fillTable(conn, 12000);
        digest = conn.scalar(kDigest);
    }
    const QByteArray before = readFile(path);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        Conn conn(path, "key");
        // A small cache makes the engine write changed pages before the commit.
        conn.exec("PRAGMA cache_size=20; BEGIN; UPDATE t SET v = v || '-changed', "
                  "pad = randomblob(300); DELETE FROM t WHERE id % 3 = 0;");
        // SIGKILL ends the child without closing the connection, so the open transaction's journal
        // stays hot.
        std::raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_TRUE(QFileInfo::exists(path + "-journal")) << "a hot journal was left";
    // The small cache forced the child to write changed pages before it died.
    EXPECT_NE(readFile(path), before) << "changed pages had reached the file";

    Conn conn(path, "key");
    EXPECT_EQ(conn.scalar(kDigest), digest);
    EXPECT_EQ(conn.lastResult(), SQLITE_OK);
    EXPECT_EQ(conn.scalar("PRAGMA integrity_check"), "ok");
    // After playback, the file is byte for byte what it was before the child ran.
    EXPECT_EQ(readFile(path), before);
}

// Journal copies are enciphered with the file's key and carry the checksum of the
// enciphered bytes, so any implementation of the format can play them back.
TEST(PageCodecTest, JournalRecordsAreEncipheredWithTheirChecksum) {
    TempDir dir;
    const QString path = dir.file("journal.db");
    const QByteArray key = "journal key";
    Conn conn(path, key);
    ASSERT_EQ(conn.exec("PRAGMA page_size=2048"), SQLITE_OK);
    fillTable(conn, 200);
    // A snapshot of the committed, enciphered pages, taken before the transaction changes them.
    const QByteArray file = readFile(path);
    // With a tiny cache the engine spills, so the journal is synced and its header complete.
    ASSERT_EQ(conn.exec("PRAGMA cache_size=5; BEGIN; UPDATE t SET v = 'x' || v"), SQLITE_OK);
    // The journal is read while the transaction is open, before ROLLBACK deletes it.
    const QByteArray journal = readFile(path + "-journal");
    conn.exec("ROLLBACK");

    const int pageSize = 2048;
    const QByteArray magic = QByteArray::fromHex("d9d505f920a163d7");
    // The journal header is written unenciphered, so its leading magic bytes appear as is.
    ASSERT_TRUE(journal.startsWith(magic)) << "headers stay plain";
    auto get32 = [&](int at) {
        return quint32(uchar(journal[at]) << 24 | uchar(journal[at + 1]) << 16 |
                       uchar(journal[at + 2]) << 8 | uchar(journal[at + 3]));
    };
    // Header fields are big-endian: the nonce at offset 12, the sector size at 20 and the page
    // size at 24. The header fills a whole sector, so records start at the sector offset.
    EXPECT_EQ(get32(24), quint32(pageSize));
    const quint32 nonce = get32(12);
    const int sector = int(get32(20));
    const QByteArray stream = pageKeystream(key, pageSize);
    int records = 0;
    // Each record is a 4-byte page number, the page, and a 4-byte checksum, so 2056 bytes here. A
    // zero page number ends the written records.
    for (int at = sector; at + pageSize + 8 <= journal.size(); at += pageSize + 8) {
        const quint32 page = get32(at);
        if (page == 0)
            break;
        const QByteArray stored = journal.mid(at + 4, pageSize);
        // The journal keeps each page exactly as enciphered in the file, not its plaintext.
        EXPECT_EQ(stored, file.mid(int(page - 1) * pageSize, pageSize))
            << "the original page, enciphered as in the file";
        // Deciphering with the file's stream yields the header only for page 1's copy.
        EXPECT_EQ(xored(stored, stream).startsWith(kSqliteHeader), page == 1);
        // The checksum is the nonce plus every 200th byte, counting down from pageSize-200, taken
        // over the enciphered bytes. For 2048 that samples bytes 1848, 1648 and so on down to 48,
        // ten bytes in all.
        quint32 sum = nonce;
        for (int n = pageSize - 200; n > 0; n -= 200)
            sum += uchar(stored[n]);
        EXPECT_EQ(get32(at + 4 + pageSize), sum) << "page " << page;
        ++records;
    }
    // At least one record must be checked, or the loop would pass without testing anything.
    EXPECT_GE(records, 1);
}

// --- nothing plain on disk -----------------------------------------------------------------

// Reads every temporary file the process has open (they are unlinked, so through /proc).
struct TempFileScan {
    // Each call that scans appends one entry, holding how many engine temporary files were open at
    // that moment.
    std::vector<int> files; // per scan
    // The total, over all scans, of temporary files that contained the marker.
    int hits = 0;
};

// scan_temp(flag): scans when flag is true; always gives "-x".
void scanTempFiles(sqlite3_context* context, int, sqlite3_value** argv) {
    // The "-x" result lets the function sit inside an UPDATE or SELECT expression. A false
    // argument skips the scan, so a query can scan on a single row.
    sqlite3_result_text(context, "-x", -1, SQLITE_STATIC);
    if (!sqlite3_value_int(argv[0]))
        return;
    auto* scan = static_cast<TempFileScan*>(sqlite3_user_data(context));
    // The engine's temporary files are unlinked, so they can be reached only through the process's
    // open descriptors.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // A new count starts for every scan, even one that finds nothing.
    scan->files.push_back(0);
    for (const QString& entry : fds.entryList(QDir::Files | QDir::System)) {
        const QString link = QFile::symLinkTarget(fds.filePath(entry));
        // Engine temporary file names carry the etilqs_ prefix; every other descriptor is skipped.
        if (!link.contains(QLatin1String("etilqs_")))
            continue;
        ++scan->files.back();
        // Reading through the descriptor link opens the unlinked file again from its start.
        if (readFile(fds.filePath(entry)).contains(kMarker))
            ++scan->hits;
    }
}

// Records where the marker was seen in clear during one traceMarker run.
struct DiskTrace {
    bool inFile = false;
    bool inJournal = false;
    TempFileScan temp;
};

// Runs a fixed workload on marker rows and records whether the marker shows in clear in the
// database file, the rollback journal and the temporary files.
DiskTrace traceMarker(const QString& path, const QByteArray& key, bool throughCodec = true) {
    DiskTrace trace;
    // trace is declared before conn, so it outlives the connection whose function points at
    // trace.temp.
    Conn conn(path, key, nullptr, throughCodec);
    EXPECT_EQ(sqlite3_create_function(conn.db(), "scan_temp", 1, SQLITE_UTF8, &trace.temp,
                                      scanTempFiles, nullptr, nullptr),
              SQLITE_OK);
    // temp_store=FILE sends temporary storage to files instead of memory. The small caches make
    // the main and temp databases spill pages to disk.
    conn.exec("PRAGMA temp_store=FILE; PRAGMA cache_size=20; PRAGMA temp.cache_size=20");
    fillTable(conn, 3000, true);
    trace.inFile = readFile(path).contains(kMarker);

    // The rollback journal holds the pages as they were, markers included.
    EXPECT_EQ(conn.exec("BEGIN; UPDATE t SET v = 'gone' || id WHERE id % 2 = 0"), SQLITE_OK);
    trace.inJournal = readFile(path + "-journal").contains(kMarker);
    // A statement journal (the UNIQUE column makes the statement abortable) and a sorter
    // spilling to temporary files, scanned while the statements run.
    EXPECT_EQ(conn.exec("UPDATE t SET v = v || scan_temp(id = 2999) WHERE id % 2 = 1"), SQLITE_OK)
        << conn.error().toStdString();
    EXPECT_EQ(conn.exec("COMMIT"), SQLITE_OK);
    // ORDER BY pad sorts on random blobs. The sort completes before the first row is returned, so
    // the single scan on that row sees the sorter's spill file.
    conn.scalar("SELECT scan_temp(length(x) > 0) FROM (SELECT v || pad AS x FROM t ORDER BY pad) "
                "LIMIT 1");
    EXPECT_EQ(conn.lastResult(), SQLITE_OK) << conn.error().toStdString();
    // The temporary table's rows spill into a temporary database file, which the scan on its first
    // row then reads.
    EXPECT_EQ(conn.exec("CREATE TEMP TABLE copy AS SELECT * FROM t; "
                        "SELECT scan_temp(1) FROM copy LIMIT 1"),
              SQLITE_OK);
    return trace;
}

TEST(PageCodecTest, MarkerNeverReachesTheDiskInClear) {
    TempDir dir;
    // The same work without the codec shows that each place is really looked at.
    const DiskTrace plain = traceMarker(dir.file("plain.db"), {}, false);
    EXPECT_TRUE(plain.inFile);
    EXPECT_TRUE(plain.inJournal);
    EXPECT_EQ(plain.temp.hits, 3);
    EXPECT_EQ(plain.temp.files, (std::vector<int>{1, 1, 1}));

    const DiskTrace keyed = traceMarker(dir.file("keyed.db"), "marker key");
    EXPECT_FALSE(keyed.inFile);
    EXPECT_FALSE(keyed.inJournal);
    // Three scans, each finding one temporary file.
    EXPECT_EQ(keyed.temp.files, (std::vector<int>{1, 1, 1}))
        << "statement journal, sorter and temporary database";
    EXPECT_EQ(keyed.temp.hits, 0);
}

TEST(PageCodecTest, TemporaryFilesFollowTheConnectionsKeys) {
    TempDir dir;
    // Nothing keyed: a sort's spill and a statement journal hold what is plain on disk already
    // and are left plain; the temporary database is enciphered all the same.
    const DiskTrace unkeyed = traceMarker(dir.file("unkeyed.db"), {});
    EXPECT_TRUE(unkeyed.inFile);
    EXPECT_EQ(unkeyed.temp.files, (std::vector<int>{1, 1, 1}));
    // Two hits, from the statement journal and the sorter; the temporary database holds no marker.
    EXPECT_EQ(unkeyed.temp.hits, 2);

    // A plain main database that reads a keyed attachment: from then on its spills are
    // enciphered, the attachment gone or not.
    const QString secret = dir.file("secret.db");
    {
        Conn keyed(secret, "secret key");
        fillTable(keyed, 3000, true);
    }
    TempFileScan scan;
    Conn conn(dir.file("main.db"));
    ASSERT_EQ(sqlite3_create_function(conn.db(), "scan_temp", 1, SQLITE_UTF8, &scan, scanTempFiles,
                                      nullptr, nullptr),
              SQLITE_OK);
    // The small cache makes the copied table's sort spill to a file.
    conn.exec("PRAGMA temp_store=FILE; PRAGMA cache_size=20");
    // The key length 10 matches "secret key".
    ASSERT_EQ(tavrel_sqlite3_attach(conn.db(), secret.toUtf8().constData(), "s", "secret key", 10),
              SQLITE_OK)
        << conn.error().toStdString();
    ASSERT_EQ(conn.exec("CREATE TABLE copy AS SELECT * FROM s.t"), SQLITE_OK);
    // Detaching before the sort shows the spill stays enciphered even after the keyed attachment
    // is gone.
    ASSERT_EQ(conn.exec("DETACH s"), SQLITE_OK);
    conn.scalar("SELECT scan_temp(length(x) > 0) FROM (SELECT v || pad AS x FROM copy ORDER BY "
                "pad) LIMIT 1");
    EXPECT_EQ(conn.lastResult(), SQLITE_OK) << conn.error().toStdString();
    // The single file found is the sorter's spill.
    EXPECT_EQ(scan.files, std::vector<int>{1});
    EXPECT_EQ(scan.hits, 0);
}

// --- attached files ------------------------------------------------------------------------

TEST(PageCodecTest, AttachedFilesTakeTheMainKeyUnlessGivenOne) {
    TempDir dir;
    const QString main = dir.file("main.db");
    const QString plain = dir.file("plain.db");
    const QString other = dir.file("other.db");
    {
        Conn conn(plain);
        fillTable(conn, 3);
    }
    {
        Conn conn(other, "other key");
        fillTable(conn, 4);
    }
    Conn conn(main, "main key");
    fillTable(conn, 2);

    // A plain file attached to a keyed database is read with the main key.
    EXPECT_EQ(conn.exec(QStringLiteral("ATTACH '%1' AS p").arg(plain)), SQLITE_NOTADB);
    EXPECT_EQ(conn.error(), "file is not a database");
    // With its own key an attachment reads; a new file attached without one takes the main key.
    ASSERT_EQ(tavrel_sqlite3_attach(conn.db(), other.toUtf8().constData(), "o", "other key", 9),
              SQLITE_OK)
        << conn.error().toStdString();
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM o.t"), "4");
    // A new file attached without a key; the table copied into it is written under the main key.
    ASSERT_EQ(conn.exec(QStringLiteral("ATTACH '%1' AS n").arg(dir.file("new.db"))), SQLITE_OK);
    ASSERT_EQ(conn.exec("CREATE TABLE n.t AS SELECT * FROM main.t"), SQLITE_OK);
    // Any key on a plain file fails, as in the wrong-key test.
    EXPECT_EQ(tavrel_sqlite3_attach(conn.db(), plain.toUtf8().constData(), "q", "wrong", 5),
              SQLITE_NOTADB);

    EXPECT_FALSE(readFile(dir.file("new.db")).startsWith(kSqliteHeader));
    // Reopening with the main key proves which key the new file was written under.
    Conn reopened(dir.file("new.db"), "main key");
    EXPECT_EQ(reopened.scalar("SELECT count(*) FROM t"), "2");

    // A plain main database attaches a keyed file through its key.
    Conn plainMain(plain);
    ASSERT_EQ(
        tavrel_sqlite3_attach(plainMain.db(), other.toUtf8().constData(), "o", "other key", 9),
        SQLITE_OK);
    // The plain main database reads its own 3 rows and the attachment's 4.
    EXPECT_EQ(plainMain.scalar("SELECT (SELECT count(*) FROM t) || '/' || count(*) FROM o.t"),
              "3/4");
}

// --- refusals and engine features ----------------------------------------------------------

TEST(PageCodecTest, WalModeIsRefusedForEncipheredFiles) {
    TempDir dir;
    const char* message = "Cannot use WAL journal mode on an enciphered database";
    {
        Conn conn(dir.file("keyed.db"), "k");
        fillTable(conn, 3);
        // The refusal leaves the journal mode at its default, delete.
        EXPECT_EQ(conn.exec("PRAGMA journal_mode=WAL"), SQLITE_ERROR);
        EXPECT_EQ(conn.error(), message);
        EXPECT_EQ(conn.scalar("PRAGMA journal_mode"), "delete");
    }
    {
        // The unqualified pragma would switch an enciphered attachment too.
        Conn conn(dir.file("plain.db"));
        fillTable(conn, 3);
        // The key length 1 matches "k".
        ASSERT_EQ(tavrel_sqlite3_attach(conn.db(), dir.file("keyed.db").toUtf8().constData(), "k",
                                        "k", 1),
                  SQLITE_OK);
        EXPECT_EQ(conn.exec("PRAGMA journal_mode=WAL"), SQLITE_ERROR);
        EXPECT_EQ(conn.exec("PRAGMA k.journal_mode=WAL"), SQLITE_ERROR);
        EXPECT_EQ(conn.exec("DETACH k"), SQLITE_OK);
        // A plain file through the codec keeps WAL, but cannot be keyed while in it.
        EXPECT_EQ(conn.scalar("PRAGMA journal_mode=WAL"), "wal");
        EXPECT_EQ(conn.rekey("k"), SQLITE_ERROR);
        EXPECT_EQ(conn.error(), message);
        EXPECT_EQ(conn.scalar("SELECT count(*) FROM t"), "3");
    }
    Conn reopened(dir.file("plain.db"), {});
    // Reopened with no key through the codec, the file's persistent WAL setting blocks the re-key
    // before any query has run.
    EXPECT_EQ(reopened.rekey("k"), SQLITE_ERROR) << "the header says WAL before any read";
    EXPECT_EQ(reopened.error(), message);
}

TEST(PageCodecTest, MemoryMappingStaysOff) {
    TempDir dir;
    Conn conn(dir.file("mmap.db"), "k");
    fillTable(conn, 500);
    // Setting mmap_size returns the size in effect; it stays 0 for the keyed file.
    EXPECT_EQ(conn.scalar("PRAGMA mmap_size=268435456"), "0");
    EXPECT_EQ(conn.scalar("PRAGMA mmap_size"), "0");
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM t"), "500");
}

TEST(PageCodecTest, VacuumKeepsTheKey) {
    TempDir dir;
    const QString path = dir.file("vacuum.db");
    Conn conn(path, "k");
    fillTable(conn, 2000);
    // A page-size change on an existing file takes effect at VACUUM. Deleting the even ids leaves
    // 1000 of the 2000 rows.
    ASSERT_EQ(conn.exec("DELETE FROM t WHERE id % 2 = 0; PRAGMA page_size=8192; VACUUM"), SQLITE_OK)
        << conn.error().toStdString();
    EXPECT_EQ(conn.scalar("PRAGMA page_size"), "8192");
    // VACUUM INTO writes the copy under the same key, which check opens below.
    ASSERT_EQ(conn.exec(QStringLiteral("VACUUM INTO '%1'").arg(dir.file("copy.db"))), SQLITE_OK)
        << conn.error().toStdString();
    for (const QString& file : {path, dir.file("copy.db")}) {
        // "row-1" would appear in the clear in a plain file; its absence shows both files are
        // enciphered.
        EXPECT_FALSE(readFile(file).contains("row-1")) << file.toStdString();
        Conn check(file, "k");
        EXPECT_EQ(check.scalar("SELECT count(*) FROM t"), "1000") << file.toStdString();
        EXPECT_EQ(check.scalar("PRAGMA integrity_check"), "ok");
    }
}

// The linked engine's binding opens its handles through the codec and offers its key calls.
TEST(PageCodecTest, LinkedEngineBindingKeysItsHandles) {
    TempDir dir;
    const QByteArray path = dir.file("bound.db").toUtf8();
    TSQLite3BaseDriver driver;
    driver.sqlite3drv_load_internal();
    ASSERT_TRUE(driver.sqlite3drv_supports_encryption());
    sqlite3* db = nullptr;
    // The driver takes db by reference and fills it in.
    ASSERT_EQ(driver.sqlite3_open_v2(path.constData(), db,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    EXPECT_EQ(driver.sqlite3_key(db, "bound", 5), SQLITE_OK);
    EXPECT_EQ(driver.sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES('row-1')", nullptr,
                                  nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(driver.sqlite3_close(db), SQLITE_OK);
    EXPECT_FALSE(readFile(QString::fromUtf8(path)).contains("row-1"));

    ASSERT_EQ(driver.sqlite3_open(path.constData(), db), SQLITE_OK);
    // Re-keying an enciphered file before giving its key fails with SQLITE_NOTADB, since its pages
    // cannot be read.
    EXPECT_EQ(driver.sqlite3_rekey(db, "other", 5), SQLITE_NOTADB) << "no key given yet";
    EXPECT_EQ(driver.sqlite3_key(db, "bound", 5), SQLITE_OK);
    // A null key removes the encipherment, so the row text appears in clear after close.
    EXPECT_EQ(driver.sqlite3_rekey(db, nullptr, 0), SQLITE_OK);
    EXPECT_EQ(driver.sqlite3_close(db), SQLITE_OK);
    EXPECT_TRUE(readFile(QString::fromUtf8(path)).contains("row-1"));

    // Opened by its UTF-16 name, a new database takes UTF-16 text as the engine's call does.
    const QString wide = dir.file("wide.db");
    ASSERT_EQ(driver.sqlite3_open16(wide.utf16(), db), SQLITE_OK);
    EXPECT_EQ(driver.sqlite3_key(db, "wide", 4), SQLITE_OK);
    EXPECT_EQ(driver.sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(driver.sqlite3_close(db), SQLITE_OK);
    Conn check(wide, "wide");
    // A new database opened by its UTF-16 name reports UTF-16le as its encoding.
    EXPECT_EQ(check.scalar("PRAGMA encoding"), "UTF-16le");
    driver.sqlite3drv_unload_library();
}

TEST(PageCodecTest, OnlyCodecConnectionsCanBeKeyed) {
    TempDir dir;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("stock.db").toUtf8().constData(), &db), SQLITE_OK);
    // Handles from the stock open are not codec handles, so both key calls report SQLITE_MISUSE.
    EXPECT_EQ(sqlite3_key(db, "k", 1), SQLITE_MISUSE);
    EXPECT_EQ(sqlite3_rekey(db, "k", 1), SQLITE_MISUSE);
    sqlite3_close(db);
}

// A file past 1 GiB has a lock-byte page that a re-key must leave alone. Slow and large:
// run by hand with --gtest_also_run_disabled_tests.
TEST(PageCodecTest, DISABLED_RekeyLeavesTheLockBytePage) {
    TempDir dir;
    const QString path = dir.file("large.db");
    {
        Conn conn(path, "k");
        // 65536-byte pages with the journal off; six blobs of 200,000,000 bytes make a file of
        // about 1.2 GB, past the 1 GiB offset.
        ASSERT_EQ(conn.exec("PRAGMA page_size=65536; PRAGMA journal_mode=OFF; "
                            "CREATE TABLE big(b); "
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
                            "WHERE i<6) INSERT INTO big SELECT zeroblob(200000000) FROM n;"),
                  SQLITE_OK);
    }
    // 0x40000000 is 1 GiB, the offset of the engine's lock-byte page.
    const qint64 lockOffset = 0x40000000;
    auto lockPage = [&] {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        file.seek(lockOffset);
        // Reads one 64 KiB page from the lock-byte offset.
        return file.read(65536);
    };
    const QByteArray before = lockPage();
    Conn conn(path, "k");
    ASSERT_EQ(conn.rekey("other"), SQLITE_OK) << conn.error().toStdString();
    // The bytes at that offset must be the same after the re-key as before it.
    EXPECT_EQ(lockPage(), before);
    EXPECT_EQ(conn.scalar("PRAGMA integrity_check"), "ok");
}

} // namespace
