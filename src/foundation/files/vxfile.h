// vxfile.h: paths and files: path texts, existence and size, file kinds,
// dialog filters, whole-file reading and writing, in-memory virtual files
// and the five log-output file slots.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include "foundation/types.h"

namespace VxFile {

enum { LOG_SLOT_APP = 0, LOG_SLOT_CONSOLE = 1, LOG_SLOT_TERMINAL = 2,
       LOG_SLOT_TIMESTAMP = 3, LOG_SLOT_GDB = 4, LOG_SLOT_COUNT = 5 };
enum : I64 { LOG_FILE_MAX_SIZE = 16000000, LOG_FILE_CUT_SIZE = 16000 };

// path texts
QString NormalizePath(const QString& path);
QString CleanPath(const QString& path);
bool IsRelativePath(const QString& path);
bool IsFileNameOnly(const QString& path);
QString GetFileName(const QString& path);
QString GetBaseName(const QString& path);
QString GetExtension(const QString& path);
QString GetDirPath(const QString& path);
QString StripDirPrefix(const QString& path, const QString& dir);
bool IsValidFilePath(const QString& path);

// existence and size
bool FileExists(const QString& path);
bool PathExists(const QString& path);
I64 GetFileSize(const QString& path);
QStringList ListFiles(const QString& dir, const QStringList& patterns);

// file kinds
bool MatchesFilter(const QString& path, const QString& patterns);
bool IsSvdFile(const QString& path);
bool IsElfFile(const QString& path);
bool IsSrecFile(const QString& path);
bool IsHexFile(const QString& path);
bool IsProgramFile(const QString& path);
bool IsBinFile(const QString& path);
bool IsHeaderFile(const QString& path);
bool IsProjectFile(const QString& path);
bool IsDocumentFile(const QString& path);
bool IsLibraryFile(const QString& path);
bool IsScriptFile(const QString& path);
int GetSourceLanguage(const QString& extension);
QString GetFileTypeName(const QString& extension);

// file-dialog filters
QString GetProgramFileFilter(bool includeBin);
QString GetAllFilesFilter();
QString GetSvdFileFilter();
QString GetCsvFileFilter();
QString GetProjectFileFilter();

// file access
void SetFileName(const QString& path, QFile& file);
bool OpenFile(QIODevice::OpenMode mode, QFile& file);
I32 WriteData(const char* data, I64 length, QFile& file);
void CloseFile(QFile& file);
QByteArray ReadData(const QString& path, I64 maxBytes = 0);
QString ReadText(const QString& path);
// Writes the whole file or nothing: a disk file is replaced only once every
// byte has been written. 0, or -1 when the file could not be written.
I32 WriteText(const QString& path, const QString& text, const char* codecName = nullptr, bool crlf = true);
// Why the last WriteText to a disk file failed, as the system says it ("No
// space left on device"); empty after one that succeeded. GUI thread.
QString LastWriteError();

// A file written whole or not at all. A regular file (or a new one) is
// written through a temporary file that replaces it only on Commit, so a
// failed write keeps the old contents; a path naming a device, a pipe or a
// socket is written in place, since a rename over it would replace the node
// itself. With directFallback, a writable file in a folder where no new file
// may be made is written in place too. GUI or worker thread, one owner.
class CReplacingWriter {
 public:
  explicit CReplacingWriter(const QString& path, bool directFallback = false);
  bool Open();                                   // false: cannot be opened
  bool Write(const char* data, qint64 length);   // false: not all bytes taken
  bool Commit();                                 // false: the file is not whole
  void Cancel();                                 // drops the temporary file
  bool IsInPlace() const { return inPlace; }
  // Why the last step failed, as the system says it ("No space left on
  // device"); empty when nothing failed.
  QString ErrorText() const;
  // The open file's descriptor, for writers that seek and write through it
  // alone (never mixed with Write); -1 when not open.
  int Handle() const { return inPlace ? direct.handle() : safe.handle(); }

 private:
  QSaveFile safe;   // regular files: temporary file, renamed on Commit
  QFile direct;     // device nodes, pipes and sockets: written as they are
  bool inPlace;     // the path exists and is neither a file nor a folder
};

// virtual files
bool IsVirtualFile(const QString& name);
QByteArray& GetVirtualFileData(const QString& name);

// log-output slots
bool OpenLogFile(int slot, const char* path);
void WriteLogFile(int slot, const char* text);
QFile* GetLogFile(int slot);
void CloseLogFile(int slot);   // closes and deletes the slot's file

}  // namespace VxFile
