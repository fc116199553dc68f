/*
 * Shows the DDL of the tree's current database, table or view in a read-only editor on the DDL
 * tab. Refresh only marks the text stale, reading it at once when the DDL tab is active. Otherwise
 * the tab-change connection made in Bind reads it when the tab is shown. ShowDDL builds the page
 * first, waits while a batch can be aborted, and shows an empty editor when no connected database
 * is selected.
 */
#include "app/areas/DDLDesignPage.h"

#include "app/MainFrame.h"
#include "app/MainShell.h"
#include "platform/db/DBCommon.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "workbench/UGlobalData.h"
#include "workbench/UTools.h"
#include "workbench/widgets/QsciHeaders.h"

#include <QLayout>
#include <QTabWidget>
#include <QVBoxLayout>

// The page and its zero-margin layout exist from construction, so the tab can be placed before
// BuildContent adds the editor.
TDDLDesignPage::TDDLDesignPage(IMainShell& shell, IDesignPageHost& host)
    : TDesignPage(shell, host, nullptr), FPage(new QWidget) {
    FPage->setObjectName(QStringLiteral("tsDDL"));
    (new QVBoxLayout(FPage))->setContentsMargins(0, 0, 0, 0);
}

void TDDLDesignPage::BuildContent() {
    mmoDDL = MakeEditor("mmoDDL", true);
    FPage->layout()->addWidget(mmoDDL);
    Shell().Links().Editors->AddDesignEditor(mmoDDL);
}

void TDDLDesignPage::Bind(std::vector<QMetaObject::Connection>& connections) {
    FBound = true;
    connections.push_back(
        connect(&Shell().Frame().pcMain(), &QTabWidget::currentChanged, this, [this](int index) {
            if (Shell().Frame().PageOf(index) == pgDDL)
                ShowDDL();
        }));
}

void TDDLDesignPage::Unbind() {
    FBound = false;
}

void TDDLDesignPage::Refresh() {
    FStale = true;
    if (Shell().Frame().ActivePage() == pgDDL)
        ShowDDL();
}

// An unbound page never reads. FStale is cleared only once reading starts, so a postponed or
// unbuilt page still reads later.
void TDDLDesignPage::ShowDDL() {
    if (!FStale || !FBound)
        return;
    Shell().Frame().EnsurePageBuilt(pgDDL);
    if (!Built())
        return;
    // While a batch runs, reading is postponed until the shell is no longer busy. It then runs
    // only if the DDL tab is still active.
    if (Shell().CanAbort()) {
        Shell().RunWhenNotBusy(this, [this] {
            if (Shell().Frame().ActivePage() == pgDDL)
                ShowDDL();
        });
        return;
    }
    // Cleared before reading, so a failing read shows the error once, empties the editor, and is
    // not retried until the next Refresh.
    FStale = false;
    QString ddl;
    TQNSQLiteDatabase* database = CurrentConnection();
    if (database && database->Connected() && HasGlobalData()) {
        try {
            switch (GlobalData().CurrentItemType()) {
            case itDatabase:
                if (auto* metadata =
                        dynamic_cast<TQNSQLiteMetadata*>(GlobalData().GetCurrentMetadata()))
                    ddl = GetDDL(*database, *metadata);
                break;
            case itTable:
            // Virtual and shadow tables get their DDL by name, like ordinary tables.
            case itVirtualTable:
            case itShadowTable:
                if (TBaseTableInfo* table = GlobalData().CurrentTableInfo())
                    ddl = GetDDL(*database, table->TableName());
                break;
            case itView:
                if (TBaseViewInfo* view = GlobalData().CurrentViewInfo())
                    ddl = GetDDL(*database, view->ViewName());
                break;
            // Other item types leave ddl empty, which clears the editor.
            default:
                break;
            }
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    }
    mmoDDL->setText(ddl);
}
