#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPalette>
#include <QSettings>

#include "support/TestSupport.h"
#include "workbench/SettingsStore.h"
#include "workbench/UInitApplication.h"
#include "workbench/USettings.h"
#include "workbench/WorkbenchTestSupport.h"

#include "support/LocaleSupport.h"

#include <clocale>
#include <cstdlib>

#include <sys/stat.h>

namespace {

using workbenchtest::ScopedEnv;
using workbenchtest::WriteFile;

const QChar C1(1);
const QChar C2(2);

TEST(MultiLineValues, EncodeJoinsLinesOfEveryBreakKind) {
    struct Case {
        QString text;
        QString encoded;
    };
    const QList<Case> cases = {
        {QStringLiteral("SELECT 1"), QStringLiteral("SELECT 1")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a") + C1 + QStringLiteral("b")},
        {QStringLiteral("a\nb\rc"), QStringLiteral("a") + C1 + QStringLiteral("b") + C1 + "c"},
        // A final break starts no other line; an empty line inside stays.
        {QStringLiteral("a\r\n"), QStringLiteral("a")},
        {QStringLiteral("a\r\n\r\nb\r\n"), QStringLiteral("a") + C1 + C1 + QStringLiteral("b")},
        {QString(), QString()},
        {QStringLiteral("\r\n"), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeString(c.text), c.encoded) << c.text.toStdString();
}

TEST(MultiLineValues, DecodeGivesLinesEachEndedByCrLf) {
    EXPECT_EQ(DecodeString(QStringLiteral("SELECT 1")), QStringLiteral("SELECT 1"));
    EXPECT_EQ(DecodeString(QStringLiteral("a") + C1 + QStringLiteral("b")),
              QStringLiteral("a\r\nb\r\n"));
    // A delimiter at either end gives an empty first or last line.
    EXPECT_EQ(DecodeString(C1 + QStringLiteral("a") + C1), QStringLiteral("\r\na\r\n\r\n"));
    EXPECT_EQ(DecodeString(QString()), QString());
}

TEST(MultiLineValues, HistoryEntriesNestTheTwoDelimiters) {
    const QStringList history = {QStringLiteral("select 1\r\nfrom t"), QStringLiteral("vacuum")};
    const QString stored = EncodeStrings(history, C1, true);
    EXPECT_EQ(stored, QStringLiteral("select 1") + C2 + QStringLiteral("from t") + C1 +
                          QStringLiteral("vacuum"));
    QStringList back{QStringLiteral("stale")};
    DecodeStrings(back, stored, C1, true);
    EXPECT_EQ(back, QStringList({QStringLiteral("select 1\r\nfrom t\r\n"), "vacuum"}));
    DecodeStrings(back, QString(), C1, true);
    EXPECT_TRUE(back.isEmpty());
}

class EditorTexts : public ::testing::Test {
protected:
    testsupport::TempDir config;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path()};
};

TEST_F(EditorTexts, PlainTextsRoundTripWithOneLineBreak) {
    const QString stored = EncodeEditorText(QStringLiteral("a\r\nb"));
    EXPECT_EQ(stored, QStringLiteral("a") + C1 + QStringLiteral("b"));
    EXPECT_EQ(DecodeEditorText(stored), QStringLiteral("a\r\nb\r\n"));
    EXPECT_EQ(DecodeEditorText(EncodeEditorText(QStringLiteral("SELECT 1\r\n"))),
              QStringLiteral("SELECT 1\r\n"));
    // Blanks and control characters around the value go.
    EXPECT_EQ(DecodeEditorText(QStringLiteral("  SELECT 1\t")), QStringLiteral("SELECT 1\r\n"));
}

TEST_F(EditorTexts, ATextWithADatabaseKeyIsSealedNotRedacted) {
    const QString text = QStringLiteral("attach 'x.db' as x key 'Geheim99';\r\nselect 1");
    const QString stored = EncodeEditorText(text);
    EXPECT_FALSE(stored.contains(QStringLiteral("Geheim99")));
    EXPECT_FALSE(stored.contains(QStringLiteral("attach")));
    EXPECT_EQ(DecodeEditorText(stored), QString(text + QStringLiteral("\r\n")));

    // Another user's key file cannot open it: the text comes back empty, never half-read.
    testsupport::TempDir other;
    ScopedEnv otherXdg("XDG_CONFIG_HOME", other.path());
    EXPECT_EQ(DecodeEditorText(stored), QStringLiteral("\r\n"));
}

TEST_F(EditorTexts, TheUserSettingsFileIsMadePrivateAndStaysSo) {
    const QString fileName = UserSettingsFileName();
    EXPECT_TRUE(fileName.endsWith(QStringLiteral("/Kestrane/Tavrel/3.x.ini")));
    EXPECT_TRUE(fileName.startsWith(config.path()));
    {
        std::unique_ptr<TIniSettingsStore> store = OpenUserSettings();
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(fileName).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "made before anything is written";
        store->WriteString(QStringLiteral("Settings"), QStringLiteral("LibraryFileName"),
                           QStringLiteral("x"));
        ASSERT_TRUE(store->UpdateFile());
    }
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(fileName).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "still after QSettings replaced the file";
    EXPECT_EQ(TIniSettingsStore(fileName).ReadString(QStringLiteral("Settings"),
                                                     QStringLiteral("LibraryFileName"), {}),
              QStringLiteral("x"));
}

TEST(SettingsStoreFile, AHandEditedValueWithACommaReadsAsOneText) {
    testsupport::TempDir dir;
    const QString fileName = dir.file(QStringLiteral("s.ini"));
    WriteFile(fileName, "[Persistent]\nLastDelimiter=,\nLastSQLFile=/a,b/c.sql\n");
    TIniSettingsStore store(fileName);
    EXPECT_EQ(
        store.ReadString(QStringLiteral("Persistent"), QStringLiteral("LastDelimiter"), {}).left(1),
        QStringLiteral(","));
    EXPECT_TRUE(store.ReadString(QStringLiteral("Persistent"), QStringLiteral("LastSQLFile"), {})
                    .startsWith(QStringLiteral("/a,")));
}

TEST(ExecutableIni, ValuesDefaultsAndTheSmallestWindow) {
    testsupport::TempDir dir;
    const QString fileName = dir.file(QStringLiteral("tavrel.ini"));
    TExecutableIni ini = ReadExecutableIni(fileName);
    EXPECT_FALSE(ini.Log);
    EXPECT_FALSE(ini.Thumbnails);
    EXPECT_EQ(ini.DataBufferSize, 512);
    EXPECT_EQ(ini.SmallChange, -1);

    WriteFile(fileName, "[Settings]\nLog=1\nThumbnails=1\nDataBufferSize=20\n"
                        "[RecordEditorScrollbars]\nSmallChange=3\nLargeChange=30\n");
    const QByteArray before = workbenchtest::ReadFile(fileName);
    ini = ReadExecutableIni(fileName);
    EXPECT_TRUE(ini.Log);
    EXPECT_TRUE(ini.Thumbnails);
    EXPECT_EQ(ini.DataBufferSize, 128);
    EXPECT_EQ(ini.SmallChange, 3);
    EXPECT_EQ(ini.LargeChange, 30);
    EXPECT_EQ(workbenchtest::ReadFile(fileName), before) << "the file is only read";

    WriteFile(fileName, "[Settings]\nDataBufferSize=4096\n");
    EXPECT_EQ(ReadExecutableIni(fileName).DataBufferSize, 4096);
}

TEST(SettingColors, PlainAndSystemColours) {
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(1, 2, 3));
    palette.setColor(QPalette::Button, QColor(4, 5, 6));
    EXPECT_EQ(ColorFromSetting(clWindow, palette), QColor(1, 2, 3));
    EXPECT_EQ(ColorFromSetting(clBtnFace, palette), QColor(4, 5, 6));
    // 0x00BBGGRR
    EXPECT_EQ(ColorFromSetting(0x00332211, palette), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(SettingFromColor(QColor(0x11, 0x22, 0x33)), 0x00332211);
    EXPECT_EQ(clWindow, qint32(0xFF000005));
}

TEST(SettingFonts, FiveKeysRoundTrip) {
    testsupport::TempDir dir;
    TIniSettingsStore store(dir.file(QStringLiteral("f.ini")));
    TFontSetting font;
    font.Font = QFont(QStringLiteral("DejaVu Sans"));
    font.Font.setPointSize(13);
    font.Font.setBold(true);
    font.Font.setStrikeOut(true);
    font.Color = 0x00112233;
    font.Charset = 204;
    WriteFont(store, QStringLiteral("Settings"), QStringLiteral("EditorFont"), font);
    EXPECT_EQ(store.ReadInteger(QStringLiteral("Settings"), QStringLiteral("EditorFont.Style"), 0),
              1 | 8);
    TFontSetting back;
    ReadFont(store, QStringLiteral("Settings"), QStringLiteral("EditorFont"), back);
    EXPECT_EQ(back.Font.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(back.Font.pointSize(), 13);
    EXPECT_TRUE(back.Font.bold());
    EXPECT_FALSE(back.Font.italic());
    EXPECT_TRUE(back.Font.strikeOut());
    EXPECT_EQ(back.Color, 0x00112233);
    EXPECT_EQ(back.Charset, 204);

    // A damaged size keeps the font's own; absent keys keep everything.
    store.WriteInteger(QStringLiteral("Settings"), QStringLiteral("EditorFont.Size"), -5);
    ReadFont(store, QStringLiteral("Settings"), QStringLiteral("EditorFont"), back);
    EXPECT_EQ(back.Font.pointSize(), 13);
    TFontSetting untouched = back;
    ReadFont(store, QStringLiteral("Settings"), QStringLiteral("Missing"), untouched);
    EXPECT_EQ(untouched.Font, back.Font);
}

TEST(ClipboardFormats, TheTenNamesMapToMimeTypes) {
    EXPECT_EQ(ClipboardMimeTypeOf(QStringLiteral("CSV")), QStringLiteral("text/csv"));
    EXPECT_EQ(ClipboardMimeTypeOf(QStringLiteral("HTML Format")), QStringLiteral("text/html"));
    EXPECT_EQ(ClipboardMimeTypeOf(QStringLiteral("Kestrane Foreign Key")),
              QStringLiteral("application/x-kestrane-foreign-key"));
    EXPECT_EQ(ClipboardMimeTypeOf(QStringLiteral("csv")), QString());
    QStringList types;
    for (int i = 0; i < ClipboardFormatCount; ++i) {
        const auto format = TClipboardFormat(i);
        EXPECT_EQ(ClipboardMimeTypeOf(ClipboardFormatName(format)), ClipboardMimeType(format));
        types << ClipboardMimeType(format);
    }
    types.removeDuplicates();
    EXPECT_EQ(types.size(), ClipboardFormatCount);
    EXPECT_EQ(ClipboardFormatName(cfCSVBinary), QStringLiteral("CSV BINARY"));
}

TEST(InitApplicationFormats, NumbersAreWrittenAndReadInFixedFormats) {
    const testsupport::ScopedGermanLocale german;
    InitApplication();
    EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral("."));
    EXPECT_EQ(QLocale().toString(1.5), QStringLiteral("1.5"));
    // The C library's numbers too (what Lua and the Excel writer use).
    EXPECT_EQ(std::strtod("1.5", nullptr), 1.5);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 2.5);
    EXPECT_STREQ(buffer, "2.5");
    EXPECT_EQ(FormatSettings().ShortDateFormat, QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(FormatSettings().DecimalSeparator, QChar(u'.'));
}

} // namespace
