// refusals.h: the lines the robustness tables of the handler tests run. A
// table names its commands with what each lets through; these make the
// lines a command must refuse (no arguments, one too many, values that are
// no number or name nothing) and random lines of garbage, the same for
// every table, so that a table only says what it checks after each line.
#pragma once

#include <QString>
#include <QStringList>
#include <random>
#include <vector>

#include "handlers_env.h"

namespace handlers {

// What a command's rules let through, so a table does not ask a refusal of
// it: a run without arguments, more arguments than the prototype, any text
// in place of a number or name. Tables add their own flags from
// REFUSAL_TABLE_FLAGS up.
enum { NO_ARGS_OK = 1, EXTRA_OK = 2, ANY_TEXT_OK = 4, REFUSAL_TABLE_FLAGS = 8 };

// One line a command must refuse.
struct REFUSAL {
  QString line;
  bool badValues;  // arguments of the right count that are no number or name nothing
};

// The lines the named command must refuse: without arguments, with one
// argument more than its prototype and optional arguments, and with its
// arguments replaced by a non-number and an unknown name; each unless
// allowed lets it through. A name the command table does not know is a
// test failure and gives no lines.
std::vector<REFUSAL> RefusedLines(const char* name, int optional, int allowed);

// A random line for the named command: minArgs + random() % spread
// arguments drawn from tokens; now and then cut before its ")" or with ";"
// for ",", lines the parser must refuse itself. The same generator state
// gives the same line.
QString RandomLine(std::mt19937& random, const char* name, const QStringList& tokens, int minArgs, int spread);

// "name (arg, arg)".
QString CommandLine(const char* name, const QStringList& args);

// Whether a run refused its line: the command answered -1, printed an
// error after its echo, or the line parsed to no command.
bool IsRefusal(const RUN& run);

}  // namespace handlers
