// es_test_util.h: runs script text in a fresh context and renders the outcome
// as one text, so that tables of programs can state their expected results.
#pragma once

#include "ecmascript/es.h"

#include <QString>
#include <cstdio>
#include <memory>
#include <unistd.h>

// "error: <name>: <message>" for a script error, otherwise the text of the
// completion value.
inline QString ES_Outcome(ESContext* cx, ESCompletion r) {
  if (r.type == 4) {
    ESValue e = r.value;
    if (e.kind == ESV_OBJECT) {
      ESObject* o = e.object;
      ESValue name = o->esClass->Get(cx, o, ES_Intern(QStringLiteral("name")));
      ESValue msg = o->esClass->Get(cx, o, ES_Intern(QStringLiteral("message")));
      return QStringLiteral("error: ") + cx->ToString(name) + QStringLiteral(": ") + cx->ToString(msg);
    }
    return QStringLiteral("error: ") + cx->ToString(e);
  }
  return cx->ToString(r.value);
}

inline QString ES_RunText(const QString& text, ESContext* cx = nullptr) {
  std::unique_ptr<ESContext> own;
  if (!cx) {
    own.reset(ES_CreateContext());
    cx = own.get();
  }
  try {
    return ES_Outcome(cx, cx->Evaluate(QStringLiteral("test.js"), text));
  } catch (const ESFatalError& f) {
    return QStringLiteral("fatal: ") + f.message;
  }
}

// A small deterministic generator for generated and mutated programs.
struct EsRng {
  U64 state;
  U32 Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<U32>(state >> 33);
  }
  U32 Below(U32 n) { return Next() % n; }
};

// Resident memory of the process in KiB, -1 when unknown.
inline long ES_ResidentKiB() {
  FILE* f = fopen("/proc/self/statm", "r");
  if (!f) return -1;
  long pages = 0, resident = 0;
  if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
  fclose(f);
  return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}
