// sourcefile.cpp: the record of one source document: identity and code
// figures from the program information, decoding of the file's bytes and its
// line-end format.
#include "windows/code/sourcefile.h"

#include <QHash>

#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo.h"

CSourceFile::CSourceFile() = default;

CSourceFile::CSourceFile(const QString& p) {
  if (p.isEmpty()) return;
  exists = VxFile::FileExists(p);
  path = p;
  cleanPath = VxFile::CleanPath(p);
  const int no = ELF_GetFileNo(p);
  fileNo = no == -1 ? 0xFFFFFFFFu : static_cast<U32>(no);  // numbers are hashes: only -1 means none
  fileName = VxFile::GetFileName(p);
  aliasFileName = fileName;
  const QMap<QString, QString>& aliases = CFileFinder::Instance()->GetFileAliases();
  for (auto it = aliases.constBegin(); it != aliases.constEnd(); ++it) {
    if (it.value() == cleanPath || it.value() == p) {
      aliasFileName = VxFile::GetFileName(it.key());
      break;
    }
  }
  extension = VxFile::GetExtension(p).toLower();
  typeName = VxFile::GetFileTypeName(extension).toLower();
  if (no != -1) {
    const CAddrRange r = ELF_GetFileAddrRange(fileNo);
    codeStart = r.start;
    codeEnd = r.start + r.size < r.start ? ~0ull : r.start + r.size;
    instCount = ELF_GetFileInstCount(fileNo);
    const I64 lines = ELF_GetFileCodeLineCount(fileNo);
    codeLineCount = lines > 0 ? static_cast<U32>(lines) : 0;
    codeSize = ELF_GetFileCodeSize(fileNo);
  } else {
    codeStart = 0;
    codeEnd = 0;
  }
  cursor = QPoint(0, 0);
  noCode = codeStart >= codeEnd && !VxFile::IsHeaderFile(p);
}

