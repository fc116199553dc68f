#pragma once

// The Design and DDL pages in the window, over the real data module and real files: a window
// with a database of tables, views, triggers and a virtual table open, the data module and its
// dialogs in place, and the application's errors collected.

// Readable failures for Qt text: declared before GoogleTest sees the types.
#include "support/QtPrinters.h"

#include "app/MainTestSupport.h"
#include "app/UserDriver.h"

#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/DesignPagesProbe.h"
#include "app/areas/SelectionArea.h"
#include "designers/UDMKestrane.h"
#include "designers/widgets/FIndexEdit.h"
#include "designers/widgets/UDMKestraneEditors.h"
#include "platform/db/DBCommon.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNTable.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/USettings.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace designtest {

using maintest::MainWindowTest;

class DesignPages : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        SetDMKestrane(&dm);
        SetDMKestraneEditors(&editors);
        editors.FPrompter = &prompter;
        SetApplicationExceptionHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                Errors << QString::fromUtf8(e.what());
            }
        });
        const QString file = data.file(QStringLiteral("d.db"));
        testsupport::createDatabase(
            file,
            QStringLiteral("create table t(id integer primary key, name text default 'it''s', "
                           "qty int not null, check (qty > 0), unique (name, qty));"
                           "create index t_qty on t(qty);"
                           "create trigger t_ins after insert on t begin select 1; end;"
                           "create table five(a, b, c, d, e);"
                           "create table p(id integer primary key);"
                           "create table ch(pid integer references p(id));"
                           "create table wr(k text primary key, v) without rowid;"
                           "create view v as select id, name from t;"
                           "create view vc(a, b) as select id, name from t;"
                           "create trigger v_ins instead of insert on v begin select 1; end;"
                           "create virtual table r using rtree(id, minX, maxX, +aux);"));
        CreateShown();
        window->tvDatabases()->SetShowShadowTables(true);
        database = window->DatabasesArea().OpenDatabase(file);
        ASSERT_NE(database, nullptr);
        if (BuildPages) {
            window->Frame().EnsurePageBuilt(pgDesign);
            window->Frame().EnsurePageBuilt(pgDDL);
        }
    }
    void TearDown() override {
        if (window)
            window->FormDestroy();
        TMetaList& list = GlobalData().MetaList();
        while (list.GetMetadataCount() > 0)
            list.DeleteDatabase(list.GetDatabase(0)->AliasName());
        SetApplicationExceptionHandler(nullptr);
        MainWindowTest::TearDown();
        SetDMKestraneEditors(nullptr);
        SetDMKestrane(nullptr);
    }
    TDesignPagesProbe area() { return TDesignPagesProbe(window->DesignPages()); }
    // A click on the object's node and the refresh it asks for.
    void Select(const QString& object) {
        ASSERT_TRUE(window->tvDatabases()->SelectObject(database->AliasName(), object))
            << object.toStdString();
        window->SelectionArea().RefreshAll();
    }
    static QStringList Column(TDataSet* rows, const char* field) {
        QStringList values;
        const TBookmark current = rows->IsEmpty() ? TBookmark() : rows->GetBookmark();
        for (rows->First(); !rows->Eof(); rows->Next())
            values << rows->FieldByName(QLatin1String(field))->AsString();
        if (!current.isEmpty())
            rows->GotoBookmark(current);
        return values;
    }
    QStringList FieldNames() { return Column(dm.tblFields, "Name"); }
    // Ctrl+clicks the grid's rows in the order given (record numbers from 1).
    void ClickRows(TKestraneDBGrid* grid, std::initializer_list<int> recNos) {
        QTableView* view = grid->View();
        grid->ClearSelection();
        for (int recNo : recNos) {
            grid->DataSet()->SetRecNo(recNo);
            const int row = recNo - grid->TopRecNo();
            const QRect cell = view->visualRect(view->model()->index(row, 0));
            ASSERT_TRUE(cell.isValid()) << recNo;
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
        }
    }
    void Run(TActionId id) {
        window->UpdateControls();
        window->Actions()[id]->trigger();
    }

    // The pages are built when they first show; most cases look at their widgets at once.
    bool BuildPages = true;
    TdmKestrane dm;
    TdmKestraneEditors editors{dm};
    TQNSQLiteDatabase* database = nullptr;
    QStringList Errors;
};

} // namespace designtest
