// cfg.cpp: the in-memory settings map and its load from and save to the
// per-user store (QSettings "MARVEK"/"Zelta", an INI file on this platform).
#include "foundation/app/cfg.h"

#include <QMap>
#include <QSettings>

static QMap<QString, QVariant>& _Map() {
  static QMap<QString, QVariant> map;
  return map;
}

QString CFG_MakeKey(const CFG_GROUP_PATH& groups, const QString& key) {
  QString path;
  for (const QString& g : groups) path += g + QLatin1Char('/');
  path += key;
  // One left-to-right pass, as a group ending in '/' or a key starting with
  // one must not double the separator.
  QString out;
  out.reserve(path.size());
  for (int i = 0; i < path.size(); ++i) {
    if (path.at(i) == QLatin1Char('/') && i + 1 < path.size() && path.at(i + 1) == QLatin1Char('/')) {
      out += QLatin1Char('/');
      ++i;
      continue;
    }
    out += path.at(i);
  }
  return out;
}

QVariant CFG_GetValue(const CFG_GROUP_PATH& groups, const QString& key, const QVariant& defaultValue) {
  return _Map().value(CFG_MakeKey(groups, key), defaultValue);
}

void CFG_SetValue(const CFG_GROUP_PATH& groups, const QString& key, const QVariant& value) {
  _Map().insert(CFG_MakeKey(groups, key), value);
}

void CFG_RemoveKey(const CFG_GROUP_PATH& groups, const QString& key) { _Map().remove(CFG_MakeKey(groups, key)); }

bool CFG_Contains(const CFG_GROUP_PATH& groups, const QString& key) {
  return _Map().contains(CFG_MakeKey(groups, key));
}

QStringList CFG_GetChildKeys(const CFG_GROUP_PATH& groups) {
  const QString prefix = CFG_MakeKey(groups, QString());
  QStringList out;
  // Only keys below the group itself: a key that merely contains the group
  // text further inside belongs to another group.
  for (auto it = _Map().constBegin(); it != _Map().constEnd(); ++it) {
    if (!it.key().startsWith(prefix)) continue;
    out << it.key().mid(it.key().lastIndexOf(QLatin1Char('/')));
  }
  return out;
}

void CFG_Load() {
  QSettings s(QStringLiteral("MARVEK"), QStringLiteral("Zelta"));
  const QStringList keys = s.allKeys();
  for (const QString& k : keys) _Map().insert(k, s.value(k));
}

bool CFG_Save() {
  QSettings s(QStringLiteral("MARVEK"), QStringLiteral("Zelta"));
  s.clear();
  for (auto it = _Map().constBegin(); it != _Map().constEnd(); ++it) s.setValue(it.key(), it.value());
  s.sync();
  return s.status() == QSettings::NoError;
}

void CFG_Clear() { _Map().clear(); }
