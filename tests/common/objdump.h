// objdump.h: objdump -d as a reference peer: every listed line (instruction
// or data item such as ".word") with its length, encoding and mnemonic.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace testcommon {

struct OBJDUMP_LINE {
  uint32_t length;       // bytes
  std::string encoding;  // objdump's hex words as printed
  std::string mnemonic;  // as printed, width qualifier included
};

// Address -> line; empty when the tool is missing.
inline std::map<uint64_t, OBJDUMP_LINE> ObjdumpLines(const std::string& tool, const std::string& elf) {
  std::map<uint64_t, OBJDUMP_LINE> out;
  FILE* p = popen((tool + " -d '" + elf + "' 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char line[1024];
  while (fgets(line, sizeof line, p)) {
    unsigned long long addr = 0;
    int used = 0;
    if (sscanf(line, " %llx:%n", &addr, &used) != 1 || line[used] != '\t') continue;
    const char* bytes = line + used + 1;
    const char* tab = strchr(bytes, '\t');
    if (!tab) continue;
    std::string enc(bytes, tab);
    while (!enc.empty() && enc.back() == ' ') enc.pop_back();
    uint32_t digits = 0;
    for (char c : enc)
      if (isxdigit((unsigned char)c)) digits++;
    std::string mn;
    for (const char* q = tab + 1; *q && *q != '\t' && *q != '\n' && *q != ' '; q++) mn += *q;
    out[addr] = OBJDUMP_LINE{digits / 2, enc, mn};
  }
  pclose(p);
  return out;
}

}  // namespace testcommon
