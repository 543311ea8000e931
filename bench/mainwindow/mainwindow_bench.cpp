// mainwindow_bench.cpp: how long the program takes from its start to a
// usable main window on the demo project (its load over: the project's
// AfterProjectLoad has run and a command is answered with the program
// loaded), and from File.Exit over the automation socket to its end, beside
// gdb-multiarch reading the same program ("info line main"), the second
// start (the first one's user file restored) beside the same peer; the
// large program's project load beside gdb-multiarch -readnow.
// ZELTA_BENCH_PROGRAM names another build of the program to time (an
// earlier one, for a before and after in one run).
#include <benchmark/benchmark.h>

#include "common/bench_quick.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <vector>

namespace {

const QString kElf = QStringLiteral(ZELTA_FIRMWARE_DIR "/demo_cm3_O0_dw5.elf");
const QString kProject = QStringLiteral(ZELTA_FIRMWARE_DIR "/demo.vxdebug");
const int kWaitMs = 60000;

// Reads the child's standard output until a line matches; the text read.
bool WaitForOutput(QProcess& p, QString& text, const QRegularExpression& re) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < kWaitMs) {
    if (re.match(text).hasMatch()) return true;
    if (p.state() == QProcess::NotRunning) return false;
    p.waitForReadyRead(50);
    text += QString::fromUtf8(p.readAllStandardOutput());
  }
  return false;
}

// Reads one answer line from the automation socket; empty on a time-out.
QByteArray ReadAnswer(QTcpSocket& socket) {
  QElapsedTimer t;
  t.start();
  while (!socket.canReadLine() && t.elapsed() < kWaitMs) socket.waitForReadyRead(100);
  return socket.readLine();
}

const char kUsableMarker[] = "bench-project-usable";

// A copy of a project in the home folder, its program replaced when one is
// given, that logs a marker once its load is over: every client of the
// automation server gets the console's text. An answer alone can come from
// within the load (the load lets events run before the windows fill).
QString CopyProject(const QTemporaryDir& home, const QString& program, QString& error) {
  QFile in(kProject);
  if (!in.open(QIODevice::ReadOnly)) {
    error = "no demo project";
    return QString();
  }
  QString text = QString::fromUtf8(in.readAll());
  if (!program.isEmpty())
    text.replace(QRegularExpression(QStringLiteral("File\\.Open \\(\"[^\"]*\"\\)")),
                 QStringLiteral("File.Open (\"%1\")").arg(program));
  text += QStringLiteral("\r\nvoid AfterProjectLoad (void) {\r\n  Util.Log (\"%1\");\r\n}\r\n").arg(kUsableMarker);
  const QString project = home.path() + QStringLiteral("/bench.vxdebug");
  QFile out(project);
  if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0) {
    error = "no project copy";
    return QString();
  }
  return project;
}

QString ProgramPath() {
  const QString other = qEnvironmentVariable("ZELTA_BENCH_PROGRAM");
  return other.isEmpty() ? QStringLiteral(ZELTA_BIN_DIR "/zelta") : other;
}

// Starts the program on a project copy (CopyProject) in a home folder of its
// own and waits until the load is over (the marker) and then a command is
// answered with the project's program loaded (the entry function known).
// Empty on success, else why not (the program is killed).
QString StartUntilUsable(const QString& project, const QTemporaryDir& home, QProcess& p, QTcpSocket& socket,
                         QElapsedTimer& t) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", home.path() + "/config");
  env.insert("XDG_DATA_HOME", home.path() + "/data");
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  t.start();
  p.start(ProgramPath(), {project, "-debug", "-port", "0"});
  QString out;
  const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
  const bool listens = WaitForOutput(p, out, listening);
  if (listens) socket.connectToHost("127.0.0.1", listening.match(out).captured(1).toUShort());
  QString error;
  if (!listens || !socket.waitForConnected(kWaitMs)) {
    error = "no automation server: " + out.right(500);
  } else {
    // The marker is matched without letter case: the log starts a line with
    // a capital.
    bool loaded = false;
    while (!loaded && t.elapsed() < kWaitMs && p.state() == QProcess::Running)
      loaded = ReadAnswer(socket).toLower().contains(kUsableMarker);
    bool usable = false;
    while (!usable && t.elapsed() < kWaitMs && p.state() == QProcess::Running) {
      socket.write("Elf.GetEntryFuncPC ()\n");
      socket.flush();
      const QByteArray answer = ReadAnswer(socket);
      usable = answer.contains("returns 0x") && !answer.contains("returns 0x0\r") && !answer.contains("returns 0x0\n");
    }
    if (!loaded) error = "the project's load never ended";
    else if (!usable) error = "the project's program was never loaded";
  }
  if (!error.isEmpty()) {
    p.kill();
    p.waitForFinished();
  }
  return error;
}

// A program started on a project until usable: its process, its automation
// client and the clock started with it; the reason it did not get there.
struct STARTED {
  QProcess p;
  QTcpSocket socket;
  QElapsedTimer t;
  QString error;
  bool Start(const QString& project, const QTemporaryDir& home) {
    error = StartUntilUsable(project, home, p, socket, t);
    return error.isEmpty();
  }
  double Seconds() const { return t.nsecsElapsed() / 1e9; }
};

// Asks a started program to end over its socket and waits until it has;
// false, the process killed, when it did not end cleanly.
bool ExitCleanly(QProcess& p, QTcpSocket& socket) {
  socket.write("File.Exit\n");
  socket.flush();
  if (p.waitForFinished(kWaitMs) && p.exitCode() == 0) return true;
  p.kill();
  p.waitForFinished();
  return false;
}

// Start: from the process start until a command is answered with the
// project's program loaded (the entry function known); quit: File.Exit
// until the process ended.
void BM_StartAndQuit(benchmark::State& state) {
  const bool quit = state.range(0) != 0;
  for (auto _ : state) {
    QTemporaryDir home;
    QString error;
    const QString project = CopyProject(home, QString(), error);
    if (project.isEmpty()) return state.SkipWithError(error.toUtf8().constData());
    STARTED run;
    if (!run.Start(project, home)) return state.SkipWithError(run.error.toUtf8().constData());
    const double started = run.Seconds();
    run.t.restart();
    const bool ended = ExitCleanly(run.p, run.socket);
    const double stopped = run.Seconds();
    if (!ended) return state.SkipWithError("zelta did not end cleanly after File.Exit");
    state.SetIterationTime(quit ? stopped : started);
  }
}
BENCHMARK(BM_StartAndQuit)->Arg(0)->Arg(1)->ArgName("quit")->UseManualTime()->Iterations(benchquick::Iterations(5))->Unit(benchmark::kMillisecond);

// The second start of a project: the first session's exit wrote the
// project's user file (its windows and their places), which the second
// start restores before the program fills the windows. From the process
// start until usable, as in BM_StartAndQuit; the first session is not
// timed.
void BM_SecondStartUsable(benchmark::State& state) {
  for (auto _ : state) {
    QTemporaryDir home;
    QString error;
    const QString project = CopyProject(home, QString(), error);
    if (project.isEmpty()) return state.SkipWithError(error.toUtf8().constData());
    {
      STARTED first;
      if (!first.Start(project, home)) return state.SkipWithError(first.error.toUtf8().constData());
      if (!ExitCleanly(first.p, first.socket) || !QFile::exists(project + QStringLiteral(".user")))
        return state.SkipWithError("the first session left no user file");
    }
    STARTED run;
    if (!run.Start(project, home)) return state.SkipWithError(run.error.toUtf8().constData());
    const double seconds = run.Seconds();
    run.p.kill();
    run.p.waitForFinished();
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_SecondStartUsable)->UseManualTime()->Iterations(benchquick::Iterations(5))->Unit(benchmark::kMillisecond);

// The large programs opened by a copy of the demo project: from the process
// start until a command is answered with the program loaded, and the peak
// memory; beside gdb-multiarch reading all of its symbols (-readnow).
// Argument 0: 20,000 functions in 250 units; 1, 4, 9, 16: every function in
// one unit, a program file of about that many MB.
const QString kLargeElf = QStringLiteral(ZELTA_LARGE_ELF);

QString LargeElf(int64_t shape) {
  if (shape == 0) return kLargeElf;
  return QStringLiteral(ZELTA_ONE_UNIT_DIR "/one%1mb/one%1mb.elf").arg(shape);
}

// The 250-unit program and the 1 MB one-unit program are built with the
// benchmarks; the larger one-unit programs only by elf_one_unit_fixture,
// and the quick run leaves them out.
void LargeShapes(benchmark::internal::Benchmark* b) {
  b->ArgName("one_unit_mb");
  for (int64_t shape : {0, 1}) b->Arg(shape);
  if (benchquick::On()) return;
  for (int64_t shape : {4, 9, 16}) {
    if (QFile::exists(LargeElf(shape)))
      b->Arg(shape);
    else
      fprintf(stderr, "mainwindow_bench: no %d MB one-unit program (build elf_one_unit_fixture)\n", int(shape));
  }
}

const char* MissingLargeElf(int64_t shape) {
  return shape == 0 ? "no large program (build elf_open_fixture)" : "no one-unit program (build elf_one_unit_fixture)";
}

// Peak resident KiB of a child that has not been reaped yet.
double PeakKiB(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble();
  return 0;
}

// The peak once the work that goes on after usable (the background analysis
// of the program's code) is over: the peak is sampled until it has not
// grown for half a second, at most ten seconds. gdb's peak is the one at the
// end of its work, so this is the figure that compares with it.
double SettledPeakKiB(qint64 pid) {
  QElapsedTimer total, still;
  total.start();
  still.start();
  double peak = PeakKiB(pid);
  while (still.elapsed() < 500 && total.elapsed() < 10000) {
    QThread::msleep(20);
    const double now = PeakKiB(pid);
    if (now > peak) {
      peak = now;
      still.restart();
    }
  }
  return peak;
}

// gdb-multiarch reading all of a program's symbols and answering "info line
// main".
QStringList GdbReadnowArgs(const QString& elf) { return {"-nx", "-batch", "-readnow", "-ex", "info line main", elf}; }

// gdb on a program until it has answered and exited: its wall seconds, or a
// negative figure when it failed.
double GdbReadnowSeconds(const QString& elf) {
  QProcess p;
  QElapsedTimer t;
  t.start();
  p.start("gdb-multiarch", GdbReadnowArgs(elf));
  if (!p.waitForFinished(kWaitMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -1;
  return t.nsecsElapsed() / 1e9;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each iteration is a pair: the project until usable and gdb-multiarch
// -readnow on the same program, so that the ratio is taken on the machine
// as it was for both (its speed drifts over a run). gdb_ms and ratio are the
// medians over the pairs.
void BM_LargeProgramProjectUsable(benchmark::State& state) {
  const QString elf = LargeElf(state.range(0));
  if (!QFile::exists(elf)) return state.SkipWithError(MissingLargeElf(state.range(0)));
  double peak = 0, settled = 0;
  std::vector<double> gdbSeconds, ratios;
  bool gdbFirst = false;
  for (auto _ : state) {
    // The order within a pair alternates: what one run leaves behind (the
    // other's exit, the caches) weighs on both sides alike.
    gdbFirst = !gdbFirst;
    const double gdbBefore = gdbFirst ? GdbReadnowSeconds(elf) : 0;
    QTemporaryDir home;
    QString error;
    const QString project = CopyProject(home, elf, error);
    if (project.isEmpty()) return state.SkipWithError(error.toUtf8().constData());
    STARTED run;
    if (!run.Start(project, home)) return state.SkipWithError(run.error.toUtf8().constData());
    const double seconds = run.Seconds();
    peak = std::max(peak, PeakKiB(run.p.processId()));
    settled = std::max(settled, SettledPeakKiB(run.p.processId()));
    run.p.kill();
    run.p.waitForFinished();
    state.SetIterationTime(seconds);
    const double gdb = gdbFirst ? gdbBefore : GdbReadnowSeconds(elf);
    if (gdb <= 0) return state.SkipWithError("gdb-multiarch failed");
    gdbSeconds.push_back(gdb);
    ratios.push_back(seconds / gdb);
  }
  state.counters["peak_MiB"] = peak / 1024.0;
  state.counters["settled_peak_MiB"] = settled / 1024.0;
  state.counters["gdb_ms"] = Median(gdbSeconds) * 1e3;
  state.counters["ratio"] = Median(ratios);
}
BENCHMARK(BM_LargeProgramProjectUsable)->Apply(LargeShapes)->UseManualTime()->Iterations(benchquick::Iterations(6))->Unit(benchmark::kMillisecond);

// gdb's peak, read by gdb itself at the end of its work in one more run (not
// timed): its high-water mark, which sampling from outside misses for a run
// that ends within a sample or two, as the 1 MB program's does. The shell
// command's parent is gdb.
double GdbOwnPeakKiB(const QString& elf) {
  QStringList args = GdbReadnowArgs(elf);
  args.insert(args.size() - 1, "-ex");
  args.insert(args.size() - 1, "shell grep VmHWM /proc/$PPID/status");
  QProcess p;
  p.start("gdb-multiarch", args);
  if (!p.waitForFinished(kWaitMs) || p.exitCode() != 0) return 0;
  const QRegularExpressionMatch m =
      QRegularExpression("VmHWM:\\s*(\\d+)").match(QString::fromUtf8(p.readAllStandardOutput()));
  return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

void BM_GdbReadnowLargeProgram(benchmark::State& state) {
  const QString elf = LargeElf(state.range(0));
  if (!QFile::exists(elf)) return state.SkipWithError(MissingLargeElf(state.range(0)));
  for (auto _ : state) {
    const double seconds = GdbReadnowSeconds(elf);
    if (seconds <= 0) return state.SkipWithError("gdb-multiarch failed");
    state.SetIterationTime(seconds);
  }
  state.counters["peak_MiB"] = GdbOwnPeakKiB(elf) / 1024.0;
}
BENCHMARK(BM_GdbReadnowLargeProgram)->Apply(LargeShapes)->UseManualTime()->Iterations(benchquick::Iterations(3))->Unit(benchmark::kMillisecond);

void BM_GdbInfoLineMain(benchmark::State& state) {
  for (auto _ : state) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start("gdb-multiarch", {"-nx", "-batch", "-ex", "info line main", kElf});
    if (!p.waitForFinished(kWaitMs) || p.exitCode() != 0) {
      state.SkipWithError("gdb-multiarch did not run");
      return;
    }
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
  }
}
BENCHMARK(BM_GdbInfoLineMain)->UseManualTime()->Iterations(benchquick::Iterations(5))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
