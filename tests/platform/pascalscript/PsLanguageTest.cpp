/*
 * Checks a Pascal-style script engine end to end through parameterized GoogleTest tables. Each
 * OutputCase program must compile, run and print exactly the given text. Each MessageCase must
 * produce exactly the listed compiler messages, and each ErrorCase must compile and then fail at
 * run time with a given error string and line. psRun from the shared runner compiles and runs a
 * source and returns a PsRunResult whose fields the tests read. The PsLimits tests stop runs
 * through a poll callback, a stop request from a second thread and a step budget, and the last
 * test drives PsCompiler and PsExecutor directly to show that one compiled program can be run by
 * several executors.
 */
#include "PsTestRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>

namespace {

// One program that must compile and run cleanly, with the whole text it is expected to print.
struct OutputCase {
    // Used as the GoogleTest parameter name by the generator at instantiation and as the printed
    // label, so each must be unique and made only of letters, digits and underscores.
    const char* name;
    // Read as UTF-8, so the cases with accented letters in strings and identifiers reach the
    // engine intact.
    const char* source;
    // Compared whole, not as a prefix; in these tables each Writeln ends its text with a newline
    // and Write adds none, as HelloNoHeader and ProgramHeader show.
    const char* output;
};

// Each case prints as its name (failure messages and test names stay readable).
void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}

// Programs that must compile and run, with what they print.
const OutputCase kOutputCases[] = {
    {"HelloNoHeader", "begin Writeln('hello'); end.", "hello\n"},
    {"ProgramHeader", "program P; begin Write('a'); Write('b'); end.", "ab"},
    {"Precedence",
     "begin Writeln(IntToStr(2 + 3 * 4 - 10 div 3 mod 2)); Writeln(IntToStr(-2 * -3)); end.",
     "13\n6\n"},
    {"ShiftsAndBits",
     "begin Writeln(IntToStr(1 shl 10)); Writeln(IntToStr($FF shr 4)); Writeln(IntToStr(6 and 3)); "
     "Writeln(IntToStr(6 or 3)); Writeln(IntToStr(6 xor 3)); end.",
     "1024\n15\n2\n7\n5\n"},
    {"IntegerWrap",
     "var I: Integer; B: Byte; W: Word; begin I := MaxInt; I := I + 1; Writeln(IntToStr(I)); B := "
     "250; B := B + 10; Writeln(IntToStr(B)); W := 0; Dec(W); Writeln(IntToStr(W)); end.",
     "-2147483648\n4\n65535\n"},
    {"Int64Arithmetic",
     "var X: Int64; begin X := 3000000000; X := X * 3; Writeln(IntToStr(X)); end.", "9000000000\n"},
    {"FloatArithmetic",
     "var D: Double; begin D := 7 / 2; Writeln(FloatToStr(D)); Writeln(FloatToStr(0.1 + 0.2)); "
     "Writeln(IntToStr(Round(2.5)) + ' ' + IntToStr(Round(3.5)) + ' ' + IntToStr(Trunc(-2.7))); "
     "end.",
     "3.5\n0.3\n2 4 -2\n"},
    {"FloatFormat",
     "begin Writeln(FloatToStr(1e20)); Writeln(FloatToStr(1.5e-5)); Writeln(FloatToStr(100)); end.",
     "1E20\n1.5E-5\n100\n"},
    {"CurrencyRounds", "var C: Currency; begin C := 1.23456; Writeln(FloatToStr(C)); end.",
     "1.2346\n"},
    {"StringBasics",
     "var S: string; begin S := 'Hello'; S := S + ', ' + 'world'; Writeln(S); "
     "Writeln(IntToStr(Length(S))); Writeln(S[1] + S[Length(S)]); S[1] := 'J'; Writeln(S); end.",
     "Hello, world\n12\nHd\nJello, world\n"},
    {"StringRoutines",
     "var S: string; begin S := '  abc  '; Writeln('[' + Trim(S) + ']'); Writeln(UpperCase('abc') "
     "+ LowerCase('DEF')); Writeln(IntToStr(Pos('lo', 'hello'))); Writeln(Copy('abcdef', 2, 3)); "
     "Writeln(Copy('abc', 5, 1) + '|' + Copy('abc', 2, 100)); S := 'abcdef'; Delete(S, 2, 2); "
     "Writeln(S); Insert('XY', S, 2); Writeln(S); Writeln(StringOfChar('*', 3)); end.",
     "[abc]\nABCdef\n4\nbcd\n|bc\nadef\naXYdef\n***\n"},
    {"CharLiterals",
     "var S: string; begin S := 'a'#13#10'b'; Writeln(IntToStr(Length(S))); "
     "Writeln(IntToStr(Ord(S[2]))); Writeln(Chr(65) + #$42); Writeln('it''s'); end.",
     "4\n13\nAB\nit's\n"},
    {"Utf16", "var S: string; begin S := 'ÄÖü'; Writeln(IntToStr(Length(S))); Writeln(S[2]); end.",
     "3\nÖ\n"},
    {"StrToIntAndDef",
     "begin Writeln(IntToStr(StrToInt('42') + StrToIntDef('x', 7))); "
     "Writeln(FloatToStr(StrToFloat('2.5') * 2)); end.",
     "49\n5\n"},
    {"BooleanLogic",
     "var A, B: Boolean; begin A := True; B := not A; if A and not B then Writeln('ok'); if (A or "
     "B) and (A xor B) then Writeln('ok2'); if B then Writeln('no') else Writeln('else'); end.",
     "ok\nok2\nelse\n"},
    {"ShortCircuit",
     "var S: string; begin S := ''; if (Length(S) > 0) and (S[1] = 'x') then Writeln('bad') else "
     "Writeln('safe'); end.",
     "safe\n"},
    {"ForLoops",
     "var I: Integer; S: string; begin S := ''; for I := 1 to 5 do S := S + IntToStr(I); for I := "
     "3 downto 1 do S := S + IntToStr(I); for I := 5 to 1 do S := S + 'never'; Writeln(S); end.",
     "12345321\n"},
    {"WhileRepeatBreakContinue",
     "var I, N: Integer; begin I := 0; N := 0; while True do begin Inc(I); if I mod 2 = 0 then "
     "Continue; if I > 9 then Break; N := N + I; end; Writeln(IntToStr(N)); I := 0; repeat Inc(I, "
     "3); until I > 10; Writeln(IntToStr(I)); end.",
     "25\n12\n"},
    {"CaseOrdinal",
     "var I: Integer; begin for I := 0 to 6 do case I of 0: Write('zero '); 1, 2: Write('small '); "
     "3..5: Write('mid '); else Write('big '); end; Writeln(''); end.",
     "zero small small mid mid mid big \n"},
    {"CaseString",
     "procedure T(const S: string); begin case S of 'apple': Writeln('fruit'); 'carrot', 'pea': "
     "Writeln('veg'); else Writeln('unknown'); end; end; begin T('apple'); T('pea'); T('stone'); "
     "end.",
     "fruit\nveg\nunknown\n"},
    {"ProceduresAndParams",
     "procedure Swap(var A, B: Integer); var T: Integer; begin T := A; A := B; B := T; "
     "end;\nprocedure Get(out X: string); begin X := 'out'; end;\nfunction Add(A: Integer; B: "
     "Integer = 10): Integer; begin Result := A + B; end;\nvar X, Y: Integer; S: string; begin X "
     ":= 1; Y := 2; Swap(X, Y); Writeln(IntToStr(X) + IntToStr(Y)); Get(S); Writeln(S); "
     "Writeln(IntToStr(Add(1)) + ' ' + IntToStr(Add(1, 2))); end.",
     "21\nout\n11 3\n"},
    {"FunctionNameAsResult",
     "function F(N: Integer): Integer; begin F := N * 2; if N > 100 then Exit; F := F + 1; end; "
     "begin Writeln(IntToStr(F(5)) + ' ' + IntToStr(F(200))); end.",
     "11 400\n"},
    {"ExitWithValue",
     "function F(N: Integer): string; begin if N = 0 then Exit('zero'); Result := 'other'; end; "
     "begin Writeln(F(0) + F(1)); end.",
     "zeroother\n"},
    {"NestedRoutines",
     "function Outer(N: Integer): Integer; var Acc: Integer; procedure Add(K: Integer); begin Acc "
     ":= Acc + K * N; end; begin Acc := 0; Add(1); Add(2); Result := Acc; end; begin "
     "Writeln(IntToStr(Outer(10))); end.",
     "30\n"},
    {"ForwardDeclaration",
     "function IsEven(N: Integer): Boolean; forward;\nfunction IsOdd(N: Integer): Boolean; begin "
     "if N = 0 then Result := False else Result := IsEven(N - 1); end;\nfunction IsEven(N: "
     "Integer): Boolean; begin if N = 0 then Result := True else Result := IsOdd(N - 1); "
     "end;\nbegin if IsEven(10) and IsOdd(7) then Writeln('yes'); end.",
     "yes\n"},
    {"ConstAndTypes",
     "const N = 3; Greeting = 'hi'; Big = N * 1000 + 1; type TNum = Integer; var X: TNum; begin X "
     ":= Big; Writeln(Greeting + IntToStr(X)); end.",
     "hi3001\n"},
    {"Enumerations",
     "type TColor = (clRed, clGreen, clBlue); var C: TColor; begin C := clGreen; "
     "Writeln(IntToStr(Ord(C))); C := Succ(C); if C = clBlue then Writeln('blue'); for C := clRed "
     "to clBlue do Write(IntToStr(Ord(C))); Writeln(''); Writeln(IntToStr(Ord(High(TColor)))); "
     "end.",
     "1\nblue\n012\n2\n"},
    {"Subranges",
     "type TDigit = 0..9; TLetter = 'a'..'z'; var D: TDigit; L: TLetter; begin D := 7; L := 'q'; "
     "Writeln(IntToStr(D) + L + IntToStr(Low(TDigit)) + IntToStr(High(TDigit))); end.",
     "7q09\n"},
    {"Sets",
     "type TColor = (cRed, cGreen, cBlue); TColors = set of TColor; var S: TColors; C: set of "
     "Char; begin S := [cRed, cBlue]; if cRed in S then Write('r'); if not (cGreen in S) then "
     "Write('g'); Include(S, cGreen); Exclude(S, cRed); if S = [cGreen, cBlue] then Write('='); S "
     ":= S + [cRed] - [cBlue]; if (cRed in S) and not (cBlue in S) then Write('+'); if [cRed] <= S "
     "then Write('<'); S := S * [cGreen]; if S = [cGreen] then Write('*'); C := ['a'..'f', 'x']; "
     "if ('c' in C) and ('x' in C) and not ('g' in C) then Write('c'); if 5 in [1..10] then "
     "Write('i'); Writeln(''); end.",
     "rg=+<*ci\n"},
    {"Records",
     "type TPoint = record X, Y: Integer; Name: string; end; var A, B: TPoint; procedure Move(var "
     "P: TPoint); begin P.X := P.X + 10; end; function Make(X: Integer): TPoint; begin Result.X := "
     "X; Result.Y := X * 2; end; begin A.X := 1; A.Y := 2; A.Name := 'a'; B := A; B.X := 5; B.Name "
     ":= 'b'; Move(A); Writeln(IntToStr(A.X) + ' ' + IntToStr(B.X) + ' ' + A.Name + B.Name); A := "
     "Make(4); Writeln(IntToStr(A.Y)); end.",
     "11 5 ab\n8\n"},
    {"StaticArrays",
     "var A, B: array[1..5] of Integer; M: array[0..1, 0..2] of string; I: Integer; begin for I := "
     "Low(A) to High(A) do A[I] := I * I; B := A; B[1] := 100; Writeln(IntToStr(A[1]) + ' ' + "
     "IntToStr(B[1]) + ' ' + IntToStr(A[5]) + ' ' + IntToStr(Length(A))); M[1, 2] := 'x'; M[0][1] "
     ":= 'y'; Writeln(M[1][2] + M[0, 1]); end.",
     "1 100 25 5\nxy\n"},
    {"DynamicArrays",
     "var A, B: array of Integer; I: Integer; begin SetLength(A, 3); for I := 0 to High(A) do A[I] "
     ":= I + 1; B := A; B[0] := 42; Writeln(IntToStr(A[0]) + ' ' + IntToStr(Length(A))); "
     "SetLength(A, 5); Writeln(IntToStr(A[2]) + IntToStr(A[4]) + IntToStr(Length(A))); A := nil; "
     "Writeln(IntToStr(Length(A))); end.",
     "42 3\n305\n0\n"},
    {"ArrayOfRecords",
     "type TItem = record N: Integer; end; var A: array of TItem; I: Integer; begin SetLength(A, "
     "3); for I := 0 to 2 do A[I].N := I * 10; Writeln(IntToStr(A[2].N + A[1].N)); end.",
     "30\n"},
    {"OpenArrayParams",
     "function Sum(const A: array of Integer): Integer; var I: Integer; begin Result := 0; for I "
     ":= 0 to High(A) do Result := Result + A[I]; end; var S: array[1..3] of Integer; begin S[1] "
     ":= 1; S[2] := 2; S[3] := 3; Writeln(IntToStr(Sum([4, 5, 6])) + ' ' + IntToStr(Sum(S))); end.",
     "15 6\n"},
    {"ArrayOfConst",
     "function Describe(const A: array of const): string; var I: Integer; begin Result := ''; for "
     "I := 0 to High(A) do Result := Result + '<' + A[I] + '>'; end; begin Writeln(Describe(['a', "
     "1, 2.5, True])); end.",
     "<a><1><2.5><True>\n"},
    {"Variants",
     "var V, W: Variant; I: Integer; begin V := 5; W := '7'; Writeln(IntToStr(V + 1)); I := V * 2; "
     "Writeln(IntToStr(I)); V := 'abc'; Writeln(V + 'd'); V := Null; if VarIsNull(V) then "
     "Writeln('null'); W := 2.5; Writeln(FloatToStr(W * 2)); V := True; if V then Writeln('true'); "
     "V := '5'; W := V + 1; Writeln(W); V := Null; W := V + 1; if VarIsNull(W) then Writeln('still "
     "null'); "
     "end.",
     "6\n10\nabcd\nnull\n5\ntrue\n6\nstill null\n"},
    {"Typecasts",
     "type TE = (e0, e1, e2); var E: TE; B: Byte; begin E := TE(2); Writeln(IntToStr(Ord(E))); B "
     ":= Byte(300); Writeln(IntToStr(B)); Writeln(IntToStr(Integer('A'))); Writeln(Char(66)); end.",
     "2\n44\n65\nB\n"},
    {"WithRecord",
     "type TP = record X, Y: Integer; end; var P: TP; begin with P do begin X := 3; Y := 4; end; "
     "Writeln(IntToStr(P.X * P.Y)); end.",
     "12\n"},
    {"TryExceptRaise",
     "begin try RaiseException(erCustomError, 'boom'); Writeln('not here'); except "
     "Writeln('caught: ' + ExceptionToString(ExceptionType, ExceptionParam)); end; try raise "
     "Exception.Create('second'); except Writeln(ExceptionParam); end; end.",
     "caught: boom\nsecond\n"},
    {"TryFinally",
     "procedure P; begin try Writeln('body'); Exit; finally Writeln('finally'); end; end; begin P; "
     "try try RaiseException(erCustomError, 'x'); finally Writeln('cleanup'); end; except "
     "Writeln('outer ' + ExceptionParam); end; end.",
     "body\nfinally\ncleanup\nouter x\n"},
    {"ReRaise",
     "begin try try StrToInt('zz'); except Writeln('inner'); raise; end; except Writeln('outer: ' "
     "+ ExceptionParam); end; end.",
     "inner\nouter: 'zz' is not a valid integer value\n"},
    {"RuntimeErrorCaught",
     "var A: array of Integer; I: Integer; begin try I := 0; I := 10 div I; except "
     "Writeln(ExceptionToString(ExceptionType, ExceptionParam)); end; try Writeln(IntToStr(A[3])); "
     "except Writeln(ExceptionParam); end; end.",
     "Division by zero\nIndex out of range\n"},
    {"GlobalInitializer",
     "var Count: Integer = 5; begin Inc(Count); Writeln(IntToStr(Count)); end.", "6\n"},
    {"CommentsAndCase", "{ brace } (* paren *) // line\nBEGIN writeln('X'); END.", "X\n"},
    // Names match in any case, letters beyond ASCII included.
    {"NamesInAnyCase",
     "var Zähler, abc_1: Integer; procedure ShowSum; begin WRITELN(inttostr(ZÄHLER + ABC_1)); "
     "end; begin zähler := 2; Abc_1 := 3; showsum; end.",
     "5\n"},
    {"ProcedureValueAssigned",
     "procedure H; begin end; var P: procedure; begin P := @H; if Assigned(P) then "
     "Writeln('assigned'); P := nil; if not Assigned(P) then Writeln('nil'); end.",
     "assigned\nnil\n"},
};

// Empty fixture; every check lives in the parameterized test body.
class OutputTest : public ::testing::TestWithParam<OutputCase> {};

// Passes only when the program compiles, runs to its end and prints exactly the expected text.
TEST_P(OutputTest, PrintsExpectedOutput) {
    const OutputCase& c = GetParam();
    // The source is converted from UTF-8 so that non-ASCII literals such as the three-letter
    // string in Utf16 count as three characters, matching the expected length 3.
    PsRunResult r = psRun(QString::fromUtf8(c.source));
    // ASSERT rather than EXPECT stops the case here, so a compile failure is reported once with
    // all compiler messages joined by newlines instead of also failing the run and output checks.
    ASSERT_TRUE(r.compiled) << r.messages.join(QLatin1Char('\n')).toStdString();
    // On a runtime failure the error string, which carries the procedure number and position,
    // becomes the failure message.
    ASSERT_TRUE(r.ran) << r.error.toStdString();
    // toStdString yields UTF-8, so the comparison against the UTF-8 literal holds for non-ASCII
    // output such as the second letter printed in Utf16.
    EXPECT_EQ(r.output.toStdString(), c.output);
}

// The lambda names each generated test after its case, so a failure reads as
// Programs/OutputTest.PrintsExpectedOutput/CaseName.
INSTANTIATE_TEST_SUITE_P(Programs, OutputTest, ::testing::ValuesIn(kOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// One source that is expected to produce a fixed set of compiler messages, whether or not
// compilation succeeds.
struct MessageCase {
    const char* name;
    const char* source;
    // True for the cases that produce only hints or warnings, since those do not stop compilation.
    bool compiles;
    const char* messages; // all compiler messages, one per line
};

// Prints only the case name, keeping failure output short even for the generated sources.
void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

const MessageCase kMessageCases[] = {
    {"UnknownIdentifier", "begin\n  X := 1;\nend.", false, "[Error] (2:3): Unknown identifier 'X'"},
    {"MissingSemicolon", "begin\n  Writeln('a')\n  Writeln('b');\nend.", false,
     "[Error] (3:3): ';' expected but 'Writeln' found"},
    {"TypeMismatch", "var I: Integer;\nbegin\n  I := 'abc';\nend.", false,
     "[Error] (3:3): Type mismatch: string cannot be used as Integer"},
    {"UnexpectedEof", "begin\n  Writeln('a');", false, "[Error] (2:16): Unexpected end of file"},
    {"WrongArgumentCount", "begin Writeln('a', 'b'); end.", false,
     "[Error] (1:7): Invalid number of parameters in call to 'Writeln'"},
    {"BreakOutsideLoop", "begin Break; end.", false, "[Error] (1:7): Break outside a loop"},
    {"UnterminatedString", "begin Writeln('abc); end.", false,
     "[Error] (1:15): Unterminated string"},
    {"DuplicateIdentifier", "var A: Integer; A: string; begin end.", false,
     "[Error] (1:17): Duplicate identifier 'A'"},
    {"VarParamNeedsVariable", "procedure P(var X: Integer); begin end; begin P(3); end.", false,
     "[Error] (1:47): Variable required for parameter 'X' of 'P'"},
    {"ProcedureHasNoValue", "procedure P; begin end; var I: Integer; begin I := P; end.", false,
     "[Error] (1:52): Procedure 'P' returns no value"},
    {"UnsatisfiedForward", "procedure P; forward; begin end.", false,
     "[Error] (1:23): Unsatisfied forward or external declaration: 'P'"},
    {"ConstantDivisionByZero", "const X = 1 div 0; begin end.", false,
     "[Error] (1:13): Division by zero"},
    {"UnusedVariableHint", "var Used, Unused: Integer;\nbegin\n  Used := 1;\nend.", true,
     "[Hint] (1:11): Variable 'Unused' never used"},
    {"UnusedLocalHint", "procedure P;\nvar\n  Tmp: string;\nbegin\nend;\nbegin P; end.", true,
     "[Hint] (3:3): Variable 'Tmp' never used"},
    {"ConstParameterIsReadOnly",
     "procedure P(const S: string); begin S := 'x'; end; begin P('a'); end.", false,
     "[Error] (1:37): Left side cannot be assigned to"},
    {"ConstRecordFieldIsReadOnly",
     "type TR = record X: Integer; end; procedure P(const R: TR); begin Inc(R.X); end; var A: TR; "
     "begin P(A); end.",
     false, "[Error] (1:67): Variable required"},
    {"LocalProcedureValue",
     "var P: procedure; procedure Outer; var X: Integer; procedure Inner; begin X := 1; end; begin "
     "P := @Inner; end; begin Outer; end.",
     false, "[Error] (1:100): Local procedure 'Inner' cannot be used as a procedure value"},
    {"UndefinedResultWarning", "function F: Integer;\nbegin\nend;\nbegin F; end.", true,
     "[Warning] (1:10): Return value of function 'F' might be undefined"},
    {"NestingTooDeep", nullptr, false, "[Error] (1:97): Nesting too deep"},
    {"LongOperatorChain", "", false, "[Error] (2:1610): Expression too complex"},
};

// Empty fixture for the compiler-message cases.
class MessageTest : public ::testing::TestWithParam<MessageCase> {};

// Compares both the success flag and the complete message list, so an extra hint or a changed
// position fails the case just as a wrong error does.
TEST_P(MessageTest, ReportsExpectedMessages) {
    // Note that the last two table entries carry no literal program; their text is generated
    // below.
    const MessageCase& c = GetParam();
    QString source = c.source && !*c.source
                         ? QStringLiteral("var I: Integer;\nbegin I := I") +
                               QStringLiteral(" + I").repeated(1000) + QStringLiteral("; end.")
                     : c.source ? QString::fromUtf8(c.source)
                                : QStringLiteral("begin Writeln(IntToStr(") +
                                      QString(1000, QLatin1Char('(')) + QStringLiteral("1") +
                                      QString(1000, QLatin1Char(')')) + QStringLiteral(")); end.");
    // No hooks are passed, so the runner's defaults apply; the checks below read only the compile
    // outcome and messages.
    PsRunResult r = psRun(source);
    // EXPECT rather than ASSERT lets a wrong compile outcome and wrong messages both be reported
    // in one run.
    EXPECT_EQ(r.compiled, c.compiles);
    // All messages are joined with newlines to match the table's one-string form.
    EXPECT_EQ(r.messages.join(QLatin1Char('\n')).toStdString(), c.messages);
}

// Shares the Programs prefix with the other suites; the fixture name keeps the generated names
// distinct.
INSTANTIATE_TEST_SUITE_P(Programs, MessageTest, ::testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One program that compiles but must fail while running, with the expected error text and the
// source line of the failing statement.
struct ErrorCase {
    const char* name;
    const char* source;
    // In the table, code in the main block reports procedure 0 and declared routines count from 1
    // in declaration order, so B in SecondRoutine, declared after A, reports 2.
    const char* error; // text + " at " + procedure number + "." + position
    int line;          // where the failing statement starts
};

// Prints only the case name, as for the other tables.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

const ErrorCase kErrorCases[] = {
    {"CustomInMain", "begin\n  Writeln('x');\n  RaiseException(erCustomError, 'bad thing');\nend.",
     "bad thing at 0.1", 3},
    {"DivisionInProcedure",
     "procedure P;\nvar I: Integer;\nbegin\n  I := 0;\n  Writeln(IntToStr(10 div "
     "I));\nend;\nbegin\n  P;\nend.",
     "Division by zero at 1.1", 5},
    {"SecondRoutine",
     "procedure A; begin end;\nprocedure B(S: string);\nbegin\n  "
     "Writeln(IntToStr(StrToInt(S)));\nend;\nbegin A; B('x1'); end.",
     "'x1' is not a valid integer value at 2.0", 4},
    {"IndexOutOfRange", "var A: array of Integer;\nbegin\n  SetLength(A, 2);\n  A[2] := 1;\nend.",
     "Index out of range at 0.1", 4},
    {"StringIndex", "var S: string;\nbegin\n  S := 'ab';\n  S[3] := 'c';\nend.",
     "Index out of range at 0.1", 4},
    {"StaticArrayBounds",
     "var A: array[1..3] of Integer; I: Integer;\nbegin\n  I := 0;\n  A[I] := 1;\nend.",
     "Index out of range at 0.1", 4},
    {"VariantConversion", "var V: Variant; I: Integer;\nbegin\n  V := 'abc';\n  I := V;\nend.",
     "Could not convert variant of type (String) into type (Integer) at 0.1", 4},
    {"NullVariant", "var V: Variant; S: string;\nbegin\n  V := Null;\n  S := V;\nend.",
     "Could not convert variant of type (Null) into type (string) at 0.1", 4},
    {"RecursionLimit", "procedure R(N: Integer);\nbegin\n  R(N + 1);\nend;\nbegin\n  R(0);\nend.",
     "Stack overflow at 1.0", 3},
    {"ArrayMemoryLimit", "var A: array of Integer;\nbegin\n  SetLength(A, 2000000000);\nend.",
     "Out of memory at 0.0", 3},
    {"StringMemoryLimit",
     "var S: string;\nbegin\n  S := 'x';\n  while True do\n    S := S + S;\nend.",
     "Out of memory at 0.2", 5},
    {"StringOfCharLimit", "begin\n  Writeln(StringOfChar('x', 2000000000));\nend.",
     "Out of memory at 0.0", 2},
    {"ReRaiseOutsideHandler", "begin\n  raise;\nend.",
     "Re-raise outside an exception handler at 0.0", 2},
    {"UncaughtAfterFinally",
     "begin\n  try\n    raise Exception.Create('oops');\n  finally\n    Writeln('f');\n  "
     "end;\nend.",
     "oops at 0.1", 3},
};

// Empty fixture for the runtime-failure cases.
class ErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Requires that the program compiles, that the run does not finish, and that both the error string
// and its line match.
TEST_P(ErrorTest, FailsWithProcedureAndPosition) {
    const ErrorCase& c = GetParam();
    PsRunResult r = psRun(QString::fromUtf8(c.source));
    // A compile failure is reported with its messages and ends the case, since the runtime checks
    // would then say nothing useful.
    ASSERT_TRUE(r.compiled) << r.messages.join(QLatin1Char('\n')).toStdString();
    // UncaughtAfterFinally relies on this: the finally block runs, but the exception still ends
    // the run.
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(r.error.toStdString(), c.error);
    // Checked apart from the error text, since the text carries a procedure number and position
    // rather than a source line.
    EXPECT_EQ(r.errorLine, c.line);
}

// Test names come from each case's name field, as in the other suites.
INSTANTIATE_TEST_SUITE_P(Programs, ErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The poll callback is installed through the runner's executor hook; a true return asks the run to
// stop.
TEST(PsLimits, PollStopsAnEndlessLoop) {
    int polls = 0;
    // An empty loop body still lets the poll be called, or the run would never end.
    PsRunResult r = psRun(QStringLiteral("begin while True do ; end."), {},
                          [&](PsExecutor& e) { e.setPoll([&] { return ++polls == 3; }); });
    EXPECT_FALSE(r.ran);
    // errorText is expected to hold the bare message, without the procedure and position suffix
    // that error carries in the ErrorTest cases.
    EXPECT_EQ(r.errorText, QStringLiteral("Script stopped"));
    // Exactly 3 shows that no further polls happen once one returns true.
    EXPECT_EQ(polls, 3);
}

// A stop must end the run even inside try...except: if it were an ordinary exception, the handler
// would print caught and then after.
TEST(PsLimits, StopCannotBeCaughtByTheScript) {
    // The poll returns true on every call, so the stop comes during the first loop.
    PsRunResult r = psRun(
        QStringLiteral(
            "begin try while True do ; except Writeln('caught'); end; Writeln('after'); end."),
        {}, [&](PsExecutor& e) { e.setPoll([] { return true; }); });
    // The run is reported as not finished.
    EXPECT_FALSE(r.ran);
    // Empty output shows that neither the except handler nor the statement after the try block
    // ran.
    EXPECT_EQ(r.output, QString());
}

// Drives the compiler and executor directly so that a second thread can hold the executor and call
// requestStop while run blocks the test thread.
TEST(PsLimits, StopRequestFromAnotherThread) {
    PsCompiler c;
    // Inc(I) gives the loop a body, so it runs until stopped.
    ASSERT_TRUE(c.compile(QStringLiteral("var I: Integer; begin while True do Inc(I); end.")));
    PsExecutor e(c.program());
    // The stopper captures e by reference, so e must outlive the thread; the join below happens
    // before e goes out of scope.
    std::thread stopper([&] {
        // Spins until the run has actually begun, so the stop request lands during execution.
        while (!e.isRunning())
            std::this_thread::yield();
        // The short sleep lets the loop get well under way before the stop is requested.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        e.requestStop();
    });
    // run blocks on this thread and returns false once the stop takes effect.
    EXPECT_FALSE(e.run());
    // Joined only after run returns, since the stopper may still be sleeping or calling
    // requestStop until then.
    stopper.join();
    // The error code shows the run ended because of the stop request, not through any other
    // runtime error.
    EXPECT_EQ(e.errorCode(), PsErrorCode::Stopped);
}

// Same stop scenario through the PsScript component, using its compile, execute, stop and
// error-text calls.
TEST(PsLimits, ScriptComponentStopsFromAnotherThread) {
    // script is shared by both threads; stop is called from the second thread while execute runs
    // on this one.
    PsScript script;
    script.script = QStringLiteral("var I: Integer; begin while True do Inc(I); end.");
    ASSERT_TRUE(script.compile());
    // Atomic, because this thread writes it and the stopper reads it with no other
    // synchronization.
    std::atomic<bool> done{false};
    // Calling stop every 10 ms until told to quit means the test does not depend on when execute
    // actually starts running.
    std::thread stopper([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            script.stop();
        }
    });
    // Blocks until one of the repeated stop calls takes effect, then returns false.
    EXPECT_FALSE(script.execute());
    // Ends the stopper loop; it may call stop once more after execute has returned.
    done = true;
    // Joined before script's error is read and before script is destroyed.
    stopper.join();
    // The component reports the same text as the poll-based stop.
    EXPECT_EQ(script.execErrorToString(), QStringLiteral("Script stopped"));
}

// The fourth psRun argument adjusts the limits; 100000 steps are enough to start the loop but
// cannot finish it.
TEST(PsLimits, StepBudgetEndsARun) {
    // repeat until False has no exit, so only the step budget can end it.
    PsRunResult r = psRun(QStringLiteral("begin repeat until False; end."), {}, {},
                          [](PsLimits& l) { l.maxSteps = 100000; });
    EXPECT_FALSE(r.ran);
    // Reported through errorText, as for the poll stop.
    EXPECT_EQ(r.errorText, QStringLiteral("Step limit exceeded"));
}

// Recursion 500 calls deep must finish, while the unbounded recursion in RecursionLimit must fail
// with a stack overflow.
TEST(PsLimits, DeepRecursionWithinTheLimitRuns) {
    // D(N) returns N by adding 1 on the way back from each of its N recursive calls.
    PsRunResult r = psRun(QStringLiteral("function D(N: Integer): Integer; begin if N = 0 then "
                                         "Result := 0 else Result := D(N - 1) + 1; end;\n"
                                         "begin Writeln(IntToStr(D(500))); end."));
    // ASSERT, so the output check is skipped when the run fails, and the error string is shown
    // instead.
    ASSERT_TRUE(r.ran) << r.error.toStdString();
    EXPECT_EQ(r.output, QStringLiteral("500\n"));
}

// Compiling and running are separate steps: one compiled program can back several executors, and
// each run starts from fresh global values.
TEST(PsExecution, CompileAndRunAreSeparateSteps) {
    // This compiler is used directly, without the runner, so Writeln is registered here.
    PsCompiler c;
    QString out;
    // Registers a host routine from its Pascal declaration; the callback reads the first argument
    // as a string and appends it to out, so all runs below print into one string.
    c.addFunction(QStringLiteral("procedure Writeln(s: string);"),
                  [&](PsCall& k) { out += k.arg(0).str(); });
    // The program increments an uninitialized global, so its output shows whether globals start
    // fresh on each run.
    ASSERT_TRUE(
        c.compile(QStringLiteral("var N: Integer; begin Inc(N); Writeln(IntToStr(N)); end.")));
    // The same compiled program is handed to both executors below.
    auto program = c.program();
    // The same program runs twice, each run from fresh globals.
    PsExecutor e1(program);
    // The first run prints 1.
    ASSERT_TRUE(e1.run());
    // A second run on the same executor prints 1 again, not 2, showing globals are reset rather
    // than carried over.
    ASSERT_TRUE(e1.run());
    // A second executor built from the same program runs as well.
    PsExecutor e2(program);
    ASSERT_TRUE(e2.run());
    // Three runs each printing 1 with no newline give the expected text 111.
    EXPECT_EQ(out, QStringLiteral("111"));
    // The lookup uses a lowercase name for N, relying on case-insensitive names, and reads the
    // value left by e1's last run, which is 1.
    EXPECT_EQ(e1.variable(QStringLiteral("n")).toInt(), 1);
}

} // namespace
