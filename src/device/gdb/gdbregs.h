// gdbregs.h: the target description (target.xml with its includes), the
// register list that maps GDB register numbers to debugger register
// indexes, and register reads and writes with the p and P packets.
// Thread rule: one caller at a time (the thread of the GDB backend table).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/types.h"

struct GDB_REG_DESC {
  std::string name;   // the reg element's name
  I32 bitSize;        // -1 when absent
  I32 regNum;         // GDB register number
  I32 regId;          // register model id; -1 unknown
  I32 indexCount;     // debugger register indexes of the register (<= 8)
  I32 indexes[8];     // -1 when unused
  U64 lastValue;      // last value read or written (merges partial writes)
};

struct GDB_PC_CACHE {
  U64 value;  // program counter last read
  U8 valid;   // 1 while value holds the current PC
};

extern std::vector<I32> GDB_RegList;                  // numbers in document order
extern std::map<I32, GDB_REG_DESC> GDB_RegsByNum;
extern std::map<I32, I32> GDB_RegNumByIndex;
extern std::map<I32, I32> GDB_IndexByRegNum;
extern std::map<I32, I32> GDB_PartByIndex;
extern GDB_PC_CACHE GDB_PcCache;

// Reads one qXfer:features document (annex "target.xml" or an include); the
// read stops once the text holds more than limit bytes.
int GDB_ReadFeatureDocument(const char* annex, std::string* text, size_t limit);
int GDB_ReadTargetXml(std::string* text);
// Builds the register list, following the includes. A text that does not
// parse gives an empty list (0); -1 refuses the description (an include
// cycle, elements nested too deeply, too many or too large documents): the
// list stays empty and GDB_TargetXmlError says why.
int GDB_ParseTargetXml(const std::string& text);
const char* GDB_TargetXmlError(void);
void GDB_AddRegister(I32 regNum, const std::string& name, I32 bitSize);
void GDB_PrintRegisterTable(void);
void GDB_ClearRegisterList(void);

int GDB_ReadRegByNum(I32 regNum, U64* value, U8* valid);
int GDB_ReadReg(I32 index, U64* value, U8* valid);
int GDB_ReadRegs32(const U32* indexes, U32* values, U8* status, U32 count);
int GDB_ReadRegs64(const U32* indexes, U64* values, U8* status, U32 count);
int GDB_WriteRegByNum(I32 regNum, U64 value);
int GDB_WriteRegs32(const U32* indexes, const U32* values, U8* status, U32 count);
int GDB_WriteRegs64(const U32* indexes, const U64* values, U8* status, U32 count);
int GDB_ReadPC(void);
// Forgets the registers of the last 'g' reply (the target's state may have
// changed); the packet layer calls it for every packet but reads.
void GDB_DropRegisterCache(void);
int GDB_SwapRegValue(I32 regNum, U64* value);
