// ledger.post: posts one draft journal entry under policy, once per
// idempotency key: moves every line's account balance, marks the entry
// posted and writes one "ledger.journal_entry_posted.v1" row.
#pragma once

#include <string>

#include "engine/core/error.hpp"
#include "engine/core/json.hpp"
#include "engine/core/json_decode.hpp"
#include "engine/core/result.hpp"
#include "engine/core/uuid.hpp"
#include "engine/domains/ledger/model.hpp"
#include "engine/kernel/envelope.hpp"
#include "engine/kernel/governed_run.hpp"
#include "engine/kernel/receipt.hpp"

namespace kestrune::kernel {

inline constexpr std::string_view kLedgerPost = "ledger.post";

struct PostJournalEntry {
  Uuid journal_entry_id;
  std::string posted_by;
};

Status<json::JsonError> read_post_journal_entry(const json::Decoder& dec, const json::Value& v,
                                                PostJournalEntry& out);
json::Value post_journal_entry_json(const PostJournalEntry& payload);

json::Value journal_entry_json(const ledger::JournalEntry& entry);
Status<json::JsonError> read_journal_entry(const json::Decoder& dec, const json::Value& v, ledger::JournalEntry& out);
const ResultReader& journal_entry_result_reader();

Result<ExecutionReceipt, CommerceError> run_ledger_post_command(const KernelRunContext& context,
                                                                const CommandEnvelope<PostJournalEntry>& envelope);

}  // namespace kestrune::kernel
