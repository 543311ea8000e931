// symbol.h: CSymbol, the value object behind every variable, member,
// element, pointer target, enumerator, function and expression result: its
// name, type, size, bit field, data location, value bytes, cached texts and
// the tree of its children, built on first use. Symbols are copied by value
// (a copy is deep: every child is copied and re-parented) and registered as
// the metatype "CSymbol". Built symbols are kept in a process-wide cache,
// emptied when another program file is loaded.
// Not thread-safe: the cache and every symbol are used without a lock (the
// program information queries take their own).
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>

#include "elf/parser/elf_query.h"
#include "expr/exprtoken.h"
#include "expr/typedesc.h"
#include "foundation/types.h"

/* The rows of a tool tip: a title and label/value pairs. */
struct EXPR_TOOLTIP {
  QString title;
  QStringList labels;
  QStringList values;
};

class CSymbol {
 public:
  enum : U32 { ROOT_FLAG = 0x400 };

  U32 instanceId = 0;
  ELF_SYM_HANDLE handle = 0;
  QString name;              // display name; index text for elements and targets
  QString expression;        // cached full expression text; empty until asked
  bool allowNullTarget = false;
  U32 tag = 0;               // DWARF tag of the symbol
  U32 typeTag = 0;           // DWARF tag of the resolved type
  CTypeDesc type;
  U32 elfClass = 0;
  U64 size = 0;              // bytes; a bit field: its storage unit
  U64 bitSize = 0;           // bit-field width, 0 none
  U64 bitOffset = 0;         // lowest bit of a bit field in its unit
  I32 index = 0;             // index among the parent's children
  U32 memberCount = 0;
  U32 baseCount = 0;
  std::map<int, std::unique_ptr<CSymbol>> children;  // built so far; addresses stay put
  QList<CSymbol*> explicitParent;
  CSymbol* parent = nullptr;
  std::shared_ptr<CSymbol> heldParent;  // an adopted copy of the parent chain, shared by copies
  QByteArray value;          // little-endian bytes last read or set
  QByteArray constValue;     // constant bytes, used where value is empty
  QByteArray textValue;      // UTF-8 rendering of a character string
  QMap<I64, QString> enumNames;
  QVariant userFlags;
  ELF_SYM_LOC location;

  /* ---- construction, copying ---- */
  CSymbol();
  CSymbol(ELF_SYM_HANDLE h, U64 pc, int index, CSymbol* parent);
  CSymbol(const QString& name, const CTypeDesc& type, const ELF_SYM_LOC& loc);
  CSymbol(const CSymbol& other);
  CSymbol& operator=(const CSymbol& other);
  // Moves give the same symbol as a copy, without copying the texts and
  // children.
  CSymbol(CSymbol&& other) noexcept;
  CSymbol& operator=(CSymbol&& other) noexcept;
  ~CSymbol();

  bool IsValid() const;
  static CSymbol& GetEmptySymbol();
  static void ClearCache();
  static int CacheSize();
  int InitTypeInfo(ELF_SYM_HANDLE t, U32 typeTag);
  void SetName(const QString& name);
  void SetParent(CSymbol* symbol);
  void MarkAsRoot();
  // Makes a copy of the parent (and of its ancestors) this symbol's own
  // parent, so that it stays complete when the parent goes away.
  void AdoptParent(const CSymbol& parent, int depth = 0);
  bool IsRoot() const;

  /* ---- children, names, expressions ---- */
  CSymbol& GetChild(U32 index, bool flatten = true);
  CSymbol& GetMemberByName(const QString& name);
  CSymbol& FindByInstanceId(U64 id, int depth = 0);
  CSymbol* GetParent(bool ignoreRoot = false) const;
  const CSymbol* GetRoot() const;
  bool IsBehindPointer() const;
  QString GetName() const;
  U32 GetAnonymousNumber() const;
  QString GetExpression();
  QString GetFullExpression(int depth = 0) const;
  static QString GetArrayIndexText(const CTypeDesc& type, int index);
  static ELF_SYM_HANDLE FindSymbolHandleByName(const QString& name);

  /* ---- data location and values ---- */
  ELF_SYM_LOC GetDataLocation() const;
  ELF_SYM_LOC EvaluateLocationInFrame(int frameIndex) const;
  bool IsLocal() const;
  void SetDataLocation(const ELF_SYM_LOC& loc);
  QByteArray GetConstValueBytes() const;
  bool IsConstant() const;
  U64 GetAddress() const;
  U64 GetTargetAddress() const;
  I64 GetLocationOffset() const;
  QByteArray ReadValue() const;
  QByteArray ReadValueFromBlocks(U64 addr, U64 length, const EXPR_OPERAND& blocks) const;
  QByteArray ReadTargetString() const;
  bool SetValue(const QByteArray& bytes);
  void ClearValues();
  // The value as a number: a bit-field's own bits (the sign extended from
  // its width by GetValueI64 where its type is signed), an array's address.
  U64 GetValueU64(bool& ok) const;
  I64 GetValueI64(bool& ok) const;
  double GetValueDouble(bool& ok) const;

  /* ---- value texts ---- */
  U32 GetValueFormatType() const;
  bool HasDisplayValue() const;
  // A bit-field whose storage unit is wider than 8 bytes (its bits take
  // nine bytes of a packed structure): its value is read in two parts.
  bool IsWideBitField() const;
  // A local variable or parameter that the compiled code keeps nowhere at
  // its frame's address: no place there, or a place that cannot be
  // evaluated in the frame (a value on entry its caller does not tell).
  bool IsOptimizedOut() const;
  bool ShowsTextValue() const;
  void SetTextValue(const QByteArray& bytes);
  QString GetValueText(U32 format, bool prefix, bool appendText, bool grouped, bool resolve) const;
  QString GetEditValueText(U32 format) const;
  static QString GetAggregateValueText(CSymbol& symbol, U32 format, U32 limit);

  /* ---- location text, type name, tool tip, editing ---- */
  QString GetLocationText(bool grouped, bool prefix) const;
  QString GetTypeName(I32 language) const;
  void GetToolTip(QVariant& out, bool scope, EXPR_TOOLTIP* tip = nullptr);
  QByteArray ParseValueText(const QString& text, U32 format, bool& isText) const;
  QByteArray ParseFunctionPointerText(const QString& text) const;

 private:
  void _Reset();
  void _CopyFields(const CSymbol& other);
  void _PlaceBitField();
  CSymbol* _LocationParent() const;
  const CSymbol* _PlaceOwner() const;
  // The place of this symbol as the part at an offset of a place evaluated
  // in a frame (a composite's part computed there).
  ELF_SYM_LOC _PartAt(ELF_SYM_LOC place, I64 offset, int frameIndex) const;
  void _MakeBaseClassGroup(CSymbol& out, U32 k);
  void _MakeSiblingCopy(CSymbol& out, U32 i) const;
  void _MakeArrayElement(CSymbol& out, U32 i, bool row);
  void _MakePointerTarget(CSymbol& out, U32 i);
  QByteArray _Bytes() const;
  QByteArray _TextBytes() const;
  U64 _UnitBits(bool& ok) const;
  QByteArray _ReadWideUnit() const;
  U64 _FieldBits(bool& ok, bool isSigned) const;
};

Q_DECLARE_METATYPE(CSymbol)

// A bit-field's value from its storage unit read as the target's number:
// the field's bits at its lowest bit's place in the unit, the sign extended
// from its own top bit where it is signed. Every reader of a field's value
// comes here (the windows, watches, tool tips, expressions, sampling).
U64 EXPR_BitFieldValue(U64 unit, U64 bitOffset, U64 bitSize, bool isSigned);
// The unit with a field's bits replaced by a value's low bits, every other
// bit as it was (a write of the field).
U64 EXPR_BitFieldInsert(U64 unit, U64 bitOffset, U64 bitSize, U64 value);
// The same for a storage unit of 9 to 16 bytes (a field whose bits take nine
// bytes of a packed structure), the unit's number given as its low 8 bytes
// and the rest.
U64 EXPR_BitFieldValueWide(U64 lo, U64 hi, U64 bitOffset, U64 bitSize, bool isSigned);
void EXPR_BitFieldInsertWide(U64* lo, U64* hi, U64 bitOffset, U64 bitSize, U64 value);

// Whether a handle names a symbol inside a function (a local), remembered
// for the loaded program.
bool EXPR_IsLocalHandle(ELF_SYM_HANDLE handle);

// The tool tip the last GetToolTip filled (a headless record: the widgets
// draw it).
EXPR_TOOLTIP& EXPR_ToolTip();
