// projectcmds.cpp: the probe settings reset, the default register
// description following the core, and the path resolution report.
#include "state/projectcmds.h"

#include "device/device.h"
#include "foundation/app/log.h"
#include "foundation/files/filefinder.h"
#include "project/prjservices.h"
#include "project/project.h"

void STATE_ResetProbeSettings() {
  CDevice* device = GetDevice();
  device->ResetConfig();
  device->ClearCmdUponVexoOpen();
  device->ResetConnectionState();
}

void STATE_UpdateDefaultCpuSvdFile(U32 previousCore, U32 newCore) {
  const PROJECT_SERVICES* s = PROJECT_GetServices();
  if (!s || !s->defaultCpuSvdFilePath) return;
  STATE_UpdateDefaultCpuSvdFile(s->defaultCpuSvdFilePath(previousCore), newCore);
}

void STATE_UpdateDefaultCpuSvdFile(const QString& before, U32 newCore) {
  const PROJECT_SERVICES* s = PROJECT_GetServices();
  if (!s || !s->defaultCpuSvdFilePath) return;
  const QString after = s->defaultCpuSvdFilePath(newCore);
  if (before == after || before.isEmpty()) return;
  CProject* project = CProject::Instance();
  const int at = project->GetSvdFiles().indexOf(before);
  if (at >= 0) project->ReplaceSvdFile(at, after);
}

void STATE_ReportPathResolution() {
  const CFileFinder* finder = CFileFinder::Instance();
  const int resolved = finder->GetNumResolvedSrcFiles();
  const int missing = finder->GetNumUnresolvedSrcFiles();
  if (resolved > 0) LOG_GuiInfo(QString::number(resolved) + QStringLiteral(" source file paths resolved"));
  if (missing > 0) LOG_GuiInfo(QString::number(missing) + QStringLiteral(" source files not found"));
}
