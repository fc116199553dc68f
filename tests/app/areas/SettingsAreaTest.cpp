/*
 * Tests how the main window's settings area reads the settings store when `Create()` runs and
 * writes it back on `Close()`. The cases are: a round trip of every declared key, the choice of
 * quote characters, fallback to the built-in engine library, folder and editor-font fallbacks,
 * sealed storage of scripts, connection strings and encryption keys, saved databases with their
 * attachments, defaults for damaged counts and values, the cut of the SQL history, and the order
 * of automatic extensions. The fixture's `Put` writes a value to the store and records the same
 * value in `written`. The round-trip test then checks the file after close against that map, key
 * by key.
 */
#include "app/MainTestSupport.h"

#include "app/FSQL.h"
#include "app/MainActionRules.h"
#include "app/areas/BatchArea.h"
#include "app/areas/ScriptingArea.h"
#include "workbench/widgets/QsciHeaders.h"

#include <QFileInfo>

#include "platform/db/DBCommon.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/UDBCache.h"
#include "workbench/USettings.h"
#include "workbench/UTools.h"

namespace {

using maintest::MainWindowTest;
using maintest::TOpenDatabases;

// Control characters that stored multi-line values use as separators. The expectations below build
// stored text from them.
const QChar C1(1);
const QChar C2(2);

// Adds to the window fixture a way to write a setting and remember what the file must hold for it
// afterwards.
class Settings : public MainWindowTest {
protected:
    // A later `Put` of the same section and key replaces the expected value too, so the specific
    // values below override the generic ones from the key loop.
    void Put(const char* section, const QString& key, const QString& value) {
        store.WriteString(QLatin1String(section), key, value);
        written[{QLatin1String(section), key}] = value;
    }
    void Put(const char* section, const char* key, const QString& value) {
        Put(section, QLatin1String(key), value);
    }
    // Keyed by (section, key). The value is the text the file must hold after the window has
    // started and closed.
    QMap<std::pair<QString, QString>, QString> written;
};

// Every key keeps a value that is not its default through a start and a close; keys whose
// areas do not exist yet pass through unchanged.
TEST_F(Settings, EveryStoredValueSurvivesAStartAndAClose) {
    // Gives each declared key a value that differs from its default, chosen by the type of its
    // field. A bool flips its default; a string becomes "stored " plus the key. An integer takes
    // Min + 1 (for example "1" when Min is 0), or a fixed number when Min is `INT_MIN`.
    for (const TSettingKey& key : SettingKeys()) {
        QString value;
        std::visit(
            [&](auto field) {
                using T = std::decay_t<decltype(TAppSettings().*field)>;
                // `decltype` on a member pointer applied to a temporary gives the field's type,
                // and `decay_t` drops the reference, so the branches compare plain types.
                if constexpr (std::is_same_v<T, bool>)
                    value = std::get<bool>(key.Default) ? QStringLiteral("0") : QStringLiteral("1");
                else if constexpr (std::is_same_v<T, QString>)
                    value = QStringLiteral("stored ") + QLatin1String(key.Key);
                else
                    value = QString::number(key.Min == INT_MIN ? 0x00123456 : key.Min + 1);
            },
            key.Field);
        Put(key.Section, key.Key, value);
    }
    // Values the window derives from itself, or that must name something that exists.
    written.remove({QStringLiteral("Layout"), QStringLiteral("Monitor")});
    written.remove({QStringLiteral("Persistent"), QStringLiteral("CurrentAlias")});
    written.remove({QStringLiteral("Persistent"), QStringLiteral("CurrentObject")});
    // Removed from the store as well, so the start does not try a library path that does not exist
    // and prompt for it. After close, the file holds the built-in name.
    store.DeleteKey(QStringLiteral("Settings"), QStringLiteral("LibraryFileName"));
    written.remove({QStringLiteral("Settings"), QStringLiteral("LibraryFileName")});
    // The values below replace generic ones with values the window can actually use, for example a
    // real delimiter, an existing page or a valid quote pair.
    Put("Persistent", "LastDelimiter", QStringLiteral(";"));
    // The cache is read with the remembered databases only.
    Put("Persistent", "RememberOpenDatabases", QStringLiteral("1"));
    Put("Layout", "DBTree.Width", QStringLiteral("321"));
    Put("Layout", "SelectedPage", QString::number(int(pgData))); // a page the window has

    Put("Settings", "QuoteChars", QStringLiteral("\"\""));
    // A two-line code template, with C1 between its lines.
    Put("Settings", "CodeTemplates", QStringLiteral("tpl") + C1 + QStringLiteral("line"));
    Put("Settings", "DefaultFont.Name", QStringLiteral("DejaVu Sans"));
    Put("Settings", "DefaultFont.Size", QStringLiteral("13"));
    Put("Settings", "DefaultFont.Color", QString::number(0x00332211));
    Put("Settings", "DefaultFont.Style", QStringLiteral("2"));
    Put("Settings", "DefaultFont.Charset", QStringLiteral("204"));
    Put("Settings", "EditorFont.Name", QStringLiteral("DejaVu Sans Mono"));
    Put("Settings", "EditorFont.Size", QStringLiteral("11"));
    // Three SQL tabs, each with its own panel height (100, 101, 102) and a two-line text joined by
    // C1.
    Put("Layout", "SQLTabCount", QStringLiteral("3"));
    for (int n = 0; n < 3; ++n) {
        Put("Layout", QStringLiteral("SQLPanelHeight_%1").arg(n), QString::number(100 + n));
        Put("Persistent", QStringLiteral("LastSQL_%1").arg(n),
            QStringLiteral("select %1").arg(n) + C1 + QStringLiteral("from t"));
    }
    Put("Layout", "barSQL.Visible", QStringLiteral("0"));
    Put("Layout", "barSQL.Row", QStringLiteral("2"));
    Put("Layout", "sbStatus.Left", QStringLiteral("7"));
    Put("Persistent", "LastScript", QStringLiteral("print(1)"));
    Put("Persistent", "LastSQLFile", QStringLiteral("/data/q/last.sql"));
    Put("Persistent", "LastSQLDirectory", QStringLiteral("/data/q"));
    Put("Persistent", "LastLuaDirectory", QStringLiteral("/data/lua"));
    // Points at a folder that exists, so the window keeps this value instead of falling back.
    Put("Persistent", "LastDatabaseDirectory", data.path());
    // The recent list is a single value with CRLF after each path.
    Put("Persistent", "RecentDatabases", QStringLiteral("/a.db\r\n/b.db\r\n"));
    Put("Persistent", "LastUpdateCheck", QStringLiteral("45000.5"));
    Put("Printing", "Grid", QStringLiteral("object Grid") + C1 + QStringLiteral("end"));
    // Feature keys contain slashes in their names and must still be stored and read back.
    Put("Features", "Show/Hide tabs/Scripting", QStringLiteral("0"));
    Put("Features", "Show/Hide features/Find/Replace", QStringLiteral("0"));
    // One saved column layout: the database alias, the table, a count of 1 and then that one
    // column's name.
    Put("Columns", "Count", QStringLiteral("1"));
    Put("Columns", "Item_0_Alias", QStringLiteral("db"));
    Put("Columns", "Item_0_Table", QStringLiteral("t"));
    Put("Columns", "Item_0_Count", QStringLiteral("1"));
    Put("Columns", "Item_0_0", QStringLiteral("a"));
    // Two type mappings that both use valid field types, so neither is dropped when read.
    Put("Persistent", "TypeMappingsCount", QStringLiteral("2"));
    Put("TypeMappings", "Item_0_DeclaredType", QStringLiteral("MONEY"));
    Put("TypeMappings", "Item_0_DataType", QString::number(int(ftCurrency)));
    Put("TypeMappings", "Item_1_DeclaredType", QStringLiteral("TEXT"));
    Put("TypeMappings", "Item_1_DataType", QString::number(int(ftWideMemo)));
    // One cache entry. Its history holds two entries, the first of which has two lines (C2 between
    // its lines, C1 between entries).
    Put("Persistent", "DBCacheCount", QStringLiteral("1"));
    Put("Cache", "Item_0_Alias", QStringLiteral("db"));
    Put("Cache", "Item_0_Value", QStringLiteral("select") + C1 + QStringLiteral("1"));
    Put("Cache", "Item_0_SQLHistory",
        QStringLiteral("a") + C2 + QStringLiteral("b") + C1 + QStringLiteral("c"));
    // Without the open-databases area the remembered databases pass through.
    Put("Persistent", "DBCount", QStringLiteral("1"));
    Put("DB", "DB_0_FileName", QStringLiteral("/data/x.db"));
    Put("DB", "DB_0_AliasName", QStringLiteral("x"));
    Put("DB", "DB_0_DBCount", QStringLiteral("0"));
    // Flushes the store to the file before the window reads it.
    ASSERT_TRUE(store.UpdateFile());

    Create();
    // A few loaded values are checked before close, showing the values were really read and not
    // only passed through.
    EXPECT_EQ(Quotes(), QStringLiteral("\"\""));
    EXPECT_EQ(DefaultTypeMappings().Count(), 2);
    EXPECT_EQ(window->SettingsArea().Values().LastDirectories[0], QStringLiteral("/data/q"));
    ASSERT_TRUE(Close());

    // A separate store opened on the same file, so it sees only what `Close()` wrote.
    TIniSettingsStore after(settingsFile);
    // The script is stored sealed: its text comes back.
    const std::pair<QString, QString> script{QStringLiteral("Persistent"),
                                             QStringLiteral("LastScript")};
    // `take` also removes the script from `written`, so the loop below does not compare its sealed
    // text. The decoded text is the written text with CRLF appended.
    EXPECT_EQ(DecodeEditorText(after.ReadString(script.first, script.second, {})),
              written.take(script) + QStringLiteral("\r\n"));
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        EXPECT_EQ(after.ReadString(it.key().first, it.key().second, QStringLiteral("<none>")),
                  it.value())
            << it.key().first.toStdString() << "/" << it.key().second.toStdString();
    // Read-only older keys are not written again.
    EXPECT_FALSE(after.ValueExists(QStringLiteral("Settings"), QStringLiteral("FixedFont.Name")));
    // The library key deleted before the start comes back holding the built-in name.
    EXPECT_EQ(after.ReadString(QStringLiteral("Settings"), QStringLiteral("LibraryFileName"), {}),
              QStringLiteral("<:internal:>"));
}

// With nothing stored the pair is brackets, and `QuoteWithBrackets` 0 alone gives double quotes. A
// stored pair of double quotes or brackets wins over the flag, whatever the flag says. Pairs that
// are not accepted ('' , a lone backtick, <>) fall back to the flag: 1 gives brackets and 0 gives
// double quotes.
TEST_F(Settings, QuotePairs) {
    struct Case {
        const char* withBrackets;
        const char* quoteChars;
        QString loaded;
    };
    const QList<Case> cases = {
        {nullptr, nullptr, QStringLiteral("[]")}, {"0", nullptr, QStringLiteral("\"\"")},
        {"1", "''", QStringLiteral("[]")},        {"1", "\"\"", QStringLiteral("\"\"")},
        {"0", "[]", QStringLiteral("[]")},        {"1", "`", QStringLiteral("[]")},
        {"0", "<>", QStringLiteral("\"\"")},
    };
    for (const Case& c : cases) {
        // Erased for each case, so keys from the previous case do not carry over.
        store.EraseSection(QStringLiteral("Settings"));
        if (c.withBrackets)
            store.WriteString(QStringLiteral("Settings"), QStringLiteral("QuoteWithBrackets"),
                              QLatin1String(c.withBrackets));
        if (c.quoteChars)
            store.WriteString(QStringLiteral("Settings"), QStringLiteral("QuoteChars"),
                              QString::fromUtf8(c.quoteChars));
        EXPECT_EQ(StoredQuoteChars(store), c.loaded) << (c.quoteChars ? c.quoteChars : "-");
    }
}

// A library path that is missing gives one prompt naming only the file, not its folder. The engine
// is bound to the built-in library instead, and that name is stored on close.
TEST_F(Settings, AMissingEngineLibraryFallsBackToTheBuiltInOne) {
    store.WriteString(QStringLiteral("Settings"), QStringLiteral("LibraryFileName"),
                      data.file(QStringLiteral("gone/libsqlite3-custom.so")));
    Create();
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls()[0].Text, QStringLiteral("SQLite library not found: "
                                                       "libsqlite3-custom.so"));
    EXPECT_TRUE(SQLite3Driver->sqlite3drv_is_bound_to(QStringLiteral("<:internal:>")));
    ASSERT_TRUE(Close());
    EXPECT_EQ(Stored("Settings", QStringLiteral("LibraryFileName")),
              QStringLiteral("<:internal:>"));
}

// A file that exists but is no library gives a different message, which carries the full path. The
// setting becomes the built-in name.
TEST_F(Settings, AFileThatIsNoEngineLibraryFallsBackToo) {
    const QString notALibrary = data.file(QStringLiteral("libnot.so"));
    workbenchtest::WriteFile(notALibrary, "not a library");
    store.WriteString(QStringLiteral("Settings"), QStringLiteral("LibraryFileName"), notALibrary);
    Create();
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls()[0].Text,
              QStringLiteral("Could not load SQLite library: ") + notALibrary);
    EXPECT_EQ(window->SettingsArea().Values().LibraryFileName, QStringLiteral("<:internal:>"));
}

// A lone backslash, an empty value and a missing folder all fall back to the user data path. With
// no documents folder in the test environment, that path is the home folder. The window is
// destroyed before each next value.
TEST_F(Settings, DatabaseFolderFallsBackToTheDocumentsFolder) {
    for (const QString& stored :
         {QStringLiteral("\\"), QString(), data.file(QStringLiteral("missing"))}) {
        store.WriteString(QStringLiteral("Persistent"), QStringLiteral("LastDatabaseDirectory"),
                          stored);
        Create();
        EXPECT_EQ(window->SettingsArea().Values().LastDatabaseDirectory, UserDataPath());
        EXPECT_EQ(UserDataPath(), home.path()) << "no documents folder: the home folder";
        DestroyForm(window);
    }
}

// The older `FixedFont` key is kept only when its face resolves to fixed pitch, at its stored 12
// points. A proportional face is replaced by the system fixed-pitch font at 10 points. A newer
// `EditorFont` key wins over both, with its 15 points. In every case the global fixed font follows
// the editor font.
TEST_F(Settings, TheOlderEditorFontStaysOnlyWhenFixedPitch) {
    // DejaVu's faces (fonts-dejavu-core) are one fixed-pitch and one proportional face everywhere.
    const QString mono = QStringLiteral("DejaVu Sans Mono");
    const QString sans = QStringLiteral("DejaVu Sans");
    ASSERT_TRUE(ResolvesToFixedPitch(QFont(mono)));
    ASSERT_FALSE(ResolvesToFixedPitch(QFont(sans)));
    const struct {
        QString older;
        QString newer; // with 15 points
        QString family;
        int size;
    } cases[] = {
        {mono, {}, mono, 12},
        {sans, {}, SystemFixedPitchFont().family(), 10}, // the default instead
        {sans, mono, mono, 15},                          // the newer key wins over both
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.older.toStdString() + " / " + c.newer.toStdString());
        store.EraseSection(QStringLiteral("Settings"));
        store.WriteString(QStringLiteral("Settings"), QStringLiteral("FixedFont.Name"), c.older);
        store.WriteInteger(QStringLiteral("Settings"), QStringLiteral("FixedFont.Size"), 12);
        if (!c.newer.isEmpty()) {
            store.WriteString(QStringLiteral("Settings"), QStringLiteral("EditorFont.Name"),
                              c.newer);
            store.WriteInteger(QStringLiteral("Settings"), QStringLiteral("EditorFont.Size"), 15);
        }
        Create();
        const TFontSetting& editor = window->SettingsArea().Values().EditorFont;
        EXPECT_EQ(editor.Font.family(), c.family);
        EXPECT_EQ(editor.Font.pointSize(), c.size);
        EXPECT_TRUE(ResolvesToFixedPitch(editor.Font));
        EXPECT_EQ(FixedFont().family(), c.family);
        DestroyForm(window);
    }
}

// The older single `LastSQL` key is read into tab 0 with CRLF appended. After close it is stored
// as `LastSQL_0`, and the new tab's "a\r\nb" is stored as `LastSQL_1` with C1 between the lines.
// The script's key text must not appear anywhere in the file. The next start reads back the
// script, with CRLF appended, and both tabs.
TEST_F(Settings, EditorTextsRoundTripAndKeysAreNeverInClear) {
    store.WriteString(QStringLiteral("Persistent"), QStringLiteral("LastSQL"),
                      QStringLiteral("SELECT 1"));
    Create();
    TAppSettings& values = window->SettingsArea().Values();
    EXPECT_EQ(values.SQLTabs[0].Text, QStringLiteral("SELECT 1\r\n"));
    // The tabs' editors are what is stored.
    window->BatchArea().NewSQLTab()->mmoSQL->setText(QStringLiteral("a\r\nb"));
    // The Scripting page's editor is what is stored.
    window->Scripting().mmoScript->setText(QStringLiteral("PRAGMA key = 'Geheim99';\r\nselect 1"));
    ASSERT_TRUE(Close());
    EXPECT_EQ(Stored("Persistent", QStringLiteral("LastSQL_0")), QStringLiteral("SELECT 1"));
    EXPECT_EQ(Stored("Persistent", QStringLiteral("LastSQL_1")),
              QStringLiteral("a") + C1 + QStringLiteral("b"));
    EXPECT_FALSE(workbenchtest::ReadFile(settingsFile).contains("Geheim99"));
    EXPECT_FALSE(Stored("Persistent", QStringLiteral("LastScript")).isEmpty());
    DestroyForm(window);

    Create();
    EXPECT_EQ(window->SettingsArea().Values().LastScript,
              QStringLiteral("PRAGMA key = 'Geheim99';\r\nselect 1\r\n"));
    EXPECT_EQ(window->SettingsArea().Values().SQLTabs.size(), 2);
}

// A script holds keys in its own words, which no SQL rule finds: the Scripting page's text is
// always stored sealed, and a script stored plain by an older version still reads.
TEST_F(Settings, TheScriptIsStoredSealedAndAPlainOneStillReads) {
    // Holds a key inside the script's own code, not in any SQL statement.
    const QString script = QStringLiteral("db = sqlitedatabase.new('/data/x.db')\r\n"
                                          "db.EncryptionKey = 'Geheim42'");
    // A plain value as an older version stored it. It is read as text, with CRLF appended.
    store.WriteString(QStringLiteral("Persistent"), QStringLiteral("LastScript"),
                      QStringLiteral("print(1)"));
    Create();
    EXPECT_EQ(window->SettingsArea().Values().LastScript, QStringLiteral("print(1)\r\n"));
    window->Scripting().mmoScript->setText(script);
    ASSERT_TRUE(Close());
    // Neither the key nor the word around it may appear in the file, yet the stored value is not
    // empty.
    EXPECT_FALSE(workbenchtest::ReadFile(settingsFile).contains("Geheim42"));
    EXPECT_FALSE(Stored("Persistent", QStringLiteral("LastScript")).contains("EncryptionKey"));
    EXPECT_FALSE(Stored("Persistent", QStringLiteral("LastScript")).isEmpty());
    DestroyForm(window);

    Create();
    EXPECT_EQ(window->SettingsArea().Values().LastScript, script + QStringLiteral("\r\n"));
}

// A connection string may carry a password: it is stored sealed and read back.
TEST_F(Settings, TheLastConnectionStringIsNeverInClear) {
    Create();
    window->SettingsArea().Values().LastADOConnection =
        QStringLiteral("DRIVER={SQL Server};UID=sa;PWD=Secret77;");
    ASSERT_TRUE(Close());
    EXPECT_FALSE(workbenchtest::ReadFile(settingsFile).contains("Secret77"));
    EXPECT_FALSE(Stored("Persistent", QStringLiteral("LastADOConnection")).isEmpty());
    DestroyForm(window);
    Create();
    EXPECT_EQ(window->SettingsArea().Values().LastADOConnection,
              QStringLiteral("DRIVER={SQL Server};UID=sa;PWD=Secret77;"));
}

TEST_F(Settings, KeysAreStoredOnlyWhileRemembered) {
    testsupport::createDatabase(data.file(QStringLiteral("a.db")),
                                QStringLiteral("create table t(a);"));
    TOpenDatabases databases;
    store.WriteString(QStringLiteral("Persistent"), QStringLiteral("DefaultKey"),
                      Encrypt(QStringLiteral("old")));
    store.WriteString(QStringLiteral("DB"), QStringLiteral("DB_0_Key"),
                      Encrypt(QStringLiteral("old")));
    Create();
    databases.Connect(*window);
    databases.Open(data.file(QStringLiteral("a.db")), QStringLiteral("a"));
    window->SettingsArea().Values().DefaultKey = QStringLiteral("dflt");
    ASSERT_TRUE(Close());
    EXPECT_EQ(Stored("Persistent", QStringLiteral("DefaultKey")), QStringLiteral("<none>"));
    EXPECT_EQ(Stored("DB", QStringLiteral("DB_0_Key")), QStringLiteral("<none>"));
    DestroyForm(window);

    // Remembered: sealed, and read back only while remembered.
    store.WriteBool(QStringLiteral("Settings"), QStringLiteral("RememberEncryptionKeys"), true);
    Create();
    databases.Connect(*window);
    window->SettingsArea().Values().DefaultKey = QStringLiteral("dflt");
    ASSERT_TRUE(Close());
    const QString sealed = Stored("Persistent", QStringLiteral("DefaultKey"));
    EXPECT_NE(sealed, QStringLiteral("dflt"));
    EXPECT_EQ(Decrypt(sealed), QStringLiteral("dflt"));
    DestroyForm(window);
    Create();
    EXPECT_EQ(window->SettingsArea().Values().DefaultKey, QStringLiteral("dflt"));
}

// Attached databases are saved by name: SQLite lists temp only once it is used.
TEST_F(Settings, AttachedDatabasesAreSavedByNameWhetherOrNotTempIsUsed) {
    for (const bool useTemp : {false, true}) {
        // "if not exists" because the second pass reuses the files made by the first.
        for (const char* name : {"main.db", "one.db", "two.db"})
            testsupport::createDatabase(data.file(QLatin1String(name)),
                                        QStringLiteral("create table if not exists t(a);"));
        TOpenDatabases databases;
        Create();
        databases.Connect(*window);
        TQNSQLiteDatabase* main = databases.Open(data.file(QStringLiteral("main.db")), "m");
        main->Attach(data.file(QStringLiteral("one.db")), QStringLiteral("first"));
        main->Attach(data.file(QStringLiteral("two.db")), QStringLiteral("second one"));
        if (useTemp)
            main->Execute(QStringLiteral("create temp table scratch(x)"));
        ASSERT_TRUE(Close());
        TIniSettingsStore after(settingsFile);
        const auto db = [&after](const char* key) {
            return after.ReadString(QStringLiteral("DB"), QLatin1String(key), {});
        };
        EXPECT_EQ(db("DB_0_AliasName"), QStringLiteral("m"));
        EXPECT_EQ(db("DB_0_DBCount"), QStringLiteral("2")) << useTemp;
        EXPECT_EQ(db("DB_0_0_DatabaseName"), QStringLiteral("first"));
        // Compared as canonical paths, since the stored path may be written in another form of the
        // same file.
        EXPECT_EQ(QFileInfo(db("DB_0_0_FileName")).canonicalFilePath(),
                  QFileInfo(data.file(QStringLiteral("one.db"))).canonicalFilePath());
        EXPECT_EQ(db("DB_0_1_DatabaseName"), QStringLiteral("second one"));
        EXPECT_EQ(db("DB_0_Expanded"), QStringLiteral("1"));
        EXPECT_EQ(after.ReadString(QStringLiteral("Persistent"), QStringLiteral("DBCount"), {}),
                  QStringLiteral("1"));
        DestroyForm(window);
    }
}

// Three databases are stored. The first attaches one file under a name containing "]" and one
// missing file, and loads a missing extension. The second's file is missing. The third opens
// one.db again under the alias o. Expected: all three are requested, two are opened, the first
// lists only main and "odd]name" with no extension, and only m is refreshed.
TEST_F(Settings, RememberedDatabasesReopenWithTheirAttachments) {
    for (const char* name : {"main.db", "one.db"})
        testsupport::createDatabase(data.file(QLatin1String(name)),
                                    QStringLiteral("create table t(a);"));
    store.WriteInteger(QStringLiteral("Persistent"), QStringLiteral("DBCount"), 3);
    const auto put = [this](const QString& key, const QString& value) {
        store.WriteString(QStringLiteral("DB"), key, value);
    };
    put(QStringLiteral("DB_0_FileName"), data.file(QStringLiteral("main.db")));
    put(QStringLiteral("DB_0_AliasName"), QStringLiteral("m"));
    put(QStringLiteral("DB_0_DBCount"), QStringLiteral("2"));
    put(QStringLiteral("DB_0_0_DatabaseName"), QStringLiteral("odd]name"));
    put(QStringLiteral("DB_0_0_FileName"), data.file(QStringLiteral("one.db")));
    put(QStringLiteral("DB_0_1_DatabaseName"), QStringLiteral("gone"));
    put(QStringLiteral("DB_0_1_FileName"), data.file(QStringLiteral("gone/missing.db")));
    put(QStringLiteral("DB_0_ExtensionCount"), QStringLiteral("1"));
    put(QStringLiteral("Extension_0_0_FileName"), data.file(QStringLiteral("missing.so")));
    // A database that cannot be opened is left out; the next one is still opened.
    put(QStringLiteral("DB_1_FileName"), data.file(QStringLiteral("missing.db")));
    put(QStringLiteral("DB_1_AliasName"), QStringLiteral("bad"));
    put(QStringLiteral("DB_2_FileName"), data.file(QStringLiteral("one.db")));
    put(QStringLiteral("DB_2_AliasName"), QStringLiteral("o"));

    // The window reads its settings while it is made: the seams are set by its areas then.
    TOpenDatabases databases;
    QStringList refreshed;
    Create({}, {}, [&](TfrmSCMain& main) {
        databases.Connect(main);
        databases.Link->OnRefreshMetadata = [&](const QString& alias) { refreshed << alias; };
    });

    ASSERT_EQ(databases.Databases.size(), 2u);
    EXPECT_EQ(databases.Requests.size(), 3);
    TQNSQLiteDatabase* main = databases.Databases[0].get();
    EXPECT_EQ(main->AliasName(), QStringLiteral("m"));
    // Column 1 of `database_list` holds the schema names: main and the attachment whose file
    // exists.
    EXPECT_EQ(main->PragmaColumn(QStringLiteral("pragma database_list"), 1),
              QStringList({QStringLiteral("main"), QStringLiteral("odd]name")}));
    EXPECT_EQ(main->GetExtensionCount(), 0);
    EXPECT_EQ(refreshed, QStringList{QStringLiteral("m")});
    EXPECT_EQ(databases.Databases[1]->AliasName(), QStringLiteral("o"));
    DestroyForm(window);
}

// Out-of-range counts and values are written. Expected: the tab count is cut to `MaxSQLTabs`, the
// other values take their defaults, and a date that is not a number reads as 0. Of the four type
// mappings, one has a type out of range, one uses a type a mapping may not use, and "good" repeats
// "GOOD" with only case changed. Only the `ftLargeint` row survives.
TEST_F(Settings, DamagedCountsAndValuesTakeDefaults) {
    store.WriteInteger(QStringLiteral("Persistent"), QStringLiteral("DBCount"), INT_MAX);
    store.WriteInteger(QStringLiteral("Persistent"), QStringLiteral("DBCacheCount"), INT_MAX);
    store.WriteInteger(QStringLiteral("Persistent"), QStringLiteral("TypeMappingsCount"), INT_MAX);
    store.WriteInteger(QStringLiteral("AutoExtensions"), QStringLiteral("Count"), -3);
    store.WriteInteger(QStringLiteral("Layout"), QStringLiteral("SQLTabCount"), 100000);
    store.WriteInteger(QStringLiteral("Settings"), QStringLiteral("CodeCompletionDelay"), 9);
    store.WriteInteger(QStringLiteral("Layout"), QStringLiteral("LookAndFeel"), -1);
    store.WriteInteger(QStringLiteral("Settings"), QStringLiteral("EvenColor"), 0x12345678);
    store.WriteString(QStringLiteral("Persistent"), QStringLiteral("LastUpdateCheck"),
                      QStringLiteral("yesterday"));
    // Type mappings: a field type out of range, an unsupported one, a duplicate, a good one.
    const auto mapping = [this](int n, const QString& type, int ordinal) {
        store.WriteString(QStringLiteral("TypeMappings"),
                          QStringLiteral("Item_%1_DeclaredType").arg(n), type);
        store.WriteInteger(QStringLiteral("TypeMappings"),
                           QStringLiteral("Item_%1_DataType").arg(n), ordinal);
    };
    mapping(0, QStringLiteral("A"), 4000);
    mapping(1, QStringLiteral("B"), int(ftInteger)); // not one a mapping may use
    mapping(2, QStringLiteral("GOOD"), int(ftLargeint));
    mapping(3, QStringLiteral("good"), int(ftString));
    // Count of the built-in mappings, kept for the second part.
    const int defaultCount = DefaultTypeMappings().Count();
    ASSERT_GT(defaultCount, 1);

    Create();
    const TAppSettings& values = window->SettingsArea().Values();
    EXPECT_EQ(values.SQLTabs.size(), MaxSQLTabs);
    EXPECT_EQ(values.CodeCompletionDelay, 2);
    EXPECT_EQ(values.LookAndFeel, 1);
    EXPECT_EQ(values.EvenColor, int(clWindow));
    EXPECT_EQ(values.LastUpdateCheck, 0.0);
    ASSERT_EQ(DefaultTypeMappings().Count(), 1);
    EXPECT_EQ(DefaultTypeMappings().Items(0)->DataType(), ftLargeint);

    // Only the bad rows: the defaults stay.
    DestroyForm(window);
    // Restores the built-in mappings so the second start begins from them again.
    DefaultTypeMappings().Assign(savedMappings);
    // Only rows 0 and 1 are read, and both are bad. With no good row left, the built-in mappings
    // stay.
    store.WriteInteger(QStringLiteral("Persistent"), QStringLiteral("TypeMappingsCount"), 2);
    Create();
    EXPECT_EQ(DefaultTypeMappings().Count(), defaultCount);
}

// 25 entries are stored and 20 are loaded (select 0 to select 19). Adding a two-line entry puts it
// first and pushes select 19 out. The stored value is therefore the new entry, then select 0
// through select 18.
TEST_F(Settings, TheSQLHistoryIsCutToTwentyNewestFirst) {
    QStringList history;
    for (int i = 0; i < 25; ++i)
        history << QStringLiteral("select %1").arg(i);
    store.WriteInteger(QStringLiteral("Persistent"), QStringLiteral("DBCacheCount"), 1);
    store.WriteString(QStringLiteral("Cache"), QStringLiteral("Item_0_Alias"), QStringLiteral("a"));
    store.WriteString(QStringLiteral("Cache"), QStringLiteral("Item_0_SQLHistory"),
                      history.join(C1));
    Create();
    TDBItem* item = window->DBCache().GetItem(QStringLiteral("a"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->SQLHistory().size(), 20);
    // An entry of two lines: character 2 between its lines, character 1 between entries.
    window->DBCache().AddSQL(QStringLiteral("a"), QStringLiteral("select 1\r\nfrom t"));
    ASSERT_TRUE(Close());
    const QString stored = Stored("Cache", QStringLiteral("Item_0_SQLHistory"));
    EXPECT_EQ(stored.split(C1).size(), 20);
    // The new entry's line break is stored as C2, and C1 follows it before select 0.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("select 1") + C2 + QStringLiteral("from t") + C1 +
                                  QStringLiteral("select 0") + C1));
    EXPECT_TRUE(stored.endsWith(C1 + QStringLiteral("select 18")));
}

// The handler collects exceptions raised while the window starts. The missing extension raises one
// error, and the test extension listed after it is still registered, so a new connection can call
// its function. Both entries are stored again on close.
TEST_F(Settings, AutomaticExtensionsApplyInOrderPastAFailingOne) {
    QStringList errors;
    SetApplicationExceptionHandler([&errors](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            errors << QString::fromUtf8(e.what());
        }
    });
    store.WriteInteger(QStringLiteral("AutoExtensions"), QStringLiteral("Count"), 2);
    store.WriteString(QStringLiteral("AutoExtensions"), QStringLiteral("Item_0_FileName"),
                      data.file(QStringLiteral("missing.so")));
    store.WriteString(QStringLiteral("AutoExtensions"), QStringLiteral("Item_0_EntryPoint"),
                      QStringLiteral("sqlite3_missing_init"));
    store.WriteString(QStringLiteral("AutoExtensions"), QStringLiteral("Item_1_FileName"),
                      QStringLiteral(TEST_EXTENSION));
    store.WriteString(QStringLiteral("AutoExtensions"), QStringLiteral("Item_1_EntryPoint"),
                      QStringLiteral("sqlite3_testext_init"));
    Create();
    // Removed right after the start, so later errors are not collected into this list.
    SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(errors.size(), 1);
    {
        TQNSQLiteDatabase database;
        database.SetFileName(QStringLiteral(":memory:"));
        database.Open();
        EXPECT_EQ(database.GetStringValue(QStringLiteral("select testext_answer()")),
                  QStringLiteral("42"));
    }
    ASSERT_TRUE(Close());
    EXPECT_EQ(Stored("AutoExtensions", QStringLiteral("Count")), QStringLiteral("2"));
    EXPECT_EQ(Stored("AutoExtensions", QStringLiteral("Item_1_EntryPoint")),
              QStringLiteral("sqlite3_testext_init"));
    // Clears the automatic extensions this test registered, so later connections in the run do not
    // load them.
    SQLite3Driver->sqlite3_reset_auto_extension();
    SQLite3Driver->sqlite3drv_clear_auto_extensions();
}

} // namespace
