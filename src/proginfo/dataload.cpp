// dataload.cpp: the program data-file loader. Binary and record files are
// read through one 1,000,000-byte buffer and record lines are parsed
// straight out of it; ELF segments are read in dataload_elf.cpp.
#include "proginfo/dataload.h"

#include <QBuffer>
#include <QFile>
#include <memory>

#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/data/ranges.h"
#include "foundation/files/vxfile.h"

namespace VxFile {

static const FILEWORKER_PROGRESS* _progress = nullptr;   // status-bar sink, or none

CFileWorker* CFileWorker::Instance() {
  static CFileWorker* instance = new CFileWorker();
  return instance;
}

void CFileWorker::SetProgressSink(const FILEWORKER_PROGRESS* sink) { _progress = sink; }

/* ---- progress --------------------------------------------------------- */

static void _ProgressStart(I64 size) {
  if (!_progress) return;
  if (_progress->setMessage) {
    char text[256];
    _progress->setMessage(QString::fromUtf8(MSG_Format(195, text, sizeof text)));
  }
  if (_progress->start) _progress->start(0, size, true);
}

static void _ProgressValue(I64 value) {
  if (_progress && _progress->setValue) _progress->setValue(value);
}

static void _ProgressEnd(I64 size) {
  _ProgressValue(size);
  if (_progress && _progress->end) _progress->end();
}

/* ---- opening ---------------------------------------------------------- */

// An in-memory virtual file is read through a buffer over its bytes, which
// stay registered (the file stays "open"); a disk file is opened read-only
// and closed when the device is destroyed.
static std::unique_ptr<QIODevice> _OpenForReading(const QString& path) {
  if (IsVirtualFile(path)) {
    std::unique_ptr<QBuffer> buffer(new QBuffer());
    buffer->setData(GetVirtualFileData(path));
    buffer->open(QIODevice::ReadOnly);
    return std::unique_ptr<QIODevice>(buffer.release());
  }
  std::unique_ptr<QFile> file(new QFile());
  SetFileName(path, *file);
  if (!OpenFile(QIODevice::ReadOnly, *file)) return nullptr;
  return std::unique_ptr<QIODevice>(file.release());
}

/* ---- raw binary ------------------------------------------------------- */

QMemBlocks CFileWorker::ReadBinFile(const QString& path) {
  QMemBlocks blocks;
  std::unique_ptr<QIODevice> in = _OpenForReading(path);
  if (!in) return blocks;
  I64 total = in->size();
  _ProgressStart(total);
  CMemBlock block;
  QByteArray chunk;
  for (;;) {
    chunk = in->read(CHUNK_SIZE);
    if (chunk.isEmpty()) break;
    block.data.append(chunk);
    _ProgressValue(block.data.size());
  }
  block.size = block.memSize = (U64)block.data.size();
  blocks.append(block);
  _ProgressEnd(total);
  return blocks;
}

/* ---- record parsing --------------------------------------------------- */

static int _HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Value of n hexadecimal digits at text; false when one is not a digit.
static bool _HexValue(const char* text, int n, U64& value) {
  value = 0;
  for (int i = 0; i < n; i++) {
    int d = _HexDigit(text[i]);
    if (d < 0) return false;
    value = value << 4 | (U64)d;
  }
  return true;
}

// Sum modulo 256 of the bytes that the digits [from, to) of text spell;
// false when a character is no hexadecimal digit.
static bool _ByteSum(const char* text, int from, int to, U32& sum) {
  sum = 0;
  for (int i = from; i + 1 < to; i += 2) {
    U64 b;
    if (!_HexValue(text + i, 2, b)) return false;
    sum = (sum + (U32)b) & 0xFF;
  }
  return true;
}

static QByteArray _Bytes(const char* text, int count) {
  QByteArray out(count, 0);
  for (int i = 0; i < count; i++) {
    U64 b = 0;
    _HexValue(text + 2 * i, 2, b);
    out[i] = (char)b;
  }
  return out;
}

static void _LogDiscarded() {
  char text[256];
  LOG_GuiError(QString::fromUtf8(MSG_Format(25, text, sizeof text)));
}

static CFileRecord _Invalid(int& ok, const char* warning) {
  if (warning) LOG_GuiWarning(QString::fromLatin1(warning));
  _LogDiscarded();
  ok = 0;
  return CFileRecord();
}

static CFileRecord _Record(U32 type, U64 address, QByteArray data, int& ok) {
  CFileRecord r;
  r.type = type;
  r.block.address = r.block.virtAddress = address;
  r.block.size = r.block.memSize = (U64)data.size();
  r.block.data = data;
  ok = 1;
  return r;
}

CFileRecord CFileWorker::ParseMotFileRecord(const char* text, int length, int& ok) {
  static const char* const kInvalid = "ParseMotFileRecord: invalid record";
  ok = 0;
  if (!text || length < 10 || text[0] != 'S') return _Invalid(ok, kInvalid);
  U64 count = 0, checksum = 0;
  U32 sum = 0;
  // A character that is no hexadecimal digit makes the record invalid, so a
  // damaged line cannot pass its checksum by accident.
  if (!_HexValue(text + 2, 2, count) || !_HexValue(text + length - 2, 2, checksum) ||
      !_ByteSum(text, 2, length - 2, sum) || checksum != 255 - sum || (U64)length != 2 * count + 4)
    return _Invalid(ok, kInvalid);
  U32 type = (text[1] >= '0' && text[1] <= '9') ? (U32)(text[1] - '0') : 0;
  int digits;
  switch (type) {
    case 0: case 1: case 5: case 9: digits = 4; break;
    case 2: case 8: digits = 6; break;
    case 3: case 7: digits = 8; break;
    default: return _Invalid(ok, "ParseMotFileRecord: unsupported record type");
  }
  // The count must at least cover the address and the checksum byte.
  int dataStart = 4 + digits, dataEnd = length - 2;
  if (dataStart > dataEnd) return _Invalid(ok, kInvalid);
  U64 address = 0;
  _HexValue(text + 4, digits, address);
  return _Record(type, address, _Bytes(text + dataStart, (dataEnd - dataStart) / 2), ok);
}

CFileRecord CFileWorker::ParseHexFileRecord(const char* text, int length, U32& extAddress, int& ok) {
  static const char* const kInvalid = "ParseHexFileRecord: invalid record";
  ok = 0;
  if (!text || length < 11 || text[0] != ':' || text[7] != '0') return _Invalid(ok, kInvalid);
  U64 count = 0, checksum = 0, offset = 0;
  U32 sum = 0;
  if (!_HexValue(text + 1, 2, count) || !_HexValue(text + length - 2, 2, checksum) ||
      !_HexValue(text + 3, 4, offset) || !_ByteSum(text, 1, length - 2, sum) ||
      checksum != ((256 - sum) & 0xFF) || (U64)length != 2 * count + 11)
    return _Invalid(ok, kInvalid);
  U32 type = (text[8] >= '0' && text[8] <= '9') ? (U32)(text[8] - '0') : 0;
  if (type >= 6) return _Invalid(ok, "ParseHexFileRecord: unsupported record type");
  U64 value = 0;
  switch (type) {
    case 0:
      return _Record(type, (offset + extAddress) & 0xFFFFFFFFULL, _Bytes(text + 9, (int)count), ok);
    case 1:
      if (count != 0) return _Invalid(ok, nullptr);
      return _Record(type, 0, QByteArray(), ok);
    case 2:
    case 4:
      if (count != 2 || offset != 0) return _Invalid(ok, nullptr);
      _HexValue(text + 9, 4, value);
      extAddress = (U32)(value * (type == 2 ? 16 : 65536));
      return _Record(type, 0, QByteArray(), ok);
    default:  // 3, 5: start addresses, kept out of the image
      if (count != 4 || offset != 0) return _Invalid(ok, nullptr);
      return _Record(type, 0, _Bytes(text + 9, 4), ok);
  }
}

/* ---- record files ----------------------------------------------------- */

static bool _IsBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' ||
         c == 0x85 || c == 0xA0;
}

QMemBlocks CFileWorker::ReadRecordFile(const QString& path, I32& badRecord) {
  badRecord = -1;
  QMemBlocks blocks;
  bool srec = IsSrecFile(path);
  std::unique_ptr<QIODevice> in = _OpenForReading(path);
  if (!in) return blocks;
  I64 total = in->size();
  _ProgressStart(total);
  U32 extAddress = 0;
  I32 lineNo = 1;         // line of the first byte not yet counted
  bool afterCr = false;   // the last counted byte was a CR
  I64 chunkOffset = 0;    // file offset of buffer[0]
  QByteArray buffer;
  for (;;) {
    if (!in->seek(chunkOffset)) break;
    buffer = in->read(CHUNK_SIZE);
    int n = buffer.size();
    if (n == 0) break;
    bool lastChunk = in->atEnd() || chunkOffset + n >= total;
    const char* b = buffer.constData();
    int pos = 0;
    int consumed = n;   // bytes of this chunk done with
    int counted = 0;    // bytes of this chunk whose line breaks are counted
    // CR, LF and CR LF each end one line.
    auto countTo = [&](int to) {
      for (; counted < to; counted++) {
        char c = b[counted];
        if (c == '\r' || (c == '\n' && !afterCr)) lineNo++;
        afterCr = c == '\r';
      }
    };
    while (pos < n) {
      while (pos < n && _IsBlank((unsigned char)b[pos])) pos++;
      if (pos >= n) break;
      int end = pos;
      while (end < n && b[end] != '\r' && b[end] != '\n') end++;
      if (end == n && !lastChunk && pos > 0) {
        // The chunk cuts this line: read it again from its start.
        consumed = pos;
        break;
      }
      countTo(pos);
      int ok = 0;
      CFileRecord r = srec ? ParseMotFileRecord(b + pos, end - pos, ok)
                           : ParseHexFileRecord(b + pos, end - pos, extAddress, ok);
      if (!ok) {
        if (badRecord < 0) badRecord = lineNo;
      } else if (!r.block.data.isEmpty() &&
                 (srec ? (r.type >= 1 && r.type <= 3) : r.type == 0)) {
        blocks.append(r.block);
      }
      pos = end;
      _ProgressValue(chunkOffset + end);
    }
    countTo(consumed);
    chunkOffset += consumed;
    if (lastChunk && consumed == n) break;
  }
  if (blocks.size() > 1) UTIL_MergeMemBlocks(blocks);
  for (CMemBlock& blk : blocks) blk.size = blk.memSize = (U64)blk.data.size();
  _ProgressEnd(total);
  return blocks;
}

/* ---- by type ---------------------------------------------------------- */

QMemBlocks CFileWorker::ReadDataFileByType(const QString& path, I32& badRecord) {
  badRecord = -1;
  if (GetExtension(path).toLower() == QLatin1String("bin")) return ReadBinFile(path);
  if (IsElfFile(path)) return ReadElfFile(path);
  if (IsSrecFile(path) || IsHexFile(path)) {
    QMemBlocks blocks = ReadRecordFile(path, badRecord);
    if (badRecord == -1) return blocks;
    QByteArray utf8 = path.toUtf8();
    QByteArray text(utf8.size() + 256, 0);
    LOG_GuiError(QString::fromUtf8(MSG_Format(22, text.data(), text.size(), utf8.constData(), badRecord)));
    return QMemBlocks();
  }
  LOG_GuiError(QStringLiteral("not a supported data file type: ") + path);
  return QMemBlocks();
}

QMemBlocks CFileWorker::ReadDataFile(const QString& path, U64 base) {
  if (!FileExists(path)) return QMemBlocks();
  I32 badRecord = -1;
  QMemBlocks blocks = ReadDataFileByType(path, badRecord);
  if (base == NO_BASE_ADDRESS || blocks.isEmpty()) return blocks;
  U64 lowest = ~0ULL;
  for (const CMemBlock& b : blocks)
    if (b.address < lowest) lowest = b.address;
  if (lowest != base)
    for (CMemBlock& b : blocks) b.address += base - lowest;
  return blocks;
}

/* ---- image segments --------------------------------------------------- */

I32 CFileWorker::MemBlocksToSegments(const QMemBlocks& blocks, I32 capacity, IMG_SEGMENT* segments) {
  if (!segments || blocks.size() > capacity) return -1;
  for (int i = 0; i < blocks.size(); i++) {
    const CMemBlock& b = blocks[i];
    IMG_SEGMENT& s = segments[i];
    s.firstAddress = b.address;
    s.address = b.virtAddress;
    s.firstSize = b.size;
    s.size = b.memSize;
    // The descriptor may only promise the bytes the block really holds.
    U64 held = (U64)b.data.size() < b.size ? (U64)b.data.size() : b.size;
    s.data = held ? (U8*)b.data.constData() : nullptr;
    if (held != b.size) s.dataSize = held;
  }
  return (I32)blocks.size();
}

QMemBlocks CFileWorker::SegmentsToMemBlocks(I32 count, const IMG_SEGMENT* segments) {
  QMemBlocks blocks;
  if (!segments || count <= 0) return blocks;
  for (I32 i = 0; i < count; i++) {
    const IMG_SEGMENT& s = segments[i];
    CMemBlock b;
    b.address = s.firstAddress;
    b.virtAddress = s.address;
    b.size = s.firstSize;
    b.memSize = s.size;
    // A stored length below the size bounds what may be read of the bytes.
    U64 n = s.firstSize;
    if (s.dataSize && s.dataSize < n) n = s.dataSize;
    if (s.data && n) b.data = QByteArray::fromRawData((const char*)s.data, (qsizetype)n);
    blocks.append(b);
  }
  return blocks;
}

}  // namespace VxFile
