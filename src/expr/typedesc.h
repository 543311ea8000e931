// typedesc.h: type descriptors (base type, sizes, declarators, array
// dimensions and names of a C, C++ or Rust type) and the declaration parser
// that builds them from a type-name text. Descriptors of one text are parsed
// once per loaded program file and shared through a process-wide cache.
// Any thread; the cache takes its own lock.
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include "elf/parser/elf_api.h"
#include "foundation/types.h"

enum { TYPEDESC_MAX_DIMS = 10 };

/* Base type codes; the same numbers are the core's data-type query codes. */
enum TYPEDESC_BASE : U32 {
  TB_VOID = 0, TB_CHAR = 1, TB_UCHAR = 2, TB_SHORT = 3, TB_USHORT = 4, TB_INT = 5, TB_UINT = 6,
  TB_LONG = 7, TB_ULONG = 8, TB_LLONG = 9, TB_ULLONG = 10, TB_FLOAT = 11, TB_DOUBLE = 12,
  TB_LDOUBLE = 13, TB_BOOL = 14, TB_DATAPTR = 15, TB_ENUM = 16, TB_ISIZE32 = 17, TB_ISIZE64 = 18,
  TB_USIZE32 = 19, TB_USIZE64 = 20,
};

class CTypeDesc {
 public:
  U32 baseType = 0;         // base type code; 0 for structures, typedef names, void
  U64 size = 0;             // byte size of the type
  U32 coreInfo = 0;         // core's information value of the base type; not read here
  U8 isSigned = 0;          // the core reports the base type as signed
  U32 elfClass = 0;         // 1 32-bit, 2 64-bit, 0 unknown
  U64 arrayBytes = 0;       // elemSize x elemCount; 0 for non-arrays or a missing dimension
  U64 elemSize = 0;         // byte size of one array element
  U64 elemCount = 0;        // product of all dimensions
  U64 dimCount = 0;         // 0..10
  U64 dims[TYPEDESC_MAX_DIMS] = {};  // dimensions in text order
  ELF_SYM_HANDLE typeHandle = 0;     // debug-information handle of the type, 0 none
  QString storageClass;     // "static", "register", "auto", "extern", "mutable" or empty
  QStringList qualifiers;   // "const", "volatile", "restrict", "_Atomic" in text order
  QStringList declarators;  // "*", "&", "[" inner to outer: last is the outermost, the kind
  QString typeText;         // name without storage class, qualifiers, declarators
  QString bareName;         // typeText without "enum", "struct", "union", "class", "typedef"
  QString name;             // full normalised name

  CTypeDesc() = default;
  CTypeDesc(U32 elfClass, const QString& text, ELF_SYM_HANDLE typeHandle);
  CTypeDesc(U32 elfClass, U32 baseType);

  // Language is an ELF_SRC_LANG value (1 C, 2 C++, 4 assembler, 5 Rust).
  QString GetName(I32 language) const;
  static QString GetBaseTypeName(U32 code, I32 language);
  U32 GetTag() const;  // DWARF tag of the kind
  CTypeDesc GetTargetType() const;

  bool IsPointer() const;
  bool IsReference() const;
  bool IsArray() const;
  bool IsSinglePointer() const;
  bool IsScalar() const;
  bool IsIntegral() const;
  bool IsEnum() const;

  I32 ComputeSize() const;

  /* ---- declaration parser ---- */
  int Parse(const QString& text, ELF_SYM_HANDLE handle);
  static QString NormalizeTypeName(const QString& text);
  static QString StripDeclarators(const QString& text);
  static int ParseQualifiers(const QStringList& tokens, QStringList& out);
  static int ParseStorageClass(const QStringList& tokens, QString& out);
  static U32 BaseTypeFromCName(const QString& name);
  U32 BaseTypeFromRustName(const QString& name) const;
  // Token texts of a type text: runs of names (blanks inside kept, trimmed),
  // operator texts (two characters before one) and numbers; stops at the
  // first character that starts no token.
  static QStringList TokenizeTypeText(const QString& text);
};

Q_DECLARE_METATYPE(CTypeDesc)

// Empties the descriptor cache (the next look-up parses afresh).
void TYPEDESC_ClearCache();
