// CryptoError: the failure value of the crypto functions (canonical JSON,
// tagged digests, signature checks) and of whoever prints them, such as the
// kernel. Thirteen variants; some carry a text or a number that is printed
// after the variant's fixed prefix. Only Serialization and
// SignatureVerification are produced today; the others belong to the type.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace kestrune {

class CryptoError {
 public:
  // Declaration order is part of the contract.
  enum class Kind : std::uint8_t {
    NonFiniteNumber,
    UnsupportedType,
    InvalidUuid,
    InvalidHex,
    InvalidSaltLength,
    NoRecipients,
    RecipientNotFound,
    PayloadHashMismatch,
    SignatureVerification,
    Encryption,
    Decryption,
    KeyWrapping,
    Serialization,
  };

  static CryptoError non_finite_number() { return CryptoError(Kind::NonFiniteNumber); }
  static CryptoError unsupported_type() { return CryptoError(Kind::UnsupportedType); }
  static CryptoError invalid_uuid(std::string text) { return CryptoError(Kind::InvalidUuid, std::move(text)); }
  static CryptoError invalid_hex(std::string text) { return CryptoError(Kind::InvalidHex, std::move(text)); }
  static CryptoError invalid_salt_length() { return CryptoError(Kind::InvalidSaltLength); }
  static CryptoError no_recipients() { return CryptoError(Kind::NoRecipients); }
  static CryptoError recipient_not_found(std::uint32_t recipient);
  static CryptoError payload_hash_mismatch() { return CryptoError(Kind::PayloadHashMismatch); }
  static CryptoError signature_verification(std::string text) {
    return CryptoError(Kind::SignatureVerification, std::move(text));
  }
  static CryptoError encryption(std::string text) { return CryptoError(Kind::Encryption, std::move(text)); }
  static CryptoError decryption(std::string text) { return CryptoError(Kind::Decryption, std::move(text)); }
  static CryptoError key_wrapping(std::string text) { return CryptoError(Kind::KeyWrapping, std::move(text)); }
  static CryptoError serialization(std::string text) { return CryptoError(Kind::Serialization, std::move(text)); }

  Kind kind() const { return kind_; }
  // The text payload (empty for variants without one).
  const std::string& text() const { return text_; }
  // The payload of RecipientNotFound (0 for the other variants).
  std::uint32_t recipient() const { return recipient_; }

  // What users read, for example "Serialization error: non-finite number inf
  // cannot be canonicalized (RFC 8785 §3.2.2.3)".
  std::string message() const;

  bool operator==(const CryptoError&) const = default;

 private:
  explicit CryptoError(Kind kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::string text_;
  std::uint32_t recipient_ = 0;
};

}  // namespace kestrune
