// dataload_test_util.h: helpers of the data-file loader tests: the message
// catalogue and a Qt application on demand, a capture of the log router's
// standard output, temporary files and a byte map of memory blocks.
#pragma once

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include "common/log_capture.h"
#include "foundation/types.h"
#include "foundation/records.h"

int MSG_Init();   // the catalogue header clashes with the ELF reader's

inline void DATALOAD_Prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  TEST_EnsureCoreApp("proginfo_tests");
  MSG_Init();
}

// Everything the log router writes to standard output while it lives.
using DATALOAD_LogCapture = TEST_LogCapture;

inline QString DATALOAD_WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  QString path = dir.filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(bytes);
  f.close();
  return path;
}

// Byte by target address of the blocks' data (address = load address).
inline QMap<U64, U8> DATALOAD_ByteMap(const QMemBlocks& blocks) {
  QMap<U64, U8> map;
  for (const CMemBlock& b : blocks)
    for (int i = 0; i < b.data.size(); i++) map[b.address + (U64)i] = (U8)b.data[i];
  return map;
}
