// dataload.h: the program data-file loader: raw binary, Motorola S-record,
// Intel HEX and the loadable segments of ELF files become lists of memory
// blocks, and blocks convert to and from program-image segment descriptors.
#pragma once

#include <QIODevice>
#include <QObject>
#include <QString>
#include "foundation/data/image.h"
#include "foundation/types.h"
#include "foundation/records.h"

struct ELF_FILE;

namespace VxFile {

// One parsed S-record or HEX record: its block (address in both address
// fields, the data bytes) and its record type. All zero for an invalid one.
struct CFileRecord {
  CMemBlock block;
  U32 type = 0;
};

// Where the loader reports its reading progress. The status bar installs
// these; every entry may be null (then that report goes nowhere).
struct FILEWORKER_PROGRESS {
  void (*setMessage)(const QString& text);
  void (*start)(I64 minimum, I64 maximum, bool deferred);
  void (*setValue)(I64 value);
  void (*end)();
};

class CFileWorker : public QObject {
 public:
  enum : U64 { NO_BASE_ADDRESS = ~0ULL };
  enum { CHUNK_SIZE = 1000000 };

  static CFileWorker* Instance();
  static void SetProgressSink(const FILEWORKER_PROGRESS* sink);

  // The main entry: blocks of any supported file, moved so that the lowest
  // block lands on base (NO_BASE_ADDRESS: left where the file puts them).
  QMemBlocks ReadDataFile(const QString& path, U64 base);
  // badRecord: 1-based line in the file (blank lines counted) of the first
  // invalid record, -1 for none.
  QMemBlocks ReadDataFileByType(const QString& path, I32& badRecord);
  QMemBlocks ReadBinFile(const QString& path);
  QMemBlocks ReadRecordFile(const QString& path, I32& badRecord);
  QMemBlocks ReadElfFile(const QString& path);
  // With borrow set, the blocks' bytes are the open file's own, not a copy:
  // valid only while the file stays open, for a caller that copies them
  // at once.
  QMemBlocks ReadElfSegments(ELF_FILE* file, bool borrow = false);

  // ok is 1 for a valid record, 0 for an invalid one (which is logged).
  static CFileRecord ParseMotFileRecord(const char* text, int length, int& ok);
  // extAddress is the file's extended address, updated by records 2 and 4.
  static CFileRecord ParseHexFileRecord(const char* text, int length, U32& extAddress, int& ok);

  // Fills caller-zeroed descriptors whose data point into blocks (which must
  // outlive them); the block count, or -1 when segments is null or the
  // blocks outnumber capacity.
  I32 MemBlocksToSegments(const QMemBlocks& blocks, I32 capacity, IMG_SEGMENT* segments);
  // Blocks over the descriptors' bytes, not copied: valid only while the
  // descriptors (normally the program image) stay unchanged.
  QMemBlocks SegmentsToMemBlocks(I32 count, const IMG_SEGMENT* segments);

 private:
  CFileWorker() = default;
};

}  // namespace VxFile
