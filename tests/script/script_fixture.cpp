// script_fixture.cpp: the shared helpers of the script tests.
#include "script_fixture.h"

#include "commands/cmdtable.h"
#include "script/scrhost.h"

namespace scrtest {

QStringList logged;

namespace {
U64 _Log(const U64* args) {
  logged << QString::fromUtf8((const char*)(uintptr_t)args[0]);
  return 0;
}
U64 _Sleep(const U64* args) {
  logged << QString::number((I64)args[0]);
  return (U32)((I32)args[0] + 1);
}
U64 _Exec(const U64* args) {
  const int status = SCR_CallFunction(QString::fromUtf8((const char*)(uintptr_t)args[0]), 2000);
  logged << QStringLiteral("status %1").arg(status);
  return (U32)status;
}
U64 _Throw(const U64*) { throw 42; }
CMD_API_FUNC _Cast(U64 (*f)(const U64*)) { return reinterpret_cast<CMD_API_FUNC>(reinterpret_cast<void (*)()>(f)); }
}  // namespace

CMD_API_FUNC FakeApiFunc(I32 id) {
  const QString name = CMD_GetName(id);
  if (name == QLatin1String("Util.Log")) return _Cast(&_Log);
  if (name == QLatin1String("Util.Sleep")) return _Cast(&_Sleep);
  if (name == QLatin1String("Script.Exec")) return _Cast(&_Exec);
  if (name == QLatin1String("Window.ShowFullScreen")) return _Cast(&_Throw);
  return nullptr;
}

int RunF(const QString& decls, const QString& body, I64* result) {
  *result = 0;
  if (SCR_LoadScript(decls + QStringLiteral("\nint F() {\n") + body + QStringLiteral("\n}\n")) != 0) return -100;
  return SCR_CallFunction(QStringLiteral("F"), 1000, {}, result);
}

}  // namespace scrtest
