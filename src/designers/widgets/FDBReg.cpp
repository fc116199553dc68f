#include "designers/widgets/FDBReg.h"

#include "designers/widgets/FCreateDB.h"
#include "workbench/widgets/UXGuide.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TfrmDBReg::TfrmDBReg(IPrompter& prompter, QWidget* parent)
    : QDialog(parent), lblDatabaseFile(new QLabel(QStringLiteral("Database File:"))),
      edDatabaseFile(new QLineEdit), btnBrowse(new QPushButton(QStringLiteral("..."))),
      lblDatabaseAlias(new QLabel(QStringLiteral("Database Alias:"))),
      edDatabaseAlias(new QLineEdit), btnOK(new QPushButton(QStringLiteral("OK"))),
      btnCancel(new QPushButton(QStringLiteral("Cancel"))), FPrompter(prompter) {
    setObjectName(QStringLiteral("frmDBReg"));
    setWindowTitle(QStringLiteral("Database Registration Properties"));
    odOpenDB = DatabaseFileDialogOptions(QStringLiteral("Create database"));
    edDatabaseFile->setObjectName(QStringLiteral("edDatabaseFile"));
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    edDatabaseAlias->setObjectName(QStringLiteral("edDatabaseAlias"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOK->setDefault(true);
    lblDatabaseFile->setBuddy(edDatabaseFile);
    lblDatabaseAlias->setBuddy(edDatabaseAlias);

    auto* grid = new QGridLayout;
    grid->addWidget(lblDatabaseFile, 0, 0);
    grid->addWidget(edDatabaseFile, 0, 1);
    grid->addWidget(btnBrowse, 0, 2);
    grid->addWidget(lblDatabaseAlias, 1, 0);
    grid->addWidget(edDatabaseAlias, 1, 1, 1, 2);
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
}

void TfrmDBReg::showEvent(QShowEvent* event) {
    odOpenDB.Caption = QStringLiteral("Select database file");
    UpdateButtons();
    ApplyToolDialogMetrics(this);
    btnBrowse->setFixedWidth(GetTextBoxHeight());
    QDialog::showEvent(event);
    if (edDatabaseFile->text().trimmed().isEmpty()) {
        // Asked once the dialog is up; a cancelled choice closes the dialog as cancelled.
        QTimer::singleShot(0, this, [this] {
            btnBrowseClick();
            if (edDatabaseAlias->text().trimmed().isEmpty())
                reject();
        });
    }
}

void TfrmDBReg::UpdateButtons() {
    btnOK->setEnabled(!edDatabaseFile->text().trimmed().isEmpty() &&
                      !edDatabaseAlias->text().trimmed().isEmpty());
}

void TfrmDBReg::btnBrowseClick() {
    TFileDialogOptions options = odOpenDB;
    options.Directory = DialogFolder(odOpenDB.Directory);
    const QString current = edDatabaseFile->text().trimmed();
    if (!current.isEmpty()) {
        const QFileInfo info(CompleteFileName(current, odOpenDB.Directory));
        options.Directory = info.absolutePath();
        options.FileName = info.fileName();
    }
    const QString chosen = FPrompter.OpenFileName(options);
    if (chosen.isEmpty())
        return;
    edDatabaseFile->setText(chosen);
    if (edDatabaseAlias->text().trimmed().isEmpty() && OnPickAlias)
        edDatabaseAlias->setText(OnPickAlias(chosen));
}
