#include "engine/sync/pull_page_fault.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace kestrune::sync {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// The names the runtime reads in a page's event, and in its envelope
// (docs/sync_protocol.md, the pull): a fault in any other member is named
// only as such, never quoted.
constexpr std::array<std::string_view, 3> kItemMembers = {"envelope", "sequenced_at", "sequencedAt"};
constexpr std::array<std::string_view, 23> kEnvelopeMembers = {
    "event_id",         "event_type",       "entity_type",          "entity_id",
    "command_id",       "commandId",        "payload",              "payload_hash",
    "payload_plain_hash", "agent_signature", "agent_signature_scheme", "agentSignatureScheme",
    "agent_signature_bundle", "agentSignatureBundle", "base_version", "baseVersion",
    "source_agent_id",  "sourceAgentId",    "agent_key_id",         "agentKeyId",
    "kernel",           "sequence_number",  "created_at"};

template <std::size_t N>
bool known(const std::array<std::string_view, N>& names, std::string_view key) {
  return std::find(names.begin(), names.end(), key) != names.end();
}

// A reader of JSON text that knows only strings (and their escapes),
// brackets and separators: it finds where each value ends whatever the
// value holds, a fault the JSON reader stops at included, and at any depth.
class Scan {
 public:
  explicit Scan(std::string_view s) : s_(s) {}

  std::size_t size() const { return s_.size(); }

  std::size_t blanks(std::size_t i) const {
    while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t' || s_[i] == '\n' || s_[i] == '\r')) ++i;
    return i;
  }

  // Just past the string that opens at i, or kNone when it never closes.
  std::size_t string_end(std::size_t i) const {
    for (++i; i < s_.size(); ++i) {
      if (s_[i] == '\\') ++i;
      else if (s_[i] == '"') return i + 1;
    }
    return kNone;
  }

  // Just past the value that starts at i: a string, an array or object (its
  // brackets counted), or a run of any other bytes; kNone when it never ends.
  std::size_t value_end(std::size_t i) const {
    if (i >= s_.size()) return kNone;
    if (s_[i] == '"') return string_end(i);
    if (s_[i] == '[' || s_[i] == '{') {
      std::size_t depth = 0;
      for (; i < s_.size(); ++i) {
        const char c = s_[i];
        if (c == '"') {
          i = string_end(i);
          if (i == kNone) return kNone;
          --i;
        } else if (c == '[' || c == '{') {
          ++depth;
        } else if ((c == ']' || c == '}') && --depth == 0) {
          return i + 1;
        }
      }
      return kNone;
    }
    std::size_t j = i;
    while (j < s_.size() && std::string_view(" \t\n\r,:[]{}\"").find(s_[j]) == kNone) ++j;
    return j == i ? kNone : j;
  }

  // visit(key as written between its quotes, value start, value end) for
  // each member of the object at i, until visit returns false or what
  // follows is not a member; a value that never ends runs to the end.
  template <typename Visit>
  void members(std::size_t i, Visit visit) const {
    if (i >= s_.size() || s_[i] != '{') return;
    i = blanks(i + 1);
    while (i < s_.size() && s_[i] == '"') {
      const std::size_t key_end = string_end(i);
      if (key_end == kNone) return;
      const std::string_view key = s_.substr(i + 1, key_end - i - 2);
      const std::size_t colon = blanks(key_end);
      if (colon >= s_.size() || s_[colon] != ':') return;
      const std::size_t start = blanks(colon + 1);
      const std::size_t end = value_end(start);
      if (!visit(key, start, end == kNone ? s_.size() : end) || end == kNone) return;
      i = blanks(end);
      if (i >= s_.size() || s_[i] != ',') return;
      i = blanks(i + 1);
    }
  }

  // visit(index, start, end) for each element of the array at i, as members().
  template <typename Visit>
  void elements(std::size_t i, Visit visit) const {
    if (i >= s_.size() || s_[i] != '[') return;
    i = blanks(i + 1);
    for (std::size_t index = 0; i < s_.size() && s_[i] != ']'; ++index) {
      const std::size_t end = value_end(i);
      if (!visit(index, i, end == kNone ? s_.size() : end) || end == kNone) return;
      i = blanks(end);
      if (i >= s_.size() || s_[i] != ',') return;
      i = blanks(i + 1);
    }
  }

  std::string_view text(std::size_t start, std::size_t end) const { return s_.substr(start, end - start); }

 private:
  std::string_view s_;
};

// A sequence_number as the runtime reads one: plain digits, below 2^64.
std::optional<std::uint64_t> plain_u64(std::string_view digits) {
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

// The byte a reader fault stands at: its position is just past the byte it
// looked at (or consumed last), or the end of the text.
std::size_t fault_byte(std::string_view body, json::Position at) {
  std::size_t line_start = 0;
  std::uint32_t line = 1;
  for (std::size_t k = 0; k < body.size() && line < at.line; ++k) {
    if (body[k] == '\n') {
      ++line;
      line_start = k + 1;
    }
  }
  const std::size_t offset = std::min(body.size(), line_start + at.column);
  return offset == 0 ? 0 : offset - 1;
}

}  // namespace

std::string page_event_text(const PageEventPlace& place) {
  const std::string index = "event " + std::to_string(place.index + 1) + " of the page";
  if (!place.sequence) return index;
  return "the event at sequence " + std::to_string(*place.sequence) + " (" + index + ")";
}

SyncError unreadable_page_event(const PageEventPlace& place, std::string_view what) {
  return SyncError::transport("failed to decode sequencer pull response: error decoding response body: " +
                              page_event_text(place) + " cannot be read: " + std::string(what) +
                              ", and the sequencer must cut it");
}

std::optional<SyncError> unparsed_page_event(std::string_view body, const json::JsonError& fault) {
  if (!fault.position.known() || body.empty()) return std::nullopt;
  const std::size_t at = fault_byte(body, fault.position);
  const Scan scan(body);
  std::optional<PageEventPlace> place;
  std::size_t event_start = 0;
  scan.members(scan.blanks(0), [&](std::string_view key, std::size_t start, std::size_t end) {
    if (key != "events" || at < start || at >= end) return true;
    scan.elements(start, [&](std::size_t index, std::size_t element_start, std::size_t element_end) {
      if (at < element_start || at >= element_end) return true;
      place = PageEventPlace{index, std::nullopt};
      event_start = element_start;
      return false;
    });
    return false;
  });
  if (!place) return std::nullopt;

  // The member the fault lies in, and the event's sequence wherever it stands.
  std::string member;
  scan.members(event_start, [&](std::string_view key, std::size_t start, std::size_t end) {
    const bool inside = at >= start && at < end;
    if (key == "envelope") {
      scan.members(start, [&](std::string_view name, std::size_t value_start, std::size_t value_end) {
        if (name == "sequence_number") {
          place->sequence = plain_u64(scan.text(value_start, value_end));
          if (place->sequence == std::uint64_t{0}) place->sequence.reset();  // no event's number
        }
        if (at >= value_start && at < value_end)
          member = known(kEnvelopeMembers, name) ? "`" + std::string(name) + "`"
                                                 : "a member of its envelope that the runtime skips";
        return true;
      });
      if (inside && member.empty()) member = "its `envelope`";
    } else if (inside) {
      member = known(kItemMembers, key) ? "`" + std::string(key) + "`" : "a member that the runtime skips";
    }
    return true;
  });
  if (member.empty()) member = "it";
  // The reader's own description of the fault: one of its fixed texts, none
  // of which quotes the page.
  const std::string what = fault.description == "recursion limit exceeded"
                               ? member + " nests arrays and objects deeper than a page may hold (" +
                                     std::to_string(json::kMaxNestingDepth) +
                                     " levels in all, 123 within a member of an envelope)"
                               : member + " cannot be read as JSON (" + fault.description + ")";
  return unreadable_page_event(*place, what);
}

}  // namespace kestrune::sync
