#pragma once

// The Apply and Cancel commands of the three design pages: the edited design held in the data
// module's design tables becomes a change of the live database (the data module writes and
// runs the DDL; this area orders the steps, keeps them in one savepoint, switches foreign-key
// enforcement off around a rebuild, checks that no row was lost and reports each step), or
// the edits are thrown away. An apply runs like a batch: only its Stop button answers while it
// works, and Stop ends the running statement and undoes the apply.

#include "app/AreaInterfaces.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <memory>

class IMainShell;
class QPushButton;
class QWidget;
class TObjectName;
class TQNSQLiteDatabase;
class TTableDesignApply;

class TDesignApplyArea : public QObject {
public:
    explicit TDesignApplyArea(IMainShell& shell);
    ~TDesignApplyArea() override;

    // Connects the six commands.
    void Bind();
    void Unbind();

    void acApplyTableDesignExecute();
    void acCancelTableDesignExecute();
    void acApplyViewDesignExecute();
    void acCancelViewDesignExecute();
    void acApplyVirtualTableDesignExecute();
    void acCancelVirtualTableDesignExecute();

    // An apply that has run this long shows its Stop window (400 ms unless set).
    void SetStopWindowDelay(int milliseconds) { FStopWindowDelayMs = milliseconds; }
    // The window with the Stop button while an apply runs (null otherwise, and before it shows).
    QWidget* StopWindow() const;
    // Whether an apply is running.
    bool Applying() const { return FApplying; }

private:
    class TRun;
    using TEndCreating = void (IDesignPages::*)();
    class TApplyHost;
    TQNSQLiteDatabase* CurrentDatabase() const;
    // The step's status text, painted by the apply's next turn of the pump (or, at the end,
    // by the event loop): a paint of its own would flush the whole window once per step.
    void Status(const QString& text);
    // What every apply does after its savepoint has ended, success or failure.
    void Finish(const QString& alias, const QStringList& itemNames);
    // The end of a view's or virtual table's apply: a failure re-reads the database's details
    // and is shown unless stopped; a success reads the database again, selects the object and
    // ends its creation (endCreating, when set).
    void EndObjectApply(std::exception_ptr failure, bool stopped, const QString& alias,
                        const TObjectName& target, TEndCreating endCreating);
    // Asks before keeping a rebuild that lost rows; raises the rollback's error on any answer
    // but Yes.
    void ConfirmRowCounts(qint64 before, qint64 after);
    // Whether to keep a rebuild that lost rows: only Yes keeps it.
    bool AskKeepRowCounts(qint64 before, qint64 after);

    IMainShell& FShell;
    int FStopWindowDelayMs = 400;
    bool FBound = false;
    bool FApplying = false;
    QPointer<QWidget> FStopWindow;
    // The table apply, which keeps what it read for the next one.
    std::unique_ptr<TTableDesignApply> FTableApply;
};
