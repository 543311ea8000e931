// compress_corpus.h: deterministic sample data for the codec's tests and
// benchmark: firmware-like images, text, zeros and random bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corpus {

// xorshift64*: the same bytes on every run and every machine.
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed ? seed : 1) {}
  uint64_t Next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1DULL;
  }
  uint32_t Below(uint32_t n) { return (uint32_t)(Next() % n); }
};

inline void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back((uint8_t)x);
  v.push_back((uint8_t)(x >> 8));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x);
  Put16(v, x >> 16);
}

// Something like a Thumb-2 flash image: a vector table, functions of common
// 16-bit and 32-bit encodings with literal pools, and erased (0xFF) gaps.
inline std::vector<uint8_t> Firmware(size_t size, uint64_t seed = 1) {
  Rng r(seed);
  std::vector<uint8_t> v;
  Put32(v, 0x20008000);
  for (int i = 1; i < 64; i++) Put32(v, 0x08000101 + 4 * r.Below(0x4000));
  static const uint16_t ops[] = {0xB580, 0xAF00, 0x4618, 0x6878, 0x6039, 0x2300, 0x3301,
                                 0x429A, 0xD1F8, 0xBD80, 0x4770, 0x68FB, 0x60FB, 0x46BD};
  while (v.size() < size) {
    if (r.Below(40) == 0) {  // erased gap between sections
      v.insert(v.end(), 64 + r.Below(1024), 0xFF);
      continue;
    }
    int n = 8 + (int)r.Below(60);
    for (int i = 0; i < n; i++) {
      uint32_t k = r.Below(10);
      if (k < 6) Put16(v, ops[r.Below(sizeof(ops) / 2)]);
      else if (k < 8) Put16(v, 0x2000 | (r.Below(8) << 8) | r.Below(256));  // movs rN, #imm
      else if (k < 9) Put32(v, 0xF800F000 | r.Below(0x7FF) | (r.Below(0x7FF) << 16));  // bl
      else Put16(v, 0x6800 | r.Below(0x800));                                       // ldr
    }
    Put16(v, 0xBD80);
    for (int i = (int)r.Below(4); i > 0; i--)
      Put32(v, (r.Below(2) ? 0x08000000 : 0x20000000) + 4 * r.Below(0x8000));
  }
  v.resize(size);
  return v;
}

// Log and source-like text from a small vocabulary with numbers mixed in.
inline std::vector<uint8_t> Text(size_t size, uint64_t seed = 2) {
  static const char* const words[] = {
      "the", "target", "halted", "at", "breakpoint", "int", "return", "if", "for", "while",
      "static", "void", "uint32_t", "register", "value", "memory", "read", "write", "flash",
      "download", "complete", "error", "warning", "core", "reset", "step", "into", "function",
      "(", ")", "{", "}", ";", "=", "==", "0x", "->", "struct", "const", "char", "trace"};
  Rng r(seed);
  std::string s;
  while (s.size() < size) {
    int n = 3 + (int)r.Below(12);
    for (int i = 0; i < n; i++) {
      if (r.Below(7) == 0) s += std::to_string(r.Below(100000));
      else s += words[r.Below(sizeof(words) / sizeof(words[0]))];
      s += ' ';
    }
    s += "\r\n";
  }
  s.resize(size);
  return std::vector<uint8_t>(s.begin(), s.end());
}

inline std::vector<uint8_t> Zeros(size_t size) { return std::vector<uint8_t>(size, 0); }

inline std::vector<uint8_t> Random(size_t size, uint64_t seed = 3) {
  Rng r(seed);
  std::vector<uint8_t> v(size);
  for (auto& b : v) b = (uint8_t)(r.Next() >> 56);
  return v;
}

// Blocks of every kind, interleaved, as a snapshot of target memory would be.
inline std::vector<uint8_t> Mixed(size_t size, uint64_t seed = 4) {
  Rng r(seed);
  std::vector<uint8_t> v;
  for (uint64_t i = 0; v.size() < size; i++) {
    size_t block = 4096 + r.Below(60000);
    std::vector<uint8_t> part;
    switch (r.Below(4)) {
      case 0: part = Firmware(block, seed + i); break;
      case 1: part = Text(block, seed + i); break;
      case 2: part = Zeros(block); break;
      default: part = Random(block, seed + i); break;
    }
    v.insert(v.end(), part.begin(), part.end());
  }
  v.resize(size);
  return v;
}

}  // namespace corpus
