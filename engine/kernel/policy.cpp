// Reading the host policy, evaluating it, and the JSON form of a decision.
#include "engine/kernel/policy.hpp"

#include <array>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/canonical_json.hpp"
#include "engine/core/crypto/sha.hpp"
#include "engine/core/crypto/signatures.hpp"
#include "engine/core/json_distinct_map.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/core/value_forms.hpp"

namespace kestrune::kernel {

using namespace json;  // the value forms every kernel record is read and written with

using json::Field;
using json::Presence;
using json::RecordShape;

namespace {

// An array of texts held as a sorted set: order and repeats do not matter.
Result<std::set<std::string>, JsonError> read_text_set(const Decoder& dec, const json::Value& v) {
  KR_ASSIGN(std::vector<std::string> texts, read_text_list(dec, v));
  // The strings are moved out of the vector, which is not read again; ["b", "a", "b"] becomes {a,
  // b}.
  return std::set<std::string>(std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
}

// Records of the policy refuse members they do not define: a misspelt rule
// member would otherwise be skipped and the guard it names silently absent.
Status<JsonError> read_command_rule(const Decoder& dec, const json::Value& v, KernelCommandPolicy& rule) {
  // Each member below is Defaulted, so a rule may leave out whichever it does not need and `{}` is
  // a legal rule. A new guard added to the struct has to be listed here too, or policies that name
  // it are refused as having an unknown member.
  static const RecordShape shape{"struct KernelCommandPolicy", /*deny_unknown_fields=*/true};
  return json::decode_struct(
      dec, v, shape,
      {
          into<read_text_set>(dec, "required_capabilities", Presence::Defaulted, rule.required_capabilities),
          into<read_bool>(dec, "requires_approval", Presence::Defaulted, rule.requires_approval),
          into<read_bool>(dec, "requires_tenant", Presence::Defaulted, rule.requires_tenant),
          into<read_bool>(dec, "requires_store", Presence::Defaulted, rule.requires_store),
          into<read_text_set>(dec, "allowed_tenant_ids", Presence::Defaulted, rule.allowed_tenant_ids),
          into<read_text_set>(dec, "allowed_store_ids", Presence::Defaulted, rule.allowed_store_ids),
          into<read_bool>(dec, "requires_agent_delegation", Presence::Defaulted, rule.requires_agent_delegation),
          into<read_bool>(dec, "requires_signed_authority", Presence::Defaulted, rule.requires_signed_authority),
      });
}

// Absent and zero-length count alike, so an empty tenant id does not satisfy requires_tenant.
// Nothing is trimmed.
bool absent_or_empty(const std::optional<std::string>& text) { return !text || text->empty(); }

// The hexadecimal text of exactly `size` bytes, or nothing.
std::optional<std::vector<std::uint8_t>> decode_hex_exact(std::string_view text, std::size_t size) {
  // The size is compared after decoding, so a 32-byte key needs 64 hexadecimal digits. The caller
  // builds fixed-extent spans from the result, and a span whose count differs from its extent is
  // undefined behaviour, so this check has to stay exact.
  auto bytes = crypto::from_hex(text);
  if (!bytes.ok() || bytes.value().size() != size) return std::nullopt;
  return std::move(bytes).value();
}

// Needs envelope.authority to be set, since it is dereferenced without a test;
// evaluate_kernel_policy calls this only after checking it. A payload that cannot be
// canonicalised, malformed hexadecimal and a wrong length all give false, so the caller reports
// each of them as one invalid signature.
bool authority_signature_verifies(const EnvelopeHeader& envelope, const json::Value& payload_json,
                                  const std::string& trusted_key_hex) {
  auto digest = authority_message_digest(envelope, payload_json);
  if (!digest.ok()) return false;
  auto key = decode_hex_exact(trusted_key_hex, crypto::kEd25519PublicKeyBytes);
  auto signature = decode_hex_exact(envelope.authority->signature, crypto::kEd25519SignatureBytes);
  if (!key || !signature) return false;
  // The digest is raw bytes held in a string, not hexadecimal text. The span below reads
  // kSignedMessageBytes from it, so that constant and the digest's length must agree.
  const auto* message = reinterpret_cast<const std::uint8_t*>(digest.value().data());
  return crypto::verify_ed25519_signature(
      std::span<const std::uint8_t, crypto::kSignedMessageBytes>(message, crypto::kSignedMessageBytes),
      std::span<const std::uint8_t, crypto::kEd25519SignatureBytes>(signature->data(), signature->size()),
      std::span<const std::uint8_t, crypto::kEd25519PublicKeyBytes>(key->data(), key->size()));
}

}  // namespace

// The decoding callbacks fill `policy` in place through references. When any of them fails, the
// partly filled object is dropped and only the error text is returned, so a caller never sees half
// a policy.
Result<KernelPolicy, std::string> read_kernel_policy(std::string_view text) {
  KernelPolicy policy;
  auto status = json::decode_text(text, [&](const Decoder& dec, const json::Value& doc) {
    static const RecordShape shape{"struct KernelPolicy", /*deny_unknown_fields=*/true};
    // A command type or key id given twice is refused, not resolved to one
    // of its rules: a merged policy whose later rule for a command is `{}`
    // would otherwise drop every guard the earlier one set.
    return json::decode_struct(
        dec, doc, shape,
        {
            into<read_text>(dec, "version", Presence::Required, policy.version),
            Field{"commands", Presence::Defaulted,
                  [&](const json::Value& v) {
                    return json::decode_distinct_map(
                        dec, v, [&](const std::string& key, const json::Value& value) -> Status<JsonError> {
                          // The map entry is created before its rule is decoded. That is harmless
                          // because a failed rule fails the whole read.
                          KR_TRY(read_command_rule(dec, value, policy.commands[key]));
                          return Unit{};
                        });
                  }},
            Field{"trusted_authority_keys", Presence::Defaulted,
                  [&](const json::Value& v) {
                    return json::decode_distinct_map(
                        dec, v, [&](const std::string& key, const json::Value& value) -> Status<JsonError> {
                          // The key is kept as text and is not decoded here. One that is not valid
                          // hexadecimal shows up later, as policy.authority_signature_invalid on
                          // the commands that name it.
                          KR_ASSIGN(policy.trusted_authority_keys[key], dec.string(value));
                          return Unit{};
                        });
                  }},
        });
  });
  if (!status.ok()) return Err(status.error().message());
  return policy;
}

// Builds the message an authority signs and returns its SHA-256 as 32 raw bytes. Each member is
// added whether or not the envelope has a value for it, so signer and verifier see the same set of
// names. Adding, renaming or dropping one changes the digest and invalidates signatures already
// issued. The command id and execution mode are not included, so a preview and an apply that agree
// on the members below share one digest.
Result<std::string, std::string> authority_message_digest(const EnvelopeHeader& e, const json::Value& payload_json) {
  json::Value message = json::Value::object();
  message.add("contract_version", text_json(e.contract_version));
  message.add("idempotency_key", text_json(e.idempotency_key));
  message.add("command_type", text_json(e.command_type));
  message.add("principal", principal_json(e.principal));
  message.add("store_id", opt_text_json(e.store_id));
  message.add("correlation_id", opt_uuid_json(e.correlation_id));
  message.add("causation_id", opt_uuid_json(e.causation_id));
  message.add("expected_version", opt_i32_json(e.expected_version));
  message.add("policy_version", opt_text_json(e.policy_version));
  message.add("approval", e.approval ? approval_json(*e.approval) : json::Value());
  // A signature cannot be among the bytes it signs, so the evidence goes in without it; that is
  // what the false argument is for.
  message.add("authority", e.authority ? authority_json(*e.authority, false) : json::Value());
  message.add("deadline", opt_instant_json(e.deadline));
  message.add("payload", payload_json);
  message.add("issued_at", instant_json(e.issued_at));
  // Canonical JSON sorts member names, so the order of the add calls above does not affect the
  // digest.
  auto canonical = json::jcs_canonical_bytes(message);
  if (!canonical.ok()) return Err(canonical.error().message());
  const auto digest = crypto::sha256(canonical.value());
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// Runs through the checks without stopping at the first failure, so the decision lists every
// reason found, in the order of the code. All time windows are compared with the single `now`
// passed in, so one evaluation cannot straddle an expiry.
PolicyDecisionEvidence evaluate_kernel_policy(const KernelPolicy& policy, const EnvelopeHeader& e,
                                              const json::Value& payload_json, const Instant& now) {
  std::vector<std::string> codes;
  const KernelPrincipal& principal = e.principal;
  // An envelope that names no policy version accepts the current one. A mismatch is recorded and
  // the rule is still evaluated.
  if (e.policy_version && *e.policy_version != policy.version) codes.emplace_back("policy.version_conflict");

  // A command type without a rule is refused, and the rule's checks are skipped because there is
  // nothing to check against.
  auto found = policy.commands.find(e.command_type);
  if (found == policy.commands.end()) {
    codes.emplace_back("policy.command_not_allowed");
  } else {
    const KernelCommandPolicy& rule = found->second;
    if (rule.requires_tenant && absent_or_empty(principal.tenant_id)) codes.emplace_back("policy.tenant_required");
    if (rule.requires_store && absent_or_empty(e.store_id)) codes.emplace_back("policy.store_required");
    // An empty list places no restriction. With a list, a missing tenant is refused as well, so
    // under requires_tenant it yields both the required and the not-allowed code.
    if (!rule.allowed_tenant_ids.empty() &&
        (!principal.tenant_id || !rule.allowed_tenant_ids.contains(*principal.tenant_id)))
      codes.emplace_back("policy.tenant_not_allowed");
    if (!rule.allowed_store_ids.empty() && (!e.store_id || !rule.allowed_store_ids.contains(*e.store_id)))
      codes.emplace_back("policy.store_not_allowed");
    const bool agent = principal.kind == PrincipalKind::Agent;
    if (rule.requires_agent_delegation && agent && absent_or_empty(principal.delegated_by))
      codes.emplace_back("policy.agent_delegation_required");

    if (rule.requires_signed_authority) {
      if (!e.authority) {
        codes.emplace_back("policy.signed_authority_required");
      } else {
        const AuthorityEvidence& authority = *e.authority;
        // The window includes its start and excludes its end: evidence issued at 10:00 and
        // expiring at 11:00 holds at 10:00 and has expired at exactly 11:00.
        if (authority.issued_at > now) codes.emplace_back("policy.authority_not_yet_valid");
        if (authority.expires_at <= now) codes.emplace_back("policy.authority_expired");
        // An agent's evidence must come from the very principal that delegated to it. This applies
        // even when the rule does not set requires_agent_delegation.
        if (agent && (!principal.delegated_by || *principal.delegated_by != authority.issuer))
          codes.emplace_back("policy.authority_issuer_mismatch");
        // The envelope only names a key; its bytes come from the policy. Verification needs those
        // bytes, so an unknown key id gives the untrusted code alone, without a signature code.
        auto key = policy.trusted_authority_keys.find(authority.key_id);
        if (key == policy.trusted_authority_keys.end())
          codes.emplace_back("policy.authority_key_untrusted");
        else if (!authority_signature_verifies(e, payload_json, key->second))
          codes.emplace_back("policy.authority_signature_invalid");
      }
    }

    const std::set<std::string> held(principal.capabilities.begin(), principal.capabilities.end());
    // The required set is sorted, so the codes come out in a stable order. With {a, b} required
    // and only a held, the result is "policy.capability_missing:b".
    for (const std::string& capability : rule.required_capabilities)
      if (!held.contains(capability)) codes.push_back("policy.capability_missing:" + capability);

    if (rule.requires_approval) {
      if (!e.approval) {
        codes.emplace_back("policy.approval_required");
      } else {
        const ApprovalEvidence& approval = *e.approval;
        if (is_blank(approval.approval_id)) codes.emplace_back("policy.approval_id_missing");
        if (is_blank(approval.approved_by)) codes.emplace_back("policy.approver_missing");
        if (approval.scope != e.command_type) codes.emplace_back("policy.approval_scope_mismatch");
        // Compared as optionals: two absent ids match, but an absent one never matches a present
        // one. The store check below works the same way.
        if (approval.tenant_id != principal.tenant_id) codes.emplace_back("policy.approval_tenant_mismatch");
        if (approval.store_id != e.store_id) codes.emplace_back("policy.approval_store_mismatch");
        // Here an absent key is a mismatch: the approval has to name this request's own
        // idempotency key, which ties it to one request.
        if (!approval.idempotency_key || *approval.idempotency_key != e.idempotency_key)
          codes.emplace_back("policy.approval_intent_mismatch");
        if (approval.approved_at > now) codes.emplace_back("policy.approval_not_yet_valid");
        // An approval without an expiry does not lapse with time; one that has it is already
        // expired at that instant.
        if (approval.expires_at && *approval.expires_at <= now) codes.emplace_back("policy.approval_expired");
      }
    }
  }

  PolicyDecisionEvidence decision;
  decision.policy_version = policy.version;
  // The id is fresh for each evaluation, so judging the same envelope twice gives two decision
  // ids.
  decision.decision_id = Uuid::new_v4().to_string();
  // This has to come before the move below: a moved-from vector may be empty, which would turn a
  // refusal into an allowed decision.
  decision.allowed = codes.empty();
  decision.reason_codes = std::move(codes);
  return decision;
}

// Gives the approval only when the rule requires one, so an approval sent along needlessly is not
// spent. It does not judge validity; that is the decision's part. The pointer refers into
// `envelope` and lasts no longer than it does.
const ApprovalEvidence* approval_to_spend(const KernelPolicy& policy, const EnvelopeHeader& envelope) {
  auto found = policy.commands.find(envelope.command_type);
  if (found == policy.commands.end() || !found->second.requires_approval || !envelope.approval) return nullptr;
  return &*envelope.approval;
}

json::Value policy_decision_json(const PolicyDecisionEvidence& d) {
  json::Value out = json::Value::object();
  out.add("policy_version", text_json(d.policy_version));
  out.add("decision_id", text_json(d.decision_id));
  out.add("allowed", json::Value(d.allowed));
  out.add("reason_codes", text_list_json(d.reason_codes));
  return out;
}

// Reads back what policy_decision_json writes, so the member names must stay in step. `allowed` is
// taken as recorded and not derived again from the reason codes, which may be missing.
Status<JsonError> read_policy_decision(const Decoder& dec, const json::Value& v, PolicyDecisionEvidence& out) {
  static const RecordShape shape{"struct PolicyDecisionEvidence"};
  return json::decode_struct(dec, v, shape,
                             {
                                 into<read_text>(dec, "policy_version", Presence::Required, out.policy_version),
                                 into<read_text>(dec, "decision_id", Presence::Required, out.decision_id),
                                 into<read_bool>(dec, "allowed", Presence::Required, out.allowed),
                                 into<read_text_list>(dec, "reason_codes", Presence::Defaulted, out.reason_codes),
                             });
}

}  // namespace kestrune::kernel
