/*
 * Lets the user choose which file extensions the program is associated with, shown as a sorted
 * list of check boxes. The caller sets FFileExtensions and calls Fill. The Add button checks an
 * extension the user types, and CheckedExtensions reads the result back.
 */
#include "app/options/OptionsAssociationsPage.h"

#include "workbench/Prompter.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TOptionsAssociationsPage::TOptionsAssociationsPage(IPrompter& prompter, QWidget* parent)
    : QWidget(parent), FPrompter(prompter) {
    lbAssociations = new QListWidget;
    lbAssociations->setObjectName(QStringLiteral("lbAssociations"));
    // With sorting on, items show in alphabetical order whatever order they are added in.
    lbAssociations->setSortingEnabled(true);
    btnAddAssociation = new QPushButton(QStringLiteral("Add"));
    btnAddAssociation->setObjectName(QStringLiteral("btnAddAssociation"));
    connect(btnAddAssociation, &QPushButton::clicked, this, [this] { AddAssociation(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Associate the following file extensions with Kestrane:")));
    layout->addWidget(lbAssociations, 1);
    layout->addWidget(btnAddAssociation, 0, Qt::AlignLeft);
}

void TOptionsAssociationsPage::Fill() {
    // The database extensions are offered whether associated or not; the associated ones are
    // checked.
    lbAssociations->clear();
    // A fixed database extension is added only when no case-insensitive match is already listed,
    // so ".DB" in the setting stands in for ".db". The check below also ignores case, so every
    // item taken from FFileExtensions starts checked.
    QStringList offered = FFileExtensions;
    for (const char* extension : {".db", ".db3", ".sqlite"})
        if (!offered.contains(QLatin1String(extension), Qt::CaseInsensitive))
            offered << QLatin1String(extension);
    for (const QString& extension : std::as_const(offered)) {
        auto* item = new QListWidgetItem(extension, lbAssociations);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(
            FFileExtensions.contains(extension, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
    }
}

// Outer blanks and all leading dots go, so " ..txt " becomes ".txt". An empty result, or one that
// holds a slash or an inner space, is refused with an error message.
void TOptionsAssociationsPage::AddAssociation() {
    QString extension;
    if (!FPrompter.InputText(QStringLiteral("Add file extension"), QStringLiteral("Extension:"),
                             extension))
        return;
    extension = extension.trimmed();
    while (extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    if (extension.isEmpty() || extension.contains(QLatin1Char('/')) ||
        extension.contains(QLatin1Char(' '))) {
        FPrompter.MessageDlg(QStringLiteral("Invalid file extension: ") + extension, mtError, mbOK);
        return;
    }
    extension.prepend(QLatin1Char('.'));
    // MatchFixedString ignores case, so adding ".DB" checks the listed ".db" rather than adding a
    // second item.
    const QList<QListWidgetItem*> found =
        lbAssociations->findItems(extension, Qt::MatchFixedString);
    QListWidgetItem* item = found.value(0);
    if (!item) {
        item = new QListWidgetItem(extension, lbAssociations);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    item->setCheckState(Qt::Checked);
}

// Returns the texts with their dots, in the list's sorted order.
QStringList TOptionsAssociationsPage::CheckedExtensions() const {
    QStringList checked;
    for (int i = 0; i < lbAssociations->count(); ++i)
        if (lbAssociations->item(i)->checkState() == Qt::Checked)
            checked << lbAssociations->item(i)->text();
    return checked;
}
