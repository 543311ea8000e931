// qemu_peer.h: QEMU with its GDB stub on a free loopback port as the real
// peer of the GDB client tests, the fake register context the client's
// services take in tests, and helpers that ask the cross tools and
// gdb-multiarch (always on a twin QEMU instance) for reference values.
#pragma once

#include <sys/types.h>

#include <map>
#include <utility>
#include <string>
#include <vector>

#include "common/services_guard.h"
#include "device/gdb/gdbsession.h"
#include "foundation/types.h"

enum class Arch { Arm, Rv32 };

class QemuPeer {
public:
  // Starts QEMU for the ELF; `halted` adds -S. Returns false when QEMU is
  // missing or does not start.
  bool Start(Arch arch, const std::string& elf, bool halted = true);
  void Stop();  // by PID
  ~QemuPeer() { Stop(); }
  int Port() const { return port_; }

private:
  pid_t pid_ = -1;
  int port_ = -1;
};

bool HaveTool(const char* name);
std::string FirmwarePath(const char* name);  // <build>/firmware/<name>

// Installs the fake context for an architecture (register names as QEMU
// names them, numbered as the core plug-ins do) and restores the table
// before at the end.
struct FakeContext {
  explicit FakeContext(Arch arch);
  ~FakeContext();
  TEST_ServicesGuard<GDB_SERVICES> m_services;
};
I32 FakePcIndex(Arch arch);

// Points the client at the port and connects, retrying while QEMU starts
// listening. Returns the connect result (null on success).
const char* ConnectTo(int port);

// Symbol address from the ELF (nm); 0 when absent.
U64 SymbolAddress(const std::string& elf, const char* symbol);
// The loadable bytes of an ELF file (PT_LOAD segments with file bytes, by
// physical address); empty when the file is no little-endian ELF.
std::vector<std::pair<U64, std::string>> LoadableSegments(const std::string& elf);
std::string ReadFileBytes(const std::string& path);

// Runs gdb-multiarch on a twin QEMU with the body after "target remote";
// returns its output lines.
std::vector<std::string> GdbOnTwin(Arch arch, const std::string& elf, const std::string& body);
