// Texts of HTTP answers (see http_text.hpp).
#include "engine/core/http_text.hpp"

#include <algorithm>

namespace kestrune {

const char* http_reason_phrase(long code) {
  switch (code) {
    case 100: return "Continue"; case 101: return "Switching Protocols"; case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK"; case 201: return "Created"; case 202: return "Accepted";
    case 203: return "Non Authoritative Information"; case 204: return "No Content"; case 205: return "Reset Content";
    case 206: return "Partial Content"; case 207: return "Multi-Status"; case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices"; case 301: return "Moved Permanently"; case 302: return "Found";
    case 303: return "See Other"; case 304: return "Not Modified"; case 305: return "Use Proxy";
    case 307: return "Temporary Redirect"; case 308: return "Permanent Redirect";
    case 400: return "Bad Request"; case 401: return "Unauthorized"; case 402: return "Payment Required";
    case 403: return "Forbidden"; case 404: return "Not Found"; case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable"; case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout"; case 409: return "Conflict"; case 410: return "Gone";
    case 411: return "Length Required"; case 412: return "Precondition Failed"; case 413: return "Payload Too Large";
    case 414: return "URI Too Long"; case 415: return "Unsupported Media Type"; case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed"; case 418: return "I'm a teapot"; case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity"; case 423: return "Locked"; case 424: return "Failed Dependency";
    case 426: return "Upgrade Required"; case 428: return "Precondition Required"; case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large"; case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error"; case 501: return "Not Implemented"; case 502: return "Bad Gateway";
    case 503: return "Service Unavailable"; case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported"; case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage"; case 508: return "Loop Detected"; case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return nullptr;
  }
}

// Invalid UTF-8 sequences become U+FFFD.
std::string lossy_utf8(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + len <= in.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
    if (ok) {
      out.append(in, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::string_view without_cut_utf8_sequence(std::string_view bytes) {
  std::size_t i = bytes.size(), continuation = 0;
  while (i > 0 && continuation < 3 && (static_cast<unsigned char>(bytes[i - 1]) & 0xC0) == 0x80) {
    --i;
    ++continuation;
  }
  if (i == 0) return bytes;
  const unsigned char lead = static_cast<unsigned char>(bytes[i - 1]);
  const std::size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (wanted > 1 && continuation + 1 < wanted) return bytes.substr(0, i - 1);
  return bytes;
}

namespace {

// Characters of a token or key as services write them (base64, base64url,
// hex, JWT dots).
bool token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~' || c == '+' || c == '/' || c == '=';
}

bool starts_with_ignoring_case(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    char c = text[at + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[k]) return false;
  }
  return true;
}

constexpr std::size_t kMinMaskedSecretBytes = 4;
constexpr std::size_t kMinMaskedTokenBytes = 8;
constexpr std::string_view kMask = "***";
// What stands for a query or a fragment of a quoted URL: "…".
constexpr std::string_view kHiddenUrlPart = "\xE2\x80\xA6";

}  // namespace

std::string mask_credentials(std::string_view text, std::string_view secret) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (secret.size() >= kMinMaskedSecretBytes && text.substr(i, secret.size()) == secret) {
      out += kMask;
      i += secret.size();
      continue;
    }
    std::size_t keep = 0;  // the bytes before the token that stay readable
    if (starts_with_ignoring_case(text, i, "bearer")) {
      keep = 6;
      while (i + keep < text.size() && (text[i + keep] == ' ' || text[i + keep] == '\t')) ++keep;
      if (keep == 6) keep = 0;  // "bearer" not followed by a space is a word
    } else if (text.substr(i, 3) == "sk-") {
      // Whatever stands before it: a key glued to a name ("api_key=sk-...",
      // "xsk-...") is a key all the same.
      keep = 3;
    }
    if (keep > 0) {
      std::size_t end = i + keep;
      while (end < text.size() && token_char(text[end])) ++end;
      // "bearer of" is a word, not a credential: a token has some length.
      if (end - (i + keep) >= kMinMaskedTokenBytes) {
        out.append(text.substr(i, keep));
        out += kMask;
        i = end;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

namespace {

// Where runs end: white space, quotes and JSON punctuation.
bool run_separator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '"' || c == '\'' ||
         c == ',' || c == ':' || c == '{' || c == '}' || c == '[' || c == ']' || c == '(' || c == ')' || c == '<' ||
         c == '>';
}

// The second character of an escape that stands for a character other
// than a letter or digit.
bool is_letter_escape(char c) {
  return c == '0' || c == 't' || c == 'r' || c == 'n' || c == '\\' || c == '"' || c == '\'';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The decoder's escape "\u{X...}" (1 to 6 hex digits) at `at`: its bytes
// and the code point it writes, or 0 bytes when there is none.
struct BracedEscape {
  std::size_t size = 0;
  unsigned value = 0;
};
BracedEscape braced_escape(std::string_view text, std::size_t at) {
  if (at + 3 >= text.size() || text[at] != '\\' || text[at + 1] != 'u' || text[at + 2] != '{') return {};
  BracedEscape found;
  std::size_t k = at + 3;
  for (; k < text.size() && k < at + 3 + 6 && hex_digit(text[k]) >= 0; ++k)
    found.value = found.value * 16 + static_cast<unsigned>(hex_digit(text[k]));
  if (k == at + 3 || k >= text.size() || text[k] != '}') return {};
  found.size = k + 1 - at;
  return found;
}

// The bytes of the escape at `at` that holds a quote or a brace (\", \'
// or \u{X...}), or 1.
std::size_t escape_size(std::string_view text, std::size_t at) {
  if (text[at] == '\\' && at + 1 < text.size() && (text[at + 1] == '"' || text[at + 1] == '\'')) return 2;
  const BracedEscape braced = braced_escape(text, at);
  return braced.size > 0 ? braced.size : 1;
}

// The letters and digits of `text` in ASCII lower case, after \uXXXX, the
// decoder's \u{X...} and %XX escapes are decoded (an escape of anything
// else is left out), and without the one-letter escapes \0, \t, \r, \n,
// \\, \" and \', which stand for characters that are no letter or digit
// ("s\u{200b}k\tk" holds the letters "skk", as its reader sees them).
std::string comparable_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto keep = [&out](unsigned value) {
    if (value >= 'A' && value <= 'Z') value += 'a' - 'A';
    if ((value >= 'a' && value <= 'z') || (value >= '0' && value <= '9')) out += static_cast<char>(value);
  };
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 5 < text.size() && text[i + 1] == 'u') {
      unsigned value = 0;
      bool hex = true;
      for (std::size_t k = 2; k < 6; ++k) {
        const int d = hex_digit(text[i + k]);
        if (d < 0) hex = false;
        value = value * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
      }
      if (hex) {
        keep(value);
        i += 6;
        continue;
      }
    }
    if (const BracedEscape braced = braced_escape(text, i); braced.size > 0) {
      keep(braced.value);
      i += braced.size;
      continue;
    }
    if (text[i] == '\\' && i + 1 < text.size() && is_letter_escape(text[i + 1])) {
      i += 2;
      continue;
    }
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      keep(static_cast<unsigned>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
      i += 3;
      continue;
    }
    keep(static_cast<unsigned char>(text[i]));
    ++i;
  }
  return out;
}

}  // namespace

std::string without_secret_pieces(std::string_view text, std::string_view secret) {
  const std::string key = comparable_chars(secret);
  if (key.size() < kMinMaskedSecretBytes) return std::string(text);
  const std::size_t piece = std::min(key.size(), kSecretPieceChars);
  auto holds_piece = [&](std::string_view run) {
    const std::string chars = comparable_chars(run);
    if (chars.size() < piece) return false;
    for (std::size_t k = 0; k + piece <= key.size(); ++k) {
      if (chars.find(std::string_view(key).substr(k, piece)) != std::string::npos) return true;
    }
    return false;
  };
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (run_separator(text[i])) {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    // An escaped quote (\") and the decoder's \u{X...} are part of the
    // quoted value, not its end.
    while (end < text.size() && !run_separator(text[end])) end += escape_size(text, end);
    end = std::min(end, text.size());
    const std::string_view run = text.substr(i, end - i);
    if (holds_piece(run)) {
      out += kMask;
    } else {
      out.append(run);
    }
    i = end;
  }
  return out;
}

std::string quoted_error_body(std::string_view body, bool cut, std::size_t max_bytes, std::string_view secret) {
  const std::string masked = mask_credentials(body, secret);
  if (!cut && masked.size() <= max_bytes) return lossy_utf8(masked);
  const std::string_view head(masked.data(), std::min(masked.size(), max_bytes));
  return lossy_utf8(std::string(without_cut_utf8_sequence(head))) + std::string(kTruncatedBodyMark);
}

namespace {

bool is_port_number(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_scheme_char(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Where the URL reader takes the authority to begin: after a scheme (a
// letter, then letters, digits, "+", "-" and "."), its ":" and the whole run
// of '/' and '\' that follows, one slash or three as well as two
// ("https:/host:port" names host and port as "https://host:port" does).
// Without such a run, after the first "://", else at the start.
std::size_t authority_start(std::string_view url) {
  if (!url.empty() && is_ascii_letter(url[0])) {
    std::size_t colon = 1;
    while (colon < url.size() && is_scheme_char(url[colon])) ++colon;
    if (colon < url.size() && url[colon] == ':') {
      std::size_t end = colon + 1;
      while (end < url.size() && (url[end] == '/' || url[end] == '\\')) ++end;
      if (end > colon + 1) return end;
    }
  }
  const std::size_t separator = url.find("://");
  return separator == std::string_view::npos ? 0 : separator + 3;
}

}  // namespace

std::string quoted_url(std::string_view whole) {
  // A "://" found past a "?" or "#" starts no authority: what stands from
  // there on is never quoted as the URL's head.
  const std::size_t start = std::min({authority_start(whole), whole.find_first_of("?#"), whole.size()});
  // User information is cut first: a password pasted as it is may hold a
  // "?" or "#" ("http://token#x@host/"), and cutting the query first would
  // quote what stands before it. A "?" or "#" begins a query or a fragment
  // only after a path has begun; before any '/' or '\\', the last "@"
  // anywhere ends the user information.
  const std::size_t first_tail = std::min(whole.find_first_of("?#", start), whole.size());
  const std::size_t first_slash = std::min(whole.find_first_of("/\\", start), whole.size());
  const std::size_t user_search_end = first_slash < first_tail ? first_tail : whole.size();
  std::string masked(whole.substr(0, start));
  std::size_t host = start;
  const std::size_t at = whole.substr(0, user_search_end).rfind('@');
  if (at != std::string_view::npos && at >= start) {
    masked += kMask;
    masked += '@';
    host = at + 1;
  }
  // The query and the fragment are never quoted, only shown to be there:
  // keys and tokens ride in them ("?api_key=...", "#access_token=...").
  const std::size_t tail_at = std::min(whole.find_first_of("?#", host), whole.size());
  const std::string_view url = whole.substr(0, tail_at);
  const std::size_t authority_end = std::min(url.find_first_of("/?#", host), url.size());
  // A bracketed IPv6 host holds colons of its own; the port follows it.
  std::size_t port_search = host;
  if (host < authority_end && url[host] == '[') port_search = std::min(url.find(']', host), authority_end);
  const std::size_t colon = std::min(url.find(':', port_search), authority_end);
  masked.append(url.substr(host, colon - host));
  if (colon < authority_end) {
    const std::string_view port = url.substr(colon + 1, authority_end - colon - 1);
    masked += ':';
    if (port.empty() || is_port_number(port)) {
      masked.append(port);
    } else {
      masked += kMask;
    }
  }
  masked.append(url.substr(authority_end));
  const std::string_view tail = whole.substr(tail_at);
  const std::size_t fragment_at = std::min(tail.find('#'), tail.size());
  if (!tail.empty() && tail[0] == '?') {
    masked += '?';
    if (fragment_at > 1) masked += kHiddenUrlPart;
  }
  if (fragment_at < tail.size()) {
    masked += '#';
    if (fragment_at + 1 < tail.size()) masked += kHiddenUrlPart;
  }
  return quoted_error_body(masked, false, kMaxQuotedUrlBytes, "");
}

}  // namespace kestrune
