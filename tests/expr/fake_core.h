// fake_core.h: core-support tables for the tests: the data-type sizes of a
// 32-bit ARM, 32-bit RISC-V and 64-bit RISC-V core as their compilers use
// them (long is 8 bytes on RV64, enumerations 4 bytes).
#pragma once

#include "expr/expr_services.h"
#include "foundation/text/valuetext.h"

enum FAKE_CORE { FAKE_ARM32, FAKE_RV32, FAKE_RV64 };

inline FAKE_CORE& FAKE_CurrentCore() {
  static FAKE_CORE core = FAKE_ARM32;
  return core;
}

inline int FAKE_QueryDataType(U32 /*elfClass*/, U32 code, EXPR_DATATYPE_INFO* out) {
  const bool wide = FAKE_CurrentCore() == FAKE_RV64;
  // char is unsigned on ARM and RISC-V alike.
  static const struct {
    U32 size32, size64;
    U8 isSigned;
  } rows[] = {
      {0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {2, 2, 1}, {2, 2, 0}, {4, 4, 1}, {4, 4, 0}, {4, 8, 1},
      {4, 8, 0}, {8, 8, 1}, {8, 8, 0}, {4, 4, 1}, {8, 8, 1}, {8, 16, 1}, {1, 1, 0}, {4, 8, 0},
      {4, 4, 1}, {4, 4, 1}, {8, 8, 1}, {4, 4, 0}, {8, 8, 0},
  };
  if (code == 0 || code >= sizeof rows / sizeof *rows) return -1;
  out->size = wide ? rows[code].size64 : rows[code].size32;
  out->coreInfo = 100 + code;
  out->isSigned = rows[code].isSigned;
  return 0;
}

inline U32 FAKE_AddrWidth() { return FAKE_CurrentCore() == FAKE_RV64 ? 8 : 4; }

inline EXPR_SERVICES FAKE_CoreServices(FAKE_CORE core) {
  FAKE_CurrentCore() = core;
  EXPR_SERVICES s = {};
  s.queryDataType = FAKE_QueryDataType;
  s.addrWidth = FAKE_AddrWidth;
  return s;
}

// The value texts' base-type facts from the fake core (float and double signed).
inline int FAKE_BaseTypeInfo(U32 cls, U32 code, STR_BASE_TYPE_INFO* info) {
  EXPR_DATATYPE_INFO d = {};
  if (FAKE_QueryDataType(cls, code, &d) != 0) return -1;
  info->size = d.size;
  info->isSigned = d.isSigned || code == 11 || code == 12;
  return 0;
}
