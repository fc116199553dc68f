#pragma once

// The text import dialog: a delimited text file (CSV, TSV) into a new or an existing table of a
// database. It guesses the file's encoding, delimiter, header row and table from the file, lets
// the user change them, and runs the import engine (ImportTextFile) in one transaction with
// progress, cancel and a log of the lines it skipped. The import runs on the user-interface
// thread; between records a guarded pump keeps the window painted and lets Start, which reads
// "Cancel" meanwhile, stop it.

#include "exchange/widgets/TextFormatGroups.h"
#include "quenta/sql/QNQuoteTools.h"

#include <QChar>
#include <QDialog>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class IPrompter;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;
class TQNSQLiteDatabase;
class TTextEncoding;
class TTextImporter;

// --- the rules of the dialog, without widgets ---

// The table a file proposes: its name without folder and extension ("orders.2019.csv" gives
// "orders.2019").
QString TableNameOfFile(const QString& fileName);
// The first table of the list with that name, letter case aside as the engine sets it aside
// (ASCII letters only); -1 when none has it.
int FindTable(const std::vector<TObjectName>& tables, const QString& name);
// Whether a new table of that name in main would clash with a table of the list.
bool NewTableNameTaken(const std::vector<TObjectName>& tables, const QString& name);

// What decides the controls' states.
struct TTextImportState {
    bool Importing = false;
    bool EncodingChosen = false;
    QChar Delimiter; // the character 0: none
    bool HasDatabase = false;
    bool HasFileName = false;
    bool ExistingTable = false; // "Existing table:" checked
    bool TableChosen = false;
    bool NewTable = false; // "New table:" checked
    bool NewTableNameGiven = false;
    bool NewTableNameTaken = false;
};

struct TTextImportControls {
    bool FileNameEnabled = true;        // the file edit and "..."
    bool FixedDelimitersEnabled = true; // Comma, Semicolon and Tab
    bool DestinationEnabled = true;     // "Existing table:" and "New table:"
    bool TableListEnabled = false;
    bool NameEditEnabled = false;
    bool DeleteExistingEnabled = true;
    bool AutoDetectEnabled = true;
    bool AutoDetectVisible = false;
    bool SkipLinesEnabled = true;
    bool CloseEnabled = true;
    bool StartEnabled = false;
    QString StartCaption;

    bool operator==(const TTextImportControls&) const = default;
};

TTextImportControls TextImportControlStates(const TTextImportState& state);

// --- the dialog ---

class TfrmTextImport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTextImport(IPrompter& prompter, QWidget* parent = nullptr);
    ~TfrmTextImport() override;

    // The folder of the last file.
    const QString& TextDataPath() const { return FTextDataPath; }
    void SetTextDataPath(const QString& value) { FTextDataPath = value; }
    QString TextFileName() const;
    // A name of an existing file guesses everything from it.
    void SetTextFileName(const QString& value);
    TQNSQLiteDatabase* Database() const { return FDatabase; }
    void SetDatabase(TQNSQLiteDatabase* value);
    // The table of the last completed import; empty when none was.
    const TObjectName& ImportedTable() const { return FImportedTable; }
    bool Importing() const { return FImporting; }

    // ',' ';' tab, or the first character of "Other:" (the character 0 when it is empty).
    QChar Delimiter() const;
    // Checks the matching choice, or "Other:" with the character.
    void SetDelimiter(QChar value);
    TTextImportEncoding EncodingChoice() const;
    void SetEncodingChoice(TTextImportEncoding value);
    // The tables of the list, in its order: each database's, the name raw.
    const std::vector<TObjectName>& Tables() const { return FTables; }

    // Reads the database's tables into the list again (connecting it first).
    void RefillTables();
    // Guesses from the file: the encoding and the delimiter, and with all the header row and
    // the table too.
    void GuessFromFile(bool all);
    // Proposes the table from the file name: an existing table of that name, else a new one.
    void GuessTable();
    void UpdateControls();
    // Runs the import, or while one runs asks whether to stop it.
    void btnStartClick();

    // One turn of the pump run between records of an import; the guarded pump by default.
    std::function<void(QWidget* allowed)> ProcessMessages;
    // The log and the pump are served at most this often (milliseconds).
    static constexpr qint64 ProgressInterval = 50;

    // --- controls ---
    QGroupBox* grpSource;
    QLabel* lblFileName;
    QLineEdit* edFileName;
    QPushButton* btnBrowse;
    QWidget* pnlMiddle;
    QGroupBox* grpDestination;
    QRadioButton* rbExistingTable;
    QComboBox* cbTables;
    QRadioButton* rbNewTable;
    QLineEdit* edNewTable;
    QGroupBox* grpOptions;
    QCheckBox* cbAutoDetect;
    QCheckBox* cbDeleteExisting;
    QCheckBox* cbFieldNames;
    QCheckBox* cbSkipErrors;
    TDelimiterGroup* grpDelimiter;
    QRadioButton* rbTab;
    QRadioButton* rbSemicolon;
    QRadioButton* rbComma;
    QRadioButton* rbOther;
    QLineEdit* edOther;
    TEncodingGroup* grpEncoding;
    QRadioButton* rbUTF16BE;
    QRadioButton* rbUTF8;
    QRadioButton* rbASCII;
    QRadioButton* rbUTF16LE;
    QRadioButton* rbANSI;
    QGroupBox* grpLog;
    QPlainTextEdit* mmoLog;
    // How much of the file the import has read.
    QProgressBar* pbProgress;
    QPushButton* btnStart;
    QPushButton* btnClose;

    // Refused while an import runs.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLayout();
    void btnBrowseClick();
    void edFileNameChange();
    void RunImport();
    void ImportProgress(TTextImporter* importer, const QString& message, bool& canceled);
    // Both destination choices cleared (after an import).
    void ClearDestination();

    IPrompter& FPrompter;
    TQNSQLiteDatabase* FDatabase = nullptr;
    QString FTextDataPath;
    TObjectName FImportedTable;
    std::vector<TObjectName> FTables;
    bool FImporting = false;
    bool FCanceled = false;
    bool FShown = false;
    QElapsedTimer FProgressClock;
    qint64 FLastProgress = -1;
};
