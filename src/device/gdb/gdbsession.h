// gdbsession.h: the session with a GDB server: its address and type, the
// connect and disconnect sequences, the capability exchange and feature
// table, the maker's probe information, and the reply-text helpers the other
// GDB modules read replies with.
// Thread rule: one caller at a time (the thread of the GDB backend table);
// the address and type setters may run on the GUI thread between sessions.
#pragma once

#include <map>
#include <string>

#include "foundation/types.h"

enum GDB_SERVER_TYPES : I32 {
  GDB_SERVER_TYPE_AUTO = 0,
  GDB_SERVER_TYPE_OTHER = 1,
  GDB_SERVER_TYPE_VEXO = 2,
  GDB_SERVER_TYPE_STLINK = 3,
  GDB_SERVER_TYPE_OPENOCD = 4
};

struct GDB_PROBE_INFO {
  std::string prodName;  // "ProdName"
  std::string hwVer;     // "HWVer"
  std::string sn;        // "SN"
};

/* Services the GDB client needs from above; a null slot means "none". */
struct GDB_SERVICES {
  // Register of the register model by name: its id, the number of debugger
  // register indexes (at most 8) and the indexes. 0 found, -1 unknown.
  int (*findRegister)(const char* name, I32* regId, I32* indexCount, I32 indexes[8]);
  I32 (*pcRegIndex)(void);         // debugger index of the PC; -1 none
  U32 (*instLen)(U64 addr);        // instruction length at an address; 0 unknown
  I32 (*dataEndian)(void);         // ENDIAN of target data; null: little-endian
};
void GDB_SetServices(const GDB_SERVICES* services);
const GDB_SERVICES* GDB_GetServices(void);

extern I32 GDB_ServerType;                     // GDB_SERVER_TYPES, used at the next connect
extern std::map<std::string, I32> GDB_Features;
extern GDB_PROBE_INFO GDB_ProbeInfo;

// Feature value with the table's defaults: "PacketSize" 4096, "vFlash" and
// "qRcmdReset" -1, anything else 0 when absent.
I32 GDB_Feature(const char* key);
// PacketSize as a usable byte count (at least 64).
I32 GDB_PacketSize(void);

int GDB_SetServerAddress(const char* text);
void GDB_GetServerAddress(U32* ip, U16* port);
const char* GDB_Connect(void);
void GDB_Disconnect(void);

int GDB_ExchangeCapabilities(void);
int GDB_DisableAck(void);
int GDB_SelectAllThreads(void);
int GDB_ParseSupported(const std::string& reply);
int GDB_ParseFeature(const std::string& item, std::string* name, I32* value);
int GDB_ParseServerVersion(const std::string& reply);
int GDB_ParseStraceCaps(const std::string& reply);
int GDB_ParseProbeInfo(const std::string& reply);
int GDB_ParseVContActions(const std::string& reply);

// Reports "<text> Please use a Vexo/Tirrel probe" once per connection.
void GDB_ReportUnsupported(const char* text);
// The warning-output handler installed through the backend table.
typedef void GDB_WARN_HANDLER(const char* text);
extern GDB_WARN_HANDLER* GDB_WarnOutHandler;
void GDB_WarnOut(const char* text);

int GDB_DecodeHexText(const std::string& text, std::string* out, bool dropControl);
std::string GDB_EncodeHexText(const std::string& text);
int GDB_ClassifyReply(const std::string& reply);
int GDB_ParseStopReply(const std::string& reply, I32* signal, std::string* text);
int GDB_ParseHexReply(const std::string& reply, U32* value);
// Lower-case hexadecimal without leading zeros.
std::string GDB_Hex(U64 value);

// Sends a monitor command ("qRcmd," and its hexadecimal text), logging the
// plain command. Result as GDB_Exchange.
int GDB_MonitorCommand(const std::string& command, std::string* reply);
// Console output ('O' packets) that arrived since the last call, decoded.
std::string GDB_TakeConsoleOutput(void);
void GDB_AddConsoleOutput(const std::string& text);
