/*
 * Loads and saves the application's settings through an ISettingsStore. A static key table ties
 * each section and key name to a TAppSettings member, with its default and allowed range, and
 * generic visitors default, read and write every member in that table. LoadSettings runs a fixed
 * order of steps, each handing its values to the host's areas as it goes: plain values, engine,
 * extensions, quote pair, type mappings, cache and databases, SQL tabs, layout, fonts, files, tree
 * selection, toolbars and printing. Reopened databases may read their schemas after the first
 * paint, so tree steps that need their objects are queued behind those reads. SaveSettings first
 * runs the pending reads, collects the current values from the host, erases the sections it owns,
 * rewrites them and flushes the store.
 */
#include "app/areas/SettingsArea.h"

#include "app/AreaInterfaces.h"
#include "platform/db/DBCommon.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteData.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/Prompter.h"
#include "workbench/SettingsStore.h"
#include "workbench/UColumnsCache.h"
#include "workbench/UDBCache.h"
#include "workbench/UFeatures.h"
#include "workbench/UGlobalData.h"
#include "workbench/UTools.h"
#include "workbench/widgets/UXGuide.h"

#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <cmath>

namespace {

// Section and key names in the tables are plain ASCII literals, so a Latin-1 conversion is enough.
QString S(const char* text) {
    return QString::fromLatin1(text);
}

// Keys of a stored list whose length is kept under a separate count key: Item(2, "Alias") gives
// "Item_2_Alias".
QString Item(int n, const char* field) {
    return QStringLiteral("Item_%1_%2").arg(n).arg(QLatin1String(field));
}

// The n-th open database's keys: DBKey(0, "FileName") gives "DB_0_FileName".
QString DBKey(int n, const char* field) {
    return QStringLiteral("DB_%1_%2").arg(n).arg(QLatin1String(field));
}

// The m-th attached database of the n-th open one: AttachedKey(1, 0, "DatabaseName") gives
// "DB_1_0_DatabaseName".
QString AttachedKey(int n, int m, const char* field) {
    return QStringLiteral("DB_%1_%2_%3").arg(n).arg(m).arg(QLatin1String(field));
}

// The m-th extension loaded into the n-th open database: ExtensionKey(1, 2, "FileName") gives
// "Extension_1_2_FileName".
QString ExtensionKey(int n, int m, const char* field) {
    return QStringLiteral("Extension_%1_%2_%3").arg(n).arg(m).arg(QLatin1String(field));
}

// A stored count: negative counts nothing, a huge one is cut.
int ReadCount(ISettingsStore& store, const QString& section, const QString& key, int max) {
    // A missing key reads as 0, so nothing is loaded. The upper bound also caps how many times the
    // callers' loops run.
    return std::clamp(store.ReadInteger(section, key, 0), 0, max);
}

// A colour setting: a plain colour or one of the system colours.
bool ValidColor(int value) {
    // The top byte decides. Zero means a plain colour held in the low 24 bits. All ones marks a
    // system colour, whose index in the low 24 bits must be at most 30. Any other top byte fails.
    // For example, 0x00FF8000 and 0xFF000005 pass, while 0xFF00001F and 0x01000000 fail, and
    // ReadPlainValues then falls back to the table's default.
    const quint32 v = quint32(value);
    return (v & 0xFF000000u) == 0 || ((v & 0xFF000000u) == 0xFF000000u && (v & 0xFFFFFFu) <= 30);
}

// Separator between recent database entries on save; loading splits on CR LF, LF or a lone CR.
const QString CRLF = QStringLiteral("\r\n");

// A section's keys and values as stored, for sections whose area does not exist yet.
QList<std::pair<QString, QString>> RawSection(ISettingsStore& store, const QString& section) {
    // Copies the values in the order ReadSection lists the keys. LoadSettings keeps the databases
    // section this way so that SaveDatabases can write it back unchanged.
    QList<std::pair<QString, QString>> values;
    for (const QString& key : store.ReadSection(section))
        values.append({key, store.ReadString(section, key, QString())});
    return values;
}

// Runs a step of the tree once the reopened databases have read their schemas (at once when
// none wait).
template <class Step>
void AfterSchemaReads(Step step) {
    // With global data, the meta list holds the step until its deferred schema refreshes have run.
    // Without it, no read can be pending and the step runs here, synchronously.
    if (HasGlobalData())
        GlobalData().MetaList().AfterDeferredRefreshes(std::move(step));
    else
        step();
}

} // namespace

// --- the constants table ---

const QList<TSettingKey>& SettingKeys() {
    using A = TAppSettings;
    // Each entry gives a section, a key, a pointer to a TAppSettings member and a default; integer
    // entries may add a min, a max and a colour flag. The list is built once and shared by the
    // constructor, ReadPlainValues and WritePlainValues, so a new setting needs only an entry here
    // to be defaulted, read and written. Some ranges follow other code: SQLPage stops at
    // MaxSQLTabs - 1, and TextSizeLimit_v2 counts mebibytes, as TextSizeLimitBytes shows.
    static const QList<TSettingKey> keys = {
        // Settings
        {SectionSettings, "SingleInstance", &A::SingleInstance, false},
        {SectionSettings, "LibraryFileName", &A::LibraryFileName, SQLITE_INTERNAL_LIB},
        {SectionSettings, "RememberEncryptionKeys", &A::RememberEncryptionKeys, false},
        {SectionSettings, "Unicode", &A::Unicode, true},
        {SectionSettings, "AlternateBackColor", &A::AlternateBackColor, true},
        {SectionSettings, "EvenColor", &A::EvenColor, int(clWindow), INT_MIN, INT_MAX, true},
        {SectionSettings, "OddColor", &A::OddColor, int(clBtnFace), INT_MIN, INT_MAX, true},
        {SectionSettings, "ShowImages", &A::ShowImages, true},
        {SectionSettings, "ShowCellHints", &A::ShowCellHints, false},
        {SectionSettings, "ShowRecordNumbers", &A::ShowRecordNumbers, true},
        {SectionSettings, "ShowRowID", &A::ShowRowID, false},
        {SectionSettings, "AutoRefreshData", &A::AutoRefreshData, true},
        {SectionSettings, "CellAutoHeight", &A::CellAutoHeight, true},
        {SectionSettings, "ResultsAsText", &A::ResultsAsText, false},
        {SectionSettings, "ConfirmDragDropObjects", &A::ConfirmDragDropObjects, true},
        {SectionSettings, "ConfirmCopyPasteObjects", &A::ConfirmCopyPasteObjects, true},
        {SectionSettings, "ConfirmCopyPasteProperties", &A::ConfirmCopyPasteProperties, true},
        {SectionSettings, "CellSelect", &A::CellSelect, false},
        {SectionSettings, "ThumbTracking", &A::ThumbTracking, true},
        {SectionSettings, "TextSizeLimit_v2", &A::TextSizeLimit, 1, 1, 2047},
        {SectionSettings, "TextEditorWordWrap", &A::TextEditorWordWrap, false},
        {SectionSettings, "EditorWordWrap", &A::EditorWordWrap, false},
        {SectionSettings, "EditorTabWidth", &A::EditorTabWidth, 2, 1, 64},
        {SectionSettings, "CodeCompletion", &A::CodeCompletion, true},
        {SectionSettings, "AutoInvoke", &A::AutoInvoke, true},
        {SectionSettings, "CodeTemplateCompletion", &A::CodeTemplateCompletion, true},
        {SectionSettings, "CodeCompletionDelay", &A::CodeCompletionDelay, 2, 0, 3},
        // Layout
        {SectionLayout, "SQLPage", &A::SQLPage, {}, 0, MaxSQLTabs - 1},
        {SectionLayout, "DBTree.Width", &A::DBTreeWidth, {}, 0, 100000},
        {SectionLayout, "SelectedPage", &A::SelectedPage, {}, 0, 9},
        {SectionLayout, "TableDesignPage", &A::TableDesignPage, {}, 0, 100},
        {SectionLayout, "ViewDesignPage", &A::ViewDesignPage, {}, 0, 100},
        {SectionLayout, "ScriptingPage", &A::ScriptingPage, {}, 0, 100},
        {SectionLayout, "ScriptPanelHeight", &A::ScriptPanelHeight, {}, 0, 100000},
        {SectionLayout, "IndexSplitterPos", &A::IndexSplitterPos, {}, 0, 100000},
        {SectionLayout, "DatabasesSplitterPos", &A::DatabasesSplitterPos, {}, 0, 100000},
        {SectionLayout, "TableTriggerSplitterPos", &A::TableTriggerSplitterPos, {}, 0, 100000},
        {SectionLayout, "ViewTriggerSplitterPos", &A::ViewTriggerSplitterPos, {}, 0, 100000},
        {SectionLayout, "LookAndFeel", &A::LookAndFeel, 1, 0, 4},
        {SectionLayout, "Skin", &A::Skin, QStringLiteral("iMaginary")},
        {SectionLayout, "Monitor", &A::Monitor, 0, 0, 1000},
        {SectionLayout, "ToolbarVisible", &A::ToolbarVisible, true},
        {SectionLayout, "UseLargeIcons", &A::UseLargeIcons, false},
        {SectionLayout, "FilterRowsVisible", &A::FilterRowsVisible, true},
        // Persistent
        {SectionPersistent, "ShowRecordCounts", &A::ShowRecordCounts, false},
        {SectionPersistent, "LastExtensionDirectory", &A::LastExtensionDirectory, {}},
        {SectionPersistent, "LastDelimiter", &A::LastDelimiter, QStringLiteral(",")},
        {SectionPersistent, "ScriptLanguageID", &A::ScriptLanguageID, {}, 0, 100},
        {SectionPersistent, "LastOptionsPage", &A::LastOptionsPage, 0, 0, 100},
        {SectionPersistent, "CurrentAlias", &A::CurrentAlias, {}},
        {SectionPersistent, "CurrentObject", &A::CurrentObject, {}},
        {SectionPersistent, "RememberOpenDatabases", &A::RememberOpenDatabases, true},
        {SectionPersistent, "RecordEditorOnDblClick", &A::RecordEditorOnDblClick, true},
        {SectionPersistent, "CheckUpdatesOption", &A::CheckUpdatesOption, 1, 0, 1},
        {SectionPersistent, "CheckUpdatesDays", &A::CheckUpdatesDays, 14, 0, 3650},
        {SectionPersistent, "UpdateServer", &A::UpdateServer, {}},
        {SectionPersistent, "SupportEmail", &A::SupportEmail, {}},
        {SectionPersistent, "LastEncoding", &A::LastEncoding, QStringLiteral("UTF-8")},
        {SectionPersistent, "DDLCompareLeftDB", &A::DDLCompareLeftDB, {}},
        {SectionPersistent, "DDLCompareRightDB", &A::DDLCompareRightDB, {}},
    };
    // The reference stays valid for the whole run because the list is a function-local static.
    return keys;
}

// Each member named in the key table starts at that entry's default, before any store is read.
TAppSettings::TAppSettings() {
    for (const TSettingKey& key : SettingKeys()) {
        std::visit(
            [this, &key](auto field) {
                using T = std::decay_t<decltype(this->*field)>;
                // A default that holds another alternative than the member's type, such as the {}
                // entries, yields false, 0 or an empty string. Members of any other type are not
                // touched here and keep their own initialisers.
                if constexpr (std::is_same_v<T, bool>)
                    this->*field =
                        std::holds_alternative<bool>(key.Default) && std::get<bool>(key.Default);
                else if constexpr (std::is_same_v<T, int>)
                    this->*field =
                        std::holds_alternative<int>(key.Default) ? std::get<int>(key.Default) : 0;
                else if constexpr (std::is_same_v<T, QString>)
                    this->*field = std::holds_alternative<QString>(key.Default)
                                       ? std::get<QString>(key.Default)
                                       : QString();
            },
            key.Field);
    }
}

// --- small rules ---

qint64 TextSizeLimitBytes(const TAppSettings& settings) {
    // The setting counts mebibytes: the default 1 gives 1048576 bytes. The cast makes the
    // multiplication 64-bit, so the full allowed range of 1 to 2047 is computed without int
    // arithmetic.
    return qint64(settings.TextSizeLimit) * 1024 * 1024;
}

// Only "[]" or a pair of double quotes is accepted. The fallback comes from the boolean
// QuoteWithBrackets key, which defaults to true and so to brackets. A stored pair of single quotes
// maps to brackets, and any other stored text gives the fallback. For example, QuoteChars "``"
// with QuoteWithBrackets false yields a pair of double quotes.
QString StoredQuoteChars(ISettingsStore& store) {
    const QString section = S(SectionSettings);
    const QString brackets = QStringLiteral("[]");
    const QString doubleQuotes = QStringLiteral("\"\"");
    const QString fallback = store.ReadBool(section, QStringLiteral("QuoteWithBrackets"), true)
                                 ? brackets
                                 : doubleQuotes;
    const QString stored = store.ReadString(section, QStringLiteral("QuoteChars"), fallback);
    if (stored == QStringLiteral("''"))
        return brackets;
    return stored == brackets || stored == doubleQuotes ? stored : fallback;
}

// Splits only at the last forward slash. "/data/a.db" gives "/data", "/a.db" gives "/", and "a.db"
// gives an empty string. A path that uses only backslashes also gives an empty string, which
// LoadFilesAndFolders takes as "no folder".
QString FileFolder(const QString& fileName) {
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : fileName.left(slash);
}

// --- plain values ---

void TSettingsArea::ReadPlainValues(ISettingsStore& store) {
    // Every read uses the member's current value as its fallback, so a missing key keeps the
    // constructor's default or whatever an earlier load put there.
    for (const TSettingKey& key : SettingKeys()) {
        const QString section = S(key.Section);
        const QString name = S(key.Key);
        std::visit(
            [&](auto field) {
                auto& value = FValues.*field;
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, bool>) {
                    value = store.ReadBool(section, name, value);
                } else if constexpr (std::is_same_v<T, int>) {
                    // An integer outside [Min, Max], or a colour that fails ValidColor, falls back
                    // to the table's default, not to the current value. For example, a stored
                    // EditorTabWidth of 0 becomes 2.
                    const int read = store.ReadInteger(section, name, value);
                    const bool valid =
                        key.IsColor ? ValidColor(read) : read >= key.Min && read <= key.Max;
                    if (valid)
                        value = read;
                    else if (std::holds_alternative<int>(key.Default))
                        value = std::get<int>(key.Default);
                } else if constexpr (std::is_same_v<T, QString>) {
                    value = store.ReadString(section, name, value);
                } else {
                    // The remaining member kind is read as text so that a missing or non-numeric
                    // key can be told apart from a number. Only a parsed value inside [Min, Max]
                    // is taken; anything else leaves the member as it was.
                    bool ok = false;
                    const int read =
                        store.ReadString(section, name, QString()).trimmed().toInt(&ok);
                    if (ok && read >= key.Min && read <= key.Max)
                        value = read;
                }
            },
            key.Field);
    }
}

// Writes every table entry. SaveSettings erases the owning sections first, so any key not written
// here is gone afterwards.
void TSettingsArea::WritePlainValues(ISettingsStore& store) const {
    for (const TSettingKey& key : SettingKeys()) {
        const QString section = S(key.Section);
        const QString name = S(key.Key);
        std::visit(
            [&](auto field) {
                const auto& value = FValues.*field;
                using T = std::decay_t<decltype(value)>;
                // A member of the remaining kind is written only when it holds a value, so no key
                // is left for it and the next load keeps its prior value.
                if constexpr (std::is_same_v<T, bool>)
                    store.WriteBool(section, name, value);
                else if constexpr (std::is_same_v<T, int>)
                    store.WriteInteger(section, name, value);
                else if constexpr (std::is_same_v<T, QString>)
                    store.WriteString(section, name, value);
                else if (value)
                    store.WriteInteger(section, name, *value);
            },
            key.Field);
    }
}

// --- loading ---

void TSettingsArea::LoadEngine() {
    // An empty library name means the built-in engine. Only an external name is checked as a file;
    // the built-in name is never looked up on disk.
    IPrompter& prompter = FHost.Prompter();
    QString name =
        FValues.LibraryFileName.isEmpty() ? SQLITE_INTERNAL_LIB : FValues.LibraryFileName;
    // A missing external file is reported and replaced by the built-in name before any load is
    // tried.
    if (name != SQLITE_INTERNAL_LIB && !QFileInfo(name).isFile()) {
        prompter.MessageDlg(QStringLiteral("SQLite library not found: ") +
                                QFileInfo(name).fileName(),
                            mtError, mbOK);
        name = SQLITE_INTERNAL_LIB;
    }
    bool loaded = false;
    // An exception from the loader counts as a failed load, just like a false result.
    try {
        loaded = SQLite3Driver->sqlite3drv_load_library(name);
    } catch (...) {
        loaded = false;
    }
    // Only an external library gets a second try, with the built-in one after a message. A failed
    // built-in load has nothing to fall back to.
    if (!loaded && name != SQLITE_INTERNAL_LIB) {
        prompter.MessageDlg(QStringLiteral("Could not load SQLite library: ") + name, mtError,
                            mbOK);
        name = SQLITE_INTERNAL_LIB;
        SQLite3Driver->sqlite3drv_load_library(name);
    }
    // The name actually tried last is kept, so the next save stores the built-in name instead of a
    // library that failed.
    FValues.LibraryFileName = name;
}

void TSettingsArea::ApplyAutoExtensions() {
    // The entry points pair with the files by index; value(i) gives an empty entry point where
    // that list is shorter.
    const QStringList& files = FHost.AutoExtensions();
    const QStringList& entryPoints = FHost.AutoEntryPoints();
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Each extension's failure is handled on its own, so the later ones are still registered.
        try {
            SQLite3Driver->sqlite3drv_auto_load_extension(files[i], entryPoints.value(i));
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    }
}

// Rows are checked in stored order. A row is skipped if its declared type is empty, if its ordinal
// is outside ftUnknown..ftSingle (a missing key reads as -1), if its type is unsupported, or if
// its declared type repeats an earlier row's (the first one wins).
void TSettingsArea::LoadTypeMappings(ISettingsStore& store) {
    const QString section = S(SectionTypeMappings);
    const int count =
        ReadCount(store, S(SectionPersistent), QStringLiteral("TypeMappingsCount"), MaxStoredItems);
    TQNTypeMappings stored;
    for (int n = 0; n < count; ++n) {
        const QString declared =
            store.ReadString(section, Item(n, "DeclaredType"), QString()).trimmed();
        const int ordinal = store.ReadInteger(section, Item(n, "DataType"), -1);
        // A row the table cannot hold is left out.
        if (declared.isEmpty() || ordinal < int(ftUnknown) || ordinal > int(ftSingle))
            continue;
        const auto type = TFieldType(ordinal);
        if (!TQNTypeMappings::SupportedDataTypes().contains(type) ||
            stored.FindDeclaredType(declared) != nullptr)
            continue;
        stored.AddTypeMapping(declared, type);
    }
    // The built-in mappings are replaced only if at least one stored row survived, so an empty or
    // fully invalid section keeps the defaults.
    if (stored.Count() > 0)
        DefaultTypeMappings().Assign(stored);
}

// Each stored row with a non-empty alias becomes a new cache item; rows without an alias are
// skipped and leave no item.
void TSettingsArea::LoadCache(ISettingsStore& store) {
    const QString section = S(SectionCache);
    TDBCache& cache = FHost.DBCache();
    const int count =
        ReadCount(store, S(SectionPersistent), QStringLiteral("DBCacheCount"), MaxStoredItems);
    for (int n = 0; n < count; ++n) {
        const QString alias = store.ReadString(section, Item(n, "Alias"), QString());
        if (alias.isEmpty())
            continue;
        TDBItem* item = cache.NewItem(alias);
        item->SetValue(DecodeString(store.ReadString(section, Item(n, "Value"), QString())));
        QStringList history;
        // History entries are separated by QChar(1) in the stored string and decoded back into a
        // list.
        DecodeStrings(history, store.ReadString(section, Item(n, "SQLHistory"), QString()),
                      QChar(1), true);
        // Newest first: the oldest entries go.
        item->SQLHistory() = history.mid(0, TDBItem::MaxHistory);
    }
}

// Keys are "Category/Name" in the features section. The feature's current Enabled value is the
// fallback, so a feature missing from the store keeps its state.
void TSettingsArea::LoadFeatures(ISettingsStore& store) {
    TFeatureList& features = FHost.Features();
    for (int i = 0; i < features.Count(); ++i) {
        TFeature* feature = features.Items(i);
        feature->Enabled =
            store.ReadBool(S(SectionFeatures), feature->Category + QLatin1Char('/') + feature->Name,
                           feature->Enabled);
    }
}

void TSettingsArea::LoadSQLTabs(ISettingsStore& store) {
    const QString layout = S(SectionLayout);
    const QString persistent = S(SectionPersistent);
    // The current tab count is the fallback, and the clamp keeps at least one tab and never more
    // than MaxSQLTabs. The loop below grows the list to that count and resize shrinks it.
    const int count = std::clamp(
        store.ReadInteger(layout, QStringLiteral("SQLTabCount"), int(FValues.SQLTabs.size())), 1,
        MaxSQLTabs);
    while (FValues.SQLTabs.size() < count)
        FValues.SQLTabs.append(TSQLTabSettings());
    FValues.SQLTabs.resize(count);
    // The older single-tab key fills tab 0 first. A stored "LastSQL_0", read in the loop below,
    // then overrides it.
    const QString older = QStringLiteral("LastSQL");
    if (store.ValueExists(persistent, older))
        FValues.SQLTabs[0].Text = DecodeEditorText(store.ReadString(persistent, older, QString()));
    for (int n = 0; n < count; ++n) {
        TSQLTabSettings& tab = FValues.SQLTabs[n];
        bool ok = false;
        // The height is read as text so that a missing or non-numeric key leaves PanelHeight as it
        // was. A negative number is also rejected.
        const int height =
            store.ReadString(layout, QStringLiteral("SQLPanelHeight_%1").arg(n), QString())
                .trimmed()
                .toInt(&ok);
        if (ok && height >= 0)
            tab.PanelHeight = height;
        const QString key = QStringLiteral("LastSQL_%1").arg(n);
        // A tab's text is replaced only when its key exists, so an unstored tab keeps its current
        // text.
        if (store.ValueExists(persistent, key))
            tab.Text = DecodeEditorText(store.ReadString(persistent, key, QString()));
    }
}

// The fallback editor font is the system's fixed-pitch face at 10 points.
void TSettingsArea::SetDefaultFixedFont() {
    QFont font = SystemFixedPitchFont();
    font.setPointSize(10);
    FValues.EditorFont.Font = font;
}

void TSettingsArea::LoadFonts(ISettingsStore& store) {
    const QString section = S(SectionSettings);
    ReadFont(store, section, QStringLiteral("DefaultFont"), FValues.DefaultFont);
    // The older key first; a face that is not fixed-pitch there gives way to the default.
    // Without a stored face the default's stays, which was chosen for its pitch: resolving
    // it again would only cost a font look-up.
    ReadFont(store, section, QStringLiteral("FixedFont"), FValues.EditorFont);
    if (store.ValueExists(section, QStringLiteral("FixedFont.Name")) &&
        !ResolvesToFixedPitch(FValues.EditorFont.Font))
        SetDefaultFixedFont();
    // EditorFont is read after FixedFont into the same value, so wherever both are stored the
    // newer key's values win.
    ReadFont(store, section, QStringLiteral("EditorFont"), FValues.EditorFont);
}

// Each pair of keys holds a last file and a last directory. The folder is taken from the file's
// path when it has one, so the stored directory is used only when the file yields none. For
// example, a last file of "/data/a.csv" gives "/data" whatever directory was stored.
void TSettingsArea::LoadFilesAndFolders(ISettingsStore& store) {
    const QString section = S(SectionPersistent);
    for (std::size_t i = 0; i < LastFileKeys.size(); ++i) {
        FValues.LastFiles[i] =
            store.ReadString(section, S(LastFileKeys[i].first), FValues.LastFiles[i]);
        QString folder = FileFolder(FValues.LastFiles[i]);
        if (folder.isEmpty())
            folder =
                store.ReadString(section, S(LastFileKeys[i].second), FValues.LastDirectories[i]);
        FValues.LastDirectories[i] = folder;
    }
    const QString databases = store.ReadString(section, QStringLiteral("LastDatabaseDirectory"),
                                               FValues.LastDatabaseDirectory);
    // An empty value, a lone backslash or a path that is not an existing directory falls back to
    // UserDataPath().
    FValues.LastDatabaseDirectory =
        databases.isEmpty() || databases == QStringLiteral("\\") || !QFileInfo(databases).isDir()
            ? UserDataPath()
            : databases;
}

// Plain values come first because later steps depend on them: ShowRecordCounts, LibraryFileName,
// RememberEncryptionKeys and RememberOpenDatabases. The engine is loaded before any extension is
// registered or any database is opened.
void TSettingsArea::LoadSettings() {
    ISettingsStore& store = FHost.Store();
    TAreaLinks& links = FHost.Links();
    const QString persistent = S(SectionPersistent);
    ReadPlainValues(store);
    // A connection string may hold a password: it is kept sealed, like the keys.
    FValues.LastADOConnection =
        Decrypt(store.ReadString(persistent, QStringLiteral("LastADOConnection"), QString()));
    // 1. record counts in the tree, single instance (read above)
    if (TQNDBTree* tree = FHost.DatabaseTree())
        tree->SetShowRecordCounts(FValues.ShowRecordCounts);
    // 2. the engine
    LoadEngine();
    // 3. the default key
    if (FValues.RememberEncryptionKeys)
        FValues.DefaultKey =
            Decrypt(store.ReadString(persistent, QStringLiteral("DefaultKey"), QString()));
    // 4. automatic extensions
    const QString autoSection = S(SectionAutoExtensions);
    // The file names and entry points are appended to the host's two lists at the same index,
    // keeping them parallel for ApplyAutoExtensions and for saving.
    const int autoCount = ReadCount(store, autoSection, QStringLiteral("Count"), MaxStoredItems);
    for (int n = 0; n < autoCount; ++n) {
        FHost.AutoExtensions() << store.ReadString(autoSection, Item(n, "FileName"), QString());
        FHost.AutoEntryPoints() << store.ReadString(autoSection, Item(n, "EntryPoint"), QString());
    }
    // The extensions are registered before step 8 opens the remembered databases.
    ApplyAutoExtensions();
    // 5. the designers' data module initialises itself (its area)
    // 6. Unicode (read above; connections opened from now take it) and the quote pair
    FValues.QuoteChars = StoredQuoteChars(store);
    // The quote pair is set for the whole program before the type mappings and databases are
    // loaded.
    SetQuotes(FValues.QuoteChars);
    // 7. type mappings
    LoadTypeMappings(store);
    // 8. caches and databases
    if (FValues.RememberOpenDatabases) {
        // With RememberOpenDatabases off, neither the cache nor the databases are loaded.
        LoadCache(store);
        LoadDatabases(store);
    }
    // 9. feature switches
    LoadFeatures(store);
    // 10.
    FHost.SplashStatus(QStringLiteral("Applying settings..."), 80);
    // 11. SQL tabs
    LoadSQLTabs(store);
    // 12. page indexes, tree width, splitters, look and feel, toolbar and filter rows
    FHost.ApplyLayout(FValues);
    // 13. grid, editor and completion values (read above; their areas take them)
    links.ResultGrids->ApplyGridSettings();
    // QChar(3) serves as a sentinel default. If the read returns exactly that, the key was absent
    // and the current templates stay; an empty stored value still replaces them.
    const QString templates =
        store.ReadString(S(SectionSettings), QStringLiteral("CodeTemplates"), QString(QChar(3)));
    if (templates != QString(QChar(3)))
        FValues.CodeTemplates = DecodeString(templates);
    // 14. fonts
    LoadFonts(store);
    // 15. the script editor
    if (store.ValueExists(persistent, QStringLiteral("LastScript")))
        FValues.LastScript =
            DecodeEditorText(store.ReadString(persistent, QStringLiteral("LastScript"), QString()));
    // 16. files and folders
    LoadFilesAndFolders(store);
    // 17. the other values (read above)
    if (FValues.LastDelimiter.isEmpty())
        FValues.LastDelimiter = QStringLiteral(",");
    // Only the first character is kept as the delimiter; an empty one was reset to a comma just
    // above.
    FValues.LastDelimiter = FValues.LastDelimiter.left(1);
    bool ok = false;
    const double lastCheck =
        store.ReadString(persistent, QStringLiteral("LastUpdateCheck"), QStringLiteral("0"))
            .trimmed()
            .toDouble(&ok);
    // The timestamp is stored as text. A non-numeric value, an infinity or a NaN gives 0.
    FValues.LastUpdateCheck = ok && std::isfinite(lastCheck) ? lastCheck : 0;
    // 18. the selected object: its database at once, the object once the reopened databases
    // list their objects, unless something has chosen another node by then
    if (TQNDBTree* tree = FHost.DatabaseTree()) {
        // The database is selected at once. The object is only selected after the deferred schema
        // reads, once it exists in the tree.
        if (!FValues.CurrentAlias.isEmpty()) {
            tree->SelectDatabase(FValues.CurrentAlias);
            if (!FValues.CurrentObject.isEmpty())
                AfterSchemaReads([tree = QPointer<TQNDBTree>(tree), alias = FValues.CurrentAlias,
                                  object = FValues.CurrentObject, moves = tree->CurrentMoves()] {
                    if (tree && tree->CurrentMoves() == moves)
                        tree->SelectObject(alias, object);
                });
        }
        // Then the view scrolls as it does when its objects are there before it is shown: the
        // node selected last while the window was made (here or from the command line) to the
        // top, where the view's first, small size put it, and the current node into sight.
        if (HasGlobalData() && GlobalData().MetaList().HasDeferredRefreshes())
            AfterSchemaReads([tree = QPointer<TQNDBTree>(tree)] {
                // The tree may be gone by the time the schemas are read.
                if (!tree)
                    return;
                if (tree->LastSelected().isValid())
                    tree->scrollTo(tree->LastSelected(), QAbstractItemView::PositionAtTop);
                if (tree->currentIndex().isValid())
                    tree->scrollTo(tree->currentIndex());
            });
    }
    // 19. recent databases
    const QString recent = store.ReadString(persistent, QStringLiteral("RecentDatabases"),
                                            FValues.RecentDatabases.join(CRLF));
    QStringList files;
    for (const QString& line : recent.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        if (!line.trimmed().isEmpty() && files.size() < MaxRecentDatabases)
            files << line;
    FValues.RecentDatabases = files;
    // 20. fonts to every control
    FHost.ApplyFonts(FValues);
    // 21. skin, alternate colours, toolbars (each bar's values as far as stored)
    for (std::size_t i = 0; i < ToolbarNames.size(); ++i) {
        // Only properties that were stored overwrite a bar's layout. Row must be within 0..100 and
        // Left within ±100000; anything else leaves that value unchanged.
        TToolbarLayout& bar = FValues.Toolbars[i];
        const QString name = S(ToolbarNames[i]);
        const QString layout = S(SectionLayout);
        if (store.ValueExists(layout, name + QStringLiteral(".Visible")))
            bar.Visible = store.ReadBool(layout, name + QStringLiteral(".Visible"), true);
        bool ok = false;
        const int row =
            store.ReadString(layout, name + QStringLiteral(".Row"), {}).trimmed().toInt(&ok);
        if (ok && row >= 0 && row <= 100)
            bar.Row = row;
        const int left =
            store.ReadString(layout, name + QStringLiteral(".Left"), {}).trimmed().toInt(&ok);
        if (ok && left >= -100000 && left <= 100000)
            bar.Left = left;
    }
    // The look is applied after the toolbar values are read, so it gets them.
    FHost.ApplyLook(FValues);
    // 22. visible columns
    ColumnsCache().LoadFromIniFile(store, S(SectionColumns));
    // 23. printing, as stored
    for (std::size_t i = 0; i < PrintingKeys.size(); ++i) {
        // PrintingStored records which keys were present, so SaveSettings writes back only those
        // and leaves the rest unstored.
        FValues.PrintingStored[i] = store.ValueExists(S(SectionPrinting), S(PrintingKeys[i]));
        FValues.Printing[i] = store.ReadString(S(SectionPrinting), S(PrintingKeys[i]), QString());
    }
    // The databases section passes through while no area opens databases.
    if (!links.Databases.Connected()) {
        // With no area to open databases, the databases section and its count are kept verbatim,
        // so saving does not erase them.
        FStoredDatabases = RawSection(store, S(SectionDB));
        FStoredDatabaseCount = store.ReadInteger(persistent, QStringLiteral("DBCount"), 0);
    }
}

// Databases are opened in stored order. A failure at any step leaves that database out and the
// next one is still tried.
void TSettingsArea::LoadDatabases(ISettingsStore& store) {
    const QString section = S(SectionDB);
    TAreaLinks& links = FHost.Links();
    const int count =
        ReadCount(store, S(SectionPersistent), QStringLiteral("DBCount"), MaxStoredItems);
    // The schemas of the reopened databases are read right after the window's first paint
    // (RunDeferredRefreshes): the tree lists the databases at once, their objects then, and
    // the tree's steps below wait for them.
    const bool defer =
        count > 0 && HasGlobalData() && links.Databases->ReadSchemasAfterFirstPaint();
    // Deferral is switched on only around this loop. Each iteration catches every exception, so
    // the switch is always turned off again afterwards.
    if (defer)
        GlobalData().MetaList().SetDeferRefreshes(true);
    for (int n = 0; n < count; ++n) {
        try {
            const QString fileName = store.ReadString(section, DBKey(n, "FileName"), QString());
            const QString alias = store.ReadString(section, DBKey(n, "AliasName"), QString());
            const QString encoding = store.ReadString(section, DBKey(n, "Encoding"), QString());
            const QString sealedKey = store.ReadString(section, DBKey(n, "Key"), QString());
            // An empty stored key means no key; Decrypt is called only on a non-empty value.
            const QString key = sealedKey.isEmpty() ? QString() : Decrypt(sealedKey);
            // Progress runs from 0 up to below 60: with 3 databases it shows 0, 20 and 40.
            FHost.SplashStatus(QStringLiteral("Opening database %1...").arg(alias), n * 60 / count);
            TQNSQLiteDatabase* database =
                links.Databases->OpenDatabase(fileName, alias, encoding, key);
            // A database that failed to open is skipped together with its attachments and
            // extensions.
            if (!database)
                continue;
            // The count is clamped to MaxAttachedDatabases. Rows missing a name or a file are
            // skipped, and each attach failure is ignored on its own.
            const int attached = std::clamp(store.ReadInteger(section, DBKey(n, "DBCount"), 0), 0,
                                            MaxAttachedDatabases);
            for (int m = 0; m < attached; ++m) {
                const QString name =
                    store.ReadString(section, AttachedKey(n, m, "DatabaseName"), QString());
                const QString file =
                    store.ReadString(section, AttachedKey(n, m, "FileName"), QString());
                if (name.isEmpty() || file.isEmpty())
                    continue;
                try {
                    // The stored name is the engine's: a raw name.
                    database->Attach(file, QuoteRawIdentifier(name));
                } catch (...) {
                }
            }
            // Extensions follow the same rules: rows without a file are skipped, an empty entry
            // point is passed on as it is, and one failure does not stop the rest.
            const int extensions =
                ReadCount(store, section, DBKey(n, "ExtensionCount"), MaxStoredItems);
            for (int m = 0; m < extensions; ++m) {
                const QString file =
                    store.ReadString(section, ExtensionKey(n, m, "FileName"), QString());
                const QString entryPoint =
                    store.ReadString(section, ExtensionKey(n, m, "EntryPoint"), QString());
                if (file.isEmpty())
                    continue;
                try {
                    database->LoadExtension(file, entryPoint);
                } catch (...) {
                }
            }
            // Metadata is refreshed when a count of attachments was stored, whether or not each
            // one attached.
            if (attached > 0)
                links.Databases->RefreshMetadata(database->AliasName());
            // Only for a database that is still open then: one whose deferred schema check
            // failed counts as one that did not open.
            if (TQNDBTree* tree = FHost.DatabaseTree())
                AfterSchemaReads([tree = QPointer<TQNDBTree>(tree), alias = database->AliasName(),
                                  connection = QPointer<TQNSQLiteDatabase>(database),
                                  expanded = store.ReadBool(section, DBKey(n, "Expanded"), true)] {
                    // The expansion state read at load time (default true) is applied once the
                    // schemas have been read.
                    if (tree && connection && connection->Connected())
                        tree->SetExpanded(alias, expanded);
                });
        } catch (...) {
            // this database is left out; the next one is tried
        }
    }
    if (defer)
        GlobalData().MetaList().SetDeferRefreshes(false);
}

// --- saving ---

void TSettingsArea::SaveDatabases(ISettingsStore& store) {
    // Databases are written as a dense list numbered from 0, followed by their count.
    const QString section = S(SectionDB);
    const QString persistent = S(SectionPersistent);
    TAreaLinks& links = FHost.Links();
    // Stale entries would keep keys that are no longer to be remembered.
    store.EraseSection(section);
    // The section read raw at load is written back together with its stored count.
    if (!links.Databases.Connected()) {
        for (const auto& [key, value] : std::as_const(FStoredDatabases))
            store.WriteString(section, key, value);
        store.WriteInteger(persistent, QStringLiteral("DBCount"), FStoredDatabaseCount);
        return;
    }
    const QList<TQNSQLiteDatabase*> databases = links.Databases->OpenDatabases();
    TQNDBTree* tree = FHost.DatabaseTree();
    // n counts only the databases actually written, so skipped null entries leave no gap in the
    // indexes.
    int n = 0;
    for (TQNSQLiteDatabase* database : databases) {
        if (!database)
            continue;
        const QString alias = database->AliasName();
        store.WriteString(section, DBKey(n, "FileName"), database->FileName());
        store.WriteString(section, DBKey(n, "AliasName"), alias);
        QString encoding;
        QStringList names, files;
        // A closed database is still saved with its file and alias, but with an empty encoding and
        // no attachments.
        if (database->Connected()) {
            try {
                encoding = database->DatabaseParams()->Encoding();
                // By name: the engine lists temp only once it is used.
                names = database->PragmaColumn(QStringLiteral("pragma database_list"), 1);
                files = database->PragmaColumn(QStringLiteral("pragma database_list"), 2);
            } catch (...) {
                names.clear();
            }
        }
        store.WriteString(section, DBKey(n, "Encoding"), encoding);
        int m = 0;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString& name = names[i];
            // main and temp are skipped, compared case-insensitively; m numbers only the attached
            // databases.
            if (name.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0)
                continue;
            QString file = files.value(i);
            if (file.isEmpty())
                file = database->GetAttachedFileName(name);
            store.WriteString(section, AttachedKey(n, m, "DatabaseName"), name);
            store.WriteString(section, AttachedKey(n, m, "FileName"), file);
            ++m;
        }
        store.WriteInteger(section, DBKey(n, "DBCount"), m);
        store.WriteInteger(section, DBKey(n, "ExtensionCount"), database->GetExtensionCount());
        for (int e = 0; e < database->GetExtensionCount(); ++e) {
            const TSQLiteExtension& extension = database->GetExtensions(e);
            store.WriteString(section, ExtensionKey(n, e, "FileName"), extension.FileName);
            store.WriteString(section, ExtensionKey(n, e, "EntryPoint"), extension.EntryPoint);
        }
        // A key is written only when keys are remembered and sealing returns something, so a
        // failed Encrypt leaves no key stored.
        if (FValues.RememberEncryptionKeys && !database->EncryptionKey().isEmpty()) {
            const QString sealed = Encrypt(database->EncryptionKey());
            if (!sealed.isEmpty())
                store.WriteString(section, DBKey(n, "Key"), sealed);
        }
        // A database missing from the tree is stored as expanded, which is the same value a
        // missing key gives on load.
        const bool inTree = tree && tree->FindNodeByAliasName(alias).isValid();
        store.WriteBool(section, DBKey(n, "Expanded"), inTree ? tree->GetExpanded(alias) : true);
        ++n;
    }
    store.WriteInteger(persistent, QStringLiteral("DBCount"), n);
}

// Returns false only when the store cannot be written to its file. A message is shown in that
// case.
bool TSettingsArea::SaveSettings() {
    ISettingsStore& store = FHost.Store();
    // Closed before the reopened databases listed their objects: they do now, so that the
    // tree's expansion and selection are stored as they were loaded.
    if (HasGlobalData())
        GlobalData().MetaList().RunDeferredRefreshes();
    // The areas' current values are collected into FValues before anything is written.
    FHost.CollectSettings(FValues);
    const QString settings = S(SectionSettings);
    const QString layout = S(SectionLayout);
    const QString persistent = S(SectionPersistent);
    // These sections are rebuilt from scratch. Features, columns and automatic extensions are not
    // erased here; their keys are overwritten below.
    for (const char* section : {SectionLayout, SectionSettings, SectionPersistent, SectionDB,
                                SectionCache, SectionTypeMappings})
        store.EraseSection(S(section));

    WritePlainValues(store);
    if (!FValues.LastADOConnection.isEmpty()) {
        const QString sealed = Encrypt(FValues.LastADOConnection);
        if (!sealed.isEmpty())
            store.WriteString(persistent, QStringLiteral("LastADOConnection"), sealed);
    }
    // Tab heights are written only where one is set. If a tab's text cannot be encoded, empty text
    // is stored instead and the save goes on.
    store.WriteInteger(layout, QStringLiteral("SQLTabCount"), int(FValues.SQLTabs.size()));
    for (int n = 0; n < FValues.SQLTabs.size(); ++n) {
        const TSQLTabSettings& tab = FValues.SQLTabs[n];
        if (tab.PanelHeight)
            store.WriteInteger(layout, QStringLiteral("SQLPanelHeight_%1").arg(n),
                               *tab.PanelHeight);
        QString text;
        try {
            text = EncodeEditorText(tab.Text);
        } catch (...) {
            text.clear();
        }
        store.WriteString(persistent, QStringLiteral("LastSQL_%1").arg(n), text);
    }
    // The default key is stored sealed, and only when keys are remembered and sealing returns a
    // value.
    if (FValues.RememberEncryptionKeys && !FValues.DefaultKey.isEmpty()) {
        const QString sealed = Encrypt(FValues.DefaultKey);
        if (!sealed.isEmpty())
            store.WriteString(persistent, QStringLiteral("DefaultKey"), sealed);
    }
    for (std::size_t i = 0; i < ToolbarNames.size(); ++i) {
        const TToolbarLayout& bar = FValues.Toolbars[i];
        const QString name = S(ToolbarNames[i]);
        if (bar.Visible)
            store.WriteBool(layout, name + QStringLiteral(".Visible"), *bar.Visible);
        if (bar.Row)
            store.WriteInteger(layout, name + QStringLiteral(".Row"), *bar.Row);
        if (bar.Left)
            store.WriteInteger(layout, name + QStringLiteral(".Left"), *bar.Left);
    }
    // The code templates are encoded; LoadSettings decodes them unless its sentinel default comes
    // back.
    store.WriteString(settings, QStringLiteral("QuoteChars"), FValues.QuoteChars);
    store.WriteString(settings, QStringLiteral("CodeTemplates"),
                      EncodeString(FValues.CodeTemplates));
    WriteFont(store, settings, QStringLiteral("DefaultFont"), FValues.DefaultFont);
    WriteFont(store, settings, QStringLiteral("EditorFont"), FValues.EditorFont);
    // If the script cannot be sealed, an empty script is stored instead and the save goes on.
    QString script;
    try {
        // Scripts hold keys in their own words (a property set, a call's argument).
        script = EncodeSealedText(FValues.LastScript);
    } catch (...) {
        script.clear();
    }
    store.WriteString(persistent, QStringLiteral("LastScript"), script);
    for (std::size_t i = 0; i < LastFileKeys.size(); ++i) {
        store.WriteString(persistent, S(LastFileKeys[i].first), FValues.LastFiles[i]);
        store.WriteString(persistent, S(LastFileKeys[i].second), FValues.LastDirectories[i]);
    }
    store.WriteString(persistent, QStringLiteral("LastDatabaseDirectory"),
                      FValues.LastDatabaseDirectory);
    // Every entry ends with CRLF, including the last. The loader drops the trailing blank line.
    QString recent;
    for (const QString& file : FValues.RecentDatabases.mid(0, MaxRecentDatabases))
        recent += file + CRLF;
    store.WriteString(persistent, QStringLiteral("RecentDatabases"), recent);
    // 15 significant digits are enough for the stored double to be read back as the same value.
    store.WriteString(persistent, QStringLiteral("LastUpdateCheck"),
                      QString::number(FValues.LastUpdateCheck, 'g', 15));

    // Type mappings
    const TQNTypeMappings& mappings = DefaultTypeMappings();
    // All current mappings are written, built-in ones included, under the count key that
    // LoadTypeMappings reads.
    store.WriteInteger(persistent, QStringLiteral("TypeMappingsCount"), mappings.Count());
    for (int n = 0; n < mappings.Count(); ++n) {
        store.WriteString(S(SectionTypeMappings), Item(n, "DeclaredType"),
                          mappings.Items(n)->DeclaredType());
        store.WriteInteger(S(SectionTypeMappings), Item(n, "DataType"),
                           int(mappings.Items(n)->DataType()));
    }
    // SaveDatabases erases and rewrites the databases section on its own.
    SaveDatabases(store);

    // The per-alias cache
    const TDBCache& cache = FHost.DBCache();
    // Items are written by index under Item(n, ...) keys, with their count in the persistent
    // section.
    store.WriteInteger(persistent, QStringLiteral("DBCacheCount"), cache.Count());
    for (int n = 0; n < cache.Count(); ++n) {
        TDBItem* item = cache.Items(n);
        store.WriteString(S(SectionCache), Item(n, "Alias"), item->Alias());
        store.WriteString(S(SectionCache), Item(n, "Value"), EncodeString(item->Value()));
        QString history;
        try {
            history = EncodeStrings(item->SQLHistory(), QChar(1), true);
        } catch (...) {
            // If the history cannot be encoded, it is cleared in memory too, and an empty history
            // is stored.
            item->SQLHistory().clear();
            history.clear();
        }
        store.WriteString(S(SectionCache), Item(n, "SQLHistory"), history);
    }

    const TFeatureList& features = FHost.Features();
    for (int i = 0; i < features.Count(); ++i) {
        const TFeature* feature = features.Items(i);
        store.WriteBool(S(SectionFeatures), feature->Category + QLatin1Char('/') + feature->Name,
                        feature->Enabled);
    }
    ColumnsCache().SaveToIniFile(store, S(SectionColumns));
    // The printing section is rebuilt with only the keys that were present at load.
    store.EraseSection(S(SectionPrinting));
    for (std::size_t i = 0; i < PrintingKeys.size(); ++i)
        if (FValues.PrintingStored[i])
            store.WriteString(S(SectionPrinting), S(PrintingKeys[i]), FValues.Printing[i]);
    const QStringList& files = FHost.AutoExtensions();
    const QStringList& entryPoints = FHost.AutoEntryPoints();
    // The automatic extensions are written back from the host's parallel lists, using an empty
    // entry point where none was recorded.
    store.WriteInteger(S(SectionAutoExtensions), QStringLiteral("Count"), int(files.size()));
    for (int n = 0; n < files.size(); ++n) {
        store.WriteString(S(SectionAutoExtensions), Item(n, "FileName"), files[n]);
        store.WriteString(S(SectionAutoExtensions), Item(n, "EntryPoint"), entryPoints.value(n));
    }
    // The erased and rewritten sections reach the file only here; until this call succeeds, the
    // file keeps its old contents.
    if (store.UpdateFile())
        return true;
    FHost.Prompter().MessageDlg(QStringLiteral("The settings could not be saved."), mtError, mbOK);
    return false;
}
