// The signals column of a fraud assessment: what the writer produces and
// what the reader accepts and refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/domains/fraud/model.hpp"

namespace kestrune::fraud {
namespace {

// Pins the JSON text of fraud signals from both sides: the exact characters written, the round
// trip, and the variations the reader takes or refuses. The last test covers the scoring, which
// works on detected signals and not on JSON. Writing and reading are not fully symmetric, as a NaN
// score is written as null and the reader refuses a null score.
constexpr const char* kOrder = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";

// The signals differ in their score alone. The details hold quotes so that escaping is exercised,
// and the instant ends in 250 milliseconds so that the written time must show ".250".
FraudSignal sample(double score) {
  return FraudSignal{Uuid::parse(kOrder).value(), FraudSignalType::ProxyVpn, score, "a \"vpn\"",
                     Instant::from_unix_millis(1709648700250)};
}

TEST(FraudSignalsJson, WritesCompactObjectsInKeyOrder) {
  EXPECT_EQ(write_signals_json({}), "[]");
  EXPECT_EQ(write_signals_json({sample(0.1)}),
            std::string("[{\"order_id\":\"") + kOrder +
                "\",\"signal_type\":\"proxy_vpn\",\"score\":0.1,\"details\":\"a \\\"vpn\\\"\","
                "\"detected_at\":\"2024-03-05T14:25:00.250Z\"}]");
  // JSON has no NaN, so the writer puts null in its place.
  EXPECT_NE(write_signals_json({sample(NAN)}).find("\"score\":null"), std::string::npos);
}

TEST(FraudSignalsJson, ReadsBackWhatItWrote) {
  // The score 3.5 shows that the reader sets no upper limit of 1.
  auto read = read_signals_json(write_signals_json({sample(0.8), sample(3.5)}));
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(read.value().size(), 2u);
  // Exact equality is meant: the digits written for 0.8 must read back as the same double.
  EXPECT_EQ(read.value()[0].score, 0.8);
  EXPECT_EQ(read.value()[1].details, "a \"vpn\"");
  EXPECT_EQ(read.value()[1].detected_at, Instant::from_unix_millis(1709648700250));
}

TEST(FraudSignalsJson, AcceptsBlanksAnyKeyOrderUnknownKeysAndIntegerScores) {
  const std::string text = std::string(" [ { \"extra\": [1], \"score\": 1, \"details\": \"\", \"detected_at\": ") +
                           "\"2024-03-05T14:25:00+00:00\", \"signal_type\": \"unusual_time\", \"order_id\": \"" +
                           kOrder + "\" } ] ";
  auto read = read_signals_json(text);
  ASSERT_TRUE(read.ok()) << read.error();
  // The integer 1 in the text is read as the double 1.0.
  EXPECT_EQ(read.value()[0].score, 1.0);
  EXPECT_EQ(read.value()[0].signal_type, FraudSignalType::UnusualTime);
}

TEST(FraudSignalsJson, RefusesWhatIsNotASignal) {
  // Head and tail hold the valid fields, so most cases differ only in the type and score set
  // between them. The last two are an object in place of the array and a stray character after its
  // end.
  const std::string head = std::string("[{\"order_id\":\"") + kOrder + "\",";
  const std::string tail = ",\"details\":\"d\",\"detected_at\":\"2024-03-05T14:25:00Z\"}]";
  for (const std::string& bad : {
           head + "\"signal_type\":\"Proxy_vpn\",\"score\":0.1" + tail,   // letter case counts
           head + "\"signal_type\":\"proxy_vpn\",\"score\":null" + tail,  // a score is a number
           head + "\"signal_type\":\"proxy_vpn\",\"score\":0.1,\"score\":0.2" + tail,
           head + "\"signal_type\":\"proxy_vpn\"" + tail,                // no score
           std::string("{}"),
           head + "\"signal_type\":\"proxy_vpn\",\"score\":0.1" + tail + "x",
       }) {
    EXPECT_FALSE(read_signals_json(bad).ok()) << bad;
  }
}

TEST(FraudScoring, HighestScoreWithNaNPassedOver) {
  // The maximum starts from zero, which is why no signals, and below a lone score of -2.0, both
  // give 0.0.
  EXPECT_EQ(risk_score_of({}), 0.0);
  // NaN comes first on purpose: a maximum that took the first score as its start could stay at
  // NaN.
  EXPECT_EQ(risk_score_of({{FraudSignalType::ProxyVpn, NAN, ""}, {FraudSignalType::ProxyVpn, 0.4, ""}}), 0.4);
  EXPECT_EQ(risk_score_of({{FraudSignalType::ProxyVpn, -2.0, ""}}), 0.0);
  // The limit is inclusive: 0.8 itself goes to review, and the nearest double below it is
  // accepted.
  EXPECT_EQ(decision_for(0.8), FraudDecision::Review);
  EXPECT_EQ(decision_for(std::nextafter(0.8, 0.0)), FraudDecision::Accept);
}

}  // namespace
}  // namespace kestrune::fraud
