// jsmanager.cpp: the script plug-in manager.
#include "plugins/jsmanager.h"

#include "foundation/app/log.h"
#include "foundation/files/vxfile.h"
#include "plugins/jsplugin.h"

#include <QCoreApplication>

// Loaded script plug-ins are kept here by path, and their errors are written to the log. The
// manager is created on first use and never deleted, so it outlives static objects torn down at
// exit. Load and Unload change the list under the engine lock, as the device thread reads it too.
CJavaScriptManager* CJavaScriptManager::Instance() {
  static CJavaScriptManager* manager = new CJavaScriptManager;
  return manager;
}

// An unknown type gives 0 with nothing loaded, and -1 means the script failed to load. A plug-in
// enters the list only after its Load succeeded, so lookups never meet a half-loaded one.
int CJavaScriptManager::Load(int type, const QString& path) {
  CJavaScript* plugin = nullptr;
  switch (type) {
    case PLUGINCMD_SCRIPT_RTOS: plugin = new CJavaScriptRTOS(path); break;
    case PLUGINCMD_SCRIPT_DASM: plugin = new CJavaScriptDasm(path); break;
    case PLUGINCMD_SCRIPT_SMARTVIEW: plugin = new CJavaScriptSmartView(path); break;
    default: return 0;
  }
  if (plugin->Load() != 1) {
    delete plugin;
    return -1;
  }
  // The device thread reads the list under the engine lock.
  QMutexLocker lock(&JS_EngineLock());
  m_plugins.insert(path, plugin);
  return 0;
}

int CJavaScriptManager::Unload(CJavaScript* plugin) {
  if (!plugin) return -1;
  // Its key, not its path field: Unload empties that.
  const QString path = m_plugins.key(plugin, plugin->GetPath());
  // A call of the plug-in still running (events run while it waits on the
  // target) finishes first.
  while (plugin->IsBusy()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  // Held until the function returns, so removal and deletion are one step for the device thread.
  QMutexLocker lock(&JS_EngineLock());
  m_plugins.remove(path);
  delete plugin;
  return 0;
}

void CJavaScriptManager::UnloadAll() {
  while (!m_plugins.isEmpty()) Unload(m_plugins.first());
}

bool CJavaScriptManager::HasPlugin(int type) const {
  for (const CJavaScript* p : m_plugins)
    if (p->GetType() == type) return true;
  return false;
}

CJavaScript* CJavaScriptManager::GetPlugin(const QString& path) const { return m_plugins.value(path, nullptr); }

CJavaScript* CJavaScriptManager::GetRTOSPlugin() const {
  const QList<CJavaScript*> rtos = GetPlugins(PLUGINCMD_SCRIPT_RTOS);
  // With two or more RTOS plug-ins none is chosen, and the caller gets null just as with none.
  return rtos.size() == 1 ? rtos.first() : nullptr;
}

QList<CJavaScript*> CJavaScriptManager::GetPlugins(int type) const {
  QList<CJavaScript*> out;
  for (CJavaScript* p : m_plugins)
    if (p->GetType() == type) out.append(p);
  return out;
}

// A plug-in still loading is not in the list, so its context gives null and ReportScriptError
// falls back on the source name.
CJavaScript* CJavaScriptManager::FindByContext(const ESContext* context) const {
  if (!context) return nullptr;
  for (CJavaScript* p : m_plugins)
    if (p->GetContext() == context) return p;
  return nullptr;
}

void CJavaScriptManager::ReportPluginError(const CJavaScript* plugin, const QString& message) const {
  QString name = plugin ? VxFile::GetFileName(plugin->GetPath()) : QString();
  if (name.isEmpty() && plugin) name = plugin->GetName();
  // A null plug-in always ends here with an empty name, which is why the code below may use the
  // pointer.
  if (name.isEmpty()) {
    LOG_GuiError(QStringLiteral("Script Error:") + message);
    return;
  }
  const ESContext* cx = plugin->GetContext();
  // The line is given only when known, as in "tasks.js:12:message".
  if (cx && cx->line > 0) LOG_GuiError(name + QLatin1Char(':') + QString::number(cx->line) + QLatin1Char(':') + message);
  else LOG_GuiError(name + QLatin1Char(':') + message);
}

void CJavaScriptManager::ReportError(const QString& path, const QString& message) const {
  if (const CJavaScript* p = GetPlugin(path)) ReportPluginError(p, message);
  else if (!path.isEmpty()) LOG_GuiError(QStringLiteral("script error: ") + path + QLatin1Char(':') + message);
  else LOG_GuiError(QStringLiteral("script error: ") + message);
}

void CJavaScriptManager::ReportScriptError(const ESContext* context, const QString& message) const {
  if (const CJavaScript* p = FindByContext(context)) {
    ReportPluginError(p, message);
    return;
  }
  const QString source = context ? context->sourceName : QString();
  if (!source.isEmpty()) LOG_GuiError(QStringLiteral("script error:") + source + QLatin1Char(':') + message);
  else LOG_GuiError(QStringLiteral("script error:") + message);
}
