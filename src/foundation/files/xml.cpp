// xml.cpp: loading XML text into rapidxml documents, with a nesting limit,
// and the small helpers the readers of SVD and settings texts use.
#include "foundation/files/xml.h"

#include <cstring>
#include <stdexcept>

#include "foundation/app/log.h"
#include "foundation/files/vxfile.h"

long long XML_FindTooDeep(const char* text, size_t n, int limit) {
  if (!text) return -1;
  int depth = 0;
  size_t i = 0;
  auto skipTo = [&](const char* end) {
    const size_t el = strlen(end);
    const void* hit = el == 1 ? memchr(text + i, end[0], n - i) : memmem(text + i, n - i, end, el);
    i = hit ? (size_t)((const char*)hit - text) + el : n;
  };
  while (i < n) {
    if (text[i] != '<') {
      const void* lt = memchr(text + i, '<', n - i);
      i = lt ? (size_t)((const char*)lt - text) : n;
      continue;
    }
    if (n - i >= 4 && memcmp(text + i, "<!--", 4) == 0) { i += 4; skipTo("-->"); continue; }
    if (n - i >= 9 && memcmp(text + i, "<![CDATA[", 9) == 0) { i += 9; skipTo("]]>"); continue; }
    if (n - i >= 2 && text[i + 1] == '?') { i += 2; skipTo("?>"); continue; }
    if (n - i >= 2 && text[i + 1] == '!') {
      int brackets = 0;
      for (i += 2; i < n; ++i) {
        if (text[i] == '[') ++brackets;
        else if (text[i] == ']') --brackets;
        else if (text[i] == '>' && brackets <= 0) { ++i; break; }
      }
      continue;
    }
    // More closing tags than open elements fail the parse anyway; the count
    // never goes below zero, so they cannot hide deeper nesting after them.
    if (n - i >= 2 && text[i + 1] == '/') { if (depth > 0) --depth; i += 2; skipTo(">"); continue; }
    const size_t start = i;
    char quote = 0;
    bool empty = false;
    for (++i; i < n; ++i) {
      char c = text[i];
      if (quote) { if (c == quote) quote = 0; continue; }
      if (c == '"' || c == '\'') { quote = c; continue; }
      if (c == '>') { empty = text[i - 1] == '/'; ++i; break; }
    }
    if (!empty && ++depth > limit) return (long long)start;
  }
  return -1;
}

namespace {

// Parses document->buffer; false with reason and position on failure.
bool _Parse(XML_DOCUMENT* document, const char** reason, long long* position, bool withoutDataNodes = false) {
  document->doc.clear();
  char* text = document->buffer.data();   // zero-terminated, parsed in place
  long long deep = XML_FindTooDeep(text, (size_t)document->buffer.size(), XML_MAX_DEPTH);
  if (deep >= 0) {
    *reason = "elements nested too deeply";
    *position = deep;
    return false;
  }
  try {
    if (withoutDataNodes)
      document->doc.parse<rapidxml::parse_no_data_nodes>(text);
    else
      document->doc.parse<0>(text);
    return true;
  } catch (const rapidxml::parse_error& e) {
    *reason = e.what();
    *position = e.where<char>() ? (long long)(e.where<char>() - text) : 0;
  } catch (...) {
    *reason = "";
    *position = 0;
  }
  return false;
}

}  // namespace

void XML_ReportParseError(const QString& documentName, const char* reason, long long position) {
  LOG_GuiError(QStringLiteral("Error parsing xml document ") + documentName + QStringLiteral(": ") +
               QString::fromUtf8(reason ? reason : "") + QStringLiteral(" at position ") +
               QString::number(position));
}

void XML_LoadFile(XML_DOCUMENT* document, const QString& path, bool withoutDataNodes) {
  if (!document) return;
  document->doc.clear();
  document->buffer = VxFile::ReadData(path);
  const char* reason = "";
  long long position = 0;
  if (!_Parse(document, &reason, &position, withoutDataNodes)) {
    // The reason text may live in the buffer's parse state: report first.
    XML_ReportParseError(path, reason, position);
    document->doc.clear();
    document->buffer.clear();
  }
}

void XML_LoadBuffer(XML_DOCUMENT* document, const char* bytes, int length) {
  if (!document) return;
  document->buffer = (bytes && length > 0) ? QByteArray(bytes, length) : QByteArray();
  const char* reason = "";
  long long position = 0;
  if (!_Parse(document, &reason, &position)) {
    document->doc.clear();
    document->buffer.clear();
  }
}

XML_ELEMENT XML_GetRoot(XML_DOCUMENT* document) {
  if (!document || document->buffer.isEmpty()) return XML_ELEMENT();
  return XML_ELEMENT(document->doc.first_node());
}

XML_ELEMENT XML_FindElement(XML_ELEMENT parent, const char* name) {
  if (!parent.node || !name) return XML_ELEMENT();
  if (auto* direct = parent.node->first_node(name, 0, true)) return XML_ELEMENT(direct);
  for (auto* child = parent.node->first_node(); child; child = child->next_sibling()) {
    XML_ELEMENT hit = XML_FindElement(XML_ELEMENT(child), name);
    if (hit.node) return hit;
  }
  return XML_ELEMENT();
}

U64 XML_GetNodeValueU64(XML_ELEMENT element, U64 defaultValue) {
  if (!element.node) return defaultValue;
  bool ok = false;
  const QString text = QString::fromUtf8(element.node->value(), (int)element.node->value_size());
  U64 v = text.toULongLong(&ok, 0);
  return ok ? v : defaultValue;
}

XML_ELEMENT XML_AllocateElement(XML_DOCUMENT* document, const char* name, const char* value) {
  if (!document || !name) return XML_ELEMENT();
  char* n = document->doc.allocate_string(name);
  char* v = value ? document->doc.allocate_string(value) : nullptr;
  auto* node = document->doc.allocate_node(rapidxml::node_element, n, v, strlen(n), v ? strlen(v) : 0);
  return XML_ELEMENT(node);
}
