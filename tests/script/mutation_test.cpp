// mutation_test.cpp: thousands of mutated and truncated project scripts (a
// generated project and one with loops, calls, arrays and strings) loaded
// and run against the real command implementations with fake slots: script
// errors only, never a crash, an overrun or a hang (a watchdog raises the
// abort flag the host uses to stop a running script).
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "script/screvents.h"
#include "script/scrhost.h"
#include "vxapi_fakes.h"

namespace {

const char* const kHandmade =
    "__constant int LIMIT = 0x10 | 0x04;\n"
    "U32 table[8];\n"
    "char* unused;\n"
    "int Sum(int n) { int s; s = 0; while (n > 0) { s += n; n -= 1; } return s; }\n"
    "int Fact(int n) { if (n <= 1) { return 1; } return n * Fact(n - 1); }\n"
    "void Fill(void) { int i; i = 0; do { table[i] = i * i; i += 1; } while (i < 8); }\n"
    "void OnProjectLoad (void) {\n"
    "  int i; U8 b;\n"
    "  Fill();\n"
    "  /* block comment with } and { */\n"
    "  i = Sum(LIMIT) + Fact(5) - table[3];\n"
    "  if (i != 0) { Util.Log(\"sum is not zero\"); } else Util.Log(\"zero\");\n"
    "  b = 300; Util.LogHex(\"b\", b);\n"
    "  Project.SetDevice(\"Cortex-M4\");\n"
    "  Edit.SysVar(VAR_ACCESS_WIDTH, AW_WORD);\n"
    "  Target.WriteU32(0x20000000, Target.ReadU32(0x20000004) + 1);\n"
    "  Break.SetOnSymbol(\"counter\", AT_READ_WRITE, AW_WORD, 0, 0xFFFFFFFF);\n"
    "  Util.Log(\"escaped \\\" quote and } brace\");\n"
    "  File.Open(\"$(ProjectDir)/app.elf\");\n"
    "}\n"
    "void OnError(const char* s) { Util.Log(s); }\n";

QByteArray _Mutate(QByteArray text, QRandomGenerator& r) {
  static const char kChars[] = "{}()[];\"\\/*\n 0x-+=<>!~&|^,.aZ_9";
  const int ops = 1 + (int)r.bounded(4);
  for (int k = 0; k < ops && !text.isEmpty(); k++) {
    const int at = (int)r.bounded(text.size());
    switch (r.bounded(6)) {
      case 0: text[at] = kChars[r.bounded((int)sizeof kChars - 1)]; break;
      case 1: text[at] = (char)r.bounded(256); break;
      case 2: text.remove(at, 1 + (int)r.bounded(20)); break;
      case 3: text.insert(at, text.mid((int)r.bounded(text.size()), 1 + (int)r.bounded(30))); break;
      case 4: text.truncate(at); break;
      case 5: text.insert(at, kChars[r.bounded((int)sizeof kChars - 1)]); break;
    }
  }
  return text;
}

// Raises the abort flag of the running script when a run takes too long.
class Watchdog {
 public:
  Watchdog() : m_thread([this] { Loop(); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> g(m_mu);
      m_stop = true;
    }
    m_cv.notify_all();
    m_thread.join();
  }
  void Arm() {
    std::lock_guard<std::mutex> g(m_mu);
    m_generation++;
    m_armed = true;
    m_cv.notify_all();
  }
  void Disarm() {
    std::lock_guard<std::mutex> g(m_mu);
    m_armed = false;
  }
  int fired = 0;

 private:
  void Loop() {
    std::unique_lock<std::mutex> g(m_mu);
    while (!m_stop) {
      if (!m_armed) {
        m_cv.wait(g);
        continue;
      }
      const int gen = m_generation;
      m_cv.wait_for(g, std::chrono::milliseconds(500));
      if (m_armed && gen == m_generation && !m_stop) {
        if (SCR_CONTEXT* ctx = SCR_GetContext()) ctx->lex.abort = true;
        fired++;
        m_armed = false;
      }
    }
  }
  std::mutex m_mu;
  std::condition_variable m_cv;
  bool m_stop = false;
  bool m_armed = false;
  int m_generation = 0;
  std::thread m_thread;
};

TEST(ScriptMutation, MutatedProjectsFailCleanly) {
  vxfake::Env env;
  env.s.values[7] = 1;
  const QStringList settings = {"Project.SetDevice (\"STM32F407IG\");", "Edit.SysVar (VAR_TIF_SPEED, FREQ_4_MHZ);",
                                "File.Open (\"$(ProjectDir)/app.elf\");", "Util.Log (\"x\");"};
  const QByteArray seeds[2] = {SCR_GenerateProjectScript("/p/demo.vxdebug", nullptr, settings).toUtf8(),
                               QByteArray(kHandmade)};
  for (const QByteArray& seed : seeds) ASSERT_EQ(SCR_LoadScript(QString::fromUtf8(seed)), 0);
  QRandomGenerator r(20261214);
  Watchdog dog;
  int loaded = 0, ran = 0;
  const int count = 3000;
  for (int i = 0; i < count; i++) {
    const QByteArray text = _Mutate(seeds[i % 2], r);
    if (SCR_LoadScript(QString::fromUtf8(text)) != 0) {
      EXPECT_FALSE(SCR_GetLastError().isEmpty());
      continue;
    }
    loaded++;
    for (int id = 0; id < SCR_EVENT_COUNT; id++) {
      if (!SCR_HasEventFunction(id)) continue;
      dog.Arm();
      SCR_CallFunction(SCR_GetEventFunctionName(id), id, {QString("text"), 5});
      dog.Disarm();
      ran++;
      EXPECT_EQ(SCR_GetCallLevel(), 0);
    }
  }
  RecordProperty("loaded", loaded);
  RecordProperty("ran", ran);
  RecordProperty("aborted", dog.fired);
  EXPECT_GT(loaded, count / 10);
  EXPECT_GT(ran, count / 10);
  SCR_Release();
}

}  // namespace
