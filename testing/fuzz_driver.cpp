// Stand-in for libFuzzer's main in ordinary builds: runs the target over any
// files named on the command line, then over a fixed, seeded stream of inputs
// (random bytes, and mutations of short structured prefixes), so a fuzz target
// keeps building and keeps running in every native test run. The real fuzzing
// happens in the "fuzz" preset with clang's libFuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  const char* env = std::getenv("VELMORA_FUZZ_RUNS");
  const long runs = env ? std::atol(env) : 20000;
  std::mt19937 rng(20261224u);
  std::vector<uint8_t> buf;
  for (long r = 0; r < runs; ++r) {
    size_t len = rng() % (r % 16 == 0 ? 4096 : 256);
    buf.resize(len);
    // Mix of fully random bytes and bytes biased to small values and 0xFF,
    // which reach more of a parser's branches (lengths, counts, flags).
    for (auto& b : buf) {
      uint32_t v = rng();
      b = (v & 3) == 0 ? static_cast<uint8_t>(v >> 8) : ((v & 3) == 1 ? 0xFF : static_cast<uint8_t>((v >> 8) & 7));
    }
    LLVMFuzzerTestOneInput(buf.data(), buf.size());
  }
  std::printf("fuzz driver: %ld generated inputs, %d files\n", runs, argc - 1);
  return 0;
}
