#pragma once

// The settings of the main window: every value the settings store keeps, read once while the
// main window is created (LoadSettings) and written once when closing is accepted
// (SaveSettings).
//
// TAppSettings holds what the store holds. Areas of the window take their values from it
// after loading and put their current values back before saving; a value whose area does not
// exist yet passes through unchanged. Keys are case-sensitive; a "/" in a Features key nests
// in the ini file and round-trips, so that section is only ever read key by key.

#include "workbench/USettings.h"

#include <QString>
#include <QStringList>

#include <array>
#include <climits>
#include <optional>
#include <variant>

class IPrompter;
class ISettingsStore;
class QWidget;
class TDBCache;
class TFeatureList;
class TQNDBTree;
class TQNSQLiteDatabase;
struct TAreaLinks;

// --- sections ---
inline constexpr const char* SectionSettings = "Settings";
inline constexpr const char* SectionLayout = "Layout";
inline constexpr const char* SectionPersistent = "Persistent";
inline constexpr const char* SectionDB = "DB";
inline constexpr const char* SectionCache = "Cache";
inline constexpr const char* SectionTypeMappings = "TypeMappings";
inline constexpr const char* SectionFeatures = "Features";
inline constexpr const char* SectionColumns = "Columns";
inline constexpr const char* SectionPrinting = "Printing";
inline constexpr const char* SectionAutoExtensions = "AutoExtensions";

// The toolbars in the order their layout is written.
inline constexpr std::array<const char*, 11> ToolbarNames = {
    "mmKestrane",   "barDatabase", "barImportExport", "barDesign", "barSQL",  "barTransaction",
    "barScripting", "barTools",    "barHelp",         "barHeader", "sbStatus"};
// The kinds of remembered files: <File> and <Directory> keys of section Persistent.
inline constexpr std::array<std::pair<const char*, const char*>, 7> LastFileKeys = {{
    {"LastSQLFile", "LastSQLDirectory"},
    {"LastScriptFile", "LastScriptDirectory"},
    {"LastLuaFile", "LastLuaDirectory"},
    {"LastPascalFile", "LastPascalDirectory"},
    {"LastHTMLReportFile", "LastHTMLReportDirectory"},
    {"LastTextFile", "LastTextFileDirectory"},
    {"LastXMLFile", "LastXMLFileDirectory"},
}};
// The stored printing values, kept as stored.
inline constexpr std::array<const char*, 5> PrintingKeys = {"Printer", "Grid", "RichEdit", "Memo",
                                                            "SynEdit"};

// Limits of stored counts: a damaged store never makes start-up loop for long.
inline constexpr int MaxStoredItems = 1000;
inline constexpr int MaxSQLTabs = 100;
inline constexpr int MaxAttachedDatabases = 125;
inline constexpr int MaxRecentDatabases = 10;

struct TToolbarLayout {
    std::optional<bool> Visible;
    std::optional<int> Row;
    std::optional<int> Left;
};

struct TSQLTabSettings {
    std::optional<int> PanelHeight;
    QString Text;
};

struct TAppSettings {
    // The defaults of the constants table; the window sets only those that depend on the
    // machine (fonts, folders).
    TAppSettings();

    // Settings
    bool SingleInstance;
    QString LibraryFileName;
    bool RememberEncryptionKeys;
    bool Unicode;
    QString QuoteChars = QStringLiteral("[]");
    bool AlternateBackColor;
    int EvenColor;
    int OddColor;
    bool ShowImages;
    bool ShowCellHints;
    bool ShowRecordNumbers;
    bool ShowRowID;
    bool AutoRefreshData;
    bool CellAutoHeight;
    bool ResultsAsText;
    bool ConfirmDragDropObjects;
    bool ConfirmCopyPasteObjects;
    bool ConfirmCopyPasteProperties;
    bool CellSelect;
    bool ThumbTracking;
    int TextSizeLimit;
    bool TextEditorWordWrap;
    bool EditorWordWrap;
    int EditorTabWidth;
    bool CodeCompletion;
    bool AutoInvoke;
    bool CodeTemplateCompletion;
    int CodeCompletionDelay;
    QString CodeTemplates; // the options area puts its default text here
    TFontSetting DefaultFont;
    TFontSetting EditorFont;

    // Layout
    QList<TSQLTabSettings> SQLTabs{TSQLTabSettings()}; // never empty
    std::optional<int> SQLPage, DBTreeWidth, TableDesignPage, ViewDesignPage, ScriptingPage,
        ScriptPanelHeight, IndexSplitterPos, DatabasesSplitterPos, TableTriggerSplitterPos,
        ViewTriggerSplitterPos;
    std::optional<int> SelectedPage = 0; // the first page until one is stored
    int LookAndFeel;
    QString Skin;
    int Monitor;
    bool ToolbarVisible;
    bool UseLargeIcons;
    bool FilterRowsVisible;
    std::array<TToolbarLayout, ToolbarNames.size()> Toolbars;

    // Persistent
    bool ShowRecordCounts;
    QString DefaultKey; // in clear while the program runs, never stored so
    QString LastScript;
    std::array<QString, LastFileKeys.size()> LastFiles;
    std::array<QString, LastFileKeys.size()> LastDirectories;
    QString LastDatabaseDirectory;
    QString LastExtensionDirectory;
    QString LastDelimiter;
    QString LastADOConnection;
    std::optional<int> ScriptLanguageID;
    int LastOptionsPage;
    QString CurrentAlias;
    QString CurrentObject;
    bool RememberOpenDatabases;
    bool RecordEditorOnDblClick;
    QStringList RecentDatabases; // newest first
    int CheckUpdatesOption;
    int CheckUpdatesDays;
    double LastUpdateCheck = 0; // days since 1899-12-30
    QString UpdateServer;       // an https base address; empty: no update check
    QString SupportEmail;
    QString LastEncoding;
    QString DDLCompareLeftDB;
    QString DDLCompareRightDB;

    // Printing, as stored
    std::array<QString, PrintingKeys.size()> Printing;
    std::array<bool, PrintingKeys.size()> PrintingStored{};
};

// --- the constants table of the plain values ---

using TSettingField = std::variant<bool TAppSettings::*, int TAppSettings::*,
                                   QString TAppSettings::*, std::optional<int> TAppSettings::*>;
using TSettingDefault = std::variant<std::monostate, bool, int, QString>;

struct TSettingKey {
    const char* Section;
    const char* Key;
    TSettingField Field;
    TSettingDefault Default; // monostate: the value the window holds ("current")
    int Min = INT_MIN;       // integers outside Min..Max take the default
    int Max = INT_MAX;
    bool IsColor = false; // 0x00BBGGRR or a system colour; anything else takes the default
};
// Every plain key (booleans, integers, colours, strings). The structured ones (fonts, SQL
// tabs, toolbars, quotes, remembered files, keys, lists, the other sections) are read and
// written by LoadSettings and SaveSettings with the key names used there.
const QList<TSettingKey>& SettingKeys();

// What loading and saving reach in the main window.
class ISettingsHost {
public:
    virtual ~ISettingsHost() = default;
    virtual ISettingsStore& Store() = 0;
    virtual IPrompter& Prompter() = 0;
    virtual TAreaLinks& Links() = 0;
    virtual TDBCache& DBCache() = 0;
    virtual TFeatureList& Features() = 0;
    virtual QStringList& AutoExtensions() = 0;
    virtual QStringList& AutoEntryPoints() = 0;
    // Null while there is no tree.
    virtual TQNDBTree* DatabaseTree() = 0;
    virtual void SplashStatus(const QString& text, int percent) = 0;
    // The window's own values go into the settings before saving, and come out of them at
    // the loading steps that apply layout (12), fonts (20) and look (21).
    virtual void CollectSettings(TAppSettings& settings) = 0;
    virtual void ApplyLayout(const TAppSettings& settings) = 0;
    virtual void ApplyFonts(const TAppSettings& settings) = 0;
    virtual void ApplyLook(const TAppSettings& settings) = 0;
};

// The settings persistence of the main window.
class TSettingsArea {
public:
    explicit TSettingsArea(ISettingsHost& host) : FHost(host) {}

    TAppSettings& Values() { return FValues; }
    const TAppSettings& Values() const { return FValues; }

    void LoadSettings();
    // False when the store could not be written (the user has been told).
    bool SaveSettings();
    void SaveDatabases(ISettingsStore& store);
    void LoadDatabases(ISettingsStore& store);
    void ApplyAutoExtensions();
    // The editor font becomes the system's fixed-pitch font (SystemFixedPitchFont) at 10 points.
    void SetDefaultFixedFont();

private:
    void ReadPlainValues(ISettingsStore& store);
    void WritePlainValues(ISettingsStore& store) const;
    void LoadEngine();
    void LoadTypeMappings(ISettingsStore& store);
    void LoadCache(ISettingsStore& store);
    void LoadFeatures(ISettingsStore& store);
    void LoadSQLTabs(ISettingsStore& store);
    void LoadFonts(ISettingsStore& store);
    void LoadFilesAndFolders(ISettingsStore& store);

    ISettingsHost& FHost;
    TAppSettings FValues;
    // Section DB as stored, written back while no area opens databases.
    QList<std::pair<QString, QString>> FStoredDatabases;
    int FStoredDatabaseCount = 0;
};

// The text tables' size limit in bytes (the setting counts megabytes).
qint64 TextSizeLimitBytes(const TAppSettings& settings);

// The quote pair of the stored values: QuoteWithBrackets gives the default ("[]" or two
// double quotes), a stored "''" is "[]", and anything but those two pairs is the default.
QString StoredQuoteChars(ISettingsStore& store);
// The folder part of a file name ("" when it names no folder).
QString FileFolder(const QString& fileName);
