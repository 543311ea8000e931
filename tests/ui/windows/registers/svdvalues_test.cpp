// svdvalues_test.cpp: the SVD element value readers, as tables.
#include <gtest/gtest.h>

#include "foundation/files/xml.h"
#include "state/svdvalues.h"

namespace {

// One element parsed from a text; the document lives as long as the reader.
struct ELEMENT {
  // Declared before root, because members are initialised in declaration order and destroyed in
  // reverse, so root never outlasts the document it was taken from.
  XML_DOCUMENT doc;
  XML_ELEMENT root;
  explicit ELEMENT(const QByteArray& text) {
    XML_LoadBuffer(&doc, text.constData(), text.size());
    root = XML_GetRoot(&doc);
  }
};

TEST(SvdValues, NumbersInTheSvdSyntax) {
  // For a refused text, value is what the output holds afterwards: 7 means the reader left it
  // untouched (an empty text or a lone "+"), 0 means it was overwritten although the call failed.
  struct Case {
    const char* text;
    bool ok;
    U64 value;
  };
  // K and M are decimal factors, so "4K" is 4 * 1000 and "0x10K" is 16 * 1000. A leading 0 means
  // octal: "010" is 8. "#1010" reads as binary 10, while "#12" reads as decimal 12 because 2 is no
  // binary digit. 18446744073709551616 is 2^64, one more than a U64 holds.
  const Case cases[] = {
      {"0x20", true, 32},         {"4K", true, 4000},   {"2m", true, 2000000}, {"+16", true, 16},
      {"#1010", true, 10},        {"#12", true, 12},    {"0x10K", true, 16000}, {"1,000", false, 0},
      {"0b101", false, 0},        {"010", true, 8},     {"", false, 7},        {"18446744073709551616", false, 0},
      {"+", false, 7},            {"#0x10", true, 16},  {"+0x+10", true, 16},  {"K", false, 0},
      {"#", false, 0},            {"0x", false, 0},     {" 16", false, 0},     {"1\xC3\xA9", false, 0},
  };
  for (const Case& c : cases) {
    ELEMENT e(QByteArray("<r><n>") + c.text + "</n></r>");
    // The start value 7 differs from 0, which is how the table tells an untouched output from a
    // cleared one.
    U64 v = 7;
    EXPECT_EQ(SVD_ReadNumber(&v, e.root, "n"), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    // The element reader parses the bytes; the text parser agrees with it.
    U64 t = 7;
    EXPECT_EQ(SVD_ParseNumber(QString::fromUtf8(c.text), &t), c.ok) << c.text;
    // After a refusal only the return value of the text parser is compared; what it leaves in t is
    // not fixed here.
    if (c.ok) {
      EXPECT_EQ(t, c.value) << c.text;
    }
  }
  // A missing element is a failure that keeps the caller's value, so a default can be set before
  // the call.
  ELEMENT none("<r/>");
  U64 v = 5;
  EXPECT_FALSE(SVD_ReadNumber(&v, none.root, "n"));
  EXPECT_EQ(v, 5u);
}

TEST(SvdValues, BitRangesAndRefusedPositions) {
  struct Case {
    const char* xml;
    bool ok;
    int lsb, width;
    U64 mask;
  };
  // Width is high minus low plus one: [7:4] is 4 bits and 0xF << 4 gives 0xF0. Offset 60 with
  // width 8 would reach bit 67; it is accepted, keeps its width of 8, and the mask holds just bits
  // 60 to 63. Positions from 64 up, reversed ends and widths above 64 are refused.
  const Case cases[] = {
      {"<bitRange>[7:4]</bitRange>", true, 4, 4, 0xF0},
      {"<bitRange>[3]</bitRange>", true, 3, 1, 0x8},
      {"<bitOffset>60</bitOffset><bitWidth>8</bitWidth>", true, 60, 8, 0xF000000000000000ull},
      {"<bitOffset>0</bitOffset><bitWidth>64</bitWidth>", true, 0, 64, ~0ull},
      {"<lsb>2</lsb><msb>5</msb>", true, 2, 4, 0x3C},
      {"<lsb>65</lsb><msb>66</msb>", false, 0, 0, 0},
      {"<bitOffset>64</bitOffset><bitWidth>1</bitWidth>", false, 0, 0, 0},
      {"<lsb>5</lsb><msb>2</msb>", false, 0, 0, 0},
      {"<bitRange>[2:5]</bitRange>", false, 0, 0, 0},
      {"<bitOffset>255</bitOffset><bitWidth>1</bitWidth>", false, 0, 0, 0},
      {"<bitOffset>0</bitOffset><bitWidth>65</bitWidth>", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ELEMENT e(QByteArray("<field>") + c.xml + "</field>");
    // A new field for each row, so a refused range can't show the mask or width of the row before.
    CField f(nullptr);
    EXPECT_EQ(SVD_ReadBitRange(&f, e.root), c.ok) << c.xml;
    EXPECT_EQ(f.mask, c.mask) << c.xml;
    EXPECT_EQ(f.bitWidth, c.width) << c.xml;
    // After a refusal mask and width must be 0, but lsb is left open.
    if (c.ok) {
      EXPECT_EQ(f.lsb, c.lsb) << c.xml;
    }
  }
}

TEST(SvdValues, DimIndexLists) {
  struct Case {
    const char* text;
    QStringList list;
  };
  // An empty list stands for a refused text. Ranges include both ends and give decimal texts even
  // for hex ends. Commas split without trimming, so "A, B" keeps the blank in " B". Letter ranges,
  // reversed ranges and the huge 0-4000000000 yield nothing.
  const Case cases[] = {
      {"0-3", {"0", "1", "2", "3"}},
      {"0x0-0x3", {"0", "1", "2", "3"}},
      {"A-D", {}},
      {"A,B,C", {"A", "B", "C"}},
      {"A, B", {"A", " B"}},
      {"0-4000000000", {}},
      {"3-1", {}},
  };
  for (const Case& c : cases) {
    // The stale entry proves that the list is replaced on success and emptied on refusal, not
    // appended to.
    QStringList out{"stale"};
    EXPECT_EQ(SVD_ParseDimIndex(QString::fromLatin1(c.text), &out), !c.list.isEmpty()) << c.text;
    EXPECT_EQ(out, c.list) << c.text;
  }
}

TEST(SvdValues, TextsFlagsCodesAndConstraints) {
  ELEMENT e(
      "<register><name>A  B   C</name><description>one\n    two\n\tthree</description><access>RW</access>"
      "<readAction>Clear</readAction><modifiedWriteValues>oneToClear</modifiedWriteValues>"
      "<iscpumodeitem>true</iscpumodeitem><type>float</type>"
      "<writeConstraint><writeAsRead>1</writeAsRead><range><maximum>9</maximum></range></writeConstraint>"
      "</register>");
  CGroup g(NODE_KIND_CPU_GROUP, QString());
  SVD_ReadNodeProperties(&g, e.root);
  EXPECT_EQ(g.name, QStringLiteral("A B C"));
  EXPECT_EQ(g.description, QStringLiteral("one two three"));
  EXPECT_EQ(g.access, int(ACCESS_READ_WRITE));
  EXPECT_EQ(g.valueType, 11);
  // Starts at 1 to make the write visible: for the word "true" this reader returns false and still
  // sets the flag to 0.
  U8 flag = 1;
  EXPECT_FALSE(SVD_ReadBool(&flag, e.root, "iscpumodeitem"));
  EXPECT_EQ(flag, 0);
  // Both start values differ from the expected results, so a reader that does nothing would fail
  // the test.
  U32 action = 9, mwv = 0;
  SVD_ReadReadAction(&action, e.root);
  SVD_ReadModifiedWriteValues(&mwv, e.root);
  EXPECT_EQ(action, U32(READ_ACTION_CLEAR));
  EXPECT_EQ(mwv, U32(MWV_ONE_TO_CLEAR));
  WRITE_CONSTRAINT wc;
  // The last argument is the register width in bits; 8 bits give the default maximum 0xFF.
  SVD_ReadWriteConstraint(&wc, e.root, 8);
  EXPECT_EQ(wc.writeAsRead, 1);
  EXPECT_EQ(wc.maximum, 0xFFu);  // a range with only a maximum keeps the width default

  ELEMENT other("<r><access>writeOnce</access><readAction>bogus</readAction><modifiedWriteValues>bogus</modifiedWriteValues>"
                "<writeConstraint><writeAsRead>true</writeAsRead></writeConstraint></r>");
  // A refused access text must leave the preset value alone.
  I32 access = ACCESS_READ_ONLY;
  EXPECT_FALSE(SVD_ReadAccess(&access, other.root));
  EXPECT_EQ(access, int(ACCESS_READ_ONLY));
  // An unknown read action resets to NONE; action still holds CLEAR from the first element, so the
  // reset shows.
  SVD_ReadReadAction(&action, other.root);
  EXPECT_EQ(action, U32(READ_ACTION_NONE));
  // Unlike the read action, an unknown modifiedWriteValues text keeps what the caller had.
  mwv = MWV_ZERO_TO_SET;
  SVD_ReadModifiedWriteValues(&mwv, other.root);
  EXPECT_EQ(mwv, U32(MWV_ZERO_TO_SET));
  // wc is reused on purpose: writeAsRead drops from 1 to 0 and maximum goes from 0xFF to all ones.
  // The width 4 plays no part, as this constraint has no range.
  SVD_ReadWriteConstraint(&wc, other.root, 4);
  EXPECT_EQ(wc.writeAsRead, 0);
  EXPECT_EQ(wc.maximum, ~0ull);
}

TEST(SvdValues, EnumeratedValues) {
  ELEMENT e(
      "<field><enumeratedValues><enumeratedValue><name>OFF</name><description>Off</description><value>1</value>"
      "</enumeratedValue><enumeratedValue><name>ON</name><value>1</value></enumeratedValue>"
      "<enumeratedValue><name>DEFAULT</name><isDefault>true</isDefault></enumeratedValue>"
      "</enumeratedValues></field>");
  CField f(nullptr);
  SVD_ReadEnumeratedValues(&f, e.root);
  // The map is keyed by value, so ON replaces OFF, both being 1, and OFF's description goes with
  // it. The default entry has no value and adds nothing.
  ASSERT_EQ(f.enumValues.size(), 1);
  EXPECT_EQ(f.enumValues.value(1).name, QStringLiteral("ON"));
  EXPECT_TRUE(f.enumValues.value(1).description.isEmpty());
  // The text list, unlike the map, keeps both entries; without a description only the value and a
  // blank remain.
  EXPECT_EQ(f.enumValueTexts, (QStringList{"1 (Off)", "1 "}));
}

}  // namespace
