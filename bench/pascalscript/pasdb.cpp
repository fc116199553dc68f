// Scripts through the Pascal database host (its whole vocabulary, object checks and poll),
// for bench/run.sh:
//   script FILE.pas  compiles and runs one script file, printing what it writes; the run's
//                    own time (compiling included) goes to stderr, for reference beside the
//                    whole process that bench/run.sh times
//   values DB        reads every field of every row of table t from a script
//                    (Q.Fields[i].AsString); prints the total length
#include "quenta/sqlite/QNSQLite3API.h"
#include "scripting/UPasDB.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

// The database file reaches the script as a variable, never as script text.
class TBenchScript : public TPasDBScript {
public:
    QString FileName;

protected:
    void InternalDoOnCompile(PsCompiler& Sender) override {
        TPasDBScript::InternalDoOnCompile(Sender);
        Sender.addVariable(QStringLiteral("DBFILE"), QStringLiteral("string"));
    }
    void InternalDoOnExecute(PsExecutor& Sender) override {
        TPasDBScript::InternalDoOnExecute(Sender);
        Sender.setVariable(QStringLiteral("DBFILE"), PsValue::fromString(FileName));
    }
};

const char* const ReadValues = R"pas(
var
  Db: TSQLiteDatabase;
  Q: TSQLiteQuery;
  I, N: Integer;
  Total: Int64;
begin
  Db := TSQLiteDatabase.Create(nil);
  Db.FileName := DBFILE;
  Db.Connected := True;
  Q := TSQLiteQuery.Create(nil);
  Q.Database := Db;
  Q.SQL := 'select * from t';
  Q.Open;
  N := Q.FieldCount;
  Total := 0;
  while not Q.Eof do
  begin
    for I := 0 to N - 1 do
      Total := Total + Length(Q.Fields[I].AsString);
    Q.Next;
  end;
  Writeln(IntToStr(Total));
end.
)pas";

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 || (qstrcmp(argv[1], "script") != 0 && qstrcmp(argv[1], "values") != 0)) {
        std::fprintf(stderr, "usage: bench_pasdb script FILE.pas | values DB\n");
        return 2;
    }
    TBenchScript host;
    host.SetOnPrint(
        [](TScript*, const QString& value) { std::printf("%s", value.toUtf8().constData()); });
    QString text;
    if (qstrcmp(argv[1], "script") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 2;
        }
        text = QString::fromUtf8(file.readAll());
    } else {
        if (!SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB))
            return 1;
        host.FileName = QString::fromLocal8Bit(argv[2]);
        text = QString::fromUtf8(ReadValues);
    }
    QString error;
    QElapsedTimer timer;
    timer.start();
    if (!host.RunScript(text, error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "script run (compiling included): %.3f ms\n",
                 double(timer.nsecsElapsed()) / 1e6);
    return 0;
}
