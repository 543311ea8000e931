// GDB client figures against QEMU's GDB stub (Cortex-M3, lm3s6965evb): a
// 64 KB read and a 32 KB write through the client, beside a bare loop of
// the same m/M packets on a raw socket and gdb-multiarch's dump and restore
// (each on a QEMU instance of its own), and the CPU time of a thread that
// polls a running target every 10 ms.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/qemu_gdb.h"
#include "device/gdb/gdbbackend.h"
#include "device/gdb/gdbmem.h"
#include "device/gdb/gdbrun.h"
#include "device/gdb/gdbsession.h"

namespace {

// Compares memory transfers through the GDB client with the same work done by bare packets and by
// gdb itself, and measures what polling a running target costs. Each benchmark starts a QEMU of
// its own, which the Qemu object ends when it leaves scope. The client and raw socket retry until
// the stub accepts them; the gdb runs wait a fixed time, then take their figure from timestamps
// printed by a script.
const U64 kRam = 0x20000000;
const std::string kElf = std::string(ZELTA_FIRMWARE_DIR) + "/demo_cm3_O0_dw5.elf";

struct Qemu {
  pid_t pid = -1;
  int port = -1;
  bool Start() {
    pid = testcommon::SpawnQemuStub({"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor", "none",
                                     "-serial", "none", "-nodefaults", "-kernel", kElf},
                                    &port);
    return pid > 0;
  }
  ~Qemu() {
    // The guard matters: kill with -1 would signal every process the user may signal. waitpid
    // reaps the child, so that no zombie is left behind for each benchmark.
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

I32 _Pc() { return 15; }
// The client's register lookup, reduced to the one name these benchmarks support: pc is register
// 15 and takes one index. Other names return -1 and leave the outputs untouched.
int _Find(const char* name, I32* id, I32* count, I32 idx[8]) {
  if (strcmp(name, "pc") != 0) return -1;
  *id = 15;
  *count = 1;
  idx[0] = 15;
  return 0;
}
const GDB_SERVICES kServices = {_Find, _Pc, nullptr, nullptr};

bool _Connect(int port) {
  GDB_SetServices(&kServices);
  GDB_SetServerAddress(("127.0.0.1:" + std::to_string(port)).c_str());
  // QEMU may not be listening yet when the process exists. 200 attempts with 50 ms between them
  // give it about 10 seconds, and a failed attempt is disconnected before the next one.
  for (int i = 0; i < 200; i++) {
    if (!GDB_Connect()) return true;
    GDB_Disconnect();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// --- the client -------------------------------------------------------------------

void BM_ClientRead64K(benchmark::State& state) {
  Qemu q;
  if (!q.Start() || !_Connect(q.port)) {
    state.SkipWithError("QEMU not reachable");
    return;
  }
  std::vector<U8> buf(65536);
  for (auto _ : state) {
    if (GDB_ReadMemory(kRam, 1, 65536, buf.data(), nullptr) != 65536) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed((int64_t)state.iterations() * 65536);
  // Disconnects while QEMU still runs; q is destroyed only on leaving the function.
  GDB_Disconnect();
}
BENCHMARK(BM_ClientRead64K)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClientWrite32K(benchmark::State& state) {
  Qemu q;
  if (!q.Start() || !_Connect(q.port)) {
    state.SkipWithError("QEMU not reachable");
    return;
  }
  std::vector<U8> buf(32768, 0x5a);
  for (auto _ : state) {
    if (GDB_WriteMemory(kRam, 1, 32768, buf.data()) != 32768) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed((int64_t)state.iterations() * 32768);
  GDB_Disconnect();
}
BENCHMARK(BM_ClientWrite32K)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- bare packets on a raw socket ----------------------------------------------------

struct Raw {
  int s = -1;
  // Bytes received but not yet consumed. What follows a complete packet stays here for the next
  // Reply.
  std::string in;
  bool Open(int port) {
    for (int i = 0; i < 200 && s < 0; i++) {
      // A fresh socket for each attempt, since one whose connect failed is closed. The loop ends
      // as soon as s holds a connected socket.
      s = socket(AF_INET, SOCK_STREAM, 0);
      int one = 1;
      // Commands and acknowledgements are tiny, and Nagle's algorithm could hold them back until
      // earlier data is acknowledged, which would distort the packet timing.
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons((U16)port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(s, (sockaddr*)&a, sizeof a) != 0) {
        close(s);
        s = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    return s >= 0;
  }
  ~Raw() {
    if (s >= 0) close(s);
  }
  // Frames a payload as $payload#cs, where cs is the byte sum modulo 256 in two hex digits: "m0,4"
  // sums to 0xfd and goes out as "$m0,4#fd". Nothing is escaped, so the payload must not contain
  // '$', '#' or '}'.
  void Send(const std::string& payload) {
    unsigned sum = 0;
    for (unsigned char c : payload) sum += c;
    char cs[4];
    snprintf(cs, sizeof cs, "%02x", sum & 0xff);
    std::string f = "$" + payload + "#" + cs;
    send(s, f.data(), f.size(), MSG_NOSIGNAL);
  }
  // Waits for '+' and one packet, acknowledges it; returns its payload.
  std::string Reply() {
    for (;;) {
      size_t d = in.find('$');
      size_t h = d == std::string::npos ? d : in.find('#', d);
      // Both checksum digits must have arrived as well. For "+$OK#9a" the '#' is at 4 and the size
      // is 7, so the packet is complete: "OK" is returned and all 7 bytes are removed, the '+'
      // included.
      if (h != std::string::npos && h + 2 < in.size()) {
        std::string p = in.substr(d + 1, h - d - 1);
        in.erase(0, h + 3);
        send(s, "+", 1, MSG_NOSIGNAL);
        return p;
      }
      char buf[65536];
      ssize_t r = recv(s, buf, sizeof buf, 0);
      // A closed connection or an error gives an empty string, the same as a packet without
      // payload.
      if (r <= 0) return "";
      in.append(buf, (size_t)r);
    }
  }
};

void BM_RawPacketRead64K(benchmark::State& state) {
  Qemu q;
  Raw r;
  if (!q.Start() || !r.Open(q.port)) {
    state.SkipWithError("QEMU not reachable");
    return;
  }
  char cmd[64];
  for (auto _ : state) {
    // 2,045 bytes per packet make 4,090 hex digits in a reply. 64 KiB takes 33 packets: 32 full
    // ones and a last one of 96 bytes.
    for (U64 off = 0; off < 65536; off += 0x7fd) {
      U64 n = std::min<U64>(0x7fd, 65536 - off);
      snprintf(cmd, sizeof cmd, "m%llx,%llx", (unsigned long long)(kRam + off), (unsigned long long)n);
      r.Send(cmd);
      benchmark::DoNotOptimize(r.Reply());
    }
  }
}
BENCHMARK(BM_RawPacketRead64K)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawPacketWrite32K(benchmark::State& state) {
  Qemu q;
  Raw r;
  if (!q.Start() || !r.Open(q.port)) {
    state.SkipWithError("QEMU not reachable");
    return;
  }
  // Digits for the largest packet, prepared outside the timed loop. Each packet takes two digits
  // per byte from it, so the target receives bytes of 0xaa; 32 KiB takes 16 full packets and one
  // of 320 bytes.
  const std::string hex(2 * 2028, 'a');
  for (auto _ : state) {
    for (U64 off = 0; off < 32768; off += 2028) {
      U64 n = std::min<U64>(2028, 32768 - off);
      char head[64];
      snprintf(head, sizeof head, "M%llx,%llx:", (unsigned long long)(kRam + off), (unsigned long long)n);
      r.Send(head + hex.substr(0, 2 * n));
      benchmark::DoNotOptimize(r.Reply());
    }
  }
}
BENCHMARK(BM_RawPacketWrite32K)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- gdb-multiarch -------------------------------------------------------------------------

// Milliseconds per command, timed inside gdb between two shell clocks over
// 20 repetitions; -1 when gdb is missing or gives no figure.
double _GdbPerCommand(const std::string& command) {
  if (system("command -v gdb-multiarch >/dev/null 2>&1") != 0) return -1;
  Qemu q;
  if (!q.Start()) return -1;
  // The script connects without a retry loop of its own, so the stub gets half a second to start
  // listening.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  char tmpl[] = "/tmp/zelta_gdb_bench_XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) return -1;
  std::string script = "set pagination off\nset confirm off\ntarget remote 127.0.0.1:" + std::to_string(q.port) +
                       "\nshell date +%s%N\n";
  // Twenty repetitions between two clocks spread the cost of starting the second date command.
  // Starting gdb, loading the program and connecting come before the first clock.
  for (int i = 0; i < 20; i++) script += command + "\n";
  script += "shell date +%s%N\nkill\n";
  if (write(fd, script.data(), script.size()) != (ssize_t)script.size()) return -1;
  close(fd);
  std::string cmd = "timeout 120 gdb-multiarch -nx -batch -x " + std::string(tmpl) + " " + kElf + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::vector<long long> stamps;
  char line[512];
  while (p && fgets(line, sizeof line, p)) {
    char* end = nullptr;
    long long v = strtoll(line, &end, 10);
    // Keeps only lines that begin with a number above 10^18, the size of a present-day time in
    // nanoseconds; gdb's other output is dropped.
    if (end != line && v > 1000000000000000000LL) stamps.push_back(v);
  }
  if (p) pclose(p);
  remove(tmpl);
  // An error in a command ends a gdb script, so the second stamp is then missing and no figure is
  // given. With both, a difference of 400,000,000 ns is 400 ms, or 20 ms per command.
  if (stamps.size() != 2) return -1;
  return (double)(stamps[1] - stamps[0]) / 1e6 / 20.0;
}

void BM_GdbDumpBinary64K(benchmark::State& state) {
  double ms = _GdbPerCommand("dump binary memory /tmp/zelta_gdb_bench.bin 0x20000000 0x20010000");
  // The measuring is already done; the single iteration only hands the figure over, converted from
  // milliseconds to seconds.
  for (auto _ : state) state.SetIterationTime(ms / 1000.0);
  state.counters["ms_per_dump"] = ms;
  remove("/tmp/zelta_gdb_bench.bin");
}
BENCHMARK(BM_GdbDumpBinary64K)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GdbRestore32K(benchmark::State& state) {
  {
    // The file has to be complete before gdb starts, since restore reads it. It holds the same 32
    // KiB of 0x5a that the client benchmark writes.
    std::vector<char> data(32768, 0x5a);
    FILE* f = fopen("/tmp/zelta_gdb_bench32.bin", "wb");
    if (f) {
      fwrite(data.data(), 1, data.size(), f);
      fclose(f);
    }
  }
  double ms = _GdbPerCommand("restore /tmp/zelta_gdb_bench32.bin binary 0x20000000");
  for (auto _ : state) state.SetIterationTime(ms / 1000.0);
  state.counters["ms_per_restore"] = ms;
  remove("/tmp/zelta_gdb_bench32.bin");
}
BENCHMARK(BM_GdbRestore32K)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- polling a running target ----------------------------------------------------------

void BM_PollRunningEvery10ms(benchmark::State& state) {
  Qemu q;
  if (!q.Start() || !_Connect(q.port)) {
    state.SkipWithError("QEMU not reachable");
    return;
  }
  // QEMU was started with -S, which holds the processor stopped, so it must be resumed before
  // there is a running target to poll.
  GDB_Resume();
  double percent = 0;
  for (auto _ : state) {
    timespec c0, c1;
    auto t0 = std::chrono::steady_clock::now();
    // The CPU clock of this thread alone: sleeping adds next to nothing, and work done on another
    // thread is not included.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
    int polls = 0;
    // Two seconds with at least 10 ms of sleep per round allow about 200 polls at most.
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(2)) {
      if (GDB_PollHalted() != 0) state.SkipWithError("target stopped");
      polls++;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
    // The nanosecond part may be negative and still sums correctly: from 1.9 s to 2.1 s is 1 - 0.8
    // = 0.2 s.
    double cpu = (double)(c1.tv_sec - c0.tv_sec) + (double)(c1.tv_nsec - c0.tv_nsec) / 1e9;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    percent = 100.0 * cpu / wall;
    state.counters["polls"] = polls;
  }
  state.counters["cpu_percent"] = percent;
  // Halted again before the connection is dropped, undoing the resume above.
  GDB_Halt();
  GDB_Disconnect();
}
BENCHMARK(BM_PollRunningEvery10ms)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
