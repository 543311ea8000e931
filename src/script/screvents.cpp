// screvents.cpp: the event table, event calls and the project generator.
#include "script/screvents.h"

#include <QDateTime>
#include <vector>

#include "commands/cmdtable.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cmdids.h"
#include "script/scrhost.h"
#include "script/scrservices.h"

namespace {

// Holds the fixed texts of the script events and builds new project scripts from them. _Rows() is
// the hand-written source; _Table() turns it once, on first use, into the SCR_EVENT_INFO entries
// that lookups, event calls and the generator reach through SCR_FindEvent(). An event call goes
// from id to prototype to function name and on to SCR_CallFunction(). The generator writes a
// banner and then the events in id order, with bodies from the settings lines, the plug-in or the
// example text. A row's place in _Rows() is its event id, so the rows must keep the order of
// SCR_EVENT_ID.
struct _EVENT_ROW {
  // Serves twice: the function name is taken from it, and the generator turns its semicolon into
  // the opening brace, so it must hold exactly one semicolon, at the end.
  const char* prototype;
  // A title of its own changes the header alone; calls still go by the name in the prototype, as
  // with OnDebugStartBreakSymReached.
  const char* title;       // null: the function name
  int indent;              // blanks before the title
  std::vector<const char*> description;
  const char* section;     // null: none
  std::vector<const char*> sectionLines;
  // Written as it stands, star included, unlike the description and section lines, which get their
  // star and blanks from _Header().
  const char* closing;     // line before the closing rule
  // 'B' takes the whole of _Example, 'A' leaves out the else branch of the SP check.
  int example;             // 0 none, 'A' or 'B'
};

// Text of the commented-out example bodies. _Table() drops lines by index, so a line inserted or
// removed above index 12 means adapting the indices there. Each entry brings its own slashes,
// because the generator adds them only before the prototype and the closing brace.
const char* const _Example[] = {
    "//",
    "//  unsigned int SP;",
    "//  unsigned int PC;",
    "//  unsigned int VectorTableAddr;",
    "//",
    "//  VectorTableAddr = Elf.GetBaseAddr();",
    "//  //",
    "//  // Set up initial stack pointer",
    "//  //",
    "//  if (VectorTableAddr != 0xFFFFFFFF) {",
    "//    SP = Target.ReadU32(VectorTableAddr);",
    "//    Target.SetReg(\"SP\", SP);",
    "//  } else {",
    "//    Util.Error(\"Project file error: failed to set initial SP\", 1);",
    "//  }",
    "//  //",
    "//  // Set up entry point PC",
    "//  //",
    "//  PC = Elf.GetEntryPointPC();",
    "//",
    "//  if (PC != 0xFFFFFFFF) {",
    "//    Target.SetReg(\"PC\", PC);",
    "//  } else if (VectorTableAddr != 0xFFFFFFFF) {",
    "//    PC = Target.ReadU32(VectorTableAddr + 4);",
    "//    Target.SetReg(\"PC\", PC);",
    "//  } else {",
    "//    Util.Error(\"Project file error: failed to set entry point PC\", 1);",
    "//  }",
};

const char* const _Handler = "Event handler routine. Optional.";

// A new event needs a row here, an id at the same position in SCR_EVENT_ID and a higher
// SCR_EVENT_COUNT: SCR_FindEvent() checks the id against that count and then indexes the table
// without looking at its size.
const std::vector<_EVENT_ROW>& _Rows() {
  static const std::vector<_EVENT_ROW> rows = {
      {"void OnProjectLoad (void);", nullptr, 7, {"Project load routine. Required."}, nullptr, {}, "*", 0},
      {"void OnStartupComplete (void);", nullptr, 7,
       {"Called when program execution has reached/passed", "the startup completion point. Optional."}, nullptr, {},
       "*", 0},
      {"void TargetReset (void);", nullptr, 6, {"Replaces the default target device reset routine. Optional."},
       "Notes",
       {"This example demonstrates the usage when", "debugging an application in RAM on a Cortex-M target device."},
       "*", 'A'},
      {"void BeforeTargetReset (void);", nullptr, 7, {_Handler}, nullptr, {}, "*", 0},
      {"void AfterTargetReset (void);", nullptr, 7,
       {_Handler, "The default implementation initializes SP and PC to reset values."}, nullptr, {}, "**", 0},
      {"void DebugStart (void);", nullptr, 7, {"Replaces the default debug session startup routine. Optional."},
       nullptr, {}, "*", 0},
      {"void TargetConnect (void);", nullptr, 7, {"Replaces the default target IF connection routine. Optional."},
       nullptr, {}, "*", 0},
      {"void BeforeTargetConnect (void);", nullptr, 7, {_Handler}, nullptr, {}, "*", 0},
      {"void AfterTargetConnect (void);", nullptr, 7, {_Handler}, nullptr, {}, "*", 0},
      {"void TargetDownload (void);", nullptr, 7, {"Replaces the default program download routine. Optional."},
       nullptr, {}, "*", 0},
      {"void BeforeTargetDownload (void);", nullptr, 7, {_Handler}, nullptr, {}, "*", 0},
      {"void AfterTargetDownload (void);", nullptr, 6,
       {_Handler, "The default implementation initializes SP and PC to reset values."}, nullptr, {}, "*", 'B'},
      {"void BeforeTargetDisconnect (void);", nullptr, 7, {_Handler}, nullptr, {}, "*", 0},
      {"void AfterTargetDisconnect (void);", nullptr, 7, {_Handler}, nullptr, {}, "*", 0},
      {"void AfterTargetHalt (void);", nullptr, 7, {_Handler}, nullptr, {}, "*", 0},
      {"void BeforeTargetResume (void);", nullptr, 7, {_Handler}, nullptr, {}, "*", 0},
      {"void OnSnapshotLoad (void);", nullptr, 7, {"Called upon loading a snapshot. Optional."},
       "Additional information",
       {"This function is used to restore the target state in cases",
        "where values cannot simply be written to the target.", "Typical use: GPIO clock needs to be enabled, before",
        "GPIO is configured."},
       "*", 0},
      {"void OnSnapshotSave (void);", nullptr, 7, {"Called upon saving a snapshot. Optional."},
       "Additional information",
       {"This function is usually used to save values of the target", "state which can either not be trivially read,",
        "or need to be restored in a specific way or order.", "Typically use: Memory Mapped Registers,",
        "such as PLL and GPIO configuration."},
       "*", 0},
      {"void OnError (void);", nullptr, 7, {"Called when an error ocurred. Optional."}, nullptr, {}, "*", 0},
      {"void AfterProjectLoad (void);", nullptr, 7, {"After Project load routine. Optional."}, nullptr, {}, "*", 0},
      {"void OnDebugStartBreakSymReached (void);", "OnDebugStartBreakSymbolReached", 7,
       {"Called when program execution has reached/passed", "the symbol to be breaked at during debug start. Optional."},
       nullptr, {}, "*", 0},
  };
  return rows;
}

// Builds one comment header, from the opening rule to the closing slash. The lines in extra must
// bring their own leading star, while description and sectionLines get theirs here. A null section
// drops the section title and its lines together.
QString _Header(const QString& title, int indent, const std::vector<const char*>& description,
                const char* section, const std::vector<const char*>& sectionLines, const QStringList& extra,
                const char* closing) {
  // The slash and 69 stars make 70 columns, the width of the closing rule of 70 stars.
  QString h = QLatin1Char('/') + QString(69, QLatin1Char('*')) + QLatin1Char('\n');
  h += QStringLiteral("*\n*") + QString(indent, QLatin1Char(' ')) + title + QStringLiteral("\n*\n");
  h += QStringLiteral("* Function description\n");
  for (const char* line : description) h += QStringLiteral("*   ") + QLatin1String(line) + QLatin1Char('\n');
  if (section) {
    h += QStringLiteral("*\n* ") + QLatin1String(section) + QLatin1Char('\n');
    for (const char* line : sectionLines) h += QStringLiteral("*   ") + QLatin1String(line) + QLatin1Char('\n');
  }
  for (const QString& line : extra) h += line + QLatin1Char('\n');
  h += QLatin1String(closing) + QLatin1Char('\n');
  h += QString(70, QLatin1Char('*')) + QStringLiteral("\n*/\n");
  return h;
}

// The lambda runs once, when the static is first needed. The vector is const from then on, so the
// pointers that SCR_FindEvent() hands out stay valid.
const std::vector<SCR_EVENT_INFO>& _Table() {
  static const std::vector<SCR_EVENT_INFO> table = [] {
    std::vector<SCR_EVENT_INFO> t;
    int id = 0;
    for (const _EVENT_ROW& r : _Rows()) {
      const QString proto = QLatin1String(r.prototype);
      const QString title = r.title ? QLatin1String(r.title) : CMD_GetPrototypeName(proto);
      QString body;
      if (r.example) {
        for (int i = 0; i < (int)(sizeof _Example / sizeof _Example[0]); i++) {
          // Indices 12 and 13 are the else line and the Util.Error() call for a failed SP. Without
          // them index 14 closes the if directly, so example A stays well formed.
          if (r.example == 'A' && (i == 12 || i == 13)) continue;
          body += QLatin1String(_Example[i]) + QLatin1Char('\n');
        }
      }
      // The id counts along with the rows, which makes it equal to the index. The header ends in a
      // line feed, and so does a body that is not empty, so the generator can join the parts
      // directly.
      t.push_back({id++, r.prototype,
                   _Header(title, r.indent, r.description, r.section, r.sectionLines, {}, r.closing), body});
    }
    return t;
  }();
  return table;
}

// Turns "void DebugStart (void);" into "void DebugStart (void) {" plus a line feed.
QString _Opened(const char* prototype) {
  QString p = QLatin1String(prototype);
  return p.replace(QLatin1Char(';'), QStringLiteral(" {\n"));
}

}  // namespace

// The one place that indexes the table; the functions below rely on its null for an unknown id.
const SCR_EVENT_INFO* SCR_FindEvent(int id) {
  if (id < 0 || id >= SCR_EVENT_COUNT) return nullptr;
  return &_Table()[(size_t)id];
}

QString SCR_GetEventFunctionName(int id) {
  const SCR_EVENT_INFO* e = SCR_FindEvent(id);
  return e ? CMD_GetPrototypeName(QLatin1String(e->prototype)) : QString();
}

// Returns -2 for an unknown id and -3 when the prototype yields no name, both with the last error
// set. Otherwise the result of SCR_CallFunction() is passed on.
int SCR_CallEventFunction(int id) {
  const SCR_EVENT_INFO* e = SCR_FindEvent(id);
  if (!e) {
    SCR_SetLastError(QStringLiteral("invalid function ID: ") + QString::number(id));
    return -2;
  }
  const QString name = CMD_GetPrototypeName(QLatin1String(e->prototype));
  if (name.isEmpty()) {
    SCR_SetLastError(QStringLiteral("invalid function prototype: ") + QLatin1String(e->prototype));
    return -3;
  }
  return SCR_CallFunction(name, id);
}

// Answers by a lookup in the script's context, without running anything. With no context, a failed
// or closing script, or a lexer in error or aborting, the answer is false.
bool SCR_HasEventFunction(int id) {
  SCR_CONTEXT* ctx = SCR_GetContext();
  if (!ctx || SCR_IsFailed() || SCR_IsClosing() || !SCR_FindEvent(id)) return false;
  if (ctx->lex.error || ctx->lex.abort) return false;
  // The byte array must be a named local, as constData() points into it during the lookup.
  const QByteArray name = SCR_GetEventFunctionName(id).toUtf8().left(49);
  SCR_IDENT* f = SCR_Lookup(ctx, name.constData(), name.size());
  return f != nullptr;
}

// Asks the plug-in first and falls back to the example text. The plug-in's text counts only if
// eventBody returns 0; it may then still be empty with fromPlugin true, a case
// SCR_GenerateEventFunction() tests for.
QString SCR_GetEventBody(int id, const void* paras, bool* fromPlugin) {
  if (fromPlugin) *fromPlugin = false;
  const SCR_EVENT_INFO* e = SCR_FindEvent(id);
  if (!e) return QString();
  const SCR_SERVICES* s = SCR_GetServices();
  if (s && s->eventBody) {
    // The buffer is shared by successive calls, so the text is copied into a QString before
    // returning. Clearing the first byte gives an empty string if the plug-in writes nothing;
    // setting the last byte to zero afterwards makes the conversion stop inside the buffer.
    static char buf[10000];
    buf[0] = 0;
    if (s->eventBody((U32)id, paras, buf, sizeof buf) == 0) {
      buf[sizeof buf - 1] = 0;
      if (fromPlugin) *fromPlugin = true;
      return QString::fromUtf8(buf);
    }
  }
  return e->defaultBody;
}

// Moves the first settings line containing the file-open command's name to the end, under the user
// settings heading: lines A, open, B come out as A, B, open. That last line gets no line feed, as
// the caller writes one before the closing brace. Later matches keep their place.
QString SCR_GenerateOnProjectLoadBody(const QStringList& settingsLines) {
  const QString open = CMD_GetName(CMD_FILE_OPEN);
  int found = -1;
  // An empty command name is ruled out because contains() is true for an empty string and would
  // pick the first line.
  for (int i = 0; i < settingsLines.size() && found < 0; i++)
    if (!open.isEmpty() && settingsLines[i].contains(open)) found = i;
  QString body = QStringLiteral("  //\n  // Dialog-generated settings\n  //\n");
  for (int i = 0; i < settingsLines.size(); i++)
    if (i != found) body += QStringLiteral("  ") + settingsLines[i] + QLatin1Char('\n');
  body += QStringLiteral("  //\n  // User settings\n  //\n");
  if (found >= 0) body += QStringLiteral("  ") + settingsLines[found];
  return body;
}

// OnProjectLoad and events with a non-empty plug-in body become live code; the others are written
// commented out. bodyUsed receives the bare body so that the caller can compare events, and is
// left empty for an unknown id.
QString SCR_GenerateEventFunction(int id, const void* paras, const QStringList& settingsLines, QString* bodyUsed) {
  const SCR_EVENT_INFO* e = SCR_FindEvent(id);
  if (bodyUsed) bodyUsed->clear();
  if (!e) return QString();
  QString text = e->header;
  if (id == SCR_EVENT_ON_PROJECT_LOAD) {
    const QString body = SCR_GenerateOnProjectLoadBody(settingsLines);
    if (bodyUsed) *bodyUsed = body;
    return text + _Opened(e->prototype) + body + QStringLiteral("\n}\n");
  }
  bool fromPlugin = false;
  const QString body = SCR_GetEventBody(id, paras, &fromPlugin);
  if (bodyUsed) *bodyUsed = body;
  if (fromPlugin && !body.isEmpty()) return text + _Opened(e->prototype) + body + QStringLiteral("\n}\n");
  // With an empty body, "//void DebugStart (void) {" is followed directly by "//}".
  return text + QStringLiteral("//") + _Opened(e->prototype) + body + QStringLiteral("//}\n");
}

// The banner's line that names the project file.
static const char _BANNER_FILE[] = "File          : ";

QString SCR_NameFileInBanner(const QString& text, const QString& path) {
  if (path.isEmpty() || !text.startsWith(QLatin1String("/*"))) return text;
  const int end = text.indexOf(QLatin1String("*/"));
  // Both line feeds are part of the search text, so a label already followed by a path does not
  // match and a second call changes nothing.
  const QString empty = QLatin1Char('\n') + QLatin1String(_BANNER_FILE) + QLatin1Char('\n');
  const int at = text.indexOf(empty);
  if (at < 0 || end < 0 || at > end) return text;
  QString named = text;
  // The search text has 18 characters: a line feed, the 16 of the label and a line feed. The path
  // goes in at offset 17, just before the last one.
  named.insert(at + empty.size() - 1, path);
  return named;
}

QString SCR_GenerateProjectScriptAt(const QString& filePath, const void* paras, const QStringList& settingsLines,
                                    CUTIL_DATETIME created, const QString& version) {
  char date[64];
  CUTIL_FormatDateTime(date, sizeof date, &created);
  const auto boxLine = [](const char* text) {
    QString line = QLatin1Char('*') + QLatin1String(text);
    // Star, text and padding fill 69 columns and the closing star is the 70th. The true argument
    // cuts longer text, which keeps the right border straight.
    return line.leftJustified(69, QLatin1Char(' '), true) + QStringLiteral("*\n");
  };
  QString text = QLatin1Char('/') + QString(69, QLatin1Char('*')) + QLatin1Char('\n');
  text += boxLine("                   Zelta - embedded target debugger");
  text += boxLine("                          Project script file");
  text += boxLine("          Generated by Zelta; edit it like any C-like source.");
  text += QString(70, QLatin1Char('*')) + QLatin1Char('\n');
  text += QLatin1Char('\n');
  // With an empty filePath this line, after the blank one above, has exactly the form
  // SCR_NameFileInBanner() searches for.
  text += QLatin1String(_BANNER_FILE) + filePath + QLatin1Char('\n');
  text += QStringLiteral("Created       : ") + QLatin1String(date) + QLatin1Char('\n');
  text += QStringLiteral("Zelta Version : ") + version + QLatin1Char('\n');
  text += QStringLiteral("*/\n\n");
  QString resetBody, downloadBody;
  for (int id = 0; id < SCR_EVENT_COUNT; id++) {
    QString body;
    text += SCR_GenerateEventFunction(id, paras, settingsLines, &body);
    if (id + 1 < SCR_EVENT_COUNT) text += QLatin1Char('\n');
    if (id == SCR_EVENT_AFTER_TARGET_RESET) resetBody = body;
    if (id == SCR_EVENT_AFTER_TARGET_DOWNLOAD) downloadBody = body;
  }
  // If the plug-in gives both events the same body, it moves into one function that both call. The
  // example texts do not lead here, as AfterTargetReset has none and an empty body is excluded.
  if (!resetBody.isEmpty() && resetBody == downloadBody) {
    // Replaces each occurrence of the body in the text. The definition of _SetupTarget() has to be
    // appended after this step, or its own body would be replaced by a call to itself.
    text.replace(resetBody, QStringLiteral("  _SetupTarget();"));
    text += QLatin1Char('\n');
    text += _Header(QStringLiteral("_SetupTarget"), 7,
                    {"Setup the target.", "Called by AfterTargetReset() and AfterTargetDownload()."}, nullptr, {},
                    {QStringLiteral("*"), QStringLiteral("*   Auto-generated function. May be overridden by Zelta.")},
                    "*");
    text += QStringLiteral("void _SetupTarget(void) {\n") + resetBody + QStringLiteral("\n}");
  }
  return text;
}

QString SCR_GenerateProjectScript(const QString& filePath, const void* paras, const QStringList& settingsLines) {
  // The clock is read once, so the fields belong to one moment even when a second or a day ends in
  // between.
  const QDateTime now = QDateTime::currentDateTime();
  CUTIL_DATETIME d{};
  d.year = (U16)now.date().year();
  d.month = (U16)now.date().month();
  d.day = (U16)now.date().day();
  d.hour = (U16)now.time().hour();
  d.minute = (U16)now.time().minute();
  d.second = (U16)now.time().second();
  d.millisecond = (U16)now.time().msec();
  return SCR_GenerateProjectScriptAt(filePath, paras, settingsLines, d, APP_GetVersionString());
}
