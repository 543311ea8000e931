// sourcefile.h: CSourceFile, the record of one source document as the
// source window and the source files window keep it: the file's identity and
// code figures, the text read from disk with its codec and line-end format,
// and the view to restore when its tab becomes current again.
// GUI thread only.
#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QVariant>

#include "foundation/types.h"

// Line-end formats found at load and used when saving (also the modes of
// STR_ConvertLineEnds).
enum EOL_FORMATS { EOL_FORMAT_WIN = 0, EOL_FORMAT_UNIX = 1, EOL_FORMAT_MAC = 2, EOL_FORMAT_NONE = 3 };

class CSourceFile {
 public:
  CSourceFile();
  explicit CSourceFile(const QString& path);

  U32 fileNo = 0;
  I32 lineCount = 0;         // editor rows when last loaded into the editor
  I32 contentHash = 0;       // hash of the bytes as last read from disk
  U64 codeStart = ~0ull;
  U64 codeEnd = ~0ull;
  U64 codeSize = 0;
  U32 eolFormat = EOL_FORMAT_UNIX;
  I32 scrollValue = 0;       // vertical scroll value to restore
  I32 tabIndex = -1;         // -1: no tab
  QList<I32> lineStarts;     // index of the "\n" before each line; -1 for the first
  QPoint cursor{0, 0};       // text position to restore
  QString typeName;
  QString extension;
  QString text;              // line ends as "\n"; empty when unreadable
  QString fileName;
  QString aliasFileName;
  QString path;
  QString cleanPath;
  QString symbolText;
  QString scopeText;
  QString codecName;
  bool exists = false;
  bool unsavedEdits = false;
  bool noCode = false;
  bool bom = false;          // the file began with a byte-order mark
  // The file existed but could not be read: its text is not the file's.
  bool readFailed = false;

  // Sets the text from the bytes of a file: decoding (locale codec, then
  // the codec detected from a byte-order mark, Latin-1 when neither fits),
  // line-end format, "\n" line ends and line starts.
  void SetTextFromBytes(const QByteArray& bytes);
  // Lines of the file that have code, from the program information: asked
  // for, not kept (it walks all of the file's code, and a program's list of
  // files has no column for it).
  U32 CodeLineCount() const;
  // Instructions in the file's code, from the program information: counted
  // when first asked for (it walks all of the file's code), and again after
  // ForgetInstCount (the instruction information changed).
  U64 InstCount() const;
  void ForgetInstCount() { instCountKnown = false; }
  void SetInstCount(U64 count) {
    instCount = count;
    instCountKnown = true;
  }
  // One line (from 1) without its line feed; empty outside the text.
  QString GetTextLine(U32 line) const;

  // The user-file line of an open document ("OpenDocument", "FilePath" and
  // "Line" items), its reading (the number of items taken; paths in double
  // quotes may hold commas) and the key ids 0 to 2 (3: another key).
  static int GetUserKeyId(const QString& key);
  static QString ToUserLine(const CSourceFile* file);
  static int ParseUserLine(CSourceFile* file, const QString& line);
  // Fills the shared tool tip with the file's type, status and code figures;
  // openLineCount > 0 adds the lines of the document open in a tab.
  static QVariant GetToolTipData(const CSourceFile& file, I32 openLineCount);

  // The format of a text's line ends.
  static U32 ClassifyLineEnds(const QString& text);

 private:
  mutable U64 instCount = 0;
  mutable bool instCountKnown = false;
};
