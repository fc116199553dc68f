// The table's design page: the references and the rebuild refusal read with the table, and the
// commands on its rows (deleting fields and indexes, moving selected fields).

#include "app/areas/DesignPagesFixture.h"

namespace {

using designtest::DesignPages;

// Enforcement of other tables' keys is switched off for an apply: only inside a transaction,
// where it cannot be, does a referenced table wait. The count of the keys that refer to it shows
// whatever else the page says.
TEST_F(DesignPages, AReferencedTableIsDesignedWhileEnforcementCanBeSwitchedOff) {
    // One script builds the schema. Track is referenced by InvoiceLine and PlaylistTrack. Code is
    // a without-rowid parent that only Coded refers to. InvoiceLine is referenced by no table, and
    // its single row points at Track 1.
    const QString file = data.file(QStringLiteral("music.db"));
    testsupport::createDatabase(
        file, QStringLiteral("create table Track(TrackId integer primary key, Name text not null);"
                             "create table InvoiceLine(InvoiceLineId integer primary key, "
                             "TrackId integer not null references Track(TrackId));"
                             "create table PlaylistTrack(PlaylistId integer not null, "
                             "TrackId integer not null references Track(TrackId), "
                             "primary key (PlaylistId, TrackId));"
                             "insert into Track values (1, 'one');"
                             "insert into InvoiceLine values (1, 1);"
                             "create table Code(k text primary key, v) without rowid;"
                             "create table Coded(k text references Code(k));"));
    TQNSQLiteDatabase* music = window->DatabasesArea().OpenDatabase(file);
    ASSERT_NE(music, nullptr);
    // Each case gives the table to select and whether a transaction is open and foreign keys are
    // on. It then gives whether the refusal banner shows, whether the field and check commands are
    // enabled, and the references label expected.
    struct TCase {
        const char* Name;
        const char* Table;
        bool Transaction;
        bool ForeignKeys;
        bool Banner;
        bool CanChange;
        const char* Label;
    };
    // Only two cases disable the commands: Track with keys on inside a transaction, and Code.
    // InvoiceLine stays changeable inside a transaction because no key refers to it.
    const TCase cases[] = {
        {"keys on", "Track", false, true, false, true, "Foreign key references: 2"},
        {"keys on, in a transaction", "Track", true, true, false, false,
         "Foreign key references: 2"},
        {"keys off, in a transaction", "Track", true, false, false, true,
         "Foreign key references: 2"},
        {"a parent the design cannot hold", "Code", false, true, true, false,
         "Foreign key references: 1"},
        {"a table no key refers to", "InvoiceLine", true, true, false, true,
         "Foreign key references: 0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        music->Execute(QStringLiteral("pragma foreign_keys = ") +
                       QLatin1String(c.ForeignKeys ? "on" : "off"));
        if (c.Transaction)
            music->Execute(QStringLiteral("begin"));
        // Selecting the table and refreshing reloads the design page for it; UpdateControls then
        // recomputes the actions' enabled state from that page.
        ASSERT_TRUE(
            window->tvDatabases()->SelectObject(music->AliasName(), QLatin1String(c.Table)));
        window->SelectionArea().RefreshAll();
        window->UpdateControls();
        EXPECT_EQ(area().lblRebuildRefusal()->isHidden(), !c.Banner)
            << area().lblRebuildRefusal()->text().toStdString();
        // Streaming the id tells which of the three actions disagreed.
        for (TActionId id : {acAddField, acModifyField, acAddCheckConstraint})
            EXPECT_EQ(window->Actions()[id]->isEnabled(), c.CanChange) << id;
        EXPECT_EQ(area().lblReferences()->text(), QLatin1String(c.Label));
        if (c.Transaction)
            music->Execute(QStringLiteral("rollback"));
    }
    // Nothing raised during any case may reach the collected errors.
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(DesignPages, DeletingAFieldRenumbersTheRestAndKeepsThePlace) {
    Select(QStringLiteral("five"));
    // Record 2 is field b. With the selection cleared, the delete works on the current row only.
    dm.tblFields->SetRecNo(2);
    area().dbgFields()->ClearSelection();
    // The answer is primed before the command so the confirmation goes on to the delete.
    prompter.AnswerMessage(mrYes);
    Run(acDeleteField);
    EXPECT_EQ(prompter.Calls().last().Text, QStringLiteral("Delete selected field?"));
    EXPECT_EQ(FieldNames(), (QStringList{"a", "c", "d", "e"}));
    // Position is renumbered densely from 1, while OldPosition keeps each remaining field's
    // earlier value (a 0, c 2, d 3, e 4), so the gap left by b shows only there.
    EXPECT_EQ(Column(dm.tblFields, "Position"), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(Column(dm.tblFields, "OldPosition"), (QStringList{"0", "2", "3", "4"}));
    // The cursor stays at record 2, which now holds c, the row after the deleted one.
    EXPECT_EQ(dm.tblFields->RecNo(), 2);
    EXPECT_EQ(dm.tblFields->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("c"));
    EXPECT_TRUE(dm.FTableDesignModified);
    EXPECT_TRUE(dm.FFieldsModified);
    // The last one: the cursor stays on the row now last.
    dm.tblFields->Last();
    prompter.AnswerMessage(mrYes);
    Run(acDeleteField);
    EXPECT_EQ(FieldNames(), (QStringList{"a", "c", "d"}));
    // Deleting e leaves three rows, and record 3 is now d.
    EXPECT_EQ(dm.tblFields->RecNo(), 3);
}

TEST_F(DesignPages, DeletingAPrimaryKeyIndexRebuildsTheTable) {
    Select(QStringLiteral("wr"));
    // (the refusal does not stop the design from changing: the apply refuses it)
    ASSERT_TRUE(
        dm.tblIndexes->Locate(QStringLiteral("Type"), Variant(QStringLiteral("Primary")), {}));
    area().dbgIndexes()->ClearSelection();
    prompter.AnswerMessage(mrYes);
    area().acDeleteIndexExecute();
    EXPECT_EQ(prompter.Calls().last().Text, QStringLiteral("Delete selected index?"));
    // Dropping a primary key marks the fields modified as well, which is what makes the apply
    // rebuild the table.
    EXPECT_TRUE(dm.FFieldsModified);
    EXPECT_TRUE(dm.FIndexesModified);

    // Clearing the flags lets the second half expect them false again.
    window->SelectionArea().ClearModifiedFlags();
    Select(QStringLiteral("t"));
    ASSERT_TRUE(
        dm.tblIndexes->Locate(QStringLiteral("Name"), Variant(QStringLiteral("t_qty")), {}));
    prompter.AnswerMessage(mrYes);
    Run(acDeleteIndex);
    EXPECT_FALSE(Column(dm.tblIndexes, "Name").contains(QStringLiteral("t_qty")));
    EXPECT_FALSE(dm.FFieldsModified) << "a plain index goes without a rebuild";
    EXPECT_TRUE(dm.FIndexesModified);
    EXPECT_TRUE(dm.FTableDesignModified);
}

TEST_F(DesignPages, SelectedFieldsMoveInPositionOrderWhateverTheClickOrder) {
    const struct {
        // Clicks are record numbers in click order; After is the field order expected and Selected
        // the names still selected after the move.
        std::initializer_list<int> Clicks;
        bool Up;
        QStringList After;
        QStringList Selected;
    } cases[] = {
        // two rows, then three, at either end
        {{3, 2}, true, {"b", "c", "a", "d", "e"}, {"b", "c"}},
        {{1, 2}, true, {"a", "b", "c", "d", "e"}, {"a", "b"}},
        {{4, 3}, false, {"a", "b", "e", "c", "d"}, {"c", "d"}},
        {{5, 4}, false, {"a", "b", "c", "d", "e"}, {"d", "e"}},
        {{4, 2, 3}, true, {"b", "c", "d", "a", "e"}, {"b", "c", "d"}},
        {{3, 1, 2}, true, {"a", "b", "c", "d", "e"}, {"a", "b", "c"}},
        {{2, 4, 3}, false, {"a", "e", "b", "c", "d"}, {"b", "c", "d"}},
        {{5, 3, 4}, false, {"a", "b", "c", "d", "e"}, {"c", "d", "e"}},
        // apart
        {{4, 2}, false, {"a", "c", "b", "e", "d"}, {"b", "d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.After.join(',').toStdString());
        Select(QStringLiteral("five"));
        ClickRows(area().dbgFields(), c.Clicks);
        window->UpdateControls();
        // An unchanged order means the block already sits at the edge: the action must be disabled
        // and no flag set.
        const bool moves = c.After != QStringList{"a", "b", "c", "d", "e"};
        EXPECT_EQ(window->Actions()[c.Up ? acMoveUpField : acMoveDownField]->isEnabled(), moves);
        // The handler runs even when its action is disabled, showing that it leaves the order
        // alone.
        c.Up ? area().acMoveUpFieldExecute() : area().acMoveDownFieldExecute();
        EXPECT_EQ(FieldNames(), c.After);
        QStringList selected;
        // The selection is read back by record number and named through the expected order.
        for (int recNo = 1; recNo <= 5; ++recNo)
            if (area().dbgFields()->IsRecordSelected(recNo))
                selected << c.After.at(recNo - 1);
        EXPECT_EQ(selected, c.Selected);
        EXPECT_EQ(dm.FFieldsModified, moves);
        // Resetting the flags lets the next case's FFieldsModified check start from false.
        window->SelectionArea().ClearModifiedFlags();
    }
    // Without a selection the current row moves.
    Select(QStringLiteral("five"));
    // Record 3 is c; with no selection it alone moves below d.
    dm.tblFields->SetRecNo(3);
    area().dbgFields()->ClearSelection();
    area().acMoveDownFieldExecute();
    EXPECT_EQ(FieldNames(), (QStringList{"a", "b", "d", "c", "e"}));
}

} // namespace
