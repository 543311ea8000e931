// Tests of the XML document helper (rapidxml) and the small XML reader.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <string>

#include "app_testutil.h"
#include "foundation/files/mxml.h"
#include "foundation/files/xml.h"

namespace {

QString WriteTemp(QTemporaryDir& dir, const char* name, const QByteArray& text) {
  const QString path = dir.filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(text);
  return path;
}

const char kSvd[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!-- device description -->\n"
    "<device schemaVersion=\"1.3\">\n"
    "  <name>DEMO</name>\n"
    "  <peripherals>\n"
    "    <peripheral><name>GPIOA</name><baseAddress>0x40020000</baseAddress>\n"
    "      <registers><register><name>MODER</name><addressOffset>040</addressOffset></register></registers>\n"
    "    </peripheral>\n"
    "  </peripherals>\n"
    "  <register><name>direct</name></register>\n"
    "  <size>12abc</size>\n"
    "  <![CDATA[ raw <text> ]]>\n"
    "</device>\n";

}  // namespace

TEST(XmlDocument, ParsesAndFinds) {
  QTemporaryDir dir;
  XML_DOCUMENT doc;
  XML_LoadFile(&doc, WriteTemp(dir, "demo.svd", kSvd));
  XML_ELEMENT root = XML_GetRoot(&doc);
  ASSERT_FALSE(root.IsNull());
  EXPECT_STREQ(root.node->name(), "device");
  // a direct child wins over a deeper element earlier in the text
  XML_ELEMENT reg = XML_FindElement(root, "register");
  ASSERT_FALSE(reg.IsNull());
  EXPECT_STREQ(XML_FindElement(reg, "name").node->value(), "direct");
  // found three levels down when no direct child has the name
  XML_ELEMENT offset = XML_FindElement(root, "addressOffset");
  EXPECT_EQ(XML_GetNodeValueU64(offset, 7), 32u);   // octal 040
  EXPECT_EQ(XML_GetNodeValueU64(XML_FindElement(root, "baseAddress"), 0), 0x40020000u);
  EXPECT_EQ(XML_GetNodeValueU64(XML_FindElement(root, "size"), 99), 99u);
  EXPECT_EQ(XML_GetNodeValueU64(XML_ELEMENT(), 5), 5u);
  EXPECT_TRUE(XML_FindElement(root, "nothing").IsNull());
  EXPECT_TRUE(XML_FindElement(XML_ELEMENT(), "name").IsNull());

  XML_ELEMENT made = XML_AllocateElement(&doc, "extra", nullptr);
  ASSERT_FALSE(made.IsNull());
  EXPECT_STREQ(made.node->name(), "extra");
  EXPECT_EQ(made.node->value_size(), 0u);
  XML_ELEMENT valued = XML_AllocateElement(&doc, "v", "0x20");
  EXPECT_EQ(XML_GetNodeValueU64(valued, 0), 32u);
  EXPECT_TRUE(XML_AllocateElement(&doc, nullptr, "x").IsNull());
}

TEST(XmlDocument, SyntaxErrorIsLoggedWithPosition) {
  QTemporaryDir dir;
  TEST_LogCapture cap;
  QByteArray text = "<a>" + QByteArray(117, ' ') + "<b x=1/></a>";   // the 1 is byte 125
  const QString path = WriteTemp(dir, "bad.xml", text);
  XML_DOCUMENT doc;
  XML_LoadFile(&doc, path);
  EXPECT_TRUE(XML_GetRoot(&doc).IsNull());
  std::string log = cap.Text();
  const std::string head = "Error parsing xml document " + path.toStdString() + ": ";
  ASSERT_NE(log.find(head), std::string::npos) << log;
  size_t at = log.find(" at position ");
  ASSERT_NE(at, std::string::npos) << log;
  int pos = std::stoi(log.substr(at + 13));
  EXPECT_EQ(pos, 125);

  // a missing file is an empty document without an error line
  XML_DOCUMENT empty;
  XML_LoadFile(&empty, dir.filePath("missing.xml"));
  EXPECT_TRUE(XML_GetRoot(&empty).IsNull());
  EXPECT_EQ(cap.Count("Error parsing"), 1);

  // buffers fail silently
  XML_DOCUMENT buf;
  XML_LoadBuffer(&buf, "<x><y></x>", 10);
  EXPECT_TRUE(XML_GetRoot(&buf).IsNull());
  XML_LoadBuffer(&buf, "<x><y/></x>", 11);
  EXPECT_FALSE(XML_GetRoot(&buf).IsNull());
  EXPECT_EQ(cap.Count("Error parsing"), 1);
}

// A hostile file cannot make the recursive parser overflow the stack.
TEST(XmlDocument, NestingDepthIsCapped) {
  QTemporaryDir dir;
  TEST_LogCapture cap;
  QByteArray deep;
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  XML_DOCUMENT doc;
  XML_LoadFile(&doc, WriteTemp(dir, "deep.svd", deep));
  EXPECT_TRUE(XML_GetRoot(&doc).IsNull());
  EXPECT_EQ(cap.Count("nested too deeply at position 768"), 1) << cap.Text();

  QByteArray ok;
  for (int i = 0; i < XML_MAX_DEPTH; ++i) ok += "<a x=\"/>\">";
  ok += "<empty/>";
  for (int i = 0; i < XML_MAX_DEPTH; ++i) ok += "</a>";
  XML_DOCUMENT fine;
  XML_LoadBuffer(&fine, ok.constData(), ok.size());
  EXPECT_FALSE(XML_GetRoot(&fine).IsNull());
}

// The shared depth check the readers of outside XML call before rapidxml:
// siblings, comments, CDATA and quoted '>' add no depth, and closing tags
// beyond the open ones cannot hide deeper nesting behind them.
TEST(XmlDocument, DepthCheckOfOutsideText) {
  auto nested = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<a>";
    for (int i = 0; i < n; ++i) s += "</a>";
    return s;
  };
  struct Case {
    std::string text;
    long long position;
  } const cases[] = {
      {nested(XML_MAX_DEPTH), -1},
      {nested(XML_MAX_DEPTH + 1), 3 * XML_MAX_DEPTH},
      {"<r>" + std::string(10000, ' ') + "<b/><b/><b></b><!-- <c><c> --><![CDATA[<d><d>]]><e x='<f>'/></r>", -1},
      {"</x></x></x>" + nested(XML_MAX_DEPTH + 1), 12 + 3 * XML_MAX_DEPTH},
      {nested(65000), 3 * XML_MAX_DEPTH},
      {"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(XML_FindTooDeep(c.text.data(), c.text.size()), c.position);
  }
  EXPECT_EQ(XML_FindTooDeep(nullptr, 5), -1);
  EXPECT_EQ(XML_FindTooDeep("<a><b><c>", 9, 2), 6);
}

namespace {

// Loads text with the small reader and gives the parse code seen directly.
I32 ParseCode(const std::string& text) {
  SYS_MEM_ARENA* arena = SYS_MEM_NewArenaBlock(nullptr, SYS_MEM_ARENA_BLOCK_SIZE, 0);
  MXML_DOCUMENT doc = {nullptr, 0, arena};
  MXML_CURSOR c = {text.data(), text.data() + text.size(), &doc};
  I32 code = MXML_ParseElements(&c, nullptr, 0);
  SYS_MEM_FreeArena(arena);
  return code;
}

std::string Nested(int levels, bool innermostEmpty) {
  std::string s;
  for (int i = 1; i < levels; ++i) s += "<e>";
  s += innermostEmpty ? "<e/>" : "<e></e>";
  for (int i = 1; i < levels; ++i) s += "</e>";
  return s;
}

}  // namespace

TEST(XmlSmallReader, ResultCodes) {
  struct Case {
    const char* name;
    std::string text;
    I32 code;
  } cases[] = {
      {"plain", "<map><MemorySegment start=\"0x0\" size=\"0x100\"/></map>", MXML_OK},
      {"declaration", "<?xml version=\"1.0\"?><map/>", MXML_ERR_NO_NAME},
      {"character data", "<map>text</map>", MXML_ERR_CHARACTER_DATA},
      {"mismatch", "<a></b>", MXML_ERR_TAG_MISMATCH},
      {"close at top", "</a>", MXML_ERR_BAD_CLOSE},
      {"close without >", "<a></a", MXML_ERR_BAD_CLOSE},
      {"start without >", "<a x=\"1\"", MXML_ERR_NO_TAG_END},
      {"single quotes", "<a x='1'></a>", MXML_ERR_NO_TAG_END},
      {"empty tag without >", "<a/ x>", MXML_ERR_NO_TAG_END},
      {"case-insensitive close", "<Segment></SEGMENT>", MXML_OK},
      {"left open", "<a><b>", MXML_OK},
      {"comment and doctype", "<!-- c\n-->\n<!DOCTYPE map>\n<map/>", MXML_OK},
      {"level 100", Nested(100, false), MXML_OK},
      {"level 101", Nested(101, false), MXML_ERR_TOO_DEEP},
      {"level 101 empty", Nested(101, true), MXML_OK},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCode(c.text), c.code) << c.name;
}

TEST(XmlSmallReader, LoadsTreeFromFile) {
  QTemporaryDir dir;
  const QString path = WriteTemp(dir, "map.xml",
                                 "<!-- memory map\n spans lines -->\n"
                                 "<MemoryMap>\n"
                                 "  <MemorySegment name=\"FLASH\" start=\"0x08000000\" size=\"0x100000\"/>\n"
                                 "  <MemorySegment name=\"RAM\" start=\"0x20000000\" size=\"0x20000\"></MemorySegment>\n"
                                 "  <Odd attr />\n"
                                 "</MemoryMap>\n");
  MXML_DOCUMENT* doc = MXML_LoadFile(path.toUtf8().constData());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->lineCount, 7);
  ASSERT_NE(doc->root, nullptr);
  EXPECT_STREQ(doc->root->name, "MemoryMap");
  MXML_ELEMENT* flash = doc->root->firstChild;
  ASSERT_NE(flash, nullptr);
  EXPECT_STREQ(MXML_GetAttribute(flash, "name"), "FLASH");
  EXPECT_STREQ(MXML_GetAttribute(flash, "size"), "0x100000");
  EXPECT_EQ(flash->attributes->next->prev, flash->attributes);
  MXML_ELEMENT* ram = flash->next;
  ASSERT_NE(ram, nullptr);
  EXPECT_EQ(ram->parent, doc->root);
  EXPECT_STREQ(MXML_GetAttribute(ram, "start"), "0x20000000");
  ASSERT_NE(ram->next, nullptr);
  EXPECT_EQ(ram->next->attributes, nullptr);   // an attribute without '=' drops them all
  MXML_Free(doc);

  EXPECT_EQ(MXML_LoadFile(WriteTemp(dir, "empty.xml", "").toUtf8().constData()), nullptr);
  EXPECT_EQ(MXML_LoadFile(WriteTemp(dir, "decl.xml", "<?xml?><a/>").toUtf8().constData()), nullptr);
  EXPECT_EQ(MXML_LoadFile(dir.filePath("missing.xml").toUtf8().constData()), nullptr);
  EXPECT_EQ(MXML_LoadFile(WriteTemp(dir, "blank.xml", "  \n").toUtf8().constData()), nullptr);

  // long names keep 511 characters
  std::string longName(600, 'n');
  std::string text = "<" + longName + "/>";
  MXML_DOCUMENT* d = MXML_LoadBuffer(text.data(), (U32)text.size());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->root->nameLength, 511u);
  MXML_Free(d);

  PTR_ARRAY arr = {nullptr, 0};
  EXPECT_EQ(UTIL_SetPtrArrayCapacity(nullptr, 4), -1);
  EXPECT_EQ(UTIL_SetPtrArrayCapacity(&arr, 4), 0);
  EXPECT_EQ(arr.capacity, 4u);
  free(arr.items);
}

namespace {

// Visits every element and attribute of a small-reader tree, so that a
// broken link or an unterminated name shows (under the sanitizers at once).
size_t WalkTree(const MXML_ELEMENT* e) {
  size_t n = 0;
  for (; e; e = e->next) {
    n += strlen(e->name) + 1;
    for (const MXML_ATTRIBUTE* a = e->attributes; a; a = a->next) n += strlen(a->name) + strlen(a->value);
    n += WalkTree(e->firstChild);
  }
  return n;
}

// Parses with the small reader into a small arena (a fresh 4 MiB block per
// attempt would make a sweep slow) and walks whatever tree it built.
void ParseAndWalk(const std::string& text) {
  SYS_MEM_ARENA* arena = SYS_MEM_NewArenaBlock(nullptr, 64 * 1024, 0);
  MXML_DOCUMENT doc = {nullptr, 0, arena};
  MXML_CURSOR c = {text.data(), text.data() + text.size(), &doc};
  MXML_ParseElements(&c, nullptr, 0);
  WalkTree(doc.root);
  SYS_MEM_FreeArena(arena);
}

const char kMemoryMap[] =
    "<!-- memory map -->\n<!DOCTYPE map>\n"
    "<MemoryMap>\n"
    "  <MemorySegment name=\"FLASH\" start=\"0x08000000\" size=\"0x100000\"/>\n"
    "  <MemorySegment name=\"RAM\" start=\"0x20000000\" size=\"0x20000\"></MemorySegment>\n"
    "</MemoryMap>\n";

}  // namespace

// Files cut short or with a byte changed anywhere give a clean failure or a
// tree that can be walked; never a read outside the text.
TEST(XmlReaders, CutAndDamagedTextsFailCleanly) {
  const std::string svd = kSvd;
  const size_t rootStart = svd.find("<device"), rootEnd = svd.rfind("</device>") + 9;
  for (size_t n = 0; n <= svd.size(); ++n) {
    XML_DOCUMENT doc;
    XML_LoadBuffer(&doc, svd.data(), (int)n);
    if (n > rootStart && n < rootEnd) {
      EXPECT_TRUE(XML_GetRoot(&doc).IsNull()) << "cut at " << n;
    } else if (n >= rootEnd) {
      EXPECT_FALSE(XML_GetRoot(&doc).IsNull()) << "cut at " << n;
    }
  }
  const std::string map = kMemoryMap;
  for (size_t n = 0; n <= map.size(); ++n) ParseAndWalk(map.substr(0, n));
  MXML_DOCUMENT* whole = MXML_LoadBuffer(map.data(), (U32)map.size());
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->lineCount, 6);
  MXML_Free(whole);

  const char kReplacements[] = {'<', '>', '/', '"', '=', '!', '?', '-', '\0', ' '};
  for (const std::string& text : {svd, map}) {
    for (size_t i = 0; i < text.size(); ++i) {
      for (char r : kReplacements) {
        std::string damaged = text;
        damaged[i] = r;
        XML_DOCUMENT doc;
        XML_LoadBuffer(&doc, damaged.data(), (int)damaged.size());
        XML_ELEMENT root = XML_GetRoot(&doc);
        if (!root.IsNull()) XML_FindElement(root, "nothing");
        ParseAndWalk(damaged);
      }
    }
  }
}
