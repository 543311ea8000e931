// es_floor: does what es_run does around the engine (reads the script file
// with stdio, makes it a Qt string, prints a line) and runs no script: the
// cold cases time it as the floor of any program built on Qt Core, the
// dynamic loading of Qt Core's libraries and its start-up included.
#include <QByteArray>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: es_floor <script file>\n");
    return 2;
  }
  FILE* file = fopen(argv[1], "rb");
  QByteArray bytes;
  char chunk[65536];
  size_t n = 0;
  while (file && (n = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, static_cast<qsizetype>(n));
  if (!file || ferror(file)) {
    fprintf(stderr, "es_floor: cannot read %s\n", argv[1]);
    if (file) fclose(file);
    return 2;
  }
  fclose(file);
  const QString text = QString::fromUtf8(bytes);
  printf("%lld\n", static_cast<long long>(text.size()));
  return 0;
}
