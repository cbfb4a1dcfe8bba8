// Integration records: value mappings (an outside system's value translated
// into the engine's own), field mappings (a source field feeding a
// destination field through an optional template, transform and fallback,
// stored for the integrations that read them and never applied here) and the
// EDI document log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/time.hpp"
#include "engine/core/uuid.hpp"

namespace kestrune::integrations {

// ---- Value mappings ----

struct IntegrationMapping {
  Uuid id;
  std::string integration;
  std::string mapping_group;
  std::string field_name;
  std::string external_value;
  std::string internal_value;
  bool is_active = true;
  Instant created_at;
  Instant updated_at;
};

// The four key texts and the value; compared byte for byte.
struct CreateIntegrationMappingInput {
  std::string integration;
  std::string mapping_group;
  std::string field_name;
  std::string external_value;
  std::string internal_value;
};

struct IntegrationMappingFilter {
  std::optional<std::string> integration;
  std::optional<std::string> mapping_group;
  std::optional<std::string> field_name;
  std::optional<bool> is_active;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// ---- Field mappings ----

enum class FieldTransform : std::uint8_t { None, Uppercase, Lowercase, Trim };
std::string_view field_transform_text(FieldTransform transform);  // "none", "uppercase", ...
// One of the four forms, ASCII case folded, nothing trimmed.
std::optional<FieldTransform> parse_field_transform(std::string_view text);

struct IntegrationFieldMapping {
  Uuid id;
  std::string integration_account;
  std::string mapping_group;
  std::string source_field;
  std::string destination_field;
  std::optional<std::string> template_text;
  FieldTransform transform = FieldTransform::None;
  std::optional<std::string> fallback;
  bool is_active = true;
  Instant created_at;
  Instant updated_at;
};

struct CreateIntegrationFieldMapping {
  std::string integration_account;
  std::string mapping_group;
  std::string source_field;
  std::string destination_field;
  std::optional<std::string> template_text;
  FieldTransform transform = FieldTransform::None;
  std::optional<std::string> fallback;
};

struct UpdateIntegrationFieldMapping {
  std::optional<std::string> destination_field;
  std::optional<std::string> template_text;
  std::optional<FieldTransform> transform;
  std::optional<std::string> fallback;
  std::optional<bool> is_active;
};

struct IntegrationFieldMappingFilter {
  std::optional<std::string> integration_account;
  std::optional<std::string> mapping_group;
  std::optional<std::string> source_field;
  std::optional<bool> is_active;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// ---- EDI documents ----

enum class EdiDirection : std::uint8_t { Inbound, Outbound };
enum class EdiStatus : std::uint8_t { Pending, Sent, Acknowledged, Processed, Error };
std::string_view edi_direction_text(EdiDirection direction);
std::string_view edi_status_text(EdiStatus status);
// ASCII case folded ("SENT" reads as sent).
std::optional<EdiDirection> parse_edi_direction(std::string_view text);
std::optional<EdiStatus> parse_edi_status(std::string_view text);

struct EdiDocument {
  Uuid id;
  std::string document_type;
  EdiDirection direction = EdiDirection::Inbound;
  EdiStatus status = EdiStatus::Pending;
  std::optional<std::string> partner;
  std::optional<std::string> reference;
  std::optional<std::string> payload;
  std::optional<std::string> error_message;
  Instant created_at;
  Instant updated_at;
};

struct NewEdiDocument {
  std::string document_type;
  EdiDirection direction = EdiDirection::Inbound;
  std::optional<std::string> partner;
  std::optional<std::string> reference;
  std::optional<std::string> payload;
};

struct EdiDocumentFilter {
  std::optional<std::string> document_type;
  std::optional<EdiDirection> direction;
  std::optional<EdiStatus> status;
  std::optional<std::string> partner;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

// Counts by the stored texts, ascending by text.
struct EdiDocumentStats {
  std::int64_t total = 0;
  std::vector<std::pair<std::string, std::int64_t>> by_status;
  std::vector<std::pair<std::string, std::int64_t>> by_document_type;
};

}  // namespace kestrune::integrations
