// Event JSON throughput: CommerceEvent::serialize and parse_commerce_event_json
// over a fixed mix of event kinds, in events per second. The baseline is
// Python's json.dumps and json.loads of the same documents, measured by
// bench/events_baseline.py, which runs this program first.
//
// The documents (one event's JSON per line) are written to the path given as
// the first argument (default /tmp/kestrune_events_bench.jsonl), so both
// sides work on the same bytes.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/events/commerce_event.hpp"

namespace {

using namespace kestrune;
using namespace kestrune::events;

constexpr std::size_t kEvents = 2000;
constexpr double kSecondsPerMeasurement = 2.0;
constexpr const char* kDefaultPath = "/tmp/kestrune_events_bench.jsonl";

std::vector<CommerceEvent> make_events() {
  std::vector<CommerceEvent> out;
  const Instant t0 = *Instant::parse_rfc3339("2025-01-02T03:04:05.123Z");
  for (std::size_t i = 0; i < kEvents; ++i) {
    const Instant t = t0.plus_nanos(static_cast<std::int64_t>(i) * 1001);
    switch (i % 5) {
      case 0:
        out.push_back(OrderCreated{Uuid::new_v4(), Uuid::new_v4(), *Decimal::parse("159.90"), i % 7, t});
        break;
      case 1:
        out.push_back(InventoryAdjusted{static_cast<std::int64_t>(i), "SKU-" + std::to_string(i), 3,
                                        *Decimal::parse("-2.5"), *Decimal::parse("97.5"), "cycle count", t});
        break;
      case 2:
        out.push_back(OrderStatusChanged{Uuid::new_v4(), OrderStatus::Pending, OrderStatus::Confirmed, t});
        break;
      case 3:
        out.push_back(CustomObjectCreated{Uuid::new_v4(), "warranty", std::string("customer"), std::nullopt, t});
        break;
      default:
        out.push_back(CustomerUpdated{Uuid::new_v4(), {"email", "phone", "tags"}, t});
    }
  }
  return out;
}

template <typename F>
double rate(F&& run) {
  using clock = std::chrono::steady_clock;
  std::size_t rounds = 0;
  const auto start = clock::now();
  double elapsed = 0;
  do {
    run();
    ++rounds;
    elapsed = std::chrono::duration<double>(clock::now() - start).count();
  } while (elapsed < kSecondsPerMeasurement);
  return static_cast<double>(rounds * kEvents) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : kDefaultPath;
  const std::vector<CommerceEvent> events = make_events();
  std::vector<std::string> texts;
  texts.reserve(events.size());
  {
    std::ofstream out(path, std::ios::binary);
    for (const CommerceEvent& e : events) {
      texts.push_back(e.to_json());
      out << texts.back() << '\n';
    }
  }
  std::size_t sink = 0;
  const double write_rate = rate([&] {
    std::string buffer;
    for (const CommerceEvent& e : events) {
      buffer.clear();
      buffer.reserve(128);
      e.serialize(buffer);
      sink += buffer.size();
    }
  });
  const double read_rate = rate([&] {
    for (const std::string& t : texts) {
      auto e = parse_commerce_event_json(t);
      sink += e.ok() ? e->kind_index() : 0;
    }
  });
  std::printf("documents: %s (%zu events)\n", path.c_str(), events.size());
  std::printf("serialize: %.0f events/s\n", write_rate);
  std::printf("parse: %.0f events/s\n", read_rate);
  std::printf("(checksum %zu)\n", sink);
  return 0;
}
