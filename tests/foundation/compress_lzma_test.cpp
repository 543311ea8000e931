// Tests of the LZMA codec: parameter checks, round trips against liblzma,
// xz and Python, streams from other encoders, refused streams, and the
// encoder's greedy choices.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "compress_corpus.h"
#include "compress_testutil.h"

using namespace lztest;

namespace {

struct NamedCorpus {
  const char* name;
  Bytes data;
};

const std::vector<NamedCorpus>& Corpus() {
  static const std::vector<NamedCorpus> c = {
      {"firmware", corpus::Firmware(512 * 1024)},
      {"text", corpus::Text(512 * 1024)},
      {"zeros", corpus::Zeros(256 * 1024)},
      {"random", corpus::Random(256 * 1024)},
      {"mixed", corpus::Mixed(1024 * 1024)},
  };
  return c;
}

}  // namespace

TEST(CompressLzma, EncoderInitChecksEveryLimit) {
  struct Case {
    LZMA_ENC_PARAMS p;
    int expected;
  } cases[] = {
      {{0, 0, 0, 3, 273, 1024, 0}, 0},
      {{8, 4, 4, 2, 273, 1048576, 9}, 0},
      {{9, 0, 0, 3, 273, 1024, 0}, -103},       // lc
      {{0, 5, 0, 3, 273, 1024, 0}, -103},       // lp
      {{0, 0, 5, 3, 273, 1024, 0}, -103},       // pb
      {{0, 0, 0, 1, 273, 1024, 0}, -103},       // minimum below 2
      {{0, 0, 0, 274, 274, 1024, 0}, -103},     // minimum above 273
      {{0, 0, 0, 3, 274, 1024, 0}, -103},       // maximum above 273
      {{0, 0, 0, 3, 1, 1024, 0}, -103},         // maximum below 2
      {{0, 0, 0, 10, 9, 1024, 0}, -103},        // minimum above maximum
      {{0, 0, 0, 3, 273, 0, 0}, -103},          // no dictionary
      {{0, 0, 0, 3, 273, 1048577, 0}, -103},    // dictionary above 1 MiB
      {{0, 0, 0, 3, 273, 273, 0}, -103},        // maximum not below dictionary
      {{0, 0, 0, 3, 273, 274, 0}, 0},
      {{0, 0, 0, 3, 273, 1024, 10}, -103},      // level
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lc " << c.p.lc << " lp " << c.p.lp << " pb " << c.p.pb
                                    << " len " << c.p.minMatch << ".." << c.p.maxMatch
                                    << " dict " << c.p.dictSize << " level " << c.p.level);
    EXPECT_EQ(LZMA_EncoderInit(Encoder(), &c.p), c.expected);
  }
}

TEST(CompressLzma, EncodeRefusesCallsWithoutRoom) {
  ASSERT_EQ(LZMA_EncoderInit(Encoder(), &kStreamParams), 0);
  uint8_t in[4] = {1, 2, 3, 4}, out[64];
  LZMA_STREAM noOut = {4, in, 0, out};
  EXPECT_EQ(LZMA_Encode(Encoder(), &noOut, 1), -101);
  LZMA_STREAM noIn = {0, in, sizeof out, out};
  EXPECT_EQ(LZMA_Encode(Encoder(), &noIn, 0), -101);
}

// Every kind of data, through our decoder and through liblzma's.
TEST(CompressLzma, RoundTripsCorpusThroughBothDecoders) {
  for (const NamedCorpus& c : Corpus()) {
    SCOPED_TRACE(c.name);
    Bytes z = Encode(c.data);
    ASSERT_FALSE(z.empty());
    EXPECT_EQ(z[0], 0x00);   // lc 0, lp 0, pb 0
    DecodeResult ours = Decode(z);
    EXPECT_EQ(ours.state, LZMA_DEC_FINISHED);
    EXPECT_EQ(ours.unread, 0u) << "our stream ends exactly where the decoder stops";
    EXPECT_TRUE(ours.data == c.data);
    Bytes theirs;
    EXPECT_TRUE(LiblzmaDecodeAlone(z, theirs));
    EXPECT_TRUE(theirs == c.data);
  }
}

// Other model parameters, and output handed over a few bytes at a time so
// that the encoder's overflow and the decoder's pending copies are used.
TEST(CompressLzma, RoundTripsWithOtherParametersAndTinyOutput) {
  Bytes data = corpus::Mixed(96 * 1024, 9);
  struct Case {
    LZMA_ENC_PARAMS p;
    uint32_t encChunk, decChunk;
  } cases[] = {
      {{0, 0, 0, 3, 273, 1024, 0}, 1, 1},
      {{3, 0, 2, 3, 273, 65536, 5}, 7, 3},
      {{8, 4, 4, 2, 32, 4096, 9}, 127, 5000},
      {{4, 4, 1, 2, 2, 3, 0}, 3, 2},
      {{2, 2, 1, 2, 2, 3, 0}, 3, 2},
      {{0, 2, 0, 5, 100, 1048576, 2}, 64, 1},
      // The optimal parser's trees in a ring that wraps all the time.
      {{0, 0, 0, 3, 273, 300, 6}, 31, 9},
      {{1, 1, 0, 2, 8, 10, 9}, 5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lc " << c.p.lc << " lp " << c.p.lp << " pb " << c.p.pb
                                    << " dict " << c.p.dictSize << " chunks " << c.encChunk
                                    << "/" << c.decChunk);
    Bytes z = Encode(data, c.p, c.encChunk);
    ASSERT_FALSE(z.empty());
    if (c.p.lc + c.p.lp <= 4) {   // liblzma reads no more literal context than that
      Bytes theirs;
      EXPECT_TRUE(LiblzmaDecodeAlone(z, theirs));
      EXPECT_TRUE(theirs == data);
    }
    DecodeResult ours = Decode(z, c.decChunk);
    EXPECT_EQ(ours.state, LZMA_DEC_FINISHED);
    EXPECT_TRUE(ours.data == data);
  }
}

// Matches at every near distance and of every short length, and long ones:
// each period of 1 to 17 bytes repeated for lengths 2 to 9, around the word
// sizes and up to the longest, between random bytes, in a window that wraps.
// Encoded by our levels and by liblzma, decoded with whole and cut output.
TEST(CompressLzma, MatchesOfEveryNearDistanceAndLength) {
  Bytes data;
  corpus::Rng rng(21);
  auto next = [&rng] { return (uint8_t)(rng.Next() >> 56); };
  for (int round = 0; round < 3; round++)
    for (uint32_t period = 1; period <= 17; period++)
      for (uint32_t len : {2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 23, 40, 273, 600}) {
        for (int i = 0; i < 3; i++) data.push_back(next());
        const size_t start = data.size();
        for (uint32_t i = 0; i < period; i++) data.push_back(next());
        for (uint32_t i = 0; i < len; i++) data.push_back(data[start + i % period]);
      }
  Bytes theirsStream;
  {
    lzma_options_lzma opt;
    ASSERT_FALSE(lzma_lzma_preset(&opt, 6));
    opt.dict_size = 4096;
    lzma_stream s = LZMA_STREAM_INIT;
    ASSERT_EQ(lzma_alone_encoder(&s, &opt), LZMA_OK);
    theirsStream.assign(data.size() * 2 + 1024, 0);
    s.next_in = data.data();
    s.avail_in = data.size();
    s.next_out = theirsStream.data();
    s.avail_out = theirsStream.size();
    ASSERT_EQ(lzma_code(&s, LZMA_FINISH), LZMA_STREAM_END);
    theirsStream.resize(theirsStream.size() - s.avail_out);
    lzma_end(&s);
    // liblzma writes an unknown size and an end marker: the known size
    // stops the decoder before the marker.
    PutLE(theirsStream, 5, data.size(), 8);
  }
  struct Case {
    const char* name;
    Bytes stream;
  } cases[] = {
      {"greedy", Encode(data, {0, 0, 0, 2, 273, 4096, 0})},
      {"lazy", Encode(data, {0, 0, 0, 2, 273, 4096, 1})},
      {"priced", Encode(data, {0, 0, 0, 2, 273, 4096, 6})},
      {"liblzma", theirsStream},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.stream.empty()) << c.name;
    for (uint32_t chunk : {1u, 7u, 4093u, 65536u}) {
      SCOPED_TRACE(testing::Message() << c.name << ", output " << chunk << " at a time");
      DecodeResult ours = Decode(c.stream, chunk);
      EXPECT_EQ(ours.state, LZMA_DEC_FINISHED);
      EXPECT_TRUE(ours.data == data);
    }
  }
}

TEST(CompressLzma, XzAndPythonDecodeOurStreams) {
  std::string dir = TempDir();
  std::string list;
  for (const NamedCorpus& c : Corpus()) {
    WriteFile(dir + "/" + c.name, c.data);
    WriteFile(dir + "/" + c.name + ".lzma", Encode(c.data));
    EXPECT_EQ(Shell("xz --format=lzma -dc " + dir + "/" + c.name + ".lzma | cmp -s - " + dir + "/" +
                  c.name),
              0)
        << c.name;
    list += std::string(list.empty() ? "" : ",") + "'" + c.name + "'";
  }
  std::string py = "import lzma,sys\nd='" + dir + "'\nbad=0\nfor n in [" + list +
                   "]:\n"
                   "  z=open(d+'/'+n+'.lzma','rb').read()\n"
                   "  if lzma.decompress(z,format=lzma.FORMAT_ALONE)!=open(d+'/'+n,'rb').read():\n"
                   "    print('differs',n); bad=1\n"
                   "sys.exit(bad)\n";
  WriteFile(dir + "/check.py", Bytes(py.begin(), py.end()));
  EXPECT_EQ(Shell("/usr/bin/python3 " + dir + "/check.py"), 0);
  Shell("rm -rf " + dir);
}

// Streams with a known size and no end marker from another encoder decode
// identically and end exactly at the end of the stream.
TEST(CompressLzma, DecodesStreamsOfLzmaAlone) {
  std::string dir = TempDir();
  Bytes data = corpus::Mixed(700 * 1024, 11);
  WriteFile(dir + "/in", data);
  struct Case {
    const char* options;
    int state;
    int error;
  } cases[] = {
      {"-d16 -lc3 -lp0 -pb2", LZMA_DEC_FINISHED, 0},
      {"-d20 -lc0 -lp0 -pb0", LZMA_DEC_FINISHED, 0},
      {"-d12 -lc8 -lp4 -pb4", LZMA_DEC_FINISHED, 0},
      {"-d18 -lc4 -lp2 -pb1 -a0 -mfhc4", LZMA_DEC_FINISHED, 0},
      {"-d21", LZMA_DEC_FAILED, -103},   // 2 MiB dictionary: beyond what we keep
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_EQ(Shell(std::string("lzma_alone e ") + dir + "/in " + dir + "/out " + c.options +
                  " >/dev/null 2>&1"),
              0);
    Bytes z = ReadFile(dir + "/out");
    DecodeResult r = Decode(z);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.error, c.error);
    if (c.state == LZMA_DEC_FINISHED) {
      EXPECT_TRUE(r.data == data);
      EXPECT_EQ(r.unread, 0u);
    }
  }
  Shell("rm -rf " + dir);
}

// Python's raw LZMA1 encoder under a header we write: the known size stops
// the decoder before the end marker that encoder always appends.
TEST(CompressLzma, DecodesPythonRawLzma1WithWrittenHeader) {
  std::string dir = TempDir();
  Bytes data = corpus::Firmware(300 * 1024, 12);
  WriteFile(dir + "/in", data);
  std::string py =
      "import lzma,struct\nd='" + dir +
      "'\nraw=open(d+'/in','rb').read()\n"
      "f=[{'id':lzma.FILTER_LZMA1,'dict_size':1<<18,'lc':3,'lp':1,'pb':2}]\n"
      "z=lzma.compress(raw,format=lzma.FORMAT_RAW,filters=f)\n"
      "hdr=struct.pack('<BIQ',3+9*(1+5*2),1<<18,len(raw))\n"
      "open(d+'/out','wb').write(hdr+z)\n";
  WriteFile(dir + "/mk.py", Bytes(py.begin(), py.end()));
  ASSERT_EQ(Shell("/usr/bin/python3 " + dir + "/mk.py"), 0);
  DecodeResult r = Decode(ReadFile(dir + "/out"));
  EXPECT_EQ(r.state, LZMA_DEC_FINISHED);
  EXPECT_TRUE(r.data == data);
  EXPECT_GT(r.unread, 0u) << "the end marker stays unread";
  Shell("rm -rf " + dir);
}

// xz writes .lzma files with an unknown size and an end marker.
TEST(CompressLzma, RefusesXzLzmaFiles) {
  std::string dir = TempDir();
  WriteFile(dir + "/in", corpus::Text(50 * 1024, 13));
  struct Case {
    const char* options;
    int error;
  } cases[] = {
      {"--lzma1=dict=64KiB", -102},   // decodes up to the end marker, which is refused
      {"", -103},                     // default 8 MiB dictionary
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_EQ(Shell(std::string("xz --format=lzma -c ") + c.options + " " + dir + "/in > " + dir +
                  "/out"),
              0);
    DecodeResult r = Decode(ReadFile(dir + "/out"));
    EXPECT_EQ(r.state, LZMA_DEC_FAILED);
    EXPECT_EQ(r.error, c.error);
  }
  Shell("rm -rf " + dir);
}

TEST(CompressLzma, RefusesBadHeadersAndStreams) {
  Bytes data = corpus::Text(20000, 14);
  Bytes good = Encode(data);
  ASSERT_EQ(Decode(good).state, LZMA_DEC_FINISHED);
  struct Case {
    const char* name;
    size_t at;       // byte to change, or the length to cut to when cut is set
    uint8_t value;
    bool cut;
    int error;
  } cases[] = {
      {"properties 225", 0, 225, false, -103},
      {"properties 255", 0, 255, false, -103},
      {"dictionary above 1 MiB", 3, 0x10, false, -103},
      {"dictionary 4 GiB - 1", 4, 0xFF, false, -103},
      {"first range byte not 0", 13, 1, false, -102},
      {"code equal to range", 14, 0xFF, false, -102},
      {"17 bytes in all", 17, 0, true, -102},
      {"header only", 13, 0, true, -102},
      {"cut in the middle", 5000, 0, true, -102},
      {"cut one byte short", good.size() - 1, 0, true, -102},
      {"size field 4 GiB larger", 9, 1, false, -102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes z = good;
    if (c.cut) {
      z.resize(c.at);
    } else if (c.at == 14) {
      for (int i = 14; i < 18; i++) z[i] = 0xFF;
    } else {
      z[c.at] = c.value;
    }
    DecodeResult r = Decode(z);
    EXPECT_EQ(r.state, LZMA_DEC_FAILED);
    EXPECT_EQ(r.error, c.error);
  }
}

// A stream cut short: everything decoded before the cut is handed out, and
// nothing decoded from past it. liblzma, fed the same cut stream, yields as
// much as the input it had allows; ours is the same data, apart from it by
// no more than the symbol that needed the missing bytes.
TEST(CompressLzma, CutStreamYieldsWhatCameBeforeTheCut) {
  Bytes data = corpus::Mixed(200 * 1024, 16);
  Bytes z = Encode(data, {0, 0, 0, 3, 273, 4096, 5});
  for (size_t cut : {size_t(40), size_t(1000), z.size() / 3, z.size() / 2 + 7, z.size() - 2}) {
    SCOPED_TRACE(cut);
    Bytes part(z.begin(), z.begin() + cut);
    DecodeResult ours = Decode(part, 777);
    EXPECT_EQ(ours.state, LZMA_DEC_FAILED);
    EXPECT_EQ(ours.error, -102);
    ASSERT_LE(ours.data.size(), data.size());
    EXPECT_TRUE(std::equal(ours.data.begin(), ours.data.end(), data.begin())) << "bytes from nothing";
    Bytes theirs;
    EXPECT_FALSE(LiblzmaDecodeAlone(part, theirs));
    EXPECT_LE(ours.data.size(), theirs.size() + LZMA_MATCH_MAX) << "liblzma " << theirs.size();
    EXPECT_GE(ours.data.size() + LZMA_MATCH_MAX, theirs.size()) << "ours " << ours.data.size();
  }
}

// A size that ends inside a match: the match is longer than what is left.
TEST(CompressLzma, RefusesMatchBeyondTheSize) {
  Bytes data(5000, 'A');
  Bytes z = Encode(data);
  PutLE(z, 5, 100, 8);   // one literal, then a 273-byte match
  DecodeResult r = Decode(z);
  EXPECT_EQ(r.state, LZMA_DEC_FAILED);
  EXPECT_EQ(r.error, -102);
  EXPECT_EQ(r.data.size(), 1u);
}

TEST(CompressLzma, DecoderStopsAtTheHeaderSize) {
  Bytes data = corpus::Random(3000, 15);
  Bytes z = Encode(data);
  PutLE(z, 5, 1000, 8);   // random data: all literals, so 1000 ends on a symbol
  DecodeResult r = Decode(z);
  EXPECT_EQ(r.state, LZMA_DEC_FINISHED);
  EXPECT_TRUE(r.data == Bytes(data.begin(), data.begin() + 1000));
}

namespace {

struct Sym {
  uint32_t kind, value, length;
  bool operator==(const Sym& o) const {
    return kind == o.kind && value == o.value && length == o.length;
  }
};

// The symbols the encoder codes, watched by feeding one byte per call.
std::vector<Sym> Symbols(const Bytes& in, const LZMA_ENC_PARAMS& params = kStreamParams) {
  LZMA_ENCODER* e = Encoder();
  EXPECT_EQ(LZMA_EncoderInit(e, &params), 0);
  std::vector<Sym> out;
  Bytes buf(4096);
  uint64_t total = 0;
  auto watch = [&] {
    if (e->total != total) {
      out.push_back({e->symbol.kind, e->symbol.value, e->symbol.length});
      total = e->total;
    }
  };
  for (size_t i = 0; i < in.size(); i++) {
    LZMA_STREAM s = {1, &in[i], (uint32_t)buf.size(), buf.data()};
    EXPECT_EQ(LZMA_Encode(e, &s, 0), 0);
    watch();
  }
  for (int r = 0; r != 1;) {
    LZMA_STREAM s = {0, nullptr, 1, buf.data()};   // one byte at a time: one symbol per call
    r = LZMA_Encode(e, &s, 1);
    watch();
  }
  return out;
}

}  // namespace

// Positions passed after the input ended are not entered into the chains,
// so the last, shorter match reaches back to the last position entered.
TEST(CompressLzma, RunBecomesOneLiteralThenLongestMatches) {
  Bytes data(1000, 0x5A);
  std::vector<Sym> expected = {{1, 0x5A, 1}, {2, 1, 273}, {2, 1, 273}, {2, 1, 273}, {2, 95, 180}};
  EXPECT_EQ(Symbols(data), expected);
}

// With the stream defaults a three-byte repeat counts only up to 511 bytes
// back, a longer one up to 750; beyond that the ring no longer holds it.
TEST(CompressLzma, MatchDistancesFollowTheDefaults) {
  struct Case {
    uint32_t distance;
    uint32_t length;
    bool match;
  } cases[] = {
      {511, 3, true}, {512, 3, false}, {750, 3, false}, {512, 4, true},
      {750, 4, true}, {751, 4, false}, {900, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " bytes " << c.distance << " back");
    corpus::Rng r(c.distance * 10 + c.length);
    Bytes data;
    auto filler = [&](size_t n) {
      for (size_t i = 0; i < n; i++) data.push_back((uint8_t)r.Below(0x80));
    };
    filler(100);
    size_t first = data.size();
    for (uint32_t i = 0; i < c.length; i++) data.push_back((uint8_t)(0xC0 + i));
    data.push_back(0x80);
    filler(c.distance - c.length - 1);
    size_t second = data.size();
    ASSERT_EQ(second - first, c.distance);
    for (uint32_t i = 0; i < c.length; i++) data.push_back((uint8_t)(0xC0 + i));
    data.push_back(0x81);
    filler(400);
    std::vector<Sym> syms = Symbols(data);
    // Walk to the symbol that starts at the second copy.
    size_t pos = 0;
    const Sym* at = nullptr;
    for (const Sym& s : syms) {
      if (pos == second) {
        at = &s;
        break;
      }
      pos += s.kind == LZMA_SYM_LITERAL ? 1 : s.length;
    }
    ASSERT_NE(at, nullptr);
    if (c.match)
      EXPECT_EQ(*at, (Sym{2, c.distance, c.length}));
    else
      EXPECT_EQ(at->kind, 1u);
  }
}

// An encoder touches nothing of its record past the span it reports (the
// streams choose its pages by it): each record here is mapped with an
// inaccessible page right after its span, so a stray access faults.
TEST(CompressLzma, EncoderStaysWithinItsSpan) {
  const LZMA_ENC_PARAMS cases[] = {
      kStreamParams,
      {3, 1, 2, 3, 273, 4096, 1},
      {0, 0, 0, 3, 273, 65536, 6},
      {2, 0, 0, 2, 8, 300, 9},
  };
  Bytes data = corpus::Mixed(192 * 1024, 4);
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  for (const LZMA_ENC_PARAMS& p : cases) {
    SCOPED_TRACE(testing::Message() << "dict " << p.dictSize << " level " << p.level);
    size_t span = LZMA_EncoderSpan(&p);
    ASSERT_GT(span, 0u);
    ASSERT_LE(span, sizeof(LZMA_ENCODER));
    size_t mapped = (span + page - 1) / page * page;
    void* m = mmap(nullptr, mapped + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(m) + mapped, page, PROT_NONE), 0);
    Bytes z = Encode(data, p, 4096, static_cast<LZMA_ENCODER*>(m));
    munmap(m, mapped + page);
    DecodeResult ours = Decode(z, 64);
    EXPECT_EQ(ours.state, LZMA_DEC_FINISHED);
    EXPECT_TRUE(ours.data == data);
  }
  // The streams' encoder stays below one huge page, so it is not given one.
  EXPECT_LT(LZMA_EncoderSpan(&kStreamParams), size_t(2) << 20);
  LZMA_ENC_PARAMS bad = kStreamParams;
  bad.maxMatch = bad.dictSize;
  EXPECT_EQ(LZMA_EncoderSpan(&bad), 0u);
}

// Above level 0 the parser also codes rep matches and short reps: lazily
// (waiting a byte for a better match) up to level 4, by weighing prices from
// level 5. Records whose fields repeat at a few distances show it: every
// level compresses them smaller than the greedy one at the same dictionary,
// and liblzma decodes what it made.
TEST(CompressLzma, ParsingLevelsUseRecentDistancesAndStayDecodable) {
  corpus::Rng r(5);
  Bytes data = corpus::Firmware(128 * 1024, 3);
  for (int i = 0; i < 6000; i++) {   // records: id, a fixed tag, a counter, a few random bytes
    uint32_t id = r.Below(50);
    for (int k = 0; k < 4; k++) data.push_back((uint8_t)(id * 37 + k));
    data.insert(data.end(), {'R', 'E', 'C', ':'});
    data.push_back((uint8_t)i);
    for (uint32_t k = r.Below(4); k > 0; k--) data.push_back((uint8_t)r.Below(256));
  }
  for (uint32_t dict : {4096u, 1u << 20}) {
    size_t greedy = Encode(data, {0, 0, 0, 3, 273, dict, 0}).size();
    for (uint32_t level : {1u, 4u, 5u, 9u}) {
      SCOPED_TRACE(testing::Message() << "dict " << dict << " level " << level);
      LZMA_ENC_PARAMS p = {0, 0, 0, 3, 273, dict, level};
      Bytes z = Encode(data, p, 13);
      EXPECT_LT(z.size(), greedy);
      Bytes theirs;
      EXPECT_TRUE(LiblzmaDecodeAlone(z, theirs));
      EXPECT_TRUE(theirs == data);
      DecodeResult ours = Decode(z, 7);
      EXPECT_EQ(ours.state, LZMA_DEC_FINISHED);
      EXPECT_TRUE(ours.data == data);
    }
  }
  Bytes head(data.end() - 20000, data.end());
  for (uint32_t level : {1u, 5u}) {
    size_t reps = 0;
    for (const Sym& s : Symbols(head, {0, 0, 0, 3, 273, 4096, level})) reps += s.kind == LZMA_SYM_REP;
    EXPECT_GT(reps, 20u) << "level " << level;
  }
}
