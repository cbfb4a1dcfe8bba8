#include "engine/sync/outbox.hpp"

#include "engine/core/unicode_case.hpp"
#include "engine/sync/file_store.hpp"
#include "engine/sync/json_forms.hpp"

namespace kestrune::sync {

namespace {
constexpr std::string_view kWhat = "outbox snapshot";
}

std::string Outbox::snapshot_text() const {
  std::string out;
  snapshot_text_into(out);
  return out;
}

void Outbox::snapshot_text_into(std::string& out) const {
  std::unordered_map<Uuid, CachedText> kept;
  kept.reserve(events_.size());
  std::size_t size_hint = 64;
  for (const auto& [id, cached] : texts_) size_hint += cached.text.size() + 6;
  out.clear();
  out.reserve(size_hint + 1024);
  out += "{\n  \"events\": ";
  if (events_.empty()) {
    out += "[]";
  } else {
    out += "[\n";
    for (std::size_t i = 0; i < events_.size(); ++i) {
      const SyncEvent& e = events_[i];
      if (i > 0) out += ",\n";
      out += "    ";
      auto hit = texts_.find(e.id);
      // An id met twice in one queue (only an edited file can hold that) is
      // written from the event itself.
      if (hit != texts_.end() && hit->second.sequence == e.sequence && !kept.count(e.id)) {
        out += hit->second.text;
        kept.emplace(e.id, std::move(hit->second));
      } else {
        std::string text;
        write_pretty(text, to_value(e), 2);
        out += text;
        if (!kept.count(e.id)) kept.emplace(e.id, CachedText{e.sequence, std::move(text)});
      }
    }
    out += "\n  ]";
  }
  out += ",\n  \"next_sequence\": " + std::to_string(next_sequence_) + "\n}";
  texts_ = std::move(kept);
}

SyncStatus_ Outbox::persist() const {
  if (!path_) return Unit{};
  snapshot_text_into(scratch_);
  return replace_file(*path_, scratch_, kWhat);
}

SyncStatus_ Outbox::load() {
  events_.clear();
  next_sequence_ = 1;
  if (!path_) return Unit{};
  std::string text;
  KR_ASSIGN(ReadOutcome outcome, read_file(*path_, text, kWhat));
  if (outcome == ReadOutcome::Missing) return persist();
  if (is_blank(text)) return Unit{};
  auto parsed = read_outbox_text(text);
  if (!parsed) return Err(SyncError::serialization(parsed.error().message()));
  events_ = std::move(parsed->events);
  std::uint64_t after_newest = 1;
  if (!events_.empty() && events_.back().sequence_authority == SequenceAuthority::LocalOutbox) {
    std::uint64_t s = events_.back().sequence;
    after_newest = s == ~std::uint64_t{0} ? s : s + 1;
  }
  next_sequence_ = std::max(parsed->next_sequence, after_newest);
  return Unit{};
}

SyncResult<std::uint64_t> Outbox::append(SyncEvent event) {
  if (event.sequence_authority == SequenceAuthority::CanonicalRemote)
    return Err(SyncError::invalid_event("canonical remote events cannot be appended to the local outbox"));
  if (events_.size() >= capacity_) return Err(SyncError::outbox_full(capacity_, events_.size()));
  std::uint64_t s = next_sequence_;
  next_sequence_ = s + 1;
  event.sequence = s;
  event.sequence_authority = SequenceAuthority::LocalOutbox;
  events_.push_back(std::move(event));
  auto saved = persist();
  if (!saved) {
    events_.pop_back();
    if (next_sequence_ > 0) --next_sequence_;
    return Err(std::move(saved).error());
  }
  return s;
}

SyncStatus_ Outbox::undo_append() {
  if (events_.empty()) return Unit{};
  SyncEvent last = std::move(events_.back());
  events_.pop_back();
  --next_sequence_;
  auto saved = persist();
  if (!saved) {
    events_.push_back(std::move(last));
    ++next_sequence_;
  }
  return saved;
}

std::vector<SyncEvent> Outbox::peek_batch(std::uint64_t limit) const {
  std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(limit, events_.size()));
  return std::vector<SyncEvent>(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(n));
}

bool Outbox::contains(const Uuid& id) const {
  for (const SyncEvent& e : events_)
    if (e.id == id) return true;
  return false;
}

}  // namespace kestrune::sync
