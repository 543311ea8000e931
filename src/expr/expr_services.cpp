// expr_services.cpp: the installed core-support table and its null-safe
// accessors.
#include "expr/expr_services.h"

#include <cstring>

#include "expr/typedesc.h"

static EXPR_SERVICES _services = {};

void EXPR_SetServices(const EXPR_SERVICES* services) {
  _services = services ? *services : EXPR_SERVICES{};
}

const EXPR_SERVICES& EXPR_Services() { return _services; }

int EXPR_QueryDataType(U32 elfClass, U32 baseType, EXPR_DATATYPE_INFO* out) {
  std::memset(out, 0, sizeof *out);
  if (_services.queryDataType && _services.queryDataType(elfClass, baseType, out) == 0) return 0;
  std::memset(out, 0, sizeof *out);
  // The types of number literals and of the results of their operators
  // have the same sizes on every core we support (long as wide as the
  // program's addresses), so constant texts ("1 + 1") evaluate before a core
  // is there to ask, as when a project script defines its constants.
  if (baseType == TB_LLONG || baseType == TB_ULLONG || baseType == TB_DOUBLE) {
    out->size = 8;
    out->isSigned = baseType != TB_ULLONG;
    return 0;
  }
  if (baseType == TB_INT || baseType == TB_UINT || baseType == TB_FLOAT) {
    out->size = 4;
    out->isSigned = baseType != TB_UINT;
    return 0;
  }
  if (baseType == TB_LONG || baseType == TB_ULONG) {
    out->size = elfClass == 2 ? 8 : 4;
    out->isSigned = baseType == TB_LONG;
    return 0;
  }
  // A pointer is as wide as the program's addresses (its ELF class), so an
  // address (&variable) has its value before a core is chosen.
  if (baseType == TB_DATAPTR && (elfClass == 1 || elfClass == 2)) {
    out->size = elfClass == 2 ? 8 : 4;
    return 0;
  }
  return -1;
}

U32 EXPR_GetTypeSize(U32 elfClass, U32 baseType) {
  EXPR_DATATYPE_INFO info;
  if (EXPR_QueryDataType(elfClass, baseType, &info) != 0) return 0;
  return info.size;
}

U32 EXPR_GetAddrWidth() { return _services.addrWidth ? _services.addrWidth() : 0; }

U32 EXPR_GetInstAlignment() {
  const U32 a = _services.instAlignment ? _services.instAlignment() : 2;
  return a ? a : 1;
}

U32 EXPR_GetEnumSize() { return _services.enumSize ? _services.enumSize() : 0; }
