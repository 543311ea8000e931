// lzf.h: compressed file streams: files written and read as one sequential
// LZMA-compressed byte stream (13-byte LZMA-alone header, no end marker).
#pragma once

#include "foundation/compress/lzma.h"
#include "foundation/os/sys.h"
#include "foundation/types.h"

enum {
  LZF_MAX_STREAMS = 10,        // streams open at once
  LZF_STAGING_SIZE = 10000,    // uncompressed bytes per encoder call / file bytes per read
  LZF_OUTPUT_SIZE = 1000000,   // compressed bytes per file write / decoded bytes per fill
  LZF_PATH_SIZE = 2048,        // path field, NUL included
  LZF_ERROR_TEXT_SIZE = 256    // buffer of LZF_GetErrorText
};

// Open flags (those of SYS_FILE_Open); callers use these two combinations.
#define LZF_OPEN_READ  0x01u
#define LZF_OPEN_WRITE 0x32u   // write, create, truncate

// The value LZF_Open returns on failure. SYS_FILE_Open never hands out 0;
// a slot's use is marked by its own flag, not by its handle.
#define LZF_NO_HANDLE ((SYS_FILE_HANDLE)0)

enum {
  LZF_ERR_USAGE = -101,        // "compressor API usage violation"
  LZF_ERR_BITSTREAM = -102,    // "invalid bitstream"
  LZF_ERR_PARAM = -103,        // "invalid compressor parameter(s)"
  LZF_ERR_OPEN = -104,         // "could not open file"
  LZF_ERR_TOO_MANY = -105,     // "maximum amount of files already open"
  LZF_ERR_READ = -106,         // "could not read from file"
  LZF_ERR_EOF = -107,          // "read past end of file"
  LZF_ERR_WRITE = -108,        // "could not write to file"
  LZF_ERR_SEEK = -109,         // "could not seek to file position"
  LZF_ERR_HEADER = -110,       // "could not write file header"
  LZF_ERR_ENCODER = -111,      // "could not setup encoder"
  LZF_ERR_DECODE = -112        // "could not decode file data"
};

// One open stream. The large parts (buffers, codec state) are allocated
// when the stream opens and freed when it closes.
struct LZF_SLOT {
  int inUse;                 // 1 from open to close; handles may take any value
  SYS_FILE_HANDLE handle;    // the file, as SYS_FILE_Open returned it
  U32 flags;                 // open flags given to LZF_Open
  U64 byteCount;             // write: bytes written; read: size from the header, once decoded
  U64 position;              // uncompressed bytes written, or handed out to the reader
  U32 crc;                   // CRC-32 of those bytes
  int borrowed;              // the file belongs to the caller: closing the stream leaves it open
  int failed;                // write: an encode or file write failed, the file is not to be finished
  int endOfFile;             // read: the file has no more bytes
  U8* staging;               // LZF_STAGING_SIZE bytes: to encode / last read from the file
  U32 stagingLen;            // bytes in staging
  U32 stagingPos;            // read: staging bytes already moved into the decoder
  U8* output;                // LZF_OUTPUT_SIZE bytes: to write / decoded
  U8* readPtr;               // read: next decoded byte to hand out
  LZMA_ENCODER* encoder;     // write streams only
  LZMA_DECODER* decoder;     // read streams only
  LZMA_STREAM strm;          // read: next_out marks the end of the decoded bytes
  LZMA_ENC_PARAMS params;
  char path[LZF_PATH_SIZE];
};

extern LZF_SLOT LZF_SlotTable[LZF_MAX_STREAMS];
extern I32 LZF_LastError;    // code of the last failure; never cleared

SYS_FILE_HANDLE LZF_Open(const char* path, U32 flags);
// A write stream into a file the caller opened (empty, seekable) and closes
// after LZF_Close; name identifies the stream as LZF_Open's path does.
SYS_FILE_HANDLE LZF_OpenWriteOn(SYS_FILE_HANDLE file, const char* name);
// The uncompressed bytes written or handed out so far, and their CRC-32
// (as zlib's crc32); 0 for a handle that is no stream.
U64 LZF_Position(SYS_FILE_HANDLE h);
U32 LZF_Crc(SYS_FILE_HANDLE h);
int LZF_Write(SYS_FILE_HANDLE h, const void* data, U64 n);
int LZF_Read(SYS_FILE_HANDLE h, void* buffer, U64 n);
// 0 when the next eight bytes hold tag (they are consumed), -2 when they do
// not (nothing consumed), -1 on failure or with fewer than eight bytes left.
int LZF_ExpectTag(SYS_FILE_HANDLE h, U64 tag);
int LZF_Close(SYS_FILE_HANDLE h);
int LZF_CloseSlot(int index);
// Copies the text of code into buffer (LZF_ERROR_TEXT_SIZE bytes); -1 for a
// code without text. reserved has no effect.
int LZF_GetErrorText(int code, int reserved, char* buffer);
