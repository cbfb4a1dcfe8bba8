// Whether an escrow may go to its seller: every element of its release
// conditions must hold at the command's instant. A time lock holds from its
// release time on; "seller_fulfilled" holds when the quote is recorded as
// fulfilled (never merely purchased: a purchase says nothing of delivery);
// any other element holds only when it says "completed": true. Anything the
// evaluation cannot read, or a lookup that fails, leaves its element unmet,
// so that doubt keeps the money held rather than releasing it.
#pragma once

#include "engine/core/time.hpp"
#include "engine/domains/a2a/escrow_model.hpp"
#include "engine/storage/connection.hpp"

namespace kestrune::kernel {

// True when every condition holds (an empty list does); stops at the first
// unmet one. Runs on the command's connection inside its write unit and
// never fails.
bool evaluate_release_conditions(storage::Connection& connection, const a2a::A2AEscrow& escrow, const Instant& now);

}  // namespace kestrune::kernel
