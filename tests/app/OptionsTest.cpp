// The options dialog and the option setters: the engine list, the type-mapping check, the round
// trip over the window's settings (what is applied, in which order, what the store keeps), the
// look-and-feel preview and Cancel, and the reopening of databases when the engine or the
// encoding changes.

#include "MainTestSupport.h"
#include "UserDriver.h"
#include "app/areas/DataPageFixture.h"

#include "app/FOptions.h"
#include "app/FSQL.h"
#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/areas/BatchArea.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/OptionsArea.h"
#include "app/areas/QueryBuilderArea.h"
#include "app/areas/ScriptingArea.h"
#include "app/areas/SettingsArea.h"
#include "platform/db/DataSet.h"
#include "platform/widgets/HintWindow.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteData.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "querybuilder/widgets/QBMetadataTree.h"
#include "querybuilder/widgets/QueryBuilder.h"
#include "support/Eventually.h"
#include "workbench/UTools.h"
#include "workbench/widgets/CodeTemplates.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFontDialog>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleFactory>
#include <QTableWidget>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>

#include <dlfcn.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

// The application and hint fonts come back when a test that changed them ends.
struct TAppFontScope {
    const QFont App = QApplication::font();
    const QFont Hint = QToolTip::font();
    ~TAppFontScope() {
        QApplication::setFont(App);
        QToolTip::setFont(Hint);
    }
};

// A font the window does not use yet: its own font, bigger (no installed family is named).
QFont BiggerThan(const QFont& font) {
    QFont bigger = font;
    bigger.setPointSize(std::max(1, font.pointSize()) + 6);
    return bigger;
}

// The bytes of a small PNG picture.
QByteArray PngBytes() {
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// --- the engine list ---

TEST(EngineChoices, ItemCaptionsNameFileVersionAndFeatures) {
    struct Case {
        TEngineInfo Engine;
        const char* Caption;
    };
    TEngineInfo internal{InternalEngineName, "3.40.1"};
    internal.FTS3 = internal.FTS4 = internal.RTREE = true;
    TEngineInfo plain{"/opt/engines/libsqlite3.so", "3.7.17"};
    TEngineInfo keyed{"/opt/engines/keyed.so", "3.8.0"};
    keyed.ICU = keyed.Encryption = true;
    const Case cases[] = {
        {internal, "[internal] (version 3.40.1) supports FTS3, FTS4, RTREE"},
        {plain, "libsqlite3.so (version 3.7.17) "},
        {keyed, "keyed.so (version 3.8.0) supports ICU, encryption"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EngineItemCaption(c.Engine), QString::fromUtf8(c.Caption));
}

// Only libraries the binding can bind are listed, after the built-in engine; two files whose
// names differ in letter case are two engines.
TEST(EngineChoices, TheFolderListsUsableLibrariesOnly) {
    testsupport::TempDir folder;
    ASSERT_TRUE(QFile::copy(QStringLiteral(STUB_ENGINE_NOOPT), folder.file("Engine.so")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(STUB_ENGINE_NOOPT), folder.file("engine.so")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(STUB_ENGINE_NOREQUIRED), folder.file("broken.so")));
    QFile notes(folder.file("notes.so"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a library");
    notes.close();
    ASSERT_TRUE(QFile::copy(QStringLiteral(STUB_ENGINE_NOOPT), folder.file("engine.dll")));

    QStringList names;
    for (const TEngineInfo& engine : ListEngines(folder.path(), &ProbeEngine))
        names << (engine.FileName == InternalEngineName ? engine.FileName
                                                        : QFileInfo(engine.FileName).fileName());
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.first(), InternalEngineName);
    names.removeFirst();
    names.sort();
    EXPECT_EQ(names, (QStringList{"Engine.so", "engine.so"}));
}

// The engine of a setting is the bound one only when it is the same file.
TEST(EngineChoices, SameEngineIsTheSameFile) {
    testsupport::TempDir folder;
    const QString file = folder.file("libsqlite.so");
    ASSERT_TRUE(QFile::copy(QStringLiteral(STUB_ENGINE_NOOPT), file));
    ASSERT_TRUE(QFile::copy(QStringLiteral(STUB_ENGINE_NOOPT), folder.file("LIBSQLITE.so")));
    ASSERT_TRUE(QFile::link(file, folder.file("link.so")));
    struct Case {
        QString Setting, Bound;
        bool Same;
    };
    const Case cases[] = {
        {QString(), InternalEngineName, true},      {InternalEngineName, InternalEngineName, true},
        {InternalEngineName, file, false},          {file, file, true},
        {folder.file("link.so"), file, true},       {folder.path() + "/./libsqlite.so", file, true},
        {folder.file("LIBSQLITE.so"), file, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameEngine(c.Setting, c.Bound), c.Same)
            << c.Setting.toStdString() << " / " << c.Bound.toStdString();
}

TEST(TypeMappingRows, TheFirstUnknownMappedNameIsReported) {
    EXPECT_EQ(CheckTypeMappingRows({{"INT", "Largeint"}, {"TEXT", "WideString"}}), QString());
    EXPECT_EQ(CheckTypeMappingRows({{"INT", "Largeint"}, {"MONEY", "Dollars"}, {"X", "Nothing"}}),
              QStringLiteral("Invalid type mapping: MONEY -> Dollars"));
    // A field type that mappings cannot use is as unknown as a made-up name.
    EXPECT_EQ(CheckTypeMappingRows({{"CUR", "Cursor"}}),
              QStringLiteral("Invalid type mapping: CUR -> Cursor"));
}

// --- the round trip in the window ---

// The dialog's run is the test's; the setters report to it.
class Options : public maintest::MainWindowTest, public IOptionsDialog {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Create();
        area().Dialog().Connect(*this);
    }
    void TearDown() override {
        QApplication::setStyle(savedStyle);
        MainWindowTest::TearDown();
    }
    TOptionsArea& area() { return window->Options(); }
    // Another skin than the style in use, or empty when the machine has one style only.
    static QString OtherSkin() {
        const QString before = QApplication::style()->name();
        for (const QString& skin : AvailableSkins())
            if (skin.compare(before, Qt::CaseInsensitive) != 0)
                return skin;
        return QString();
    }
    // Clicks the skin's item in the dialog's look-and-feel tree (the preview).
    static void ClickSkin(TfrmOptions& dialog, const QString& skin) {
        QTreeWidgetItem* group = dialog.LookAndFeel().tvLookAndFeel->topLevelItem(1);
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i)->text(0) == skin)
                Q_EMIT dialog.LookAndFeel().tvLookAndFeel->itemClicked(group->child(i), 0);
    }
    // Runs the command; the dialog is answered by the step (its result is the dialog's).
    void RunOptions(const std::function<int(TfrmOptions&)>& step) {
        Answer = [step](TfrmOptions& dialog) {
            // No engine files are probed here; the built-in engine only.
            dialog.Data().SetEngineChoices({TEngineInfo{InternalEngineName, "3"}});
            dialog.PrepareToShow();
            return step(dialog);
        };
        window->Actions()[acOptions]->trigger();
    }
    // Accepts the dialog as OK does; the result it closed with.
    static int PressOK(TfrmOptions& dialog) {
        dialog.accept();
        return dialog.result();
    }
    TQNSQLiteDatabase* Open(const QString& name, const QString& sql, const QString& key = {}) {
        const QString file = home.file(name);
        testsupport::createDatabase(file, sql);
        return window->DatabasesArea().OpenDatabase(file, QString(), QString(), key);
    }
    int ExecOptions(TfrmOptions& dialog) override {
        return Answer ? Answer(dialog) : IOptionsDialog::ExecOptions(dialog);
    }
    void Applied(const char* setter) override { applied << QLatin1String(setter); }

    // The dialog's answer (the real dialog modally while none is set).
    std::function<int(TfrmOptions&)> Answer;
    QStringList applied;
    const QString savedStyle = QApplication::style()->name();
};

// OK applies every value in the fixed order; the settings keep what was chosen.
TEST_F(Options, OKAppliesInOrderAndTheStoreKeepsIt) {
    RunOptions([](TfrmOptions& dialog) {
        dialog.General().SetEditorTabWidth(7);
        dialog.CodeGeneration().SetQuoteChars(QStringLiteral("\"\""));
        dialog.Data().SetShowImages(false);
        dialog.Updates().SetCheckUpdatesOption(cuLimit);
        dialog.Updates().SetCheckUpdatesDays(12);
        dialog.CodeCompletion().SetCodeCompletionDelay(ccdHigh);
        dialog.SetLastPage(6);
        return PressOK(dialog);
    });
    const QStringList order = {"SetSingleInstance",
                               "SetFeatures",
                               "SetEnableCodeCompletion",
                               "SetCodeCompletionAutoInvoke",
                               "SetCodeCompletionDelay",
                               "SetEnableCodeTemplateCompletion",
                               "SetCodeTemplates",
                               "SetCellAutoHeight",
                               "SetShowRecordCounts",
                               "SetDefaultFont",
                               "SetFixedFont",
                               "SetShowImages",
                               "SetShowCellHints",
                               "SetShowRecordNumbers",
                               "SetResultsAsText",
                               "SetQuoteChars",
                               "SetLookAndFeelOption",
                               "SetSkinName",
                               "SetAlternateBackColor",
                               "SetEvenColor",
                               "SetOddColor",
                               "SetUseLargeIcons",
                               "SetRecordEditorOnDblClick",
                               "SetEditorWordWrap",
                               "SetEditorTabWidth",
                               "SetThumbTracking"};
    EXPECT_EQ(applied, order);
    EXPECT_EQ(Quotes(), QStringLiteral("\"\""));
    EXPECT_EQ(window->Settings().EditorTabWidth, 7);
    EXPECT_EQ(window->Settings().LastOptionsPage, 6);
    EXPECT_EQ(window->StatusPanel(0)->text(), QStringLiteral("Ready!"));
    ASSERT_TRUE(Close());
    EXPECT_EQ(Stored(SectionSettings, QStringLiteral("EditorTabWidth")), QStringLiteral("7"));
    EXPECT_EQ(Stored(SectionSettings, QStringLiteral("QuoteChars")), QStringLiteral("\"\""));
    EXPECT_EQ(Stored(SectionSettings, QStringLiteral("ShowImages")), QStringLiteral("0"));
    EXPECT_EQ(Stored(SectionPersistent, QStringLiteral("CheckUpdatesDays")), QStringLiteral("12"));
    EXPECT_EQ(Stored(SectionSettings, QStringLiteral("CodeCompletionDelay")), QStringLiteral("3"));
}

// Cancel applies nothing; a template text with one shortcut twice is kept as it was typed.
TEST_F(Options, CancelAppliesNothingAndTemplatesAreKeptAsTyped) {
    RunOptions([](TfrmOptions& dialog) {
        dialog.General().SetEditorTabWidth(9);
        dialog.reject();
        return dialog.result();
    });
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_NE(window->Settings().EditorTabWidth, 9);

    const QString templates =
        QStringLiteral("[ct | COMMIT]\r\nCOMMIT;\r\n\r\n[ct | CREATE TABLE]\r\nCREATE TABLE | ();");
    RunOptions([&templates](TfrmOptions& dialog) {
        dialog.CodeCompletion().SetEnableCodeTemplateCompletion(true);
        dialog.CodeCompletion().SetCodeTemplates(templates);
        return PressOK(dialog);
    });
    EXPECT_EQ(window->Settings().CodeTemplates, templates);
}

// Deleting a row of the mappings reaches every open connection; a row mapped to an unknown name
// keeps the dialog open with the message and applies nothing.
TEST_F(Options, TypeMappingsReachEveryConnection) {
    TQNSQLiteDatabase* first = Open("a.db", "create table t(a int);");
    TQNSQLiteDatabase* second = Open("b.db", "create table u(b text);");
    ASSERT_TRUE(first && second);
    const int count = DefaultTypeMappings().Count();
    ASSERT_GT(count, 2);

    RunOptions([this](TfrmOptions& dialog) {
        QTableWidget* grid = dialog.TypeMappings().grdTypeMappings;
        grid->item(1, 0)->setText(QStringLiteral("MONEYISH"));
        auto* mapped = qobject_cast<QComboBox*>(grid->cellWidget(1, 1));
        mapped->setEditable(true);
        mapped->setEditText(QStringLiteral("Dollars"));
        dialog.accept();
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(dialog.pcOptions->currentIndex(), 5);
        dialog.reject();
        return dialog.result();
    });
    ASSERT_FALSE(prompter.Calls().isEmpty());
    EXPECT_EQ(prompter.Calls().last().Text,
              QStringLiteral("Invalid type mapping: MONEYISH -> Dollars"));
    EXPECT_EQ(DefaultTypeMappings().Count(), count);

    prompter.AnswerMessage(mrYes);
    QString deleted;
    RunOptions([&deleted](TfrmOptions& dialog) {
        QTableWidget* grid = dialog.TypeMappings().grdTypeMappings;
        deleted = grid->item(0, 0)->text();
        grid->selectRow(0);
        dialog.TypeMappings().btnDeleteMapping->click();
        return PressOK(dialog);
    });
    EXPECT_TRUE(applied.contains(QStringLiteral("SetTypeMappings")));
    EXPECT_EQ(DefaultTypeMappings().Count(), count - 1);
    EXPECT_EQ(DefaultTypeMappings().FindDeclaredType(deleted), nullptr);
    for (TQNSQLiteDatabase* database : {first, second}) {
        EXPECT_EQ(database->TypeMappings().Count(), count - 1);
        EXPECT_EQ(database->TypeMappings().FindDeclaredType(deleted), nullptr);
    }
}

// A skin previewed in the tree shows at once; Cancel brings back the style from before. With a
// skin chosen and OK, alternate row colours are stored off even when checked.
TEST_F(Options, SkinPreviewCancelAndAlternateRows) {
    const QStringList skins = AvailableSkins();
    ASSERT_FALSE(skins.isEmpty());
    const QString before = QApplication::style()->name();
    QString other;
    for (const QString& skin : skins)
        if (skin.compare(before, Qt::CaseInsensitive) != 0)
            other = skin;
    if (other.isEmpty())
        GTEST_SKIP() << "one style only";

    QString previewed;
    RunOptions([&](TfrmOptions& dialog) {
        QTreeWidgetItem* group = dialog.LookAndFeel().tvLookAndFeel->topLevelItem(1);
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i)->text(0) == other)
                Q_EMIT dialog.LookAndFeel().tvLookAndFeel->itemClicked(group->child(i), 0);
        previewed = QApplication::style()->name();
        dialog.reject();
        return dialog.result();
    });
    EXPECT_EQ(previewed.toLower(), other.toLower());
    EXPECT_EQ(QApplication::style()->name(), before);

    RunOptions([&](TfrmOptions& dialog) {
        QTreeWidgetItem* group = dialog.LookAndFeel().tvLookAndFeel->topLevelItem(1);
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i)->text(0) == other)
                Q_EMIT dialog.LookAndFeel().tvLookAndFeel->itemClicked(group->child(i), 0);
        dialog.Data().SetAlternateBackColor(true);
        return PressOK(dialog);
    });
    EXPECT_EQ(window->Settings().Skin, other);
    EXPECT_FALSE(window->Settings().AlternateBackColor);
    EXPECT_EQ(QApplication::style()->name().toLower(), other.toLower());
}

// The associations page offers the database extensions, none checked while none is associated
// with the program; an associated one is checked. The row colours show as the colours' values.
TEST_F(Options, AssociationsListTheDatabaseExtensionsAndColoursShowTheirValues) {
    window->Settings().OddColor = clBtnFace;
    window->Settings().EvenColor = 0x3020A0; // stored blue, green, red: #A02030
    const auto rows = [](const TfrmOptions& dialog) {
        QStringList listed;
        for (int i = 0; i < dialog.Associations().lbAssociations->count(); ++i) {
            const QListWidgetItem* item = dialog.Associations().lbAssociations->item(i);
            listed << item->text() + (item->checkState() == Qt::Checked ? "+" : "-");
        }
        return listed;
    };
    QStringList before, colours;
    RunOptions([&](TfrmOptions& dialog) {
        before = rows(dialog);
        colours << dialog.Data().btnOddColor->text() << dialog.Data().btnEvenColor->text();
        dialog.reject();
        return dialog.result();
    });
    EXPECT_EQ(before, (QStringList{".db-", ".db3-", ".sqlite-"}));
    EXPECT_EQ(colours,
              (QStringList{ColorFromSetting(clBtnFace).name().mid(1).toUpper(), "A02030"}));

    ASSERT_TRUE(RegisterFileType(QStringLiteral(".db3"), QStringLiteral("sqlitedb"),
                                 QStringLiteral("SQLite Database"),
                                 QCoreApplication::applicationFilePath(), QString()));
    QStringList after;
    RunOptions([&](TfrmOptions& dialog) {
        after = rows(dialog);
        dialog.reject();
        return dialog.result();
    });
    EXPECT_EQ(after, (QStringList{".db-", ".db3+", ".sqlite-"}));
}

// The font dialog opens on the chosen font's own face, not on the first style of its family.
TEST_F(Options, TheFontDialogOpensOnTheFontsOwnStyle) {
    QFont font(QStringLiteral("DejaVu Sans"), 11);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    QFont shown;
    RunOptions([&](TfrmOptions& dialog) {
        dialog.Fonts().SetDefaultFont(font);
        userdriver::WhenShown look([] { return userdriver::ActiveModal<QFontDialog>() != nullptr; },
                                   [&shown] {
                                       QFontDialog* fonts = userdriver::ActiveModal<QFontDialog>();
                                       shown = fonts->currentFont();
                                       fonts->reject();
                                   });
        QTest::mouseClick(dialog.Fonts().btnDefaultFont, Qt::LeftButton);
        EXPECT_TRUE(look.Done());
        dialog.reject();
        return dialog.result();
    });
    EXPECT_FALSE(shown.italic()) << shown.toString().toStdString();
    EXPECT_EQ(shown.weight(), QFont::Normal) << shown.toString().toStdString();
}

// A library switch asks about an open transaction first: Cancel keeps the engine and the
// transaction. TEMP objects that a reopen would lose are asked about too; No keeps them.
TEST_F(Options, EngineSwitchAsksBeforeLosingWork) {
    TQNSQLiteDatabase* database = Open("tx.db", "create table t(a);");
    ASSERT_TRUE(database);
    const QString bound = SQLite3Driver->sqlite3drv_filename();
    database->BeginTransaction();
    database->ExecuteStatement(QStringLiteral("insert into t values (1)"));
    window->Settings().LibraryFileName = QStringLiteral(STUB_ENGINE_NOOPT);
    prompter.AnswerTransaction(tcCancel);
    EXPECT_FALSE(area().UpdateDriver());
    EXPECT_TRUE(database->Connected());
    EXPECT_TRUE(database->GetInTransaction());
    EXPECT_EQ(SQLite3Driver->sqlite3drv_filename(), bound);
    database->Rollback();

    // A filled in-memory database: No keeps it as it is.
    TQNSQLiteDatabase* memory =
        window->DatabasesArea().OpenDatabase(QStringLiteral(":memory:"), QStringLiteral("mem"));
    ASSERT_TRUE(memory && memory->Connected());
    memory->ExecuteStatement(QStringLiteral("create table m(a)"));
    memory->ExecuteStatement(QStringLiteral("insert into m values (1)"));
    prompter.AnswerMessage(mrNo);
    EXPECT_FALSE(area().UpdateDriver());
    EXPECT_TRUE(prompter.Calls().last().Text.contains(QStringLiteral("mem")));
    EXPECT_EQ(SQLite3Driver->sqlite3drv_filename(), bound);
    memory->ExecuteStatement(QStringLiteral("insert into m values (2)"));
    ASSERT_TRUE(window->DatabasesArea().CloseDatabase(memory));

    database->ExecuteStatement(QStringLiteral("create temp table scratch(x)"));
    prompter.AnswerMessage(mrNo);
    EXPECT_FALSE(area().UpdateDriver());
    ASSERT_FALSE(prompter.Calls().isEmpty());
    EXPECT_TRUE(prompter.Calls().last().Text.contains(database->AliasName()));
    EXPECT_EQ(SQLite3Driver->sqlite3drv_filename(), bound);
    EXPECT_TRUE(database->Connected());
    // The TEMP table is still there.
    database->ExecuteStatement(QStringLiteral("insert into temp.scratch values (1)"));
}

// Switching the encoding reconnects every database in place: a keyed file keeps its key (also
// when keys are not remembered), attached databases come back, the switch is kept.
TEST_F(Options, EncodingSwitchReconnectsInPlaceWithKeys) {
    window->Settings().RememberEncryptionKeys = false;
    TQNSQLiteDatabase* plain = Open("plain.db", "create table p(a); insert into p values (1);");
    ASSERT_TRUE(plain);
    const QString attached = home.file("extra.db");
    testsupport::createDatabase(attached, QStringLiteral("create table e(b);"));
    plain->Attach(attached, QStringLiteral("extra"));
    TQNSQLiteDatabase* keyed = nullptr;
    if (SQLite3Driver->sqlite3drv_supports_encryption()) {
        const QString file = home.file("keyed.db");
        {
            TQNSQLiteDatabase maker;
            maker.SetFileName(file);
            maker.SetEncryptionKey(QStringLiteral("s3cret"));
            maker.CreateDatabase(0, 1024, QStringLiteral("UTF-8"));
            maker.ExecuteStatement(QStringLiteral("create table k(a)"));
            maker.Close();
        }
        keyed = window->DatabasesArea().OpenDatabase(file, QString(), QString(),
                                                     QStringLiteral("s3cret"));
        ASSERT_TRUE(keyed && keyed->Connected());
    }
    const bool unicode = window->Settings().Unicode;
    ASSERT_TRUE(area().SetUnicodeEncoding(!unicode));
    EXPECT_EQ(window->Settings().Unicode, !unicode);
    EXPECT_TRUE(plain->Connected());
    EXPECT_TRUE(plain->TrackedDatabaseNames().contains(QStringLiteral("extra")));
    plain->ExecuteStatement(QStringLiteral("insert into extra.e values (2)"));
    if (keyed) {
        EXPECT_TRUE(keyed->Connected());
        EXPECT_EQ(keyed->EncryptionKey(), QStringLiteral("s3cret"));
        keyed->ExecuteStatement(QStringLiteral("insert into k values (3)"));
    }
}

// Another engine chosen in the dialog: OK rebinds it and the open databases are open again on
// it, their attachments with them; the built-in engine comes back the same way.
TEST_F(Options, EngineSwitchThroughTheDialogReopensInPlace) {
    if (kSanitizerBuild)
        GTEST_SKIP() << "a second engine copy needs RTLD_DEEPBIND, which sanitizers refuse";
    Dl_info info{};
    ASSERT_NE(dladdr(dlsym(RTLD_DEFAULT, "sqlite3_libversion"), &info), 0);
    const QString engine = home.file("libother-engine.so");
    ASSERT_TRUE(QFile::copy(QFile::decodeName(info.dli_fname), engine));
    TQNSQLiteDatabase* database = Open("e.db", "create table t(a); insert into t values (1);");
    ASSERT_TRUE(database);
    const QString attached = home.file("att.db");
    testsupport::createDatabase(attached, QStringLiteral("create table x(b);"));
    database->Attach(attached, QStringLiteral("att"));

    const auto choose = [this, engine](bool other) {
        Answer = [engine, other](TfrmOptions& dialog) {
            TEngineInfo internal{InternalEngineName, "3"};
            TEngineInfo file{engine, "3"};
            dialog.Data().SetEngineChoices({internal, file});
            dialog.PrepareToShow();
            dialog.Data().rgLibrary->button(other ? 1 : 0)->click();
            dialog.accept();
            return dialog.result();
        };
        window->Actions()[acOptions]->trigger();
    };
    choose(true);
    EXPECT_TRUE(applied.contains(QStringLiteral("UpdateDriver")));
    EXPECT_TRUE(SQLite3Driver->sqlite3drv_is_bound_to(engine));
    EXPECT_EQ(window->Settings().LibraryFileName, engine);
    EXPECT_TRUE(database->Connected());
    EXPECT_TRUE(database->TrackedDatabaseNames().contains(QStringLiteral("att")));
    database->ExecuteStatement(QStringLiteral("insert into att.x values (2)"));

    applied.clear();
    choose(false);
    EXPECT_TRUE(applied.contains(QStringLiteral("UpdateDriver")));
    EXPECT_TRUE(SQLite3Driver->sqlite3drv_is_bound_to(InternalEngineName));
    EXPECT_TRUE(database->Connected());
    database->ExecuteStatement(QStringLiteral("insert into t values (3)"));
}

// A skin chosen in the dialog recolours every editor (paper and the lexer's paper from the
// palette of the style now in use) and the query builder, in the preview and after OK.
TEST_F(Options, ASkinRecoloursEveryEditorAndTheQueryBuilder) {
    const QString other = OtherSkin();
    if (other.isEmpty())
        GTEST_SKIP() << "one style only";
    QsciScintilla* sql = window->BatchArea().GetSQLFrame()->mmoSQL;
    QsciScintilla* script = window->Scripting().mmoScript;
    TQueryBuilder* builder = window->QueryBuilder().Builder();
    const QColor stale(0x12, 0x34, 0x56);
    const auto makeStale = [&] {
        for (QsciScintilla* editor : {sql, script}) {
            editor->setPaper(stale);
            if (QsciLexer* lexer = editor->lexer())
                lexer->setPaper(stale);
        }
        TQBColors colors = builder->Colors();
        colors.Grid = colors.Table = colors.Background = stale;
        builder->SetColors(colors);
    };
    const auto expectSkinColours = [&](const char* when) {
        for (QsciScintilla* editor : {sql, script}) {
            const QColor base = editor->palette().color(QPalette::Base);
            EXPECT_NE(base, stale);
            // With a highlighter its styles draw the text, else the editor's own colours do.
            if (QsciLexer* lexer = editor->lexer()) {
                EXPECT_EQ(lexer->paper(0), base) << when;
                EXPECT_EQ(lexer->defaultPaper(), base) << when;
            } else {
                EXPECT_EQ(editor->paper(), base) << when;
                EXPECT_EQ(editor->color(), editor->palette().color(QPalette::Text)) << when;
            }
        }
        EXPECT_EQ(builder->Colors().Grid, builder->palette().color(QPalette::Base)) << when;
        EXPECT_EQ(builder->Colors().Background, builder->palette().color(QPalette::Button)) << when;
    };
    ASSERT_TRUE(sql->lexer());

    makeStale();
    QString previewed;
    RunOptions([&](TfrmOptions& dialog) {
        ClickSkin(dialog, other);
        previewed = QApplication::style()->name();
        expectSkinColours("in the preview");
        makeStale();
        return PressOK(dialog);
    });
    EXPECT_EQ(previewed.toLower(), other.toLower());
    EXPECT_EQ(QApplication::style()->name().toLower(), other.toLower());
    expectSkinColours("after OK");
    // A tab opened later takes them too.
    window->BatchArea().NewSQLTab();
    QsciScintilla* added = window->BatchArea().GetSQLFrame()->mmoSQL;
    ASSERT_NE(added, sql);
    EXPECT_EQ(added->lexer()->paper(0), added->palette().color(QPalette::Base));
}

// The application font reaches the menus, the popup menus, the bars, the hints and the query
// builder (its grid rows grow to the font); editors keep the editor font.
TEST_F(Options, TheApplicationFontReachesMenusBarsHintsAndTheQueryBuilder) {
    TAppFontScope restore;
    Drain();
    const QFont bigger = BiggerThan(window->font());
    const QFont editorFont = FixedFont();
    TQueryBuilder* builder = window->QueryBuilder().Builder();
    RunOptions([&bigger](TfrmOptions& dialog) {
        dialog.Fonts().SetDefaultFont(bigger);
        return PressOK(dialog);
    });
    const int size = bigger.pointSize();
    EXPECT_EQ(window->Settings().DefaultFont.Font.pointSize(), size);
    EXPECT_EQ(window->font().pointSize(), size);
    QAction* tools =
        userdriver::FindByCaption(window->menuBar()->actions(), QStringLiteral("Tools"));
    ASSERT_TRUE(tools && tools->menu());
    // Windows of their own (menus, popups) follow the application font as its change arrives.
    EXPECT_TRUE(testsupport::waitFor([&] {
        return tools->menu()->font().pointSize() == size &&
               window->Frame().DatabasePopup()->font().pointSize() == size;
    })) << tools->menu()->font().pointSize();
    EXPECT_EQ(window->menuBar()->font().pointSize(), size);
    EXPECT_EQ(window->Frame().Toolbar(tbDatabase)->font().pointSize(), size);
    EXPECT_EQ(QToolTip::font().pointSize(), size);
    // A grid's hint window, made before the change, measures its next hint in the new font.
    THintWindow* hint = window->DataPage().dbgData->HintWindow();
    hint->SizeFor(QStringLiteral("hint"));
    EXPECT_EQ(hint->font().pointSize(), size);
    EXPECT_EQ(builder->font().pointSize(), size);
    EXPECT_EQ(builder->MetadataTree()->font().pointSize(), size);
    const int rowHeight = QFontMetrics(bigger).boundingRect(QStringLiteral("Wg")).height() + 1;
    EXPECT_TRUE(testsupport::waitFor([&] { return builder->GridRowHeight() == rowHeight; }))
        << builder->GridRowHeight() << " for " << rowHeight;
    // Editors and the results shown as text keep the editor font.
    // (The SQL editor's text is drawn in its highlighter's font.)
    EXPECT_EQ(window->BatchArea().GetSQLFrame()->mmoSQL->lexer()->defaultFont().toString(),
              editorFont.toString());
    const QList<QWidget*> editors = {
        window->BatchArea().GetSQLFrame()->mmoSQLResults, window->Scripting().mmoScript,
        window->Scripting().mmoScriptingOutput, window->DataPage().mmoTableResults};
    for (QWidget* editor : editors)
        EXPECT_EQ(editor->font().toString(), editorFont.toString())
            << editor->objectName().toStdString();
}

// --- the setters seen on the Data page ---

class OptionsOnTheDataPage : public maintest::DataPage {
protected:
    void SetUp() override {
        DataPage::SetUp();
        file->exec(QStringLiteral("create table pics(id integer primary key, p blob);"
                                  "insert into pics values (1, x'%1');")
                       .arg(QString::fromLatin1(PngBytes().toHex())));
    }
    TOptionsArea& area() { return window->Options(); }
    // The grid's cell of the column in its first row.
    QModelIndex Cell(TKestraneDBGrid* grid, const QString& column) {
        const int index = int(grid->Model()->ColumnNames().indexOf(column));
        return index < 0 ? QModelIndex() : grid->Model()->index(0, index);
    }
};

// A picture cell shows the picture while pictures are shown and the "(BLOB)" label while they
// are not; the switch reaches every grid (the Data page's, the SQL tabs', the script's).
TEST_F(OptionsOnTheDataPage, PictureCellsFollowShowImagesInEveryGrid) {
    area().SetShowImages(true);
    Show(itTable, QStringLiteral("pics"));
    TKestraneDBGrid* grid = page().dbgData;
    ASSERT_TRUE(testsupport::waitFor([grid] { return grid->Model()->rowCount() > 0; }));
    const QModelIndex cell = Cell(grid, QStringLiteral("p"));
    ASSERT_TRUE(cell.isValid());
    const QList<TKestraneDBGrid*> grids = {grid, window->BatchArea().GetSQLFrame()->dbgSQL,
                                           window->Scripting().dbgScriptingData};
    struct Case {
        bool Show;
        bool Picture;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}, Case{true, true}}) {
        area().SetShowImages(c.Show);
        EXPECT_EQ(window->Settings().ShowImages, c.Show);
        for (TKestraneDBGrid* each : grids)
            EXPECT_EQ(each->ShowImages(), c.Show) << each->objectName().toStdString();
        const QVariant picture = grid->Model()->data(cell, Qt::DecorationRole);
        const QVariant text = grid->Model()->data(cell, Qt::DisplayRole);
        if (c.Picture) {
            ASSERT_EQ(picture.typeId(), QMetaType::QImage);
            EXPECT_EQ(picture.value<QImage>().size(), QSize(24, 16));
            EXPECT_FALSE(text.isValid());
        } else {
            EXPECT_FALSE(picture.isValid());
            EXPECT_EQ(text.toString(), QStringLiteral("(BLOB)"));
        }
    }
}

// With record counts on, the Data page's table and query count their rows after the first
// window (the exact count, which arrives from a worker connection); off, the count is an
// estimate until the last row is fetched.
TEST_F(OptionsOnTheDataPage, RecordCountsMakeTheDataPageCountItsRows) {
    SetDataBufferSize(4);
    area().SetShowRecordCounts(false);
    EXPECT_FALSE(window->tvDatabases()->ShowRecordCounts());
    Show(itTable, QStringLiteral("t"));
    EXPECT_LT(shown()->RecordCount(), 10) << "an estimate from the first window";

    area().SetShowRecordCounts(true);
    EXPECT_TRUE(window->tvDatabases()->ShowRecordCounts());
    EXPECT_TRUE(dm.tblData->RecordCounting());
    EXPECT_TRUE(dm.qryData->RecordCounting());
    Show(itTable, QStringLiteral("u"));
    Show(itTable, QStringLiteral("t"));
    ASSERT_EVENTUALLY_EQ(shown()->RecordCount(), 10);
    EXPECT_TRUE(dynamic_cast<TQNDataSet&>(*shown()).ValidRecordCount());
    Show(itView, QStringLiteral("v"));
    ASSERT_EVENTUALLY_EQ(shown()->RecordCount(), 3);
    EXPECT_TRUE(dynamic_cast<TQNDataSet&>(*shown()).ValidRecordCount());
}

// What was stored reaches the grids and the Data page's datasets when the window starts.
class OptionsStoredBeforeStart : public OptionsOnTheDataPage {
protected:
    void SetUp() override {
        store.WriteString(QLatin1String(SectionSettings), QStringLiteral("ShowImages"),
                          QStringLiteral("0"));
        store.WriteString(QLatin1String(SectionPersistent), QStringLiteral("ShowRecordCounts"),
                          QStringLiteral("1"));
        OptionsOnTheDataPage::SetUp();
    }
};

TEST_F(OptionsStoredBeforeStart, TheStoredPictureAndCountSettingsApplyAtStartUp) {
    EXPECT_FALSE(window->Settings().ShowImages);
    for (TKestraneDBGrid* grid : {page().dbgData, window->BatchArea().GetSQLFrame()->dbgSQL,
                                  window->Scripting().dbgScriptingData})
        EXPECT_FALSE(grid->ShowImages()) << grid->objectName().toStdString();
    EXPECT_TRUE(dm.tblData->RecordCounting());
    EXPECT_TRUE(dm.qryData->RecordCounting());
    Show(itTable, QStringLiteral("pics"));
    TKestraneDBGrid* grid = page().dbgData;
    ASSERT_TRUE(testsupport::waitFor([grid] { return grid->Model()->rowCount() > 0; }));
    EXPECT_EQ(grid->Model()->data(Cell(grid, QStringLiteral("p")), Qt::DisplayRole).toString(),
              QStringLiteral("(BLOB)"));
}

} // namespace
