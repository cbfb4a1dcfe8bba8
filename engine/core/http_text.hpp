// Texts of HTTP answers shared by the outside-service clients (sync and
// embeddings): the standard reason phrases, a lossy UTF-8 reading of a
// body that may be cut or malformed, and the form in which a refused URL
// is quoted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune {

// The standard reason phrase of an HTTP status code; nullptr for a code
// without one.
const char* http_reason_phrase(long code);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(const std::string& in);

// The bytes without a UTF-8 sequence that was cut short at their end.
std::string_view without_cut_utf8_sequence(std::string_view bytes);

// The text with credentials an answer may echo replaced by "***": the token
// after "Bearer " (any letter case) and the rest of an "sk-" key (whatever
// stands before it), each when it runs to 8 characters or more, and every
// occurrence of `secret` (the caller's own key; ignored when shorter than 4
// bytes, where it could not be told from ordinary text).
std::string mask_credentials(std::string_view text, std::string_view secret);

// The text with every run (characters between white space, quotes and
// JSON punctuation) that holds a piece of `secret` of kSecretPieceChars
// letters and digits (or the whole secret, if shorter) replaced by "***".
// Runs and secret are compared after JSON \u and percent escapes are
// decoded, in ASCII lower case and with every character other than a letter
// or digit left out, so that a key echoed escaped, upper-cased or cut short
// by a read bound is caught as well as a verbatim one. A secret of fewer
// than 4 letters and digits masks nothing.
inline constexpr std::size_t kSecretPieceChars = 8;
std::string without_secret_pieces(std::string_view text, std::string_view secret);

// What an error text quotes of an answer's body: credentials masked, then
// at most `max_bytes` (never inside a character), invalid UTF-8 replaced,
// and kTruncatedBodyMark after a body that was longer or whose reading was
// stopped (`cut`).
inline constexpr std::string_view kTruncatedBodyMark = "... [truncated]";
std::string quoted_error_body(std::string_view body, bool cut, std::size_t max_bytes, std::string_view secret);

// What an error text quotes of a URL it refuses (a configured service or
// sequencer address): everything between the scheme with the whole run of
// '/' and '\\' after its ":" (one slash or three name the host as two do, for
// the URL reader) and the last "@" (user information, perhaps a password)
// becomes "***", and so does what stands in the port's place unless it is a
// port number (1 to 5 digits), since a key pasted one field too far lands
// there ("https://host:sk-live-..."). User information is found before the
// query and the fragment: a "?" or "#" ahead of the path may be part of a
// password ("http://token#x@host/" quotes as "http://***@host/"), so an "@"
// after it still ends the user information; once a path has begun, an "@"
// in the query or fragment does not. A query and a fragment (from the
// first "?" or "#" after the user information on) are shown as "?…" and
// "#…" ("?" and "#" alone when empty), never quoted. The rest goes through
// quoted_error_body with kMaxQuotedUrlBytes. A "@" later in the URL, in its
// path or before any path, costs the message its host, never a secret.
inline constexpr std::size_t kMaxQuotedUrlBytes = 256;
std::string quoted_url(std::string_view url);

}  // namespace kestrune
