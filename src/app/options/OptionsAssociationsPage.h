#pragma once

// The options dialog's "File Associations" page: the file extensions the program opens, the
// database extensions always offered.

#include <QStringList>
#include <QWidget>

class IPrompter;
class QListWidget;
class QPushButton;

class TOptionsAssociationsPage : public QWidget {
public:
    explicit TOptionsAssociationsPage(IPrompter& prompter, QWidget* parent = nullptr);

    // The extensions associated now (".db", ...).
    QStringList FFileExtensions;

    // Lists FFileExtensions checked and the database extensions not among them unchecked.
    void Fill();
    // The extensions the list shows checked.
    QStringList CheckedExtensions() const;

    QListWidget* lbAssociations;
    QPushButton* btnAddAssociation;

private:
    void AddAssociation();

    IPrompter& FPrompter;
};
