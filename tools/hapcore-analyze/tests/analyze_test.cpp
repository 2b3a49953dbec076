#include "tools/hapcore-analyze/analyze.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tools/hapcore-analyze/wav_reader.h"

namespace velmora::analyze {
namespace {

void Put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

struct Format {
  unsigned tag = 1, channels = 1, bits = 16;
  uint32_t rate = 44100;
};

std::string Fmt(const Format& f) {
  std::string s = "fmt ";
  Put32(s, 16);
  Put16(s, f.tag);
  Put16(s, f.channels);
  Put32(s, f.rate);
  Put32(s, f.rate * f.channels * f.bits / 8);
  Put16(s, f.channels * f.bits / 8);
  Put16(s, f.bits);
  return s;
}

std::string Data(const std::vector<int16_t>& samples) {
  std::string s = "data";
  Put32(s, static_cast<uint32_t>(samples.size() * 2));
  for (int16_t v : samples) Put16(s, static_cast<uint16_t>(v));
  return s;
}

std::string Riff(const std::string& body) {
  std::string s = "RIFF";
  Put32(s, static_cast<uint32_t>(4 + body.size()));
  return s + "WAVE" + body;
}

// 0.2 s of silence, 0.6 s of a 1 kHz tone, 0.8 s of silence, and 700
// samples that never fill a chunk.
std::vector<int16_t> Fixture() {
  std::vector<int16_t> s(70560 + 700, 0);
  for (size_t i = 8820; i < 8820 + 26460; ++i)
    s[i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * 1000.0 * i / 44100.0)));
  return s;
}

std::string TempPath(const char* name) {
  return ::testing::TempDir() + "/hapcore_analyze_" + std::to_string(getpid()) + "_" + name;
}

std::string WriteFile(const char* name, const std::string& bytes) {
  const std::string p = TempPath(name);
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

struct RunResult {
  int code;
  std::string out, err;
};

std::string Slurp(std::FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

RunResult RunTool(std::vector<std::string> args) {
  args.insert(args.begin(), "hapcore-analyze");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int code = Main(static_cast<int>(argv.size()), argv.data(), out, err);
  RunResult r{code, Slurp(out), Slurp(err)};
  std::fclose(out);
  std::fclose(err);
  return r;
}

struct Row {
  long call;
  int live;
  double level;
  int strength;
  std::string outcome;
  std::string text;
};

std::vector<Row> Rows(const std::string& csv) {
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "call,live,level,strength,outcome");
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    Row r;
    char outcome[16] = {};
    EXPECT_EQ(std::sscanf(line.c_str(), "%ld,%d,%lf,%d,%15s", &r.call, &r.live, &r.level,
                          &r.strength, outcome),
              5)
        << line;
    r.outcome = outcome;
    r.text = line;
    rows.push_back(r);
  }
  return rows;
}

long FirstNonZero(const std::vector<Row>& rows) {
  for (const Row& r : rows)
    if (r.strength > 0) return r.call;
  return -1;
}

const std::regex kRowShape(R"(\d+,[01],\d+\.\d{6},\d+,(sent|dropped|skipped))");

TEST(HapcoreAnalyze, ToneBecomesStrengthsOnTheVirtualClock) {
  const std::string wav = WriteFile("tone.wav", Riff(Fmt({}) + Data(Fixture())));
  const RunResult r = RunTool({wav});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<Row> rows = Rows(r.out);
  // 48 whole chunks of 1470 (the last 700 samples are not fed), 13 blocks each.
  ASSERT_EQ(rows.size(), static_cast<size_t>(48 * 13 / 8));
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].call, static_cast<long>(i));
    EXPECT_EQ(rows[i].live, 1);
    EXPECT_TRUE(std::regex_match(rows[i].text, kRowShape)) << rows[i].text;
  }
  // Silence first: six skipped zero ticks, the seventh sends strength 0.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rows[i].outcome, "skipped") << i;
  EXPECT_EQ(rows[6].text, "6,1,0.000000,0,sent");

  // The tone: strengths at stage 5 (factor 0.6), two ticks in one chunk
  // come 2 ms apart on the clock, so the second one is dropped.
  int sent = 0, dropped = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& x = rows[i];
    if (x.level == 0.0) continue;
    EXPECT_EQ(x.strength, std::min(100, static_cast<int>(x.level * 100.0 * 0.6 + 1e-9)))
        << x.text;
    if (x.outcome == "sent") ++sent;
    if (x.outcome == "dropped") {
      ++dropped;
      EXPECT_EQ(rows[i - 1].outcome, "sent") << x.text;
    }
  }
  EXPECT_GE(sent, 15);
  EXPECT_GE(dropped, 8);
  // The tone starts 0.2 s in: the first non-zero strength follows it.
  const long first = FirstNonZero(rows);
  EXPECT_GE(first, 9);
  EXPECT_LE(first, 14);
  // After the tone the mouse comes to rest.
  EXPECT_EQ(rows.back().level, 0.0);

  // The delay holds everything back by delay/10 ticks.
  const RunResult d = RunTool({"--delay", "50", wav});
  ASSERT_EQ(d.code, 0);
  EXPECT_EQ(FirstNonZero(Rows(d.out)), first + 5);
  // Without the driver path's two lag ticks everything comes two ticks sooner.
  const RunResult l0 = RunTool({"--lag", "0", wav});
  ASSERT_EQ(l0.code, 0) << l0.err;
  EXPECT_EQ(FirstNonZero(Rows(l0.out)), first - 2);
  // Stage 9 sends the full level (factor 1.0 instead of 0.6).
  int max5 = 0;
  for (const Row& x : rows) max5 = std::max(max5, x.strength);
  const RunResult s9 = RunTool({"--stage", "9", "--chunk", "2940", wav});
  ASSERT_EQ(s9.code, 0);
  const std::vector<Row> r9 = Rows(s9.out);
  EXPECT_EQ(r9.size(), static_cast<size_t>(24 * 26 / 8));
  int max9 = 0;
  for (const Row& x : r9) max9 = std::max(max9, x.strength);
  EXPECT_NEAR(max9, max5 / 0.6, 3.0);
}

// After long digital silence the analysis skips all-zero chunks; a click
// that starts anywhere in the first chunk that is not all zero must still
// make the mouse vibrate, and soon, whatever the offset (the whole chain:
// analysis, Vibrate's zero run, the link's 20 ms rule on the virtual clock).
TEST(HapcoreAnalyze, ClickAfterSilenceVibratesAtEveryOffsetInItsChunk) {
  constexpr size_t kChunk = 1470;
  // 25 ms: longer than a tick, so its loudness always reaches a tick's
  // output, and short enough to lie wholly in the chunk at many offsets.
  constexpr size_t kClick = 1102;
  constexpr size_t kSilentChunks = 90;  // 3 s, silent after about 1.25 s
  std::vector<size_t> offsets = {0, 1, 2, 3, 4, 5, 6, 109, 110, 111, 879, 880, 1029, 1030, 1429, 1430, 1469};
  for (size_t k = 13; k < kChunk; k += 37) offsets.push_back(k);
  for (const size_t at : offsets) {
    SCOPED_TRACE(::testing::Message() << "click at " << at);
    // 0.5 s of sound, so the mouse has vibrated and come to rest before.
    std::vector<int16_t> s(15 * kChunk, 0);
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * 300.0 * i / 44100.0)));
    s.resize(s.size() + kSilentChunks * kChunk, 0);
    const size_t start = s.size() + at;
    s.resize(s.size() + 4 * kChunk, 0);
    for (size_t i = 0; i < kClick; ++i)
      s[start + i] = static_cast<int16_t>(std::lround(20000 * std::sin(2 * M_PI * 1000.0 * i / 44100.0)));

    Options o;
    std::FILE* out = std::tmpfile();
    Analyze(o, reinterpret_cast<const uint8_t*>(s.data()), s.size(), out);
    const std::vector<Row> rows = Rows(Slurp(out));
    std::fclose(out);
    // The silence ended in one stop report; the click is what follows it.
    size_t stop = rows.size();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].live == 0) stop = i;
    ASSERT_LT(stop, rows.size());
    long hit = -1;
    for (size_t i = stop + 1; i < rows.size() && hit < 0; ++i)
      if (rows[i].strength > 0 && rows[i].outcome == "sent") hit = static_cast<long>(i - stop - 1);
    ASSERT_GE(hit, 0) << "the click never vibrated";
    // Ticks counted from the first one after the silence: the click's own
    // tick plus the two of the delay line, plus one for a report dropped by
    // the 20 ms rule.
    EXPECT_LE(hit, static_cast<long>((at + kClick) / 880) + 3);
  }
}

TEST(HapcoreAnalyze, BadInputExitsWithCodeTwoAndOneLine) {
  const std::string good = Fmt({}) + Data(std::vector<int16_t>(4000, 0));
  const std::string shortFmt = "fmt " + std::string("\x10\x00\x00\x00\x01\x00", 6);
  Format stereo;
  stereo.channels = 2;
  Format eight;
  eight.bits = 8;
  Format rate48;
  rate48.rate = 48000;
  Format ieee;
  ieee.tag = 3;
  const struct {
    const char* name;
    std::string bytes;  // empty name: the file is not created
  } files[] = {
      {"empty", ""},
      {"text", "hello, this is not a wave file at all"},
      {"riff only", "RIFF"},
      {"rifx", "RIFX" + good.substr(0, 4) + "WAVE" + good},
      {"truncated fmt", Riff(shortFmt)},
      {"stereo", Riff(Fmt(stereo) + Data({0, 0}))},
      {"8-bit", Riff(Fmt(eight) + Data({0, 0}))},
      {"48 kHz", Riff(Fmt(rate48) + Data({0, 0}))},
      {"float", Riff(Fmt(ieee) + Data({0, 0}))},
      {"no data", Riff(Fmt({}))},
      {"data first", Riff(Data({0, 0}) + Fmt({}))},
      {"chunk past end", Riff(Fmt({}) + "LIST" + std::string("\xff\xff\x00\x00", 4))},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const RunResult r = RunTool({WriteFile("bad.wav", f.bytes)});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
  const std::string ok = WriteFile("ok.wav", Riff(Fmt({}) + Data({1, 2, 3})));
  const std::vector<std::vector<std::string>> argLists = {
      {TempPath("missing.wav")}, {}, {"--chunk", "0", ok}, {"--chunk", "12x", ok},
      {"--mode", ok}, {"--speed", "2", ok}, {ok, ok}, {"--delay", "99999999999", ok},
      {"--lag", "3", ok}, {"--lag", "-1", ok}};
  for (const auto& args : argLists) {
    const RunResult r = RunTool(args);
    EXPECT_EQ(r.code, 2) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

TEST(HapcoreAnalyze, SkipsOtherChunksAndToleratesAShortDataChunk) {
  std::string body = Fmt({});
  body += "LIST";
  Put32(body, 3);
  body += std::string("abc\0", 4);  // odd length: one pad byte
  body += Data(std::vector<int16_t>(1470 * 2, 0));
  std::string bytes = Riff(body);
  WavData w;
  std::string error;
  ASSERT_TRUE(ParseWav(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), w, error))
      << error;
  EXPECT_EQ(w.sampleCount, 2940u);
  bytes.resize(bytes.size() - 1001);  // cut inside the samples
  ASSERT_TRUE(ParseWav(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), w, error));
  EXPECT_EQ(w.sampleCount, 2940u - 501);
}

// The installed program behaves as Main does.
TEST(HapcoreAnalyze, ProgramExitCodes) {
  const std::string ok = WriteFile("prog.wav", Riff(Fmt({}) + Data(std::vector<int16_t>(3000, 0))));
  const std::string cmd = std::string(HAPCORE_ANALYZE_EXE) + " --chunk 1470 " + ok + " 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  EXPECT_EQ(WEXITSTATUS(pclose(p)), 0);
  // Two whole chunks, 26 blocks, three ticks of silence.
  EXPECT_EQ(out, "call,live,level,strength,outcome\n0,1,0.000000,0,skipped\n"
                 "1,1,0.000000,0,skipped\n2,1,0.000000,0,skipped\n");
  const int rc = std::system((std::string(HAPCORE_ANALYZE_EXE) + " /nonexistent.wav 2>/dev/null").c_str());
  EXPECT_EQ(WEXITSTATUS(rc), 2);
}

// Inputs the program cannot read and an output it cannot write: one line on
// standard error and exit code 2, never an abort or a silent failure.
TEST(HapcoreAnalyze, UnreadableInputAndFullOutputGiveOneLine) {
  const std::string tone = WriteFile("full.wav", Riff(Fmt({}) + Data(Fixture())));
  const struct {
    const char* name;
    std::string args;
    const char* says;
  } cases[] = {
      {"a directory", ::testing::TempDir(), "cannot read"},
      {"a read error", "/proc/self/mem", "cannot read"},
      {"an endless file", "/dev/zero", "not a RIFF WAVE file"},
      {"a full output", tone + " >/dev/full", "cannot write the output"},
  };
  const std::string errPath = TempPath("stderr.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int rc =
        std::system((std::string(HAPCORE_ANALYZE_EXE) + " " + c.args + " 2>" + errPath).c_str());
    ASSERT_TRUE(WIFEXITED(rc)) << "ended by signal " << WTERMSIG(rc);
    EXPECT_EQ(WEXITSTATUS(rc), 2);
    std::ifstream in(errPath);
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_EQ(err.rfind("hapcore-analyze: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
}

// Hands a file image out in pieces of a given size and may fail at a byte.
class PieceSource : public ByteSource {
 public:
  PieceSource(const std::string& bytes, size_t piece, size_t failAt = SIZE_MAX)
      : bytes_(bytes), piece_(piece), failAt_(failAt) {}
  bool Read(uint8_t* dst, size_t n, size_t& got, std::string& error) override {
    got = 0;
    if (pos_ >= failAt_) {
      error = "Input/output error";
      return false;
    }
    got = std::min({n, piece_, bytes_.size() - pos_, failAt_ - pos_});
    std::memcpy(dst, bytes_.data() + pos_, got);
    pos_ += got;
    return true;
  }

 private:
  const std::string& bytes_;
  size_t piece_, failAt_, pos_ = 0;
};

RunResult RunSource(ByteSource& source, long chunk) {
  Options o;
  o.file = "piece.wav";
  o.chunk = chunk;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int code = Run(o, source, out, err);
  RunResult r{code, Slurp(out), Slurp(err)};
  std::fclose(out);
  std::fclose(err);
  return r;
}

// However the file arrives (byte by byte, in odd pieces, in large reads,
// with a chunk larger than a read block), the rows are those of the whole
// file; a read error inside the samples ends the run with one line.
TEST(HapcoreAnalyze, ReadsTheFileAsAStream) {
  std::string body = Fmt({});
  body += "LIST";
  Put32(body, 5);
  body += std::string("abcde\0", 6);
  const std::string bytes = Riff(body + Data(Fixture()));
  const RunResult whole = RunTool({WriteFile("stream.wav", bytes)});
  ASSERT_EQ(whole.code, 0) << whole.err;
  const RunResult wholeBig = RunTool({"--chunk", "40000", WriteFile("stream.wav", bytes)});
  ASSERT_EQ(wholeBig.code, 0) << wholeBig.err;
  for (size_t piece : {size_t(1), size_t(7), size_t(4093), size_t(1) << 20}) {
    SCOPED_TRACE(piece);
    PieceSource source(bytes, piece);
    const RunResult r = RunSource(source, 1470);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, whole.out);
    PieceSource again(bytes, piece);
    EXPECT_EQ(RunSource(again, 40000).out, wholeBig.out);
  }
  PieceSource failing(bytes, 4096, bytes.size() / 2);
  const RunResult r = RunSource(failing, 1470);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "hapcore-analyze: cannot read piece.wav: Input/output error\n");
}

// A header followed by zeros for ever (a pipe fed from /dev/zero): an endless
// run of empty chunks that must still end at the reading limit.
class HeaderThenZeros : public ByteSource {
 public:
  HeaderThenZeros() : header_(Riff(Fmt({}))) {}
  bool Read(uint8_t* dst, size_t n, size_t& got, std::string&) override {
    std::memset(dst, 0, n);
    got = n;
    if (pos_ < header_.size()) {
      got = std::min(n, header_.size() - pos_);
      std::memcpy(dst, header_.data() + pos_, got);
    }
    pos_ += got;
    return true;
  }

 private:
  std::string header_;
  size_t pos_ = 0;
};

TEST(HapcoreAnalyze, EndlessEmptyChunksEndAtTheLimit) {
  HeaderThenZeros source;
  const RunResult r = RunSource(source, 1470);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "hapcore-analyze: piece.wav: more than 64 MiB of other chunks before the samples\n");
}

// Bytes the allocator holds now (small blocks and mapped large ones).
size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// A recording of silence of any length, made up as it is read; it notes the
// most heap in use while the analyzer reads it.
class LongSilence : public ByteSource {
 public:
  explicit LongSilence(uint32_t dataBytes) : header_(Riff(Fmt({})) + "data") {
    Put32(header_, dataBytes);
    left_ = header_.size() + dataBytes;
  }
  bool Read(uint8_t* dst, size_t n, size_t& got, std::string&) override {
    peak_ = std::max(peak_, HeapInUse());
    got = std::min<uint64_t>(n, left_);
    std::memset(dst, 0, got);
    if (pos_ < header_.size()) {
      got = std::min(got, header_.size() - pos_);
      std::memcpy(dst, header_.data() + pos_, got);
    }
    pos_ += got;
    left_ -= got;
    return true;
  }
  size_t peak_ = 0;

 private:
  std::string header_;
  uint64_t left_ = 0;
  size_t pos_ = 0;
};

TEST(HapcoreAnalyze, MemoryDoesNotGrowWithTheFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators do not report to mallinfo2";
#endif
  for (uint32_t bytes : {16u << 20, 256u << 20}) {
    SCOPED_TRACE(bytes);
    const size_t before = HeapInUse();
    LongSilence source(bytes);
    const RunResult r = RunSource(source, 1470);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_LT(source.peak_ - std::min(before, source.peak_), size_t(4) << 20);
  }
}

}  // namespace
}  // namespace velmora::analyze
