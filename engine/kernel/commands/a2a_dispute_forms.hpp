// The result of a dispute resolution (the dispute and its escrow as they
// stand afterwards) with its JSON form, and the ids of new disputes and
// evidence, derived from the request hash so that a repeated request (a
// preview, then its apply) names the same record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/a2a/escrow_model.hpp"
#include "engine/kernel/receipt.hpp"

namespace kestrune::kernel {

struct A2ADisputeResolution {
  a2a::A2ADispute dispute;
  a2a::A2AEscrow escrow;

  bool operator==(const A2ADisputeResolution&) const = default;
};

// {"dispute": ..., "escrow": ...}, each in its record's JSON form.
json::Value a2a_dispute_resolution_json(const A2ADisputeResolution& resolution);
// An object with both members (others skipped) or an array of exactly the
// two; anything else fails "invalid type: ..., expected struct
// A2ADisputeResolution".
Status<json::JsonError> read_a2a_dispute_resolution(const json::Decoder& dec, const json::Value& v,
                                                    A2ADisputeResolution& out);

// Replay readers of the dispute, evidence and resolution receipts.
const ResultReader& a2a_dispute_result_reader();
const ResultReader& a2a_dispute_evidence_result_reader();
const ResultReader& a2a_dispute_resolution_result_reader();

// "dsp_" / "evd_" and the first 32 hexadecimal digits of the request hash.
std::string a2a_dispute_id(std::string_view request_hash);
std::string a2a_evidence_id(std::string_view request_hash);

}  // namespace kestrune::kernel
