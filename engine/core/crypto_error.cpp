// Texts of CryptoError.
#include "engine/core/crypto_error.hpp"

namespace kestrune {

// Builds the one error that carries a number and turns any error into its printed text, a fixed
// phrase followed where needed by text_ or recipient_.
CryptoError CryptoError::recipient_not_found(std::uint32_t recipient) {
  CryptoError e(Kind::RecipientNotFound);
  // The constructor takes no number, so it is set afterwards; text_ stays empty.
  e.recipient_ = recipient;
  return e;
}

std::string CryptoError::message() const {
  // There is no default branch: a Kind added without a case here would fall through to the empty
  // string at the end.
  switch (kind_) {
    case Kind::NonFiniteNumber: return "JCS does not support Infinity or NaN";
    case Kind::UnsupportedType: return "Cannot canonicalize type";
    case Kind::InvalidUuid: return "Invalid UUID: " + text_;
    case Kind::InvalidHex: return "Invalid hex: " + text_;
    case Kind::InvalidSaltLength: return "Salt must be 16 bytes";
    case Kind::NoRecipients: return "At least one recipient required";
    case Kind::RecipientNotFound: return "Recipient " + std::to_string(recipient_) + " not found";
    case Kind::PayloadHashMismatch: return "Payload hash mismatch";
    case Kind::SignatureVerification: return "Signature verification failed: " + text_;
    case Kind::Encryption: return "Encryption error: " + text_;
    case Kind::Decryption: return "Decryption error: " + text_;
    case Kind::KeyWrapping: return "Key wrapping error: " + text_;
    case Kind::Serialization: return "Serialization error: " + text_;
  }
  return {};
}

}  // namespace kestrune
