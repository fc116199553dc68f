// A Lua script reading every field of table t through the script host, for bench/run.sh:
//   values FILE  opens "select * from t" from a script and takes every field's value of every
//                row (q:next(), q:getfield(i):value()); prints the total length
#include "quenta/sqlite/QNSQLite3API.h"
#include "scripting/ULuaDB.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    // As the Pascal host's reader: the script opens no window, so no GUI is set up.
    QCoreApplication app(argc, argv);
    if (argc != 3 || qstrcmp(argv[1], "values") != 0) {
        std::fprintf(stderr, "usage: bench_luascript values FILE\n");
        return 2;
    }
    if (!SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB))
        return 1;
    const QString file = QString::fromLocal8Bit(argv[2]);
    TLuaDBScript host;
    host.SetOnPrint(
        [](TScript*, const QString& value) { std::printf("%s", value.toUtf8().constData()); });
    // The file name reaches the script as a global, never as script text.
    lua_State* L = host.L();
    const QByteArray name = file.toUtf8();
    lua_pushlstring(L, name.constData(), size_t(name.size()));
    lua_setglobal(L, "FILE");
    QString error;
    const bool ok = host.RunScript(QStringLiteral(R"lua(
local db = sqlitedatabase.new(FILE)
db:open()
local q = sqlitequery.new()
q:database(db)
q:sql('select * from t')
q:open()
local n = q:fieldcount()
local total = 0
while not q:eof() do
  for i = 0, n - 1 do
    total = total + #q:getfield(i):value()
  end
  q:next()
end
print(total, '\n')
)lua"),
                                   error);
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    return 0;
}
