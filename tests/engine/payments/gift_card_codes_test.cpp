// Generated gift-card codes: their shape, and a generated code that is
// already taken being drawn again instead of failing the issue.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "engine/domains/payments/gift_cards/repository.hpp"
#include "tests/engine/payments/payments_test_support.hpp"

namespace kestrune::payments {
namespace {

using testing::PaymentsDb;

// Checks the generated code's format, and how a collision with a stored code is resolved. The
// format test calls the generator alone. The collision test seeds a code in a migrated database,
// then feeds create_gift_card a scripted code source, so the number of draws can be counted.
class GiftCardCodes : public PaymentsDb {};

TEST(GiftCardCode, ShapeAndRandomDigits) {
  // The last group has a fixed 4 and three free hex digits; letters must be upper case.
  const std::regex shape("[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-4[0-9A-F]{3}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto code = generate_gift_card_code();
    ASSERT_TRUE(code.ok());
    EXPECT_TRUE(std::regex_match(code.value(), shape)) << code.value();
    seen.insert(code.value());
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST_F(GiftCardCodes, ATakenGeneratedCodeIsDrawnAgain) {
  SqliteGiftCardRepository repo(pool_);
  CreateGiftCard taken{Decimal::from_i64(5), CurrencyCode::parse("USD").value()};
  taken.code = "AAAA-BBBB-CCCC-4DDD";
  ASSERT_TRUE(repo.create(taken).ok());

  std::vector<std::string> codes{"AAAA-BBBB-CCCC-4DDD", "AAAA-BBBB-CCCC-4DDD", "1111-2222-3333-4444"};
  std::size_t next = 0;
  // Two draws hit the seeded code and the third is free, so next ends at 3. A fourth draw would
  // make at() throw.
  auto card = create_gift_card(pool_, CreateGiftCard{Decimal::from_i64(7), CurrencyCode::parse("EUR").value()},
                               [&]() -> Result<std::string, CommerceError> { return codes.at(next++); });
  ASSERT_TRUE(card.ok()) << card.error();
  EXPECT_EQ(card->code, "1111-2222-3333-4444");
  EXPECT_EQ(next, 3u);
  EXPECT_EQ(value("SELECT COUNT(*) FROM gift_cards"), 2);

  // A code the caller gives is never replaced.
  auto given = repo.create(taken);
  ASSERT_FALSE(given.ok());
  EXPECT_EQ(given.error().kind(), CommerceError::Kind::Conflict);
}

}  // namespace
}  // namespace kestrune::payments
