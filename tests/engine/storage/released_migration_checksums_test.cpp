// Every released schema script beside the checksum the migration runner
// records for it. A shop that applied a script keeps that checksum in
// `_migrations` and refuses to open once the compiled-in text gives another,
// so a released script is never edited: a change goes into a new script.
// A script is released once it has landed on main: any build of main may
// have made a shop. Until then (the script a branch is adding) its row is
// the branch's own to update.
//
// A new script adds one row at the end of kReleasedChecksums, in the form the
// failure prints ({"NNN_name", "<sha-256 of the file>"}; `sha256sum` of the
// .sql file gives the same digest).
#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/migration_list.hpp"
#include "engine/storage/migration_runner.hpp"

namespace kestrune::storage {
namespace {

// Both fields are views and own no text. The table below points them at string literals and the
// second test at local strings, so whatever holds the text must outlive the row.
struct ReleasedScript {
  // Matched character for character with a script's name, so it carries the number in front and no
  // .sql ending.
  std::string_view name;
  // Compared as text with what migration_checksum returns, so a digest typed in capitals would
  // count as a different one.
  std::string_view checksum;
};

// One row per released script, in their order.
constexpr ReleasedScript kReleasedChecksums[] = {
    {"001_initial_schema", "a37e4f61b875528dcd1df65501f9eeb51349f2cd29053efe3c8462d1627887b2"},
    {"002_inventory", "a73f5919ef7e4dd9543dd3223b6824bf33ca02efbb657f04470fa28936f5bce5"},
    {"003_returns", "dad978d973ec6b485f3d82935989ba6f713e236f69fba0a951c30e59fbe07093"},
    {"004_manufacturing", "3f50aa0d6de6a00d5ab3af0246fea9deef3e940c10652bb27a1331c487a6535d"},
    {"005_shipments", "ea0d2bce4e15d5f33574cc295c5a9f7fbee036f0f1bbac08ef3f1d01a4fdd9bc"},
    {"006_payments_warranties_po_invoices", "fc587d99c02387685c766fe5321bb00375ede3b7b33674d914389a142809f45f"},
    {"007_carts", "6d73f65d33cbc37abef0db1b3a2db216babc509ca4385e44156a2ee701851608"},
    {"008_multi_currency", "11d81d4c5cf87f33228271b89ceb82fafe639c2a1e937e6c0dc271b5b700d4d9"},
    {"009_tax", "08577252d0996365d7e1a8461106e3afc89988c1038e623a2232ddc964b03835"},
    {"010_promotions", "4da3ebeca775f15782a66ab67adad7dc509943a3245aa4328b9ddae1f707092c"},
    {"011_subscriptions", "c15456dc0664a5b850a2720b75b6ac8e644f1ec6045909216845962ab990a9ca"},
    {"012_versioning", "deb37747ccd351e447a3dbdc1c53a591db9f770fab94ca37cbdbe4d5b5797219"},
    {"013_quality", "723565e46e32e90b7bd637b0d6e3808cd8187bc7a1b5afa292367775de020d4b"},
    {"014_lots", "2daf9697315b36e5b06370e2ef70717f0f5fc8bd40648904f126c782cd7d0ab4"},
    {"015_serials", "dff4671998664b69ee5ee3e1e3072ec6ea4fcc1e1d5e0c207438961a0184496d"},
    {"016_warehouse", "b6635307cd35de4ffe16369b54115ea30f6f2a85bd7b7983849e5c2cf892d68b"},
    {"017_receiving", "2dcabcc4d7cd31c7cb1cfd6de5445d49a55e1f58f952661c011be94ae25fafeb"},
    {"018_fulfillment", "8f85e76a4e25403254cad2ddfd2d9ab6a915906591b76da8e11e754081777a01"},
    {"019_accounts_payable", "be1832b2e8ee1d2caa021a412a4dd01d4144a9b4d77f267bd569161a6bbadc0c"},
    {"020_cost_accounting", "18699d87c779e52bbe9e3737acd60aaad8e9b55067c466080c0fae574b287127"},
    {"021_credit", "c6f4a6343649851a612fb9756fbd877c0417976ebbf5b7c5339bc4a9045f9236"},
    {"022_backorder", "76d83ef203f15398d281d09f2940794375b29007ab999aa3c7eb3dba3e0ad8b8"},
    {"023_accounts_receivable", "07c86e06d09678338b3715127734c7cc2535c90e00aa04c8cf8f88e8474a3e22"},
    {"024_general_ledger", "b285951c075d61aa44b1fc3d3bbe9293c4e5e5a669e83f9ecd671e70cf903b76"},
    {"025_performance_indexes", "5d3cae0b53de2033326fac7103572cb40ed5a708f424e21d8afc34205d26d61e"},
    {"026_idempotency_keys", "8b086f55f5cfdf7708b462e1e6d67c991ae80d52af2edcdc8cf1a95725e8c704"},
    {"027_vector_search", "6ae2865851ae8a617af4eb2d593915d0c57d34a56ff438bfc7c27afd96e2cd77"},
    {"028_bm25_search", "92307b2f8f6f417c191e4b1c965813634fa7f931b5252aedfb1ae22d8e58a5ca"},
    {"029_x402_a2a", "032c79cae287c7a781bda725119e023c38e375f9b15ca8480e3ae760a7a75130"},
    {"030_x402_credits", "2d90e7080abe735a6369c32d14fef602a164718b0ab0c5020a831b9786490171"},
    {"031_erc8004", "fe123fa1cc34a408ae81494bade20225d34ce3baeea92ad9ee2a46d59a6bae1d"},
    {"032_custom_objects", "de5a83126b65747435377e539eb4493adcd492fb858fc9d7b8515722f954a179"},
    {"033_orders_cart_id", "5f94f021bed9b183ee74f8e1166775d8306d7467073a3545bd1d4a907e4ab0cd"},
    {"034_x402_nonce_integrity", "73251b38151c3090921b1b2534d3cc5ab07c98b7dd82d56ff8b325d7dc547321"},
    {"035_x402_pqc", "38fc3855924fa86ee004049d3d0f440d4455a73e33b81aa61e11b1e0eeaa0946"},
    {"036_fix_updated_at_triggers", "e7e9876d8cbb6268817d0d579f8e49b30719ef7510c1daca498c761cacbbd22b"},
    {"037_commerce_entities", "92aaf5e55fda9057d9bb9fba9a774b98008f69d2651e4ea08ecdc8559d1a0bc1"},
    {"038_fix_location_inventory_trigger", "61812a61be2d2d6d8809522e65a5967423dfbb71d50a31705a6aadb589100e85"},
    {"039_b2b_erp_entities", "217dca0e53a4f58262931fb87fb6cec293c43ea43e1ab904bd3e08f86fa0a10a"},
    {"040_supplier_skus", "36475fe2ecf5f241b4100347dd7d8508df9776ed8ac690b7aa80bc0a6db0da0d"},
    {"041_vendor_returns", "156a232c4255c67c5ade1fa2111317456c849737bc9db7b6e0bb5456c25cf4bb"},
    {"042_vendor_credits", "e7345e945b901a35492c2d504aa6f878349473838a49267f8de5a9d0472f0ba9"},
    {"043_payment_obligations", "7ad0e7fc11d274a74667d58c49fad677de8bccdd9236f92dc6f19074aa939fec"},
    {"044_price_levels", "74402d0c389ab2df073ca7f60a5e306b9090b93a2994e542b6d8b2648ca308ed"},
    {"045_prepayments", "a8ef4469b65d3f9997d42a857efa2d397414b740cf20b069fc830db07dc45587"},
    {"046_price_schedules", "6b82613b7f3958def873507bb84317920afe0161392a018bddf2b42f3f10716b"},
    {"047_activity_logs", "e5ec912e0fcd215921e0d9046655470db6c5f7bf98837fcee03f41f27caf2739"},
    {"048_integration_mappings", "6ca7b63b646fc2731e4f546c5bb31764b4fe89ef87d9c7061bc969718c4a5812"},
    {"049_inbound_shipments", "ea9d483ce177acce190399827d3bac00b12608a3bd7c5e878819ece271d53383"},
    {"050_purgatory", "0d37fedeaefd3dc97412b5d501cc0a37a5f8a2700bd419223c5b982cd4e7ac8b"},
    {"051_print_stations", "5830687d4013308426afebb3efbf22f8c20b09ce366c6898db1babb5ef1e26df"},
    {"052_edi_documents", "923b089603685a676d8c0815e83260aba27698a619431323b31b2acc935f51a3"},
    {"053_integration_field_mappings", "26463c52c4e7074a891cca364b6b47283af8c96e305befca9cb840e9200fa708"},
    {"054_topology_snapshots", "0d187831a776b1db42fcf6683a3f5b12216d15af1504b1842ec401d6a97cc09e"},
    {"055_stock_snapshots", "5219a8a207f99bda78f9150e3b0b2a236af7029c0968fa53e30a74f16b580244"},
    {"056_rewards", "4f667f6dcf61934c969f3037f322bb511c53848fa927dff79ee134fa14af1a1b"},
    {"057_loyalty_tiers", "6dc91a0bd0da067aeba0e911e2263074e92c3dba6083be41c5a0f4303f294667"},
    {"058_wishlist_item_fields", "ea56c816f8c813fa2be80167a667198f26d3f3bdbbe0ff47e899d85721c37bec"},
    {"059_fraud", "b15f2379ede0bea2faa1b17fcb9304e1e61bbb24528642151ee8a1bf1b2a14b6"},
    {"060_fixed_assets_revrec", "61fa83960d01e222a2e0bf6a6243ab595853fa0add98708f570a61b3a4b7aee1"},
    {"061_gl_auto_posting_flags", "6482c2128b42cb2e6bfc0aee18af28595b084950a2a8284a9e49cb3b1a7f2e2f"},
    {"062_cycle_counts", "038cdcb1c38964628f92e34831ff3d8cb473a3f0a3de36506385b87a7d54a786"},
    {"063_gl_fx_revaluation", "c8907429ea3f4be2db446e6afc7f9a98379a5aba176c4c260c69365a65889770"},
    {"064_http_idempotency", "d609f1d9eb455f37f1cd685a07fee90ccea6edfc62afb177a0acaa00df4c9801"},
    {"065_zone_shipping_methods", "04a755e9b1154140ebc678ea7e763a450923f36725453b47f066e1b07cdeb4a1"},
    {"066_search_configs", "de86b721c4f2d7516db7e3e9f389442358a54e3b6bbb00efa3070a0d6e5c4b5e"},
    {"067_order_item_shipped_quantity", "103dd60e5dd2887cd7bd308749dfa9f57bb0d5797eb684389e9dfdb618d97d2e"},
    {"068_warehouse_bins_return_disposition", "2e6b4c96522138e00aec23739facffb0a32ed70bd29830491effe5459d91c4fd"},
    {"069_kernel_outbox", "0d066d3e281cce3eddb6a3f4e0b5459ce6eb1f8b1c6621881d7b6ce1e0ee4be7"},
    {"070_kernel_outbox_delivery", "418baab71bf0b676dd47e7eb158d99064be8671bb7122126d488d3b3a0915c00"},
    {"071_kernel_receipt_audit_chain", "ae712f798034477900b81c4928d10d3e4a5c7b4e5f82760b8a2496faaa3287c3"},
    {"072_a2a_escrow_kernel", "2fae485a2773405741314b174fdbc36027b99be1350c4cb4c71384f05655ffe6"},
    {"073_a2a_dispute_kernel", "94a8109ec93f864f9ae3d0ab91f7f2b39796326a4130e1355719cdceb21a8727"},
    {"074_fts_rowid_keys_and_list_indexes", "1a6e2f19db241d2065ff010dcf425282cc2fdd5f2d9e17df7cbcb1757fef8396"},
    {"075_x402_store_settings", "3d1129fa622ff862530df91da72ef293dbe1c61a23484db0f7d9c47110eddc74"},
    {"076_fts_key_tables", "40a8b17d73b6242e3cbb86c9f3d424f6ac3a64e30d1c103f2d26fd89ded5118c"},
    {"077_x402_store_receiving_address", "e9ef86c0e0d775b8b3a8db4d1d3c090608f6ecd53e521ded455bc9d0fbf12b43"},
    {"078_write_path_indexes", "8c33db26a0546030dbc2029d1a20b67daa47544af011ffcc12d69a5a0374f3ba"},
    {"079_kernel_receipt_scope", "cbcf0779e54ac7a5c240bd73870c87cc365c2dbe54d25b174bb108ce3c9d5220"},
    {"080_growth_indexes", "4c4b2c59b41e9b8e5ca3e41789bdcf239f12e5db4c35c8fc021334c59acca351"},
    {"081_kernel_approval_uses", "2d12f420c6d7583eec3c7664e8cb843a8d21e7a9d8824a8e9995f56dc98c95ff"},
    {"082_growth_first_pages", "52e4105085902970e1d596b0bed91ad0f7142999ae007f34a44d0a774f8b389a"},
    {"083_two_filter_pages", "78f4e4a34b03edef267eb9b7952eb7002653758d9c187ebda53e8b34ffc35577"},
    {"084_filter_first_pages", "737ecb42193743f4cbf657b5f7850c7db2ba8a8661af5c0c0dd780f1bbf4a8a4"},
    {"085_feedback_and_log_pages", "d6d22a9235aff29170aa8054ec0de488235d9629877bc0f7681cc6b11dca7d54"},
    {"086_indexes_a_longer_one_serves", "888b0e0136d9d0c2143d3cf01d65064253aea31a16ffd21e138c53948bfd57fe"},
    {"087_wishlist_item_order", "8a381758508b894f6c0f98572a466d660cae3e1eb7c4902e151e8b70203dd251"},
};

// Gives a row ready to paste into kReleasedChecksums, closing comma included, with the digest
// worked out from script.sql as passed. The texts for changed and for unlisted scripts both end in
// it, so the rows they suggest share one form.
std::string row_for(const Migration& script) {
  return "{\"" + std::string(script.name) + "\", \"" + migration_checksum(script.sql) + "\"},";
}

// Of a script whose text no longer gives its row's checksum. Whether it is
// released (landed on main) only its author knows, so the text gives the way
// out of both.
std::string differing_text(const Migration& script, std::string_view recorded) {
  // The digest is computed afresh from script.sql, while recorded is what the row holds; the
  // caller comes here once the two differ. The second test spells this wording out again in
  // both_ways, so an edit to one must be made in the other.
  return std::string(script.name) + " gives " + migration_checksum(script.sql) + ", and its row holds " +
         std::string(recorded) + ". If it has landed on main, it is released: every shop that applied it records " +
         std::string(recorded) +
         " and refuses to open with \"migration checksum mismatch\", so put the edit back and make the change in "
         "a new script. If it has not landed on main yet (your branch adds it), it is not released: update its "
         "row to " +
         row_for(script);
}

// Of a row whose script is no longer compiled in: renamed or removed. As for
// an edit, whether it is released only its author knows.
std::string gone_text(std::string_view name) {
  // Takes just the name, since there is no script left to compute a checksum from. The case "a
  // script renamed" in the second test holds the same words, so the two change together.
  return std::string(name) +
         " has a row and no script. If it has landed on main, it is released: every shop that applied it keeps "
         "its record, and a released script is never renamed or removed, so put it back under its name. If it "
         "has not landed on main yet (your branch adds it), it is not released: remove its row, or give it "
         "the script's new name.";
}

// What is wrong with the rows for the scripts, one text a fault: a row
// repeated, a script whose text gives another checksum than its row, a row
// whose script is gone, and the scripts without a row (one text, with the
// rows to add). Empty when every script keeps its row.
std::vector<std::string> checksum_faults(std::span<const ReleasedScript> rows, std::span<const Migration> scripts) {
  // The order of the texts is part of the result, as the second test compares whole vectors:
  // repeated rows come first, then changed scripts in script order, then rows without a script in
  // row order, and the unlisted scripts last.
  std::vector<std::string> faults;
  // Keys and values are views into rows, so the map is good only while the caller's rows live. The
  // returned faults are strings of their own and outlast both arguments.
  std::map<std::string_view, std::string_view> released;
  for (const ReleasedScript& row : rows) {
    // emplace leaves an existing key alone and reports false, so the first of two rows with one
    // name is the one that counts. With rows 001_first, 001_first, 002_second the second insertion
    // fails and adds one fault, and the comparison below still uses the first row.
    if (!released.emplace(row.name, row.checksum).second) faults.push_back(std::string(row.name) + " has two rows");
  }
  // Gathers the missing rows in script order, so several new scripts come out as one block to
  // paste instead of a fault apiece.
  std::string unlisted;
  for (const Migration& script : scripts) {
    // Looked up by name and not by position, so a missing or extra row does not shift the
    // comparison for the scripts after it.
    const auto row = released.find(script.name);
    if (row == released.end()) {
      // The entry brings its own line break and the four spaces of the table's indent, so entries
      // can follow "add:" and one another without a separator.
      unlisted += "\n    " + row_for(script);
      // row is the end iterator here, so this script must be left before row->second is read
      // below.
      continue;
    }
    // The digest covers the script's text as compiled in, so even a changed space or SQL comment
    // shows up as a fault.
    if (migration_checksum(script.sql) != row->second) faults.push_back(differing_text(script, row->second));
  }
  // Serves as a set of names: the bool is not read, and a name met twice is kept once.
  std::map<std::string_view, bool> compiled;
  for (const Migration& script : scripts) compiled.emplace(script.name, true);
  // Goes over rows and not over the released map, so these texts keep the order of the table. A
  // repeated row whose script is gone is reported once per copy.
  for (const ReleasedScript& row : rows) {
    if (!compiled.contains(row.name)) faults.push_back(gone_text(row.name));
  }
  // Without this test the heading alone would be added as a fault, and the result would not be
  // empty for a table in which every script has its row.
  if (!unlisted.empty()) {
    faults.push_back(
        "scripts without a row in kReleasedChecksums "
        "(tests/engine/storage/released_migration_checksums_test.cpp); add:" +
        unlisted);
  }
  return faults;
}

// Runs the check on the real table and on what migrations() returns. It opens no database, since
// names and digests are all it compares.
TEST(ReleasedMigrationChecksums, EveryScriptKeepsTheChecksumItWasReleasedWith) {
  // ADD_FAILURE does not stop the test, so a single run reports the whole list. The returned
  // vector lives until the loop ends.
  for (const std::string& fault : checksum_faults(kReleasedChecksums, migrations())) ADD_FAILURE() << fault;
}

// What the check says, on scripts of its own: a changed script is told both
// ways out, whichever it is; one without a row is given its row.
TEST(ReleasedMigrationChecksums, AChangedOrUnlistedScriptIsToldWhatToDo) {
  // The check gets these two scripts in place of migrations(), so the expected texts below stay
  // valid when a real script is added. Their SQL is hashed here and not run.
  const Migration scripts[] = {{"001_first", "CREATE TABLE a (x);"}, {"002_second", "CREATE TABLE b (y);"}};
  // The expected digests come from the same function that checksum_faults calls, so this test pins
  // the matching and the wording, not the digest algorithm.
  const std::string first = migration_checksum(scripts[0].sql);
  const std::string second = migration_checksum(scripts[1].sql);
  // As long as a real digest but made of zeros, so it differs from both computed ones and a row
  // holding it counts as changed.
  const std::string stale(first.size(), '0');
  // Builds the expected text from literals of its own and does not call differing_text, so an
  // unintended change of that wording fails the test. stale, captured by reference, plays the
  // recorded checksum.
  const auto both_ways = [&](const std::string& name, const std::string& now) {
    return name + " gives " + now + ", and its row holds " + stale +
           ". If it has landed on main, it is released: every shop that applied it records " + stale +
           " and refuses to open with \"migration checksum mismatch\", so put the edit back and make the change "
           "in a new script. If it has not landed on main yet (your branch adds it), it is not released: update "
           "its row to {\"" + name + "\", \"" + now + "\"},";
  };
  // In the cases that use this, 002_second is the one script without a row, so the block has a
  // single entry.
  const std::string add_second =
      "scripts without a row in kReleasedChecksums (tests/engine/storage/released_migration_checksums_test.cpp); "
      "add:\n    {\"002_second\", \"" + second + "\"},";
  // The rows hold views into first, second and stale, which therefore have to be declared before
  // this array and live until the loop is done.
  const struct {
    const char* what;
    std::vector<ReleasedScript> rows;
    // Listed in the order in which checksum_faults adds them. The renamed script yields two:
    // 002_old_name is reported as gone, then 002_second as unlisted.
    std::vector<std::string> faults;
  } cases[] = {
      {"every row holds", {{"001_first", first}, {"002_second", second}}, {}},
      {"an older script changed", {{"001_first", stale}, {"002_second", second}}, {both_ways("001_first", first)}},
      {"the newest script changed", {{"001_first", first}, {"002_second", stale}}, {both_ways("002_second", second)}},
      {"the newest script without a row", {{"001_first", first}}, {add_second}},
      {"a row repeated", {{"001_first", first}, {"001_first", first}, {"002_second", second}},
       {"001_first has two rows"}},
      {"a script renamed", {{"001_first", first}, {"002_old_name", second}}, {
           "002_old_name has a row and no script. If it has landed on main, it is released: every shop that "
           "applied it keeps its record, and a released script is never renamed or removed, so put it back under "
           "its name. If it has not landed on main yet (your branch adds it), it is not released: remove its row, "
           "or give it the script's new name.", add_second}},
  };
  for (const auto& c : cases) {
    // The six cases share one EXPECT_EQ line, so a failure needs the case's name to be told from
    // the others.
    SCOPED_TRACE(c.what);
    // Compares number, order and full wording, so an extra fault fails just as a missing one does.
    // For the repeated row the single expected entry also shows that a second row for 001_first
    // brings no checksum fault with it.
    EXPECT_EQ(checksum_faults(c.rows, scripts), c.faults);
  }
}

}  // namespace
}  // namespace kestrune::storage
