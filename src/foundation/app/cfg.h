// cfg.h: the settings store: the program-wide map of per-user settings,
// loaded from and saved to the platform's per-user store.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

typedef QStringList CFG_GROUP_PATH;

QString CFG_MakeKey(const CFG_GROUP_PATH& groups, const QString& key);
QVariant CFG_GetValue(const CFG_GROUP_PATH& groups, const QString& key, const QVariant& defaultValue = QVariant());
void CFG_SetValue(const CFG_GROUP_PATH& groups, const QString& key, const QVariant& value);
void CFG_RemoveKey(const CFG_GROUP_PATH& groups, const QString& key);
bool CFG_Contains(const CFG_GROUP_PATH& groups, const QString& key);
QStringList CFG_GetChildKeys(const CFG_GROUP_PATH& groups);
void CFG_Load();
bool CFG_Save();   // false when the store could not be written
void CFG_Clear();  // empties the in-memory map
