// dasmasm.cpp: the export of the program's code as assembler source.
#include "windows/code/dasmexport.h"

int DASM_ExportAsm(const QString&, bool, QString* error) {
  if (error) *error = "disassembly export as assembly code is not built yet";
  return -1;
}
