/*
 * Tests for the Pascal script host TPasScript, driven end to end through Pascal source. Each test
 * builds a program, runs it through RunPas or Output, and compares what Write and Writeln
 * delivered to the print handler, and the reported error, with the expected text. RunPas attaches
 * a TPrintCollector before the run and afterwards expects no created objects to remain, so every
 * test also checks that the run frees what the script made. The tests cover error reporting,
 * prompts, forms and Application, nested runs, Stop and polling, checks on freed objects, a table
 * of SysUtils routines, and file routines in a temporary folder.
 */
#include "ScriptTestSupport.h"

#include "platform/db/DateTime.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "scripting/UPasScript.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"
#include "workbench/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Outcome of one run: Ok is RunScript's result, and Error is its message, which a successful run
// can still fill with compiler hints.
struct TRun {
    bool Ok = false;
    QString Error;
    // Pieces keeps each print as a separate entry in arrival order, so tests can tell Write from
    // Writeln.
    QString Printed; // every piece, joined
    QStringList Pieces;
};

// The collector is attached before the run so that no print is missed. Afterwards a created-object
// count of zero is expected, whether the run succeeded or failed, so every caller also checks that
// the host freed what the script created.
TRun RunPas(TPasScript& host, const QString& script) {
    TPrintCollector printed;
    printed.Attach(host);
    TRun run;
    run.Ok = host.RunScript(script, run.Error);
    run.Pieces = printed.Pieces;
    run.Printed = printed.Pieces.join(QString());
    EXPECT_EQ(host.CreatedObjectCount(), 0);
    return run;
}

// Uses a fresh host, so no prompter, handler or clock set by an earlier test carries over.
TRun RunPas(const QString& script) {
    TPasScript host;
    return RunPas(host, script);
}

// Runs a program's body (with the var section given) and returns what it wrote.
QString Output(const QString& vars, const QString& body) {
    // The var keyword is added only for a non-empty section. For example, vars "I: Integer;" and
    // body "Write('x')" give "var I: Integer;\nbegin\nWrite('x')\nend.".
    const TRun run = RunPas((vars.isEmpty() ? QString() : QStringLiteral("var ") + vars + "\n") +
                            QStringLiteral("begin\n") + body + QStringLiteral("\nend."));
    // The body is streamed after the error so that a failing table case can be identified.
    EXPECT_TRUE(run.Ok) << run.Error.toStdString() << "\n" << body.toStdString();
    return run.Printed;
}

// The host with its run method open to a test that calls it from inside another run.
class TOpenPasScript : public TPasScript {
public:
    using TPasScript::InternalRunScript;
};

} // namespace

// What a run reports: compiler lines, execution errors with their place, hints.
TEST(PasHost, RunReportsCompilerAndExecutionErrors) {
    // The missing closing parenthesis fails compilation. The error may span several lines joined
    // by CRLF, and each of them must carry the "Compiler: " prefix.
    const TRun syntax = RunPas(QStringLiteral("begin\n  Writeln('a'\nend."));
    EXPECT_FALSE(syntax.Ok);
    ASSERT_FALSE(syntax.Error.isEmpty());
    for (const QString& line : syntax.Error.split(QStringLiteral("\r\n")))
        EXPECT_TRUE(line.startsWith(QStringLiteral("Compiler: "))) << line.toStdString();

    // An unused variable only draws a hint, so the run succeeds yet Error is non-empty and still
    // uses the compiler prefix.
    const TRun hinted =
        RunPas(QStringLiteral("var Unused: Integer;\nbegin\n  Writeln('ok');\nend."));
    EXPECT_TRUE(hinted.Ok) << hinted.Error.toStdString();
    EXPECT_TRUE(hinted.Error.startsWith(QStringLiteral("Compiler: ")))
        << hinted.Error.toStdString();
    // Writeln ends its text with CRLF, not with a bare line feed.
    EXPECT_EQ(hinted.Printed, QStringLiteral("ok\r\n"));

    // Division by zero inside a procedure fails the run at execution time. The message must name a
    // place, which the test finds through the text " at 1.".
    const TRun failed = RunPas(QStringLiteral(
        "procedure Fail;\nvar a, b: Integer;\nbegin\n  b := 0;\n  a := 1 div b;\nend;\n"
        "begin\n  Fail;\nend."));
    EXPECT_FALSE(failed.Ok);
    EXPECT_TRUE(failed.Error.contains(QStringLiteral(" at 1."))) << failed.Error.toStdString();
}

TEST(PasHost, WriteWritelnAndReadln) {
    // Each Write and Writeln call reaches the print handler as its own piece, and only Writeln
    // appends CRLF.
    const TRun run = RunPas(QStringLiteral("begin Writeln('a'); Write('b') end."));
    ASSERT_TRUE(run.Ok) << run.Error.toStdString();
    EXPECT_EQ(run.Pieces, (QStringList{QStringLiteral("a\r\n"), QStringLiteral("b")}));

    TPasScript host;
    TScriptedPrompter prompter;
    // The first Readln gets "Ann". The second prompt is cancelled (nullopt) and yields an empty
    // string, so the output is "Ann|".
    prompter.AnswerText(QStringLiteral("Ann"));
    prompter.AnswerText(std::nullopt);
    host.SetPrompter(&prompter);
    const TRun asked = RunPas(host, QStringLiteral("begin Write(Readln('Name?') + '|' + "
                                                   "Readln('Again?')) end."));
    ASSERT_TRUE(asked.Ok) << asked.Error.toStdString();
    EXPECT_EQ(asked.Printed, QStringLiteral("Ann|"));
    // Both prompts reached the prompter, each caption passed through and each with empty starting
    // text.
    ASSERT_EQ(prompter.Calls().size(), 2u);
    EXPECT_EQ(prompter.Calls()[0].Caption, QStringLiteral("Name?"));
    EXPECT_EQ(prompter.Calls()[0].Text, QString());
}

// Self denotes no form, forms cannot be made, Application ends the script, not the program.
TEST(PasHost, SelfFormsAndApplication) {
    EXPECT_EQ(Output({}, QStringLiteral("if Self = nil then Write('nil')")), QStringLiteral("nil"));
    // Self is nil, so using a member through it fails the whole run rather than raising a
    // catchable exception.
    const TRun member = RunPas(QStringLiteral("begin Self.Caption := 'x' end."));
    EXPECT_FALSE(member.Ok);
    // Creating a form raises an exception the script can catch, and its message is exactly
    // NoFormsMessage.
    EXPECT_EQ(Output(QStringLiteral("F: TForm;"),
                     QStringLiteral("try F := TForm.Create(nil) except Write(ExceptionParam) end")),
              TPasScript::NoFormsMessage);
    // Application.Terminate stops the script so 'b' is never written, yet the run still reports
    // success.
    const TRun terminated = RunPas(QStringLiteral(
        "begin Write('a'); Application.ProcessMessages; Application.Terminate; Write('b') end."));
    EXPECT_TRUE(terminated.Ok) << terminated.Error.toStdString();
    EXPECT_EQ(terminated.Printed, QStringLiteral("a"));
}

// A script started while one runs on the same thread is refused; the first one's prints and
// objects carry on.
TEST(PasHost, NestedRunIsRefused) {
    TPasScript outer;
    // The open subclass lets the test call InternalRunScript directly, so the nested call skips
    // RunScript and reaches the Pascal run itself.
    TOpenPasScript inner;
    QString nestedError;
    bool nestedOk = true;
    QStringList printed;
    // The nested run starts from the print handler when 'first' arrives, that is, in the middle of
    // the outer run while a TStringList is alive.
    outer.SetOnPrint([&](TScript*, const QString& value) {
        printed << value;
        if (value == QLatin1String("first"))
            nestedOk =
                inner.InternalRunScript(QStringLiteral("begin Write('inner') end."), nestedError);
    });
    QString error;
    const bool ok = outer.RunScript(
        QStringLiteral("var L: TStringList; begin L := TStringList.Create; Write('first'); "
                       "L.Add('x'); Write(IntToStr(L.Count)); Write('last') end."),
        error);
    EXPECT_TRUE(ok) << error.toStdString();
    EXPECT_FALSE(nestedOk);
    EXPECT_EQ(nestedError, TPasScript::NestedRunMessage);
    // The outer run carried on: the list it created still works (Count 1), and the later prints
    // arrived.
    EXPECT_EQ(printed, (QStringList{"first", "1", "last"}));
    // Once the outer run has ended, no instance is recorded as running.
    EXPECT_EQ(TPasScript::GetRunningInstance(), nullptr);
}

// Stop ends an empty loop and a loop of host calls alike; after Stop no further host call
// runs (the poll is asked before each one, not only every 4,096 steps).
TEST(PasHost, StopEndsLoopsOfHostCalls) {
    // Three kinds of endless loop: one with an empty body, one that prints each pass, and one that
    // makes a non-printing host call each pass.
    for (const char* body : {"while True do ;", "while True do Write('x');",
                             "while True do FileExists('/nonexistent');"}) {
        TPasScript host;
        TSteppingClock clock;
        host.SetClock(&clock);
        int printsAtStop = -1;
        int prints = 0;
        host.SetOnPrint([&](TScript*, const QString&) { ++prints; });
        // The poll stops the host on its first call and records how many prints had happened by
        // then.
        host.SetOnPoll([&](TScript* sender) {
            sender->Stop();
            printsAtStop = prints;
        });
        QString error;
        EXPECT_FALSE(host.RunScript(QStringLiteral("begin ") + body + " end.", error)) << body;
        EXPECT_EQ(error, TScript::StoppedMessage) << body;
        // Equal counts show that no print ran after Stop, even in the loop that prints each pass.
        EXPECT_EQ(prints, printsAtStop) << body;
    }
}

// Stop asked between polls (here by the print event, as another thread or a nested event
// loop might) ends the run before the next host routine, though the poll itself runs only
// every few host routines.
TEST(PasHost, StopBetweenPollsEndsTheRunAtTheNextHostCall) {
    // The stop points fall on the first print, a few prints in, and past one HostCallsPerPoll
    // interval, so the stop lands before, between and after polls.
    for (const int stopAt : {1, 5, TPasScript::HostCallsPerPoll + 3}) {
        TPasScript host;
        int prints = 0;
        host.SetOnPrint([&](TScript* sender, const QString&) {
            if (++prints == stopAt)
                sender->Stop();
        });
        QString error;
        EXPECT_FALSE(host.RunScript(QStringLiteral("begin while True do Write('x'); end."), error));
        EXPECT_EQ(error, TScript::StoppedMessage) << stopAt;
        // Exactly stopAt prints means the Write that followed the stopping one never ran.
        EXPECT_EQ(prints, stopAt);
    }
}

// Objects are checked on every call: a freed object gives an error the script can catch,
// and freeing twice or through TObject is one and the same safe Free.
TEST(PasHost, ObjectsAreCheckedAfterFree) {
    // The sorted list gives "a,b" with L[0] = 'a'. The second Free, after the one through the
    // TObject cast, raises nothing. The later L.Add raises FreedObjectMessage, which the except
    // block writes.
    EXPECT_EQ(Output(QStringLiteral("L: TStringList;"),
                     QStringLiteral("L := TStringList.Create; L.Add('b'); L.Add('a');"
                                    "L.Sorted := True; Write(L.CommaText + '|' + L[0]);"
                                    "TObject(L).Free; L.Free;"
                                    "try L.Add('c') except Write('|' + ExceptionParam) end")),
              QStringLiteral("a,b|a|") + TPasScript::FreedObjectMessage);
    // Freeing through O leaves L unchanged, so Assigned(L) is still True; Assigned looks only at
    // the reference, not at whether the object lives.
    EXPECT_EQ(Output(QStringLiteral("L: TStringList; O: TObject;"),
                     QStringLiteral("L := TStringList.Create; Write(L.ClassName);"
                                    "O := L; O.Free; Write(BoolToStr(Assigned(L), True))")),
              QStringLiteral("TStringListTrue"));
    // Never freed: the run frees it (LSan watches).
    EXPECT_EQ(Output(QStringLiteral("L: TStringList; S: TMemoryStream;"),
                     QStringLiteral("L := TStringList.Create; L.Text := 'a'#13#10'b';"
                                    "S := TMemoryStream.Create; S.WriteString('xyz');"
                                    "S.Position := 1; Write(IntToStr(L.Count) + S.ReadString(5))")),
              QStringLiteral("2yz"));
}

// The SysUtils routines, group by group: program body -> what it writes.
TEST(PasSysUtils, Routines) {
    // Vars is the var section (empty for none), Body the statements, and Expected the exact text
    // all prints join to.
    struct TCase {
        const char* Vars;
        const char* Body;
        const char* Expected;
    };
    // Some derived results: ExtractFileExt('/a.d/b') is empty because the dot belongs to the
    // folder. CompareStr('a','B') is 1 while CompareText gives -1. TryStrToInt('3000000000') fails
    // as it exceeds Integer. '%2:s' reuses argument 2, 'ab'. IncMonth from 31 January 2024 clamps
    // to 29 February. 'a' + Chr(252) becomes three UTF-8 bytes, the second being 195.
    const TCase cases[] = {
        // names
        {"",
         "Write(ChangeFileExt('/a/b.txt', '.sql') + '|' + ExtractFilePath('/a/b.txt') + '|' + "
         "ExtractFileDir('/a/b.txt') + '|' + ExtractFileName('/a/b.txt') + '|' + "
         "ExtractFileExt('/a.d/b') + '|' + ExtractFileDrive('/a/b'))",
         "/a/b.sql|/a/|/a|b.txt||"},
        {"",
         "Write(ChangeFilePath('/a/b.txt', '/c') + '|' + ExtractShortPathName('x/y') + '|' + "
         "ExtractRelativePath('/a/b/base.txt', '/a/c/d.txt') + '|' + "
         "ExpandFileName('/a/./b/../c'))",
         "/c/b.txt|x/y|../c/d.txt|/a/c"},
        {"", "Write(BoolToStr(IsAssembly('x'), True) + LoadStr(12) + IntToStr(DiskSize(9)))",
         "False-1"},
        // text
        {"",
         "Write(IntToStr(CompareStr('a', 'B')) + IntToStr(CompareText('a', 'B')) + "
         "BoolToStr(SameText('abc', 'ABC'), True) + BoolToStr(SameStr('abc', 'ABC'), True))",
         "1-1TrueFalse"},
        {"",
         "Write('[' + TrimLeft('  a ') + '][' + TrimRight(' a  ') + ']' + QuotedStr('it''s') + "
         "AnsiQuotedStr('a\"b', '\"') + AnsiDequotedStr('\"a\"\"b\"', '\"'))",
         "[a ][ a]'it''s'\"a\"\"b\"a\"b"},
        {"",
         "Write(AdjustLineBreaks('a'#13'b'#10'c', tlbsCRLF) + '|' + "
         "BoolToStr(IsValidIdent('_a1'), True) + BoolToStr(IsValidIdent('1a'), True))",
         "a\r\nb\r\nc|TrueFalse"},
        {"I: Integer; J: Int64;",
         "Write(IntToHex(255, 4) + '|' + BoolToStr(TryStrToInt('$FF', I), True) + IntToStr(I) + "
         "'|' + BoolToStr(TryStrToInt('3000000000', I), True) + '|' + "
         "IntToStr(StrToInt64Def('x', -7)) + '|' + BoolToStr(TryStrToInt64('-9000000000', J), "
         "True) "
         "+ IntToStr(J))",
         "00FF|True255|False|-7|True-9000000000"},
        {"B: Boolean;",
         "Write(BoolToStr(StrToBool('true')) + BoolToStr(StrToBoolDef('maybe', False)) + "
         "BoolToStr(TryStrToBool('0', B), True) + BoolToStr(B, True))",
         "-10TrueFalse"},
        {"", "Write(Format('%d|%5.2f|%-4s|%x|%s|%2:s', [42, 3.14159, 'ab', 255, 'z']))",
         "42| 3.14|ab  |FF|z|ab"},
        {"S: string;", "FmtStr(S, '%.3d', [7]); Write(S + '|' + FmtLoadStr(1, [2]))", "007|"},
        // numbers
        {"",
         "Write(FormatFloat('#,##0.00', 1234567.891) + '|' + FormatFloat('0.###', 2.5) + '|' + "
         "FormatFloat('000', -7) + '|' + FormatFloat('0.00E+00', 12345))",
         "1,234,567.89|2.5|-007|1.23E+04"},
        {"C: Currency; E: Extended;",
         "Write(CurrToStr(FloatToCurr(1.23456)) + '|' + BoolToStr(TryFloatToCurr(1e20, C), True) + "
         "'|' + FloatToStr(StrToFloatDef('x', 1.5)) + '|' + BoolToStr(TryStrToFloat('2.25', E), "
         "True) + FloatToStr(E) + '|' + CurrToStr(StrToCurr('3.5')) + '|' + "
         "CurrToStr(StrToCurrDef('?', 2)) + BoolToStr(TryStrToCurr('x', C), True) + "
         "FormatCurr('0.0', 2.25))",
         "1.2346|False|1.5|True2.25|3.5|2False2.3"},
        // dates
        {"Y, M, D, W: Word; T: TDateTime;",
         "T := EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 7);"
         "DecodeDate(T, Y, M, D); Write(IntToStr(Y) + '-' + IntToStr(M) + '-' + IntToStr(D));"
         "DecodeTime(T, Y, M, D, W); Write(' ' + IntToStr(Y) + ':' + IntToStr(M) + ':' + "
         "IntToStr(D) + '.' + IntToStr(W));"
         "Write(' ' + BoolToStr(DecodeDateFully(T, Y, M, D, W), True) + IntToStr(W) + "
         "IntToStr(DayOfWeek(T)))",
         "2024-2-29 13:5:9.7 True55"},
        {"T: TDateTime;",
         "T := EncodeDate(2024, 1, 31); Write(FormatDateTime('yyyy-mm-dd', IncMonth(T, 1)) + '|' + "
         "FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz am/pm', T + EncodeTime(15, 4, 5, 6)) + '|' + "
         "BoolToStr(IsLeapYear(1900), True) + BoolToStr(TryEncodeDate(2023, 2, 29, T), True))",
         "2024-02-29|2024-01-31 03:04:05.006 pm|FalseFalse"},
        {"Y, M, D: Word; T: TDateTime; S: string;",
         "Y := 2023; M := 11; D := 30; IncAMonth(Y, M, D, 3);"
         "Write(IntToStr(Y) + IntToStr(M) + IntToStr(D));"
         "T := EncodeDate(2000, 1, 1); ReplaceTime(T, EncodeTime(6, 0, 0, 0));"
         "DateTimeToString(S, 'dd hh', T); Write('|' + S);"
         "ReplaceDate(T, EncodeDate(2001, 2, 3)); Write('|' + FormatDateTime('yymmdd hh', T))",
         "2024229|01 06|010203 06"},
        {"T: TDateTime;",
         "Write(FormatDateTime('yyyy', FileDateToDateTime(DateTimeToFileDate(EncodeDate(2010, 5, "
         "6)))) + "
         "'|' + BoolToStr(TryFloatToDateTime(3e6, T), True) + '|' + "
         "FormatDateTime('yyyy-mm-dd', StrToDateDef('nonsense', EncodeDate(1999, 9, 9))) + '|' + "
         "FormatDateTime('hh:nn', StrToTime('12:34')) + BoolToStr(TryStrToDateTime('x', T), True))",
         "2010|False|1999-09-09|12:34False"},
        {"B: TBytes;",
         "B := StringToUTF8Bytes('a' + Chr(252)); Write(IntToStr(Length(B)) + ' ' + "
         "IntToStr(B[1]))",
         "3 195"},
        {"", "Write(IntToStr(MAX_PATH + faAnyFile + faSymLink) + FloatToStr(MinDateTime))",
         "835-657434"},
    };
    // Each case runs in its own host through Output, and a failure reports the body.
    for (const TCase& c : cases)
        EXPECT_EQ(Output(QString::fromUtf8(c.Vars), QString::fromUtf8(c.Body)),
                  QString::fromUtf8(c.Expected))
            << c.Body;
}

// Conversions that fail raise errors the script can catch with their message.
TEST(PasSysUtils, ConversionErrorsCanBeCaught) {
    // Each expression must raise. Assigning to a Variant lets one statement template accept any
    // result type.
    const char* bodies[] = {
        "StrToBool('maybe')",     "EncodeDate(2023, 2, 29)", "StrToDate('31.31.31')",
        "Format('%d', ['text'])", "FloatToCurr(1e300)",      "FloatToDateTime(1e10)",
        "FileDateToDateTime(0)",
    };
    for (const char* body : bodies) {
        const QString out = Output(QStringLiteral("V: Variant;"),
                                   QStringLiteral("try V := ") + body +
                                       "; Write('no error') except Write('caught') end");
        EXPECT_EQ(out, QStringLiteral("caught")) << body;
    }
}

// File routines on a real folder: a dot-file, a subfolder, a symbolic link, a fifo.
class PasFiles : public ::testing::Test {
protected:
    // The folder holds a.txt (five bytes), .hidden (one byte), an empty b.sql, the folder sub,
    // link.txt pointing at a.txt, and a fifo named pipe.
    void SetUp() override {
        dir = temp.path();
        Write(QStringLiteral("a.txt"), "12345");
        Write(QStringLiteral(".hidden"), "h");
        Write(QStringLiteral("b.sql"), "");
        ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("sub")));
        ASSERT_TRUE(QFile::link(dir + "/a.txt", dir + "/link.txt"));
        ASSERT_EQ(mkfifo(QFile::encodeName(dir + "/pipe").constData(), 0600), 0);
    }
    // A failed ASSERT here only returns from this helper, not from the test.
    void Write(const QString& name, const QByteArray& bytes) {
        QFile file(dir + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Wraps the body the same way Output does, each call on a fresh host.
    QString Run(const QString& vars, const QString& body) {
        TPasScript host;
        const TRun run = RunPas(host, (vars.isEmpty() ? QString() : "var " + vars + "\n") +
                                          "begin\n" + body + "\nend.");
        EXPECT_TRUE(run.Ok) << run.Error.toStdString();
        return run.Printed;
    }
    // Yields an opening quote plus the folder and a slash, so a pattern written as "%1a.txt'"
    // becomes a Pascal literal. For example, with dir "/tmp/x" it forms '/tmp/x/a.txt'.
    QString Dir() const { return QStringLiteral("'") + dir + QStringLiteral("/"); }

    testsupport::TempDir temp;
    // Set in SetUp from temp, which owns the folder for the test's lifetime.
    QString dir;
};

TEST_F(PasFiles, FindFirstFollowsTheAttributeRules) {
    // %1 is the folder, %2 the pattern and %3 the attribute mask. The loop lists Name:Attr:Size
    // until FindNext fails, and after FindClose F must be nil.
    const QString listing =
        QStringLiteral("R := FindFirst(%1%2', %3, F);\n"
                       "while R = 0 do begin\n"
                       "  Write(F.Name + ':' + IntToStr(F.Attr) + ':' + IntToStr(F.Size) + ' ');\n"
                       "  R := FindNext(F);\n"
                       "end;\n"
                       "FindClose(F); Write(BoolToStr(F = nil, True))");
    struct TCase {
        const char* Pattern;
        const char* Attr;
        const char* Expected;
    };
    // With mask 0 only plain files and the link appear, the link with attribute 64 and its
    // target's size 5. faAnyFile adds .hidden (2), pipe (4) and sub (16). faDirectory adds nothing
    // to *.txt because sub does not match.
    const TCase cases[] = {
        {"*", "0", "a.txt:0:5 b.sql:0:0 link.txt:64:5 True"},
        {"*", "faAnyFile", ".hidden:2:1 a.txt:0:5 b.sql:0:0 link.txt:64:5 pipe:4:0 sub:16:0 True"},
        {"*.txt", "faDirectory", "a.txt:0:5 link.txt:64:5 True"},
        {"?.sql", "0", "b.sql:0:0 True"},
    };
    for (const TCase& c : cases) {
        QString out = Run(QStringLiteral("F: TSearchRec; R: Integer;"),
                          listing.arg(Dir(), QLatin1String(c.Pattern), QLatin1String(c.Attr)));
        // A folder's size is the file system's business.
        out.replace(QRegularExpression(QStringLiteral("sub:16:\\d+")), QStringLiteral("sub:16:0"));
        // Entries are expected in name order, with .hidden first.
        EXPECT_EQ(out, QLatin1String(c.Expected)) << c.Pattern << " " << c.Attr;
    }
    // Nothing found: an error code and F stays nil; a search never closed is freed by the run.
    EXPECT_EQ(Run(QStringLiteral("F: TSearchRec;"),
                  QStringLiteral("Write(BoolToStr(FindFirst(%1*.none', 0, F) <> 0, True) + "
                                 "BoolToStr(F = nil, True)); FindFirst(%1*', 0, F)")
                      .arg(Dir())),
              QStringLiteral("TrueTrue"));
    // The time is the local modification time as a DOS date and time.
    const QDateTime modified = QFileInfo(dir + "/a.txt").lastModified();
    // The script's F.Time, formatted to the minute, must match the modification time Qt reports
    // for a.txt.
    const QString year = Run(QStringLiteral("F: TSearchRec;"),
                             QStringLiteral("FindFirst(%1a.txt', 0, F); "
                                            "Write(FormatDateTime('yyyy-mm-dd hh:nn', "
                                            "FileDateToDateTime(F.Time))); FindClose(F)")
                                 .arg(Dir()));
    EXPECT_EQ(year, modified.toString(QStringLiteral("yyyy-MM-dd hh:mm")));
}

// The second run writes five bytes, then seeks to 1 ("51"). The read asks for ten bytes but gets
// the remaining four, whose first byte is 'e', 101 ("4101"). A read after FileClose gives -1. The
// final FileOpen is left for the run to close.
TEST_F(PasFiles, FileHandlesAreTheRunsOwn) {
    // A database the process holds open: numbers the script did not get from FileOpen never
    // reach its descriptor.
    ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
    const QString dbFile = dir + "/held.db";
    testsupport::createDatabase(dbFile,
                                QStringLiteral("create table t(a); insert into t values (1);"));
    // Keeping this connection open, and writing through it, gives the process open descriptors
    // that a script guessing handle numbers might hit.
    TQNSQLiteDatabase held;
    held.SetFileName(dbFile);
    held.Open();
    held.Execute(QStringLiteral("insert into t values (2)"));
    // Every number from -1 to 64 is tried as a handle for writing and closing; none may write, so
    // N stays 0.
    EXPECT_EQ(Run(QStringLiteral("H, N: Integer; B: TBytes;"),
                  QStringLiteral("B := StringToUTF8Bytes('garbage'); N := 0;"
                                 "for H := -1 to 64 do begin"
                                 "  if FileWrite(H, B, 7) <> -1 then N := N + 1;"
                                 "  FileClose(H);"
                                 "end; Write(IntToStr(N))")),
              QStringLiteral("0"));
    // The connection still works after the script's attempts to close every number.
    held.Execute(QStringLiteral("insert into t values (3)"));
    // 1 + 2 + 3 = 6 shows the file was not corrupted and no row was lost.
    EXPECT_EQ(testsupport::SQLiteFile(dbFile).scalar(QStringLiteral("select sum(a) from t")),
              QStringLiteral("6"));

    // Write, seek, read back; a handle left open is closed by the run.
    EXPECT_EQ(
        Run(QStringLiteral("H: Integer; B: TBytes;"),
            QStringLiteral("H := FileCreate(%1new.bin'); B := StringToUTF8Bytes('hello');"
                           "Write(IntToStr(FileWrite(H, B, 5)) + IntToStr(FileSeek(H, 1, 0)));"
                           "Write(IntToStr(FileRead(H, B, 10)) + IntToStr(B[0]));"
                           "FileClose(H); Write(IntToStr(FileRead(H, B, 1)));"
                           "H := FileOpen(%1new.bin', 0)")
                .arg(Dir())),
        QStringLiteral("514101-1"));
}

TEST_F(PasFiles, FileRoutinesKeepOtherFilesSafe) {
    struct TCase {
        const char* Body;
        const char* Expected;
    };
    // The cases share the folder and depend on their order: the c.sql made by the rename in the
    // first case is the file the third case marks read-only.
    const TCase cases[] = {
        // RenameFile never replaces a target
        {"Write(BoolToStr(RenameFile(%1a.txt', %1b.sql'), True) + "
         "BoolToStr(RenameFile(%1b.sql', %1c.sql'), True) + BoolToStr(FileExists(%1c.sql'), True))",
         "FalseTrueTrue"},
        {"Write(BoolToStr(FileExists(%1sub'), True) + BoolToStr(DirectoryExists(%1sub'), True) + "
         "BoolToStr(DeleteFile(%1sub'), True) + BoolToStr(ForceDirectories(%1x/y/z'), True) + "
         "BoolToStr(CreateDir(%1x'), True) + BoolToStr(RemoveDir(%1x/y/z'), True))",
         "FalseTrueFalseTrueFalseTrue"},
        {"Write(IntToStr(FileGetAttr(%1.hidden')) + IntToStr(FileGetAttr(%1nothing')) + "
         "BoolToStr(FileSetReadOnly(%1c.sql', True), True))",
         "2-1True"},
        {"Write(ExtractFileName(FileSearch('a.txt', '/nonexistent:' + %1sub;' + %1')))", "a.txt"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Run({}, QString::fromUtf8(c.Body).arg(Dir())), QLatin1String(c.Expected))
            << c.Body;
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(dir + "/c.sql").constData(), &st), 0);
    // FileSetReadOnly cleared every write bit of c.sql.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    QFile original(dir + "/a.txt");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The rename refused in the first case left a.txt and its content untouched.
    EXPECT_EQ(original.readAll(), QByteArray("12345"));
}
