// jsmanager.h: CJavaScriptManager, the owner of every loaded script
// plug-in: loads and unloads them, answers which plug-ins are loaded, and
// formats and logs every script error a plug-in or its API classes report.
// GUI thread only.
#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class CJavaScript;
class ESContext;

class CJavaScriptManager : public QObject {
  Q_OBJECT
 public:
  static CJavaScriptManager* Instance();

  // 0 loaded; -1 the plug-in failed (already reported); 0 and nothing for
  // an unknown kind.
  int Load(int type, const QString& path);
  int Unload(CJavaScript* plugin);
  // Unloads every plug-in.
  void UnloadAll();
  bool HasPlugin(int type) const;
  CJavaScript* GetPlugin(const QString& path) const;
  CJavaScript* GetRTOSPlugin() const;
  QList<CJavaScript*> GetPlugins(int type) const;
  CJavaScript* FindByContext(const ESContext* context) const;

  void ReportError(const QString& path, const QString& message) const;
  void ReportScriptError(const ESContext* context, const QString& message) const;
  void ReportPluginError(const CJavaScript* plugin, const QString& message) const;

 private:
  CJavaScriptManager() = default;
  QMap<QString, CJavaScript*> m_plugins;
};
