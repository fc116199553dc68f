// The alias proposed for a database file.

#include "workbench/FileLabel.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(AliasProposal, NameWithoutFolderAndLastExtensionThenCounted) {
    struct Case {
        const char* file;
        QStringList taken;
        const char* alias;
    } cases[] = {
        {"/x/db.sqlite", {}, "db"},
        {"/y/db.sqlite", {"db"}, "db(1)"},
        {"/z/db.sqlite", {"db", "db(1)"}, "db(2)"},
        {"/x/plain", {}, "plain"},
        {"/x/a.b.db", {}, "a.b"},
        {"/x/Main.db", {"main"}, "Main"}, // exact comparison for open aliases
    };
    for (const Case& c : cases) {
        const QStringList taken = c.taken;
        EXPECT_EQ(ProposeAlias(QString::fromLatin1(c.file),
                               [&taken](const QString& s) { return taken.contains(s); }),
                  QLatin1String(c.alias))
            << c.file;
    }
}

} // namespace
