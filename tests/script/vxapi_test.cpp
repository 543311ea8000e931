// vxapi_test.cpp: the command implementations called from real scripts with
// fake slots and a fake device: the argument texts each command received,
// the waits in order and the value the script sees, for every member at
// address widths 4 and 8 (compared with members_golden.txt); the mended
// faults; the frame's waits and helpers.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include "device/devjob.h"
#include "script/scrhost.h"
#include "script/vxapi.h"
#include "vxapi_fakes.h"

using vxfake::Env;
using vxfake::state;

namespace {

QStringList _ParamTypes(I32 id) {
  const QString proto = CMD_FindInfo(id).Prototype;
  const QString list = proto.mid(proto.indexOf('(') + 1, proto.lastIndexOf(')') - proto.indexOf('(') - 1).trimmed();
  QStringList types;
  if (list.isEmpty() || list == QLatin1String("void")) return types;
  for (QString p : list.split(',')) {
    p = p.simplified();
    types << p.left(p.lastIndexOf(' ')).remove(' ');
  }
  return types;
}

// Representative arguments by parameter type.
QString _Args(I32 id) {
  QStringList args;
  bool firstWide = true;
  const QStringList types = _ParamTypes(id);
  for (int i = 0; i < types.size(); i++) {
    const QString& t = types[i];
    if (t.endsWith('*'))
      args << QStringLiteral("\"s%1\"").arg(i);
    else if (t == "__int64" && firstWide)
      args << "0x20001000", firstWide = false;
    else if (t == "__int64" || t == "__int32" || t == "__int16" || t == "__int8")
      args << "0x1122334455667788";
    else if (t == "unsignedint")
      args << "0xFFFF0000";
    else if (t == "unsignedchar")
      args << "2";
    else
      args << QString::number(i + 1);
  }
  return args.join(", ");
}

QStringList _Members() {
  QStringList lines;
  for (I32 id = 0; id <= CMD_LAST_ID; id++)
    if (CMD_FindInfo(id).HasScriptApi) lines << QString::number(id);
  return lines;
}

QString _Script() {
  QString text;
  for (const QString& n : _Members()) {
    const I32 id = n.toInt();
    text += QStringLiteral("I64 M%1() { return %2(%3); }\n").arg(id).arg(CMD_GetName(id), _Args(id));
  }
  return text;
}

TEST(Members, EveryMemberFromAScript) {
  QStringList got;
  for (U32 width : {4u, 8u}) {
    Env env;
    env.s.addrSize = width;
    env.s.values[7] = 1;  // the initial program operation is complete
    for (I32 id = 231, w = 8; id <= 234; id++, w /= 2) {
      env.s.results[id] = w;
      env.s.data[id] = QByteArray::fromHex("8877665544332211");
    }
    env.s.results[235] = 16;
    env.s.data[235] = QByteArray(16, 'x');
    ASSERT_EQ(SCR_LoadScript(_Script()), 0) << SCR_GetLastError().toStdString();
    EXPECT_EQ(SCR_GetApiRegistrationCount(), 265);
    EXPECT_EQ(SCR_GetContext()->lex.error, false);
    for (const QString& n : _Members()) {
      const I32 id = n.toInt();
      env.s.runs.clear();
      env.s.waits.clear();
      I64 r = 0;
      const int status = SCR_CallFunction(QStringLiteral("M%1").arg(id), 0, {}, &r);
      EXPECT_EQ(status, 0) << CMD_GetName(id).toStdString() << ": " << SCR_GetLastError().toStdString();
      got << QStringLiteral("%1 W%2 | %3 | %4 | 0x%5")
                 .arg(CMD_GetName(id))
                 .arg(width)
                 .arg(env.s.runs.join(" / "), env.s.waits.join(","))
                 .arg((U64)r, 0, 16);
    }
  }
  const QString path = QStringLiteral(ZELTA_SOURCE_DIR "/tests/script/members_golden.txt");
  if (qEnvironmentVariableIsSet("ZELTA_UPDATE_GOLDEN")) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
    f.write(got.join('\n').toUtf8() + '\n');
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
  const QStringList expected = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(got.size(), expected.size());
  for (int i = 0; i < got.size(); i++) EXPECT_EQ(got[i], expected[i]);
}

// Texts given as numbers are refused before anything runs, also where the
// command had been left unchecked.
TEST(Members, NumbersGivenAsTextsAreRefused) {
  Env env;
  // a number reaches a text parameter through a script function's pointer
  // parameter that the host bound to an integer
  ASSERT_EQ(SCR_LoadScript("I64 A(const char* p) { return Edit.Color(1, p); }\n"
                           "I64 B(const char* p) { return Register.Addr(p); }\n"
                           "I64 C(const char* p) { return Process.Exec(\"ls\", p, 1); }\n"
                           "I64 D(const char* p) { return Project.SetDevice(p); }\n"
                           "I64 E(const char* p) { return Project.SetFlashLoader(p); }\n"
                           "I64 F(const char* p) { return Project.AddSvdFile(p); }\n"
                           "I64 G(const char* p) { return File.SaveAs(\"a.c\", p); }\n"
                           "I64 H(const char* p) { return Break.Edit(\"main\", \"1\", 0, 0, \"t\", \"m\", p); }\n"
                           "I64 I(const char* p) { return Target.GetReg(p); }\n"
                           "I64 J(const char* p) { return Project.SetDisassemblyPlugin(p); }\n"),
            0)
      << SCR_GetLastError().toStdString();
  struct Case {
    const char* fn;
    U64 expected;
  } cases[] = {{"A", 0xFFFFFFFF}, {"B", ~0ull},       {"C", 0xFFFFFFFF}, {"D", 0xFFFFFFFF}, {"E", 0xFFFFFFFF},
               {"F", 0xFFFFFFFF}, {"G", 0xFFFFFFFF}, {"H", 0xFFFFFFFF}, {"I", ~0ull},       {"J", 0xFFFFFFFF}};
  for (const Case& c : cases) {
    I64 r = 0;
    EXPECT_EQ(SCR_CallFunction(c.fn, 0, {0x1234}, &r), 0) << c.fn;
    EXPECT_EQ((U64)r, c.expected) << c.fn;
  }
  EXPECT_TRUE(env.s.runs.isEmpty()) << env.s.runs.join('\n').toStdString();
}

TEST(Members, MendedResults) {
  Env env;
  ASSERT_EQ(SCR_LoadScript("I64 P() { return Edit.Preference(60, 1); }\n"
                           "I64 Q() { return Edit.Preference(200, 1); }\n"
                           "I64 R8() { return Target.ReadU8(0x100); }\n"
                           "I64 R16() { return Target.ReadU16(0x100); }\n"
                           "I64 R32() { return Target.ReadU32(0x100); }\n"
                           "I64 R64() { return Target.ReadU64(0x100); }\n"
                           "I64 G() { return Target.GetReg(\"PC\"); }\n"
                           "I64 X() { return Process.Exec(\"ls\", \"-l\", 100); }\n"),
            0);
  I64 r = 0;
  env.s.results[21] = -1;
  SCR_CallFunction("P", 0, {}, &r);
  EXPECT_EQ((U64)r, 0xFFFFFFFFu);  // the command failed
  env.s.results[21] = 0;
  SCR_CallFunction("P", 0, {}, &r);
  EXPECT_EQ(r, 0);
  SCR_CallFunction("Q", 0, {}, &r);
  EXPECT_EQ((U64)r, 0xFFFFFFFFu);
  // a short read is a failure: all ones in the width
  for (I32 id : {231, 232, 233, 234}) {
    env.s.results[id] = 1;
    env.s.data[id] = QByteArray(8, '\x55');
  }
  struct Case {
    const char* fn;
    U64 expected;
  } reads[] = {{"R8", 0x55}, {"R16", 0xFFFF}, {"R32", 0xFFFFFFFF}, {"R64", ~0ull}};
  for (const Case& c : reads) {
    SCR_CallFunction(c.fn, 0, {}, &r);
    EXPECT_EQ((U64)r, c.expected) << c.fn;
  }
  env.s.results[234] = -1;
  SCR_CallFunction("R8", 0, {}, &r);
  EXPECT_EQ((U64)r, 0xFFu);
  // a command that cannot run leaves no earlier value behind
  env.s.results[226] = 0x1234;
  env.s.results[138] = 77;
  SCR_CallFunction("G", 0, {}, &r);
  EXPECT_EQ(r, 0x1234);
  SCR_CallFunction("X", 0, {}, &r);
  EXPECT_EQ(r, 77);
  CMD_SetEnabled(226, false);
  CMD_SetEnabled(138, false);
  SCR_CallFunction("G", 0, {}, &r);
  EXPECT_EQ(r, -1);
  SCR_CallFunction("X", 0, {}, &r);
  EXPECT_EQ((U64)r, 0xFFFFFFFFu);
}

TEST(Members, TextConversionsAndWidths) {
  Env env;
  env.s.addrSize = 8;
  // UTF-8 paths arrive intact; other texts byte for byte
  ASSERT_EQ(SCR_LoadScript(QStringLiteral("int A() { return Project.AddFileAlias(\"\u00e4.c\", \"\u00e4.c\"); }\n"
                                          "int B() { return Target.AddMemorySegment(\"r\", 0x100001000, 16); }\n"
                                          "int C() { return Project.SetTraceFile(\"t\", 0x100000000, 7); }\n"
                                          "int D() { return Break.SetEx(1, 257); }\n"
                                          "int E() { return Break.SetOnSrcEx(\"m\", 257); }\n"
                                          "int F() { return Break.SetType(\"m\", 257); }\n"
                                          "int G() { return Util.LogHex(\"v\", 0); }\n"
                                          "int H() { return Target.SetAccessWidth(-1); }\n"
                                          "int I() { return Debug.SetConnectMode(3); }\n"
                                          "int J() { return Edit.Color(43, \"red\"); }\n"
                                          "int K() { return Edit.Font(11, \"f\"); }\n"
                                          "int L() { return File.Load(\"x\", 0x123456789A); }\n")),
            0)
      << SCR_GetLastError().toStdString();
  for (const char* fn : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"}) SCR_CallFunction(fn, 0);
  EXPECT_EQ(env.s.runs, (QStringList{
                            QStringLiteral("Project.AddFileAlias: \u00c3\u00a4.c | \u00e4.c"),
                            "Target.AddMemorySegment: r | 0x0000000100001000 | 0x10",
                            "Project.SetTraceFile: t | 4294967296 | 1",
                            "Break.SetEx: 0x0000000000000001 | BP_TYPE_HARD",
                            "Break.SetOnSrcEx: m | ",
                            "Break.SetType: m | 1",
                            "Util.LogHex: v | 0x0",
                            "Target.SetAccessWidth: 4294967295",
                            "Debug.SetConnectMode: ",
                            "Edit.Color:  | red",
                            "Edit.Font:  | f",
                            "File.Load: x | 0x000000123456789A",
                        }));
  // a 4-byte target never gets an address cut to 32 bits
  env.s.addrSize = 4;
  env.s.runs.clear();
  SCR_CallFunction("L", 0);
  EXPECT_EQ(env.s.runs, QStringList{"File.Load: x | 0x000000123456789A"});
}

TEST(Frame, EditSysVar) {
  Env env;
  env.s.kinds[2] = SCR_SYSVAR_STRING;
  env.s.kinds[0] = SCR_SYSVAR_LIST64;
  env.s.kinds[1] = SCR_SYSVAR_NUMBER64;
  ASSERT_EQ(SCR_LoadScript("int A() { return Edit.SysVar(7, 1); }\n"
                           "int B() { return Edit.SysVar(2, 5); }\n"
                           "int C() { return Edit.SysVar(2, \"main\"); }\n"
                           "int D() { return Edit.SysVar(0, 4); }\n"
                           "int E() { return Edit.SysVar(1, 0x100000000); }\n"
                           "int F() { return Edit.SysVar(125, 1); }\n"),
            0)
      << SCR_GetLastError().toStdString();
  I64 r = 0;
  SCR_CallFunction("A", 0, {}, &r);
  EXPECT_EQ(env.s.values[7], 1);
  SCR_CallFunction("B", 0, {}, &r);  // a number for a text variable sets nothing
  SCR_CallFunction("C", 0, {}, &r);
  SCR_CallFunction("D", 0, {}, &r);
  SCR_CallFunction("E", 0, {}, &r);
  env.s.waits.clear();
  SCR_CallFunction("F", 0, {}, &r);
  EXPECT_EQ((U64)r, 0xFFFFFFFFu);
  EXPECT_EQ(env.s.sysvarLog, (QStringList{"raw 7 1 4", "mark 7 1", "text 2 main 0", "value 0 4",
                                          "raw 1 4294967296 8", "mark 1 1"}));
  EXPECT_EQ(env.s.runs, (QStringList{"Edit.SysVar: VAR_INITIAL_PROGRAM_OP_COMPLETE | 1", "Edit.SysVar: VAR_BREAK_AT_THIS_SYMBOL | 0",
                                     "Edit.SysVar: VAR_BREAK_AT_THIS_SYMBOL | main", "Edit.SysVar: VAR_ACCESS_WIDTH | 4",
                                     "Edit.SysVar: VAR_ALLOW_BMA_EMULATION | 4294967296"}));
  EXPECT_TRUE(env.s.waits.isEmpty());
}

TEST(Frame, WaitForJobDrainsAtMostHundredEvents) {
  Env env;
  for (int i = 0; i < 149; i++) env.s.events << qMakePair(5, (I64)0);
  env.s.events << qMakePair(1, env.s.nextJobId);
  VXAPI::WaitForJob(JT_READ_MEM, false);
  EXPECT_EQ(env.s.delivered, 100);
  EXPECT_EQ(env.s.events.size(), 50);
  // the awaited job's event ends the drain
  env.s.events.clear();
  env.s.delivered = 0;
  env.s.events << qMakePair(1, (I64)5) << qMakePair(1, env.s.nextJobId) << qMakePair(3, (I64)0);
  VXAPI::WaitForJob(JT_READ_MEM, true);
  EXPECT_EQ(env.s.delivered, 2);
  EXPECT_EQ(env.s.waits, (QStringList{"wait 34", "wait 34 pump"}));
}

TEST(Frame, NamedWaitsEndAtTheirTimeOuts) {
  Env env;
  env.s.halted = false;
  EXPECT_EQ(VXAPI::WaitForTargetHaltedOrTO(), 0);
  env.s.connected = false;
  EXPECT_EQ(VXAPI::WaitForTargetHaltedOrTO(), 1);
  env.s.bpPending = true;
  EXPECT_EQ(VXAPI::WaitForBpWinUpdateComplete(), 0);
  EXPECT_GE(env.s.now, 5000u);
  env.s.bpPending = false;
  EXPECT_EQ(VXAPI::WaitForBpWinUpdateComplete(), 1);
  // a session that never completes its start-up
  env.s.connected = true;
  ASSERT_EQ(SCR_LoadScript("int S() { return Debug.Start(); }\nint R() { return Debug.Reset(); }\n"), 0);
  I64 r = 0;
  const U64 before = env.s.now;
  SCR_CallFunction("S", 0, {}, &r);
  EXPECT_EQ((U64)r, 0xFFFFFFFFu);
  EXPECT_GT(env.s.now - before, 120000u);
  env.s.values[7] = 1;
  SCR_CallFunction("S", 0, {}, &r);
  EXPECT_EQ(r, 0);
  // a reset that never completes, and one that has
  env.s.values[7] = 0;
  env.s.results[46] = 3;
  SCR_CallFunction("R", 0, {}, &r);
  EXPECT_EQ((U64)r, 0xFFFFFFFFu);
  env.s.values[7] = 1;
  SCR_CallFunction("R", 0, {}, &r);
  EXPECT_EQ(r, 3);
  // closing ends every wait
  env.s.closing = true;
  env.s.values[7] = 0;
  const U64 t = env.s.now;
  SCR_CallFunction("R", 0, {}, &r);
  EXPECT_EQ((U64)r, 0xFFFFFFFFu);
  EXPECT_LT(env.s.now - t, 100u);
}

TEST(Frame, TargetAccess) {
  Env env;
  env.s.halted = false;
  U8 buffer[8] = {0};
  EXPECT_EQ(VXAPI::ReadTargetValue(0x100, 4, buffer, false), -1);  // running, no background access
  EXPECT_TRUE(env.s.runs.isEmpty());
  env.s.halted = true;
  EXPECT_EQ(VXAPI::ReadTargetValue(0x100, 3, buffer, false), -1);
  EXPECT_TRUE(env.s.runs.isEmpty());
  env.s.connected = false;  // disconnected: the command runs
  env.s.results[232] = 2;
  env.s.data[232] = QByteArray("\x01\x02\x03\x04", 4);
  EXPECT_EQ(VXAPI::ReadTargetValue(0x100, 4, buffer, true), 2);
  EXPECT_EQ(buffer[0], 0);  // a partial read copies nothing
  EXPECT_EQ(env.s.runs, QStringList{"Target.ReadU32: 0x00000100 | true"});
  env.s.closing = true;
  EXPECT_FALSE(VXAPI::CanAccessTargetMemory());
}

}  // namespace
