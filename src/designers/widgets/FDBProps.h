#pragma once

// The Database page: the current connection's main and attached databases with their files,
// sizes and object counts, and below them the pragma options of the selected database, whose
// settable values are changed one by one and applied together. The maintenance buttons hand
// their commands to the main window through events; a button whose event nobody set is hidden.
//
// Pragmas are read and written only through the connection's pragma table.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class IPrompter;
class QGroupBox;
class QLabel;
class QPushButton;
class QSplitter;
class TDataSet;
class TDataSource;
class TKestraneDBGrid;
class TQNMemDataSet;
class TQNSQLiteDatabase;

class TfrmDBProps : public QWidget {
public:
    explicit TfrmDBProps(IPrompter& prompter, QWidget* parent = nullptr);
    ~TfrmDBProps() override;

    // The current connection, not owned; null when there is none.
    QPointer<TQNSQLiteDatabase> FDatabase;
    // A pragma value was changed and not applied.
    bool FModified = false;
    // Nesting counter of refreshes.
    int FUpdateCount = 0;
    std::function<void(QObject* sender)> FOnVacuum;
    std::function<void(QObject* sender)> FOnIntegrityCheck;
    std::function<void(QObject* sender)> FOnRepair;
    std::function<void(QObject* sender)> FOnReindexAll;

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate() { --FUpdateCount; }

    void Initialize();
    void RefreshAll();
    void RefreshDatabases();
    void RefreshProperties();
    // The buttons take the dialog metrics' size; the bottom panel fits them.
    void ResizeAll();
    // The number of schema objects of a type in a database of the connection.
    qint64 GetObjectCount(const QString& DatabaseName, const QString& ObjectType);
    // Asks for a new value of the focused pragma (a settable one of a connected database).
    void EditCurrentPragma();
    void UpdateButtons();

    void btnApplyClick();
    void btnCancelClick();

    // The texts of the status label.
    static QString StatusText(TQNSQLiteDatabase* database);

    QGroupBox* gbDatabases;
    TKestraneDBGrid* dbgDatabases;
    QLabel* lblStatus;
    QSplitter* Splitter;
    QGroupBox* gbProperties;
    TKestraneDBGrid* dbgDBProps;
    QWidget* pnlBottom;
    QPushButton* btnApply;
    QPushButton* btnCancel;
    QPushButton* btnCheck;
    QPushButton* btnRepair;
    QPushButton* btnVacuum;
    QPushButton* btnReindex;
    TQNMemDataSet* tblDatabases;
    TQNMemDataSet* tblDBProps;
    TDataSource* dsDatabases;
    TDataSource* dsDBProps;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateFields();
    bool DatabaseConnected() const;
    // The Database column of tblDatabases' current row ("" without one).
    QString CurrentDatabaseName() const;
    // Posts the row that EditCurrentPragma put into edit (the grid shows the change at once).
    void PostPendingEdit();
    // Asks before a write that can corrupt the database; false: do not write.
    bool ConfirmRiskyPragma(const QString& name);
    void tblDatabasesAfterScroll();
    void tblDBPropsAfterEdit();
    void tblDBPropsAfterPost();
    // Runs a handler of the user's action; its failure goes to the application's handler.
    void UserAction(const std::function<void()>& action);
    void FireEvent(const std::function<void(QObject*)>& event);

    IPrompter& FPrompter;
    bool FPostPending = false;
};
