// script_fixture.h: helpers shared by the script tests: loading a text into
// the host, calling a function for its result, and fake natives attached to
// a few commands of the real table.
#pragma once

#include <QString>
#include <QStringList>

#include "commands/cmdtable.h"
#include "common/services_guard.h"
#include "script/scrhost.h"

namespace scrtest {

// Texts received by the fake Util.Log and the values of the fake Util.Sleep.
extern QStringList logged;
// Natives for Util.Log (records the text), Util.Sleep (records the value,
// returns it + 1), Script.Exec (calls the named function through the host,
// records the status) and Window.ShowFullScreen (throws); no other command
// has one.
CMD_API_FUNC FakeApiFunc(I32 id);

// Loads text; the failure's error text when it fails.
inline QString Load(const QString& text) {
  return SCR_LoadScript(text) == 0 ? QString() : SCR_GetLastError();
}

// Runs "F" of a script made of decls and a body; status and result.
int RunF(const QString& decls, const QString& body, I64* result);

}  // namespace scrtest
