// xml.h: the XML document helper over rapidxml: load a file or buffer,
// find elements by name, read numbers, allocate new elements.
#pragma once

#include <QByteArray>
#include <QString>
#include <rapidxml/rapidxml.hpp>
#include "foundation/types.h"

// Deeper nesting than any SVD or memory map needs; the parser recurses per
// level, so a hostile file must not choose the depth.
enum { XML_MAX_DEPTH = 256 };

// Where the element nesting of an XML text first goes beyond the limit (the
// position of the element's '<'), -1 when it never does. Every reader that
// hands outside XML to rapidxml checks it first. Comments, CDATA, processing
// instructions, declarations and quoted attribute values are stepped over.
long long XML_FindTooDeep(const char* text, size_t length, int limit = XML_MAX_DEPTH);

struct XML_DOCUMENT {
  rapidxml::xml_document<char> doc;   // parsed tree; names and values point into buffer
  QByteArray buffer;                  // the text the tree was parsed from
};

struct XML_ELEMENT {
  rapidxml::xml_node<char>* node = nullptr;   // null for none
  XML_ELEMENT() = default;
  explicit XML_ELEMENT(rapidxml::xml_node<char>* n) : node(n) {}
  bool IsNull() const { return node == nullptr; }
};

// Without data nodes every text is still its element's value, and a large
// file's tree is about half the size.
void XML_LoadFile(XML_DOCUMENT* document, const QString& path, bool withoutDataNodes = false);
void XML_LoadBuffer(XML_DOCUMENT* document, const char* bytes, int length);
XML_ELEMENT XML_FindElement(XML_ELEMENT parent, const char* name);
U64 XML_GetNodeValueU64(XML_ELEMENT element, U64 defaultValue);
XML_ELEMENT XML_AllocateElement(XML_DOCUMENT* document, const char* name, const char* value);
void XML_ReportParseError(const QString& documentName, const char* reason, long long position);
// The root element of a document, null when the parse failed or it is empty.
XML_ELEMENT XML_GetRoot(XML_DOCUMENT* document);
