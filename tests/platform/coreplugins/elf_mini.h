// elf_mini.h - just enough of an ELF reader for the plug-in tests: the
// allocated sections with their bytes and the symbol table. Bounds-checked;
// a malformed file yields an empty result.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace elfmini {

// Size and Bytes can differ: Load copies bytes just for type 1 sections that lie inside the file,
// so a .bss has a Size and empty Bytes.
struct Section {
  std::string Name;
  uint32_t Type = 0;
  uint64_t Flags = 0;
  uint64_t Addr = 0;
  uint64_t Size = 0;
  std::vector<uint8_t> Bytes;
  bool Exec() const { return (Flags & 0x4) != 0; }
};

struct Sym {
  std::string Name;
  uint64_t Value = 0;
  uint64_t Size = 0;
  uint8_t Type = 0;     // STT_
  uint8_t Bind = 0;
  uint16_t Shndx = 0;
};

// Load appends to Sections and Syms without clearing them, so use a fresh File per image. Ok turns
// true once the section headers have been read.
struct File {
  bool Ok = false;
  bool Is64 = false;
  bool BigEndian = false;
  uint16_t Machine = 0;
  uint32_t Flags = 0;
  std::vector<uint8_t> Raw;
  std::vector<Section> Sections;
  std::vector<Sym> Syms;

  const Section* Find(const std::string& name) const {
    for (const Section& s : Sections)
      if (s.Name == name) return &s;
    return nullptr;
  }

  // Puts n bytes together in the file's own byte order. For 12 34 and n = 2 in a big-endian file,
  // i = 0 takes 0x34 and i = 1 adds 0x12 << 8, giving 0x1234. A read past the end gives 0.
  uint64_t Get(size_t off, int n) const {
    if (off + n > Raw.size()) return 0;
    uint64_t v = 0;
    for (int i = 0; i < n; i++) v |= (uint64_t)Raw[off + (BigEndian ? n - 1 - i : i)] << (8 * i);
    return v;
  }

  bool Load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    Raw.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    // 52 bytes is the size of a 32-bit ELF header. The magic is split into two literals because E
    // is a hex digit and would otherwise be read as part of the \x escape.
    if (Raw.size() < 52 || memcmp(Raw.data(), "\x7f" "ELF", 4) != 0) return false;
    Is64 = Raw[4] == 2;
    // Must be set before the first Get, which picks its byte order from it.
    BigEndian = Raw[5] == 2;
    Machine = (uint16_t)Get(18, 2);
    Flags = (uint32_t)Get(Is64 ? 48 : 36, 4);
    uint64_t shoff = Is64 ? Get(40, 8) : Get(32, 4);
    uint32_t shentsize = (uint32_t)Get(Is64 ? 58 : 46, 2);
    uint32_t shnum = (uint32_t)Get(Is64 ? 60 : 48, 2);
    uint32_t shstrndx = (uint32_t)Get(Is64 ? 62 : 50, 2);
    if (shoff == 0 || shoff + (uint64_t)shentsize * shnum > Raw.size()) return false;
    struct Raw_ { uint32_t name, type; uint64_t flags, addr, off, size; uint32_t link; uint64_t entsize; };
    std::vector<Raw_> hdrs;
    for (uint32_t i = 0; i < shnum; i++) {
      size_t b = shoff + (size_t)i * shentsize;
      Raw_ h;
      h.name = (uint32_t)Get(b, 4);
      h.type = (uint32_t)Get(b + 4, 4);
      if (Is64) {
        h.flags = Get(b + 8, 8); h.addr = Get(b + 16, 8); h.off = Get(b + 24, 8); h.size = Get(b + 32, 8);
        h.link = (uint32_t)Get(b + 40, 4); h.entsize = Get(b + 56, 8);
      } else {
        h.flags = Get(b + 8, 4); h.addr = Get(b + 12, 4); h.off = Get(b + 16, 4); h.size = Get(b + 20, 4);
        h.link = (uint32_t)Get(b + 24, 4); h.entsize = Get(b + 36, 4);
      }
      hdrs.push_back(h);
    }
    // Reads a zero-terminated name from a string table section, stopping at the end of the file;
    // an unknown section index gives an empty name.
    auto str = [&](uint32_t sec, uint32_t off) -> std::string {
      if (sec >= hdrs.size()) return "";
      uint64_t p = hdrs[sec].off + off;
      std::string s;
      while (p < Raw.size() && Raw[p]) s += (char)Raw[p++];
      return s;
    };
    for (auto& h : hdrs) {
      Section s;
      s.Name = str(shstrndx, h.name);
      s.Type = h.type;
      s.Flags = h.flags;
      s.Addr = h.addr;
      s.Size = h.size;
      if (h.type == 1 && h.off + h.size <= Raw.size()) s.Bytes.assign(Raw.begin() + h.off, Raw.begin() + h.off + h.size);
      Sections.push_back(s);
      if (h.type == 2 && h.entsize) {   // SHT_SYMTAB
        for (uint64_t o = h.off; o + h.entsize <= h.off + h.size && o + h.entsize <= Raw.size(); o += h.entsize) {
          Sym y;
          uint32_t nm = (uint32_t)Get(o, 4);
          uint8_t info;
          // The two classes order the symbol fields differently: the info byte is at offset 4 in
          // ELF64 and at offset 12 in ELF32.
          if (Is64) {
            info = Raw[o + 4]; y.Shndx = (uint16_t)Get(o + 6, 2); y.Value = Get(o + 8, 8); y.Size = Get(o + 16, 8);
          } else {
            y.Value = Get(o + 4, 4); y.Size = Get(o + 8, 4); info = Raw[o + 12]; y.Shndx = (uint16_t)Get(o + 14, 2);
          }
          // The info byte packs two fields: 0x12 is binding 1 (global) and type 2 (function).
          y.Type = info & 0xF;
          y.Bind = info >> 4;
          y.Name = str(h.link, nm);
          Syms.push_back(y);
        }
      }
    }
    Ok = true;
    return true;
  }
};

}  // namespace elfmini
