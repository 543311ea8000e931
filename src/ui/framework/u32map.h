// u32map.h: CU32Map, a map from 32-bit keys to small values by open
// addressing (linear probing, at most half full), so that a look-up costs
// one cache line: the per-item tables of the models and the filter pass.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>
#include "foundation/types.h"

template <typename V>
class CU32Map {
 public:
  // True with the key's value in value when the key is present.
  bool Find(U32 key, V& value) const {
    if (key == 0) {
      if (m_hasZero) value = m_zero;
      return m_hasZero;
    }
    if (m_entries.empty()) return false;
    const size_t mask = m_entries.size() - 1;
    for (size_t i = Slot(key);; i = (i + 1) & mask) {
      const ENTRY& e = m_entries[i];
      if (e.key == key) {
        value = e.value;
        return true;
      }
      if (e.key == 0) return false;
    }
  }
  // Starts loading the entry where a look-up or insertion of the key
  // begins, so that a walk can ask for it some work ahead of using it.
  // Always inlined: GCC takes a called function that only prefetches for
  // one without effects and drops the calls.
  __attribute__((always_inline)) void Prefetch(U32 key) const {
    if (!m_entries.empty()) __builtin_prefetch(&m_entries[Slot(key)]);
  }
  V value(U32 key, V fallback) const {
    V v = fallback;
    return Find(key, v) ? v : fallback;
  }
  // Adds the key or replaces its value.
  void insert(U32 key, V value) {
    if (key == 0) {
      m_hasZero = true;
      m_zero = value;
      return;
    }
    if ((m_count + 1) * 2 > m_entries.size()) Rehash(m_entries.empty() ? 64 : m_entries.size() * 2);
    Place(key, value);
  }
  // Room for n keys without growing.
  void reserve(size_t n) {
    size_t size = 64;
    while (size < n * 2) size *= 2;
    if (size > m_entries.size()) Rehash(size);
  }
  void clear() {
    std::vector<ENTRY>().swap(m_entries);
    m_count = 0;
    m_shift = 32;
    m_hasZero = false;
    m_zero = V();
  }
  // Every key removed, the room kept.
  void reset() {
    std::fill(m_entries.begin(), m_entries.end(), ENTRY{0, V()});
    m_count = 0;
    m_hasZero = false;
    m_zero = V();
  }
  size_t size() const { return m_count + (m_hasZero ? 1 : 0); }
  bool isEmpty() const { return size() == 0; }

 private:
  struct ENTRY {
    U32 key;  // 0 marks an empty entry; key 0 is kept apart
    V value;
  };
  size_t Slot(U32 key) const { return size_t((key * 0x9E3779B1u) >> m_shift); }
  void Place(U32 key, V value) {
    const size_t mask = m_entries.size() - 1;
    for (size_t i = Slot(key);; i = (i + 1) & mask) {
      ENTRY& e = m_entries[i];
      if (e.key == key) {
        e.value = value;
        return;
      }
      if (e.key == 0) {
        e = ENTRY{key, value};
        ++m_count;
        return;
      }
    }
  }
  void Rehash(size_t size) {
    std::vector<ENTRY> old;
    old.swap(m_entries);
    m_entries.assign(size, ENTRY{0, V()});
    m_shift = 32;
    for (size_t s = size; s > 1; s >>= 1) --m_shift;
    m_count = 0;
    for (const ENTRY& e : old)
      if (e.key != 0) Place(e.key, e.value);
  }

  std::vector<ENTRY> m_entries;  // a power of two in size
  size_t m_count = 0;            // keys other than 0 present
  int m_shift = 32;              // 32 - log2 of the size
  bool m_hasZero = false;
  V m_zero = V();
};
