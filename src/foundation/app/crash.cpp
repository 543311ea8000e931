// crash.cpp: the in-process crash-dump writer. Everything the signal handler
// needs (dump path, notifier argv, alternate stack) is prepared at install
// time, so the handler itself only writes, forks and re-raises.
//
// Dump format (plain text, one item per line):
//   Zelta crash dump
//   id: <dump id>
//   signal: <number> (<name>)
//   code: <si_code>
//   fault address: 0x<hex>
//   reason: <what ended the process>        (only after std::terminate)
//   registers:
//   <name> 0x<hex>                          (one line per register)
//   backtrace:
//   <one line per frame, as backtrace_symbols_fd writes it>
#include "foundation/app/crash.h"

#include <QDir>
#include <QUuid>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

#include "foundation/app/appenv.h"
#include "foundation/text/cutil.h"

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
const int kSignalCount = sizeof kSignals / sizeof kSignals[0];

struct CRASH_STATE {
  bool installed;                        // handlers in place
  bool notify;                           // start the notifier after writing
  char folder[1024];                     // dump folder
  char id[64];                           // dump id
  char path[2048];                       // folder/id.dmp
  char exe[1024];                        // our executable, for the notifier
  char* notifierArgv[4];                 // exe, option, path, null
  const char* reason;                    // set by the terminate handler
  struct sigaction previous[kSignalCount];   // handlers before ours
  std::terminate_handler previousTerminate;
  stack_t previousStack;
  bool ownStack;                         // the alternate stack is ours
};
CRASH_STATE _crash;
char _altStack[64 * 1024];
volatile sig_atomic_t _handling = 0;     // a fault inside the handler ends at once
bool _notifierEnabled = true;            // APP_EnableCrashNotifier

const char* _SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "?";
  }
}

// --- async-signal-safe output ---------------------------------------------------

void _Put(int fd, const char* s) {
  size_t n = strlen(s);
  while (n > 0) {
    ssize_t w = write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= (size_t)w;
  }
}

void _PutDec(int fd, long long v) {
  char b[24];
  int i = sizeof b;
  b[--i] = 0;
  bool neg = v < 0;
  unsigned long long u = neg ? 0ull - (unsigned long long)v : (unsigned long long)v;
  do {
    b[--i] = (char)('0' + u % 10);
    u /= 10;
  } while (u && i > 1);
  if (neg) b[--i] = '-';
  _Put(fd, b + i);
}

void _PutHex(int fd, unsigned long long v) {
  char b[19];
  b[0] = '0';
  b[1] = 'x';
  for (int i = 0; i < 16; ++i) b[2 + i] = "0123456789ABCDEF"[(v >> (60 - 4 * i)) & 0xF];
  b[18] = 0;
  _Put(fd, b);
}

void _PutReg(int fd, const char* name, unsigned long long v) {
  _Put(fd, name);
  _Put(fd, " ");
  _PutHex(fd, v);
  _Put(fd, "\n");
}

void _WriteRegisters(int fd, void* uc) {
  if (!uc) return;
  const ucontext_t* ctx = (const ucontext_t*)uc;
#if defined(__x86_64__)
  static const struct { const char* name; int index; } kRegs[] = {
      {"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX}, {"rbx", REG_RBX},
      {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8", REG_R8},
      {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13},
      {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL}};
  for (const auto& r : kRegs) _PutReg(fd, r.name, (unsigned long long)ctx->uc_mcontext.gregs[r.index]);
#elif defined(__aarch64__)
  static const char* const kNames[] = {"x0",  "x1",  "x2",  "x3",  "x4",  "x5",  "x6",  "x7",
                                       "x8",  "x9",  "x10", "x11", "x12", "x13", "x14", "x15",
                                       "x16", "x17", "x18", "x19", "x20", "x21", "x22", "x23",
                                       "x24", "x25", "x26", "x27", "x28", "x29", "x30"};
  _PutReg(fd, "pc", ctx->uc_mcontext.pc);
  _PutReg(fd, "sp", ctx->uc_mcontext.sp);
  _PutReg(fd, "pstate", ctx->uc_mcontext.pstate);
  for (int i = 0; i < 31; ++i) _PutReg(fd, kNames[i], ctx->uc_mcontext.regs[i]);
#else
  (void)ctx;
  _Put(fd, "(registers not recorded on this architecture)\n");
#endif
}

bool _WriteDump(int sig, siginfo_t* info, void* uc) {
  int fd = open(_crash.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  _Put(fd, "Zelta crash dump\nid: ");
  _Put(fd, _crash.id);
  _Put(fd, "\nsignal: ");
  _PutDec(fd, sig);
  _Put(fd, " (");
  _Put(fd, _SignalName(sig));
  _Put(fd, ")\ncode: ");
  _PutDec(fd, info ? info->si_code : 0);
  _Put(fd, "\nfault address: ");
  _PutHex(fd, info ? (unsigned long long)(uintptr_t)info->si_addr : 0);
  _Put(fd, "\n");
  if (_crash.reason) {
    _Put(fd, "reason: ");
    _Put(fd, _crash.reason);
    _Put(fd, "\n");
  }
  _Put(fd, "registers:\n");
  _WriteRegisters(fd, uc);
  _Put(fd, "backtrace:\n");
  void* frames[64];
  int n = backtrace(frames, 64);
  backtrace_symbols_fd(frames, n, fd);
  fsync(fd);
  close(fd);
  return true;
}

void _SignalHandler(int sig, siginfo_t* info, void* uc) {
  if (!_handling) {
    _handling = 1;
    bool ok = _WriteDump(sig, info, uc);
    APP_OnCrashDumpWritten(_crash.folder, _crash.id, nullptr, info, nullptr, ok);
  }
  // The system's own handling ends the process by this signal.
  struct sigaction dfl;
  memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

[[noreturn]] void _TerminateHandler() {
  _crash.reason = "std::terminate (uncaught exception or pure virtual call)";
  abort();
}

}  // namespace

bool APP_OnCrashDumpWritten(const char* dumpFolder, const char* dumpId, void* context, void* exceptionInfo,
                            void* assertionInfo, bool succeeded) {
  (void)dumpFolder;
  (void)dumpId;
  (void)context;
  (void)exceptionInfo;
  (void)assertionInfo;
  // A message box cannot be shown from a signal handler: a fresh copy of the
  // executable shows it instead and outlives this process.
  if (succeeded && _crash.notify && _crash.exe[0]) {
    pid_t pid = fork();
    if (pid == 0) {
      execv(_crash.exe, _crash.notifierArgv);
      _exit(127);
    }
  }
  return false;
}

void APP_InstallCrashHandler(bool startNotifier) {
  if (_crash.installed) return;
  const QString folder = APP_GetAppDataDir();
  QDir().mkpath(folder);
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  CUTIL_StrCopy(_crash.folder, folder.toUtf8().constData(), sizeof _crash.folder);
  CUTIL_StrCopy(_crash.id, id.toUtf8().constData(), sizeof _crash.id);
  CUTIL_StrCopy(_crash.path, (folder + QLatin1Char('/') + id + QLatin1String(".dmp")).toUtf8().constData(),
                sizeof _crash.path);
  ssize_t n = readlink("/proc/self/exe", _crash.exe, sizeof _crash.exe - 1);
  _crash.exe[n > 0 ? n : 0] = 0;
  _crash.notifierArgv[0] = _crash.exe;
  _crash.notifierArgv[1] = const_cast<char*>(APP_CRASH_REPORT_OPTION);
  _crash.notifierArgv[2] = _crash.path;
  _crash.notifierArgv[3] = nullptr;
  _crash.notify = startNotifier && _notifierEnabled;
  _crash.reason = nullptr;

  // backtrace() loads its unwinder on first use, which allocates: do that now.
  void* warm[2];
  backtrace(warm, 2);

  stack_t ss;
  memset(&ss, 0, sizeof ss);
  ss.ss_sp = _altStack;
  ss.ss_size = sizeof _altStack;
  _crash.ownStack = sigaltstack(&ss, &_crash.previousStack) == 0;

  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = _SignalHandler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &sa, &_crash.previous[i]);
  _crash.previousTerminate = std::set_terminate(_TerminateHandler);
  _crash.installed = true;
}

void APP_UninstallCrashHandler() {
  if (!_crash.installed) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &_crash.previous[i], nullptr);
  std::set_terminate(_crash.previousTerminate);
  if (_crash.ownStack) sigaltstack(&_crash.previousStack, nullptr);
  _crash.installed = false;
}

void APP_EnableCrashNotifier(bool enabled) { _notifierEnabled = enabled; }

const char* APP_GetCrashDumpPath() { return _crash.path; }
