// es_run: runs one script file in a fresh context and prints its completion
// value, or the error; the cold cases of ecmascript_bench start it once per run,
// with --heap-policy under the heap policy the program sets at start-up.
#include "ecmascript/es.h"
#include "foundation/os/alloc.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--heap-policy") == 0) {
    SYS_MEM_SetHeapPolicy();
    argv++;
    argc--;
  }
  if (argc != 2) {
    fprintf(stderr, "usage: es_run [--heap-policy] <script file>\n");
    return 2;
  }
  // Read with stdio, as the duk command does: Qt's file engine would add
  // about a MiB to the floor the cold cases measure, none of it the engine's.
  FILE* file = fopen(argv[1], "rb");
  QByteArray bytes;
  char chunk[65536];
  size_t n = 0;
  while (file && (n = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, static_cast<qsizetype>(n));
  if (!file || ferror(file)) {
    fprintf(stderr, "es_run: cannot read %s\n", argv[1]);
    if (file) fclose(file);
    return 2;
  }
  fclose(file);
  QString text = QString::fromUtf8(bytes);
  ESContext* cx = ES_CreateContext();
  int rc = 0;
  try {
    ESCompletion r = cx->Evaluate(QString::fromLocal8Bit(argv[1]), text);
    printf("%s\n", cx->ToString(r.value).toUtf8().constData());
    rc = r.type == 0 ? 0 : 1;
  } catch (const ESFatalError& e) {
    fprintf(stderr, "es_run: %s\n", e.message.toUtf8().constData());
    rc = 1;
  }
  delete cx;
  return rc;
}
