/*
 * Runs a repair of the open database with a progress log, either into a new file or over the
 * source itself. When the dialog is shown it proposes a destination from RepairedFileName, and
 * UpdateButtons enables the controls from FRunning, the chosen mode and the typed name.
 * btnStartClick checks the source, the destination, overwriting and the open transaction, then
 * sets FRunning and hands the work to TSQLiteRepair with logging, message pumping and open/close
 * callbacks. A scope guard clears FRunning afterwards, and while it is set, closing and Escape are
 * refused. Errors thrown from Start reach HandleApplicationException.
 */
#include "designers/widgets/FRepair.h"

#include "designers/widgets/FCreateDB.h"
#include "platform/db/DBCommon.h"
#include "platform/db/Exceptions.h"
#include "quenta/sqlite/QNFileIdentity.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/widgets/GuardedPump.h"
#include "workbench/widgets/UXGuide.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTime>
#include <QVBoxLayout>

#include <sys/stat.h>

// Example: "/data/shop.db3" gives name "shop.db3", dot 4 and folder "/data/", so the result is
// "/data/shop_repaired.db3". With no dot (-1) or only a leading one (0, as in ".cache"), the
// suffix is appended to the whole path.
QString RepairedFileName(const QString& fileName) {
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    // The last dot is used, so "a.b.db" becomes "a.b_repaired.db".
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    // The folder is cut from the given text rather than taken from QFileInfo, so a relative path
    // stays relative.
    const QString folder = fileName.left(fileName.size() - name.size());
    if (dot <= 0)
        return fileName + QStringLiteral("_repaired");
    return folder + name.left(dot) + QStringLiteral("_repaired") + name.mid(dot);
}

// The widgets are created without a parent; the layouts installed below make the dialog their
// owner.
TfrmRepair::TfrmRepair(IPrompter& prompter, QWidget* parent)
    : QDialog(parent), gbDestination(new QGroupBox(QStringLiteral("Destination"))),
      rbSameDatabase(new QRadioButton(QStringLiteral("Same file"))),
      rbNewDatabase(new QRadioButton(QStringLiteral("New file:"))), edFileName(new QLineEdit),
      btnBrowse(new QPushButton(QStringLiteral("..."))),
      gbLog(new QGroupBox(QStringLiteral(" Log "))), mmoLog(new QPlainTextEdit),
      btnStart(new QPushButton(QStringLiteral("Start"))),
      btnClose(new QPushButton(QStringLiteral("Close"))), FPrompter(prompter) {
    setObjectName(QStringLiteral("frmRepair"));
    setWindowTitle(QStringLiteral("Repair database"));
    setSizeGripEnabled(true);
    rbSameDatabase->setObjectName(QStringLiteral("rbSameDatabase"));
    rbNewDatabase->setObjectName(QStringLiteral("rbNewDatabase"));
    edFileName->setObjectName(QStringLiteral("edFileName"));
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    mmoLog->setObjectName(QStringLiteral("mmoLog"));
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    mmoLog->setReadOnly(true);
    // Writing to a new file is the default, so the source is left untouched unless the user
    // chooses otherwise.
    rbNewDatabase->setChecked(true);
    btnClose->setDefault(true);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(rbNewDatabase);
    fileRow->addWidget(edFileName, 1);
    fileRow->addWidget(btnBrowse);
    auto* destination = new QVBoxLayout(gbDestination);
    destination->addWidget(rbSameDatabase);
    destination->addLayout(fileRow);
    auto* log = new QVBoxLayout(gbLog);
    log->addWidget(mmoLog);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnStart);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbDestination);
    layout->addWidget(gbLog, 1);
    layout->addLayout(buttons);
    resize(560, 420);

    // This is the default pump; the member is public, so the caller may replace it before Start.
    ProcessMessages = [](QWidget* allowed) { ProcessGuardedMessages(allowed); };
    connect(edFileName, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(rbNewDatabase, &QRadioButton::toggled, this, [this] { UpdateButtons(); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    // btnStartClick reports refusals by throwing Exception, and the catch-all keeps them from
    // escaping the Qt slot.
    connect(btnStart, &QPushButton::clicked, this, [this] {
        try {
            btnStartClick();
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

// The proposal is written on every showing and replaces whatever was typed earlier.
void TfrmRepair::showEvent(QShowEvent* event) {
    if (FDatabase)
        edFileName->setText(RepairedFileName(FDatabase->FileName()));
    UpdateButtons();
    ApplyToolDialogMetrics(this);
    // The browse button is made as wide as a text box is high.
    btnBrowse->setFixedWidth(GetTextBoxHeight());
    QDialog::showEvent(event);
}

// During a repair the events are pumped, so without this the window could be closed in the middle
// of the work.
void TfrmRepair::closeEvent(QCloseEvent* event) {
    if (FRunning) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape arrives here; it is ignored for the same reason while FRunning is set.
void TfrmRepair::reject() {
    if (!FRunning)
        QDialog::reject();
}

// This only compares the text with the source name. DestinationProblem runs the deeper checks
// (links, other spellings, a file in use) when Start is clicked.
void TfrmRepair::UpdateButtons() {
    const bool newFile = rbNewDatabase->isChecked();
    const QString name = edFileName->text().trimmed();
    btnStart->setEnabled(!FRunning && FDatabase &&
                         (!newFile || (!name.isEmpty() && name != FDatabase->FileName())));
    edFileName->setEnabled(!FRunning && newFile);
    btnBrowse->setEnabled(!FRunning && newFile);
    rbNewDatabase->setEnabled(!FRunning);
    rbSameDatabase->setEnabled(!FRunning);
    btnClose->setEnabled(!FRunning);
}

void TfrmRepair::btnBrowseClick() {
    TFileDialogOptions options;
    options.Caption = QString();
    // Only the file part is passed; the folder is taken from the source database.
    options.FileName = QFileInfo(edFileName->text().trimmed()).fileName();
    options.Directory = FDatabase ? QFileInfo(FDatabase->FileName()).absolutePath() : QString();
    options.Filter = QStringLiteral("Database Files (*.db3 *.db *.sqlite);;Any File (*)");
    // No overwrite prompt here, because btnStartClick asks itself before replacing an existing
    // file.
    options.OverwritePrompt = false;
    const QString chosen = FPrompter.SaveFileName(options);
    if (!chosen.isEmpty())
        edFileName->setText(chosen);
}

void TfrmRepair::Log(const QString& text) {
    mmoLog->appendPlainText(text);
    // The repair runs on this thread, so the line is painted at once instead of waiting for the
    // event loop.
    mmoLog->repaint();
}

// Called only when FDatabase is set. Returns the first problem found: same file first, then in
// use.
QString TfrmRepair::DestinationProblem(const QString& destination) const {
    const QString source = FDatabase->FileName();
    // A link or another spelling of the source is the source.
    if (SameFile(destination, source) ||
        QFileInfo(destination).absoluteFilePath() == QFileInfo(source).absoluteFilePath())
        return QStringLiteral("The destination is the database being repaired: %1")
            .arg(destination);
    if (TSQLiteRepair::FileInUse(destination))
        return QStringLiteral("The destination file is in use: %1").arg(destination);
    return QString();
}

void TfrmRepair::btnStartClick() {
    if (!FDatabase || FRunning)
        return;
    const QString source = FDatabase->FileName();
    // An unnamed or ":memory:" database has no file to read or replace.
    if (source.isEmpty() || source == QLatin1String(":memory:"))
        throw Exception(QStringLiteral("Only a database stored in a file can be repaired."));
    const bool inPlace = rbSameDatabase->isChecked();
    // In place, the source is its own destination and the destination checks below are skipped.
    const QString destination = inPlace ? source : edFileName->text().trimmed();
    if (destination.isEmpty())
        return;
    if (!inPlace) {
        if (const QString problem = DestinationProblem(destination); !problem.isEmpty())
            throw Exception(problem);
        // lstat does not follow links, so any existing entry at that path, even a broken link,
        // needs confirmation; any answer other than Yes cancels.
        struct stat st {};
        if (::lstat(QFile::encodeName(destination).constData(), &st) == 0 &&
            FPrompter.MessageDlg(QStringLiteral("Overwrite existing file?"), mtWarning,
                                 mbYes | mbNo) != mrYes)
            return;
    }
    // The copy would miss what the transaction changed; in place, closing would end it.
    if (OnCheckTransaction && !OnCheckTransaction())
        return;

    // FRunning is set before anything pumps messages, so close, Escape and every button are
    // already blocked.
    FRunning = true;
    UpdateButtons();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor runs on both a normal return and the rethrow below, so the flag, the cursor
    // and the buttons are always restored.
    struct TRestore {
        TfrmRepair* Form;
        ~TRestore() {
            Form->FRunning = false;
            QApplication::restoreOverrideCursor();
            Form->UpdateButtons();
        }
    } restore{this};

    QElapsedTimer elapsed;
    elapsed.start();
    TSQLiteRepair repair;
    repair.Callback = [this](const QString& text) { Log(text); };
    repair.PreserveRowID = true;
    repair.OnOpenDatabase = FOnOpenDatabase;
    repair.OnCloseDatabase = FOnCloseDatabase;
    // Each progress step pumps pending events, with btnClose passed as the allowed widget.
    repair.OnProgress = [this](TSQLiteRepair*) {
        if (ProcessMessages)
            ProcessMessages(btnClose);
    };
    // The error is logged first and then rethrown to the Start lambda; Exception's own message is
    // used when the error is one, otherwise what().
    try {
        repair.SQLiteRepair(source, destination, inPlace, FDatabase->EncryptionKey());
    } catch (const std::exception& e) {
        const auto* error = dynamic_cast<const Exception*>(&e);
        Log(error ? error->message() : QString::fromUtf8(e.what()));
        throw;
    }
    // Example: 83450 ms is written as "00:01:23.450".
    Log(QStringLiteral("Total time: ") + QTime::fromMSecsSinceStartOfDay(int(elapsed.elapsed()))
                                             .toString(QStringLiteral("hh:mm:ss.zzz")));
}
