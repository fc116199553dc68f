/*
 * Tests how host code registers routines, constants, types, variables and classes with the
 * Pascal-script compiler, and how it binds their behaviour on the executor before a run. The
 * fixture declares a TComponent/TFakeList hierarchy by header text in declare, then binds C++
 * lambdas to those members by class and member name in bind; run passes both to psRun as the
 * compiler hook and the executor hook. Several tests drive PsCompiler, PsExecutor or PsScript
 * directly to check variables read after a run, script procedures called back by the host,
 * exception handlers, polling and stop requests, and a compiled script executed twice. The
 * FakeList objects that scripts create and use belong to the fixture, so tests can inspect them
 * after the run.
 */
#include "PsTestRunner.h"

#include <gtest/gtest.h>

#include <atomic>

#include <memory>
#include <vector>

namespace {

// A small host class hierarchy: TComponent <- TFakeList, objects owned by the fixture.
struct FakeList {
    // Backs the Name property; the bound reader and writer go straight to this string.
    QString name;
    // Backs Add, Count, the indexed Items property and Total.
    QStringList items;
    // Holds whatever the script assigned to OnChange; Add calls it back only when it is a Proc
    // value with a non-negative aux, so a default or unassigned value is skipped.
    PsValue onChange;
    // Set by the bound TComponent.Free so a test can see the script freed the object; the FakeList
    // itself stays alive in the fixture.
    bool freed = false;
};

// Declares on the compiler side and binds on the executor side one small class hierarchy plus a
// global List object, shared by the fixture's tests.
class PsRegistrationTest : public ::testing::Test {
protected:
    // Each script call of TFakeList.Create appends one entry, so the raw pointers handed to the
    // script stay valid for the whole test, after the run too, and tests can check count and
    // contents.
    std::vector<std::unique_ptr<FakeList>> objects;
    // The object behind the script variable List; it is never in objects, so scripts that only use
    // List create nothing.
    FakeList global;

    // Casts the call's receiver without checking; this holds because every object the fixture
    // hands to scripts, created or global, is a FakeList.
    FakeList* self(PsCall& k) { return static_cast<FakeList*>(k.self); }

    // The type and the ancestor are registered first because later registrations name them:
    // OnChange uses TNotifyEvent and TFakeList derives from TComponent. A failed ASSERT here
    // returns only from this helper, so a test then fails with the printed lastError.
    void declare(PsCompiler& c) {
        ASSERT_TRUE(
            c.addType(QStringLiteral("TNotifyEvent"), QStringLiteral("procedure(Sender: TObject)")))
            << c.lastError().toStdString();
        PsClassInfo* comp = c.addClass(QStringLiteral("TComponent"));
        ASSERT_TRUE(comp);
        ASSERT_TRUE(c.addMethod(comp, QStringLiteral("procedure Free")));
        // The ancestor is given by name and must already be registered; an unknown ancestor makes
        // addClass return nullptr, as a later test checks.
        PsClassInfo* list = c.addClass(QStringLiteral("TFakeList"), QStringLiteral("TComponent"));
        ASSERT_TRUE(list);
        ASSERT_TRUE(c.addMethod(list, QStringLiteral("constructor Create(AOwner: TComponent)")));
        ASSERT_TRUE(c.addMethod(list, QStringLiteral("procedure Add(const S: string)")));
        // The header ends with a semicolon unlike the others; both forms are accepted.
        ASSERT_TRUE(c.addMethod(list, QStringLiteral("function Count: Integer;")));
        ASSERT_TRUE(c.addProperty(list, QStringLiteral("Name"), QStringLiteral("string"),
                                  PsPropAccess::ReadWrite));
        // Indexed by an Integer with the trailing true; the first test writes L[1] and L[0] and
        // they resolve to this property.
        ASSERT_TRUE(c.addProperty(list, QStringLiteral("Items"), QStringLiteral("string"),
                                  PsPropAccess::ReadWrite, QStringLiteral("Index: Integer"), true));
        ASSERT_TRUE(c.addProperty(list, QStringLiteral("OnChange"), QStringLiteral("TNotifyEvent"),
                                  PsPropAccess::ReadWrite));
        // Read-only: assigning List.Total is a compile error in CompileTimeChecksOnClasses.
        ASSERT_TRUE(c.addProperty(list, QStringLiteral("Total"), QStringLiteral("Integer"),
                                  PsPropAccess::Read));
        // Declared for scripts but never bound at run time.
        ASSERT_TRUE(c.addProperty(list, QStringLiteral("Secret"), QStringLiteral("string"),
                                  PsPropAccess::ReadWrite));
        // The script-visible global; bind gives it the address of the member global.
        ASSERT_TRUE(c.addVariable(QStringLiteral("List"), QStringLiteral("TFakeList")));
    }

    // Bindings are looked up by the same class and member names used in declare; Secret is left
    // out on purpose so UnboundPropertyFailsOnlyWhenUsed can check the lazy failure.
    void bind(PsExecutor& e) {
        // The class index is needed to build an object value for global; a negative result means
        // TFakeList was not declared.
        int listClass = e.classIndex(QStringLiteral("TFakeList"));
        ASSERT_GE(listClass, 0);
        // Bound on TComponent, where Free is declared; L.Free on a TFakeList reaches it through
        // the ancestor.
        e.bindMethod(QStringLiteral("TComponent"), QStringLiteral("Free"),
                     [this](PsCall& k) { self(k)->freed = true; });
        // The owner argument is ignored; the new object is kept in objects and returned tagged
        // with k.selfClass, the class being constructed.
        e.bindMethod(QStringLiteral("TFakeList"), QStringLiteral("Create"), [this](PsCall& k) {
            objects.push_back(std::make_unique<FakeList>());
            k.result = PsValue::object(objects.back().get(), k.selfClass);
        });
        // Captures the executor so Add can call the script's event handler back from inside this
        // host call.
        e.bindMethod(QStringLiteral("TFakeList"), QStringLiteral("Add"), [this, &e](PsCall& k) {
            FakeList* l = self(k);
            // A host error raised here reaches the script as an exception: the script can catch
            // it, and ExceptionParam yields this text.
            if (k.arg(0).str().isEmpty())
                throw PsHostError{QStringLiteral("Empty items are not allowed")};
            // The item is appended before the event fires so the handler sees the new count: the
            // first Add in the first test prints "changed mine 1", the second "changed mine 2".
            l->items << k.arg(0).str();
            // Sender is the list itself, rebuilt as an object value with the receiver's class.
            if (l->onChange.kind == PsKind::Proc && l->onChange.aux >= 0)
                e.callProc(l->onChange, {PsValue::object(l, k.selfClass)});
        });
        e.bindMethod(QStringLiteral("TFakeList"), QStringLiteral("Count"),
                     [this](PsCall& k) { k.result = PsValue::fromInt(self(k)->items.size()); });
        e.bindPropertyRead(QStringLiteral("TFakeList"), QStringLiteral("Name"),
                           [this](PsCall& k) { k.result = PsValue::fromString(self(k)->name); });
        e.bindPropertyWrite(QStringLiteral("TFakeList"), QStringLiteral("Name"),
                            [this](PsCall& k) { self(k)->name = k.arg(0).str(); });
        e.bindPropertyRead(QStringLiteral("TFakeList"), QStringLiteral("Items"), [this](PsCall& k) {
            FakeList* l = self(k);
            int64_t i = k.arg(0).i;
            // For example List[5] on the empty global list throws "List index out of bounds (5)",
            // which ends the run when no handler catches it.
            if (i < 0 || i >= l->items.size())
                throw PsHostError{QStringLiteral("List index out of bounds (%1)").arg(i)};
            k.result = PsValue::fromString(l->items[i]);
        });
        e.bindPropertyWrite(QStringLiteral("TFakeList"), QStringLiteral("Items"),
                            [this](PsCall& k) { self(k)->items[k.arg(0).i] = k.arg(1).str(); });
        // The value is stored unchanged, so the reader below hands back something the script can
        // call, as in E := L.OnChange; E(L).
        e.bindPropertyWrite(QStringLiteral("TFakeList"), QStringLiteral("OnChange"),
                            [this](PsCall& k) { self(k)->onChange = k.arg(0); });
        e.bindPropertyRead(QStringLiteral("TFakeList"), QStringLiteral("OnChange"),
                           [this](PsCall& k) { k.result = self(k)->onChange; });
        // Total is the length of all items joined with no separator: items "a" and "b!" give
        // "ab!", which is 3.
        e.bindPropertyRead(QStringLiteral("TFakeList"), QStringLiteral("Total"), [this](PsCall& k) {
            k.result = PsValue::fromInt(self(k)->items.join(QString()).size());
        });
        // Reset on every bind, so a run sees "global" even when an earlier run of the same script
        // renamed it.
        global.name = QStringLiteral("global");
        // Declared as List but set as LIST: variable lookup ignores case.
        ASSERT_TRUE(e.setVariable(QStringLiteral("LIST"), PsValue::object(&global, listClass)));
    }

    // The extra hook runs after declare, so its registrations may refer to TComponent and
    // TFakeList, as the re-registration test does.
    PsRunResult run(const QString& source, const std::function<void(PsCompiler&)>& more = {}) {
        return psRun(
            source,
            [&](PsCompiler& c) {
                declare(c);
                if (more)
                    more(c);
            },
            [&](PsExecutor& e) { bind(e); });
    }
};

// Exercises creation, properties, the indexed default access, an event fired from a host method,
// is/as checks, the global, with-blocks and Free, including Free on a nil reference.
TEST_F(PsRegistrationTest, ObjectsMethodsPropertiesAndEvents) {
    PsRunResult r = run(QStringLiteral(R"(
procedure Changed(Sender: TObject);
begin
  Writeln('changed ' + (Sender as TFakeList).Name + ' ' + IntToStr(TFakeList(Sender).Count));
end;

var
  L: TFakeList;
  C: TComponent;
begin
  L := TFakeList.Create(nil);
  L.Name := 'mine';
  L.OnChange := @Changed;
  L.Add('a');
  L.Add('b');
  L[1] := L.Items[1] + '!';
  Writeln(L[0] + L[1] + ' ' + IntToStr(L.Total));
  C := L;
  if C is TFakeList then Writeln('is a list');
  if Assigned(C) and not (List = nil) then Writeln(List.Name);
  with L do
    Writeln(Name + IntToStr(Count));
  L.Free;
  C := nil;
  C.Free;
  if not Assigned(C) then Writeln('nil');
end.
)"));
    ASSERT_TRUE(r.compiled) << r.messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(r.ran) << r.error.toStdString();
    EXPECT_EQ(
        r.output,
        QStringLiteral("changed mine 1\nchanged mine 2\nab! 3\nis a list\nglobal\nmine2\nnil\n"));
    // Only the script's Create adds to objects; the global List does not count.
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_TRUE(objects[0]->freed);
    // Items[1] was read as "b" and written back as "b!", and the write went through the bound
    // Items writer.
    EXPECT_EQ(objects[0]->items, QStringList({QStringLiteral("a"), QStringLiteral("b!")}));
}

// A property declared but not bound compiles; the run fails only when execution actually reaches
// its reader or writer.
TEST_F(PsRegistrationTest, UnboundPropertyFailsOnlyWhenUsed) {
    // List.Count is 0 on the global list, so the Secret read is skipped and the run completes.
    PsRunResult quiet = run(QStringLiteral(
        "var S: string; begin if List.Count > 0 then S := List.Secret; Writeln('ran'); end."));
    ASSERT_TRUE(quiet.ran) << quiet.error.toStdString();
    EXPECT_EQ(quiet.output, QStringLiteral("ran\n"));

    // Output written before the failing statement is kept in the result even though the run fails.
    PsRunResult used = run(
        QStringLiteral("var S: string;\nbegin\n  Writeln('before');\n  S := List.Secret;\nend."));
    ASSERT_TRUE(used.compiled);
    EXPECT_FALSE(used.ran);
    EXPECT_EQ(used.output, QStringLiteral("before\n"));
    EXPECT_EQ(used.error,
              QStringLiteral("Could not call read access of property TFakeList.Secret at 0.1"));

    // Writing has its own message, naming the write access.
    PsRunResult written = run(QStringLiteral("begin List.Secret := 'x'; end."));
    EXPECT_EQ(written.error,
              QStringLiteral("Could not call write access of property TFakeList.Secret at 0.0"));
}

// Each source must fail to compile with exactly one message, giving line and column of the fault.
TEST_F(PsRegistrationTest, CompileTimeChecksOnClasses) {
    struct Case {
        const char* source;
        const char* message;
    } cases[] = {
        {"begin List.Total := 3; end.", "[Error] (1:7): Property 'Total' is read-only"},
        {"begin List.Missing; end.", "[Error] (1:11): Unknown member 'Missing' of TFakeList"},
        {"var C: TComponent; begin C := TComponent.Create(nil); end.",
         "[Error] (1:41): Unknown constructor 'Create'"},
        {"var L: TFakeList; C: TComponent; begin C := nil; L := C; end.",
         "[Error] (1:50): Type mismatch: TComponent cannot be used as TFakeList"},
        {"begin List.Add(1); end.",
         "[Error] (1:11): Type mismatch: Integer cannot be used as string"},
        {"var I: Integer; begin if I is TFakeList then ; end.", "[Error] (1:28): Object expected"},
        {"procedure H(S: string); begin end; begin List.OnChange := @H; end.",
         "[Error] (1:42): Type mismatch: procedure cannot be used as TNotifyEvent"},
    };
    // Joining all messages and comparing with one string also checks that no second message
    // appears.
    for (const Case& c : cases) {
        PsRunResult r = run(QString::fromUtf8(c.source));
        EXPECT_FALSE(r.compiled) << c.source;
        EXPECT_EQ(r.messages.join(QLatin1Char('\n')).toStdString(), c.message) << c.source;
    }
}

TEST_F(PsRegistrationTest, RunTimeErrorsFromObjects) {
    // Calling a method on a nil object is a run-time error, not a compile error.
    PsRunResult nilCall =
        run(QStringLiteral("var L: TFakeList;\nbegin\n  L := nil;\n  L.Add('x');\nend."));
    EXPECT_EQ(nilCall.error.toStdString(), "Nil object reference at 0.1");

    // An as-cast of a TComponent variable succeeds when the object really is a TFakeList; here it
    // is the global.
    PsRunResult badCast =
        run(QStringLiteral("var C: TComponent; L: TFakeList;\nbegin\n  C := List;\n  L := C as "
                           "TFakeList;\n  Writeln(L.Name);\nend."));
    ASSERT_TRUE(badCast.ran) << badCast.error.toStdString();
    EXPECT_EQ(badCast.output, QStringLiteral("global\n"));

    // The empty Add throws before appending, so the global list stays empty and List[5] then fails
    // outside any handler, ending the run after the caught line.
    PsRunResult hostError =
        run(QStringLiteral("begin\n  try\n    List.Add('');\n  except\n    Writeln('caught: ' + "
                           "ExceptionParam);\n  end;\n  Writeln(List[5]);\nend."));
    EXPECT_EQ(hostError.output, QStringLiteral("caught: Empty items are not allowed\n"));
    EXPECT_EQ(hostError.error.toStdString(), "List index out of bounds (5) at 0.3");
}

// Registering an existing class again returns the same class info with the new ancestor.
TEST_F(PsRegistrationTest, ReRegisteringAClassChangesItsAncestor) {
    auto more = [](PsCompiler& c) {
        PsClassInfo* first = c.addClass(QStringLiteral("TSpecial"), QStringLiteral("TComponent"));
        PsClassInfo* again = c.addClass(QStringLiteral("TSpecial"), QStringLiteral("TFakeList"));
        EXPECT_EQ(first, again);
        // Class lookup ignores case, the same as variable lookup.
        EXPECT_EQ(c.classIndex(QStringLiteral("tspecial")), first->index);
        // A class may not become its own ancestor.
        EXPECT_EQ(c.addClass(QStringLiteral("TFakeList"), QStringLiteral("TSpecial")), nullptr);
        EXPECT_EQ(c.addClass(QStringLiteral("TOther"), QStringLiteral("TNoSuchClass")), nullptr);
    };
    // S is nil, so S is TFakeList is false and Ord gives 0.
    PsRunResult r = run(QStringLiteral("var S: TSpecial; begin S := nil; if S = nil then "
                                       "Writeln(IntToStr(Ord(S is TFakeList))); end."),
                        more);
    ASSERT_TRUE(r.ran) << r.messages.join(QLatin1Char('\n')).toStdString() << r.error.toStdString();
    EXPECT_EQ(r.output, QStringLiteral("0\n"));
    // Methods of the new ancestor are visible.
    PsRunResult m = run(
        QStringLiteral("var S: TSpecial; begin S := nil; if S <> nil then S.Add('x'); end."), more);
    // Add now comes from TFakeList, the new ancestor, so this compiles; the call is never reached
    // because S is nil.
    EXPECT_TRUE(m.compiled) << m.messages.join(QLatin1Char('\n')).toStdString();
}

// Free functions are registered by their Pascal header text with a lambda; constants and types by
// name and definition text; bad registrations return false without effect.
TEST(PsRegistration, FunctionsByHeaderTextConstantsAndTypes) {
    QString log;
    auto extra = [&](PsCompiler& c) {
        EXPECT_TRUE(c.addFunction(
            QStringLiteral("function FileExists(const FileName: string): Boolean;"), [](PsCall& k) {
                k.result = PsValue::fromBool(k.arg(0).str() == QLatin1String("yes"));
            }));
        // With Extra left out the callee sees its default 5: Fill(S, N) gives "filled5", Fill(S,
        // N, 9) gives 9.
        EXPECT_TRUE(c.addFunction(
            QStringLiteral("procedure Fill(var S: string; var N: Integer; Extra: Integer = 5);"),
            [](PsCall& k) {
                // Assigning to a var argument writes back into the script's variable.
                k.arg(0) = PsValue::fromString(QStringLiteral("filled"));
                k.arg(1) = PsValue::fromInt(k.arg(2).i);
            }));
        // Two forms under one name, chosen by the argument types.
        EXPECT_TRUE(c.addFunction(
            QStringLiteral("function FileSetDate(const FileName: string; Age: Integer): Integer;"),
            [](PsCall& k) { k.result = PsValue::fromInt(1); }));
        // The overload is chosen by the first argument's type: FileSetDate('a', 1) gives 1 and
        // FileSetDate(3, 1) gives 2, printed together as "12".
        EXPECT_TRUE(c.addFunction(
            QStringLiteral("function FileSetDate(Handle: Integer; Age: Integer): Integer;"),
            [](PsCall& k) { k.result = PsValue::fromInt(2); }));
        EXPECT_TRUE(c.addFunction(
            QStringLiteral("function Join(const Parts: array of const): string;"), [](PsCall& k) {
                QStringList parts;
                // An array of const arrives as one argument holding mixed values; ['x', 2, True]
                // gives "x,2,True".
                for (int i = 0; i < k.arg(0).length(); ++i)
                    parts << k.arg(0).at(i).toString();
                k.result = PsValue::fromString(parts.join(QLatin1Char(',')));
            }));
        // The script still gets a string: the Integer 12 becomes "12", so the line prints "12!".
        EXPECT_TRUE(c.addFunction(QStringLiteral("function HostReturnsWrongKind: string;"),
                                  [](PsCall& k) { k.result = PsValue::fromInt(12); }));
        EXPECT_TRUE(c.addFunction(QStringLiteral("procedure Log(const S: string);"),
                                  [&](PsCall& k) { log += k.arg(0).str(); }));
        // B[0] holds 255, and adding faHidden gives 257 in the output.
        EXPECT_TRUE(c.addConstant(QStringLiteral("faHidden"), QStringLiteral("Longint"),
                                  PsValue::fromInt(2)));
        EXPECT_TRUE(c.addConstant(QStringLiteral("MinDateTime"), QStringLiteral("TDateTime"),
                                  PsValue::fromFloat(-657434.0)));
        EXPECT_TRUE(
            c.addType(QStringLiteral("TFilenameCaseMatch"),
                      QStringLiteral("(mkNone, mkExactMatch, mkSingleMatch, mkAmbiguous)")));
        EXPECT_TRUE(c.addType(QStringLiteral("TSystemTime"),
                              QStringLiteral("record wYear, wMonth: Word; end")));
        EXPECT_TRUE(c.addType(QStringLiteral("TBytes"), QStringLiteral("array of Byte")));
        // D is assigned 4000000000, beyond Integer range, and prints unchanged as a LongWord.
        EXPECT_TRUE(c.addType(QStringLiteral("DWORD"), QStringLiteral("LongWord")));
        EXPECT_TRUE(c.addVariable(QStringLiteral("Counter"), QStringLiteral("Integer")));
        // Bad registrations say why and change nothing.
        EXPECT_FALSE(c.addFunction(QStringLiteral("function Broken(: Integer;"), [](PsCall&) {}));
        EXPECT_FALSE(c.lastError().isEmpty());
        EXPECT_FALSE(c.addType(QStringLiteral("TBad"), QStringLiteral("array of TNothing")));
        // Registering a type named Integer with another definition is refused, while the TDateTime
        // and WideChar registrations below are accepted.
        EXPECT_FALSE(c.addType(QStringLiteral("Integer"), QStringLiteral("string")));
        EXPECT_TRUE(c.addType(QStringLiteral("TDateTime"), QStringLiteral("Double")));
        EXPECT_TRUE(c.addType(QStringLiteral("WideChar"), QStringLiteral("Char")));
        EXPECT_FALSE(c.addVariable(QStringLiteral("V"), QStringLiteral("TNothing")));
    };
    PsRunResult r =
        psRun(QStringLiteral(R"(
var
  S: string; N: Integer; M: TFilenameCaseMatch; T: TSystemTime; B: TBytes; D: DWORD;
begin
  if FileExists('yes') and not FileExists('no') then Writeln('exists');
  Fill(S, N);
  Writeln(S + IntToStr(N));
  Fill(S, N, 9);
  Writeln(IntToStr(N));
  Writeln(IntToStr(FileSetDate('a', 1)) + IntToStr(FileSetDate(3, 1)));
  Writeln(Join(['x', 2, True]));
  Writeln(HostReturnsWrongKind + '!');
  M := mkSingleMatch;
  T.wYear := 2024;
  SetLength(B, 2);
  B[0] := 255;
  D := 4000000000;
  Writeln(IntToStr(Ord(M)) + ' ' + IntToStr(T.wYear) + ' ' + IntToStr(B[0] + faHidden) + ' ' + FloatToStr(MinDateTime) + ' ' + IntToStr(D));
  Counter := Counter + 1;
  Log('done');
end.
)"),
              extra, [](PsExecutor& e) {
                  // Set on the executor after compiling; the script's Counter := Counter + 1
                  // starts from it.
                  EXPECT_TRUE(e.setVariable(QStringLiteral("Counter"), PsValue::fromInt(41)));
              });
    ASSERT_TRUE(r.compiled) << r.messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(r.ran) << r.error.toStdString();
    EXPECT_EQ(
        r.output,
        QStringLiteral("exists\nfilled5\n9\n12\nx,2,True\n12!\n2 2024 257 -657434 4000000000\n"));
    EXPECT_EQ(log, QStringLiteral("done"));
}

// Values the host returns are converted to the declared kinds before the script sees them.
TEST(PsRegistration, ValuesFromTheHostTakeTheDeclaredKinds) {
    auto extra = [](PsCompiler& c) {
        ASSERT_TRUE(c.addType(QStringLiteral("TBytes"), QStringLiteral("array of Byte")));
        ASSERT_TRUE(c.addType(QStringLiteral("TPair"),
                              QStringLiteral("record Name: string; Size: Int64; end")));
        // The host hands back loosely typed values: text and floats where integers belong.
        ASSERT_TRUE(c.addFunction(QStringLiteral("function MakeBytes: TBytes;"), [](PsCall& k) {
            // "7" becomes 7 and 2.6 becomes 3 in a Byte array, so B[0] + B[1] prints 10.
            k.result =
                psMakeArray({PsValue::fromString(QStringLiteral("7")), PsValue::fromFloat(2.6)});
        }));
        // Fields are filled in declared order: 5 becomes the string "5" and "12" becomes the Int64
        // 12, so P.Name + (P.Size + 1) prints "513".
        ASSERT_TRUE(c.addFunction(QStringLiteral("function MakePair: TPair;"), [](PsCall& k) {
            k.result =
                psMakeAggregate({PsValue::fromInt(5), PsValue::fromString(QStringLiteral("12"))});
        }));
        // Leaving the result unset yields an empty record; the script prints "[]".
        ASSERT_TRUE(c.addFunction(QStringLiteral("function Nothing: TPair;"), [](PsCall&) {}));
        // 70000 does not fit a Word; the script reads 4464, which is 70000 minus 65536.
        ASSERT_TRUE(c.addFunction(QStringLiteral("procedure GetWord(var W: Word);"),
                                  [](PsCall& k) { k.arg(0) = PsValue::fromInt(70000); }));
    };
    PsRunResult r =
        psRun(QStringLiteral("var B: TBytes; P: TPair; W: Word;\nbegin\n  B := MakeBytes;\n  "
                             "Writeln(IntToStr(B[0] + B[1]));\n"
                             "  B[0] := 5;\n  Writeln(IntToStr(B[0]));\n  P := "
                             "MakePair;\n  Writeln(P.Name + IntToStr(P.Size + 1));\n"
                             "  P := Nothing;\n  Writeln('[' + P.Name + ']');\n  GetWord(W);\n  "
                             "Writeln(IntToStr(W));\nend."),
              extra);
    ASSERT_TRUE(r.ran) << r.messages.join(QLatin1Char('\n')).toStdString() << r.error.toStdString();
    EXPECT_EQ(r.output, QStringLiteral("10\n5\n513\n[]\n4464\n"));
}

// Drives compiler and executor directly: the variable is set after compiling and before run, then
// read back from the executor once the run ends.
TEST(PsRegistration, RegisteredVariableValueIsReadBackAfterTheRun) {
    PsCompiler c;
    ASSERT_TRUE(c.addVariable(QStringLiteral("Counter"), QStringLiteral("Integer")));
    ASSERT_TRUE(c.compile(QStringLiteral("begin Counter := Counter * 2; end.")));
    PsExecutor e(c.program());
    // Lookup ignores case; an unknown name makes setVariable return false.
    EXPECT_TRUE(e.setVariable(QStringLiteral("counter"), PsValue::fromInt(21)));
    EXPECT_FALSE(e.setVariable(QStringLiteral("NoSuchVariable"), PsValue::fromInt(1)));
    ASSERT_TRUE(e.run());
    EXPECT_EQ(e.variable(QStringLiteral("Counter")).toInt(), 42);
}

// A procedure value saved by the host during the run stays callable after the run through
// callProc.
TEST(PsRegistration, ScriptProcedureCalledByTheHostAfterTheRun) {
    PsCompiler c;
    ASSERT_TRUE(
        c.addType(QStringLiteral("TCallback"), QStringLiteral("function(A, B: Integer): Integer")));
    PsValue stored;
    ASSERT_TRUE(c.addFunction(QStringLiteral("procedure Store(P: TCallback);"),
                              [&](PsCall& k) { stored = k.arg(0); }));
    ASSERT_TRUE(c.compile(QStringLiteral("function Mul(A, B: Integer): Integer; begin Result := A "
                                         "* B; end;\nbegin Store(@Mul); end.")));
    PsExecutor e(c.program());
    ASSERT_TRUE(e.run());
    PsValue result;
    // The third argument receives the function's result: Mul(6, 7) gives 42.
    ASSERT_TRUE(e.callProc(stored, {PsValue::fromInt(6), PsValue::fromInt(7)}, &result));
    EXPECT_EQ(result.toInt(), 42);
    // A value that is not a procedure makes callProc return false.
    EXPECT_FALSE(e.callProc(PsValue::fromInt(3), {}));
}

// The host calls a script procedure whose parameter is var, passing plain values.
TEST(PsRegistration, HostCallsAnEventWithAVarParameter) {
    PsCompiler c;
    ASSERT_TRUE(c.addType(QStringLiteral("TFilter"), QStringLiteral("procedure(var S: string)")));
    PsValue stored;
    ASSERT_TRUE(c.addFunction(QStringLiteral("procedure Store(P: TFilter);"),
                              [&](PsCall& k) { stored = k.arg(0); }));
    ASSERT_TRUE(c.compile(QStringLiteral("var Seen: string;\nprocedure F(var S: string); begin "
                                         "Seen := S; S := S + '!'; end;\nbegin Store(@F); end.")));
    PsExecutor e(c.program());
    ASSERT_TRUE(e.run());
    ASSERT_TRUE(e.callProc(stored, {PsValue::fromString(QStringLiteral("hi"))}));
    EXPECT_EQ(e.variable(QStringLiteral("Seen")).toString(), QStringLiteral("hi"));
    // Missing arguments take the parameter type's empty value.
    ASSERT_TRUE(e.callProc(stored, {}));
    // With no argument, S is the empty string, so Seen becomes empty.
    EXPECT_EQ(e.variable(QStringLiteral("Seen")).toString(), QString());
}

// Exception objects: typed handlers pick by class, a handler's object can be kept, changed
// and raised again; errors of the engine and of host routines arrive as Exception objects.
TEST(PsRegistration, ExceptionObjectsAndTypedHandlers) {
    // One case per scenario; each is compiled with EHost and EOther derived from Exception and a
    // Fail routine that throws a host error.
    struct TCase {
        const char* Name;
        const char* Source;
        const char* Output;
    };
    // Handlers are tried in order and the first matching class wins; an engine or host error
    // arrives as an Exception object whose class no typed handler for EHost matches, so the else
    // branch runs; a bare raise re-raises the current object with its changed Message; a handler's
    // variable hides an outer one of the same name only inside the handler.
    const TCase cases[] = {
        {"EngineAndHostErrors",
         "var I: Integer; begin try StrToInt('zz') except on E: Exception do "
         "Writeln(E.ClassName + ': ' + E.Message) end; try I := 0; I := 1 div I; except on E: "
         "Exception do Writeln(E.Message) end; try Fail('host says no') except on E: EHost do "
         "Writeln('wrong') else Writeln('else ' + ExceptionParam) end end.",
         "Exception: 'zz' is not a valid integer value\nDivision by zero\nelse host says no\n"},
        {"ByClass",
         "begin try raise EHost.Create('mine') except on E: EOther do Writeln('other'); on E: "
         "EHost do Writeln(E.ClassName + ' ' + E.Message); on Exception do Writeln('base') end "
         "end.",
         "EHost mine\n"},
        {"KeptChangedReraised",
         "var K: Exception; begin try raise Exception.Create('first') except on E: Exception do "
         "K := E end; try try raise K except on X: Exception do begin X.Message := 'changed'; "
         "raise end end except on E: Exception do Writeln(E.Message + ' ' + ExceptionParam) end; "
         "Writeln(K.Message) end.",
         "changed changed\nchanged\n"},
        {"UnmatchedGoesOn",
         "begin try try raise EOther.Create('x') except on E: EHost do Writeln('no') end except "
         "on E: EOther do Writeln('outer ' + E.Message) end end.",
         "outer x\n"},
        {"HandlerVariableIsLocalToItsHandler",
         "var E: Integer; begin E := 5; try raise Exception.Create('m') except on E: Exception "
         "do Writeln(E.Message) end; Writeln(IntToStr(E)) end.",
         "m\n5\n"},
    };
    for (const TCase& c : cases) {
        PsRunResult r = psRun(QString::fromUtf8(c.Source), [](PsCompiler& comp) {
            ASSERT_TRUE(comp.addClass(QStringLiteral("EHost"), QStringLiteral("Exception")));
            ASSERT_TRUE(comp.addClass(QStringLiteral("EOther"), QStringLiteral("Exception")));
            // The host error reaches the script as an object of class Exception, so on E: EHost
            // does not match it.
            ASSERT_TRUE(comp.addFunction(QStringLiteral("procedure Fail(const S: string);"),
                                         [](PsCall& k) { throw PsHostError{k.arg(0).str()}; }));
        });
        ASSERT_TRUE(r.compiled) << c.Name << r.messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(r.ran) << c.Name << " " << r.error.toStdString();
        EXPECT_EQ(r.output.toStdString(), c.Output) << c.Name;
    }
    // raise needs an exception object; a nil one fails at run time.
    PsRunResult notException = psRun(QStringLiteral("var S: string; begin raise S end."));
    // Raising a string is a compile error.
    EXPECT_FALSE(notException.compiled);
    // Raising a nil Exception variable still reaches the bare except handler.
    PsRunResult nilException = psRun(
        QStringLiteral("var E: Exception; begin try raise E except Writeln('caught') end end."));
    ASSERT_TRUE(nilException.ran) << nilException.error.toStdString();
    EXPECT_EQ(nilException.output, QStringLiteral("caught\n"));
}

// Calls through procedure variables and through an event property read back.
TEST_F(PsRegistrationTest, CallsThroughProcedureValues) {
    // A var parameter through a procedure variable writes back: two G(S) calls turn 'a' into
    // 'a++'. Reading the event property back and calling it, or calling L.OnChange(L) directly,
    // both reach Changed. Calling a nil procedure variable raises a catchable error.
    PsRunResult r = run(QStringLiteral(R"(
type
  TMath = function(A, B: Integer): Integer;
  TGrow = procedure(var S: string);
function Mul(A, B: Integer): Integer; begin Result := A * B; end;
procedure Grow(var S: string); begin S := S + '+'; end;
procedure Changed(Sender: TObject); begin Writeln('event ' + TFakeList(Sender).Name); end;
var
  M: TMath;
  G: TGrow;
  S: string;
  L: TFakeList;
  E: TNotifyEvent;
begin
  M := @Mul;
  G := @Grow;
  S := 'a';
  G(S);
  G(S);
  Writeln(IntToStr(M(6, 7)) + ' ' + S);
  L := TFakeList.Create(nil);
  L.Name := 'list';
  L.OnChange := @Changed;
  E := L.OnChange;
  E(L);
  L.OnChange(L);
  M := nil;
  try M(1, 2) except Writeln('nil call') end;
end.
)"));
    ASSERT_TRUE(r.compiled) << r.messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(r.ran) << r.error.toStdString();
    EXPECT_EQ(r.output, QStringLiteral("42 a++\nevent list\nevent list\nnil call\n"));
}

// With polling before host calls, a loop of host calls stops at the first call after the
// poll asks for it, not 4,096 calls later.
TEST(PsRegistration, PollBeforeEveryHostCall) {
    // Without polling on host calls the poll is asked only occasionally, so thousands of Tick
    // calls run before the stop; with it the poll is asked before every call.
    for (const bool everyCall : {false, true}) {
        PsScript script;
        int calls = 0, callsAtStop = -1;
        script.script = QStringLiteral("begin while True do Tick; end.");
        script.onCompile = [&](PsCompiler& c) {
            c.addFunction(QStringLiteral("procedure Tick;"), [&](PsCall&) { ++calls; });
        };
        // The poll returns true once 10 calls have run and keeps returning true after that, so
        // with polling on every host call call 11 never runs and calls stays at 10.
        script.onPoll = [&] {
            if (calls >= 10 && callsAtStop < 0)
                callsAtStop = calls;
            return callsAtStop >= 0;
        };
        script.pollOnHostCalls = everyCall;
        ASSERT_TRUE(script.compile());
        // A stopped run counts as a failed execute, with "Script stopped" as its error text.
        EXPECT_FALSE(script.execute());
        EXPECT_EQ(script.execErrorToString(), QStringLiteral("Script stopped"));
        if (everyCall)
            EXPECT_EQ(calls, 10);
        else
            EXPECT_GE(calls, 4000);
    }
}

// A compiled script run again calls the new run's bindings: no call site keeps the binding
// it found in an earlier run (whose routines are gone with it), for methods, readers and
// writers alike.
TEST_F(PsRegistrationTest, RunAgainCallsTheNewRunsBindings) {
    // run is captured by reference and read each time onExecImport runs, so each execute gets its
    // own tag.
    PsScript script;
    QStringList notes;
    int run = 0;
    // With tag t the writer stores "x" + t, the reader appends t again and Count returns t: run 1
    // notes "x111", run 2 notes "x222".
    script.script = QStringLiteral("begin List.Name := 'x'; Note(List.Name, List.Count); end.");
    script.onCompImport = [&](PsCompiler& c) { declare(c); };
    script.onCompile = [&](PsCompiler& c) {
        c.addFunction(QStringLiteral("procedure Note(const S: string; N: Integer);"),
                      [&](PsCall& k) { notes << k.arg(0).str() + QString::number(k.arg(1).i); });
    };
    // bind is called first and the three bindings below replace its Name and Count bindings; the
    // expected notes show the later binding is the one used.
    script.onExecImport = [&](PsExecutor& e) {
        bind(e);
        const QString tag = QString::number(run);
        e.bindPropertyWrite(QStringLiteral("TFakeList"), QStringLiteral("Name"),
                            [this, tag](PsCall& k) { self(k)->name = k.arg(0).str() + tag; });
        e.bindPropertyRead(
            QStringLiteral("TFakeList"), QStringLiteral("Name"),
            [this, tag](PsCall& k) { k.result = PsValue::fromString(self(k)->name + tag); });
        e.bindMethod(QStringLiteral("TFakeList"), QStringLiteral("Count"),
                     [n = run](PsCall& k) { k.result = PsValue::fromInt(n); });
    };
    // Compiled once, then executed twice below, so both runs use the same compiled call sites.
    ASSERT_TRUE(script.compile());
    for (run = 1; run <= 2; ++run)
        ASSERT_TRUE(script.execute()) << script.execErrorToString().toStdString();
    EXPECT_EQ(notes, (QStringList{QStringLiteral("x111"), QStringLiteral("x222")}));
}

// Polling every few host calls: the poll is asked before every 16th host call only, while
// a stop request is read before each one, so no host call runs after it, whoever asks.
TEST(PsRegistration, PollEveryFewHostCallsStopsAtOnce) {
    // Who asks for the stop: the poll, the host's stop flag set inside a call, or stop() on the
    // script inside a call.
    enum class TStopBy { Poll, FlagInCall, ScriptStopInCall };
    const struct {
        // With the poll asked before calls 1, 17, 33 and so on, the Poll case sees calls 0 and 16:
        // the second poll stops the run, giving 16 calls and 2 polls.
        TStopBy By;
        int CallsRun; // host calls made before the run ends
        int PollsAsked;
    } cases[] = {
        // the poll wants to stop from the 10th call on: it is next asked before call 17
        {TStopBy::Poll, 16, 2},
        // the 5th call sets the host's stop flag, or stops the script: call 6 never runs
        {TStopBy::FlagInCall, 5, 1},
        {TStopBy::ScriptStopInCall, 5, 1},
    };
    for (const auto& c : cases) {
        PsScript script;
        // Handed to the script only in the FlagInCall case; the other cases leave hostStopFlag
        // unset.
        std::atomic<bool> hostStop{false};
        int calls = 0, polls = 0;
        script.script = QStringLiteral("begin while True do Tick; end.");
        script.onCompile = [&](PsCompiler& compiler) {
            compiler.addFunction(QStringLiteral("procedure Tick;"), [&](PsCall&) {
                // The stop is requested during call 5; since it is read before each host call,
                // call 6 never starts, and only the poll before call 1 was asked.
                if (++calls == 5) {
                    if (c.By == TStopBy::FlagInCall)
                        hostStop = true;
                    else if (c.By == TStopBy::ScriptStopInCall)
                        script.stop();
                }
            });
        };
        script.onPoll = [&] {
            ++polls;
            // Only the Poll case ever asks to stop from the poll.
            return c.By == TStopBy::Poll && calls >= 10;
        };
        script.pollOnHostCalls = true;
        script.hostCallsPerPoll = 16;
        if (c.By == TStopBy::FlagInCall)
            script.hostStopFlag = &hostStop;
        ASSERT_TRUE(script.compile());
        EXPECT_FALSE(script.execute());
        EXPECT_EQ(script.execErrorToString(), QStringLiteral("Script stopped"));
        EXPECT_EQ(calls, c.CallsRun) << int(c.By);
        EXPECT_EQ(polls, c.PollsAsked) << int(c.By);
    }
}

} // namespace
