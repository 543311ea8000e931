// es_run: runs one script file in a fresh context and prints its completion
// value, or the error; the cold cases of ecmascript_bench start it once per run.
#include "ecmascript/es.h"

#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: es_run <script file>\n");
    return 2;
  }
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::ReadOnly)) {
    fprintf(stderr, "es_run: cannot read %s\n", argv[1]);
    return 2;
  }
  QString text = QString::fromUtf8(file.readAll());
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
