// session.h: session files (debug snapshots): one LZMA-compressed stream of
// tagged sections holding the recorded data of a session and the chosen
// target state. The layer reaches the application only through the host
// table and the stores through their own section readers and writers.
// GUI thread only; one save, load or header read at a time.
#pragma once

#include "foundation/os/sys.h"
#include "foundation/types.h"

struct FIFO_BUFFER;

#define SESSION_TAG_FILE 0xC6F2A1254ABCDBCDULL
#define SESSION_TAG_ITRACE 0xCB43CDDD93231053ULL
#define SESSION_TAG_CARR 0xFA347236356DEBAAULL
#define SESSION_TAG_EXECCNT 0xCBC123CDA32102ABULL
#define SESSION_TAG_FIFO 0xC4745ABF29951334ULL
#define SESSION_TAG_DS_SETUP 0xCFBD1334CABC62ADULL
#define SESSION_TAG_LOG 0xCFBD1254CABC62ADULL
#define SESSION_TAG_TARGET_DATA 0xCFABCD125462ABCDULL
// After the end mark: the CRC-32 of every byte before this tag (files
// written without it end at the mark).
#define SESSION_TAG_CHECK 0xC7E1A93D52B46F0DULL

// Save flags: a set bit leaves the part out.
enum SESSION_SAVE_FLAGS {
  SESSION_SKIP_TARGET_MEM = 0x01,   // memory-region items (the host collects none)
  SESSION_SKIP_TARGET_REGS = 0x02,  // register items (the host collects none)
  SESSION_SKIP_TRACE = 0x04,        // instruction trace and both counter sections
  SESSION_SKIP_POWER_TRACE = 0x08,  // the power-sampling samples
  SESSION_SKIP_HSS = 0x10,          // the data-sampling setup and samples
  SESSION_SKIP_TERMINAL = 0x20,     // the terminal log
  SESSION_SKIP_CONSOLE = 0x40       // the console log
};

// Load limits: every allocation a file asks for stays below these and below
// the decompressed bytes the stream still holds.
enum {
  SESSION_MAX_HEADER = 100000,
  SESSION_MAX_SETUP = 100000,
  SESSION_MAX_LOG = 10000000,
  SESSION_MAX_ITEMS = 100000,
  SESSION_MAX_ITEM_SIZE = 1000000000,
  SESSION_ERROR_SIZE = 512,
  SESSION_HEADER_READ_SIZE = 10000
};

// One target-data item: a memory range or a register, with its data after it.
struct SNAPSHOT_ITEM {
  U64 flags;    // SNAPSHOT_ITEM_FLAGS
  U64 address;  // start address, register address or register index
  U64 size;     // data bytes
};
enum SNAPSHOT_ITEM_FLAGS {
  SNAPSHOT_ITEM_MEM = 1,
  SNAPSHOT_ITEM_PERIPH_REG = 2,
  SNAPSHOT_ITEM_CORE_REG = 4,
  SNAPSHOT_ITEM_SCRIPT = 8
};

typedef int (*SESSION_PROGRESS_FN)(U64 bytes);

/* The application's side of a save or load; filled by the main window. A
   null entry is skipped (text getters give "", counts 0). */
struct SESSION_HOST_CALLBACKS {
  I32 (*ReadItem)(const SNAPSHOT_ITEM* item, U8* data, U8* status, SESSION_PROGRESS_FN progress);
  I32 (*WriteItem)(const SNAPSHOT_ITEM* item, const U8* data, SESSION_PROGRESS_FN progress);
  U32 (*GetItems)(U32 n, SNAPSHOT_ITEM* items);
  void (*ReportProgress)(U32 percent);
  void (*OnLoadEnd)(I32 status);
  void (*OnLoadBegin)(U32 reserved);
  void (*OnSaveEnd)(I32 status);
  void (*OnSaveBegin)(U32 flags);
  void (*SetConsoleLog)(U32 n, const char* text);
  U32 (*GetConsoleLog)(U32 size, char* buffer);
  void (*SetTerminalLog)(U32 n, const char* text);
  U32 (*GetTerminalLog)(U32 size, char* buffer);
  void (*SetDataSamplingSetup)(U32 n, const char* text);
  U32 (*GetDataSamplingSetup)(U32 size, char* buffer);
  U32 (*GetTargetDevice)(U32 size, char* buffer);
  U32 (*GetCPUModel)(U32 size, char* buffer);
  U32 (*GetEmulatorModel)(U32 size, char* buffer);
  U32 (*GetProgramFile)(U32 size, char* buffer);
  U32 (*GetProjectFile)(U32 size, char* buffer);
  U32 (*GetByteOrder)(U32 size, char* buffer);
};
void SESSION_SetHost(const SESSION_HOST_CALLBACKS* host);
const SESSION_HOST_CALLBACKS* SESSION_GetHost();

/* The sample buffers of power and data sampling; a null table or result
   saves an empty buffer and loads into scratch. */
enum SESSION_SAMPLE_BUFFERS { SESSION_POWER_SAMPLES = 0, SESSION_DATA_SAMPLES = 1 };
struct SESSION_STORE_SERVICES {
  FIFO_BUFFER* (*sampleBuffer)(int which);   // SESSION_SAMPLE_BUFFERS
};
void SESSION_SetStoreServices(const SESSION_STORE_SERVICES* services);

// The program's version number (major * 10000 + minor * 100 + revision).
void SESSION_SetVersion(U32 version);

I32 SESSION_Save(const char* path, U32 flags);
I32 SESSION_Load(const char* path);
I32 SESSION_ReadHeader(const char* path, char* text);  // text: SESSION_HEADER_READ_SIZE bytes
I32 SESSION_FormatHeader(U32 size, char* text);
// Copies the last error, cut to 255 characters, into the buffer the
// command handlers report from (SESSION_GetCopiedError).
I32 SESSION_CopyLastError();
const char* SESSION_GetCopiedError();
const char* SESSION_GetLastError();
// The stores' last-error hook: their texts become the session's last error.
void SESSION_StoreError(const char* text);
bool SESSION_IsLoading();

I32 SESSION_SaveTargetData(SYS_FILE_HANDLE stream);
I32 SESSION_LoadTargetData(SYS_FILE_HANDLE stream);
// The console's and the terminal's text.
enum SESSION_LOGS { SESSION_CONSOLE_LOG = 0, SESSION_TERMINAL_LOG = 1 };
I32 SESSION_SaveLog(SYS_FILE_HANDLE stream, int which);
I32 SESSION_LoadLog(SYS_FILE_HANDLE stream, int which);
I32 SESSION_SaveExecCounters(SYS_FILE_HANDLE stream);
