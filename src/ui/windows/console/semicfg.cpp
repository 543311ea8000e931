// semicfg.cpp: the semihosting settings list, its text form, the project
// line and the permission check of host file operations.
#include "ui/windows/console/semicfg.h"

#include "ui/windows/console/semidialog.h"

#include <QComboBox>

#include "commands/cmdrun.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "project/project.h"
#include "project/settings.h"
#include "script/scrhost.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/console/semihost.h"

// Keeps the semihosting settings as an ordered list of text pairs and decides from it whether the
// target may touch host files. SEMICFG_Parse and SEMICFG_ToString turn the list from and into one
// comma-separated line, which SEMICFG_Apply hands to the configuration command and
// SEMICFG_SaveToProject to the project. Numbers stay text in the list and are converted at each
// read. SEMICFG_AskPermission maps an operation to its permission keys, where a missing key means
// ask, and can store the answer under the same keys.
SEMICFG_LIST SEMICFG_Settings;

// SEMICFG_Validate reports a key that is not listed here, so a new setting needs its entry.
const QStringList SEMICFG_Keys = {
    QStringLiteral("TargetCmdLine"), QStringLiteral("AllowOpenRead"),  QStringLiteral("AllowOpenWrite"),
    QStringLiteral("AllowRename"),   QStringLiteral("AllowRemove"),    QStringLiteral("ModeBP"),
    QStringLiteral("ModeSVC"),       QStringLiteral("ModeBKPT"),       QStringLiteral("Vector"),
    QStringLiteral("BKPTNumber"),    QStringLiteral("SVCNumberARM"),   QStringLiteral("SVCNumberThumb"),
    QStringLiteral("BPAddress"),     QStringLiteral("InputViaTerminal"), QStringLiteral("ExitMode"),
};

namespace {

const QString _cmdName = QStringLiteral("Project.ConfigSemihosting");

// The permission keys an operation needs.
QStringList _NeededKeys(U32 operation, U32 mode) {
  // An open can need two keys: with both mode bits set, AllowOpenRead and AllowOpenWrite must both
  // permit it. With no bit set the list is empty, and SEMICFG_AskPermission then allows without a
  // question.
  if (operation == SEMIHOST_SYS_OPEN) {
    QStringList keys;
    if (mode & SEMICFG_MODE_READ) keys.append(QStringLiteral("AllowOpenRead"));
    if (mode & SEMICFG_MODE_WRITE) keys.append(QStringLiteral("AllowOpenWrite"));
    return keys;
  }
  if (operation == SEMIHOST_SYS_REMOVE) return {QStringLiteral("AllowRemove")};
  if (operation == SEMIHOST_SYS_RENAME) return {QStringLiteral("AllowRename")};
  return {};
}

QString _ModeText(U32 operation, U32 mode) {
  if (operation != SEMIHOST_SYS_OPEN) return QStringLiteral("unspecified");
  const bool r = mode & SEMICFG_MODE_READ, w = mode & SEMICFG_MODE_WRITE;
  if (r && w) return QStringLiteral("read/write");
  if (w) return QStringLiteral("write only");
  if (r) return QStringLiteral("read only");
  return QStringLiteral("unspecified");
}

QString _OperationText(U32 operation, U32 mode) {
  if (operation == SEMIHOST_SYS_REMOVE) return QStringLiteral("remove a file");
  if (operation == SEMIHOST_SYS_RENAME) return QStringLiteral("rename a file");
  const bool r = mode & SEMICFG_MODE_READ, w = mode & SEMICFG_MODE_WRITE;
  // Whatever is not a remove or rename is worded as an open, and without the read bit it reads as
  // writing.
  const QString what = r && w ? QStringLiteral("reading and writing") : r ? QStringLiteral("reading")
                                                                          : QStringLiteral("writing");
  return QStringLiteral("open a file for %1").arg(what).left(99);
}

}  // namespace

U64 SEMICFG_ReadNumber(const QString& text, bool* ok) {
  bool good = false;
  // Base 0 lets the prefix choose the base: "0x1F" gives 31, "010" gives 8 and "12" gives 12.
  // Empty text, trailing letters and values beyond 64 bits count as no number.
  const U64 v = text.trimmed().toULongLong(&good, 0);
  if (ok) *ok = good;
  return good ? v : 0;
}

I32 SEMICFG_Find(const QString& key) {
  // The match is exact and the first one wins. SEMICFG_Append and SEMICFG_Parse do not look for
  // duplicates, so of two entries with one key the earlier is the one read and changed.
  for (int i = 0; i < SEMICFG_Settings.size(); i++)
    if (SEMICFG_Settings[i].first == key) return i;
  return -1;
}

void SEMICFG_Remove(const QString& key) {
  const I32 i = SEMICFG_Find(key);
  if (i >= 0) SEMICFG_Settings.removeAt(i);
}

QString SEMICFG_ToString() {
  QStringList parts;
  // Entries keep their list order, as in "ModeBP=1,ModeSVC=2". An empty list gives an empty text,
  // which SEMICFG_SaveToProject treats as its own case.
  for (const auto& e : SEMICFG_Settings) parts.append(e.first + QLatin1Char('=') + e.second);
  return parts.join(QLatin1Char(','));
}

int SEMICFG_SetNumber(const QString& key, U64 value) {
  // Above 9 the text is hexadecimal: 9 stays "9", 10 becomes "0xA" and 31 becomes "0x1F". No
  // decimal with a leading zero arises, so SEMICFG_ReadNumber gets the same value back. Only the
  // digits are put in upper case.
  const QString text = value <= 9 ? QString::number(value)
                                  : QLatin1String("0x") + QString::number(value, 16).toUpper();
  const I32 i = SEMICFG_Find(key);
  if (i >= 0) SEMICFG_Settings[i].second = text;
  else SEMICFG_Settings.append({key, text});
  return 0;
}

U64 SEMICFG_GetNumber(const QString& key) {
  const I32 i = SEMICFG_Find(key);
  // An absent key and an unreadable value differ: the first gives all ones, the second 0. A stored
  // value of all ones looks like an absent key, so code that must tell them apart asks
  // SEMICFG_Find.
  return i < 0 ? ~0ull : SEMICFG_ReadNumber(SEMICFG_Settings[i].second, nullptr);
}

// An absent key comes out as -1 here.
I64 SEMICFG_GetValue(const QString& key) { return (I64)SEMICFG_GetNumber(key); }

void SEMICFG_Append(const QString& key, const QString& value) { SEMICFG_Settings.append({key, value}); }

void SEMICFG_Parse(const QString& text) {
  // The text replaces the whole list; nothing of the old settings is merged in.
  SEMICFG_Settings.clear();
  for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QStringList pieces = part.split(QLatin1Char('='));
    const QString key = pieces[0].trimmed();
    const QString value = pieces.size() > 1 ? pieces[1].trimmed() : QString();
    // Parts without a key or a value are dropped: "ModeBP=1,=5,ModeSVC=" leaves only ModeBP.
    // Unknown keys and bad numbers stay in, since only SEMICFG_Validate looks at them.
    if (!key.isEmpty() && !value.isEmpty()) SEMICFG_Settings.append({key, value});
  }
}

void SEMICFG_Validate() {
  // Only reports: a faulty entry stays in the list. "ModeBP=abc" is logged and still reads as 0
  // afterwards.
  for (const auto& e : SEMICFG_Settings) {
    if (!SEMICFG_Keys.contains(e.first)) {
      LOG_GuiError(QStringLiteral("Unknown semihosting setting: ") + e.first);
      continue;
    }
    bool ok = false;
    // The command line is free text, so it is left out of the number test here and in the
    // condition below.
    if (e.first != QLatin1String("TargetCmdLine")) SEMICFG_ReadNumber(e.second, &ok);
    if (e.first != QLatin1String("TargetCmdLine") && !ok)
      LOG_GuiError(QStringLiteral("Invalid semihosting setting value: ") + e.first + QLatin1Char('=') + e.second);
  }
}

// A file name of the target as the question shows it: its control
// characters escaped, so that no name can start a line of its own.
static QString _Shown(const QString& name) {
  QString out;
  for (const QChar c : name) {
    const ushort u = c.unicode();
    // Kept are the characters from the space upwards, without 0x7F and the range 0x80 to 0x9F.
    if (u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0)) {
      out += c;
      continue;
    }
    switch (u) {
      case '\n': out += QLatin1String("\\n"); break;
      case '\r': out += QLatin1String("\\r"); break;
      case '\t': out += QLatin1String("\\t"); break;
      // Only codes below 0xA0 get here, so two hexadecimal digits are enough: 0x07 is shown as
      // \x07.
      default: out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0')); break;
    }
  }
  return out;
}

I32 SEMICFG_AskPermission(U32 operation, U32 mode, QString name, QString secondName) {
  const QStringList keys = _NeededKeys(operation, mode);
  const QString opName = SEMICFG_GetOperationName(operation);
  bool ask = false;
  // One key set to 0 refuses at once, even when an earlier key was absent and would have led to
  // the question. With AllowOpenRead missing and AllowOpenWrite=0, a read/write open is refused
  // unasked. A value that is no number reads as 0 and refuses too.
  for (const QString& key : keys) {
    if (SEMICFG_Find(key) < 0) {
      ask = true;
    } else if (SEMICFG_GetNumber(key) == 0) {
      LOG_GuiError(QStringLiteral("Command ") + opName + QStringLiteral(" with mode ") + _ModeText(operation, mode) +
                   QStringLiteral(" not permitted."));
      return SEMICFG_REFUSED;
    }
  }
  if (!ask) return SEMICFG_ALLOWED;
  bool remember = false;
  // Taken before the box opens, because the session can end and another begin while it waits for
  // the user.
  const U32 session = SEMIHOST_SessionNumber();
  const int answer = CMessageBox::ConfirmSemihostingFileOp(_Shown(name), _Shown(secondName),
                                                           _OperationText(operation, mode), &remember);
  // The session that asked ended while the question was open: its request
  // is gone, and the answer grants nothing, now or later.
  if (session != SEMIHOST_SessionNumber()) {
    LOG_GuiError(QStringLiteral("Command ") + opName +
                 QStringLiteral(" not executed: the debug session ended before the answer."));
    return SEMICFG_REFUSED;
  }
  // Only an explicit Yes allows: a box that was not shown or could not be
  // made leaves the host's files alone.
  const bool yes = answer == 1;
  // Both Yes and No can be remembered. This comes after the session check, so a late answer never
  // reaches the list or the project.
  if (remember) {
    SEMICFG_RememberPermission(operation, mode, yes ? SEMICFG_ALLOWED : SEMICFG_REFUSED);
    SEMICFG_SaveToProject();
  }
  if (!yes) {
    LOG_GuiError(QStringLiteral("Command ") + opName + QStringLiteral(" not executed: rejected by user."));
    return SEMICFG_REFUSED;
  }
  return SEMICFG_ALLOWED;
}

void SEMICFG_RememberPermission(U32 operation, U32 mode, I32 answer) {
  // The answer goes to every key the operation needs. If AllowOpenRead was 1 and AllowOpenWrite
  // absent, a remembered No to a read/write open sets both to 0.
  for (const QString& key : _NeededKeys(operation, mode)) SEMICFG_SetNumber(key, answer == SEMICFG_ALLOWED ? 1 : 0);
}

void SEMICFG_SaveToProject() {
  const QString text = SEMICFG_ToString();
  const QString path = SCR_GetProjectFilePath();
  // With no settings left there is no line to write, so the update gets an empty list of new
  // lines, and listeners hear of the save only when it returned 0.
  if (text.isEmpty()) {
    if (UpdateProjectFileSettings(path, true, {}, {_cmdName}, false) == 0) emit CProject::Instance()->Saved(path);
    return;
  }
  CProject::Instance()->UpdateSettings({PROJECT_EchoText(CMD_PROJECT_CONFIG_SEMIHOSTING, {text})}, {_cmdName}, false,
                                       path);
}

void SEMICFG_Apply() {
  // Only a shown dialog holds the user's edits; a closed one holds the list
  // as it was when it was last shown, which later changes have overtaken.
  CSemihostSettingsDialog* d = SEMICFG_Dialog();
  if (d && d->isVisible()) d->StoreSettings();
  // The text is built after the dialog's edits were stored, so the command receives them too.
  CMD_SetArgsFromVariants(CMD_PROJECT_CONFIG_SEMIHOSTING, {SEMICFG_ToString()});
  CMD_Execute(CMD_PROJECT_CONFIG_SEMIHOSTING);
}

void SEMICFG_ResetPermissions() {
  if (CSemihostSettingsDialog* d = SEMICFG_Dialog()) {
    // SEMICFG_Apply stores a visible dialog into the list. Reloading first discards edits not yet
    // accepted, and setting the four boxes to index 0 keeps the old permissions from being written
    // back.
    d->LoadSettings();
    for (QComboBox* c : {d->comboBoxAllowFileRead, d->comboBoxAllowFileWrite, d->comboBoxAllowFileRemove,
                         d->comboBoxAllowFileRename})
      c->setCurrentIndex(0);
  }
  // Still needed when the dialog does not exist or is hidden, as SEMICFG_Apply then takes nothing
  // from it.
  for (const char* key : {"AllowOpenRead", "AllowOpenWrite", "AllowRemove", "AllowRename"})
    SEMICFG_Remove(QString::fromLatin1(key));
  SEMICFG_Apply();
  SEMICFG_SaveToProject();
}

QString SEMICFG_GetOperationName(U32 operation) {
  // The operation number is the index, so the null entries must stay: 11, 20 and 23 have no name
  // here and give "?". Moving one would shift the names behind it.
  static const char* const names[] = {nullptr,        "SysOpen",    "SysClose",   "SysWriteC",     "SysWrite0",
                                      "SysWrite",     "SysRead",    "SysReadC",   "SysIsError",    "SysIsTty",
                                      "SysSeek",      nullptr,      "SysFlen",    "SysTmpNam",     "SysRemove",
                                      "SysRename",    "SysClock",   "SysTime",    "SysSystem",     "SysErrno",
                                      nullptr,        "SysGetCmdLine", "SysHeapInfo", nullptr,     "SysExit"};
  if (operation < sizeof(names) / sizeof(names[0]) && names[operation]) return QString::fromLatin1(names[operation]);
  if (operation == SEMIHOST_SYS_ELAPSED) return QStringLiteral("SysElapsed");
  if (operation == SEMIHOST_SYS_TICKFREQ) return QStringLiteral("SysTickFreq");
  return QStringLiteral("?");
}
