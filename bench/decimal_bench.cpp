// Decimal throughput: parse, print, checked arithmetic and the float
// conversions, in nanoseconds per operation. Every stored amount passes
// through parse and to_string, and every total through checked_add, so these
// bound the cost of money handling per row. The baseline printed beside each
// figure is the same loop over plain doubles (strtod / snprintf / + * /), the
// cost the exact type is weighed against.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/decimal.hpp"

namespace {

constexpr int kRounds = 200000;

template <typename F>
double ns_per_op(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) f(i);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / kRounds;
}

volatile double g_sink_d;
volatile std::size_t g_sink_n;

}  // namespace

int main() {
  using kestrune::Decimal;
  const std::vector<std::string> texts = {"19.99", "1234.50", "0.0001", "-87.125", "1000000", "0.3333333333"};
  std::vector<Decimal> values;
  std::vector<double> doubles;
  for (const auto& t : texts) {
    values.push_back(Decimal::parse(t).value());
    doubles.push_back(std::strtod(t.c_str(), nullptr));
  }
  const std::size_t n = texts.size();

  struct Row {
    const char* name;
    double decimal_ns;
    double double_ns;
  };
  std::vector<Row> rows;
  rows.push_back({"parse", ns_per_op([&](int i) { g_sink_n = Decimal::parse(texts[i % n])->scale(); }),
                  ns_per_op([&](int i) { g_sink_d = std::strtod(texts[i % n].c_str(), nullptr); })});
  rows.push_back({"to_string", ns_per_op([&](int i) { g_sink_n = values[i % n].to_string().size(); }),
                  ns_per_op([&](int i) {
                    char buf[32];
                    g_sink_n = static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%.17g", doubles[i % n]));
                  })});
  rows.push_back({"checked_add", ns_per_op([&](int i) {
                    g_sink_n = values[i % n].checked_add(values[(i + 1) % n])->scale();
                  }),
                  ns_per_op([&](int i) { g_sink_d = doubles[i % n] + doubles[(i + 1) % n]; })});
  rows.push_back({"checked_mul", ns_per_op([&](int i) {
                    g_sink_n = values[i % n].checked_mul(values[(i + 1) % n])->scale();
                  }),
                  ns_per_op([&](int i) { g_sink_d = doubles[i % n] * doubles[(i + 1) % n]; })});
  rows.push_back({"checked_div", ns_per_op([&](int i) {
                    g_sink_n = values[i % n].checked_div(values[(i + 1) % n])->scale();
                  }),
                  ns_per_op([&](int i) { g_sink_d = doubles[i % n] / doubles[(i + 1) % n]; })});
  rows.push_back({"from_f64", ns_per_op([&](int i) { g_sink_n = Decimal::from_f64(doubles[i % n])->scale(); }),
                  0.0});
  rows.push_back({"to_f64", ns_per_op([&](int i) { g_sink_d = values[i % n].to_f64(); }), 0.0});

  std::printf("%-12s %12s %14s\n", "operation", "decimal ns", "double ns");
  for (const auto& r : rows) {
    if (r.double_ns > 0) {
      std::printf("%-12s %12.1f %14.1f\n", r.name, r.decimal_ns, r.double_ns);
    } else {
      std::printf("%-12s %12.1f %14s\n", r.name, r.decimal_ns, "-");
    }
  }
  return 0;
}
