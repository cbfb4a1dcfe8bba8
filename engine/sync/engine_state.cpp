// Opening the engine, its state file, recording, the dead-letter,
// confirmation and buffer operations, and the read-only views.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <unordered_set>

#include "engine/core/crypto/sha.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/core/json_write.hpp"
#include "engine/sync/engine.hpp"
#include "engine/sync/file_store.hpp"
#include "engine/sync/json_forms.hpp"

namespace kestrune::sync {

namespace {
constexpr std::string_view kStateWhat = "sync-state snapshot";
constexpr std::string_view kBufferWhat = "pulled-events buffer";
// The state file's member that counts what the buffer file holds.
constexpr std::string_view kBufferMark = "buffer_file";

// The buffer file's line of one event: its compact form, which holds no raw
// line break.
void append_buffer_line(std::string& out, const SyncEvent& e) {
  json::write_compact(out, to_value(e));
  out += '\n';
}

// The mark's digest extended over `lines`, whole lines each ending in "\n"
// (engine.hpp, BufferFileMark).
std::array<std::uint8_t, 32> chain_lines(std::array<std::uint8_t, 32> digest, std::string_view lines) {
  crypto::Sha256 hasher;
  std::size_t at = 0;
  while (at < lines.size()) {
    std::size_t end = lines.find('\n', at);
    end = end == std::string_view::npos ? lines.size() : end + 1;
    hasher.update(std::span<const std::uint8_t>(digest.data(), digest.size()));
    hasher.update(lines.substr(at, end - at));
    digest = hasher.finish();
    at = end;
  }
  return digest;
}

std::string counted_events(std::uint64_t n) {
  return std::to_string(n) + (n == 1 ? " pulled event" : " pulled events");
}

template <typename T>
void keep_newest(std::vector<T>& list, std::uint64_t keep) {
  if (list.size() > keep) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(keep));
}

}  // namespace

std::string derive_state_path(const std::string& outbox_path) {
  std::filesystem::path p(outbox_path);
  std::string name = p.filename().string();
  bool ordinary = !name.empty() && name != "." && name != ".." && is_valid_utf8(name);
  if (!ordinary) {
    if (!name.empty() && name != "." && name != "..") return (p.parent_path() / "sync-state.json").string();
    return (p / "sync-state.json").string();
  }
  std::string new_name;
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) new_name = name + ".state.json";
  else new_name = name.substr(0, dot) + ".state." + name.substr(dot + 1);
  return (p.parent_path() / new_name).string();
}

std::string derive_buffer_path(const std::string& state_path) {
  std::filesystem::path p(state_path);
  p.replace_extension(".buffer.jsonl");
  return p.string();
}

SyncStatus_ SyncEngine::load_buffer_file(std::string_view state_text) {
  // Only files that hold the member are read for it again (an older build's
  // file kept the buffered events inline, which read_state_text takes).
  if (state_text.find(std::string("\"") + std::string(kBufferMark) + "\"") == std::string_view::npos)
    return Unit{};
  std::optional<BufferFileMark> mark;
  // A state file of a build before the digest counts bytes and events only,
  // and is read as before.
  std::optional<std::array<std::uint8_t, 32>> digest;
  auto read = json::decode_text(state_text, [&](const json::Decoder& dec,
                                                const json::Value& v) -> Status<json::JsonError> {
    if (!v.is_object()) return Unit{};
    auto counts = [&](const json::Value& x) -> Status<json::JsonError> {
      static const json::RecordShape shape{"struct BufferFileMark", false, false};
      BufferFileMark m;
      std::uint64_t events = 0;
      auto bytes_into = [&](const json::Value& n) -> Status<json::JsonError> {
        KR_ASSIGN(m.bytes, dec.u64(n));
        return Unit{};
      };
      auto events_into = [&](const json::Value& n) -> Status<json::JsonError> {
        KR_ASSIGN(events, dec.u64(n));
        return Unit{};
      };
      auto digest_into = [&](const json::Value& n) -> Status<json::JsonError> {
        KR_ASSIGN(std::string hex, dec.string(n));
        auto bytes = crypto::from_hex(hex);
        if (!bytes || bytes->size() != 32) return Err(dec.invalid_value(n, "a SHA-256 digest in hexadecimal"));
        std::array<std::uint8_t, 32> d{};
        std::copy(bytes->begin(), bytes->end(), d.begin());
        digest = d;
        return Unit{};
      };
      KR_TRY(json::decode_struct(dec, x, shape,
                                 {json::Field{"bytes", json::Presence::Required, bytes_into},
                                  json::Field{"events", json::Presence::Required, events_into},
                                  json::Field{"digest", json::Presence::OptionalDefaulted, digest_into}}));
      m.events = static_cast<std::size_t>(events);
      mark = m;
      return Unit{};
    };
    static const json::RecordShape shape{"struct SyncEngineSnapshot"};
    return json::decode_struct(dec, v, shape,
                               {json::Field{kBufferMark, json::Presence::OptionalDefaulted, counts}});
  });
  if (!read) return Err(unreadable_sync_file(SyncError::serialization(read.error().message()), *state_path_));
  if (!mark || mark->events == 0) return Unit{};
  const std::string& path = *buffer_path_;
  const std::string bytes = std::to_string(mark->bytes);
  const std::string counted =
      "the state file " + *state_path_ + " counts " + counted_events(mark->events) + " in its first " + bytes + " bytes";
  // What the state file counts, said after "its first <bytes> bytes".
  const std::string in_which = ", in which the state file counts " + counted_events(mark->events) + ", ";
  // Every refusal says which file, what the state file expected of it, and
  // the way out: the two files are of different moments, or one is damaged.
  auto refused = [&](const std::string& why) {
    return Err(SyncError::storage("read " + std::string(kBufferWhat) + " failed: sync file " + path + " " + why +
                                  ". " + std::string(kRestoreSyncFilesTogether)));
  };
  const std::string other = "is not the buffer file that the state file " + *state_path_ + " was saved with: ";
  std::string text;
  FileStamp stamp;
  KR_ASSIGN(ReadOutcome outcome, read_sync_file(path, text, kBufferWhat, &stamp));
  if (outcome == ReadOutcome::Missing)
    return refused("is missing, but " + counted);
  // Bytes beyond the mark are a save that did not finish: never read.
  if (text.size() < mark->bytes)
    return refused("holds " + std::to_string(text.size()) + " bytes, but " + counted);
  std::string_view held = std::string_view(text).substr(0, static_cast<std::size_t>(mark->bytes));
  if (!is_valid_utf8(held)) return refused(other + "its first " + bytes + " bytes" + in_which + "are not UTF-8 text");
  std::vector<SyncEvent> events;
  std::size_t at = 0;
  while (at < held.size()) {
    std::size_t end = held.find('\n', at);
    if (end == std::string_view::npos)
      return refused(other + "its first " + bytes + " bytes" + in_which + "end inside a line");
    auto e = read_event_text(held.substr(at, end - at));
    if (!e)
      return Err(SyncError::serialization("read " + std::string(kBufferWhat) + " failed: sync file " + path +
                                          ", line " + std::to_string(events.size() + 1) +
                                          ", is not a pulled event (" + e.error().message() + "). " +
                                          std::string(kRestoreSyncFilesTogether)));
    events.push_back(std::move(*e));
    at = end + 1;
  }
  if (events.size() != mark->events)
    return refused(other + "its first " + bytes + " bytes" + in_which + "hold " + std::to_string(events.size()));
  const std::array<std::uint8_t, 32> lines_digest = chain_lines({}, held);
  if (digest && *digest != lines_digest)
    return refused(other + "its first " + bytes + " bytes hold " + counted_events(mark->events) +
                   ", as many as the state file counts, but other ones");
  mark->digest = lines_digest;
  // Events kept inline (by an older build, which never writes the mark; so
  // only a file edited by hand holds both) come first; the buffer file is
  // then written whole at the next save.
  const bool inline_events = !buffer_.empty();
  for (SyncEvent& ev : events) buffer_.push_back(std::move(ev));
  if (!inline_events) {
    buffer_saved_ = *mark;
    buffer_stamp_ = stamp;
  }
  return Unit{};
}

SyncResult<SyncEngine::BufferFileMark> SyncEngine::write_buffer_file() const {
  if (buffer_.empty()) return BufferFileMark{};
  // The buffer only grows between saves, or is drained whole (and saved
  // empty): the events the saved mark counts are its first ones.
  const BufferFileMark from = buffer_saved_.events <= buffer_.size() ? buffer_saved_ : BufferFileMark{};
  if (from.events == buffer_.size()) return from;
  std::string text;
  if (buffer_stamp_) {
    for (std::size_t i = from.events; i < buffer_.size(); ++i) append_buffer_line(text, buffer_[i]);
    KR_ASSIGN(InPlaceFile file, open_in_place(*buffer_path_, kBufferWhat, *buffer_stamp_));
    if (file.is_open()) {
      auto written = file.write_at(from.bytes, text, true, true, kBufferWhat, *buffer_stamp_);
      if (!written) {
        buffer_stamp_.reset();
        return Err(std::move(written).error());
      }
      return BufferFileMark{from.bytes + text.size(), buffer_.size(), chain_lines(from.digest, text)};
    }
    text.clear();
  }
  // A first save, a failed one, or a file changed behind this engine's back:
  // the whole buffer goes into a new file. An event's line is the same
  // whenever it is written (payloads are held with their members sorted),
  // so a crash before the state save leaves the saved mark true.
  for (const SyncEvent& e : buffer_) append_buffer_line(text, e);
  FileStamp stamp;
  auto written = replace_file(*buffer_path_, text, kBufferWhat, &stamp);
  buffer_stamp_.reset();
  if (!written) return Err(std::move(written).error());
  buffer_stamp_ = stamp;
  return BufferFileMark{text.size(), buffer_.size(), chain_lines({}, text)};
}

SyncResult<SyncEngine> SyncEngine::open(SyncConfig config) {
  KR_TRY(config.validate());
  SyncEngine e;
  if (config.state_path) e.state_path_ = *config.state_path;
  else if (config.outbox_path) e.state_path_ = derive_state_path(*config.outbox_path);
  if (e.state_path_) e.buffer_path_ = derive_buffer_path(*e.state_path_);
  // The buffer's file is named after the state file: a state_path whose
  // buffer name is the outbox's ("s.state" beside an outbox "s.buffer.jsonl")
  // would have every pull write pulled events over the pending ones.
  auto buffer_is_outbox = [&](bool on_disk) {
    if (!e.buffer_path_ || !config.outbox_path) return false;
    std::error_code ec;
    if (on_disk) return std::filesystem::equivalent(*e.buffer_path_, *config.outbox_path, ec);
    auto normal = [&](const std::string& p) { return std::filesystem::absolute(p, ec).lexically_normal(); };
    return normal(*e.buffer_path_) == normal(*config.outbox_path);
  };
  auto buffer_refusal = [&] {
    return Err(SyncError::invalid_config("state_path " + *e.state_path_ + " puts the pulled-events buffer file at " +
                                         *e.buffer_path_ + ", which is the outbox file; give the state file "
                                         "another name"));
  };
  if (buffer_is_outbox(false)) return buffer_refusal();
  // Held before anything is read, for as long as the engine lives: a second
  // engine on these files would rewrite them from its own memory.
  KR_TRY(e.lock_files(config));
  e.outbox_ = Outbox(config.outbox_capacity, config.outbox_path);
  KR_TRY(e.outbox_.load());
  if (buffer_is_outbox(true)) return buffer_refusal();
  SyncEngineSnapshot snap;
  std::string state_text;
  if (e.state_path_) {
    KR_ASSIGN(ReadOutcome outcome, read_sync_file(*e.state_path_, state_text, kStateWhat));
    if (outcome == ReadOutcome::Read && !is_valid_utf8(state_text))
      return Err(unreadable_sync_file(not_utf8_error(kStateWhat), *e.state_path_));
    if (outcome == ReadOutcome::Read && !is_blank(state_text)) {
      auto parsed = read_state_text(state_text);
      if (!parsed)
        return Err(unreadable_sync_file(SyncError::serialization(parsed.error().message()), *e.state_path_));
      snap = std::move(*parsed);
    } else {
      state_text.clear();
    }
  }
  e.state_ = std::move(snap.state);
  std::uint64_t handed_out = e.outbox_.next_sequence() == 0 ? 0 : e.outbox_.next_sequence() - 1;
  e.state_.local_head = std::max(e.state_.local_head, handed_out);
  // A blank or lost outbox file must not make local sequences repeat.
  e.outbox_.raise_next_sequence(e.state_.local_head == ~std::uint64_t{0} ? e.state_.local_head
                                                                         : e.state_.local_head + 1);
  e.next_pull_cursor_ = snap.next_pull_cursor;
  e.remote_rollback_ = snap.remote_rollback;
  e.dead_letters_ = std::move(snap.dead_letters);
  e.confirmations_ = std::move(snap.confirmations);
  e.attestations_ = std::move(snap.attestations);
  e.manifests_ = std::move(snap.manifests);
  e.pins_ = std::move(snap.tofu_signer_pins);
  e.config_ = std::move(config);
  std::uint64_t keep = e.keep_count();
  keep_newest(e.confirmations_, keep);
  keep_newest(e.attestations_, keep);
  keep_newest(e.manifests_, keep);
  // A push saves its outcomes before it drops the settled events from the
  // outbox; after a crash between the two saves those events are settled
  // already and leave the outbox now.
  std::unordered_set<Uuid> settled;
  for (const auto& d : e.dead_letters_) settled.insert(d.event.id);
  for (const auto& c : e.confirmations_) settled.insert(c.event_id);
  e.forget_pulled_marks_behind_saved_cursor();
  KR_TRY(e.outbox_.remove_ids(settled));
  e.state_.pending_count = e.outbox_.size();
  for (SyncEvent& ev : snap.buffered_events) e.buffer_.push_back(std::move(ev));
  if (e.buffer_path_) KR_TRY(e.load_buffer_file(state_text));
  e.initialized_ = true;
  return e;
}

SyncStatus_ SyncEngine::lock_files(const SyncConfig& config) {
  if (config.outbox_path) {
    KR_ASSIGN(SyncFilesLock lock, SyncFilesLock::take(*config.outbox_path, "outbox snapshot"));
    locks_.push_back(std::move(lock));
  }
  std::vector<std::string> taken;
  if (config.outbox_path) taken.push_back(lock_path_for(*config.outbox_path));
  auto take = [&](const std::string& path, std::string_view what) -> SyncStatus_ {
    std::string lock_path = lock_path_for(path);
    if (std::find(taken.begin(), taken.end(), lock_path) != taken.end()) return Unit{};
    KR_ASSIGN(SyncFilesLock lock, SyncFilesLock::take(path, what));
    locks_.push_back(std::move(lock));
    taken.push_back(std::move(lock_path));
    return Unit{};
  };
  if (state_path_) KR_TRY(take(*state_path_, kStateWhat));
  // The buffer file is locked too: two state files of one stem (s.json and
  // s.jsonl) name one buffer file, and a state file may be named as
  // another engine's buffer file.
  if (buffer_path_) KR_TRY(take(*buffer_path_, kBufferWhat));
  // With every lock held no save of these files is under way: a temporary
  // file of one is what a process killed mid-save left behind.
  for (const std::optional<std::string>* path :
       std::initializer_list<const std::optional<std::string>*>{&config.outbox_path, &state_path_, &buffer_path_})
    if (*path) remove_stale_temporaries(**path);
  return Unit{};
}

SyncStatus_ SyncEngine::persist_state_snapshot() const {
  if (!state_path_) return Unit{};
  // The buffered events go first: the state file saved next counts them.
  KR_ASSIGN(BufferFileMark buffered, write_buffer_file());
  // The pretty form of the snapshot object, member by member; the
  // confirmations, up to confirmation_capacity of them and rewritten by every
  // push, take the texts made for them before.
  std::string text = "{";
  auto member = [&](std::string_view key) {
    text += text.size() == 1 ? "\n  " : ",\n  ";
    json::write_json_string(text, key);
    text += ": ";
  };
  member("state");
  write_pretty(text, to_value(state_), 1);
  if (next_pull_cursor_) {
    member("next_pull_cursor");
    write_pretty(text, json::Value::from_u64(*next_pull_cursor_), 1);
  }
  if (!dead_letters_.empty()) {
    member("dead_letters");
    write_pretty(text, list_value(dead_letters_), 1);
  }
  if (!confirmations_.empty()) {
    member("confirmations");
    write_confirmations(text);
  }
  if (!attestations_.empty()) {
    member("attestations");
    write_pretty(text, list_value(attestations_), 1);
  }
  if (!manifests_.empty()) {
    member("manifests");
    write_pretty(text, list_value(manifests_), 1);
  }
  if (!pins_.empty()) {
    json::Value pins = json::Value::object();
    for (const auto& [k, v] : pins_) pins.add(k, json::Value(v));
    member("tofu_signer_pins");
    write_pretty(text, pins, 1);
  }
  if (buffered.events > 0) {
    json::Value mark = json::Value::object();
    mark.add("bytes", json::Value::from_u64(buffered.bytes));
    mark.add("events", json::Value::from_u64(buffered.events));
    mark.add("digest", json::Value(crypto::to_hex(buffered.digest)));
    member(kBufferMark);
    write_pretty(text, mark, 1);
  }
  if (remote_rollback_) {
    member("remote_rollback");
    write_pretty(text, to_value(*remote_rollback_), 1);
  }
  text += "\n}";
  FileStamp stamp;
  auto saved = replace_file(*state_path_, text, kStateWhat, &stamp);
  state_image_.reset();
  if (!saved) return saved;
  const bool emptied = buffered.events == 0 && buffer_saved_.events > 0;
  buffer_saved_ = buffered;
  // A drained buffer's file is cut, so that its bytes leave the disk; when
  // that fails the next save writes the file whole.
  if (emptied && buffer_stamp_) {
    auto file = open_in_place(*buffer_path_, kBufferWhat, *buffer_stamp_);
    if (!file || !file->is_open() || !file->write_at(0, {}, true, false, kBufferWhat, *buffer_stamp_))
      buffer_stamp_.reset();
  }
  // The counters are the state's first and last members: the first match of
  // each key at the state's indentation is theirs.
  auto digits_after = [&](std::string_view key, std::size_t& at, std::size_t& len) {
    std::size_t k = text.find(key);
    if (k == std::string::npos) return false;
    at = k + key.size();
    len = 0;
    while (at + len < text.size() && text[at + len] >= '0' && text[at + len] <= '9') ++len;
    return len > 0;
  };
  StateFileImage image;
  if (digits_after("\n    \"local_head\": ", image.head_at, image.head_len) &&
      digits_after("\n    \"pending_count\": ", image.pending_at, image.pending_len) &&
      image.head_at < image.pending_at) {
    image.stamp = stamp;
    image.text = std::move(text);
    state_image_ = std::move(image);
  }
  return Unit{};
}

void SyncEngine::write_confirmations(std::string& out) const {
  std::vector<ConfirmationText> texts;
  texts.reserve(confirmations_.size());
  std::size_t j = 0;
  for (const PushConfirmation& c : confirmations_) {
    std::size_t k = j;
    while (k < confirmation_texts_.size() && !confirmation_texts_[k].same(c)) ++k;
    if (k < confirmation_texts_.size()) {
      texts.push_back(confirmation_texts_[k]);
      j = k + 1;
      continue;
    }
    auto made = std::make_shared<std::string>();
    write_pretty(*made, to_value(c), 2);
    texts.push_back(ConfirmationText{c.event_id, c.remote_sequence, c.confirmed_at, std::move(made)});
  }
  out += "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    out += i == 0 ? "\n    " : ",\n    ";
    out += *texts[i].text;
  }
  out += "\n  ]";
  confirmation_texts_ = std::move(texts);
}

SyncStatus_ SyncEngine::save_counters() {
  if (!state_path_) return Unit{};
  if (!state_image_) return persist_state_snapshot();
  StateFileImage& image = *state_image_;
  std::string head = std::to_string(state_.local_head);
  std::string pending = std::to_string(state_.pending_count);
  if (head.size() != image.head_len || pending.size() != image.pending_len) return persist_state_snapshot();
  KR_ASSIGN(InPlaceFile file, open_in_place(*state_path_, kStateWhat, image.stamp));
  if (!file.is_open()) return persist_state_snapshot();
  image.text.replace(image.head_at, head.size(), head);
  image.text.replace(image.pending_at, pending.size(), pending);
  std::size_t end = image.pending_at + image.pending_len;
  std::string_view span = std::string_view(image.text).substr(image.head_at, end - image.head_at);
  // With the outbox in memory the state file is the only record of the
  // sequences handed out, so it is flushed.
  bool flush = !outbox_.path().has_value();
  auto written = file.write_at(image.head_at, span, false, flush, kStateWhat, image.stamp);
  if (!written) state_image_.reset();
  return written;
}

SyncStatus_ SyncEngine::check_reported_head(std::optional<std::uint64_t> reported) {
  if (!reported) return Unit{};
  const std::uint64_t held = highest_held_remote_sequence();
  if (*reported >= held) return Unit{};
  // The first rollback seen is the one kept: later heads of the same
  // sequencer say nothing new about what it lost.
  if (!remote_rollback_) remote_rollback_ = RemoteRollback{held, *reported};
  // The record keeps caught_up false across a restart. When the state file
  // cannot take it now, it stays in memory and goes with the next save; the
  // rollback is what the call reports either way.
  (void)persist_state_snapshot();
  return Err(SyncError::remote_rollback(*reported, held));
}

bool SyncEngine::knows_event(const Uuid& id) const {
  if (outbox_.contains(id)) return true;
  for (const auto& d : dead_letters_)
    if (d.event.id == id) return true;
  for (const auto& c : confirmations_)
    if (c.event_id == id) return true;
  return false;
}

SyncResult<std::uint64_t> SyncEngine::record(SyncEvent event) {
  if (auto why = unstorable_reason(event)) return Err(SyncError::invalid_event(*why));
  if (event.sequence_authority != SequenceAuthority::CanonicalRemote && knows_event(event.id))
    return Err(SyncError::duplicate_event_id(event.id.to_string()));
  KR_ASSIGN(std::uint64_t s, outbox_.append(std::move(event)));
  const std::uint64_t before = state_.local_head;
  state_.local_head = std::max(before, s);
  state_.pending_count = outbox_.size();
  // The state file keeps the highest sequence handed out, so that a lost or
  // blanked outbox file never makes a sequence repeat: an event counts as
  // recorded only once both files hold it. The outbox append was flushed;
  // this save changes two numbers in place and is not flushed (see
  // save_counters), so a record costs one flush.
  auto saved = save_counters();
  if (saved) return s;
  SyncError e1 = std::move(saved).error();
  auto undone = outbox_.undo_append();
  if (!undone) {
    // The outbox file holds the event, flushed, and so does memory: it is
    // pending and goes with the next push, so the call must not read as a
    // record that did not happen (a host would record it again under a new
    // id and send the change twice). The state file follows at its next save.
    const SyncEvent& kept = outbox_.events().back();
    return Err(SyncError::storage(
        "event " + kept.id.to_string() + " was recorded in the outbox at local sequence " + std::to_string(s) +
        " and stays pending: the next push sends it, so do not record it again. The state file could not be "
        "saved (" + e1.display() + "), nor the event taken back out of the outbox (" + undone.error().display() +
        ")"));
  }
  state_.local_head = before;
  state_.pending_count = outbox_.size();
  return Err(std::move(e1));
}

SyncResult<DeadLetter> SyncEngine::discard_dead_letter(const Uuid& event_id) {
  auto it = std::find_if(dead_letters_.begin(), dead_letters_.end(),
                         [&](const DeadLetter& d) { return d.event.id == event_id; });
  if (it == dead_letters_.end()) return Err(SyncError::not_found("dead-letter event " + event_id.to_string()));
  // Without its dead letter, an event the outbox file still holds would
  // open as pending: the file is written without it first.
  KR_TRY(outbox_.write_if_behind());
  std::ptrdiff_t pos = it - dead_letters_.begin();
  DeadLetter removed = std::move(*it);
  dead_letters_.erase(it);
  auto saved = persist_state_snapshot();
  if (!saved) {
    dead_letters_.insert(dead_letters_.begin() + pos, std::move(removed));
    return Err(std::move(saved).error());
  }
  return removed;
}

SyncResult<std::vector<DeadLetter>> SyncEngine::drain_dead_letters() {
  KR_TRY(outbox_.write_if_behind());  // as discard_dead_letter
  std::vector<DeadLetter> taken = std::move(dead_letters_);
  dead_letters_.clear();
  auto saved = persist_state_snapshot();
  if (!saved) {
    dead_letters_ = std::move(taken);
    return Err(std::move(saved).error());
  }
  return taken;
}

SyncResult<std::vector<PushConfirmation>> SyncEngine::drain_confirmations() {
  std::vector<PushConfirmation> taken = std::move(confirmations_);
  confirmations_.clear();
  auto saved = persist_state_snapshot();
  if (!saved) {
    confirmations_ = std::move(taken);
    return Err(std::move(saved).error());
  }
  return taken;
}

SyncResult<std::vector<SyncEvent>> SyncEngine::drain_buffer() {
  std::deque<SyncEvent> taken = std::move(buffer_);
  buffer_.clear();
  if (!taken.empty()) {
    auto saved = persist_state_snapshot();
    if (!saved) {
      buffer_ = std::move(taken);
      return Err(std::move(saved).error());
    }
  }
  return std::vector<SyncEvent>(std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
}

SyncResult<std::uint64_t> SyncEngine::requeue_dead_letter(const Uuid& event_id) {
  auto it = std::find_if(dead_letters_.begin(), dead_letters_.end(),
                         [&](const DeadLetter& d) { return d.event.id == event_id; });
  if (it == dead_letters_.end()) return Err(SyncError::not_found("dead-letter event " + event_id.to_string()));
  if (outbox_.contains(event_id)) return Err(SyncError::duplicate_event_id(event_id.to_string()));
  std::ptrdiff_t pos = it - dead_letters_.begin();
  KR_ASSIGN(std::uint64_t s, outbox_.append(it->event));
  DeadLetter removed = std::move(dead_letters_[static_cast<std::size_t>(pos)]);
  dead_letters_.erase(dead_letters_.begin() + pos);
  state_.pending_count = outbox_.size();
  state_.local_head = std::max(state_.local_head, s);
  auto saved = persist_state_snapshot();
  if (saved) return s;
  SyncError e1 = std::move(saved).error();
  dead_letters_.insert(dead_letters_.begin() + pos, std::move(removed));
  auto outbox_saved = outbox_.remove_ids({event_id});
  if (outbox_saved) {
    state_.pending_count = outbox_.size();
    return Err(std::move(e1));
  }
  // The outbox file holds the event again, and the state file its dead
  // letter: opening reads that as a dead letter (it drops an outbox event a
  // dead letter settled), so memory is made to agree, and the call did
  // nothing anyone sees. The file loses the event at the outbox's next
  // write, made before any change that would let it count as pending.
  outbox_.forget_unwritten(event_id);
  state_.pending_count = outbox_.size();
  return Err(SyncError::storage(
      "dead letter " + event_id.to_string() + " was not requeued and stays a dead letter, not pending: the "
      "state file could not be saved (" + e1.display() + "), nor the event taken back out of the outbox "
      "file (" + outbox_saved.error().display() + "), which holds it until its next write; opening, and every "
      "later change, read it as the dead letter it is"));
}

// ---------------------------------------------------------------- views

SyncStatusView SyncEngine::status() const {
  SyncStatusView v;
  v.initialized = initialized_;
  v.local_head = state_.local_head;
  v.remote_head = state_.remote_head;
  v.remote_state_root = state_.remote_state_root;
  v.last_commitment_id = state_.last_commitment_id;
  v.remote_cursor = state_.remote_cursor;
  v.next_pull_cursor = next_pull_cursor_;
  v.last_acknowledged_remote_sequence = state_.last_acknowledged_remote_sequence;
  v.pending = outbox_.size();
  v.dead_letters = dead_letters_.size();
  v.retained_confirmations = confirmations_.size();
  v.lag = state_.remote_head >= state_.remote_cursor ? state_.remote_head - state_.remote_cursor : 0;
  // A sequencer that lost events it had acknowledged is never caught up
  // with: the events this runtime pulled or pushed below its cursor are not
  // all there any more, whatever the head says now.
  v.caught_up = state_.remote_cursor >= state_.remote_head && state_.pending_count == 0 && !remote_rollback_;
  v.last_push = state_.last_push;
  v.last_pull = state_.last_pull;
  v.buffered_events = buffer_.size();
  if (remote_rollback_) {
    v.remote_rollback_from = remote_rollback_->from;
    v.remote_rollback_to = remote_rollback_->to;
  }
  return v;
}

std::vector<SyncEvent> SyncEngine::buffered_events() const { return {buffer_.begin(), buffer_.end()}; }

namespace {

ConvergenceReceipt receipt_from_event(const SyncEvent& e, ReceiptStatus status, const Instant& observed_at) {
  ConvergenceReceipt r;
  r.event_id = e.id;
  r.status = status;
  r.command_id = e.command_id;
  r.event_type = e.event_type;
  r.entity_type = e.entity_type;
  r.entity_id = e.entity_id;
  r.local_sequence = e.local_sequence();
  r.hash = e.hash;
  r.source_agent_id = e.source_agent_id;
  r.kernel = e.kernel;
  r.event_timestamp = e.timestamp;
  r.observed_at = observed_at;
  return r;
}

void sort_receipts(std::vector<ConvergenceReceipt>& list) {
  std::stable_sort(list.begin(), list.end(), [](const ConvergenceReceipt& a, const ConvergenceReceipt& b) {
    auto key = [](const ConvergenceReceipt& r) {
      return std::make_tuple(r.local_sequence.value_or(0), r.remote_sequence.value_or(0),
                             r.observed_at.unix_millis());
    };
    auto ka = key(a), kb = key(b);
    if (ka != kb) return ka < kb;
    return a.event_id < b.event_id;
  });
}

void add_distinct(std::vector<std::string>& list, const std::optional<std::string>& v) {
  if (v && std::find(list.begin(), list.end(), *v) == list.end()) list.push_back(*v);
}

// `lost_events`: the sequencer was seen to have lost events it had
// acknowledged (a remote rollback is recorded). The state root and
// commitment known may be of events it no longer holds, so none covers a
// confirmed event: a command goes no further than confirmed_remote.
CommandConvergence build_command_convergence(std::string command_id, std::vector<ConvergenceReceipt> receipts,
                                             const SyncState& state, const VerifiedCommitmentManifest* manifest,
                                             bool lost_events) {
  CommandConvergence c;
  c.command_id = std::move(command_id);
  sort_receipts(receipts);
  for (const auto& r : receipts) {
    switch (r.status) {
      case ReceiptStatus::LocalPending: ++c.pending_receipts; break;
      case ReceiptStatus::ConfirmedRemote: ++c.confirmed_receipts; break;
      case ReceiptStatus::RejectedRemote: ++c.rejected_receipts; break;
    }
    if (r.local_sequence && (!c.max_local_sequence || *r.local_sequence > *c.max_local_sequence))
      c.max_local_sequence = r.local_sequence;
    if (r.remote_sequence && (!c.max_remote_sequence || *r.remote_sequence > *c.max_remote_sequence))
      c.max_remote_sequence = r.remote_sequence;
    add_distinct(c.remote_receipts, r.remote_receipt);
    add_distinct(c.rejection_codes, r.rejection_code);
    add_distinct(c.rejection_reasons, r.rejection_reason);
  }
  if (!lost_events && c.max_remote_sequence && state.remote_head >= *c.max_remote_sequence &&
      (state.remote_state_root || state.last_commitment_id)) {
    ConvergenceCommitment m;
    m.remote_head = state.remote_head;
    m.remote_cursor = state.remote_cursor;
    m.state_root = state.remote_state_root;
    m.commitment_id = state.last_commitment_id;
    if (manifest) {
      m.signer_id = manifest->signer_id;
      m.manifest_verified_at = manifest->verified_at;
    }
    c.commitment = std::move(m);
  }
  if (c.rejected_receipts > 0) c.status = ConvergenceStatus::RejectedRemote;
  else if (!c.max_remote_sequence || c.pending_receipts > 0) c.status = ConvergenceStatus::LocalPending;
  else if (!c.commitment) c.status = ConvergenceStatus::ConfirmedRemote;
  else if (state.remote_cursor >= *c.max_remote_sequence) c.status = ConvergenceStatus::Settled;
  else c.status = ConvergenceStatus::CommittedRemote;
  c.receipts = std::move(receipts);
  return c;
}

}  // namespace

std::vector<ConvergenceReceipt> SyncEngine::convergence_receipts() const {
  std::vector<ConvergenceReceipt> out;
  out.reserve(outbox_.events().size() + confirmations_.size() + dead_letters_.size());
  for (const SyncEvent& e : outbox_.events()) out.push_back(receipt_from_event(e, ReceiptStatus::LocalPending, e.timestamp));
  for (const PushConfirmation& c : confirmations_) {
    ConvergenceReceipt r;
    r.event_id = c.event_id;
    r.status = ReceiptStatus::ConfirmedRemote;
    r.command_id = c.command_id;
    r.event_type = c.event_type;
    r.entity_type = c.entity_type;
    r.entity_id = c.entity_id;
    r.local_sequence = c.local_sequence;
    r.remote_sequence = c.remote_sequence;
    r.hash = c.hash;
    r.source_agent_id = c.source_agent_id;
    r.kernel = c.kernel;
    r.event_timestamp = c.event_timestamp;
    r.observed_at = c.confirmed_at;
    r.remote_receipt = c.receipt;
    out.push_back(std::move(r));
  }
  for (const DeadLetter& d : dead_letters_) {
    ConvergenceReceipt r = receipt_from_event(d.event, ReceiptStatus::RejectedRemote, d.rejected_at);
    r.rejection_code = d.rejection.code;
    r.rejection_reason = d.rejection.reason;
    r.retryable = d.rejection.retryable;
    out.push_back(std::move(r));
  }
  return out;
}

SyncSnapshotView SyncEngine::snapshot() const {
  SyncSnapshotView s;
  s.status = status();
  s.verified_commitment_manifests = manifests_;
  s.command_attestations = attestations_;
  std::map<std::string, std::vector<ConvergenceReceipt>> groups;  // byte order of command ids
  for (ConvergenceReceipt& r : convergence_receipts())
    if (r.command_id) groups[*r.command_id].push_back(std::move(r));
  const VerifiedCommitmentManifest* manifest = nullptr;
  if (state_.last_commitment_id)
    for (const auto& m : manifests_)
      if (m.commitment_id == *state_.last_commitment_id) {
        manifest = &m;
        break;
      }
  for (auto& [id, receipts] : groups)
    s.command_convergences.push_back(build_command_convergence(id, std::move(receipts), state_, manifest,
                                                              remote_rollback_.has_value()));
  s.kernel_receipts = convergence_receipts();
  sort_receipts(s.kernel_receipts);
  s.confirmations = confirmations_;
  s.dead_letters = dead_letters_;
  s.buffered_events = buffered_events();
  return s;
}

}  // namespace kestrune::sync
