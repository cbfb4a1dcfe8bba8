// The EDI document log: creation, status changes of any order, filters,
// statistics and stored texts that are no status.
#include <string>

#include "tests/engine/analytics/analytics_test_support.hpp"

namespace kestrune::analytics::testing {
namespace {

using integrations::EdiDirection;
using integrations::EdiDocument;
using integrations::EdiDocumentFilter;
using integrations::EdiStatus;
using integrations::NewEdiDocument;

// Takes EDI documents through create, get, update_status, list and get_stats, each test starting
// from an empty log. The raw handle shows which text a typed value is stored as, and plants texts
// the enums do not have. Reads of documents turn the stored text back into enums and can fail on
// it, while the statistics hand the text out as it stands.
class EdiLog : public ReportDatabase {
 protected:
  EdiDocument make(const std::string& type, EdiDirection direction = EdiDirection::Inbound,
                   std::optional<std::string> partner = std::nullopt) {
    NewEdiDocument input;
    input.document_type = type;
    input.direction = direction;
    input.partner = std::move(partner);
    input.payload = "ISA*00*~";
    auto created = edi_->create(std::move(input));
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one. After a failure the caller gets a default document and its own checks run
    // on.
    EXPECT_TRUE(created.ok()) << created.error();
    return created.ok() ? created.value() : EdiDocument{};
  }
};

TEST_F(EdiLog, ANewDocumentIsPendingWithoutAnError) {
  const EdiDocument d = make("850", EdiDirection::Outbound, "ACME");
  EXPECT_EQ(d.status, EdiStatus::Pending);
  EXPECT_FALSE(d.error_message.has_value());
  // Creation gives both columns the same instant; later status changes leave created_at as it was.
  EXPECT_EQ(d.created_at, d.updated_at);
  EXPECT_EQ(d.payload, "ISA*00*~");
  auto got = edi_->get(d.id);
  ASSERT_TRUE(got.ok());
  ASSERT_TRUE(got.value().has_value());
  EXPECT_EQ(got.value()->direction, EdiDirection::Outbound);
  // The enums are stored as lower-case words. The query needs no WHERE, as this is the only
  // document in the file.
  EXPECT_EQ(raw_->text("SELECT direction || '/' || status FROM edi_documents"), "outbound/pending");
  // An id that is not there is a successful read of nothing, whereas update_status treats it as an
  // error.
  auto missing = edi_->get(Uuid::new_v4());
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing.value().has_value());
}

TEST_F(EdiLog, StatusGoesRoundAndTheMessageFollowsTheLastChange) {
  const EdiDocument d = make("856");
  auto failed = edi_->update_status(d.id, EdiStatus::Error, std::string("segment count"));
  ASSERT_TRUE(failed.ok()) << failed.error();
  EXPECT_EQ(failed.value().error_message, "segment count");
  // Passing no message clears the one left by the change before; it is not kept.
  auto processed = edi_->update_status(d.id, EdiStatus::Processed, std::nullopt);
  ASSERT_TRUE(processed.ok());
  EXPECT_FALSE(processed.value().error_message.has_value());
  // Not strictly greater, since both changes can fall on the same clock reading.
  EXPECT_GE(processed.value().updated_at, failed.value().updated_at);
  // A processed document may go back to pending: no order of statuses is enforced.
  auto back = edi_->update_status(d.id, EdiStatus::Pending, std::nullopt);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value().status, EdiStatus::Pending);
  EXPECT_EQ(back.value().created_at, d.created_at);
  auto unknown = edi_->update_status(Uuid::new_v4(), EdiStatus::Sent, std::nullopt);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "Record not found");
}

TEST_F(EdiLog, ListFiltersByStoredTexts) {
  const EdiDocument a = make("850", EdiDirection::Outbound, "ACME");
  make("850", EdiDirection::Inbound, "ACME");
  make("810", EdiDirection::Outbound, "Other");
  // An error status needs no message. Only this document now meets both conditions below: the 810
  // is outbound too but still pending, and the other 850 is inbound.
  ASSERT_TRUE(edi_->update_status(a.id, EdiStatus::Error, std::nullopt).ok());
  EdiDocumentFilter f;
  f.direction = EdiDirection::Outbound;
  f.status = EdiStatus::Error;
  auto listed = edi_->list(f);
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value().size(), 1u);
  EXPECT_EQ(listed.value()[0].id, a.id);
  EdiDocumentFilter by_partner;
  // Two documents have the partner "ACME", so the empty result shows that letter case counts in
  // this filter.
  by_partner.partner = "acme";
  EXPECT_TRUE(edi_->list(by_partner).value().empty());
  EdiDocumentFilter page;
  // With three documents, skipping two leaves one, though the limit would allow two.
  page.limit = 2;
  page.offset = 2;
  EXPECT_EQ(edi_->list(page).value().size(), 1u);
  EXPECT_EQ(edi_->list({}).value().size(), 3u);
}

TEST_F(EdiLog, StatsCountByStatusAndType) {
  auto empty = edi_->get_stats();
  ASSERT_TRUE(empty.ok());
  // An empty log gives a total of zero and an empty list, not an entry of zero for each status.
  EXPECT_EQ(empty.value().total, 0);
  EXPECT_TRUE(empty.value().by_status.empty());
  const EdiDocument a = make("850");
  make("850");
  make("810");
  ASSERT_TRUE(edi_->update_status(a.id, EdiStatus::Sent, std::nullopt).ok());
  auto stats = edi_->get_stats();
  ASSERT_TRUE(stats.ok());
  EXPECT_EQ(stats.value().total, 3);
  using Pairs = std::vector<std::pair<std::string, std::int64_t>>;
  EXPECT_EQ(stats.value().by_status, (Pairs{{"pending", 2}, {"sent", 1}}));
  // The pairs are compared in order. The 850 was created first and has the higher count, yet 810
  // leads, so the list is sorted by the type's text.
  EXPECT_EQ(stats.value().by_document_type, (Pairs{{"810", 1}, {"850", 2}}));
}

TEST_F(EdiLog, AStoredTextThatIsNoStatusFailsTheRead) {
  const EdiDocument d = make("850");
  exec("UPDATE edi_documents SET status = 'done'");
  auto got = edi_->get(d.id);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(),
            "Database error: Conversion error from type Text at index: 0, Invalid "
            "kestrune_core::models::edi_document::EdiStatus for edi_document.status: 'done' - Matching variant not "
            "found");
  // One unreadable row fails the whole list; it is not skipped.
  EXPECT_FALSE(edi_->list({}).ok());
  // The statistics never turn the text into an enum, so they still answer and count 'done' as a
  // status of its own.
  auto stats = edi_->get_stats();
  ASSERT_TRUE(stats.ok());
  EXPECT_EQ(stats.value().by_status[0].first, "done");
  // Reading ignores letter case for both columns, unlike the partner filter.
  exec("UPDATE edi_documents SET status = 'SENT', direction = 'OUTBOUND'");
  auto upper = edi_->get(d.id);
  ASSERT_TRUE(upper.ok());
  EXPECT_EQ(upper.value()->status, EdiStatus::Sent);
  EXPECT_EQ(upper.value()->direction, EdiDirection::Outbound);
}

}  // namespace
}  // namespace kestrune::analytics::testing
