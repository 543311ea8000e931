// twin_stops.h: the twin tests' way from one breakpoint stop to the next:
// a continue, the halt at the stop gdb reached and the call stack unwound
// there and shown.
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <algorithm>
#include <string>
#include <vector>

#include "core/callstack.h"
#include "device/device.h"
#include "handlers_env.h"
#include "state/bpops.h"
#include "ui/windows/core/callstackwindow.h"
#include "ui/windows/symbols/localswindow.h"
#include "ui/windows/symbols/symmodel.h"

namespace twin {

// A session of a program on the simulator or on QEMU (its GDB stub on the
// board given), halted at main; the breakpoints cleared at the end.
class TwinSession : public handlers::SimSession {
 protected:
  TwinSession(const char* fixture, U32 core, const char* device, const char* board, bool onQemu)
      : SimSession(fixture), core_(core), device_(device), board_(board), onQemu_(onQemu) {}
  void SetUp() override {
    if (!HaveQemu()) GTEST_SKIP() << "QEMU or gdb-multiarch missing";
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    UseCore(core_, device_);
    if (HasFatalFailure()) return;
    StartTwinAtMain(onQemu_ ? QemuArgs() : std::vector<std::string>());
  }
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    SimSession::TearDown();
  }
  std::vector<std::string> QemuArgs() const {
    return {"qemu-system-arm", "-M", board_, "-S", "-nographic", "-monitor", "none",
            "-serial", "none", "-nodefaults", "-kernel", elf};
  }
  static QString Cell(CCallStackWindow* w, int row, int column) {
    return w->GetModel()->data(w->GetModel()->index(row, column), Qt::DisplayRole).toString();
  }
  // The locals window's rows as "name=value": "?" for "<optimized out>",
  // "name=" and the text for any other value that is no number.
  static std::vector<std::string> LocalVars(CLocalsWindow* locals) {
    locals->UpdateAllItems();
    CSymbolsDataModel* m = locals->GetModel();
    std::vector<std::string> out;
    for (int r = 0; r < m->rowCount(); r++) {
      const QString name = m->data(m->index(r, 0)).toString();
      // Digits grouped for display: the separators go.
      QString full = m->data(m->index(r, 1)).toString();
      full.remove(QChar(0x2008));
      const QString text = full.section(QLatin1Char(' '), 0, 0);
      bool ok = false;
      const qlonglong v = text.toLongLong(&ok, 0);
      const qulonglong u = ok ? 0 : text.toULongLong(&ok, 0);
      out.push_back(name.toStdString() + "=" +
                    (ok                                        ? std::to_string((v ? (qulonglong)v : u) & 0xFFFFFFFFull)
                     : full == QLatin1String("<optimized out>") ? std::string("?")
                                                                : full.toStdString()));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

 private:
  U32 core_;
  const char* device_;
  const char* board_;
  bool onQemu_;
};

// The call stack and locals windows shown and active, and a breakpoint
// on every address (set and sent to the device).
inline ::testing::AssertionResult ShowWindowsAndBreak(const std::vector<U64>& bps, CCallStackWindow** w,
                                                      CLocalsWindow** locals) {
  *w = CCallStackWindow::Instance();
  *locals = CLocalsWindow::Instance();
  if (!*w || !*locals) return ::testing::AssertionFailure() << "the call stack and locals windows exist";
  CCallStackWindow* stackWindow = *w;
  if (!handlers::ShowFloating(stackWindow, 900, 600) ||
      !handlers::WaitFor([stackWindow] { return stackWindow->IsOpen(); }))
    return ::testing::AssertionFailure() << "the call stack window opens";
  if (!handlers::ShowFloating(*locals, 600, 600)) return ::testing::AssertionFailure() << "the locals window shows";
  (*locals)->SetActive(true);
  for (U64 bp : bps)
    if (handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(bp, 0, 16)).result != 0)
      return ::testing::AssertionFailure() << std::hex << "a breakpoint at 0x" << bp;
  if (!handlers::WaitFor([] { return PendingBreakpointJobs == 0; }))
    return ::testing::AssertionFailure() << "the breakpoints reach the device";
  return ::testing::AssertionSuccess();
}

// Continues and waits for the halt at `pc` and for a call stack of at
// least `frames` frames unwound there and shown in the window. An unwind
// counts when it completes after the halt, at `pc`: one still running from
// the stop before (the start-up's at main) completes with its own frames,
// and until a new unwind completes only frame 0 is the new one.
inline ::testing::AssertionResult ContinueToUnwoundStop(U64 pc, int frames, CCallStackWindow* w) {
  CCallStack* stack = CCallStack::Instance();
  const U64 generation = GetDevice()->GetExecGeneration();
  bool unwound = false;
  // For the failure's account: the frame counts of the unwinds completed
  // after the stop.
  std::string counts;
  QObject receiver;
  const handlers::HaltTrace trace;
  // The halt is counted as soon as it is seen, so an unwind at `pc` after
  // the count changed is the new stop's, also one that completes before
  // the halt's handling is over.
  QObject::connect(stack, &CCallStack::UnwindComplete, &receiver, [&] {
    if (GetDevice()->GetExecGeneration() != generation && !stack->Frames.isEmpty() && stack->Frames[0].PC == pc) {
      unwound = true;
      counts += (counts.empty() ? "" : ",") + std::to_string(stack->Frames.size());
    }
  });
  handlers::Console("Debug.Continue ()");
  // The halt at the next breakpoint: until it is handled the device may
  // still report the last one.
  handlers::WaitFor([generation, pc] {
    CDevice* d = GetDevice();
    return d->IsHaltHandled() && d->GetExecGeneration() != generation && d->GetCurrentPC() == pc;
  }, 30000);
  if (GetDevice()->GetCurrentPC() != pc)
    return ::testing::AssertionFailure() << std::hex << "halted at 0x" << GetDevice()->GetCurrentPC() << ", not 0x" << pc;
  const bool shown = handlers::WaitFor([&] {
    return unwound && (int)stack->Frames.size() >= frames && w->GetModel()->rowCount() > frames;
  });
  if (!shown)
    return ::testing::AssertionFailure() << stack->Frames.size() << " frames, "
                                         << stack->GetStopReasonText().toStdString() << "; unwinds after the stop: ["
                                         << counts << "] frames, generation " << GetDevice()->GetExecGeneration()
                                         << " (was " << generation << "); seen: " << trace.Text();
  return ::testing::AssertionSuccess();
}

}  // namespace twin
