/*
 * A five-page wizard that copies tables, views, indexes and triggers between the selected SQLite
 * database and one of three other sides: another open SQLite database, an SQL script file, or an
 * ODBC source (import only). The control rules are free functions (TransferWizardControls,
 * TransferNextPage, TransferBackPage) fed by the State() snapshot, and UpdateControls applies them
 * after each change of operation, target, alias, script file or connection. Next on Options builds
 * a metadata model of the source and a tree of checkable objects; Next on Run turns that tree into
 * object records and hands them to one of the transfer engines, whose events feed the log, the
 * progress bar and the status. The run stays on the user-interface thread and pumps messages
 * between steps, and FTransferStatus with FAborted decides the titles, the buttons and whether the
 * window may close.
 */
#include "exchange/widgets/FTransferWizard.h"

#include "exchange/UDBToSQLite.h"
#include "exchange/USQLiteToSQLite.h"
#include "exchange/USQLiteToScript.h"
#include "exchange/UScriptToSQLite.h"
#include "exchange/widgets/AdoConEd.h"
#include "platform/db/Exceptions.h"
#include "platform/text/Vmx_System_DetectEncoding.h"
#include "quenta/ado/UADOMetadata.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "workbench/Prompter.h"
#include "workbench/UTools.h"
#include "workbench/widgets/GuardedPump.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTime>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Tree item roles: the info of a top node, the object name of an index or trigger node.
constexpr int InfoRole = Qt::UserRole;
// AddChild stores the object name here; FillObjects reads it for the index and trigger lists. An
// unnamed primary key therefore travels as an empty name even though its caption reads PRIMARY
// KEY.
constexpr int NameRole = Qt::UserRole + 1;

// The Type column texts double as node kinds: FillObjects and ShowSummary compare the column
// against these strings, so changing a caption here changes what those methods recognise.
const QString TypeTable = QStringLiteral("Table");
const QString TypeView = QStringLiteral("View");
const QString TypeStructure = QStringLiteral("Structure");
const QString TypeData = QStringLiteral("Data");
const QString TypeConstraints = QStringLiteral("Constraints");
const QString TypeIndex = QStringLiteral("Index");
const QString TypeTrigger = QStringLiteral("Trigger");

QString YesNo(bool value) {
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

bool Checked(const QTreeWidgetItem* item) {
    return item->checkState(0) == Qt::Checked;
}

// A checked auto-exclusive radio button ignores setChecked(false). Turning exclusivity off for the
// call lets its group end with no button checked, after which Target() returns None.
void Uncheck(QRadioButton* button) {
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

// The hourglass for the time of a scope.
class TWaitCursor {
public:
    // Qt's override cursors stack. Setting one in the constructor and restoring it in the
    // destructor keeps the stack balanced even when an exception leaves the scope.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

// --- rules ---

TTransferWizardControls TransferWizardControls(const TTransferWizardState& s) {
    // Every control state comes from the snapshot alone, with no widget access. For example, on
    // the Operation page with Export and target ADO, complete stays false because import is false,
    // so Next is disabled.
    TTransferWizardControls c;
    const bool import = s.Operation == TTransferOperation::Import;
    c.TargetGroupVisible = s.Operation != TTransferOperation::None;
    c.TargetGroupCaption = import ? QStringLiteral(" Source: ") : QStringLiteral(" Destination: ");
    c.ADOVisible = import;
    c.AliasListVisible = s.Target == TTransferTarget::SQLite;
    c.SQLiteEnabled = s.HasAliases;
    c.ScriptVisible = s.Target == TTransferTarget::Script;
    c.ConnectionVisible = import && s.Target == TTransferTarget::ADO;
    // Next is enabled only while no run has started or ended. The Operation page narrows this
    // further below.
    c.NextEnabled = s.Status == tsNotStarted;
    // Back is disabled on the first page and while a transfer runs.
    c.BackEnabled = s.Page > transferpage::Operation && s.Status != tsStarted;
    const QString verb = import ? QStringLiteral("import") : QStringLiteral("export");
    switch (s.Page) {
    case transferpage::Operation: {
        c.Title = QStringLiteral("Please select what operation would you like to do:");
        bool complete = false;
        switch (s.Target) {
        case TTransferTarget::SQLite:
            // SQLite needs an alias both listed and selected. Script needs a non-blank file name.
            // ADO counts only for an import with a connection string.
            complete = s.HasAliases && s.AliasChosen;
            break;
        case TTransferTarget::Script:
            complete = s.ScriptFileGiven;
            break;
        case TTransferTarget::ADO:
            complete = import && s.ConnectionGiven;
            break;
        default:
            break;
        }
        // Example: Import, Script, a file name given and status not started gives Next enabled.
        // The same choices without a selected operation give Next disabled.
        c.NextEnabled = c.NextEnabled && s.Operation != TTransferOperation::None && complete;
        break;
    }
    case transferpage::Encoding:
        c.Title = import ? QStringLiteral("Select the encoding of the script to import.")
                         : QStringLiteral("Select the encoding for the exported script.");
        break;
    case transferpage::Options:
        c.Title = QStringLiteral("Select the types of objects you want to ") + verb +
                  QStringLiteral(", and additional options.");
        break;
    case transferpage::Objects:
        c.Title = QStringLiteral("Select the objects to ") + verb + QLatin1Char(':');
        break;
    case transferpage::Run:
        // On the Run page the title follows the run's status. The not-started case covers both a
        // fresh confirmation and a run that was aborted.
        switch (s.Status) {
        case tsNotStarted:
            c.Title = s.Aborted ? QStringLiteral("Data transfer aborted. Click Finish to exit the "
                                                 "data transfer wizard.")
                                : QStringLiteral("Please confirm your choices, and click the Next "
                                                 "button to start the data transfer.");
            break;
        case tsStarted:
            c.Title = QStringLiteral("Data transfer in progress...");
            break;
        case tsComplete:
            c.Title = QStringLiteral("Data transfer complete. Click Finish to exit the data "
                                     "transfer wizard.");
            break;
        case tsError:
            c.Title = QStringLiteral("Data transfer error. Click Finish to exit the data transfer "
                                     "wizard.");
            break;
        }
        break;
    default:
        c.Title = QStringLiteral("Under construction...");
        break;
    }
    // After a run has ended, aborted ones included, the button the title names is Finish.
    const bool ended =
        s.Status == tsComplete || s.Status == tsError || (s.Status == tsNotStarted && s.Aborted);
    // An aborted run goes back to the not-started status with Aborted set, which is why that pair
    // counts as ended here and turns Cancel into Finish.
    c.CancelCaption =
        s.Page == transferpage::Run && ended ? QStringLiteral("Finish") : QStringLiteral("Cancel");
    return c;
}

// Script targets pass through the Encoding page; the others go straight to Options. A script
// import then skips Options and Objects and goes from Encoding to Run, since it builds no object
// tree. Objects, Run and any other page lead to Run.
int TransferNextPage(int page, TTransferOperation operation, TTransferTarget target) {
    const bool script = target == TTransferTarget::Script;
    switch (page) {
    case transferpage::Operation:
        return script ? transferpage::Encoding : transferpage::Options;
    case transferpage::Encoding:
        return script && operation == TTransferOperation::Import ? transferpage::Run
                                                                 : transferpage::Options;
    case transferpage::Options:
        return transferpage::Objects;
    default:
        return transferpage::Run;
    }
}

// Back mirrors the skips of TransferNextPage. Run after a script import returns to Operation, and
// Options for a non-script target returns to Operation because Encoding was never shown. Every
// other page goes to the previous page in stack order, never below the first page.
int TransferBackPage(int page, TTransferOperation operation, TTransferTarget target) {
    const bool script = target == TTransferTarget::Script;
    if (page == transferpage::Run && script && operation == TTransferOperation::Import)
        return transferpage::Operation;
    if (page == transferpage::Options && !script)
        return transferpage::Operation;
    return std::max(0, page - 1);
}

// The 64-bit product keeps position times 100 from overflowing an int. For example, position
// 30,000,000 of max 60,000,000 gives 50. A zero max gives 0 instead of dividing by zero.
int TransferProgressPercent(int position, int max) {
    return max == 0 ? 0 : int(qint64(position) * 100 / max);
}

// --- the wizard ---

TfrmTransferWizard::TfrmTransferWizard(IPrompter& prompter, QWidget* parent)
    : QDialog(parent), FPrompter(prompter), FADODatabase(std::make_unique<TADODatabase>()) {
    setWindowTitle(QStringLiteral("Data Transfer Wizard"));
    // The default pump is the guarded one. Since the member is public it can be replaced, and Pump
    // skips it when it is empty.
    ProcessMessages = [](QWidget* allowed) { ProcessGuardedMessages(allowed); };

    lblTitle = new QLabel(this);
    lblTitle->setWordWrap(true);
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    pcPages = new QStackedWidget(this);

    // Page 0: the operation and the other side.
    auto* page0 = new QWidget(pcPages);
    grpOperation = new QGroupBox(QStringLiteral(" Operation "), page0);
    rbExport = new QRadioButton(QStringLiteral("Export data from selected database"), grpOperation);
    rbImport = new QRadioButton(QStringLiteral("Import data into selected database"), grpOperation);
    auto* operationLayout = new QVBoxLayout(grpOperation);
    operationLayout->addWidget(rbExport);
    operationLayout->addWidget(rbImport);
    grpTarget = new QGroupBox(QStringLiteral(" Destination "), page0);
    rbSQLite = new QRadioButton(QStringLiteral("Another SQLite database"), grpTarget);
    cbAliases = new QComboBox(grpTarget);
    rbScript = new QRadioButton(QStringLiteral("SQL Script"), grpTarget);
    edScriptFile = new QLineEdit(grpTarget);
    btnScriptFile = new QPushButton(QStringLiteral("..."), grpTarget);
    rbADO = new QRadioButton(QStringLiteral("ODBC Data Source"), grpTarget);
    edConnection = new QLineEdit(grpTarget);
    btnConnection = new QPushButton(QStringLiteral("..."), grpTarget);
    // Each "..." button is sized to its text plus 24 pixels, so it stays narrow beside its edit.
    for (QPushButton* b : {btnScriptFile, btnConnection})
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    auto* targetLayout = new QGridLayout(grpTarget);
    targetLayout->addWidget(rbSQLite, 0, 0, 1, 2);
    targetLayout->addWidget(cbAliases, 1, 0, 1, 2);
    targetLayout->addWidget(rbScript, 2, 0, 1, 2);
    targetLayout->addWidget(edScriptFile, 3, 0);
    targetLayout->addWidget(btnScriptFile, 3, 1);
    targetLayout->addWidget(rbADO, 4, 0, 1, 2);
    targetLayout->addWidget(edConnection, 5, 0);
    targetLayout->addWidget(btnConnection, 5, 1);
    targetLayout->setColumnStretch(0, 1);
    auto* page0Layout = new QVBoxLayout(page0);
    page0Layout->addWidget(grpOperation);
    page0Layout->addWidget(grpTarget);
    page0Layout->addStretch(1);
    pcPages->addWidget(page0);

    // Page 1: the script's encoding.
    auto* page1 = new QWidget(pcPages);
    grpEncoding = new TEncodingGroup(page1);
    rbUTF16BE = grpEncoding->rbUTF16BE;
    rbUTF8 = grpEncoding->rbUTF8;
    rbASCII = grpEncoding->rbASCII;
    rbUTF16LE = grpEncoding->rbUTF16LE;
    rbANSI = grpEncoding->rbANSI;
    // ANSI is only the starting choice. PrepareAfterOperation replaces it for a script import with
    // what it detects in the file.
    rbANSI->setChecked(true);
    cbPreamble = new QCheckBox(QStringLiteral("Write encoding preamble"), page1);
    cbPreamble->setChecked(true);
    auto* page1Layout = new QVBoxLayout(page1);
    page1Layout->addWidget(grpEncoding);
    page1Layout->addWidget(cbPreamble);
    page1Layout->addStretch(1);
    pcPages->addWidget(page1);

    // Page 2: object types and options.
    auto* page2 = new QWidget(pcPages);
    grpObjectTypes = new QGroupBox(QStringLiteral(" Object types: "), page2);
    cbTableStructure = new QCheckBox(QStringLiteral("Table structure"), grpObjectTypes);
    cbTableData = new QCheckBox(QStringLiteral("Table data"), grpObjectTypes);
    cbIndexes = new QCheckBox(QStringLiteral("Indexes"), grpObjectTypes);
    cbTriggers = new QCheckBox(QStringLiteral("Triggers"), grpObjectTypes);
    cbViews = new QCheckBox(QStringLiteral("Views"), grpObjectTypes);
    cbDBProperties = new QCheckBox(QStringLiteral("Database properties"), grpObjectTypes);
    cbConstraints = new QCheckBox(QStringLiteral("Constraints"), grpObjectTypes);
    auto* typesLayout = new QVBoxLayout(grpObjectTypes);
    for (QCheckBox* cb : {cbTableStructure, cbTableData, cbIndexes, cbTriggers, cbViews,
                          cbDBProperties, cbConstraints}) {
        // These type boxes start checked. Structure, data, indexes, triggers, views and
        // constraints only seed the children's check states when BuildObjectTree runs. Database
        // properties is read again by ShowSummary and RunTransfer.
        cb->setChecked(true);
        typesLayout->addWidget(cb);
    }
    grpOptions = new QGroupBox(QStringLiteral(" Options: "), page2);
    cbDropFirst = new QCheckBox(QStringLiteral("Drop destination objects first"), grpOptions);
    cbDropFirst->setChecked(true);
    cbUseTransaction = new QCheckBox(QStringLiteral("Use transaction"), grpOptions);
    cbUseTransaction->setChecked(true);
    cbRenameIndexes =
        new QCheckBox(QStringLiteral("Prefix index name with table name"), grpOptions);
    cbRemoveDbo = new QCheckBox(QStringLiteral("Remove \"dbo.\" prefix"), grpOptions);
    cbRemoveDbo->setChecked(true);
    auto* optionsLayout = new QVBoxLayout(grpOptions);
    for (QCheckBox* cb : {cbDropFirst, cbUseTransaction, cbRenameIndexes, cbRemoveDbo})
        optionsLayout->addWidget(cb);
    optionsLayout->addStretch(1);
    auto* page2Layout = new QHBoxLayout(page2);
    page2Layout->addWidget(grpObjectTypes);
    page2Layout->addWidget(grpOptions);
    pcPages->addWidget(page2);

    // Page 3: the objects.
    auto* page3 = new QWidget(pcPages);
    btnSelectAll = new QPushButton(QStringLiteral("Select all"), page3);
    btnUnselectAll = new QPushButton(QStringLiteral("Unselect all"), page3);
    tvObjects = new QTreeWidget(page3);
    tvObjects->setColumnCount(2);
    tvObjects->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type")});
    tvObjects->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    auto* selectLayout = new QHBoxLayout;
    selectLayout->addWidget(btnSelectAll);
    selectLayout->addWidget(btnUnselectAll);
    selectLayout->addStretch(1);
    auto* page3Layout = new QVBoxLayout(page3);
    page3Layout->addLayout(selectLayout);
    page3Layout->addWidget(tvObjects);
    pcPages->addWidget(page3);

    // Page 4: confirmation and the run.
    auto* page4 = new QWidget(pcPages);
    lblRecords = new QLabel(QStringLiteral("Records:"), page4);
    mmoLog = new QPlainTextEdit(page4);
    mmoLog->setReadOnly(true);
    pbProgress = new QProgressBar(page4);
    // The bar runs 0 to 100 because OnProgress converts the engine's position to a percent first.
    pbProgress->setRange(0, 100);
    auto* page4Layout = new QVBoxLayout(page4);
    page4Layout->addWidget(lblRecords);
    page4Layout->addWidget(mmoLog);
    page4Layout->addWidget(pbProgress);
    pcPages->addWidget(page4);

    btnBack = new QPushButton(QStringLiteral("Back"), this);
    btnNext = new QPushButton(QStringLiteral("Next"), this);
    // As the default button, Next answers Enter.
    btnNext->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle);
    layout->addWidget(pcPages, 1);
    layout->addLayout(buttons);
    resize(560, 460);

    // Each input that feeds State() re-runs UpdateControls. That keeps Next, the title and the
    // visible target controls in step with what is chosen.
    const auto refresh = [this] { UpdateControls(); };
    for (QRadioButton* rb : {rbExport, rbImport, rbSQLite, rbScript, rbADO})
        connect(rb, &QRadioButton::toggled, this, refresh);
    connect(cbAliases, &QComboBox::currentIndexChanged, this, refresh);
    connect(edScriptFile, &QLineEdit::textChanged, this, refresh);
    connect(edConnection, &QLineEdit::textChanged, this, refresh);
    connect(btnScriptFile, &QPushButton::clicked, this, [this] { btnScriptFileClick(); });
    connect(btnConnection, &QPushButton::clicked, this, [this] { btnConnectionClick(); });
    connect(btnSelectAll, &QPushButton::clicked, this, [this] { SetAllChecks(true); });
    connect(btnUnselectAll, &QPushButton::clicked, this, [this] { SetAllChecks(false); });
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(btnBack, &QPushButton::clicked, this, [this] { btnBackClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    // The first pass sets the page-0 title and hides the target group, because no operation is
    // chosen yet.
    UpdateControls();
}

// Resetting the model explicitly makes the order of destruction independent of the order in which
// the members are declared.
TfrmTransferWizard::~TfrmTransferWizard() {
    // The model reads through the ODBC database: it goes first.
    FSourceMetadata.reset();
}

void TfrmTransferWizard::SetSelectedDatabase(TQNSQLiteDatabase* value) {
    // The alias list is not refilled here; showEvent and SetOpenDatabases do that, and both leave
    // out the selected database.
    FSelectedDatabase = value;
    UpdateControls();
}

// The alias list is rebuilt from these databases, keeping the current alias when it is still
// there.
void TfrmTransferWizard::SetOpenDatabases(const QList<TQNSQLiteDatabase*>& value) {
    FOpenDatabases = value;
    FillAliases();
    UpdateControls();
}

QString TfrmTransferWizard::LastADOConnection() const {
    return edConnection->text();
}

void TfrmTransferWizard::SetLastADOConnection(const QString& value) {
    edConnection->setText(value);
}

QString TfrmTransferWizard::LastScriptFile() const {
    return edScriptFile->text();
}

void TfrmTransferWizard::SetLastScriptFile(const QString& value) {
    edScriptFile->setText(value);
}

TTransferOperation TfrmTransferWizard::Operation() const {
    if (rbExport->isChecked())
        return TTransferOperation::Export;
    if (rbImport->isChecked())
        return TTransferOperation::Import;
    return TTransferOperation::None;
}

TTransferTarget TfrmTransferWizard::Target() const {
    if (rbSQLite->isChecked())
        return TTransferTarget::SQLite;
    if (rbScript->isChecked())
        return TTransferTarget::Script;
    if (rbADO->isChecked())
        return TTransferTarget::ADO;
    return TTransferTarget::None;
}

TTextImportEncoding TfrmTransferWizard::EncodingChoice() const {
    return grpEncoding->Choice();
}

void TfrmTransferWizard::SetEncodingChoice(TTextImportEncoding value) {
    grpEncoding->SetChoice(value);
}

// The alias is found by its combo text among the open databases, skipping the selected one. The
// first match wins, and the result is nullptr when no open database has that alias any more.
TQNSQLiteDatabase* TfrmTransferWizard::AliasDatabase() const {
    const QString alias = cbAliases->currentText();
    for (TQNSQLiteDatabase* database : FOpenDatabases)
        if (database != FSelectedDatabase && database->AliasName() == alias)
            return database;
    return nullptr;
}

// Null entries and the selected database are left out. Afterwards the previous alias is kept if it
// is still listed, else the first item is chosen, else nothing (-1), which leaves AliasChosen
// false.
void TfrmTransferWizard::FillAliases() {
    const QString current = cbAliases->currentText();
    cbAliases->clear();
    for (TQNSQLiteDatabase* database : FOpenDatabases)
        if (database && database != FSelectedDatabase)
            cbAliases->addItem(database->AliasName());
    const int index = cbAliases->findText(current);
    cbAliases->setCurrentIndex(index >= 0 ? index : (cbAliases->count() > 0 ? 0 : -1));
}

void TfrmTransferWizard::showEvent(QShowEvent* event) {
    // Refilling on each show makes the list match the selected and open databases as they are when
    // the wizard appears.
    FillAliases();
    UpdateControls();
    QDialog::showEvent(event);
}

TTransferWizardState TfrmTransferWizard::State() const {
    TTransferWizardState s;
    s.Page = pcPages->currentIndex();
    s.Status = FTransferStatus;
    s.Aborted = FAborted;
    s.Operation = Operation();
    s.Target = Target();
    s.HasAliases = cbAliases->count() > 0;
    s.AliasChosen = cbAliases->currentIndex() >= 0;
    // A name made only of blanks counts as not given, so Next stays disabled for it.
    s.ScriptFileGiven = !edScriptFile->text().trimmed().isEmpty();
    s.ConnectionGiven = !edConnection->text().trimmed().isEmpty();
    return s;
}

void TfrmTransferWizard::UpdateControls() {
    const QString alias = FSelectedDatabase ? FSelectedDatabase->AliasName() : QString();
    rbExport->setText(QStringLiteral("Export data from the selected database (") + alias +
                      QLatin1Char(')'));
    rbImport->setText(QStringLiteral("Import data into the selected database (") + alias +
                      QLatin1Char(')'));
    // An export never goes to an ODBC source.
    if (Operation() == TTransferOperation::Export && rbADO->isChecked())
        Uncheck(rbADO);
    // The snapshot is taken after the uncheck above, so the rules see the target as it now stands.
    const TTransferWizardControls c = TransferWizardControls(State());
    grpTarget->setVisible(c.TargetGroupVisible);
    grpTarget->setTitle(c.TargetGroupCaption);
    rbADO->setVisible(c.ADOVisible);
    rbSQLite->setEnabled(c.SQLiteEnabled);
    cbAliases->setEnabled(c.SQLiteEnabled);
    cbAliases->setVisible(c.AliasListVisible);
    edScriptFile->setVisible(c.ScriptVisible);
    btnScriptFile->setVisible(c.ScriptVisible);
    edConnection->setVisible(c.ConnectionVisible);
    btnConnection->setVisible(c.ConnectionVisible);
    btnNext->setEnabled(c.NextEnabled);
    btnBack->setEnabled(c.BackEnabled);
    lblTitle->setText(c.Title);
    btnCancel->setText(c.CancelCaption);
}

// Runs when the user leaves the Operation page, before the Encoding or Options page appears.
void TfrmTransferWizard::PrepareAfterOperation() {
    const bool import = Operation() == TTransferOperation::Import;
    const bool adoImport = import && Target() == TTransferTarget::ADO;
    // An ODBC source has no triggers, views that can be copied, or database properties.
    for (QCheckBox* cb : {cbTriggers, cbViews, cbDBProperties}) {
        cb->setVisible(!adoImport);
        // These boxes are unchecked as well as hidden, so for an ODBC source the tree's
        // view-structure and trigger children start unchecked and database properties read No.
        if (adoImport)
            cb->setChecked(false);
    }
    // For a script import the file's detected code page picks the encoding choice. If detection
    // throws, UnknownCharset's code page is mapped instead, so the page still gets a choice.
    if (import && Target() == TTransferTarget::Script) {
        rCharsetInfo charset;
        try {
            DetectCharsetInfo(edScriptFile->text(), charset);
        } catch (const std::exception&) {
            charset = UnknownCharset();
        }
        SetEncodingChoice(EncodingOfCodePage(charset.CodePage));
    }
    // The preamble option only applies to writing a script, so it shows for exports only.
    cbPreamble->setVisible(!import);
}

void TfrmTransferWizard::btnNextClick() {
    // Refuses when Next is disabled, so a direct call cannot get round the rules of
    // TransferWizardControls.
    if (!btnNext->isEnabled())
        return;
    const int page = pcPages->currentIndex();
    const TTransferOperation operation = Operation();
    const TTransferTarget target = Target();
    switch (page) {
    case transferpage::Operation:
        PrepareAfterOperation();
        pcPages->setCurrentIndex(TransferNextPage(page, operation, target));
        break;
    case transferpage::Encoding: {
        const int next = TransferNextPage(page, operation, target);
        pcPages->setCurrentIndex(next);
        // Only a script import reaches Run from Encoding. It resets the progress, the record label
        // and the summary just as the Objects step does.
        if (next == transferpage::Run) {
            pbProgress->setValue(0);
            lblRecords->setText(QStringLiteral("Records:"));
            ShowSummary();
        }
        break;
    }
    case transferpage::Options:
        // When the source cannot be read at all, BuildObjectTree returns false and the wizard
        // stays on Options.
        if (!BuildObjectTree())
            break;
        pcPages->setCurrentIndex(transferpage::Objects);
        break;
    case transferpage::Objects:
        pcPages->setCurrentIndex(transferpage::Run);
        pbProgress->setValue(0);
        lblRecords->setText(QStringLiteral("Records:"));
        ShowSummary();
        break;
    case transferpage::Run:
        // Next on Run starts the transfer. After an abort the status is back to not started, so
        // Next can run it again; after complete or error it stays disabled.
        RunTransfer();
        break;
    }
    // Page and status changes alter the title, Back and the Cancel caption, so the controls are
    // refreshed after every branch.
    UpdateControls();
}

void TfrmTransferWizard::btnBackClick() {
    if (!btnBack->isEnabled())
        return;
    const int back = TransferBackPage(pcPages->currentIndex(), Operation(), Target());
    pcPages->setCurrentIndex(back);
    // Leaving Run resets the status and the abort flag, so the confirmation title and a working
    // Next return when the user comes back.
    if (back < transferpage::Run) {
        FTransferStatus = tsNotStarted;
        FAborted = false;
    }
    UpdateControls();
}

void TfrmTransferWizard::btnCancelClick() {
    // With no transfer running, this closes the dialog through QDialog::reject directly; calling
    // the overridden reject would come straight back here.
    if (FTransferStatus != tsStarted) {
        QDialog::reject();
        return;
    }
    // While a transfer runs, OK only sets FAborted. The engine reads that flag through
    // OnCheckAbort and ends the run itself.
    if (FPrompter.MessageDlg(QStringLiteral("Abort data transfer?"), mtWarning, mbOK | mbCancel) ==
        mrOk)
        FAborted = true;
}

void TfrmTransferWizard::reject() {
    // Esc and the title bar's close act as Cancel: while a transfer runs they only ask.
    btnCancelClick();
}

void TfrmTransferWizard::closeEvent(QCloseEvent* event) {
    // Closing is refused while a transfer runs, so the dialog and its widgets outlive the engine
    // that reports to them.
    if (FTransferStatus == tsStarted) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// --- the objects ---

bool TfrmTransferWizard::BuildObjectTree() {
    // The tree items hold raw pointers into the model's table and view infos, so the tree is
    // cleared before the model goes; otherwise its items would point into freed infos.
    tvObjects->clear();
    FSourceMetadata.reset();
    const TWaitCursor wait;
    try {
        std::unique_ptr<TBaseMetadata> model;
        if (Operation() == TTransferOperation::Import && Target() == TTransferTarget::ADO) {
            // The connection is closed before its string changes and opened again with the edit's
            // current text.
            FADODatabase->Close();
            FADODatabase->Connection().ConnectionString = edConnection->text();
            auto ado = std::make_unique<TADOMetadata>();
            if (FSelectedDatabase)
                ado->SetTypeMappings(&FSelectedDatabase->TypeMappings());
            ado->SetDatabase(FADODatabase.get());
            FADODatabase->Open();
            model = std::move(ado);
        } else {
            // An export reads the selected database, and an import from SQLite reads the alias
            // database. If neither is available, the throw below yields a message and no model.
            TQNSQLiteDatabase* database =
                Operation() == TTransferOperation::Export ? FSelectedDatabase : AliasDatabase();
            if (!database)
                throw Exception(QStringLiteral("No source database is selected."));
            auto sqlite = std::make_unique<TQNSQLiteMetadata>();
            sqlite->SetDatabase(database);
            model = std::move(sqlite);
        }
        // System tables are left out of the tree.
        model->SetIncludeSystemTables(false);
        // The model is stored before Refresh, so a Refresh that throws partway leaves the infos it
        // did read, and the catch still lists them.
        FSourceMetadata = std::move(model);
        FSourceMetadata->Refresh();
    } catch (const std::exception& e) {
        // The project's Exception carries its own message; any other std::exception shows its
        // what() text.
        const auto* own = dynamic_cast<const Exception*>(&e);
        FPrompter.MessageDlg(own ? own->message() : QString::fromUtf8(e.what()), mtError, mbOK);
        // What did refresh stays listed; a source that could not be reached lists nothing.
        if (!FSourceMetadata)
            return false;
    }
    for (int i = 0; i < FSourceMetadata->TableCount(); ++i)
        AddTableNode(FSourceMetadata->Tables(i));
    for (int i = 0; i < FSourceMetadata->ViewCount(); ++i)
        AddViewNode(FSourceMetadata->Views(i));
    tvObjects->expandAll();
    tvObjects->resizeColumnToContents(1);
    return true;
}

namespace {

// Makes a checkable child with its initial check state and stores the object name under NameRole.
// The parent's tristate flag then derives the parent's own state from its children.
QTreeWidgetItem* AddChild(QTreeWidgetItem* parent, const QString& name, const QString& type,
                          bool checked, const QString& objectName = QString()) {
    auto* item = new QTreeWidgetItem(parent, {name, type});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    item->setData(0, NameRole, objectName);
    return item;
}

} // namespace

void TfrmTransferWizard::AddTableNode(TBaseTableInfo* table) {
    // Only SQLite table infos can be shadow tables, and those are left out of the tree entirely.
    if (const auto* sqlite = dynamic_cast<const TSQLiteTableInfo*>(table);
        sqlite && sqlite->IsShadow())
        return;
    auto* node = new QTreeWidgetItem(tvObjects, {table->GetFullTableName(), TypeTable});
    // The pointer stays valid only while FSourceMetadata lives, which is why BuildObjectTree and
    // btnConnectionClick clear the tree whenever they drop the model.
    node->setData(0, InfoRole, QVariant::fromValue(static_cast<void*>(table)));
    // With auto-tristate, checking or unchecking the table node follows from its children, and a
    // mix shows as partly checked.
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    AddChild(node, QStringLiteral("Copy table structure"), TypeStructure,
             cbTableStructure->isChecked());
    AddChild(node, QStringLiteral("Copy records"), TypeData, cbTableData->isChecked());
    AddChild(node, QStringLiteral("Copy constraints"), TypeConstraints, cbConstraints->isChecked());
    // The index filter gets the table's name without any qualifier, as TObjectName parses it from
    // the table's text.
    const QString tableName = TObjectName::FromText(table->TableName()).Name;
    for (int i = 0; i < table->IndexCount(); ++i) {
        const TBaseIndexInfo* index = table->Indexes(i);
        if (!IsOfferedForCopy(tableName, index))
            continue;
        // The primary key of a table that declares it in a column has no name of its own.
        const QString caption =
            index->IndexName().isEmpty() ? QStringLiteral("PRIMARY KEY") : index->IndexName();
        // The object name stays empty for an unnamed primary key, while the caption shows PRIMARY
        // KEY.
        AddChild(node, caption, TypeIndex, cbIndexes->isChecked(), index->IndexName());
    }
    for (int i = 0; i < table->TriggerCount(); ++i) {
        const QString name = table->Triggers(i)->TriggerName();
        AddChild(node, name, TypeTrigger, cbTriggers->isChecked(), name);
    }
}

void TfrmTransferWizard::AddViewNode(TBaseViewInfo* view) {
    auto* node = new QTreeWidgetItem(tvObjects, {view->GetFullViewName(), TypeView});
    node->setData(0, InfoRole, QVariant::fromValue(static_cast<void*>(view)));
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    AddChild(node, QStringLiteral("Copy view structure"), TypeStructure, cbViews->isChecked());
    for (int i = 0; i < view->TriggerCount(); ++i) {
        const QString name = view->Triggers(i)->TriggerName();
        AddChild(node, name, TypeTrigger, cbTriggers->isChecked(), name);
    }
}

void TfrmTransferWizard::SetAllChecks(bool checked) {
    const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < tvObjects->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = tvObjects->topLevelItem(i);
        for (int j = 0; j < node->childCount(); ++j)
            node->child(j)->setCheckState(0, state);
        // The children are set one by one and the parent after them, so both levels end in the
        // same state whatever the tristate flags propagate.
        node->setCheckState(0, state);
    }
}

void TfrmTransferWizard::FillObjects(std::vector<std::unique_ptr<TObjRec>>& objects) const {
    // Makes one record per top node, in tree order. A Type of Table gives a table record; anything
    // else is a view, matching the two kinds BuildObjectTree adds. The void pointer is cast back
    // to the type it was stored under.
    for (int i = 0; i < tvObjects->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* node = tvObjects->topLevelItem(i);
        void* info = node->data(0, InfoRole).value<void*>();
        std::unique_ptr<TObjRec> rec;
        TTableRec* table = nullptr;
        if (node->text(1) == TypeTable) {
            auto owned = std::make_unique<TTableRec>(static_cast<TBaseTableInfo*>(info));
            table = owned.get();
            rec = std::move(owned);
        } else {
            rec = std::make_unique<TViewRec>(static_cast<TBaseViewInfo*>(info));
        }
        // Structure applies to both kinds, and an unchecked structure child sets it false. Data,
        // constraints and indexes apply only to tables. Index and trigger lists take only checked
        // children, by the names kept under NameRole.
        for (int j = 0; j < node->childCount(); ++j) {
            const QTreeWidgetItem* child = node->child(j);
            const QString type = child->text(1);
            const bool checked = Checked(child);
            if (type == TypeStructure)
                rec->IncludeStructure = checked;
            else if (type == TypeData && table)
                table->IncludeData = checked;
            else if (type == TypeConstraints && table)
                table->IncludeConstraints = checked;
            else if (type == TypeIndex && table && checked)
                table->Indexes << child->data(0, NameRole).toString();
            else if (type == TypeTrigger && checked)
                rec->Triggers << child->data(0, NameRole).toString();
        }
        objects.push_back(std::move(rec));
    }
}

// --- summary and log ---

void TfrmTransferWizard::Log(const QString& line) {
    mmoLog->appendPlainText(line);
}

void TfrmTransferWizard::ShowSummary() {
    // The summary reads the tree's check states, not the type boxes, so it shows exactly what
    // FillObjects will hand over. The database-properties line is the exception and reads its box.
    mmoLog->clear();
    const QString selected = FSelectedDatabase ? FSelectedDatabase->AliasName() : QString();
    const TTransferTarget target = Target();
    // For an ODBC source the other side has no text; the import branch prints "ODBC Data Source"
    // in its place.
    const QString other = target == TTransferTarget::SQLite   ? cbAliases->currentText()
                          : target == TTransferTarget::Script ? edScriptFile->text()
                                                              : QString();
    const bool import = Operation() == TTransferOperation::Import;
    if (import) {
        Log(target == TTransferTarget::ADO ? QStringLiteral("Source: ODBC Data Source")
                                           : QStringLiteral("Source: ") + other);
        Log(QStringLiteral("Destination: ") + selected);
        // A script import has no options page or object tree to report, so the summary stops after
        // the two sides.
        if (target == TTransferTarget::Script)
            return;
    } else {
        Log(QStringLiteral("Source: ") + selected);
        Log(QStringLiteral("Destination: ") + other);
    }
    Log(QString());
    Log(QStringLiteral("Options:"));
    Log(QString());
    Log(QStringLiteral("Copy database properties: ") + YesNo(cbDBProperties->isChecked()));
    Log(QStringLiteral("Drop destination objects first: ") + YesNo(cbDropFirst->isChecked()));
    Log(QStringLiteral("Use transaction: ") + YesNo(cbUseTransaction->isChecked()));
    Log(QStringLiteral("Rename indexes: ") + YesNo(cbRenameIndexes->isChecked()));
    Log(QStringLiteral("Remove \"dbo.\" prefix: ") + YesNo(cbRemoveDbo->isChecked()));
    Log(QString());
    Log(QStringLiteral("Objects selected: "));
    for (int i = 0; i < tvObjects->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* node = tvObjects->topLevelItem(i);
        Log(QString());
        Log((node->text(1) == TypeTable ? QStringLiteral("Table: ") : QStringLiteral("View: ")) +
            node->text(0));
        for (int j = 0; j < node->childCount(); ++j) {
            const QTreeWidgetItem* child = node->child(j);
            const QString type = child->text(1);
            QString line;
            if (type == TypeStructure)
                line = QStringLiteral("    Copy structure: ");
            else if (type == TypeData)
                line = QStringLiteral("    Copy records: ");
            else if (type == TypeIndex)
                line = QStringLiteral("    Copy index ") + child->text(0) + QStringLiteral(": ");
            else if (type == TypeConstraints)
                line = QStringLiteral("    Copy constraints: ");
            else
                line = QStringLiteral("    Copy trigger ") + child->text(0) + QStringLiteral(": ");
            Log(line + YesNo(Checked(child)));
        }
    }
}

// --- the run ---

void TfrmTransferWizard::Pump() {
    // Only btnCancel is passed as the widget allowed to take input while the pump runs. No pumping
    // happens when ProcessMessages is empty.
    if (ProcessMessages)
        ProcessMessages(btnCancel);
}

// Wires the engine's events to this dialog. Progress and table events also pump, so the window
// repaints and Cancel can be pressed between steps, and the abort check reads the flag that Cancel
// sets.
void TfrmTransferWizard::Attach(TDataTransfer& transfer) {
    transfer.OnLog = [this](TDataTransfer*, const QString& msg) { Log(msg); };
    transfer.OnProgress = [this](TDataTransfer*, int position, int max) {
        pbProgress->setValue(TransferProgressPercent(position, max));
        Pump();
    };
    transfer.OnTableProgress = [this](TDataTransfer*, const QString& table, qint64 records) {
        lblRecords->setText(QStringLiteral("Table %1: %2 records copied").arg(table).arg(records));
        Pump();
    };
    transfer.OnCheckAbort = [this](TDataTransfer*, bool& aborted) { aborted = FAborted; };
    transfer.OnTransferComplete = [this](TDataTransfer*) { TransferComplete(); };
    transfer.OnTransferError = [this](TDataTransfer*, const QString& error) {
        TransferError(error);
    };
}

void TfrmTransferWizard::TransferComplete() {
    Log(QString());
    // An aborted run returns to the not-started status with FAborted still set. That gives the
    // aborted title and the Finish caption, and lets Next start the run again.
    if (FAborted) {
        Log(QStringLiteral("Transfer aborted"));
        FTransferStatus = tsNotStarted;
    } else {
        Log(QStringLiteral("Transfer complete"));
        // The elapsed time is shown as a clock from midnight. For example, 3,725,000 ms becomes
        // 01:02:05.
        const QTime elapsed = QTime(0, 0).addMSecs(int(FStartTime.elapsed()));
        Log(QStringLiteral("Time: ") + elapsed.toString(QStringLiteral("hh:mm:ss")));
        FTransferStatus = tsComplete;
    }
    UpdateControls();
}

void TfrmTransferWizard::TransferError(const QString& message) {
    Log(QString());
    Log(QStringLiteral("Data transfer error: ") + message);
    // The error status disables Next and turns Cancel into Finish.
    FTransferStatus = tsError;
    UpdateControls();
}

bool TfrmTransferWizard::ConfirmDestinationTransaction(TQNSQLiteDatabase* dest) {
    // With no destination, or no open transaction in it, the run goes ahead without asking.
    if (!dest || !dest->GetInTransaction())
        return true;
    switch (FPrompter.MessageDlg(QStringLiteral("A transaction is active in the destination "
                                                "database. Would you like to commit the active "
                                                "transaction before proceeding?"),
                                 mtWarning, mbYes | mbNo | mbCancel)) {
    // Yes commits the open transaction before the run. No runs with it left open. Cancel, or
    // closing the box, returns false and nothing runs.
    case mrYes:
        dest->Commit();
        return true;
    case mrNo:
        return true;
    default:
        return false;
    }
}

void TfrmTransferWizard::RunTransfer() {
    FTransferStarted = false;
    FTransferStatus = tsStarted;
    FAborted = false;
    mmoLog->clear();
    Log(QStringLiteral("Starting data transfer..."));
    // The title and buttons are refreshed, and the window is pumped once, before the long run
    // starts, so "in progress" and the disabled Next and Back are painted.
    UpdateControls();
    Pump();
    FStartTime.start();
    // Only Cancel answers while the transfer runs; the questions it asks are admitted.
    const TPumpGuard guard(btnCancel);
    const TWaitCursor wait;
    FUpdatedDatabase = nullptr;
    FTransferStarted = true;
    const TTransferOperation operation = Operation();
    const TTransferTarget target = Target();
    // These common settings go into every engine: the event handlers, then the cleared state, then
    // the transaction, index-renaming and dbo options.
    const auto options = [this](TDataTransfer& transfer) {
        Attach(transfer);
        transfer.Clear();
        transfer.UseTransaction = cbUseTransaction->isChecked();
        transfer.RenameIndexes = cbRenameIndexes->isChecked();
        transfer.RemoveDboPrefix = cbRemoveDbo->isChecked();
        transfer.HideExceptions = false;
    };
    bool ran = true;
    try {
        lblRecords->setVisible(
            !(operation == TTransferOperation::Import && target == TTransferTarget::Script));
        if (target == TTransferTarget::SQLite || target == TTransferTarget::ADO) {
            std::unique_ptr<TDBToSQLite> transfer;
            TQNSQLiteDatabase* dest = FSelectedDatabase;
            if (target == TTransferTarget::SQLite) {
                auto sqlite = std::make_unique<TSQLiteToSQLite>();
                options(*sqlite);
                TQNSQLiteDatabase* other = AliasDatabase();
                // This throw is caught below while the status is still started, so the run is
                // reported as aborted.
                if (!other || !FSelectedDatabase)
                    throw Exception(QStringLiteral("The other database is no longer open."));
                const bool exporting = operation == TTransferOperation::Export;
                // For an export the selected database is the source and the alias database the
                // destination; for an import the roles are swapped.
                sqlite->SourceDatabase = exporting ? FSelectedDatabase : other;
                dest = exporting ? other : FSelectedDatabase;
                sqlite->IncludeDBProperties = cbDBProperties->isChecked();
                transfer = std::move(sqlite);
            } else {
                transfer = std::make_unique<TDBToSQLite>();
                options(*transfer);
                // The ODBC source is the connection BuildObjectTree opened for the object tree.
                transfer->SourceDatabase = FADODatabase.get();
            }
            transfer->DestDatabase = dest;
            transfer->DropDestination = cbDropFirst->isChecked();
            FillObjects(transfer->Objects);
            // FUpdatedDatabase records the database this run writes to. It is set before the
            // confirmation, and a script export sets none.
            FUpdatedDatabase = dest;
            if (!ConfirmDestinationTransaction(dest)) {
                // Nothing runs, so no event ends the run: the wizard is back at confirmation.
                ran = false;
            } else {
                transfer->Execute();
            }
        } else if (operation == TTransferOperation::Export) {
            TSQLiteToScript transfer;
            options(transfer);
            transfer.SourceDatabase = FSelectedDatabase;
            // For an export BuildObjectTree built a TQNSQLiteMetadata from the selected database,
            // so the cast finds that model.
            transfer.SourceMetadata = dynamic_cast<TQNSQLiteMetadata*>(FSourceMetadata.get());
            transfer.DropDestination = cbDropFirst->isChecked();
            transfer.IncludeDBProperties = cbDBProperties->isChecked();
            transfer.Encoding = TextImportEncoding(EncodingChoice());
            transfer.WriteEncodingPreamble = cbPreamble->isChecked();
            transfer.FileName = edScriptFile->text();
            FillObjects(transfer.Objects);
            transfer.Execute();
        } else {
            TScriptToSQLite transfer;
            options(transfer);
            // A script import takes no object records; the whole file goes to the selected
            // database in the chosen encoding.
            transfer.FileName = edScriptFile->text();
            transfer.DestDatabase = FSelectedDatabase;
            transfer.Encoding = TextImportEncoding(EncodingChoice());
            FUpdatedDatabase = FSelectedDatabase;
            transfer.Execute();
        }
    } catch (const std::exception& e) {
        const auto* own = dynamic_cast<const Exception*>(&e);
        FPrompter.MessageDlg(own ? own->message() : QString::fromUtf8(e.what()), mtError, mbOK);
        // A failure the transfer reported has ended the run already; any other counts as an
        // abort.
        if (FTransferStatus == tsStarted) {
            FAborted = true;
            TransferComplete();
        }
        return;
    }
    if (!ran) {
        // A declined confirmation never started the engine. The status goes back to not started,
        // and the summary cleared at the start of the run is rebuilt.
        FTransferStatus = tsNotStarted;
        ShowSummary();
        UpdateControls();
    }
}

// --- files and connections ---

void TfrmTransferWizard::btnScriptFileClick() {
    TFileDialogOptions options;
    // Until a script has been chosen in this wizard, the file dialog opens in the common
    // application data folder.
    options.Directory = FLastScriptDirectory.isEmpty() ? CommonAppDataPath() : FLastScriptDirectory;
    options.FileName = edScriptFile->text();
    options.Filter = QStringLiteral("SQL files (*.sql *.SQL);;All files (*)");
    options.DefaultSuffix = QStringLiteral("SQL");
    const bool import = Operation() == TTransferOperation::Import;
    // An import opens an existing script and an export asks where to save one; an empty result
    // means the user cancelled the dialog.
    const QString file = import ? FPrompter.OpenFileName(options) : FPrompter.SaveFileName(options);
    if (file.isEmpty())
        return;
    edScriptFile->setText(file);
    FLastScriptDirectory = QFileInfo(file).absolutePath();
}

void TfrmTransferWizard::btnConnectionClick() {
    // The model and tree read through the ODBC connection, so they are dropped before it is closed
    // for editing. Next on Options builds them again.
    FSourceMetadata.reset();
    tvObjects->clear();
    FADODatabase->Close();
    QString connection = edConnection->text();
    // The edited connection string is applied only when EditConnectionString reports success;
    // otherwise the edit keeps its old text.
    if (EditConnectionString(connection, FPrompter, this, ExecConnEdit))
        edConnection->setText(connection);
}
