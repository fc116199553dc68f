/*
 * Registering a database file type writes a shared-MIME package, a desktop entry, mimeapps.list
 * and a rebuilt globs2 cache under the XDG folders. The fixture points every XDG variable at
 * temporary folders so all of that lands there. Tests register extensions through RegisterFileType
 * and read them back through GetAssociatedExtensions and the written files. Deregistration, the
 * open-dialog filter and the well-known folders are checked against the same environment.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "support/TestSupport.h"
#include "workbench/UTools.h"
#include "workbench/WorkbenchTestSupport.h"

namespace {

using workbenchtest::ReadFile;
using workbenchtest::ScopedEnv;
using workbenchtest::WriteFile;

class FileTypes : public ::testing::Test {
protected:
    // Wraps the out-parameter call in a returned list; only extensions registered for exactly this
    // executable string are listed.
    QStringList Associated(const QString& executable) {
        QStringList list;
        GetAssociatedExtensions(list, executable);
        return list;
    }
    // Path of the MIME package written for the "sqlitedb" type under the redirected data home.
    QString Package() const {
        return data.file(QStringLiteral("mime/packages/kestrane-tavrel-sqlitedb.xml"));
    }
    QString MimeApps() const { return config.file(QStringLiteral("mimeapps.list")); }
    // Registers under the type name "sqlitedb" with the description most tests check; the last
    // argument stays empty.
    bool Register(const QString& extension, const QString& executable) {
        return RegisterFileType(extension, QStringLiteral("sqlitedb"),
                                QStringLiteral("SQLite Database"), executable, QString());
    }

    // Members are built in declaration order, so these folders exist before the ScopedEnv members
    // below name them, and are destroyed after them.
    testsupport::TempDir data, config, empty;
    ScopedEnv dataHome{"XDG_DATA_HOME", data.path()};
    // The XDG_DATA_DIRS and XDG_CONFIG_DIRS lists name an empty folder, so no system-wide entry
    // shows up in what is read back.
    ScopedEnv dataDirs{"XDG_DATA_DIRS", empty.path()};
    ScopedEnv configHome{"XDG_CONFIG_HOME", config.path()};
    ScopedEnv configDirs{"XDG_CONFIG_DIRS", empty.path()};
    const QString program = QStringLiteral("/opt/tavrel/bin/tavrel");
};

TEST_F(FileTypes, RegisteredExtensionsAreReadBackAsAssociated) {
    // Leading dots are stripped, so "..db" registers ".db"; "DB3" gains one dot and keeps its
    // case.
    EXPECT_TRUE(Register(QStringLiteral("..db"), program)) << "two leading dots: .db";
    EXPECT_TRUE(Register(QStringLiteral(".sqlite"), program));
    EXPECT_TRUE(Register(QStringLiteral("DB3"), program));
    // ".DB" matches the existing ".db" glob regardless of case, so the package keeps three globs
    // and the list keeps ".db" in lower case.
    EXPECT_TRUE(Register(QStringLiteral(".DB"), program)) << "the same glob: nothing added";
    EXPECT_EQ(Associated(program), QStringList({".db", ".sqlite", ".DB3"}));
    // Another path with the same file name gets nothing: the match is on the whole executable
    // path.
    EXPECT_TRUE(Associated(QStringLiteral("/opt/other/tavrel")).isEmpty());

    const QString package = QString::fromUtf8(ReadFile(Package()));
    EXPECT_TRUE(package.contains(QStringLiteral("type=\"application/x-kestrane-sqlitedb\"")));
    EXPECT_TRUE(package.contains(QStringLiteral("<comment>SQLite Database</comment>")));
    EXPECT_EQ(package.count(QStringLiteral("<glob ")), 3);
    // The user's MIME cache was rebuilt from the package (no shell involved).
    const QString globs = QString::fromUtf8(ReadFile(data.file(QStringLiteral("mime/globs2"))));
    // The cache may hold the glob in either case, so both spellings pass.
    EXPECT_TRUE(globs.contains(QStringLiteral("application/x-kestrane-sqlitedb:*.db3")) ||
                globs.contains(QStringLiteral("application/x-kestrane-sqlitedb:*.DB3")))
        << globs.toStdString();
}

TEST_F(FileTypes, NothingHappensWithoutExtensionOrCommand) {
    // "..." is only dots and leaves no extension, and an empty executable gives no command; both
    // calls return true yet write neither the package nor mimeapps.list.
    EXPECT_TRUE(Register(QStringLiteral("..."), program));
    EXPECT_TRUE(Register(QStringLiteral("db"), QString()));
    EXPECT_FALSE(QFileInfo::exists(Package()));
    EXPECT_FALSE(QFileInfo::exists(MimeApps()));
}

TEST_F(FileTypes, TheExecCommandSurvivesAwkwardProgramPaths) {
    // Spaces, quotes, "$", backquotes, "%" and backslashes must survive: the association reads
    // back under the same path, and the desktop entry's line ends with the " %f" file placeholder.
    for (const QString& path :
         {QStringLiteral("/opt/my apps/tavrel"), QStringLiteral("/opt/\"q\"/$HOME/`x`/tavrel"),
          QStringLiteral("/opt/100%/back\\slash/tavrel")}) {
        ASSERT_TRUE(Register(QStringLiteral("db"), path));
        EXPECT_EQ(Associated(path), QStringList{".db"}) << path.toStdString();
        const QString desktop = QString::fromUtf8(
            ReadFile(data.file(QStringLiteral("applications/kestrane-tavrel.desktop"))));
        EXPECT_TRUE(desktop.contains(QStringLiteral("MimeType=application/x-kestrane-sqlitedb;")));
        EXPECT_TRUE(desktop.contains(QStringLiteral(" %f\n")));
    }
    // The Windows form of the command (the path in quotes) names the same program.
    ASSERT_TRUE(Register(QStringLiteral("db"), QLatin1Char('"') + program + QLatin1Char('"')));
    // The quoted path is the same executable once its quotes go, so it is found under the bare
    // path.
    EXPECT_EQ(Associated(program), QStringList{".db"});
}

TEST_F(FileTypes, TheDefaultIsSetAndOtherAssociationsAreKept) {
    // The list already holds another program as the type's default, an added association for it
    // and a comment line.
    WriteFile(MimeApps(), "[Default Applications]\ntext/plain=gedit.desktop;\n"
                          "application/x-kestrane-sqlitedb=other.desktop;\n\n"
                          "[Added Associations]\napplication/x-kestrane-sqlitedb=other.desktop;\n"
                          "# a comment\n");
    ASSERT_TRUE(Register(QStringLiteral("db"), program));
    const QString list = QString::fromUtf8(ReadFile(MimeApps()));
    EXPECT_TRUE(list.contains(QStringLiteral("text/plain=gedit.desktop;")));
    EXPECT_TRUE(list.contains(QStringLiteral("# a comment")));
    // The type's default becomes the desktop entry written here, while the other program stays in
    // the added associations behind it.
    EXPECT_TRUE(list.contains(
        QStringLiteral("application/x-kestrane-sqlitedb=kestrane-tavrel.desktop;\n")));
    EXPECT_TRUE(list.contains(
        QStringLiteral("application/x-kestrane-sqlitedb=kestrane-tavrel.desktop;other.desktop;")));
    EXPECT_EQ(Associated(program), QStringList{".db"});
}

TEST_F(FileTypes, DeregisteringRemovesOnlyThatExtension) {
    ASSERT_TRUE(Register(QStringLiteral("db"), program));
    ASSERT_TRUE(Register(QStringLiteral("sqlite"), program));
    // An empty type name makes one from the extension, "foo_auto_file", with its own package file
    // and MIME type.
    ASSERT_TRUE(RegisterFileType(QStringLiteral("foo"), QString(), QStringLiteral("Foo files"),
                                 program, QString()));
    EXPECT_TRUE(QFileInfo::exists(
        data.file(QStringLiteral("mime/packages/kestrane-tavrel-foo_auto_file.xml"))));
    EXPECT_EQ(FileTypeMimeType(QStringLiteral("foo_auto_file")),
              QStringLiteral("application/x-kestrane-foo_auto_file"));

    // The leading dot and case are ignored, so ".DB" removes the ".db" registration and leaves
    // ".sqlite".
    EXPECT_TRUE(DeregisterFileType(QStringLiteral(".DB")));
    EXPECT_EQ(Associated(program), QStringList{".sqlite"});
    // An extension never registered counts as success.
    EXPECT_TRUE(DeregisterFileType(QStringLiteral(".xyz"))) << "not registered: nothing to do";
    EXPECT_TRUE(DeregisterFileType(QStringLiteral("foo")));
    // The package file of the derived type is still there to read, but its "*.foo" glob is gone.
    EXPECT_FALSE(QString::fromUtf8(ReadFile(data.file(QStringLiteral(
                                       "mime/packages/kestrane-tavrel-foo_auto_file.xml"))))
                     .contains(QStringLiteral("*.foo")));
}

TEST_F(FileTypes, TheDatabaseFilterListsAssociatedAndDefaultExtensions) {
    // With nothing registered the filter holds db, db3 and sqlite; registered ones merge in, "DB3"
    // taking the place of "db3", and the list sorts regardless of case: db, DB3, s3db, sqlite.
    EXPECT_EQ(GetDefaultDBFilter(program),
              QStringLiteral("Database Files (*.db *.db3 *.sqlite);;Any File (*)"));
    ASSERT_TRUE(Register(QStringLiteral("DB3"), program));
    ASSERT_TRUE(Register(QStringLiteral("s3db"), program));
    EXPECT_EQ(GetDefaultDBFilter(program),
              QStringLiteral("Database Files (*.db *.DB3 *.s3db *.sqlite);;Any File (*)"));
}

TEST_F(FileTypes, WellKnownFolders) {
    EXPECT_EQ(CommonAppDataPath(), data.path());
    // The common data path is the XDG data home with two more folder levels and a trailing slash.
    EXPECT_EQ(GetCommonDataPath(), data.path() + QStringLiteral("/Kestrane/Tavrel 3/"));
    testsupport::TempDir home;
    ScopedEnv homeEnv("HOME", home.path());
    ScopedEnv documentsEnv("XDG_DOCUMENTS_DIR", home.file(QStringLiteral("Documents")));
    // No documents folder: the home folder.
    EXPECT_EQ(UserDataPath(), home.path());
    // Once the documents folder exists, UserDataPath returns it instead of the home folder.
    QDir().mkpath(home.file(QStringLiteral("Documents")));
    EXPECT_EQ(UserDataPath(), home.file(QStringLiteral("Documents")));
}

} // namespace
