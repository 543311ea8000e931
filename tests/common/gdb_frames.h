// gdb_frames.h: gdb's call stack at each breakpoint stop of a program on
// QEMU, frame by frame, for the twin tests that compare the call stack and
// locals windows with it.
#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/qemu_gdb.h"
#include "foundation/types.h"

namespace testcommon {

// One frame: its function ("<exception frame>" for the frame the core
// stacked on exception entry), file name, line, tail-call and inline flags,
// and its locals and arguments as "name=value" ("name=?" where the value is
// optimised out), sorted, each once.
struct GdbFrameView {
  std::string func, file;
  U32 line = 0;
  bool isTailCall = false, isInline = false;
  std::vector<std::string> vars;
};
struct GdbStop {
  U64 pc = 0;
  std::vector<GdbFrameView> frames;
};

inline std::string DescribeGdbFrame(const GdbFrameView& f) {
  std::ostringstream o;
  o << f.func << (f.isTailCall ? " [tail call]" : "") << (f.isInline ? " [inline]" : "") << " at " << f.file << ":"
    << f.line << " {";
  for (const std::string& v : f.vars) o << " " << v;
  o << " }";
  return o.str();
}

// The gdb Python that defines dump(): the stop's PC and, for every frame
// up to main (every frame when pastMain, at most 16), the name, the line of
// its location (gdb's pc-1 rule for callers and tail-call frames, none after
// an exception frame), its kind, and the symbols of its blocks up to its
// function with their integer values.
inline std::string GdbFrameDumpPython(bool pastMain = false) {
  return std::string(
             "python\n"
             "def dump():\n"
             "    f = gdb.newest_frame()\n"
             "    print('STOP %x' % f.pc())\n"
             "    n = 0\n"
             "    while f is not None and n < 16:\n"
             "        n += 1\n"
             "        if f.type() == gdb.SIGTRAMP_FRAME:\n"
             "            print('FRAME|<exception frame>||0|0|0')\n"
             "        else:\n"
             "            sal = f.find_sal()\n"
             "            name = sal.symtab.filename.split('/')[-1] if sal.symtab else ''\n"
             "            print('FRAME|%s|%s|%d|%d|%d' % (f.name(), name, sal.line,\n"
             "                                         1 if f.type() == gdb.TAILCALL_FRAME else 0,\n"
             "                                         1 if f.type() == gdb.INLINE_FRAME else 0))\n"
             "            try:\n"
             "                b = f.block()\n"
             "            except RuntimeError:\n"
             "                b = None\n"
             "            while b is not None and not b.is_global and not b.is_static:\n"
             "                for s in b:\n"
             "                    if not (s.is_argument or s.is_variable) or s.addr_class == gdb.SYMBOL_LOC_STATIC:\n"
             "                        continue\n"
             "                    try:\n"
             "                        v = s.value(f)\n"
             "                        t = '?' if v.is_optimized_out else '%d' % (int(v) & 0xffffffff)\n"
             "                    except Exception:\n"
             "                        t = '?'\n"
             "                    print('VAR|%s=%s' % (s.name, t))\n"
             "                if b.function is not None:\n"
             "                    break\n"
             "                b = b.superblock\n") +
         (pastMain ? "" : "        if f.name() == 'main':\n            break\n") +
         "        try:\n"
         "            f = f.older()\n"
         "        except gdb.error:\n"
         "            f = None\n"
         "    print('END')\n"
         "end\n";
}

// The stops dump() printed, in order; each frame's variables sorted, each
// once (gdb lists a variable of an expansion once per block entry).
inline std::vector<GdbStop> ParseGdbFrameDumps(const std::vector<std::string>& lines) {
  std::vector<GdbStop> stops;
  for (const std::string& l : lines) {
    if (l.rfind("STOP ", 0) == 0) {
      stops.emplace_back();
      stops.back().pc = strtoull(l.c_str() + 5, nullptr, 16) & ~1ull;
    } else if (l.rfind("FRAME|", 0) == 0 && !stops.empty()) {
      const QStringList p = QString::fromStdString(l).split(QLatin1Char('|'));
      GdbFrameView f;
      f.func = p.value(1).toStdString();
      f.file = p.value(2).toStdString();
      f.line = p.value(3).toUInt();
      f.isTailCall = p.value(4) == QLatin1String("1");
      f.isInline = p.value(5) == QLatin1String("1");
      stops.back().frames.push_back(f);
    } else if (l.rfind("VAR|", 0) == 0 && !stops.empty() && !stops.back().frames.empty()) {
      stops.back().frames.back().vars.push_back(l.substr(4));
    }
  }
  for (GdbStop& st : stops)
    for (GdbFrameView& f : st.frames) {
      std::sort(f.vars.begin(), f.vars.end());
      f.vars.erase(std::unique(f.vars.begin(), f.vars.end()), f.vars.end());
    }
  return stops;
}

// gdb's view of up to `count` stops at the breakpoints (dump() at each). A
// stop in `endFunction` (when given) ends the list.
inline std::vector<GdbStop> GdbFrameStops(const std::vector<std::string>& qemu, const std::string& elf,
                                          const std::vector<U64>& bps, int count, const char* endFunction = nullptr) {
  std::ostringstream body;
  for (U64 bp : bps) body << "break *0x" << std::hex << bp << "\n";
  body << std::dec << GdbFrameDumpPython() << "python\n";
  if (endFunction) body << "gdb.execute('break " << endFunction << "', to_string=True)\n";
  body << "for i in range(" << count << "):\n"
       << "    gdb.execute('continue', to_string=True)\n";
  if (endFunction) body << "    if gdb.newest_frame().name() == '" << endFunction << "':\n        break\n";
  body << "    dump()\n"
          "end\n";
  return ParseGdbFrameDumps(GdbOnQemu(qemu, elf, body.str(), 240));
}

}  // namespace testcommon
