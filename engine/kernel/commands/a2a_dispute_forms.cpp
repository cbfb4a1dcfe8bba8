// The dispute resolution's JSON form and the derived record ids.
#include "engine/kernel/commands/a2a_dispute_forms.hpp"

#include <string>

namespace kestrune::kernel {

namespace {

// Keeps the first 32 characters of the hash after the prefix, so the same request hash always
// gives the same id. A shorter hash is used whole, since substr clamps the count, and an empty one
// leaves the bare prefix.
std::string derived_id(std::string_view prefix, std::string_view request_hash) {
  return std::string(prefix) + std::string(request_hash.substr(0, 32));
}

}  // namespace

// The two keys must stay in step with the field names in read_a2a_dispute_resolution, which reads
// this form back.
json::Value a2a_dispute_resolution_json(const A2ADisputeResolution& resolution) {
  json::Value out = json::Value::object();
  out.add("dispute", a2a::a2a_dispute_json(resolution.dispute));
  out.add("escrow", a2a::a2a_escrow_json(resolution.escrow));
  return out;
}

Status<json::JsonError> read_a2a_dispute_resolution(const json::Decoder& dec, const json::Value& v,
                                                    A2ADisputeResolution& out) {
  static const json::RecordShape shape{"struct A2ADisputeResolution"};
  // The field readers write straight into out, so a failure can leave it partly filled; use it
  // only on success.
  return json::decode_struct(
      dec, v, shape,
      {
          json::Field{"dispute", json::Presence::Required,
                      [&](const json::Value& value) { return a2a::read_a2a_dispute(dec, value, out.dispute); }},
          json::Field{"escrow", json::Presence::Required,
                      [&](const json::Value& value) { return a2a::read_a2a_escrow(dec, value, out.escrow); }},
      });
}

// Decodes into the typed record and encodes it again, so the caller gets the writer's form and not
// the input value. The function-local static keeps the returned reference valid after the call.
const ResultReader& a2a_dispute_result_reader() {
  static const ResultReader reader = [](const json::Decoder& dec,
                                        const json::Value& v) -> Result<json::Value, json::JsonError> {
    a2a::A2ADispute dispute;
    KR_TRY(a2a::read_a2a_dispute(dec, v, dispute));
    return a2a::a2a_dispute_json(dispute);
  };
  return reader;
}

const ResultReader& a2a_dispute_evidence_result_reader() {
  static const ResultReader reader = [](const json::Decoder& dec,
                                        const json::Value& v) -> Result<json::Value, json::JsonError> {
    KR_ASSIGN(std::optional<a2a::A2ADisputeEvidence> evidence, a2a::read_a2a_dispute_evidence(dec, v));
    // An absent record is a valid result here and becomes a default json::Value, not an error.
    if (!evidence) return json::Value();
    return a2a::a2a_dispute_evidence_json(*evidence);
  };
  return reader;
}

const ResultReader& a2a_dispute_resolution_result_reader() {
  static const ResultReader reader = [](const json::Decoder& dec,
                                        const json::Value& v) -> Result<json::Value, json::JsonError> {
    A2ADisputeResolution resolution;
    KR_TRY(read_a2a_dispute_resolution(dec, v, resolution));
    return a2a_dispute_resolution_json(resolution);
  };
  return reader;
}

// With hash "ab12" this gives "dsp_ab12"; the evidence id differs only in its prefix.
std::string a2a_dispute_id(std::string_view request_hash) { return derived_id("dsp_", request_hash); }
std::string a2a_evidence_id(std::string_view request_hash) { return derived_id("evd_", request_hash); }

}  // namespace kestrune::kernel
