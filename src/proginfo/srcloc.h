// srcloc.h: CSrcLoc, a position in a source file of the program under debug
// (file number, line, column) with the status of the operation that made it.
#pragma once

#include <QMetaType>
#include <QString>
#include "foundation/types.h"

enum SRCLOC_ERRORS {
  SRCLOC_ERROR_NONE = 0,
  SRCLOC_ERROR_DESCRIPTOR = 1,    // "Not a valid source location descriptor"
  SRCLOC_ERROR_FILE = 2,          // "Invalid file number or not an ELF source file path"
  SRCLOC_ERROR_LINE = 3,          // "Invalid line number"
  SRCLOC_ERROR_ADDR_NO_LINE = 4,  // "Address without source line information"
  SRCLOC_ERROR_SYM_NO_LINE = 5    // "Symbol without source line information"
};

class CSrcLoc {
 public:
  U32 fileNo = 0;   // file number of the store; 0 and 0xFFFFFFFF: no file
  U32 line = 0;     // from 1; 0 none
  U32 column = 0;   // from 1; 0 none
  I32 status = 0;   // SRCLOC_ERRORS of the operation that produced it

  CSrcLoc() = default;
  CSrcLoc(U32 f, U32 l, U32 c = 0, I32 s = 0) : fileNo(f), line(l), column(c), status(s) {}

  bool IsValid() const { return line != 0 && fileNo - 1u < 0xFFFFFFFEu; }
  bool SameLine(const CSrcLoc& o) const { return fileNo == o.fileNo && line == o.line; }
  bool operator==(const CSrcLoc& o) const {
    return fileNo == o.fileNo && line == o.line && column == o.column && status == o.status;
  }
  bool operator!=(const CSrcLoc& o) const { return !(*this == o); }

  static CSrcLoc Parse(const QString& text, int& status);
  static CSrcLoc Resolve(const QString& text, bool evaluateExpression);
  QString ToNumberText() const;
  QString FormatWithFile(const QString& fileText) const;
  QString ToFileNameText() const;
  QString ToFilePathText() const;
  QString ToText() const;
  const QString& GetDocumentText(bool load) const;
  int GetTextOffset() const;
};

Q_DECLARE_METATYPE(CSrcLoc)
