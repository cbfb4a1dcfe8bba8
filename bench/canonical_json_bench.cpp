// Canonical JSON throughput: reading a ~1 MB JSON document and writing its
// RFC 8785 form, the work of jcs_canonicalize and of every payload hash.
// The baseline is Python's json.loads + json.dumps(sort_keys=True,
// separators=(",", ":")) on the same document, measured by
// bench/canonical_json_baseline.py, which runs this program first.
//
// The document is generated here from a fixed seed and written to the path
// given as the first argument (default /tmp/kestrune_canonical_bench.json),
// so both sides read the same bytes.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/core/canonical_json.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_write.hpp"

namespace {

using namespace kestrune;

constexpr std::size_t kTargetBytes = 1 << 20;
constexpr double kSecondsPerMeasurement = 2.0;
constexpr std::uint64_t kSeed = 0x9E3779B97F4A7C15ull;
constexpr const char* kDefaultPath = "/tmp/kestrune_canonical_bench.json";

class XorShift {
 public:
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }

 private:
  std::uint64_t state_ = kSeed;
};

// Words that mix ASCII, escapes and non-ASCII text, as event payloads do.
const char* const kWords[] = {"order",  "line",      "caf\xc3\xa9", "\xe2\x82\xac" "12",
                              "quote\"", "tab\there", "sku-1042",     "\xf0\x9f\x98\x80",
                              "back\\slash", "n\xc3\xbc" "rnberg", "warehouse", "x"};
const char* const kKeys[] = {"id", "sku", "quantity", "price", "status", "note", "tags", "meta",
                             "created_at", "\xc3\xa9t\xc3\xa9", "amount", "currency", "Zone", "a", "b"};

json::Value make_record(XorShift& rng, int depth) {
  json::Value rec = json::Value::object();
  const std::size_t members = 4 + rng.below(6);
  for (std::size_t m = 0; m < members; ++m) {
    std::string key = kKeys[rng.below(std::size(kKeys))];
    key += std::to_string(m);
    json::Value v;
    switch (rng.below(depth < 3 ? 8 : 6)) {
      case 0: v = json::Value::from_u64(rng.below(1'000'000)); break;
      case 1: v = json::Value::from_i64(-static_cast<std::int64_t>(rng.below(100'000))); break;
      case 2: v = json::Value::from_f64(static_cast<double>(rng.below(10'000'000)) / 100.0); break;
      case 3: {
        std::string s;
        for (std::size_t w = 0, n = 1 + rng.below(5); w < n; ++w) {
          if (w) s += ' ';
          s += kWords[rng.below(std::size(kWords))];
        }
        v = json::Value(std::move(s));
        break;
      }
      case 4: v = json::Value(rng.below(2) == 0); break;
      case 5: v = json::Value(); break;
      case 6: {
        v = json::Value::array();
        for (std::size_t k = 0, n = rng.below(4); k < n; ++k) v.push_back(make_record(rng, depth + 1));
        break;
      }
      default: v = make_record(rng, depth + 1);
    }
    rec.add(std::move(key), std::move(v));
  }
  return rec;
}

// Pretty enough to carry blanks and line breaks the reader must skip.
std::string make_document() {
  XorShift rng;
  json::Value doc = json::Value::array();
  std::string text;
  while (text.size() < kTargetBytes) {
    doc.push_back(make_record(rng, 0));
    if (doc.as_array().size() % 64 == 0) text = json::to_compact(doc);
  }
  text = json::to_compact(doc);
  std::string spaced;
  spaced.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    spaced.push_back(c);
    if (c == ',') spaced += "\n ";
  }
  return spaced;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : kDefaultPath;
  const std::string doc = make_document();
  {
    std::ofstream out(path, std::ios::binary);
    out << doc;
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }

  // Warm up and check the work is real.
  std::size_t canonical_size = 0;
  {
    auto v = json::parse(doc);
    if (!v.ok()) {
      std::fprintf(stderr, "bench document does not parse: %s\n", v.error().message().c_str());
      return 1;
    }
    auto bytes = json::jcs_canonical_bytes(*v);
    if (!bytes.ok()) {
      std::fprintf(stderr, "canonicalisation failed: %s\n", bytes.error().message().c_str());
      return 1;
    }
    canonical_size = bytes->size();
  }

  using Clock = std::chrono::steady_clock;
  std::size_t runs = 0;
  std::size_t checksum = 0;
  const auto start = Clock::now();
  double elapsed = 0;
  do {
    auto v = json::parse(doc);
    auto bytes = json::jcs_canonical_bytes(*v);
    checksum += bytes->size();
    ++runs;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < kSecondsPerMeasurement);

  const double docs_per_sec = static_cast<double>(runs) / elapsed;
  std::printf("document: %s (%zu bytes, canonical %zu bytes)\n", path.c_str(), doc.size(), canonical_size);
  std::printf("canonical_json parse+write: %.1f docs/sec (%.1f MB/s)\n", docs_per_sec,
              docs_per_sec * static_cast<double>(doc.size()) / 1e6);
  if (checksum != canonical_size * runs) {
    std::fprintf(stderr, "unstable output\n");
    return 1;
  }
  return 0;
}
