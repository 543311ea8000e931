// es_floor: does what es_run does around the engine (reads the script file
// with stdio, makes it a Qt string, prints a line) and runs no script: the
// cold cases time it as the floor of any program built on Qt Core, the
// dynamic loading of Qt Core's libraries and its start-up included.
#include <QByteArray>
#include <QString>

#include "read_script.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: es_floor <script file>\n");
    return 2;
  }
  QByteArray bytes;
  if (!ReadScriptFile("es_floor", argv[1], &bytes)) return 2;
  const QString text = QString::fromUtf8(bytes);
  printf("%lld\n", static_cast<long long>(text.size()));
  return 0;
}
