// dataload_test_util.h: helpers of the data-file loader tests: the message
// catalogue and a Qt application on demand, a capture of the log router's
// standard output, temporary files and a byte map of memory blocks.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/app/appenv.h"
#include "foundation/app/log.h"
#include "foundation/types.h"

int MSG_Init();   // the catalogue header clashes with the ELF reader's

inline void DATALOAD_Prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char arg0[] = "proginfo_tests";
    static char* argv[] = {arg0, nullptr};
    new QCoreApplication(argc, argv);
  }
  MSG_Init();
}

// Everything the log router writes to standard output while it lives.
class DATALOAD_LogCapture {
 public:
  DATALOAD_LogCapture() {
    m_stream = open_memstream(&m_data, &m_size);
    m_oldDebug = APP_CmdLineOptions.debug;
    APP_CmdLineOptions.debug = true;
    LOG_SetStdout(m_stream);
  }
  ~DATALOAD_LogCapture() {
    LOG_SetStdout(nullptr);
    APP_CmdLineOptions.debug = m_oldDebug;
    fclose(m_stream);
    free(m_data);
  }
  std::string Text() {
    fflush(m_stream);
    return std::string(m_data ? m_data : "", m_size);
  }
  int Count(const std::string& needle) {
    std::string t = Text();
    int n = 0;
    for (size_t p = t.find(needle); p != std::string::npos; p = t.find(needle, p + 1)) ++n;
    return n;
  }

 private:
  FILE* m_stream = nullptr;
  char* m_data = nullptr;
  size_t m_size = 0;
  bool m_oldDebug = false;
};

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
