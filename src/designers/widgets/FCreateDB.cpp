#include "designers/widgets/FCreateDB.h"

#include "workbench/widgets/UToolsGui.h"
#include "workbench/widgets/UXGuide.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

TFileDialogOptions DatabaseFileDialogOptions(const QString& title) {
    TFileDialogOptions options;
    options.Caption = title;
    options.Filter = QStringLiteral("Database Files (*.db3);;Any File (*)");
    options.DefaultSuffix = QStringLiteral("db");
    options.Directory = QStringLiteral(".");
    options.OverwritePrompt = false;
    return options;
}

QString DialogFolder(const QString& folder) {
    if (folder.isEmpty() || folder == QLatin1String("."))
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder;
}

QString CompleteFileName(const QString& fileName, const QString& initialFolder) {
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')))
        return fileName;
    return QDir(DialogFolder(initialFolder)).filePath(fileName);
}

void ApplyToolDialogMetrics(QDialog* dialog) {
    SetFormFont(dialog);
    ResizeButtons(dialog);
    const int horizontal = GetSpacingDialogBoxMarginHorz();
    const int vertical = GetSpacingDialogBoxMarginVert();
    if (QLayout* layout = dialog->layout()) {
        layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
        layout->setSpacing(GetSpacingUnrelatedControlsVert());
    }
    for (QGridLayout* grid : dialog->findChildren<QGridLayout*>()) {
        grid->setHorizontalSpacing(GetSpacingTextLabelHorz());
        grid->setVerticalSpacing(GetSpacingRelatedControlsVert());
    }
    for (QHBoxLayout* row : dialog->findChildren<QHBoxLayout*>())
        row->setSpacing(GetSpacingBetweenButtonsHorz());
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        edit->setMinimumHeight(GetTextBoxHeight());
    for (QComboBox* box : dialog->findChildren<QComboBox*>())
        box->setMinimumHeight(GetComboBoxHeight());
}

namespace {

QComboBox* FixedList(const char* name, const QStringList& items) {
    auto* box = new QComboBox;
    box->setObjectName(QLatin1String(name));
    box->addItems(items);
    return box;
}

} // namespace

TfrmCreateDB::TfrmCreateDB(IPrompter& prompter, QWidget* parent)
    : QDialog(parent), lblDatabaseFile(new QLabel(QStringLiteral("Database File:"))),
      edDatabaseFile(new QLineEdit), btnBrowse(new QPushButton(QStringLiteral("..."))),
      lblDatabaseAlias(new QLabel(QStringLiteral("Database Alias:"))),
      edDatabaseAlias(new QLineEdit), lblEncoding(new QLabel(QStringLiteral("Encoding:"))),
      cbEncoding(FixedList("cbEncoding", {QStringLiteral("UTF-8"), QStringLiteral("UTF-16"),
                                          QStringLiteral("UTF-16le"), QStringLiteral("UTF-16be")})),
      lblPageSize(new QLabel(QStringLiteral("Page Size:"))),
      cbPageSize(FixedList("cbPageSize",
                           {QStringLiteral("512"), QStringLiteral("1024"), QStringLiteral("2048"),
                            QStringLiteral("4096"), QStringLiteral("8192"), QStringLiteral("16384"),
                            QStringLiteral("32768")})),
      lblAutoVacuum(new QLabel(QStringLiteral("Auto Vacuum:"))),
      cbAutoVacuum(FixedList("cbAutoVacuum", {QStringLiteral("0"), QStringLiteral("1")})),
      btnOK(new QPushButton(QStringLiteral("OK"))),
      btnCancel(new QPushButton(QStringLiteral("Cancel"))), FPrompter(prompter) {
    setObjectName(QStringLiteral("frmCreateDB"));
    setWindowTitle(QStringLiteral("Database Creation Properties"));
    odOpenDB = DatabaseFileDialogOptions(QStringLiteral("Create database"));
    edDatabaseFile->setObjectName(QStringLiteral("edDatabaseFile"));
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    edDatabaseAlias->setObjectName(QStringLiteral("edDatabaseAlias"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOK->setDefault(true);
    lblDatabaseFile->setBuddy(edDatabaseFile);
    lblDatabaseAlias->setBuddy(edDatabaseAlias);
    lblEncoding->setBuddy(cbEncoding);
    lblPageSize->setBuddy(cbPageSize);
    lblAutoVacuum->setBuddy(cbAutoVacuum);

    auto* grid = new QGridLayout;
    grid->addWidget(lblDatabaseFile, 0, 0);
    grid->addWidget(edDatabaseFile, 0, 1);
    grid->addWidget(btnBrowse, 0, 2);
    grid->addWidget(lblDatabaseAlias, 1, 0);
    grid->addWidget(edDatabaseAlias, 1, 1, 1, 2);
    grid->addWidget(lblEncoding, 2, 0);
    grid->addWidget(cbEncoding, 2, 1, 1, 2);
    grid->addWidget(lblPageSize, 3, 0);
    grid->addWidget(cbPageSize, 3, 1, 1, 2);
    grid->addWidget(lblAutoVacuum, 4, 0);
    grid->addWidget(cbAutoVacuum, 4, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(480, 0);

    connect(edDatabaseFile, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(edDatabaseAlias, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    edDatabaseFile->installEventFilter(this);
}

void TfrmCreateDB::showEvent(QShowEvent* event) {
    cbEncoding->setCurrentIndex(0);
    cbPageSize->setCurrentIndex(cbPageSize->findText(QStringLiteral("1024")));
    cbAutoVacuum->setCurrentIndex(0);
    UpdateButtons();
    ApplyToolDialogMetrics(this);
    btnBrowse->setFixedWidth(GetTextBoxHeight());
    QDialog::showEvent(event);
}

bool TfrmCreateDB::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edDatabaseFile && event->type() == QEvent::FocusOut)
        edDatabaseFileExit();
    return QDialog::eventFilter(watched, event);
}

void TfrmCreateDB::UpdateButtons() {
    btnOK->setEnabled(!edDatabaseFile->text().trimmed().isEmpty() &&
                      !edDatabaseAlias->text().trimmed().isEmpty());
}

void TfrmCreateDB::ProposeAlias() {
    const QString fileName = edDatabaseFile->text().trimmed();
    if (edDatabaseAlias->text().trimmed().isEmpty() && !fileName.isEmpty() && OnPickAlias)
        edDatabaseAlias->setText(OnPickAlias(fileName));
}

void TfrmCreateDB::btnBrowseClick() {
    TFileDialogOptions options = odOpenDB;
    options.Directory = DialogFolder(odOpenDB.Directory);
    const QString current = edDatabaseFile->text().trimmed();
    if (!current.isEmpty()) {
        const QFileInfo info(CompleteFileName(current, odOpenDB.Directory));
        // A folder not made yet: the nearest one above it that is there, rather than the
        // file dialog's own fallback (the working or the home folder).
        QString folder = info.absolutePath();
        for (QString above = QFileInfo(folder).path();
             !QFileInfo(folder).isDir() && above != folder; above = QFileInfo(folder).path())
            folder = above;
        options.Directory = folder;
        options.FileName = info.fileName();
    }
    const QString chosen = FPrompter.SaveFileName(options);
    if (chosen.isEmpty())
        return;
    edDatabaseFile->setText(chosen);
    ProposeAlias();
}

void TfrmCreateDB::edDatabaseFileExit() {
    const QString current = edDatabaseFile->text().trimmed();
    const QString completed = CompleteFileName(current, odOpenDB.Directory);
    if (completed != edDatabaseFile->text())
        edDatabaseFile->setText(completed);
    ProposeAlias();
}
