#include "engine/sync/outbox.hpp"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "engine/core/unicode_case.hpp"
#include "engine/sync/file_store.hpp"
#include "engine/sync/json_forms.hpp"

namespace kestrune::sync {

namespace {

constexpr std::string_view kWhat = "outbox snapshot";

// The file's fixed pieces: every queue's text starts with kHead (or, with
// marks of pulled events, with kMarksHead, the marks and kEventsAfterMarks);
// each event follows kFirst (the first) or kNext (the others); the text ends
// with the tail, kTailOpen or kEmptyTailOpen, the next sequence, and
// kTailClose.
constexpr std::string_view kHead = "{\n  \"events\": [";
constexpr std::string_view kMarksHead = "{\n  \"pulled_events\": ";
constexpr std::string_view kEventsAfterMarks = ",\n  \"events\": [";
// Where the marks end: a mark holds an id and numbers only, so this text
// first occurs at the end of the list.
constexpr std::string_view kMarksEnd = "\n  ],\n  \"events\": [";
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
  // Where the events start: appends never reach the marks before them.
  std::size_t events_at = 0;
  if (starts_with(text, kHead)) {
    events_at = kHead.size();
  } else if (starts_with(text, kMarksHead)) {
    std::size_t marks_end = text.find(kMarksEnd);
    if (marks_end == std::string_view::npos) return std::nullopt;
    events_at = marks_end + kMarksEnd.size();
  } else {
    return std::nullopt;
  }
  std::size_t end = text.rfind(kEventEnd);
  std::size_t cut = events_at;
  if (end != std::string_view::npos && end >= events_at) cut = end + kEventEnd.size();
  bool empty = cut == events_at;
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
  std::string head, tail;
  std::vector<std::string_view> pieces;
  std::vector<EventText> texts = texts_for_queue();
  file_pieces(texts, head, tail, pieces);
  std::string out;
  for (std::string_view p : pieces) out += p;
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

std::uint64_t Outbox::file_pieces(const std::vector<EventText>& texts, std::string& head, std::string& tail,
                                  std::vector<std::string_view>& pieces) const {
  pieces.clear();
  pieces.reserve(2 * texts.size() + 2);
  if (pulled_.empty()) {
    head.assign(kHead);
  } else {
    head.assign(kMarksHead);
    write_pretty(head, list_value(pulled_), 1);
    head += kEventsAfterMarks;
  }
  pieces.push_back(head);
  std::uint64_t append_at = head.size();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string_view sep = i == 0 ? kFirst : kNext;
    pieces.push_back(sep);
    pieces.push_back(*texts[i].text);
    append_at += sep.size() + texts[i].text->size();
  }
  tail.assign(texts.empty() ? kEmptyTailOpen : kTailOpen);
  tail += std::to_string(next_sequence_);
  tail += kTailClose;
  pieces.push_back(tail);
  return append_at;
}

SyncStatus_ Outbox::persist() const {
  // Marks no pull needs any more are dropped by every whole write (also
  // without a file, where they would only pile up).
  pulled_.erase(std::remove_if(pulled_.begin(), pulled_.end(),
                               [&](const PulledEventMark& m) { return m.sequence <= forget_through_; }),
                pulled_.end());
  if (!path_) return Unit{};
  std::vector<EventText> texts = texts_for_queue();
  std::string head, tail;
  std::vector<std::string_view> pieces;
  std::uint64_t append_at = file_pieces(texts, head, tail, pieces);
  FileStamp stamp;
  auto saved = replace_file(*path_, pieces, kWhat, &stamp);
  if (!saved) {
    // The file may now differ from what the next append expects.
    layout_.reset();
    return saved;
  }
  texts_ = std::move(texts);
  layout_ = Layout{stamp, append_at};
  file_behind_ = false;
  return Unit{};
}

void Outbox::forget_unwritten(const Uuid& id) {
  auto it = std::find_if(events_.begin(), events_.end(), [&](const SyncEvent& e) { return e.id == id; });
  if (it == events_.end()) return;
  events_.erase(it);
  index_stale_ = true;
  // The next append must not extend the file in place, after an event it
  // holds and the queue does not.
  layout_.reset();
  file_behind_ = true;
}

std::size_t Outbox::count(const Uuid& id) const {
  if (index_stale_) {
    ids_.clear();
    for (const SyncEvent& e : events_) index_add(e.id);
    index_stale_ = false;
  }
  auto hit = ids_.find(id);
  return hit == ids_.end() ? 0 : hit->second;
}

void Outbox::index_remove(const Uuid& id) const {
  auto hit = ids_.find(id);
  if (hit == ids_.end()) return;
  if (--hit->second == 0) ids_.erase(hit);
}

SyncStatus_ Outbox::load() {
  events_.clear();
  pulled_.clear();
  forget_through_ = 0;
  texts_.clear();
  ids_.clear();
  index_stale_ = false;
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
    return Err(unreadable_sync_file(not_utf8_error(kWhat), *path_));
  } else {
    return Err(unreadable_sync_file(SyncError::serialization(parsed.error().message()), *path_));
  }
  events_ = std::move(snapshot.events);
  pulled_ = std::move(snapshot.pulled_events);
  std::uint64_t after_newest = 1;
  if (!events_.empty() && events_.back().sequence_authority == SequenceAuthority::LocalOutbox) {
    std::uint64_t s = events_.back().sequence;
    after_newest = s == ~std::uint64_t{0} ? s : s + 1;
  }
  next_sequence_ = std::max(snapshot.next_sequence, after_newest);
  texts_.reserve(events_.size());
  for (const SyncEvent& e : events_) {
    texts_.push_back(EventText{e.id, e.sequence, event_text(e)});
    index_add(e.id);
  }
  // A torn append is put right at once, so that the file is whole again
  // before anything is added to it.
  if (torn) return persist();
  // Appends go on in place only in a file of exactly the form they extend.
  std::string head, tail;
  std::vector<std::string_view> pieces;
  std::uint64_t append_at = file_pieces(texts_, head, tail, pieces);
  std::string_view rest = text;
  bool same = true;
  for (std::string_view p : pieces) {
    if (rest.substr(0, p.size()) != p) {
      same = false;
      break;
    }
    rest.remove_prefix(p.size());
  }
  if (same && rest.empty()) layout_ = Layout{stamp, append_at};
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
  const Uuid id = events_.back().id;
  index_add(id);
  if (!path_) return s;
  // Kept before the write, so that a whole write takes this text over.
  texts_.push_back(EventText{id, s, event_text(events_.back())});
  auto saved = layout_ ? append_in_place(*texts_.back().text) : persist();
  if (!saved) {
    events_.pop_back();
    index_remove(id);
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
    return saved;
  }
  index_remove(last.id);
  return saved;
}

SyncStatus_ Outbox::remove_ids(const std::unordered_set<Uuid>& ids) {
  std::size_t wanted = 0;
  for (const Uuid& id : ids) wanted += count(id);
  if (wanted == 0) return Unit{};
  // The dropped events are moved aside with their places, and the others
  // moved down over them; a failed write moves everything back.
  std::vector<std::pair<std::size_t, SyncEvent>> dropped;
  dropped.reserve(wanted);
  std::size_t kept = 0;
  std::size_t i = 0;
  for (; i < events_.size() && dropped.size() < wanted; ++i) {
    if (ids.count(events_[i].id)) dropped.emplace_back(i, std::move(events_[i]));
    else if (kept != i) events_[kept++] = std::move(events_[i]);
    else ++kept;
  }
  // The tail after the last dropped event moves down in one go.
  if (kept != i) std::move(events_.begin() + static_cast<std::ptrdiff_t>(i), events_.end(),
                           events_.begin() + static_cast<std::ptrdiff_t>(kept));
  events_.resize(events_.size() - dropped.size());
  auto saved = persist();
  if (!saved) {
    std::vector<SyncEvent> back;
    back.reserve(events_.size() + dropped.size());
    std::size_t k = 0, d = 0;
    for (std::size_t pos = 0; pos < events_.size() + dropped.size(); ++pos) {
      if (d < dropped.size() && dropped[d].first == pos) back.push_back(std::move(dropped[d++].second));
      else back.push_back(std::move(events_[k++]));
    }
    events_ = std::move(back);
    return saved;
  }
  for (const auto& [pos, e] : dropped) index_remove(e.id);
  return saved;
}

std::vector<SyncEvent> Outbox::peek_batch(std::uint64_t limit) const {
  std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(limit, events_.size()));
  return std::vector<SyncEvent>(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace kestrune::sync
