// es_run: runs one script file in a fresh context and prints its completion
// value, or the error; the cold cases of ecmascript_bench start it once per run,
// with --heap-policy under the heap policy the program sets at start-up.
#include "ecmascript/es.h"
#include "foundation/os/alloc.h"
#include "read_script.h"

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
  QByteArray bytes;
  if (!ReadScriptFile("es_run", argv[1], &bytes)) return 2;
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
