// trace_testutil.h: helpers of the data-store tests: snapshot streams in a
// temporary folder, raw section bytes, and the services guard.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/services_guard.h"
#include "common/shell.h"
#include "foundation/compress/lzf.h"
#include "trace/services.h"

namespace tracetest {

typedef std::vector<U8> Bytes;

// Installs a fake of the stores' services for one test.
class ServicesGuard : public TEST_ServicesGuard<TRACE_SERVICES> {
 public:
  explicit ServicesGuard(const TRACE_SERVICES* fake)
      : TEST_ServicesGuard<TRACE_SERVICES>(TRACE_SetServices, TRACE_GetServices, *fake) {}
};

inline std::string TempDir() {
  std::string d = std::string(ZELTA_BINARY_DIR) + "/tests/trace_tmp_" + std::to_string(getpid());
  testcommon::Shell("mkdir -p '" + d + "'");
  return d;
}

// Writes a stream through fn; false when the stream did not open or close.
inline bool WriteStream(const std::string& path, const std::function<void(SYS_FILE_HANDLE)>& fn) {
  SYS_FILE_HANDLE h = LZF_Open(path.c_str(), LZF_OPEN_WRITE);
  if (h == LZF_NO_HANDLE) return false;
  fn(h);
  return LZF_Close(h) == 0;
}

inline bool WriteRaw(const std::string& path, const Bytes& bytes) {
  return WriteStream(path, [&](SYS_FILE_HANDLE h) {
    if (!bytes.empty()) LZF_Write(h, bytes.data(), bytes.size());
  });
}

// Runs fn on a read stream of the file; fn's result, or -100 when the file
// did not open.
inline int ReadStream(const std::string& path, const std::function<int(SYS_FILE_HANDLE)>& fn) {
  SYS_FILE_HANDLE h = LZF_Open(path.c_str(), LZF_OPEN_READ);
  if (h == LZF_NO_HANDLE) return -100;
  int r = fn(h);
  LZF_Close(h);
  return r;
}

// The uncompressed bytes of a stream file, decoded by the external tool.
inline Bytes Decode(const std::string& path) {
  std::string out = testcommon::Shell("xz --format=lzma -dc '" + path + "' 2>/dev/null");
  return Bytes(out.begin(), out.end());
}

template <typename T>
T Get(const Bytes& b, size_t at) {
  T v{};
  if (at + sizeof(T) <= b.size()) memcpy(&v, b.data() + at, sizeof(T));
  return v;
}

template <typename T>
void Put(Bytes& b, size_t at, T v) {
  if (at + sizeof(T) <= b.size()) memcpy(b.data() + at, &v, sizeof(T));
}

}  // namespace tracetest
