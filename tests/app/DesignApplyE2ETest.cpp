// Applying a table design as a user meets it: the design edited through the real column dialog
// and applied from the Design menu or the page's button, the real message boxes answered with
// keys and clicks, and what the file and the window hold afterwards.

// Readable failures for Qt text: declared before GoogleTest sees the types.
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "UserDriver.h"
#include "app/AreaInterfaces.h"
#include "app/FSCMain.h"
#include "app/MainActions.h"
#include "app/USingleInstance.h"
#include "app/UStartup.h"
#include "app/areas/DesignApplyArea.h"
#include "app/areas/DesignPagesProbe.h"
#include "app/areas/SelectionArea.h"
#include "designers/UDMKestrane.h"
#include "designers/widgets/FFieldEdit.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNBufferedData.h"
#include "quenta/core/QNTable.h"
#include "quenta/core/QNTypeMapping.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "support/TestSupport.h"
#include "workbench/MonotonicClock.h"
#include "workbench/SettingsStore.h"
#include "workbench/UColumnsCache.h"
#include "workbench/WorkbenchTestSupport.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/QtPrompter.h"
#include "workbench/widgets/UFormPlacement.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UXGuide.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace userdriver;

namespace {

// Answers the message boxes that show, in order, each by its step; records their texts. A box
// beyond the steps is recorded and closed.
class TMessageBoxes : public QObject {
public:
    using TStep = std::function<void(QMessageBox&)>;
    explicit TMessageBoxes(QList<TStep> steps) : FSteps(std::move(steps)) { startTimer(10); }
    QStringList Texts;
    int Answered() const { return FAnswered; }

protected:
    void timerEvent(QTimerEvent*) override {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (FRunning || !box || box == FLast)
            return;
        FRunning = true;
        FLast = box;
        Texts << box->text();
        if (FAnswered < FSteps.size())
            FSteps[FAnswered++](*box);
        else
            box->reject();
        FRunning = false;
    }

private:
    QList<TStep> FSteps;
    int FAnswered = 0;
    QPointer<QMessageBox> FLast;
    bool FRunning = false;
};

class DesignApplyE2E : public mainwindowtest::TMainWindowFixture {
protected:
    // Starts the program and opens the file by the File menu.
    void Start(const QString& file) {
        TMainWindowFixture::Start();
        if (HasFatalFailure())
            return;
        prompter.OpenAnswers << file;
        ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
        ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 1; }));
        alias = tree().GetNodeAlias(tree().model()->index(0, 0));
        tree().expandAll();
    }
    // Clicks the table in the tree and waits for the Design page to show its columns.
    void ShowDesign(const QString& table, int columns) {
        Activate();
        const QModelIndex node = tree().FindNode(alias, table);
        ASSERT_TRUE(node.isValid());
        tree().scrollTo(node);
        QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, tree().visualRect(node).center());
        ASSERT_TRUE(testsupport::waitFor([&] { return tree().currentIndex() == node; }));
        ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Design")));
        ASSERT_TRUE(testsupport::waitFor([&] {
            return design().edTableName()->text() == table &&
                   design().dbgFields()->View()->model()->rowCount() == columns;
        }));
    }
    // Selects the row of the Fields grid that shows the column.
    void SelectField(const QString& name) {
        ASSERT_TRUE(ClickTab(*design().pcTableDesign(), QStringLiteral("Fields")));
        QTableView& fields = *design().dbgFields()->View();
        int row = -1;
        for (int r = 0; r < fields.model()->rowCount(); ++r)
            if (fields.model()->index(r, 1).data().toString() == name)
                row = r;
        ASSERT_GE(row, 0) << name.toStdString();
        QTest::mouseClick(fields.viewport(), Qt::LeftButton, {},
                          fields.visualRect(fields.model()->index(row, 1)).center());
        ASSERT_TRUE(testsupport::waitFor([&] {
            return dmKestrane()->tblFields->FieldByName(QStringLiteral("Name"))->AsString() == name;
        }));
    }
    TQNSQLiteDatabase& database() { return *window->Links().Databases->CurrentDatabase(); }
    QStringList Query(const QString& sql) { return database().PragmaColumn(sql, 0); }

    QString alias;
};

// A column made NOT NULL ON CONFLICT IGNORE drops the rows whose value is null when the table is
// rebuilt: the window asks before keeping that, No being the default. No (by Esc or by Return)
// rolls everything back and says so; Yes (a click) keeps the rebuilt table with the rows that
// fitted.
TEST_F(DesignApplyE2E, ARebuildThatLosesRowsAsksAndNoRollsBackWhileYesKeeps) {
    const QString file = files.file(QStringLiteral("people.db3"));
    testsupport::createDatabase(
        file, QStringLiteral("create table people(id integer primary key, name text);"
                             "insert into people values (1, 'ann'), (2, null), (3, 'cy'), "
                             "(4, null), (5, 'di');"
                             "create index people_name on people(name);"));
    Start(file);
    const QString schemaBefore = Query(QStringLiteral("select group_concat(sql, ';') from "
                                                      "sqlite_schema where tbl_name = 'people'"))
                                     .value(0);
    const QString rowsBefore =
        Query(QStringLiteral("select group_concat(id || ':' || ifnull(name, '-'), ',') from "
                             "(select * from people order by id)"))
            .value(0);
    ASSERT_EQ(rowsBefore, QStringLiteral("1:ann,2:-,3:cy,4:-,5:di"));
    const QString question = QStringLiteral(
        "Could not copy all the data to the new table: \n\nNumber of records before: 5\nNumber "
        "of records after: 3\n\nAccept the changes?");

    struct Case {
        const char* answer;
        TMessageBoxes::TStep step;
        QStringList messages;
        QString schema;
        QString rows;
        bool designPending;
    } cases[] = {
        {"No, by Esc",
         [](QMessageBox& box) {
             EXPECT_EQ(box.icon(), QMessageBox::Warning);
             EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
             QTest::keyClick(&box, Qt::Key_Escape);
         },
         {question, QStringLiteral("The changes will be rolled back.")},
         schemaBefore,
         rowsBefore,
         true},
        // Rows would be lost: the default button keeps them.
        {"No, by Return on the default button",
         [](QMessageBox& box) {
             EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::No));
             QTest::keyClick(&box, Qt::Key_Return);
         },
         {question, QStringLiteral("The changes will be rolled back.")},
         schemaBefore,
         rowsBefore,
         true},
        {"Yes, by a click",
         [](QMessageBox& box) { Click(box.button(QMessageBox::Yes)); },
         {question},
         {},
         QStringLiteral("1:ann,3:cy,5:di"),
         false},
    };
    ShowDesign(QStringLiteral("people"), 2);
    SelectField(QStringLiteral("name"));
    ClickAndAnswer<TfrmFieldEdit>(acModifyField, [](TfrmFieldEdit& dialog) {
        dialog.cbNotNull->setFocus();
        QTest::keyClick(dialog.cbNotNull, Qt::Key_Space);
        ASSERT_TRUE(dialog.cbNotNullConflict->isEnabled());
        dialog.cbNotNullConflict->setFocus();
        while (dialog.cbNotNullConflict->currentText() != QLatin1String("IGNORE"))
            QTest::keyClick(dialog.cbNotNullConflict, Qt::Key_Down);
        Click(dialog.btnOK);
    });
    // The same edited design applied twice: No keeps it waiting for another Apply.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Activate();
        window->UpdateControls();
        // The question, then (for No) the error that ends the apply, each a real message box.
        TMessageBoxes boxes(
            {c.step, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }});
        ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Design"), QStringLiteral("Apply")));
        ASSERT_TRUE(testsupport::waitFor([&] {
            return !window->CanAbort() && boxes.Texts.size() == c.messages.size() &&
                   !QApplication::activeModalWidget();
        })) << boxes.Texts.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(boxes.Texts, c.messages);
        EXPECT_FALSE(database().GetInTransaction()) << "the savepoint left nothing open";
        const QString schema = Query(QStringLiteral("select group_concat(sql, ';') from "
                                                    "sqlite_schema where tbl_name = 'people'"))
                                   .value(0);
        if (c.schema.isEmpty()) {
            EXPECT_TRUE(
                schema.contains(QStringLiteral("NOT NULL ON CONFLICT IGNORE"), Qt::CaseInsensitive))
                << schema.toStdString();
            EXPECT_TRUE(schema.contains(QStringLiteral("people_name"))) << schema.toStdString();
        } else {
            EXPECT_EQ(schema, c.schema);
        }
        EXPECT_EQ(Query(QStringLiteral("select group_concat(id || ':' || ifnull(name, '-'), ',') "
                                       "from (select * from people order by id)"))
                      .value(0),
                  c.rows);
        EXPECT_EQ(Query(QStringLiteral("pragma foreign_keys")), QStringList{QStringLiteral("1")});
        EXPECT_EQ(dmKestrane()->FTableDesignModified, c.designPending);
    }
}

// A new table applied from the page's button: the tree that held still while the design was
// open answers again as soon as the apply has ended, with no other action in between.
TEST_F(DesignApplyE2E, TheTreeAnswersAgainOnceANewTableIsApplied) {
    const QString file = files.file(QStringLiteral("shop.db3"));
    testsupport::createDatabase(file,
                                QStringLiteral("create table items(id integer primary key);"));
    Start(file);
    ShowDesign(QStringLiteral("items"), 1);
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Design"), QStringLiteral("New Table")));
    ASSERT_TRUE(testsupport::waitFor([this] { return design().CreatingTable(); }));
    Activate();
    QTest::keyClicks(design().edTableName(), QStringLiteral("orders"));
    ClickAndAnswer<TfrmFieldEdit>(acAddField, [](TfrmFieldEdit& dialog) {
        QTest::keyClicks(dialog.edName, QStringLiteral("id"));
        Click(dialog.btnOK);
    });
    Activate();
    window->UpdateControls();
    ASSERT_FALSE(tree().isEnabled()) << "the tree holds still while the new design is open";

    TMessageBoxes noMessage({});
    QToolButton* apply = Button(acApplyTableDesign);
    ASSERT_NE(apply, nullptr);
    Click(apply);
    ASSERT_TRUE(
        testsupport::waitFor([this] { return !window->CanAbort() && !design().CreatingTable(); }));
    EXPECT_TRUE(testsupport::waitFor([this] { return tree().isEnabled(); }));
    EXPECT_EQ(noMessage.Texts, QStringList());
    EXPECT_EQ(Query(QStringLiteral("select name from sqlite_schema where name = 'orders'")),
              QStringList{QStringLiteral("orders")});
    EXPECT_TRUE(tree().FindNode(alias, QStringLiteral("orders")).isValid());
}

// The Stop window of a long apply shows over the middle of the main window, wherever the main
// window is, and its button stops the apply.
TEST_F(DesignApplyE2E, TheStopWindowShowsOverTheMiddleOfTheMainWindow) {
    const QString file = files.file(QStringLiteral("big.db3"));
    testsupport::createDatabase(
        file, QStringLiteral("create table big(id integer primary key, a text);"
                             "with recursive n(i) as (select 1 union all select i + 1 from n "
                             "where i < 300000) insert into big select i, hex(randomblob(8)) "
                             "from n; create index big_a on big(a);"));
    Start(file);
    window->resize(760, 560);
    window->move(173, 121);
    ASSERT_TRUE(testsupport::waitFor([this] { return window->pos() == QPoint(173, 121); }));
    ShowDesign(QStringLiteral("big"), 2);
    ClickAndAnswer<TfrmFieldEdit>(acAddField, [](TfrmFieldEdit& dialog) {
        QTest::keyClicks(dialog.edName, QStringLiteral("c"));
        Click(dialog.btnOK);
    });
    window->DesignApply().SetStopWindowDelay(0);
    QRect stopPlace, mainPlace;
    WhenShown stop(
        [this] {
            QWidget* shown = window->DesignApply().StopWindow();
            return shown && shown->isVisible();
        },
        [&] {
            QWidget* shown = window->DesignApply().StopWindow();
            stopPlace = shown->frameGeometry();
            mainPlace = window->frameGeometry();
            Click(shown->findChild<QPushButton*>(QStringLiteral("btnStop")));
        });
    Activate();
    window->UpdateControls();
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Design"), QStringLiteral("Apply")));
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return stop.Done() && !window->CanAbort() && !window->DesignApply().Applying(); }));
    EXPECT_LE((stopPlace.center() - mainPlace.center()).manhattanLength(), 2)
        << "stop window at " << stopPlace.x() << "," << stopPlace.y() << " " << stopPlace.width()
        << "x" << stopPlace.height() << ", main window at " << mainPlace.x() << "," << mainPlace.y()
        << " " << mainPlace.width() << "x" << mainPlace.height();
    EXPECT_TRUE(mainPlace.contains(stopPlace));
    // The file as another connection reads it: the table as it was.
    TQNSQLiteDatabase reader;
    reader.SetFileName(file);
    reader.Open();
    EXPECT_EQ(reader.PragmaColumn(QStringLiteral("select name from pragma_table_info('big')"), 0),
              (QStringList{"id", "a"}));
    reader.Close();
}

} // namespace

// A parent table of a music shop, referenced by invoice lines and playlist entries while the
// connection enforces their keys: a column that a trigger and a view read is renamed through
// the real column dialog and applied from the Design menu. The rows, the children and their
// keys stay; the trigger and the view read the new name.
TEST_F(DesignApplyE2E, AReferencedParentsColumnRenamedWithItsTriggerAndView) {
    const QString file = files.file(QStringLiteral("music.db3"));
    testsupport::createDatabase(
        file, QStringLiteral(
                  "create table Track(TrackId integer primary key, Name text not null, "
                  "Milliseconds integer not null);"
                  "create table InvoiceLine(InvoiceLineId integer primary key, "
                  "TrackId integer not null references Track(TrackId), Quantity integer not null);"
                  "create table PlaylistTrack(PlaylistId integer not null, "
                  "TrackId integer not null references Track(TrackId), "
                  "constraint PK_PlaylistTrack primary key (PlaylistId, TrackId));"
                  "create table TrackLog(TrackId integer, Name text);"
                  "create trigger TrackRenamed after update on Track when new.Name <> old.Name "
                  "begin insert into TrackLog values (new.TrackId, new.Name); end;"
                  "create view LongTracks as select TrackId, Name from Track "
                  "where Milliseconds > 200000;"
                  "with recursive n(i) as (select 1 union all select i + 1 from n where i < 12) "
                  "insert into Track select i, 'Track ' || i, i * 30000 from n;"
                  "insert into InvoiceLine values (1, 3, 1), (2, 9, 2);"
                  "insert into PlaylistTrack select 1, TrackId from Track where TrackId % 4 = 0;"));
    Start(file);
    ASSERT_EQ(Query(QStringLiteral("pragma foreign_keys")), QStringList{QStringLiteral("1")});
    const QString children = Query(QStringLiteral("select group_concat(sql, ';') from "
                                                  "sqlite_schema where name in ('InvoiceLine', "
                                                  "'PlaylistTrack')"))
                                 .value(0);
    const auto rows = [this] {
        return Query(QStringLiteral("select group_concat(TrackId || ':' || Milliseconds, ',') "
                                    "from Track"))
            .value(0);
    };
    const QString rowsBefore = rows();
    const QStringList longTracks = Query(QStringLiteral("select TrackId from LongTracks"));
    const QStringList root =
        Query(QStringLiteral("select rootpage from sqlite_schema where name = 'Track'"));

    ShowDesign(QStringLiteral("Track"), 3);
    window->UpdateControls();
    EXPECT_TRUE(design().lblRebuildRefusal()->isHidden())
        << design().lblRebuildRefusal()->text().toStdString();
    EXPECT_EQ(design().lblReferences()->text(), QStringLiteral("Foreign key references: 2"));
    SelectField(QStringLiteral("Name"));
    ClickAndAnswer<TfrmFieldEdit>(acModifyField, [](TfrmFieldEdit& dialog) {
        dialog.edName->setFocus();
        dialog.edName->selectAll();
        QTest::keyClicks(dialog.edName, QStringLiteral("Title"));
        Click(dialog.btnOK);
    });
    Activate();
    window->UpdateControls();
    // Any message box is a failure: it is recorded and closed.
    TMessageBoxes boxes({});
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Design"), QStringLiteral("Apply")));
    ASSERT_TRUE(testsupport::waitFor([&] {
        return !window->CanAbort() && !dmKestrane()->FTableDesignModified &&
               !QApplication::activeModalWidget();
    })) << boxes.Texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(boxes.Texts, QStringList());

    EXPECT_EQ(Query(QStringLiteral("select name from pragma_table_info('Track')")),
              (QStringList{"TrackId", "Title", "Milliseconds"}));
    EXPECT_EQ(rows(), rowsBefore);
    // Renamed in place by the engine, not rebuilt.
    EXPECT_EQ(Query(QStringLiteral("select rootpage from sqlite_schema where name = 'Track'")),
              root);
    EXPECT_EQ(Query(QStringLiteral("select group_concat(sql, ';') from sqlite_schema where name "
                                   "in ('InvoiceLine', 'PlaylistTrack')"))
                  .value(0),
              children);
    EXPECT_EQ(Query(QStringLiteral("select count(*) from InvoiceLine")),
              QStringList{QStringLiteral("2")});
    EXPECT_EQ(Query(QStringLiteral("select count(*) from PlaylistTrack")),
              QStringList{QStringLiteral("3")});
    EXPECT_EQ(Query(QStringLiteral("pragma foreign_key_check")), QStringList());
    EXPECT_EQ(Query(QStringLiteral("pragma foreign_keys")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(Query(QStringLiteral("select TrackId from LongTracks")), longTracks);
    EXPECT_EQ(Query(QStringLiteral("select count(*) from sqlite_schema where name = "
                                   "'TrackRenamed' and replace(sql, '\"', '') like "
                                   "'%new.Title <> old.Title%'")),
              QStringList{QStringLiteral("1")});
    // The page shows the table as it is now.
    ASSERT_TRUE(testsupport::waitFor([] {
        TQNTable* fields = dmKestrane()->tblFields;
        return fields->Locate(QStringLiteral("Name"), Variant(QStringLiteral("Title")), {});
    }));
    // The trigger fires on the renamed column; the children's keys are still enforced.
    database().Execute(QStringLiteral("update Track set Title = 'Song' where TrackId = 2"));
    EXPECT_EQ(Query(QStringLiteral("select TrackId || ':' || Name from TrackLog")),
              QStringList{QStringLiteral("2:Song")});
    EXPECT_THROW(database().Execute(QStringLiteral("delete from Track where TrackId = 3")),
                 Exception);
}
