// String files, protected values, the stopwatch, file-name shortening,
// version items, the object stack and the file types registered to the program.

#include "platform/db/Exceptions.h"
#include "workbench/FileLabel.h"
#include "workbench/SettingsStore.h"
#include "workbench/UFileVer.h"
#include "workbench/ULIFO.h"
#include "workbench/UStack.h"
#include "workbench/UTimers.h"
#include "workbench/UTools.h"

#include "WorkbenchTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>

#include <sys/stat.h>

namespace {

using workbenchtest::ReadFile;
using workbenchtest::ScopedEnv;
using workbenchtest::WriteFile;

// --- strings and files ---

TEST(StringFiles, EachEncodingWritesItsMarkAndReadsBack) {
    testsupport::TempDir dir;
    const QString text = QStringLiteral("select 'Grüße' from t;\r\n-- Ω");
    const QString file = dir.file(QStringLiteral("script.sql"));
    const struct {
        TTextEncoding encoding;
        QByteArray start;
    } cases[] = {
        {TTextEncoding::Utf8(), QByteArray("\xEF\xBB\xBFselect")},
        {TTextEncoding::Utf16LE(), QByteArray("\xFF\xFEs\0", 4)},
        {TTextEncoding::Utf16BE(), QByteArray("\xFE\xFF\0s", 4)},
    };
    for (const auto& c : cases) {
        SaveStringToFile(text, file, &c.encoding);
        EXPECT_TRUE(ReadFile(file).startsWith(c.start)) << c.encoding.Name().data();
        // The mark decides when no encoding is given; given the encoding, its mark is skipped.
        EXPECT_EQ(LoadStringFromFile(file), text) << c.encoding.Name().data();
        EXPECT_EQ(LoadStringFromFile(file, &c.encoding), text) << c.encoding.Name().data();
    }
    const TTextEncoding cyrillic = *TTextEncoding::FromCodePage(1251);
    SaveStringToFile(QStringLiteral("Привет"), file, &cyrillic);
    EXPECT_EQ(ReadFile(file), QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2"));
    EXPECT_EQ(LoadStringFromFile(file, &cyrillic), QStringLiteral("Привет"));
}

TEST(StringFiles, TheLocaleEncodingIsTheDefaultAndWritesNoMark) {
    testsupport::TempDir dir;
    const QString file = dir.file(QStringLiteral("plain.sql"));
    SetLocaleCharsetOverride("UTF-8");
    SaveStringToFile(QStringLiteral("é"), file);
    EXPECT_EQ(ReadFile(file), QByteArray("\xC3\xA9"));
    EXPECT_EQ(LoadStringFromFile(file), QStringLiteral("é"));
    SetLocaleCharsetOverride("ISO-8859-1");
    SaveStringToFile(QStringLiteral("é"), file);
    EXPECT_EQ(ReadFile(file), QByteArray("\xE9"));
    SetLocaleCharsetOverride(QByteArray());
}

TEST(StringFiles, AFailedSaveLeavesTheOldFile) {
    testsupport::TempDir dir;
    const QString file = dir.file(QStringLiteral("script.sql"));
    WriteFile(file, "the user's script");
    const TTextEncoding latin = TTextEncoding::Windows1252();
    EXPECT_THROW(SaveStringToFile(QStringLiteral("日本"), file, &latin), Exception);
    EXPECT_EQ(ReadFile(file), QByteArray("the user's script"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"script.sql"}));
    EXPECT_THROW(SaveStringToFile(QStringLiteral("x"), dir.file(QStringLiteral("no/such/f.sql"))),
                 Exception);
    EXPECT_THROW(LoadStringFromFile(dir.file(QStringLiteral("missing.sql"))), Exception);
}

TEST(StringFiles, StreamsAreReadFromTheCurrentPosition) {
    QByteArray bytes("HEADER\xEF\xBB\xBFtext");
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    buffer.seek(6);
    EXPECT_EQ(LoadStringFromStream(buffer), QStringLiteral("text"));

    QByteArray out;
    QBuffer sink(&out);
    ASSERT_TRUE(sink.open(QIODevice::WriteOnly));
    sink.write("x");
    const TTextEncoding utf16 = TTextEncoding::Utf16LE();
    SaveStringToStream(QStringLiteral("ab"), sink, &utf16);
    EXPECT_EQ(out, QByteArray("x\xFF\xFE"
                              "a\0b\0",
                              7));
}

TEST(StringFiles, FileSizesAreTakenLiterally) {
    testsupport::TempDir dir;
    WriteFile(dir.file(QStringLiteral("a.txt")), QByteArray(1234, 'x'));
    EXPECT_EQ(GetFileSize(dir.file(QStringLiteral("a.txt"))), 1234);
    EXPECT_EQ(GetFileSize(dir.file(QStringLiteral("*.txt"))), 0); // no wildcards
    EXPECT_EQ(GetFileSize(dir.file(QStringLiteral("missing"))), 0);
    EXPECT_EQ(GetFileSize(dir.path()), 0);
    EXPECT_EQ(GetFileSize(QString()), 0);
}

// --- protected setting values ---

class ProtectedValues : public ::testing::Test {
protected:
    testsupport::TempDir config;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path()};
};

TEST_F(ProtectedValues, ValuesComeBackOnlyUnchangedAndUnderTheSameKeyFile) {
    const QString sealed = Encrypt(QStringLiteral("s3cret key"));
    ASSERT_FALSE(sealed.isEmpty());
    EXPECT_FALSE(sealed.contains(QStringLiteral("s3cret")));
    EXPECT_NE(Encrypt(QStringLiteral("s3cret key")), sealed);
    EXPECT_EQ(Decrypt(sealed), QStringLiteral("s3cret key"));
    EXPECT_EQ(Encrypt(QString()), QString());
    EXPECT_EQ(Decrypt(QString()), QString());

    // The key file: in the settings folder, for the user alone.
    EXPECT_EQ(UserKeyFileName(), config.path() + QStringLiteral("/Kestrane/Tavrel/settings.key"));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(UserKeyFileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A changed value, text that is no sealed value: nothing.
    QByteArray raw = QByteArray::fromBase64(sealed.toLatin1());
    raw[raw.size() / 2] = char(raw[raw.size() / 2] ^ 0x20);
    EXPECT_EQ(Decrypt(QString::fromLatin1(raw.toBase64())), QString());
    EXPECT_EQ(Decrypt(QStringLiteral("s3cret key")), QString());
    EXPECT_EQ(Decrypt(QStringLiteral("####")), QString());

    // Another user's (another folder's) key file opens nothing.
    testsupport::TempDir other;
    ScopedEnv otherXdg("XDG_CONFIG_HOME", other.path());
    EXPECT_EQ(Decrypt(sealed), QString());
    EXPECT_FALSE(QFileInfo::exists(UserKeyFileName())); // reading makes no key
    const QString sealedThere = Encrypt(QStringLiteral("s3cret key"));
    EXPECT_EQ(Decrypt(sealedThere), QStringLiteral("s3cret key"));
}

TEST_F(ProtectedValues, NoKeyNoStoredValue) {
    // A key file that cannot be trusted: nothing is sealed, so nothing is stored in clear.
    QDir().mkpath(QFileInfo(UserKeyFileName()).absolutePath());
    WriteFile(UserKeyFileName(), QByteArray(32, 'k'));
    QFile::setPermissions(UserKeyFileName(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_EQ(Encrypt(QStringLiteral("s3cret key")), QString());
}

// --- the stopwatch ---

TEST(Stopwatch, PausesAreNotCountedAndTotalReadsRightWhilePaused) {
    TManualClock clock;
    THiresTimer timer(clock);
    timer.Start();
    EXPECT_EQ(timer.Elapsed(), 0);
    EXPECT_EQ(timer.Total(), 0);
    clock.AdvanceMilliseconds(100);
    EXPECT_EQ(timer.Elapsed(), 100);
    timer.Pause();
    clock.AdvanceMilliseconds(5000); // a prompt waits for the user
    EXPECT_EQ(timer.Total(), 100);
    EXPECT_EQ(timer.Elapsed(), 0);
    timer.Pause(); // twice: still the same
    EXPECT_EQ(timer.Total(), 100);
    timer.Resume();
    clock.AdvanceMilliseconds(50);
    EXPECT_EQ(timer.Elapsed(), 50);
    EXPECT_EQ(timer.Total(), 150);
    timer.Resume(); // while running: nothing
    EXPECT_EQ(timer.Total(), 150);
    // Fractions of a millisecond add up over many short runs.
    timer.Start();
    for (int i = 0; i < 10; ++i) {
        clock.AdvanceNanoseconds(400000);
        timer.Pause();
        timer.Resume();
    }
    EXPECT_EQ(timer.Total(), 4);
    timer.Start();
    EXPECT_EQ(timer.Total(), 0);
}

TEST(Stopwatch, ReadImmediatelyGivesZeroAndTimesAreShownInMilliseconds) {
    THiresTimer timer;
    timer.Start();
    EXPECT_EQ(timer.Elapsed(), 0);
    EXPECT_EQ(NiceFormatTime(1500), QStringLiteral("1500 ms"));
    EXPECT_EQ(NiceFormatTime(0), QStringLiteral("0 ms"));
}

// --- file names for display ---

TEST(FileNames, BreakApartKeepsEmptyPieces) {
    QStringList list{QStringLiteral("existing")};
    BreakApart(QStringLiteral("/home/user//file.db"), QStringLiteral("/"), list);
    EXPECT_EQ(list, QStringList({"existing", "", "home", "user", "", "file.db"}));
    list.clear();
    BreakApart(QStringLiteral("C:\\data\\"), QStringLiteral("\\"), list);
    EXPECT_EQ(list, QStringList({"C:", "data", ""}));
}

TEST(FileNames, LongPathsLoseTheirMiddleFirst) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(10);
    const QFontMetrics fm(font);
    // Every character is as wide as any other: widths are counted in characters.
    const auto w = [&](int characters) {
        return fm.horizontalAdvance(QString(characters, QLatin1Char('x')));
    };
    const QString path = QStringLiteral("/home/user/projects/shop/data/orders.db");
    EXPECT_EQ(AdjustFileName(path, "/", fm, 0, w(int(path.size()))), path);
    EXPECT_EQ(AdjustFileName(QString(), "/", fm, 0, 0), QString());
    // Too narrow even for "...\" and the name: the name alone.
    EXPECT_EQ(AdjustFileName(path, "/", fm, 0, w(10)), QStringLiteral("orders.db"));
    // Mode 0 keeps the pieces nearest the name, mode 1 those nearest the start.
    EXPECT_EQ(AdjustFileName(path, "/", fm, 0, w(26)), QStringLiteral(".../shop/data/orders.db"));
    EXPECT_EQ(AdjustFileName(path, "/", fm, 1, w(26)), QStringLiteral("/home/user/.../orders.db"));
    // A drive head stays in front, else only the ellipsis and the name.
    const QString windows = QStringLiteral("C:\\Users\\me\\Documents\\orders.db");
    EXPECT_EQ(AdjustFileName(windows, "\\", fm, 0, w(27)),
              QStringLiteral("C:\\...\\Documents\\orders.db"));
    EXPECT_EQ(AdjustFileName(windows, "\\", fm, 0, w(15)), QStringLiteral("...\\orders.db"));
}

// --- version items ---

TEST(FileVersions, ThisExecutableCarriesTheCompiledInNameAndVersion) {
    const QString self = QCoreApplication::applicationFilePath();
    const TFileItem& item = GetFileItem(self);
    EXPECT_EQ(item.ProductName(), QStringLiteral("Tavrel"));
    EXPECT_EQ(item.CompanyName(), QStringLiteral("Kestrane"));
    EXPECT_EQ(item.FileVersion(), QStringLiteral(TAVREL_VERSION));
    EXPECT_EQ(item.ProductVersion(), QStringLiteral(TAVREL_VERSION));
    // One item per file, whatever the spelling.
    EXPECT_EQ(&GetFileItem(QFileInfo(self).absolutePath() + QStringLiteral("/./") +
                           QFileInfo(self).fileName()),
              &item);

    testsupport::TempDir dir;
    WriteFile(dir.file(QStringLiteral("other.so")), "x");
    const TFileItem& other = GetFileItem(dir.file(QStringLiteral("other.so")));
    EXPECT_TRUE(other.ProductName().isEmpty());
    EXPECT_TRUE(other.FileVersion().isEmpty());
    EXPECT_TRUE(GetFileItem(dir.file(QStringLiteral("missing"))).CompanyName().isEmpty());
}

// --- the object stack ---

struct Counted {
    explicit Counted(int& alive) : Alive(alive) { ++Alive; }
    ~Counted() { --Alive; }
    int& Alive;
};

TEST(ObjectStack, LastInFirstOutAndOwnedObjectsAreFreed) {
    int alive = 0;
    {
        TLIFO<Counted> stack(true);
        EXPECT_TRUE(stack.Empty());
        EXPECT_EQ(stack.Pop(), nullptr);
        EXPECT_EQ(stack.Peek(), nullptr);
        auto* first = new Counted(alive);
        auto* second = new Counted(alive);
        stack.Push(first);
        stack.Push(nullptr);
        stack.Push(second);
        EXPECT_EQ(stack.Count(), 3);
        EXPECT_EQ(stack.Peek(), second);
        EXPECT_EQ(stack.Pop(), second);
        delete second;
        EXPECT_EQ(stack.Pop(), nullptr);
        stack.Push(new Counted(alive));
        EXPECT_EQ(alive, 2);
    } // destruction clears and frees
    EXPECT_EQ(alive, 0);

    Counted kept(alive);
    {
        TLIFO<Counted> borrowed(false);
        borrowed.Push(&kept);
        borrowed.Clear();
        EXPECT_TRUE(borrowed.Empty());
    }
    EXPECT_EQ(alive, 1);
}

TEST(ObjectStack, TheLogStackFollowsItsSwitch) {
    EXPECT_FALSE(LogStackEnabled());
    EnableLogStack(true);
    EXPECT_TRUE(LogStackEnabled());
    EnableLogStack(false);
    EXPECT_FALSE(LogStack().OwnsObjects());
    EXPECT_TRUE(LogStack().Empty());
}

// --- file types registered to the program ---

class Associations : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(data.file(QStringLiteral("applications")));
        QDir().mkpath(data.file(QStringLiteral("mime/packages")));
        WriteFile(data.file(QStringLiteral("mime/packages/kestrane-tavrel-sqlitedb.xml")),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                  "  <mime-type type=\"application/x-kestrane-sqlitedb\">\n"
                  "    <comment>SQLite Database</comment>\n"
                  "    <glob pattern=\"*.db\"/>\n"
                  "    <glob pattern=\"*.sqlite\"/>\n"
                  "    <glob pattern=\"*.DB3\"/>\n"
                  "  </mime-type>\n"
                  "  <mime-type type=\"text/x-other\"><glob pattern=\"*.other\"/></mime-type>\n"
                  "</mime-info>\n");
        Desktop(QStringLiteral("kestrane-tavrel.desktop"),
                QStringLiteral("\"/opt/my apps/tavrel\" %f"));
        MimeApps(QStringLiteral("kestrane-tavrel.desktop"));
    }
    void Desktop(const QString& name, const QString& exec) {
        WriteFile(data.file(QStringLiteral("applications/") + name),
                  (QStringLiteral("[Desktop Entry]\nType=Application\nName=Tavrel\nExec=") + exec +
                   QStringLiteral("\nMimeType=application/x-kestrane-sqlitedb;\n"))
                      .toUtf8());
    }
    void MimeApps(const QString& ids) {
        WriteFile(
            config.file(QStringLiteral("mimeapps.list")),
            (QStringLiteral("[Added Associations]\napplication/x-kestrane-sqlitedb=x.desktop;\n"
                            "[Default Applications]\napplication/x-kestrane-sqlitedb=") +
             ids + QStringLiteral("\n"))
                .toUtf8());
    }
    QStringList Extensions(const QString& executable) {
        QStringList list{QStringLiteral("stale")};
        GetAssociatedExtensions(list, executable);
        return list;
    }

    testsupport::TempDir data, config, empty;
    ScopedEnv dataHome{"XDG_DATA_HOME", data.path()};
    ScopedEnv dataDirs{"XDG_DATA_DIRS", empty.path()};
    ScopedEnv configHome{"XDG_CONFIG_HOME", config.path()};
    ScopedEnv configDirs{"XDG_CONFIG_DIRS", empty.path()};
};

TEST_F(Associations, OurGlobsWhenTheDefaultApplicationRunsThisExecutable) {
    EXPECT_EQ(Extensions(QStringLiteral("/opt/my apps/tavrel")),
              QStringList({".db", ".sqlite", ".DB3"}));
    EXPECT_TRUE(Extensions(QStringLiteral("/opt/my apps/other")).isEmpty());
    EXPECT_TRUE(Extensions(QStringLiteral("/opt/my")).isEmpty());
}

TEST_F(Associations, AnotherDefaultApplicationOrAnotherCommandLineGivesNone) {
    Desktop(QStringLiteral("viewer.desktop"), QStringLiteral("sqlitebrowser %f"));
    MimeApps(QStringLiteral("viewer.desktop;kestrane-tavrel.desktop"));
    EXPECT_TRUE(Extensions(QStringLiteral("/opt/my apps/tavrel")).isEmpty());
    // A listed default that is not installed gives way to the next one.
    MimeApps(QStringLiteral("gone.desktop;kestrane-tavrel.desktop"));
    EXPECT_EQ(Extensions(QStringLiteral("/opt/my apps/tavrel")).size(), 3);

    Desktop(QStringLiteral("kestrane-tavrel.desktop"),
            QStringLiteral("\"/opt/my apps/tavrel\" --readonly %f"));
    EXPECT_TRUE(Extensions(QStringLiteral("/opt/my apps/tavrel")).isEmpty());
    Desktop(QStringLiteral("kestrane-tavrel.desktop"), QStringLiteral("/opt/tavrel %U"));
    EXPECT_EQ(Extensions(QStringLiteral("/opt/tavrel")).size(), 3);
}

TEST_F(Associations, NothingRegisteredGivesAnEmptyList) {
    QFile::remove(config.file(QStringLiteral("mimeapps.list")));
    EXPECT_TRUE(Extensions(QStringLiteral("/opt/my apps/tavrel")).isEmpty());
    MimeApps(QStringLiteral("kestrane-tavrel.desktop"));
    QFile::remove(data.file(QStringLiteral("mime/packages/kestrane-tavrel-sqlitedb.xml")));
    EXPECT_TRUE(Extensions(QStringLiteral("/opt/my apps/tavrel")).isEmpty());
}

} // namespace
