#pragma once

// The data transfer wizard: copies tables and views between the selected open database and
// another open SQLite database, an SQL script file or an ODBC data source. Five pages (the
// operation, the script encoding, object types and options, the objects, confirmation and
// run); the transfer runs on the user-interface thread while a guarded pump lets only Cancel
// through, which asks whether to stop.

#include "exchange/widgets/FTextImport.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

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
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TADODatabase;
class TBaseMetadata;
class TDataTransfer;
class TObjRec;
class TQNSQLiteDatabase;
class TfrmConnEdit;

enum TTransferStatus { tsNotStarted, tsStarted, tsComplete, tsError };

// --- the rules of the wizard, without widgets ---

enum class TTransferOperation { None, Export, Import };
enum class TTransferTarget { None, SQLite, Script, ADO };

namespace transferpage {
constexpr int Operation = 0, Encoding = 1, Options = 2, Objects = 3, Run = 4;
}

struct TTransferWizardState {
    int Page = transferpage::Operation;
    TTransferStatus Status = tsNotStarted;
    bool Aborted = false; // the last run was stopped by the user
    TTransferOperation Operation = TTransferOperation::None;
    TTransferTarget Target = TTransferTarget::None;
    bool HasAliases = false;  // another database is open
    bool AliasChosen = false; // the alias list has a selection
    bool ScriptFileGiven = false;
    bool ConnectionGiven = false;
};

struct TTransferWizardControls {
    QString Title;
    bool NextEnabled = false;
    bool BackEnabled = false;
    QString CancelCaption;
    bool TargetGroupVisible = false;
    QString TargetGroupCaption;
    bool ADOVisible = false;
    bool AliasListVisible = false;
    bool SQLiteEnabled = false;
    bool ScriptVisible = false;
    bool ConnectionVisible = false;

    bool operator==(const TTransferWizardControls&) const = default;
};

TTransferWizardControls TransferWizardControls(const TTransferWizardState& state);
// The page Next leads to from a page (before the run page).
int TransferNextPage(int page, TTransferOperation operation, TTransferTarget target);
// The page Back leads to.
int TransferBackPage(int page, TTransferOperation operation, TTransferTarget target);
// Position of Max as a whole percentage (0 when Max is 0).
int TransferProgressPercent(int position, int max);

// --- the wizard ---

class TfrmTransferWizard : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTransferWizard(IPrompter& prompter, QWidget* parent = nullptr);
    ~TfrmTransferWizard() override;

    bool TransferStarted() const { return FTransferStarted; }
    TTransferStatus TransferStatus() const { return FTransferStatus; }
    TQNSQLiteDatabase* SelectedDatabase() const { return FSelectedDatabase; }
    void SetSelectedDatabase(TQNSQLiteDatabase* value);
    const QList<TQNSQLiteDatabase*>& OpenDatabases() const { return FOpenDatabases; }
    void SetOpenDatabases(const QList<TQNSQLiteDatabase*>& value);
    TQNSQLiteDatabase* UpdatedDatabase() const { return FUpdatedDatabase; }
    QString LastADOConnection() const;
    void SetLastADOConnection(const QString& value);
    QString LastScriptFile() const;
    void SetLastScriptFile(const QString& value);
    const QString& LastScriptDirectory() const { return FLastScriptDirectory; }
    void SetLastScriptDirectory(const QString& value) { FLastScriptDirectory = value; }
    TBaseMetadata* SourceMetadata() const { return FSourceMetadata.get(); }

    TTransferWizardState State() const;
    void UpdateControls();
    void btnNextClick();
    void btnBackClick();
    // Closes the wizard, or while a transfer runs asks whether to stop it.
    void btnCancelClick();
    void SetAllChecks(bool checked);

    // One turn of the pump run from the progress handlers; the guarded pump by default.
    std::function<void(QWidget* allowed)> ProcessMessages;
    // Runs the connection-string editor (tests drive it); exec() when empty.
    std::function<int(TfrmConnEdit&)> ExecConnEdit;

    // --- controls ---
    QLabel* lblTitle;
    QStackedWidget* pcPages;
    QGroupBox* grpOperation;
    QRadioButton* rbExport;
    QRadioButton* rbImport;
    QGroupBox* grpTarget;
    QRadioButton* rbSQLite;
    QComboBox* cbAliases;
    QRadioButton* rbScript;
    QLineEdit* edScriptFile;
    QPushButton* btnScriptFile;
    QRadioButton* rbADO;
    QLineEdit* edConnection;
    QPushButton* btnConnection;
    TEncodingGroup* grpEncoding;
    QRadioButton* rbUTF16BE;
    QRadioButton* rbUTF8;
    QRadioButton* rbASCII;
    QRadioButton* rbUTF16LE;
    QRadioButton* rbANSI;
    QCheckBox* cbPreamble;
    QGroupBox* grpObjectTypes;
    QCheckBox* cbTableStructure;
    QCheckBox* cbTableData;
    QCheckBox* cbIndexes;
    QCheckBox* cbTriggers;
    QCheckBox* cbViews;
    QCheckBox* cbDBProperties;
    QCheckBox* cbConstraints;
    QGroupBox* grpOptions;
    QCheckBox* cbDropFirst;
    QCheckBox* cbUseTransaction;
    QCheckBox* cbRenameIndexes;
    QCheckBox* cbRemoveDbo;
    QPushButton* btnSelectAll;
    QPushButton* btnUnselectAll;
    QTreeWidget* tvObjects;
    QLabel* lblRecords;
    QPlainTextEdit* mmoLog;
    QProgressBar* pbProgress;
    QPushButton* btnBack;
    QPushButton* btnNext;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    TTransferOperation Operation() const;
    TTransferTarget Target() const;
    TTextImportEncoding EncodingChoice() const;
    void SetEncodingChoice(TTextImportEncoding value);
    TQNSQLiteDatabase* AliasDatabase() const;
    void FillAliases();
    // Page 0 to the next page: the object types an ODBC import cannot carry, the detected
    // encoding of a script to import.
    void PrepareAfterOperation();
    // Builds the source model and the tree of objects; false when the source cannot be read.
    bool BuildObjectTree();
    void AddTableNode(class TBaseTableInfo* table);
    void AddViewNode(class TBaseViewInfo* view);
    void ShowSummary();
    void Log(const QString& line);
    // The object records the tree's checks describe.
    void FillObjects(std::vector<std::unique_ptr<TObjRec>>& objects) const;
    void RunTransfer();
    // Asks about an open transaction of the destination; false when the run must not start.
    bool ConfirmDestinationTransaction(TQNSQLiteDatabase* dest);
    void Attach(TDataTransfer& transfer);
    void Pump();
    void TransferComplete();
    void TransferError(const QString& message);
    void btnScriptFileClick();
    void btnConnectionClick();

    IPrompter& FPrompter;
    TTransferStatus FTransferStatus = tsNotStarted;
    QList<TQNSQLiteDatabase*> FOpenDatabases;
    TQNSQLiteDatabase* FSelectedDatabase = nullptr;
    std::unique_ptr<TBaseMetadata> FSourceMetadata;
    TQNSQLiteDatabase* FUpdatedDatabase = nullptr;
    std::unique_ptr<TADODatabase> FADODatabase;
    bool FAborted = false;
    QElapsedTimer FStartTime;
    QString FLastScriptDirectory;
    bool FTransferStarted = false;
};
