// The in-memory event store.
#include "engine/events/event_store.hpp"

#include <mutex>

#include "engine/events/event_aggregate.hpp"

namespace kestrune::events {

namespace {

// Keeps recent events as JSON records in a bounded queue and turns them back into events on
// reading. append serializes and fills in the record before it takes the exclusive lock, so
// readers wait only for the queue change. The reads share the lock, walk the queue from the front
// and pass each chosen record through decode, whose error names the record's id.
Result<CommerceEvent, CommerceError> decode(const StoredEvent& record) {
  auto event = parse_commerce_event_json(record.payload);
  if (!event.ok()) {
    return Err(CommerceError::internal("Failed to deserialize event " + record.id.to_string() + ": " +
                                       event.error().message()));
  }
  return std::move(*event);
}

}  // namespace

Result<std::uint64_t, CommerceError> InMemoryEventStore::append(const CommerceEvent& event) {
  Aggregate aggregate = aggregate_of(event);
  StoredEvent record;
  record.payload.reserve(kEventJsonReserveBytes);
  event.serialize(record.payload);
  // Numbered before the lock is taken: under the Commerce mutex appends come
  // one at a time, so records still enter in sequence order.
  record.sequence = sequence_.fetch_add(1) + 1;
  record.id = Uuid::new_v4();
  record.event_type = std::string(event.event_type());
  record.aggregate_type = std::string(aggregate.type);
  record.aggregate_id = std::move(aggregate.id);
  record.timestamp = Instant::now();

  std::unique_lock lock(mutex_);
  // With a capacity of 0 nothing is kept, yet the event still uses up a sequence number.
  if (max_events_ == 0) return record.sequence;
  // Dropping before adding keeps the queue from ever exceeding max_events_.
  if (events_.size() >= max_events_) events_.pop_front();
  events_.push_back(std::move(record));
  // record has been moved from, so the number is read from the stored copy.
  return events_.back().sequence;
}

Result<std::vector<std::pair<std::uint64_t, CommerceEvent>>, CommerceError> InMemoryEventStore::events_since(
    std::uint64_t after_sequence, std::uint32_t limit) const {
  std::vector<std::pair<std::uint64_t, CommerceEvent>> out;
  std::shared_lock lock(mutex_);
  if (limit == 0) return out;
  for (const StoredEvent& record : events_) {
    // Records up to and including after_sequence are passed over undecoded: with 4 to 9 kept,
    // after_sequence 5 and limit 2 give 6 and 7.
    if (record.sequence <= after_sequence) continue;
    KR_ASSIGN(CommerceEvent event, decode(record));
    out.emplace_back(record.sequence, std::move(event));
    if (out.size() == limit) break;
  }
  return out;
}

Result<std::vector<CommerceEvent>, CommerceError> InMemoryEventStore::events_for_aggregate(
    std::string_view aggregate_type, std::string_view aggregate_id) const {
  std::vector<CommerceEvent> out;
  std::shared_lock lock(mutex_);
  for (const StoredEvent& record : events_) {
    // A record that lacks either aggregate value belongs to no aggregate and never matches.
    if (!record.aggregate_type || !record.aggregate_id) continue;
    if (*record.aggregate_type != aggregate_type || *record.aggregate_id != aggregate_id) continue;
    KR_ASSIGN(CommerceEvent event, decode(record));
    out.push_back(std::move(event));
  }
  return out;
}

std::size_t InMemoryEventStore::size() const {
  std::shared_lock lock(mutex_);
  return events_.size();
}

std::vector<StoredEvent> InMemoryEventStore::records() const {
  std::shared_lock lock(mutex_);
  return std::vector<StoredEvent>(events_.begin(), events_.end());
}

std::vector<CommerceEvent> InMemoryEventStore::snapshot() const {
  // Sequences start at 1, so 0 takes in every record.
  auto all = events_since(0, UINT32_MAX);
  std::vector<CommerceEvent> out;
  // One undecodable record makes the result empty, not partial; the error itself is dropped.
  if (!all.ok()) return out;
  out.reserve(all->size());
  for (auto& [sequence, event] : *all) out.push_back(std::move(event));
  return out;
}

}  // namespace kestrune::events
