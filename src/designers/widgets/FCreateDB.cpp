/*
 * Holds the file dialog helpers that the database dialogs share, and the two dialogs built on
 * them. TDatabaseFileDialog lays out the file and alias rows over OK and Cancel and keeps OK
 * enabled only while both boxes hold non-blank text; TfrmCreateDB adds encoding, page size and
 * auto-vacuum lists below them. A file name arrives through "..." or by leaving the file box. Both
 * paths complete a name that has no folder with the initial folder, then offer OnPickAlias's alias
 * if the alias box is still blank. Each show resets the three lists and reapplies the metrics.
 */
#include "designers/widgets/FCreateDB.h"

#include "workbench/widgets/UXGuide.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

TFileDialogOptions DatabaseFileDialogOptions(const QString& title) {
    TFileDialogOptions options;
    options.Caption = title;
    options.Filter = QStringLiteral("Database Files (*.db3);;Any File (*)");
    options.DefaultSuffix = QStringLiteral("db");
    // "." is not used as the working folder: DialogFolder turns it into the documents folder when
    // a dialog opens.
    options.Directory = QStringLiteral(".");
    // The save dialog is told not to ask about overwriting, so picking an existing file is taken
    // without a question.
    options.OverwritePrompt = false;
    return options;
}

QString DialogFolder(const QString& folder) {
    if (folder.isEmpty() || folder == QLatin1String("."))
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder;
}

QString CompleteFileName(const QString& fileName, const QString& initialFolder) {
    // Only a '/' counts as a folder part. For example, "notes.db" with the initial folder "."
    // becomes a path in the documents folder, while "data/notes.db" and an empty name come back
    // unchanged.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')))
        return fileName;
    return QDir(DialogFolder(initialFolder)).filePath(fileName);
}

// --- the shared rows ---

TDatabaseFileDialog::TDatabaseFileDialog(IPrompter& prompter, QWidget* parent,
                                         const QString& caption)
    : QDialog(parent), lblDatabaseFile(new QLabel(QStringLiteral("Database File:"))),
      edDatabaseFile(new QLineEdit), btnBrowse(new QPushButton(QStringLiteral("..."))),
      lblDatabaseAlias(new QLabel(QStringLiteral("Database Alias:"))),
      edDatabaseAlias(new QLineEdit), btnOK(new QPushButton(QStringLiteral("OK"))),
      btnCancel(new QPushButton(QStringLiteral("Cancel"))), FPrompter(prompter) {
    setWindowTitle(caption);
    odOpenDB = DatabaseFileDialogOptions(QStringLiteral("Create database"));
    edDatabaseFile->setObjectName(QStringLiteral("edDatabaseFile"));
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    edDatabaseAlias->setObjectName(QStringLiteral("edDatabaseAlias"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    // LayOutToolDialog returns the grid that Rows() exposes; subclasses add their own rows below
    // the two added here.
    FRows = LayOutToolDialog(this, btnOK, btnCancel, 480);
    AddToolDialogRow(FRows, lblDatabaseFile, edDatabaseFile, btnBrowse);
    AddToolDialogRow(FRows, lblDatabaseAlias, edDatabaseAlias);

    // Every edit of either box re-evaluates OK, so it follows the text as it is typed.
    connect(edDatabaseFile, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(edDatabaseAlias, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TDatabaseFileDialog::UpdateButtons() {
    // Text made only of spaces counts as empty and keeps OK disabled.
    btnOK->setEnabled(!edDatabaseFile->text().trimmed().isEmpty() &&
                      !edDatabaseAlias->text().trimmed().isEmpty());
}

TFileDialogOptions TDatabaseFileDialog::BrowseOptions() const {
    TFileDialogOptions options = odOpenDB;
    options.Directory = DialogFolder(odOpenDB.Directory);
    const QString current = edDatabaseFile->text().trimmed();
    if (!current.isEmpty()) {
        // A bare name is first completed against the initial folder, so the dialog opens where
        // that name would be placed.
        const QFileInfo info(CompleteFileName(current, odOpenDB.Directory));
        // A folder not made yet: the nearest one above it that is there, rather than the
        // file dialog's own fallback (the working or the home folder).
        QString folder = info.absolutePath();
        // Walks up until a folder exists, or until the root, whose parent is itself. For
        // "/home/u/a/b/x.db" where only /home/u exists: /home/u/a/b, then /home/u/a, then /home/u,
        // where it stops.
        for (QString above = QFileInfo(folder).path();
             !QFileInfo(folder).isDir() && above != folder; above = QFileInfo(folder).path())
            folder = above;
        options.Directory = folder;
        // The file dialog opens with the box's file name already entered.
        options.FileName = info.fileName();
    }
    return options;
}

void TDatabaseFileDialog::ProposeAlias(const QString& fileName) {
    // Only a blank alias box is filled, so an alias the user typed is never replaced; an empty
    // file name or a missing OnPickAlias leaves the box alone.
    if (edDatabaseAlias->text().trimmed().isEmpty() && !fileName.isEmpty() && OnPickAlias)
        edDatabaseAlias->setText(OnPickAlias(fileName));
}

void TDatabaseFileDialog::ApplyMetrics() {
    UpdateButtons();
    ApplyToolDialogMetrics(this);
    // Width set to the text box height makes "..." a square next to the file box.
    btnBrowse->setFixedWidth(GetTextBoxHeight());
}

namespace {

// A QComboBox is not editable by default, so only the listed values can be chosen.
QComboBox* FixedList(const char* name, const QStringList& items) {
    auto* box = new QComboBox;
    box->setObjectName(QLatin1String(name));
    box->addItems(items);
    return box;
}

} // namespace

TfrmCreateDB::TfrmCreateDB(IPrompter& prompter, QWidget* parent)
    : TDatabaseFileDialog(prompter, parent, QStringLiteral("Database Creation Properties")),
      lblEncoding(new QLabel(QStringLiteral("Encoding:"))),
      cbEncoding(FixedList("cbEncoding", {QStringLiteral("UTF-8"), QStringLiteral("UTF-16"),
                                          QStringLiteral("UTF-16le"), QStringLiteral("UTF-16be")})),
      lblPageSize(new QLabel(QStringLiteral("Page Size:"))),
      cbPageSize(FixedList("cbPageSize",
                           {QStringLiteral("512"), QStringLiteral("1024"), QStringLiteral("2048"),
                            QStringLiteral("4096"), QStringLiteral("8192"), QStringLiteral("16384"),
                            QStringLiteral("32768")})),
      lblAutoVacuum(new QLabel(QStringLiteral("Auto Vacuum:"))),
      cbAutoVacuum(FixedList("cbAutoVacuum", {QStringLiteral("0"), QStringLiteral("1")})) {
    setObjectName(QStringLiteral("frmCreateDB"));
    AddToolDialogRow(Rows(), lblEncoding, cbEncoding);
    AddToolDialogRow(Rows(), lblPageSize, cbPageSize);
    AddToolDialogRow(Rows(), lblAutoVacuum, cbAutoVacuum);

    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    // Lets eventFilter see the file box losing focus, which runs edDatabaseFileExit.
    edDatabaseFile->installEventFilter(this);
}

void TfrmCreateDB::showEvent(QShowEvent* event) {
    cbEncoding->setCurrentIndex(0);
    // Every show starts at page size 1024 found by its text, and at the first encoding and
    // auto-vacuum entries, whatever was chosen before.
    cbPageSize->setCurrentIndex(cbPageSize->findText(QStringLiteral("1024")));
    cbAutoVacuum->setCurrentIndex(0);
    ApplyMetrics();
    QDialog::showEvent(event);
}

bool TfrmCreateDB::eventFilter(QObject* watched, QEvent* event) {
    // The focus-out event is only observed: it still goes on to the base filter and the box.
    if (watched == edDatabaseFile && event->type() == QEvent::FocusOut)
        edDatabaseFileExit();
    return QDialog::eventFilter(watched, event);
}

void TfrmCreateDB::btnBrowseClick() {
    const QString chosen = FPrompter.SaveFileName(BrowseOptions());
    // An empty result leaves the file box and the alias unchanged.
    if (chosen.isEmpty())
        return;
    // The box takes the name as returned; the alias is proposed from the trimmed name.
    edDatabaseFile->setText(chosen);
    ProposeAlias(chosen.trimmed());
}

void TfrmCreateDB::edDatabaseFileExit() {
    const QString current = edDatabaseFile->text().trimmed();
    const QString completed = CompleteFileName(current, odOpenDB.Directory);
    // The box is rewritten only when completion or trimming changed the text. For example, "  a.db
    // " becomes the trimmed name placed in the initial folder, and the resulting textChanged
    // updates OK.
    if (completed != edDatabaseFile->text())
        edDatabaseFile->setText(completed);
    ProposeAlias(edDatabaseFile->text().trimmed());
}
