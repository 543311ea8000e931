// log_capture.h: test helpers shared by several test executables: a Qt core
// application on demand and a capture of the log router's standard output.
#pragma once

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/app/appenv.h"
#include "foundation/app/log.h"

// Creates the Qt core application once, named after the test executable;
// the name must outlive the application, hence the static copy.
inline void TEST_EnsureCoreApp(const char* name) {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char arg0[64];
  snprintf(arg0, sizeof arg0, "%s", name);
  static char* argv[] = {arg0, nullptr};
  new QCoreApplication(argc, argv);
}

// Routes the log router's standard output into memory for one test and
// turns the debug option on, so every line with the stdout bit shows.
class TEST_LogCapture {
 public:
  TEST_LogCapture() {
    m_stream = open_memstream(&m_data, &m_size);
    m_oldDebug = APP_CmdLineOptions.debug;
    APP_CmdLineOptions.debug = true;
    LOG_SetStdout(m_stream);
  }
  ~TEST_LogCapture() {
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
