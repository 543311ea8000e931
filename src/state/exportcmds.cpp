// exportcmds.cpp: the export commands that write the code profile, the
// instruction trace, the sampling tables and the disassembly to files
// without showing a dialog. Each command normalises its arguments, checks
// the file name and hands the work to the exporter of the owning window.
#include "state/exportcmds.h"

#include "commands/cmdrun.h"
#include "device/device.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgids.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "script/vxconst.h"
#include "state/cmdframe.h"

namespace {


// Option bits of the code profile export.
enum : U32 {
  _AS_CSV = 0x2,
  _CSV_FUNCS = 0x4,
  _CSV_LINES = 0x8,
  _CSV_INSTS = 0x10,
  _CSV_ITEMS = _CSV_FUNCS | _CSV_LINES | _CSV_INSTS,
};
// Profile.ExportCSV's formats.
enum { _FORMAT_LINES = 1, _FORMAT_INSTS = 2 };

const EXPORTCMD_SERVICES _noExportServices = {};
const EXPORTCMD_SERVICES* _exportServices = &_noExportServices;

// Macros expanded, separators unified, "." and ".." removed.
QString _NormalizedPath(const QString& text) {
  return VxFile::CleanPath(VxFile::NormalizePath(CFileFinder::ExpandMacros(text)));
}

// An empty path is handed on: the exporters then write into memory.
bool _AcceptablePath(const QString& path) { return path.isEmpty() || VxFile::IsValidFilePath(path); }

QString _WithoutBlanks(QString text) {
  text.remove(QLatin1Char(' '));
  return text;
}

// The core families whose programs the assembler-source export can write:
// the Cortex-M cores.
bool _IsCortexMFamily(I32 family) { return family == 1 || family == 3 || family == 6 || family == 14; }

// The power or data sampling table as CSV; an export that fails records
// its error, so a script sees it.
void _ExportSamples(I32 cmd, int which) {
  QString path;
  CMDFRAME_SingleArg(cmd, &path);
  path = _NormalizedPath(path);
  if (!path.isEmpty() && !VxFile::IsValidFilePath(path)) return CMDFRAME_Error(cmd, MSG_INVALID_FILENAME);
  if (!_exportServices->exportSamples || !_exportServices->exportSamples(which, path))
    return CMDFRAME_Error(cmd, MSG_EXPORT_FAILED);
  CMD_SetArgsFromVariants(cmd, {path});
}

}  // namespace

void EXPORTCMD_SetServices(const EXPORTCMD_SERVICES* services) { _exportServices = services ? services : &_noExportServices; }
const EXPORTCMD_SERVICES* EXPORTCMD_GetServices() { return _exportServices; }

void STATE_ExportCodeProfileCSV() {
  const I32 cmd = CMD_PROFILE_EXPORT_CSV;
  // Every argument is there and the options read: the export writes a
  // file, so a line it cannot read is refused rather than guessed at. Any
  // format but lines and instructions means functions.
  QStringList args;
  I64 given = 0;
  if (!CMDFRAME_Args(cmd, &args) || !CMDFRAME_Value(cmd, args.value(2), &given)) return;
  const I64 format = VXAPI::ParseValue(args.value(1));
  const U32 items = format == _FORMAT_LINES ? (_AS_CSV | _CSV_LINES)
                    : format == _FORMAT_INSTS ? (_AS_CSV | _CSV_INSTS)
                                              : (_AS_CSV | _CSV_FUNCS);
  const U32 options = ((U32)given & ~(U32)_CSV_ITEMS) | items;
  // Only the converted command is echoed, with its own outcome.
  CMD_Abort(cmd);
  CMD_SetArgs(CMD_EXPORT_CODE_PROFILE, {args.value(0), QString::number(options), _WithoutBlanks(args.value(3))});
  CMD_Trigger(CMD_EXPORT_CODE_PROFILE);
}

void STATE_ExportCodeProfile() {
  const I32 cmd = CMD_EXPORT_CODE_PROFILE;
  QStringList args;
  I64 options = 0;
  if (!CMDFRAME_Args(cmd, &args) || !CMDFRAME_Value(cmd, args.value(1), &options)) return;
  const QString path = _NormalizedPath(args.value(0));
  const QString items = _WithoutBlanks(args.value(2));
  if (!_AcceptablePath(path)) return CMDFRAME_Error(cmd, MSG_INVALID_FILENAME);
  if (!((U32)options & _CSV_ITEMS)) options |= _CSV_FUNCS;
  const QStringList list = items.split(QLatin1Char(','), Qt::SkipEmptyParts);
  if (!_exportServices->exportCodeProfile || !_exportServices->exportCodeProfile(path, (U32)options, list))
    CMDFRAME_Error(cmd, MSG_EXPORT_FAILED);
  CMD_SetArgsFromVariants(cmd, {path, QString::number(options), items});
}

void STATE_ExportTrace() {
  const I32 cmd = CMD_EXPORT_TRACE;
  const QStringList args = CMD_GetArgs(cmd);
  const QString path = _NormalizedPath(args.value(0));
  bool ok = false;
  U32 count = args.value(1).trimmed().toUInt(&ok, 0);
  if (!ok) count = 0;
  if (!_AcceptablePath(path)) return CMDFRAME_Error(cmd, MSG_INVALID_FILENAME);
  if (!_exportServices->exportTrace || !_exportServices->exportTrace(path, count)) CMDFRAME_Error(cmd, MSG_EXPORT_FAILED);
  CMD_SetArgsFromVariants(cmd, {path, QString::number(count)});
}

void STATE_ExportPowerGraphs() {
  _ExportSamples(CMD_EXPORT_POWER_GRAPHS, EXPORTCMD_POWER_SAMPLES);
}

void STATE_ExportDataGraphs() {
  _ExportSamples(CMD_EXPORT_DATA_GRAPHS, EXPORTCMD_DATA_SAMPLES);
}

void STATE_ExportDisassembly() {
  const I32 cmd = CMD_EXPORT_DISASSEMBLY;
  const QStringList args = CMD_GetArgs(cmd);
  const QString path = _NormalizedPath(args.value(0));
  const QString entity = args.value(1);
  const I64 options = VXAPI::ParseValue(args.value(2));
  if (!((U32)options & _AS_CSV)) {
    const CDevice* device = CDevice::Instance();
    const I32 family = device ? device->GetCoreFamily() : 0;
    if (!_IsCortexMFamily(family)) return CMDFRAME_Error(cmd, MSG_ASM_ONLY_CORTEX_M);
  }
  if (!_AcceptablePath(path)) return CMDFRAME_Error(cmd, MSG_INVALID_FILENAME);
  const auto exportDasm = _exportServices->exportDisassembly;
  if (!exportDasm || exportDasm(path, entity, (U32)options) < 0) CMDFRAME_Error(cmd, MSG_EXPORT_FAILED);
  CMD_SetArgsFromVariants(cmd, {path, entity, QString::number(options)});
}
