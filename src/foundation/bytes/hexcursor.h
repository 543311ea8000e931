// hexcursor.h: the bounded reader for hexadecimal text that comes from
// outside (a debug server's replies and checksums), beside the byte reader
// of bytecursor.h. Any thread; a cursor belongs to one reader.
#pragma once

#include "foundation/types.h"

#include <cassert>
#include <cstddef>
#include <string>

// Why a hexadecimal read failed; the first failure is the one kept.
enum HEX_STATUS {
  HEX_OK = 0,
  HEX_SHORT = 1,         // the text ended before the digits asked for
  HEX_NOT_A_DIGIT = 2,   // a character that is no hexadecimal digit
};

// A reader over one span of text. The first bad read (past the end, or of a
// character that is no digit) is remembered, the cursor stops there and every
// later read returns zero, so decoding code stays straight-line and checks
// once, at Finish(). Finish() must be called, and its result looked at, on
// every path: a cursor destroyed with its error never taken fails an
// assertion where assertions are on.
class HEX_CURSOR {
 public:
  HEX_CURSOR(const char* text, size_t size) : m_text(text), m_size(text ? size : 0) {}
  explicit HEX_CURSOR(const std::string& text) : HEX_CURSOR(text.data(), text.size()) {}
  HEX_CURSOR(const HEX_CURSOR&) = delete;
  HEX_CURSOR& operator=(const HEX_CURSOR&) = delete;
  ~HEX_CURSOR() { assert(m_finished && "a hex cursor's result was never taken"); }

  // The value of one hexadecimal digit character, -1 when it is none.
  static int DigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // n digits (1 to 16), the first the most significant; 0 once failed.
  U64 Digits(size_t n) {
    if (m_status != HEX_OK) return 0;
    if (n < 1 || n > 16) return _Fail(HEX_SHORT, 0);
    if (n > m_size - m_pos) return _Fail(HEX_SHORT, 0);
    U64 v = 0;
    for (size_t i = 0; i < n; i++) {
      const int h = DigitValue((unsigned char)m_text[m_pos]);
      if (h < 0) return _Fail(HEX_NOT_A_DIGIT, m_text[m_pos]);
      v = v << 4 | (U64)h;
      m_pos++;
    }
    return v;
  }
  // One byte written as two digits.
  U8 Byte() { return (U8)Digits(2); }

  size_t Left() const { return m_size - m_pos; }

  // Ends the read: the first failure, or HEX_OK. *offending, when given,
  // gets the character that was no digit (0 otherwise).
  [[nodiscard]] HEX_STATUS Finish(char* offending = nullptr) {
    m_finished = true;
    if (offending) *offending = m_status == HEX_NOT_A_DIGIT ? m_offending : 0;
    return m_status;
  }

 private:
  U64 _Fail(HEX_STATUS status, char offending) {
    m_status = status;
    m_offending = offending;
    return 0;
  }

  const char* m_text;           // first character of the span
  size_t m_size;                // characters readable at m_text
  size_t m_pos = 0;             // the next character to read
  HEX_STATUS m_status = HEX_OK; // the first failure
  char m_offending = 0;         // the character that was no digit
  bool m_finished = false;      // Finish() was called
};
