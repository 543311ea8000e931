// regservices.cpp: the register window's services for the rest of the
// program: register names and locations, address ranges, writes by
// identifier, tool tips, the default CPU register set description and the
// display names of SVD files.
#include <QCursor>
#include <QFileInfo>

#include "core/corehost.h"
#include "foundation/data/ranges.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "state/regnames.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/registers/regmodel.h"
#include "ui/windows/registers/regwindow.h"

QStringList CRegisterWindow::GetCoreRegisterNames(int id) const {
  const QList<CRegister*> regs = m_model->RegistersById(U32(id));
  if (regs.isEmpty()) return {};
  // The table keeps the earliest entry last.
  const CRegister* r = regs.last();
  QStringList names;
  if (!r->name.isEmpty()) names << r->name;
  if (!r->aliasName.isEmpty()) names << r->aliasName;
  return names;
}

QAddrRanges CRegisterWindow::GetRegisterAddrRanges(const QString& name) const {
  return m_model->Tree()->AddrRanges(name);
}

ELF_SYM_LOC CRegisterWindow::GetRegisterLocation(const QString& name) const { return m_model->Tree()->Location(name); }

bool CRegisterWindow::WriteRegisterByIndex(U32 id, U64 value) {
  const QList<CRegister*> regs = m_model->RegistersById(id);
  if (regs.isEmpty()) return false;
  return m_model->WriteRegister(regs.last(), value) != 0;
}

bool CRegisterWindow::ShowRegisterToolTip(const QString& name, int delayMs) {
  CRegister* r = m_model->FindRegister(name, Qt::CaseSensitive);
  if (!r) return false;
  m_model->GetRegisterToolTip(r);
  CToolTip::Instance()->ShowAt(QCursor::pos(), delayMs);
  return true;
}

bool CRegisterWindow::HasCpuRegisterSet() const { return m_model->HasCpuRegisterSet(); }

QString CRegisterWindow::GetDefaultCpuSvdFilePath(U32 core) {
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (!api || !api->GetDefaultSvdFileName) return QString();
  char name[2048] = {};
  if (api->GetDefaultSvdFileName(core, name, sizeof name) != 0) return QString();
  name[sizeof name - 1] = 0;
  const QString file = QString::fromUtf8(name);
  if (file.isEmpty()) return QString();
  CFileFinder* finder = CFileFinder::Instance();
  const bool report = finder->m_reportEnabled;
  finder->m_reportEnabled = false;
  // The plug-in loaded, also when loaded without the main window's choice.
  const char* plugin = COREHOST_GetCurrentPath();
  if ((!plugin || !plugin[0]) && COREHOST_GetConfig()) plugin = COREHOST_GetConfig()->Path;
  const QString pluginDir = plugin && plugin[0] ? QFileInfo(QString::fromUtf8(plugin)).path() : QString();
  QString path = finder->ResolvePath(file, true);
  if (!VxFile::FileExists(path)) path = finder->ResolvePath(pluginDir + QLatin1Char('/') + file, true);
  finder->m_reportEnabled = report;
  return path;
}

// A core change publishes the new core's default set at once: the window's
// tree still holds the old core's until the project's files follow.
void CRegisterWindow::PublishCoreRegisterNames() {
  const CORE_PLUGIN_CONFIG* c = COREHOST_IsCorePluginOK() ? COREHOST_GetConfig() : nullptr;
  CRegisterWindow* w = GetRegisterWindow(0);
  if (c && w && w->HasCpuRegisterSet() && w->m_cpuSetCore == c->Core) {
    REGNAMES_Publish(CCoreRegisterNames::FromTree(*w->m_model->Tree()));
    return;
  }
  const QString path = c ? GetDefaultCpuSvdFilePath(c->Core) : QString();
  REGNAMES_Publish(path.isEmpty() ? nullptr : CCoreRegisterNames::FromFile(path));
}

bool CRegisterWindow::ReplaceDefaultCpuSvdFile(U32 oldCore, U32 newCore, QStringList* files) const {
  *files = GetProjectSvdFiles();
  const QString after = GetDefaultCpuSvdFilePath(newCore);
  const QString before = GetDefaultCpuSvdFilePath(oldCore);
  if (after == before) return false;
  const int at = files->indexOf(before);
  if (at < 0) return false;
  (*files)[at] = after;
  return true;
}

// Only CPU register set descriptions name their display name before their
// groups; the tags are plain ASCII, so the bytes are read as Latin-1.
QString CRegisterWindow::GetSvdDisplayName(const QString& path) {
  if (!VxFile::IsSvdFile(path)) return QString();
  const QString text = QString::fromLatin1(VxFile::ReadData(path, 1000));
  const int a = text.indexOf(QLatin1String("<groups>"), 0, Qt::CaseInsensitive);
  const int b = text.indexOf(QLatin1String("<displayName>"), 0, Qt::CaseInsensitive);
  if (a < 0 || b < 0 || a < b) return QString();
  const int c = text.indexOf(QLatin1Char('>'), b);
  const int d = text.indexOf(QLatin1Char('<'), c);
  if (c < 0 || d < 0 || c >= d) return QString();
  return text.mid(c + 1, d - c - 1);
}
