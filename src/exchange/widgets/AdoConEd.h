#pragma once

// The connection-string editor of the transfer wizard: an ODBC connection string typed or
// built from the data sources and drivers the driver manager knows, or a file data source
// (.dsn) of the driver manager's file-DSN folder.

#include <QDialog>
#include <QString>

#include <functional>

class IPrompter;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TfrmConnEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConnEdit(IPrompter& prompter, QWidget* parent = nullptr);

    // Shows the string: a "FILEDSN=" string selects the file choice (the file's bare name
    // when it lies in the file-DSN folder), any other the connection-string choice.
    void SetConnectionString(const QString& value);
    // The string the choice makes: the edit's text, or "FILEDSN=" with the file's whole path
    // (empty when no file is given).
    QString ConnectionString() const;
    // Enables the controls of the chosen source and focuses its field.
    void UpdateControls();
    // Picks a .dsn file.
    void btnBrowseClick();
    // Lists the data sources and drivers; the chosen one begins the string.
    void btnBuildClick();

    QGroupBox* grpSource;
    QRadioButton* rbDataLink;
    QComboBox* cbDataLink;
    QPushButton* btnBrowse;
    QRadioButton* rbConnectionString;
    QLineEdit* edConnectionString;
    QPushButton* btnBuild;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    IPrompter& FPrompter;
};

// Shows the editor for connStr; true (and connStr changed) when OK gave another string.
// exec runs the dialog (exec() when empty; tests drive it).
bool EditConnectionString(QString& connStr, IPrompter& prompter, QWidget* parent,
                          const std::function<int(TfrmConnEdit&)>& exec = {});
