// vxfile.cpp: path texts, file kinds, whole-file access, virtual files and
// the log-output slots.
#include "foundation/files/vxfile.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QStringConverter>
#include <QStringEncoder>

#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/appvars.h"
#include "foundation/files/filefinder.h"
#include "foundation/text/str.h"

namespace {

const char kVirtualMarker[] = "VirtualFile";

QMap<QString, QByteArray>& _VirtualFiles() {
  static QMap<QString, QByteArray> table;
  return table;
}

QFile* _logSlots[VxFile::LOG_SLOT_COUNT];   // owned, open (or failed) files

bool _IsVirtual(const QFile& file) { return file.objectName() == QLatin1String(kVirtualMarker); }

// Encodes text with the named codec, or UTF-8 (the locale codec) when the
// name is missing or unknown.
QByteArray _Encode(const QString& text, const char* codecName) {
  std::optional<QStringConverter::Encoding> enc;
  if (codecName && *codecName) enc = QStringConverter::encodingForName(codecName);
  QStringEncoder encoder(enc ? *enc : QStringConverter::Utf8);
  return encoder.encode(text);
}

}  // namespace

namespace VxFile {

// --- path texts --------------------------------------------------------------

QString NormalizePath(const QString& path) {
  if (path.isEmpty()) return QString();
  QString p = path;
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  int i = p.indexOf(QLatin1String("//"));
  while (i >= 0) {
    if (i > 0 && p.at(i - 1) != QLatin1Char(':')) {
      p.remove(i, 1);
      i = p.indexOf(QLatin1String("//"), i);
    } else {
      i = p.indexOf(QLatin1String("//"), i + 1);
    }
  }
  return p;
}

QString CleanPath(const QString& path) { return QDir::cleanPath(NormalizePath(path)); }

bool IsRelativePath(const QString& path) {
  int colon = path.indexOf(QLatin1Char(':'));
  if (colon >= 1 && path.at(colon - 1).isLetter()) return false;
  return QFileInfo(path).isRelative();
}

bool IsFileNameOnly(const QString& path) {
  return QFileInfo(path).fileName().compare(path, Qt::CaseInsensitive) == 0;
}

QString GetFileName(const QString& path) {
  int i = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return i < 0 ? path : path.mid(i + 1);
}

QString GetBaseName(const QString& path) { return QFileInfo(path).baseName(); }

QString GetExtension(const QString& path) {
  QString name = GetFileName(path);
  int dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot + 1);
}

QString GetDirPath(const QString& path) {
  if (path.isEmpty()) return QString();
  return QFileInfo(path).dir().path();
}

QString StripDirPrefix(const QString& path, const QString& dir) {
  // Both separators are accepted in paths; the platform's folder test only
  // knows '/'.
  const QDir target(NormalizePath(dir));
  int a = path.length() - 1;
  while (a >= 0) {
    if (QDir(NormalizePath(path.left(a + 1))) == target) return path.mid(a + 1);
    // lastIndexOf treats a negative start as "from the end": stop at index 0.
    if (a == 0) break;
    // The next shorter piece ends at the nearest separator of either kind,
    // so mixed separators are tried as well.
    a = qMax(path.lastIndexOf(QLatin1Char('/'), a - 1), path.lastIndexOf(QLatin1Char('\\'), a - 1));
  }
  return path;
}

bool IsValidFilePath(const QString& path) {
  QString expanded = CFileFinder::ExpandMacros(path);
  if (expanded.isEmpty()) return false;
  QDir dir = QFileInfo(expanded).dir();
  return dir.makeAbsolute();
}

// --- existence and size ------------------------------------------------------

bool FileExists(const QString& path) {
  if (path.isEmpty()) return false;
  if (_VirtualFiles().contains(path)) return true;
  QFileInfo fi(path);
  return fi.exists() && fi.isFile();
}

bool PathExists(const QString& path) {
  if (path.isEmpty()) return false;
  return _VirtualFiles().contains(path) || QFileInfo::exists(path);
}

I64 GetFileSize(const QString& path) {
  auto it = _VirtualFiles().constFind(path);
  if (it != _VirtualFiles().constEnd()) return it->size();
  return QFileInfo(path).size();
}

QStringList ListFiles(const QString& dir, const QStringList& patterns) {
  QStringList out;
  QDir d(dir);
  if (!d.exists()) return out;
  const QFileInfoList infos = d.entryInfoList(patterns, QDir::Files | QDir::Hidden, QDir::Unsorted);
  for (const QFileInfo& fi : infos) out << fi.absoluteFilePath();
  return out;
}

// --- file kinds ---------------------------------------------------------------

bool MatchesFilter(const QString& path, const QString& patterns) {
  QStringList pieces = patterns.split(QLatin1Char(' '));
  for (QString& p : pieces) p.remove(QLatin1String("*."));
  return pieces.contains(GetExtension(path).toLower());
}

bool IsSvdFile(const QString& path) { return MatchesFilter(path, QStringLiteral("*.svd *.xml")); }

bool IsElfFile(const QString& path) {
  if (path.isEmpty()) return false;
  if (MatchesFilter(path, QStringLiteral("*.elf *.out *.axf *.abs"))) return true;
  if (!GetExtension(path).isEmpty()) return false;
  QByteArray head = ReadData(path, 4);
  return head.size() >= 4 && head.startsWith("\x7F" "ELF");
}

static bool _FirstByteIs(const QString& path, char c) {
  if (!GetExtension(path).isEmpty()) return false;
  QByteArray head = ReadData(path, 1);
  return head.size() == 1 && head.at(0) == c;
}

bool IsSrecFile(const QString& path) {
  return MatchesFilter(path, QStringLiteral("*.mot *.srec")) || _FirstByteIs(path, 'S');
}

bool IsHexFile(const QString& path) {
  return MatchesFilter(path, QStringLiteral("*.hex")) || _FirstByteIs(path, ':');
}

bool IsProgramFile(const QString& path) {
  return MatchesFilter(path, QStringLiteral("*.bin *.mot *.srec *.hex *.elf *.out *.axf *.abs")) ||
         IsElfFile(path) || IsSrecFile(path) || IsHexFile(path);
}

bool IsBinFile(const QString& path) { return GetExtension(path).toLower() == QLatin1String("bin"); }
bool IsHeaderFile(const QString& path) { return MatchesFilter(path, QStringLiteral("*.h *.hpp *.hh *.H *.hxx")); }
bool IsProjectFile(const QString& path) { return MatchesFilter(path, QStringLiteral("*.vxdebug")); }
bool IsDocumentFile(const QString& path) { return MatchesFilter(path, QStringLiteral("*.txt *.pdf *.html")); }
bool IsLibraryFile(const QString& path) { return MatchesFilter(path, QStringLiteral("*.dll *.so *.dylib")); }
bool IsScriptFile(const QString& path) { return MatchesFilter(path, QStringLiteral("*.js")); }

int GetSourceLanguage(const QString& extension) {
  const QString e = extension.toLower();
  if (e == QLatin1String("c") || e == QLatin1String("h") || e == QLatin1String("vxdebug")) return 1;
  if (e == QLatin1String("cpp") || e == QLatin1String("hpp")) return 2;
  if (e == QLatin1String("asm") || e == QLatin1String("s") || e == QLatin1String("js")) return 3;
  if (e == QLatin1String("rs")) return 5;
  return 0;
}

QString GetFileTypeName(const QString& extension) {
  static const struct { const char* ext; const char* name; } kTypes[] = {
      {"elf", "Executable and Linkable Format File"},
      {"out", "Executable and Linkable Format File"},
      {"axf", "Executable and Linkable Format File"},
      {"bin", "Binary Data File"},
      {"mot", "Motorola S-Record File"},
      {"hex", "Intel Hexadecimal File"},
      {"srec", "S-Record File"},
      {"h", "C Header File"},
      {"c", "C Source File"},
      {"s", "Assembly Script"},
      {"asm", "Assembly Code File"},
      {"hpp", "C++ Header File"},
      {"cpp", "C++ Source File"},
      {"svd", "System View Descr. File"},
      {"xml", "Xml File"},
      {"vexo", "Vexo Script File"},
      {"js", "Java Script File"},
      {"vxdebug", "Zelta - The Vexo Debugger project file"},
      {"vxdebug.user", "Zelta user preference file"},
      {"rs", "Rust source file"},
  };
  const QString e = extension.toLower();
  for (const auto& t : kTypes)
    if (e == QLatin1String(t.ext)) return QString::fromLatin1(t.name);
  return QString();
}

// --- filters -----------------------------------------------------------------

QString GetProgramFileFilter(bool includeBin) {
  QString patterns = QStringLiteral("*.bin *.mot *.srec *.hex *.elf *.out *.axf *.abs");
  if (!includeBin) patterns.remove(QLatin1String("*.bin "));
  return QStringLiteral("Program Files (") + patterns + QLatin1Char(')');
}
QString GetAllFilesFilter() { return QStringLiteral("All Files (*)"); }
QString GetSvdFileFilter() { return QStringLiteral("Svd Files (*.svd *.xml)"); }
QString GetCsvFileFilter() { return QStringLiteral("CSV Files (*.csv)"); }
QString GetProjectFileFilter() { return QStringLiteral("Project Files (*.vxdebug)"); }

// --- file access -------------------------------------------------------------

void SetFileName(const QString& path, QFile& file) {
  if (!path.isEmpty()) {
    file.setFileName(path);
    file.setObjectName(QString());
    return;
  }
  file.setFileName(QStringLiteral("File%1.txt").arg(_VirtualFiles().size()));
  file.setObjectName(QLatin1String(kVirtualMarker));
}

// Makes sure the folder of a file about to be written exists, as the user's
// preference allows. False when it is missing and may not be created.
static bool _PrepareOutputDir(const QString& filePath) {
  QString dir = QFileInfo(filePath).absolutePath();
  if (QFileInfo::exists(dir)) return true;
  if (APPVAR_Get(PREF_AUTO_CREATE_DIR_PATHS) != 0) {
    QDir().mkpath(dir);
    return true;
  }
  LOG_GuiError(QString::fromUtf8(MSG_Format(93, nullptr, 0, STR_ToUtf8(dir))));
  return false;
}

bool OpenFile(QIODevice::OpenMode mode, QFile& file) {
  if (_IsVirtual(file)) {
    _VirtualFiles().insert(file.fileName(), QByteArray());
    return true;
  }
  if ((mode & QIODevice::WriteOnly) && !_PrepareOutputDir(file.fileName())) return false;
  return file.open(mode);
}

I32 WriteData(const char* data, I64 length, QFile& file) {
  if (_IsVirtual(file)) {
    auto it = _VirtualFiles().find(file.fileName());
    if (it == _VirtualFiles().end()) {
      LOG_GuiFileOnly(QStringLiteral("VxFile::WriteData: file not open"));
      return 0;
    }
    it->append(data, (int)length);
    return (I32)length;
  }
  return (I32)file.write(data, length);
}

void CloseFile(QFile& file) {
  if (_IsVirtual(file)) return;
  file.flush();
  file.close();
}

QByteArray ReadData(const QString& path, I64 maxBytes) {
  auto it = _VirtualFiles().constFind(path);
  if (it != _VirtualFiles().constEnd()) return *it;
  QFileInfo fi(path);
  if (path.isEmpty() || !fi.exists() || !fi.isFile()) return QByteArray();
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return maxBytes > 0 ? f.read(maxBytes) : f.readAll();
}

QString ReadText(const QString& path) {
  auto it = _VirtualFiles().constFind(path);
  if (it != _VirtualFiles().constEnd()) {
    const QByteArray& b = *it;
    int nul = b.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? b : b.left(nul));
  }
  if (!FileExists(path)) return QString();
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return STR_ConvertLineEnds(STR_DecodeText(f.readAll()), STR_LINE_END_UNIX);
}

CReplacingWriter::CReplacingWriter(const QString& path, bool directFallback) : safe(path), direct(path) {
  const QFileInfo info(path);
  inPlace = info.exists() && !info.isFile() && !info.isDir();
  safe.setDirectWriteFallback(directFallback);
}

bool CReplacingWriter::Open() {
  return inPlace ? direct.open(QIODevice::WriteOnly) : safe.open(QIODevice::WriteOnly);
}

bool CReplacingWriter::Write(const char* data, qint64 length) {
  return (inPlace ? direct.write(data, length) : safe.write(data, length)) == length;
}

bool CReplacingWriter::Commit() {
  if (!inPlace) return safe.commit();
  // A full device refuses the bytes only when they leave the buffer.
  const bool ok = direct.flush() && direct.error() == QFileDevice::NoError;
  direct.close();
  return ok && direct.error() == QFileDevice::NoError;
}

QString CReplacingWriter::ErrorText() const {
  const QFileDevice& f = inPlace ? static_cast<const QFileDevice&>(direct) : safe;
  return f.error() == QFileDevice::NoError ? QString() : f.errorString();
}

void CReplacingWriter::Cancel() {
  if (inPlace) direct.close();
  else safe.cancelWriting();
}

// Replaces the disk file in one step, so a full disk or a failing write
// leaves the former contents in place.
static QString _lastWriteError;

static I32 _WriteWholeFile(const QString& path, const QByteArray& bytes) {
  _lastWriteError.clear();
  if (!_PrepareOutputDir(path)) {
    _lastWriteError = QStringLiteral("its folder cannot be made");
    return -1;
  }
  // A writable file in a folder where no new file may be made is still
  // written, in place.
  CReplacingWriter f(path, true);
  const bool ok = f.Open() && f.Write(bytes.constData(), bytes.size()) && f.Commit();
  if (ok) return 0;
  _lastWriteError = f.ErrorText();
  if (_lastWriteError.isEmpty()) _lastWriteError = QStringLiteral("the file could not be written");
  f.Cancel();
  return -1;
}

QString LastWriteError() { return _lastWriteError; }

I32 WriteText(const QString& path, const QString& text, const char* codecName, bool crlf) {
  QString t = crlf ? STR_ConvertLineEnds(text, STR_LINE_END_WINDOWS) : text;
  QByteArray bytes = _Encode(t, codecName);
  if (!path.isEmpty()) return _WriteWholeFile(path, bytes);
  QFile vf;
  SetFileName(path, vf);
  OpenFile(QIODevice::WriteOnly, vf);
  WriteData(bytes.constData(), bytes.size(), vf);
  CloseFile(vf);
  return 0;
}

// --- virtual files -------------------------------------------------------------

bool IsVirtualFile(const QString& name) { return _VirtualFiles().contains(name); }

QByteArray& GetVirtualFileData(const QString& name) { return _VirtualFiles()[name]; }

// --- log-output slots ------------------------------------------------------------

bool OpenLogFile(int slot, const char* path) {
  if (!path || !*path || slot < 0 || slot >= LOG_SLOT_COUNT) return false;
  CloseLogFile(slot);
  QFile* f = new QFile();
  SetFileName(QString::fromUtf8(path), *f);
  _logSlots[slot] = f;
  OpenFile(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Text, *f);
  return f->isOpen();
}

void WriteLogFile(int slot, const char* text) {
  if (slot < 0 || slot >= LOG_SLOT_COUNT || !_logSlots[slot] || !text) return;
  QFile* f = _logSlots[slot];
  if (!f->isOpen()) return;
  // The file is written at its end only: the position is its size, known
  // without asking the file system at every line.
  if (f->pos() > LOG_FILE_MAX_SIZE) {
    f->resize(LOG_FILE_CUT_SIZE);
    f->seek(LOG_FILE_CUT_SIZE);
  }
  f->write(text);
  f->flush();
}

QFile* GetLogFile(int slot) {
  return (slot >= 0 && slot < LOG_SLOT_COUNT) ? _logSlots[slot] : nullptr;
}

void CloseLogFile(int slot) {
  if (slot < 0 || slot >= LOG_SLOT_COUNT || !_logSlots[slot]) return;
  _logSlots[slot]->close();
  delete _logSlots[slot];
  _logSlots[slot] = nullptr;
}

}  // namespace VxFile
