/*
 * When the registration dialog appears with an empty file box, it opens the file picker just after
 * showing. A chosen file fills the file box and is passed to ProposeAlias.
 */
#include "designers/widgets/FDBReg.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

TfrmDBReg::TfrmDBReg(IPrompter& prompter, QWidget* parent)
    : TDatabaseFileDialog(prompter, parent, QStringLiteral("Database Registration Properties")) {
    setObjectName(QStringLiteral("frmDBReg"));
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
}

void TfrmDBReg::showEvent(QShowEvent* event) {
    odOpenDB.Caption = QStringLiteral("Select database file");
    ApplyMetrics();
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

void TfrmDBReg::btnBrowseClick() {
    // An empty result means the picker was cancelled, and both boxes keep what they already had.
    const QString chosen = FPrompter.OpenFileName(BrowseOptions());
    if (chosen.isEmpty())
        return;
    edDatabaseFile->setText(chosen);
    ProposeAlias(chosen);
}
