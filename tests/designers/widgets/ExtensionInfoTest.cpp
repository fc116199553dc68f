// The extension inspector and the Extensions page: what a library registers, found on a
// throw-away connection; the engine's state as it was afterwards, also after a failure; each
// library inspected once; a failing library kept with its error, reported once.

#include "ExtensionTestSupport.h"

#include "designers/UExtensionInfo.h"
#include "designers/widgets/FExtensionInfo.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QTableView>
#include <QTest>

#include <memory>
#include <thread>

using dbtoolstest::DatabaseToolsTest;
using dbtoolstest::EntrylessExtension;
using dbtoolstest::FailingExtension;
using dbtoolstest::InspectExtension;

namespace {

// Flattens each function entry into one "name|argument count|encoding|install routine" string, so
// a whole list can be checked with a single EXPECT_EQ. The encoding goes through EncodingToStr, so
// 1 shows as SQLITE_UTF8 and the unnamed value 8 shows as "8".
QStringList FunctionRows(const TSQLiteFunctionList& list) {
    QStringList rows;
    for (int i = 0; i < list.Count(); ++i)
        rows << QStringLiteral("%1|%2|%3|%4")
                    .arg(list.Items(i)->FName)
                    .arg(list.Items(i)->FArgCount)
                    .arg(EncodingToStr(list.Items(i)->FTextRep), list.Items(i)->FInstallFunction);
    return rows;
}

// Same flattening for collations, with three fields per row: "name|encoding|install routine".
// Collations carry no argument count.
QStringList CollationRows(const TSQLiteCollationList& list) {
    QStringList rows;
    for (int i = 0; i < list.Count(); ++i)
        rows << QStringLiteral("%1|%2|%3")
                    .arg(list.Items(i)->FName, EncodingToStr(list.Items(i)->FTextRep),
                         list.Items(i)->FInstallFunction);
    return rows;
}

// Reads every record of a dataset as field strings joined by '|'. Walking the records moves the
// cursor, so the record number is saved first and restored afterwards. Without that, reading the
// extensions table would change its current row, and the function and collation tables, which
// follow that row, would show another library's entries. The record number is only restored when
// it is positive, so a dataset with no current record is left wherever the loop stopped.
QStringList Rows(TDataSet* dataSet) {
    QStringList rows;
    const int at = dataSet->RecNo();
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
        QStringList values;
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            values << dataSet->Fields()[i]->AsString();
        rows << values.join(QLatin1Char('|'));
    }
    if (at > 0)
        dataSet->SetRecNo(at);
    return rows;
}

// Fixture for the inspector tests. AutoEntryPoints snapshots the driver's automatic-extension
// list, so a test can compare the list before and after an inspection.
class Inspector : public DatabaseToolsTest {
protected:
    std::vector<TSQLite3AutoEntryPoint> AutoEntryPoints() {
        std::vector<TSQLite3AutoEntryPoint> entries;
        SQLite3Driver->sqlite3drv_get_auto_entry_points(entries);
        return entries;
    }
    void TearDown() override {
        // The automatic extension the test registered is forgotten again.
        SQLite3Driver->sqlite3_reset_auto_extension();
        DatabaseToolsTest::TearDown();
    }
};

// Values 1 to 5 map to SQLite's encoding names. Any other value, whether 0, the aligned flag 8 or
// an unknown 2053, comes back as its decimal number.
TEST(ExtensionNames, EncodingNames) {
    const std::pair<int, const char*> cases[] = {
        {1, "SQLITE_UTF8"},
        {2, "SQLITE_UTF16LE"},
        {3, "SQLITE_UTF16BE"},
        {4, "SQLITE_UTF16"},
        {5, "SQLITE_ANY"},
        {8, "8"},
        {0, "0"},
        {2053, "2053"},
    };
    for (const auto& [value, name] : cases)
        EXPECT_EQ(EncodingToStr(value), QLatin1String(name)) << value;
}

// The expected names follow one rule. The directory is dropped, then a leading "lib" in any case
// ("LIBz"), then everything from the first dot of the file name. Non-letters are removed and the
// rest is lowercased, then wrapped as sqlite3_X_init. For example, "/x/libmy_ext2.so" becomes
// "my_ext2", then "myext", giving sqlite3_myext_init. A dot or a "lib" in a directory name
// ("/a.b/", "/lib/lib/") has no effect.
TEST(ExtensionNames, DerivedEntryPointsFollowSQLitesRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"/x/libmy_ext2.so", "sqlite3_myext_init"},
        {"mod_spatialite.so", "sqlite3_modspatialite_init"},
        {"/a.b/Foo", "sqlite3_foo_init"},
        {"LIBz.so.1", "sqlite3_z_init"},
        {"/lib/lib/x.so", "sqlite3_x_init"},
    };
    for (const auto& [file, entry] : cases)
        EXPECT_EQ(DerivedEntryPoint(QLatin1String(file)), QLatin1String(entry)) << file;
}

// The library is also registered as an automatic extension first. This lets the test show that
// inspecting it neither drops nor duplicates that registration.
TEST_F(Inspector, ListsWhatEachRoutineRegisteredAndPutsTheAutomaticListBack) {
    SQLite3Driver->sqlite3drv_auto_load_extension(InspectExtension,
                                                  QStringLiteral("sqlite3_extension_init"));
    const auto before = AutoEntryPoints();
    ASSERT_EQ(before.size(), 1u);
    // The open-handle count is taken before inspecting, so the check at the end can show the
    // inspection's own connection was closed again.
    const int handles = SQLite3Driver->sqlite3drv_open_handle_count();

    TSQLiteFunctionList functions;
    TSQLiteCollationList collations;
    GetExtensionInfo(InspectExtension, QStringLiteral("sqlite3_extension_init"), functions,
                     collations);
    EXPECT_EQ(FunctionRows(functions),
              (QStringList{"inspect_args|-1|SQLITE_UTF8|sqlite3_create_function",
                           "inspect_wide|1|SQLITE_UTF16|sqlite3_create_function16"}));
    // 8 is the aligned UTF-16 flag, which has no name.
    EXPECT_EQ(CollationRows(collations),
              (QStringList{"inspect_plain|SQLITE_UTF8|sqlite3_create_collation",
                           "inspect_aligned|8|sqlite3_create_collation_v2",
                           "inspect_wide_order|SQLITE_UTF16|sqlite3_create_collation16"}));
    EXPECT_EQ(AutoEntryPoints(), before);
    EXPECT_EQ(SQLite3Driver->sqlite3drv_open_handle_count(), handles);
}

// Covers three failure paths: a file that does not exist, a library with no default entry point
// when none is named, and a named entry point the library lacks. Only the start of each message is
// compared, so any text after the file name is allowed. Each failure must leave the lists empty
// and the automatic-extension list unchanged.
TEST_F(Inspector, FailuresSayWhyAndLeaveTheEngineAsItWas) {
    SQLite3Driver->sqlite3drv_auto_load_extension(InspectExtension,
                                                  QStringLiteral("sqlite3_extension_init"));
    const auto before = AutoEntryPoints();
    const struct {
        QString file;
        QString entry;
        QString message;
    } cases[] = {
        {temp.file(QStringLiteral("missing.so")), QStringLiteral("sqlite3_extension_init"),
         QStringLiteral("Could not load library: ") + temp.file(QStringLiteral("missing.so"))},
        {EntrylessExtension, QString(),
         QStringLiteral("Entry point sqlite3_extension_init not found in library: ") +
             EntrylessExtension},
        {InspectExtension, QStringLiteral("no_such_init"),
         QStringLiteral("Entry point no_such_init not found in library: ") + InspectExtension},
    };
    for (const auto& c : cases) {
        TSQLiteFunctionList functions;
        TSQLiteCollationList collations;
        try {
            GetExtensionInfo(c.file, c.entry, functions, collations);
            ADD_FAILURE() << "no error for " << c.file.toStdString();
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().startsWith(c.message)) << e.message().toStdString();
        }
        EXPECT_EQ(functions.Count(), 0);
        EXPECT_EQ(AutoEntryPoints(), before);
    }
    // The driver lock is free again: another thread can take it.
    bool locked = false;
    // If a failure path had left the driver lock taken, this thread could not get past
    // sqlite3drv_lock, and locked would not be set.
    std::thread([&locked] {
        TSQLite3Driver::sqlite3drv_lock();
        locked = true;
        TSQLite3Driver::sqlite3drv_unlock();
    }).join();
    EXPECT_TRUE(locked);
}

// The failing library's entry point registers failing_first and then fails. The inspector still
// returns what was registered up to that point, and it throws no exception.
TEST_F(Inspector, AFailingEntryPointKeepsWhatItRegisteredWithoutAnError) {
    TSQLiteFunctionList functions;
    TSQLiteCollationList collations;
    // No entry point given: SQLite's name derived from the file name is the one found.
    GetExtensionInfo(FailingExtension, QString(), functions, collations);
    EXPECT_EQ(FunctionRows(functions),
              QStringList{"failing_first|0|SQLITE_UTF8|sqlite3_create_function"});
    EXPECT_EQ(collations.Count(), 0);
}

// Loads the library into a live connection first, then inspects the same library in-process. The
// connection's functions and collation must give the same answers afterwards. inspect_args returns
// its argument count, inspect_wide echoes its argument, and ordering 'b','a' by inspect_plain
// yields "a,b".
TEST_F(Inspector, ALibraryInspectedWhileLoadedIntoAConnectionStillAnswersThere) {
    const QString file = temp.file(QStringLiteral("live.db3"));
    testsupport::createDatabase(file, QStringLiteral("create table t(a);"));
    TQNSQLiteDatabase database;
    database.SetFileName(file);
    database.Open();
    database.LoadExtension(InspectExtension, QString());
    ASSERT_EQ(database.GetStringValue(QStringLiteral("select inspect_args(1, 2, 3)")),
              QStringLiteral("3"));

    // The library now calls the engine through the binding's copy of the routine table.
    TSQLiteFunctionList functions;
    TSQLiteCollationList collations;
    GetExtensionInfo(InspectExtension, QString(), functions, collations);
    ASSERT_EQ(functions.Count(), 2);

    EXPECT_EQ(database.GetStringValue(QStringLiteral("select inspect_args(1, 2)")),
              QStringLiteral("2"));
    EXPECT_EQ(database.GetStringValue(QStringLiteral("select inspect_wide('x')")),
              QStringLiteral("x"));
    EXPECT_EQ(database.GetStringValue(
                  QStringLiteral("select group_concat(v) from (select 'b' v union all select 'a' "
                                 "order by 1 collate inspect_plain)")),
              QStringLiteral("a,b"));
    database.Close();
}

// Item builds one list entry. The entry point defaults to an empty string.
class ExtensionList : public Inspector {
protected:
    static std::unique_ptr<TSQLiteExtensionInfo> Item(const QString& file, bool automatic,
                                                      const QString& entry = QString()) {
        return std::make_unique<TSQLiteExtensionInfo>(file, automatic, entry);
    }
};

// File and entry point are both compared without regard to case, so "/x/a.SO" with "INIT_B" finds
// the second item. The same file with an empty entry point matches neither item, because both name
// an entry point.
TEST_F(ExtensionList, FindMatchesFileAndEntryPointIgnoringCase) {
    TExtensionList list;
    list.Add(Item(QStringLiteral("/x/A.so"), true, QStringLiteral("init_a")));
    list.Add(Item(QStringLiteral("/x/A.so"), false, QStringLiteral("init_b")));
    EXPECT_EQ(list.Find(QStringLiteral("/x/a.SO"), QStringLiteral("INIT_B")), list.Items(1));
    EXPECT_EQ(list.Find(QStringLiteral("/x/A.so"), QString()), nullptr);
}

// UpdateFrom returns true only when the shown list changed. The library copy is deleted after the
// first update, so any later inspection of it would fail. Empty errors and the same item pointer
// therefore prove the entry was neither rebuilt nor inspected again.
TEST_F(ExtensionList, EachLibraryIsInspectedOnceAndRefreshesOnlyReflag) {
    // A copy that goes away after the first refresh: a second inspection would fail.
    const QString copy = CopyOf(InspectExtension, QStringLiteral("libcopy.so"));
    TExtensionList source;
    source.Add(Item(copy, false));
    TExtensionList shown;
    QStringList errors;
    ASSERT_TRUE(shown.UpdateFrom(source, errors));
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(shown.Count(), 1);
    TSQLiteExtensionInfo* item = shown.Items(0);
    ASSERT_EQ(item->FFunctions.Count(), 2);
    ASSERT_TRUE(QFile::remove(copy));

    EXPECT_FALSE(shown.UpdateFrom(source, errors)) << "nothing changed";
    // From loaded to automatic: the flag follows, nothing is inspected again.
    source.Items(0)->FAuto = true;
    EXPECT_TRUE(shown.UpdateFrom(source, errors));
    ASSERT_EQ(shown.Count(), 1);
    EXPECT_EQ(shown.Items(0), item);
    EXPECT_TRUE(item->FAuto);
    EXPECT_EQ(item->FFunctions.Count(), 2);
    EXPECT_TRUE(errors.isEmpty());
    // Dropped from the source: dropped here.
    source.Clear();
    EXPECT_TRUE(shown.UpdateFrom(source, errors));
    EXPECT_EQ(shown.Count(), 0);
}

// The missing library yields one error, stored in its row's FError. The good library next to it is
// still inspected. A second update with the same source returns false and adds no error, so the
// failure is reported once rather than on every refresh.
TEST_F(ExtensionList, ALibraryThatFailsIsKeptWithItsErrorAndReportedOnce) {
    TExtensionList source;
    source.Add(Item(temp.file(QStringLiteral("gone.so")), true, QStringLiteral("init")));
    source.Add(Item(InspectExtension, false));
    TExtensionList shown;
    QStringList errors;
    EXPECT_TRUE(shown.UpdateFrom(source, errors));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Could not load library: ")));
    ASSERT_EQ(shown.Count(), 2);
    EXPECT_EQ(shown.Items(0)->FError, errors[0]);
    EXPECT_TRUE(shown.Items(1)->FError.isEmpty());
    EXPECT_EQ(shown.Items(1)->FFunctions.Count(), 2);
    errors.clear();
    EXPECT_FALSE(shown.UpdateFrom(source, errors));
    EXPECT_TRUE(errors.isEmpty());
}

// Fixture for the Extensions page. The frame is initialized after the base SetUp and finalized
// before it is destroyed. Show replaces the frame's extension list with (file, automatic, entry)
// tuples. Nothing is inspected until RefreshAll runs.
class ExtensionsPage : public Inspector {
protected:
    void SetUp() override {
        Inspector::SetUp();
        frame = std::make_unique<TfrmExtensionInfo>();
        frame->Initialize();
    }
    void TearDown() override {
        frame->Finalize();
        frame.reset();
        Inspector::TearDown();
    }
    void Show(const QList<std::tuple<QString, bool, QString>>& extensions) {
        frame->FExtensions->Clear();
        for (const auto& [file, automatic, entry] : extensions)
            frame->FExtensions->Add(std::make_unique<TSQLiteExtensionInfo>(file, automatic, entry));
    }
    std::unique_ptr<TfrmExtensionInfo> frame;
};

// The page's columns differ in order from the helpers above. Extension rows read file|entry|True
// or False|error, and function rows read name|install routine|encoding|argument count. The
// function and collation tables show the current extension row, which is the first one after a
// refresh.
TEST_F(ExtensionsPage, ListsTheExtensionsAndWhatTheCurrentOneRegisters) {
    Show({{InspectExtension, true, QStringLiteral("sqlite3_extension_init")},
          {FailingExtension, false, QString()}});
    frame->RefreshAll();
    EXPECT_EQ(Rows(frame->tblExtensions),
              (QStringList{InspectExtension + "|sqlite3_extension_init|True|",
                           FailingExtension + "||False|"}));
    EXPECT_EQ(Rows(frame->tblFunctions),
              (QStringList{"inspect_args|sqlite3_create_function|SQLITE_UTF8|-1",
                           "inspect_wide|sqlite3_create_function16|SQLITE_UTF16|1"}));
    EXPECT_EQ(Rows(frame->tblCollations),
              (QStringList{"inspect_plain|sqlite3_create_collation|SQLITE_UTF8",
                           "inspect_aligned|sqlite3_create_collation_v2|8",
                           "inspect_wide_order|sqlite3_create_collation16|SQLITE_UTF16"}));
    // The grid shows the rows.
    frame->resize(800, 600);
    frame->show();
    // The grid's view model is filled asynchronously once the frame is exposed, so waitFor polls
    // until it holds the two function rows.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    EXPECT_TRUE(testsupport::waitFor(
        [this] { return frame->dbgFunctions->View()->model()->rowCount() == 2; }));

    // Another extension row: its own functions.
    frame->tblExtensions->Last();
    EXPECT_EQ(Rows(frame->tblFunctions),
              QStringList{"failing_first|sqlite3_create_function|SQLITE_UTF8|0"});
    EXPECT_TRUE(Rows(frame->tblCollations).isEmpty());
    EXPECT_TRUE(Errors.isEmpty());
}

// The copy is deleted before the first refresh, so its only inspection fails. The failure goes
// into the row's error column instead of being thrown, and repeated refreshes stay quiet. Its
// function table is empty, while the second library still lists its two functions.
TEST_F(ExtensionsPage, AnExtensionWhoseFileWasDeletedShowsWhyInItsRowAndIsNotTriedAgain) {
    const QString copy = CopyOf(InspectExtension, QStringLiteral("libdeleted.so"));
    ASSERT_TRUE(QFile::remove(copy));
    Show({{copy, true, QStringLiteral("sqlite3_extension_init")},
          {InspectExtension, false, QString()}});
    // Every refresh (one per tree click) is quiet: the row says why.
    for (int click = 0; click < 3; ++click)
        EXPECT_NO_THROW(frame->RefreshAll());
    const QStringList rows = Rows(frame->tblExtensions);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith(copy + "|sqlite3_extension_init|True|Could not load library: "))
        << rows[0].toStdString();
    EXPECT_TRUE(Rows(frame->tblFunctions).isEmpty());
    frame->tblExtensions->Last();
    EXPECT_EQ(Rows(frame->tblFunctions).size(), 2);
    // Restored, the file is still not inspected again while its row stays.
    ASSERT_TRUE(QFile::copy(InspectExtension, copy));
    frame->RefreshAll();
    frame->tblExtensions->First();
    EXPECT_TRUE(Rows(frame->tblFunctions).isEmpty());
}

// The second Show names the same file with only the automatic flag changed. The refresh reflags
// the existing row instead of inspecting the now-deleted file, so its two functions remain. An
// empty list then clears every table.
TEST_F(ExtensionsPage, RefreshingTwiceInspectsOnceAndReflaggingKeepsTheRows) {
    const QString copy = CopyOf(InspectExtension, QStringLiteral("libonce.so"));
    Show({{copy, false, QString()}});
    frame->RefreshAll();
    ASSERT_TRUE(QFile::remove(copy));
    Show({{copy, true, QString()}});
    EXPECT_NO_THROW(frame->RefreshAll());
    EXPECT_EQ(Rows(frame->tblExtensions), QStringList{copy + "||True|"});
    EXPECT_EQ(Rows(frame->tblFunctions).size(), 2);
    // Nothing left to show: the grids empty.
    Show({});
    frame->RefreshAll();
    EXPECT_TRUE(Rows(frame->tblExtensions).isEmpty());
    EXPECT_TRUE(Rows(frame->tblFunctions).isEmpty());
}

} // namespace
