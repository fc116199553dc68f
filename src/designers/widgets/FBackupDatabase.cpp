/*
 * Copies the open database into a new file chosen by the user, through the database's backup call
 * with a progress callback, and publishes the copy under the chosen name only once it is complete.
 * The copy is written to a uniquely named hidden file beside the target; on cancel or failure it
 * is removed together with its journal files, and on success it is renamed onto the target.
 * FRunning and FAborted carry the state: Start doubles as Cancel while a copy runs, and closing is
 * refused meanwhile. After a finished backup, Start stays disabled until the dialog is shown
 * again.
 */
#include "designers/widgets/FBackupDatabase.h"

#include "designers/widgets/FCreateDB.h"
#include "platform/db/DBCommon.h"
#include "platform/db/Exceptions.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteRepair.h"
#include "workbench/widgets/GuardedPump.h"
#include "workbench/widgets/UXGuide.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <algorithm>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// lstat does not follow links, so a dangling symbolic link at the target path also counts as
// taken.
bool PathExists(const QString& fileName) {
    struct stat st {};
    return ::lstat(QFile::encodeName(fileName).constData(), &st) == 0;
}

void RemoveCopy(const QString& fileName) {
    // The empty suffix removes the copy itself; the others remove the journal, WAL and
    // shared-memory files SQLite may leave beside it.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(fileName + QLatin1String(suffix));
}

// The copy is written under a hidden name beside its target that carries this marker.
constexpr QLatin1String BackupMarker(".tavrel-backup-");

// A run that was killed leaves its hidden copy and the engine's journal behind: every such
// file in the folder that no process holds open goes at the next backup into the folder.
void RemoveStaleBackupCopies(const QString& folder) {
    // Matches a leading dot, the target's name, the marker, the six characters QTemporaryFile puts
    // in place of XXXXXX, and an optional journal suffix.
    static const QRegularExpression leftover(
        QStringLiteral("^\\..+\\.tavrel-backup-[A-Za-z0-9]{6}(-journal|-wal|-shm)?$"));
    const QDir dir(folder);
    // The wildcard only narrows the listing, and the regular expression confirms the exact shape
    // before anything is removed. Hidden is needed because the names start with a dot.
    const QStringList names =
        dir.entryList({QStringLiteral(".*") + BackupMarker + QLatin1Char('*')},
                      QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = leftover.match(name);
        if (!match.hasMatch())
            continue;
        const QString path = dir.filePath(name);
        // Capture 1 is the journal suffix and is empty for the copy itself.
        // ".db.sqlite.tavrel-backup-Ab12Cd-wal" loses its four-character "-wal" and leaves the
        // copy's own path.
        const QString copy = path.left(path.size() - match.capturedLength(1));
        // A backup still running (in this or another process) holds its copy open.
        if (TSQLiteRepair::FileInUse(copy) || TSQLiteRepair::FileInUse(path))
            continue;
        QFile::remove(path);
    }
}

} // namespace

TfrmBackupDatabase::TfrmBackupDatabase(IPrompter& prompter, QWidget* parent)
    : QDialog(parent), lblFileName(new QLabel(QStringLiteral("Save to:"))),
      edFileName(new QLineEdit), btnBrowse(new QPushButton(QStringLiteral("..."))),
      pbProgress(new QProgressBar), lblProgress(new QLabel),
      btnStart(new QPushButton(QStringLiteral("Start"))),
      btnClose(new QPushButton(QStringLiteral("Close"))), FPrompter(prompter) {
    setObjectName(QStringLiteral("frmBackupDatabase"));
    setWindowTitle(QStringLiteral("Backup database"));
    // odOpenDB supplies the save dialog's options and the folder against which typed names are
    // completed.
    odOpenDB = DatabaseFileDialogOptions(QStringLiteral("Create database"));
    edFileName->setObjectName(QStringLiteral("edFileName"));
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    lblFileName->setBuddy(edFileName);
    // The range 0..1 at value 0 shows an empty bar until the first progress call sets the real
    // page count.
    pbProgress->setRange(0, 1);
    pbProgress->setValue(0);
    btnStart->setDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(lblFileName, 0, 0);
    grid->addWidget(edFileName, 0, 1);
    grid->addWidget(btnBrowse, 0, 2);
    grid->addWidget(pbProgress, 1, 0, 1, 3);
    grid->addWidget(lblProgress, 2, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnStart);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(480, 0);

    // During a copy, events are pumped with btnStart as the allowed widget, which is how its
    // Cancel click can arrive.
    ProcessMessages = [](QWidget* allowed) { ProcessGuardedMessages(allowed); };
    connect(edFileName, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    connect(btnStart, &QPushButton::clicked, this, [this] {
        try {
            btnStartClick();
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // The filter catches the field's focus loss, so the typed name is completed as soon as the
    // user leaves the field.
    edFileName->installEventFilter(this);
}

void TfrmBackupDatabase::showEvent(QShowEvent* event) {
    // FAborted being true is what lets Start be enabled; a successful backup leaves it false,
    // which disables Start until the next show.
    FAborted = true;
    FRunning = false;
    UpdateButtons();
    ApplyToolDialogMetrics(this);
    btnBrowse->setFixedWidth(GetTextBoxHeight());
    if (parentWidget()) // centred on its owner
        move(parentWidget()->window()->geometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TfrmBackupDatabase::closeEvent(QCloseEvent* event) {
    // Close requests are refused while a copy runs, and btnClose is disabled for exactly that
    // time.
    if (FRunning || !btnClose->isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmBackupDatabase::reject() {
    // Esc and the window's close button wait for the copy to end.
    if (FRunning || !btnClose->isEnabled())
        return;
    QDialog::reject();
}

bool TfrmBackupDatabase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edFileName && event->type() == QEvent::FocusOut)
        edFileNameExit();
    return QDialog::eventFilter(watched, event);
}

void TfrmBackupDatabase::UpdateButtons() {
    // Start stays enabled while running because it serves as Cancel then; otherwise it needs a
    // non-blank name and no completed backup in this showing.
    btnStart->setEnabled(FRunning || (!edFileName->text().trimmed().isEmpty() && FAborted));
}

void TfrmBackupDatabase::edFileNameExit() {
    const QString completed = CompleteFileName(edFileName->text().trimmed(), odOpenDB.Directory);
    // The comparison uses the untrimmed text, so surrounding blanks are dropped even when
    // completion changes nothing else.
    if (completed != edFileName->text())
        edFileName->setText(completed);
}

void TfrmBackupDatabase::btnBrowseClick() {
    TFileDialogOptions options = odOpenDB;
    options.Directory = DialogFolder(odOpenDB.Directory);
    const QString current = edFileName->text().trimmed();
    // A name already typed decides the start folder and the preselected file instead.
    if (!current.isEmpty()) {
        const QFileInfo info(CompleteFileName(current, odOpenDB.Directory));
        options.Directory = info.absolutePath();
        options.FileName = info.fileName();
    }
    const QString chosen = FPrompter.SaveFileName(options);
    if (!chosen.isEmpty())
        edFileName->setText(chosen);
}

void TfrmBackupDatabase::btnStartClick() {
    if (FRunning) {
        // This branch runs from inside the event pump of a copy in progress; the copy learns of it
        // in Progress.
        FRunning = false; // the next progress call cancels
        return;
    }
    if (!Database)
        return;
    // The name is completed first, so the existence check and the copy use the same path the field
    // shows.
    edFileNameExit();
    const QString fileName = edFileName->text().trimmed();
    if (fileName.isEmpty())
        return;
    // An existing file is never overwritten. The rename at the end also checks again, since the
    // file may appear while the copy runs.
    if (PathExists(fileName))
        throw Exception(QStringLiteral("File %1 already exists.").arg(fileName));
    // An open write transaction would keep every step of the copy busy.
    if (OnCheckTransaction && !OnCheckTransaction())
        return;
    BackupDatabase(fileName);
}

void TfrmBackupDatabase::Progress(int remaining, int pageCount, bool& cancel) {
    // Each step copies a few pages only: painting and pumping after every one of them would
    // cost more than the copy itself, so the window is served at the first step, at the last
    // one and otherwise once per interval. A Cancel click is seen at the next turn.
    FPageCount = pageCount;
    const qint64 now = Clock->NowNanoseconds();
    // The interval is in milliseconds and the clock in nanoseconds, hence the factor of a million.
    // An FLastProgress of -1 marks the first step, and a remaining count of 0 marks the last.
    if (FLastProgress < 0 || remaining <= 0 ||
        now - FLastProgress >= ProgressIntervalMs * 1000000) {
        FLastProgress = now;
        // max(1, ...) keeps the range valid for a database with 0 pages. With 500 pages and 120
        // remaining, the bar shows 380 of 500.
        pbProgress->setRange(0, std::max(1, pageCount));
        pbProgress->setValue(pageCount - remaining);
        lblProgress->setText(
            QStringLiteral("Copying %1/%2 pages...").arg(pageCount - remaining).arg(pageCount));
        if (ProcessMessages)
            ProcessMessages(btnStart);
    }
    // cancel is set on every call after the click, not only on the calls that pumped events.
    if (!FRunning) {
        cancel = true;
        FAborted = true;
    }
}

void TfrmBackupDatabase::BackupDatabase(const QString& FileName) {
    // The copy is made beside the target, so that publishing it is a rename.
    const QFileInfo target(FileName);
    RemoveStaleBackupCopies(target.absolutePath());
    QString temporary;
    {
        // The file is created and opened only to reserve a unique name. Turning autoRemove off
        // keeps it on disk after reserve is destroyed at the closing brace, which also closes it
        // before the engine writes to it.
        QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                               BackupMarker + QStringLiteral("XXXXXX"));
        reserve.setAutoRemove(false);
        if (!reserve.open())
            throw Exception(
                QStringLiteral("Cannot create file %1. %2").arg(FileName, reserve.errorString()));
        temporary = reserve.fileName();
    }

    FAborted = false;
    FRunning = true;
    // An FLastProgress of -1 makes the first progress call update the window.
    FLastProgress = -1;
    FPageCount = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    btnStart->setText(QStringLiteral("Cancel"));
    btnClose->setEnabled(false);
    UpdateButtons();
    // Whatever happens, the dialog is ready again afterwards.
    struct TRestore {
        TfrmBackupDatabase* Form;
        ~TRestore() {
            Form->btnStart->setText(QStringLiteral("Start"));
            Form->btnClose->setEnabled(true);
            Form->FRunning = false;
            QApplication::restoreOverrideCursor();
            Form->UpdateButtons();
        }
    } restore{this};

    int result = SQLITE_OK;
    try {
        result = Database->Backup(temporary, [this](int remaining, int pageCount, bool& cancel) {
            Progress(remaining, pageCount, cancel);
        });
    } catch (...) {
        // A throw from the backup call removes the partial copy and marks the run aborted before
        // the exception goes on.
        RemoveCopy(temporary);
        FAborted = true;
        throw;
    }
    // A cancel seen by Progress sets FAborted, which counts as cancelled even when the engine
    // still reported success.
    if (FAborted || result == SQLITE_ABORT) {
        RemoveCopy(temporary);
        FAborted = true;
        FPrompter.ShowMessage(QStringLiteral("Backup operation was canceled."));
        return;
    }
    if (result != SQLITE_OK) {
        RemoveCopy(temporary);
        FAborted = true;
        throw Exception(
            QStringLiteral("Backup failed: %1").arg(QString::fromUtf8(::sqlite3_errstr(result))));
    }
    // When the rename fails, whether the target now exists chooses between the two messages; the
    // copy is removed either way.
    if (!TSQLiteRepair::RenameNoReplace(temporary, FileName)) {
        const bool exists = PathExists(FileName);
        RemoveCopy(temporary);
        FAborted = true;
        throw Exception(exists ? QStringLiteral("File %1 already exists.").arg(FileName)
                               : QStringLiteral("Cannot create file %1.").arg(FileName));
    }
    // The copy is complete and in place: the last word says so.
    pbProgress->setRange(0, std::max(1, FPageCount));
    pbProgress->setValue(std::max(1, FPageCount));
    lblProgress->setText(QStringLiteral("Backup complete: %1 pages copied.").arg(FPageCount));
}
