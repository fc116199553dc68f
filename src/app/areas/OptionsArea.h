#pragma once

// The Options command and the option setters: the dialog is loaded with the current values,
// shown modally, and what was accepted is applied in a fixed order through the setters, each of
// which stores its value and pushes it into every grid, editor and connection it concerns.
// Choosing another engine library reopens the databases in place (UpdateDriver); switching the
// text encoding does too (SetUnicodeEncoding). Skins are the desktop's Qt styles.

#include "app/AreaInterfaces.h"
#include "app/options/OptionsLookAndFeelPage.h"

#include <QObject>
#include <QString>
#include <QStringList>

class IMainShell;
class QAction;
class QFont;
class TFeatureList;
class TKestraneDBGrid;
class TQNSQLiteDatabase;
class TQNTypeMappings;
class TfrmOptions;

// The skins offered: the desktop's Qt styles.
QStringList AvailableSkins();
// Whether the library setting names the engine bound now (an empty setting is the built-in one):
// the same file on disk, whatever spelling of its path or letter case of a distinct file.
bool SameEngine(const QString& setting, const QString& boundFileName);

// The options dialog, run modally, and the setters' order. The defaults run the real dialog;
// tests derive to answer it and record the setters.
class IOptionsDialog {
public:
    virtual int ExecOptions(TfrmOptions& dialog);
    // Each setter reports its name when it applies.
    virtual void Applied(const char* setter) { Q_UNUSED(setter) }

protected:
    ~IOptionsDialog() = default;
};

class TOptionsArea : public QObject, public IAreaLook, private ILookAndFeelPreview {
public:
    explicit TOptionsArea(IMainShell& shell);
    ~TOptionsArea() override;

    void Bind();
    void Unbind();

    // The whole round trip: load, show, apply.
    void acOptionsExecute();
    // The dialog's run and the setters' reports (tests connect their own).
    TLink<IOptionsDialog>& Dialog() { return FDialog; }
    // Edit > Preferences: the same command where a Linux user looks for it.
    QAction* acPreferences;

    // --- the setters ---
    void SetAlternateBackColor(bool value);
    void SetEvenColor(int value);
    void SetOddColor(int value);
    void SetShowImages(bool value);
    void SetShowCellHints(bool value);
    void SetShowRecordNumbers(bool value);
    void SetShowRecordCounts(bool value);
    void SetCellAutoHeight(bool value);
    void SetRecordEditorOnDblClick(bool value);
    void SetResultsAsText(bool value);
    void SetEditorWordWrap(bool value);
    void SetEditorTabWidth(int value);
    void SetCodeCompletionAutoInvoke(bool value);
    void SetCodeCompletionDelay(int value);
    void SetEnableCodeCompletion(bool value);
    void SetEnableCodeTemplateCompletion(bool value);
    void SetCodeTemplates(const QString& value);
    void SetDefaultFont(const QFont& value);
    void SetFixedFont(const QFont& value);
    void SetQuoteChars(const QString& value);
    void SetLookAndFeelOption(int value);
    void SetSkinName(const QString& value);
    void SetUseLargeIcons(bool value);
    void SetThumbTracking(bool value);
    void SetFeatures(const TFeatureList& value);
    void SetSelectedPage(int value);
    // The process-wide mappings, every open connection's copy, their schemas read again.
    void SetTypeMappings(const TQNTypeMappings& value);
    // Rebinds the engine of the setting and reopens every database in place; false (nothing
    // changed) when the user kept a transaction or in-memory content.
    bool UpdateDriver();
    // Switches the encoding of new connections and reopens every database in place; false
    // (nothing changed) when the user cancelled.
    bool SetUnicodeEncoding(bool value);

    // Applies the look: the desktop's style without a skin, else the named style; then the
    // editors and the query builder take its colours.
    // The style, then the colours of every area that follows the skin (also the dialog's
    // previews).
    void ApplyLookAndFeel(int option, const QString& skin) override;
    // --- IAreaLook: the style of the skin, before the areas that take its colours ---
    void SetSkin(const QString& skin) override;
    // The settings loaded at start-up reach what the setters push them into: pictures in every
    // grid, record counting of the Data page's datasets.
    void ApplyLoadedSettings();

private:
    void Applied(const char* setter);
    void ApplyStyle(int option, const QString& skin);
    // Asks before a reopen would lose a transaction, :memory: content or TEMP objects; false
    // when the user cancelled.
    bool ConfirmReopen(const QString& what);
    // Disconnects and reconnects every open database with its key and attachments; failures
    // are shown and the next database is handled.
    template <class WhileClosed>
    void ReopenDatabases(const WhileClosed& whileClosed);
    void ApplyDialog(TfrmOptions& dialog);

    IMainShell& FShell;
    TLink<IOptionsDialog> FDialog;
    QString FDesktopStyle;
    void PushShowImages(bool value);
    void PushShowRecordCounts(bool value);

    QList<QMetaObject::Connection> FConnections;
    bool FBound = false;
};
