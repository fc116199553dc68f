// The hiding of database keys in SQL text.

#include "quenta/core/SQLKeyMask.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(SQLKeys, KeyLiteralsBecomeAParameter) {
    const std::pair<const char*, const char*> cases[] = {
        {"attach 'f.db' as a key 'x'", "attach 'f.db' as a key :key"},
        {"ATTACH DATABASE 'f.db' AS \"a\" KEY 'se;cr''et'; select 1",
         "ATTACH DATABASE 'f.db' AS \"a\" KEY :key; select 1"},
        {"attach 'f.db' as a key x'0A0B'", "attach 'f.db' as a key :key"},
        {"PRAGMA key='x'", "PRAGMA key=:key"},
        {"pragma main.rekey = \"x\";", "pragma main.rekey = :key;"},
        {"PRAGMA key(\"x\")", "PRAGMA key(:key)"},
        {"pragma aux.\"hexkey\" = 'abcd'", "pragma aux.\"hexkey\" = :key"},
        {"-- note\nexplain pragma key = 'x'", "-- note\nexplain pragma key = :key"},
        {"select 1;\n  pragma KEY = 'a' ;\nselect 2", "select 1;\n  pragma KEY = :key ;\nselect 2"},
        // Nothing to hide:
        {"attach 'f.db' as a", "attach 'f.db' as a"},
        {"pragma key", "pragma key"},
        {"pragma keys = 'x'", "pragma keys = 'x'"},
        {"select key from t where key = 'x'", "select key from t where key = 'x'"},
        {"create table t(a primary key)", "create table t(a primary key)"},
        {"attach 'key.db' as keyring", "attach 'key.db' as keyring"},
    };
    for (const auto& [sql, hidden] : cases)
        EXPECT_EQ(HideSQLKeys(QLatin1String(sql)), QLatin1String(hidden)) << sql;
}

} // namespace
