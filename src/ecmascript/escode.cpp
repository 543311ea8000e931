// escode.cpp: code units (growth, copies) and the one-instruction lister used
// for diagnosis and by the virtual machine when it meets a byte it cannot run.
#include "ecmascript/escode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

ESCode* ES_NewCode() {
  ESCode* c = new ESCode;
  c->code = nullptr;
  c->codeLength = 0;
  c->codeCapacity = 0;
  c->lines = nullptr;
  c->formalCount = 0;
  c->localCount = 0;
  c->storesArguments = 0;
  c->outerNames = 0;
  c->namesEval = 0;
  c->needsActivation = 0;
  c->ownedByContext = 0;
  return c;
}

I32 ESCode::AtomOperand(ESAtom* atom) {
  auto it = atomSlots.constFind(atom);
  if (it != atomSlots.constEnd()) return it.value();
  if (atoms.size() > 0xFFFF) return -1;
  I32 at = static_cast<I32>(atoms.size());
  atoms.push_back(atom);
  atomSlots.insert(atom, at);
  return at;
}

I32 ESCode::NestedOperand(ESCode* unit) {
  for (size_t i = 0; i < nested.size(); i++)
    if (nested[i] == unit) return static_cast<I32>(i);
  nested.push_back(unit);
  return static_cast<I32>(nested.size() - 1);
}

void ESCode::Emit(U8 byte, I32 line) {
  if (codeLength >= codeCapacity) {
    codeCapacity = codeCapacity == 0 ? 200 : codeCapacity * 2;
    code = static_cast<U8*>(realloc(code, codeCapacity));
    lines = static_cast<I32*>(realloc(lines, sizeof(I32) * codeCapacity));
  }
  code[codeLength] = byte;
  lines[codeLength] = line;
  codeLength++;
}

ESCode* ESCode::Clone() const {
  ESCode* c = ES_NewCode();
  if (codeLength > 0) {
    c->code = static_cast<U8*>(malloc(codeLength));
    c->lines = static_cast<I32*>(malloc(sizeof(I32) * codeLength));
    memcpy(c->code, code, codeLength);
    memcpy(c->lines, lines, sizeof(I32) * codeLength);
  }
  c->codeLength = codeLength;
  c->codeCapacity = codeLength;
  c->numbers = numbers;
  c->formalCount = formalCount;
  c->localCount = localCount;
  c->storesArguments = storesArguments;
  c->needsActivation = needsActivation;
  c->outerNames = outerNames;
  c->namesEval = namesEval;
  c->names = names;
  c->atoms = atoms;
  c->nested = nested;
  return c;
}

void ESCode::Free() {
  free(code);
  free(lines);
  delete this;
}

static const char* const _opNames[] = {
  "NUM", "NUM_0", "NUM_1", "NUM_2", "NUM_3", "NUM_4", "NUM_M1", "NULL", "TRUE", "FALSE",
  "UNDEFINED", "THIS", "STR", "NEW", "NEWA", "DROP", "DUP", "VOID", "TYPEOF", "ENUM",
  "NEXT", "CLOSURE", "MKARRAY", "NEWOBJ", "WITH", "ENDWITH", "INITF", "CALLW", "CALLF", "CALLG",
  "CALLA", "CALLAM", "CALLL", "CALLLM", "CALLX", "GETW", "GETF", "GETG", "GETA", "GETL",
  "GETAM", "GETLM", "GETX", "PUTW", "PUTF", "PUTG", "PUTA", "PUTL", "PUTAM", "PUTLM",
  "PUTX", "ADD", "ADDX", "SUB", "SUBX", "MUL", "MULX", "DIV", "DIVX", "MOD",
  "MODX", "BITAND", "BITANDX", "BITOR", "BITORX", "BITXOR", "BITXORX", "SHL", "SHLX", "SHR",
  "SHRX", "USHR", "USHRX", "INC", "INCG", "INCA", "INCL", "INCM", "INCLM", "DEC",
  "DECG", "DECA", "DECL", "DECAM", "DECLM", "PREINCX", "POSTINCX", "PREDECX", "POSTDECX", "DELETEW",
  "DELETEX", "LT", "LE", "EQ", "NE", "IDENTITY", nullptr, "LOGNOT", "BITNOT", "POS",
  "NEG", "LOGAND", "LOGOR", "J", "JT", "JF", "JT_DROP", "JLT", "RET", "RETU",
  "PREINCP", "POSTINCP", "PREDECP", "POSTDECP", "CALLV"
};

const char* ES_OpName(int op) {
  if (op < 0 || op > OP_LAST) return nullptr;
  return _opNames[op];
}

static int _Operand(const ESCode* u, int at) {
  if (at + 1 >= u->codeLength) return 0;
  return (u->code[at] << 8) | u->code[at + 1];
}

static QString _AtomText(const ESCode* u, int index) {
  ESAtom* a = static_cast<size_t>(index) < u->atoms.size() ? u->atoms[index] : nullptr;
  return a ? a->text : QStringLiteral("(null)");
}

static QString _GlobalName(ESObject* global, int index) {
  if (global && index < global->propCount && global->props[index].name)
    return global->props[index].name->text;
  return QStringLiteral("(null)");
}

static QString _VariableName(const ESCode* u, int op, int index) {
  bool local = op == OP_GETL || op == OP_GETLM || op == OP_PUTL || op == OP_PUTLM ||
               op == OP_INCL || op == OP_INCLM || op == OP_DECL || op == OP_DECLM ||
               op == OP_CALLL || op == OP_CALLLM;
  size_t at = static_cast<size_t>(local ? u->formalCount + index : index);
  if (at < u->names.size() && u->names[at].name) return u->names[at].name->text;
  return QStringLiteral("(null)");
}

int ES_ListInstruction(ESObject* global, const ESCode* unit, int offset, QString* out) {
  QString text = QString::asprintf("%04x:  ", offset);
  int op = offset < unit->codeLength ? unit->code[offset] : -1;
  const char* name = ES_OpName(op);
  int next = offset + 1;
  if (name) {
    QString n = QString::fromLatin1(name);
    int a = _Operand(unit, offset + 1);
    switch (op) {
    case OP_NUM: {
      double d = (static_cast<size_t>(a) < unit->numbers.size()) ? unit->numbers[a] : 0.0;
      text += QString::asprintf("NUM\t%g", d);
      next += 2;
      break;
    }
    case OP_STR: case OP_INITF: case OP_GETW: case OP_GETF: case OP_PUTW: case OP_PUTF:
    case OP_DELETEW:
      text += n + "\t" + _AtomText(unit, a);
      next += 2;
      break;
    case OP_GETG: case OP_PUTG: case OP_INCG: case OP_DECG:
      text += n + "\t" + _GlobalName(global, a) + QString::asprintf(" [idx=%d]", a);
      next += 2;
      break;
    case OP_GETA: case OP_GETL: case OP_GETAM: case OP_GETLM:
    case OP_PUTA: case OP_PUTL: case OP_PUTAM: case OP_PUTLM:
    case OP_INCA: case OP_INCL: case OP_INCM: case OP_INCLM:
    case OP_DECA: case OP_DECL: case OP_DECAM: case OP_DECLM:
      text += n + "\t" + _VariableName(unit, op, a);
      next += 2;
      break;
    case OP_CALLW: case OP_CALLF:
      text += n + "\t" + _AtomText(unit, a) + QString::asprintf(", #%d", _Operand(unit, offset + 3));
      next += 4;
      break;
    case OP_CALLG:
      text += n + "\t" + _GlobalName(global, a) + QString::asprintf(" [idx=%d]", a) +
              QString::asprintf(", #%d", _Operand(unit, offset + 3));
      next += 4;
      break;
    case OP_CALLA: case OP_CALLAM: case OP_CALLL: case OP_CALLLM:
      text += n + "\t" + _VariableName(unit, op, a) + QString::asprintf(", #%d", _Operand(unit, offset + 3));
      next += 4;
      break;
    case OP_NEWA: case OP_CLOSURE: case OP_MKARRAY: case OP_CALLX: case OP_CALLV:
      text += n + QString::asprintf("\t#%d", a);
      next += 2;
      break;
    case OP_NEXT: case OP_LOGAND: case OP_LOGOR: case OP_J: case OP_JT: case OP_JF:
    case OP_JT_DROP: case OP_JLT:
      text += n + QString::asprintf("\t%04x", a);
      next += 2;
      break;
    default:
      text += n;
      break;
    }
  }
  if (out) *out = text;
  else fputs(text.toUtf8().constData(), stdout);
  return next;
}
