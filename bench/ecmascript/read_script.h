// read_script.h: the script file read whole with stdio, as the duk command
// reads it (Qt's file engine would add about a MiB to the floor the cold
// cases measure, none of it the engine's); es_run and es_floor share it.
#pragma once

#include <QByteArray>

#include <cstdio>

// The file's bytes; false, with the reason on standard error under the
// program's name, where it cannot be read.
inline bool ReadScriptFile(const char* program, const char* path, QByteArray* bytes) {
  FILE* file = fopen(path, "rb");
  char chunk[65536];
  size_t n = 0;
  while (file && (n = fread(chunk, 1, sizeof chunk, file)) > 0) bytes->append(chunk, static_cast<qsizetype>(n));
  const bool read = file && !ferror(file);
  if (!read) fprintf(stderr, "%s: cannot read %s\n", program, path);
  if (file) fclose(file);
  return read;
}
