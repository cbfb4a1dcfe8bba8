#include "engine/sync/outbox.hpp"

#include <memory>
#include <unordered_map>

#include "engine/sync/json_forms.hpp"

namespace kestrune::sync {

namespace {

constexpr std::string_view kWhat = "outbox snapshot";

// The file's fixed pieces: every queue's text starts with kHead; each event
// follows kFirst (the first) or kNext (the others); the text ends with the
// tail, kTailOpen or kEmptyTailOpen, the next sequence, and kTailClose.
constexpr std::string_view kHead = "{\n  \"events\": [";
constexpr std::string_view kFirst = "\n    ";
constexpr std::string_view kNext = ",\n    ";
constexpr std::string_view kTailOpen = "\n  ],\n  \"next_sequence\": ";
constexpr std::string_view kEmptyTailOpen = "],\n  \"next_sequence\": ";
constexpr std::string_view kTailClose = "\n}";
// The last line of an event's text: deeper lines are indented further, and
// no JSON string holds a raw line break, so it marks where an event ends.
constexpr std::string_view kEventEnd = "\n    }";

std::shared_ptr<const std::string> event_text(const SyncEvent& e) {
  auto text = std::make_shared<std::string>();
  write_pretty(*text, to_value(e), 2);
  return text;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// True when `rest` is a beginning of a tail "\n  ],\n  \"next_sequence\": <digits>\n}".
bool is_cut_tail(std::string_view rest) {
  std::size_t fixed = std::min(rest.size(), kTailOpen.size());
  if (rest.substr(0, fixed) != kTailOpen.substr(0, fixed)) return false;
  std::size_t i = fixed;
  if (fixed < kTailOpen.size()) return true;
  while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
  std::string_view close = rest.substr(i);
  return close.size() < kTailClose.size() && close == kTailClose.substr(0, close.size());
}

}  // namespace

std::optional<OutboxSnapshot> read_torn_append(std::string_view text) {
  if (!starts_with(text, kHead)) return std::nullopt;
  std::size_t end = text.rfind(kEventEnd);
  std::size_t cut = kHead.size();
  if (end != std::string_view::npos && end >= kHead.size()) cut = end + kEventEnd.size();
  bool empty = cut == kHead.size();
  std::string_view rest = text.substr(cut);
  // An append writes, from the end of the newest event, a separator and the
  // next event, then the tail; the write may stop anywhere in them.
  bool torn = rest.empty() || rest[0] == (empty ? kFirst[0] : kNext[0]) || (!empty && is_cut_tail(rest));
  if (!torn) return std::nullopt;
  std::string_view kept = text.substr(0, cut);
  if (!is_valid_utf8(kept)) return std::nullopt;
  std::string whole(kept);
  whole += empty ? kEmptyTailOpen : kTailOpen;
  whole += "0";
  whole += kTailClose;
  auto parsed = read_outbox_text(whole);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

std::string Outbox::snapshot_text() const {
  std::string out;
  build_text(texts_for_queue(), out);
  return out;
}

std::vector<Outbox::EventText> Outbox::texts_for_queue() const {
  std::vector<EventText> out;
  out.reserve(events_.size());
  std::size_t j = 0;
  std::unordered_map<Uuid, std::size_t> by_id;  // made only when the queue was reordered by hand
  bool indexed = false;
  for (const SyncEvent& e : events_) {
    while (j < texts_.size() && !(texts_[j].id == e.id && texts_[j].sequence == e.sequence)) ++j;
    if (j < texts_.size()) {
      out.push_back(texts_[j++]);
      continue;
    }
    if (!indexed) {
      for (std::size_t k = 0; k < texts_.size(); ++k) by_id.emplace(texts_[k].id, k);
      indexed = true;
    }
    auto hit = by_id.find(e.id);
    if (hit != by_id.end() && texts_[hit->second].sequence == e.sequence) out.push_back(texts_[hit->second]);
    else out.push_back(EventText{e.id, e.sequence, event_text(e)});
    j = texts_.size();
  }
  return out;
}

std::uint64_t Outbox::build_text(const std::vector<EventText>& texts, std::string& out) const {
  std::size_t size = kHead.size() + kTailOpen.size() + kTailClose.size() + 20;
  for (const EventText& t : texts) size += kNext.size() + t.text->size();
  out.clear();
  out.reserve(size);
  out += kHead;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    out += i == 0 ? kFirst : kNext;
    out += *texts[i].text;
  }
  std::uint64_t append_at = out.size();
  out += texts.empty() ? kEmptyTailOpen : kTailOpen;
  out += std::to_string(next_sequence_);
  out += kTailClose;
  return append_at;
}

SyncStatus_ Outbox::persist() const {
  if (!path_) return Unit{};
  std::vector<EventText> texts = texts_for_queue();
  std::uint64_t append_at = build_text(texts, scratch_);
  FileStamp stamp;
  auto saved = replace_file(*path_, scratch_, kWhat, &stamp);
  if (!saved) {
    // The file may now differ from what the next append expects.
    layout_.reset();
    return saved;
  }
  texts_ = std::move(texts);
  layout_ = Layout{stamp, append_at};
  return Unit{};
}

SyncStatus_ Outbox::load() {
  events_.clear();
  texts_.clear();
  layout_.reset();
  next_sequence_ = 1;
  if (!path_) return Unit{};
  std::string text;
  FileStamp stamp;
  KR_ASSIGN(ReadOutcome outcome, read_sync_file(*path_, text, kWhat, &stamp));
  if (outcome == ReadOutcome::Missing) return persist();
  bool utf8 = is_valid_utf8(text);
  if (utf8 && is_blank(text)) return Unit{};
  bool torn = false;
  OutboxSnapshot snapshot;
  auto parsed = utf8 ? read_outbox_text(text) : Result<OutboxSnapshot, json::JsonError>(OutboxSnapshot{});
  if (utf8 && parsed) {
    snapshot = std::move(*parsed);
  } else if (auto cut = read_torn_append(text)) {
    snapshot = std::move(*cut);
    torn = true;
  } else if (!utf8) {
    return Err(not_utf8_error(kWhat));
  } else {
    return Err(SyncError::serialization(parsed.error().message()));
  }
  events_ = std::move(snapshot.events);
  std::uint64_t after_newest = 1;
  if (!events_.empty() && events_.back().sequence_authority == SequenceAuthority::LocalOutbox) {
    std::uint64_t s = events_.back().sequence;
    after_newest = s == ~std::uint64_t{0} ? s : s + 1;
  }
  next_sequence_ = std::max(snapshot.next_sequence, after_newest);
  texts_.reserve(events_.size());
  for (const SyncEvent& e : events_) texts_.push_back(EventText{e.id, e.sequence, event_text(e)});
  // A torn append is put right at once, so that the file is whole again
  // before anything is added to it.
  if (torn) return persist();
  // Appends go on in place only in a file of exactly the form they extend.
  std::uint64_t append_at = build_text(texts_, scratch_);
  if (scratch_ == text) layout_ = Layout{stamp, append_at};
  return Unit{};
}

SyncStatus_ Outbox::append_in_place(const std::string& text) {
  KR_ASSIGN(InPlaceFile file, open_in_place(*path_, kWhat, layout_->stamp));
  // A file replaced or removed behind the outbox's back is written whole.
  if (!file.is_open()) return persist();
  std::string bytes;
  bytes.reserve(kNext.size() + text.size() + kTailOpen.size() + kTailClose.size() + 20);
  bytes += events_.size() == 1 ? kFirst : kNext;
  bytes += text;
  const std::uint64_t event_end = layout_->append_at + bytes.size();
  bytes += kTailOpen;
  bytes += std::to_string(next_sequence_);
  bytes += kTailClose;
  auto written = file.write_at(layout_->append_at, bytes, true, true, kWhat, layout_->stamp);
  if (!written) {
    // Part of the append may have reached the file: the next change writes
    // it whole.
    layout_.reset();
    return written;
  }
  layout_->append_at = event_end;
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
  if (!path_) return s;
  const Uuid id = events_.back().id;
  // Kept before the write, so that a whole write takes this text over.
  texts_.push_back(EventText{id, s, event_text(events_.back())});
  auto saved = layout_ ? append_in_place(*texts_.back().text) : persist();
  if (!saved) {
    events_.pop_back();
    if (!texts_.empty() && texts_.back().id == id) texts_.pop_back();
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

SyncStatus_ Outbox::remove_where(const std::function<bool(const SyncEvent&)>& drop) {
  std::vector<char> dropped(events_.size(), 0);
  bool any = false;
  for (std::size_t i = 0; i < events_.size(); ++i)
    if (drop(events_[i])) dropped[i] = 1, any = true;
  if (!any) return Unit{};
  // The queue is moved, not copied: the dropped events wait in `old` in
  // their places until the write has succeeded.
  std::vector<SyncEvent> old = std::move(events_);
  events_.clear();
  events_.reserve(old.size());
  for (std::size_t i = 0; i < old.size(); ++i)
    if (!dropped[i]) events_.push_back(std::move(old[i]));
  auto saved = persist();
  if (!saved) {
    std::size_t j = 0;
    for (std::size_t i = 0; i < old.size(); ++i)
      if (!dropped[i]) old[i] = std::move(events_[j++]);
    events_ = std::move(old);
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
