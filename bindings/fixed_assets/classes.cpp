// Python classes of the fixed-asset register: one declaration per class, from
// which the binding runtime builds its type object. The record classes are
// read-only snapshots; their getters copy the texts converted at the call.

#include "bindings/commerce/api_object.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/fixed_assets/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/domains/fixed_assets/model.hpp"

namespace kestrune::py {
namespace {


using fixed_assets::DepreciationMethodKind;

// Supplies the method names for the first DepreciationMethod row of kFixedAssetsEnums. The texts
// come from the same function that parse_method compares against and the conversion renders with,
// so a changed name reaches all three places together.
std::vector<std::string> depreciation_method_texts() {
  std::vector<std::string> out;
  // The kinds are written out one by one, and this list also sets their order. A kind added to the
  // enumeration does not show up here until it is added to the braces as well.
  for (DepreciationMethodKind kind : {DepreciationMethodKind::StraightLine, DepreciationMethodKind::DecliningBalance,
                                      DepreciationMethodKind::UnitsOfProduction}) {
    // Each text is copied into a string of its own, so the returned list does not depend on the
    // storage behind the enumeration's text function.
    out.emplace_back(fixed_assets::depreciation_method_kind_text(kind));
  }
  return out;
}

// A row pairs a set's name with a function that yields its texts, plus a note for some sets. The
// name is the link to the rest: "str @FixedAssetStatus" on a parameter of list and FA_SET_FIELD on
// the status field both refer to the row of that name. A set must therefore be spelt alike here,
// in the parameter arrays of bindings.hpp and in the field tables below.
const EnumDecl kFixedAssetsEnums[] = {
    {"FixedAssetCategory",
     enum_texts<fixed_assets::FixedAssetCategory, fixed_assets::kFixedAssetCategoryCount,
                fixed_assets::fixed_asset_category_text>,
     "case is ignored; any other text is refused"},
    {"FixedAssetStatus",
     enum_texts<fixed_assets::FixedAssetStatus, fixed_assets::kFixedAssetStatusCount,
                fixed_assets::fixed_asset_status_text>,
     "case is ignored; any other text is refused"},
    {"DepreciationMethod", depreciation_method_texts},
    // An asset and a schedule read the method as create takes it: every
    // method, from the table the conversion renders by (the stub writer
    // stops the build if the two ever differ).
    {"DepreciationMethod",
     enum_texts<fixed_assets::DepreciationMethodKind, fixed_assets::depreciation_method_kind_text>},
    // What a schedule's entry reads back, from the table its conversion
    // renders by (an asset reads the texts of the sets above).
    {"DepreciationEntryStatus",
     enum_texts<fixed_assets::DepreciationEntryStatus, fixed_assets::kDepreciationEntryStatusCount,
                fixed_assets::depreciation_entry_status_text>,
     "the texts a record reads back"},
};

// A row holds the Python name, the entry point, its parameters, a summary, the return type and,
// for most methods, further details. Adding a method takes a declaration and a parameter array in
// bindings.hpp, a row here, and a Method constant with a definition in fixed_assets_api.cpp. Many
// rules told in these texts, such as the default of 500 rows or which status may be disposed of,
// are not applied by the binding methods themselves, so the texts must be kept in step with the
// engine by hand.
const MethodRow kFixedAssetsMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<29>)), {},
     "Whether the fixed-assets backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(fixed_assets_create), kFixedAssetsCreateParams,
     "Create a fixed asset (draft).\n\n`category` is one of land, building, machinery, equipment, vehicle,\n"
     "furniture_and_fixtures, computer_hardware, software,\nleasehold_improvement, other. "
     "`depreciation_method` is straight_line,\ndeclining_balance (requires `declining_balance_rate`), or\n"
     "units_of_production.",
     "-> FixedAsset",
     "The asset starts as a \"draft\", or \"in_service\" when in_service_date is given; no journal entry is\n"
     "made.\n\n"
     "Args:\n"
     "    name: Name of the asset; must not be blank\n"
     "    category: A FixedAssetCategory text, any letter case\n"
     "    acquisition_date: Date of acquisition, YYYY-MM-DD\n"
     "    acquisition_cost: Cost, exact decimal text (for example \"1000.00\"; the scale is kept)\n"
     "    salvage_value: Residual value the asset is depreciated down to, exact decimal text, from 0 up to\n"
     "        acquisition_cost\n"
     "    useful_life_months: Useful life in months, greater than 0: the schedule has one entry per month\n"
     "    depreciation_method: A DepreciationMethod text, lower case only\n"
     "    asset_number: Asset number, stored as given; None: generated (FA-<time>-<8 hex digits>)\n"
     "    description: Description; None: none\n"
     "    declining_balance_rate: Required for \"declining_balance\", ignored otherwise: a fraction between\n"
     "        0 and 1 (exclusive), as decimal text, applied each month to the book value (not a yearly\n"
     "        rate)\n"
     "    in_service_date: Date the asset went into service, YYYY-MM-DD; None: not in service yet\n"
     "    location_id: UUID text of the asset's location; None: none\n"
     "    asset_account_id: UUID text of the ledger account holding the asset; None: none\n"
     "    accumulated_depreciation_account_id: UUID text of the accumulated-depreciation account; None:\n"
     "        the first active posting account of that sub type when depreciation is booked\n"
     "    depreciation_expense_account_id: UUID text of the depreciation-expense account; None: the first\n"
     "        active posting account of that sub type when depreciation is booked\n"
     "    currency: Three-letter currency code, any case (default None: \"USD\")"},
    {"get", KPY_METHOD(fixed_assets_get), kFixedAssetsGetParams, "Get a fixed asset by ID.",
     "-> FixedAsset | None",
     "Args:\n"
     "    id: UUID text of the asset\n\n"
     "Returns:\n"
     "    The asset, or None when no asset has that id."},
    {"list", KPY_METHOD(fixed_assets_list), kFixedAssetsListParams,
     "List fixed assets matching the filter.",
     "-> list[FixedAsset]",
     "Args:\n"
     "    category: Only assets of this FixedAssetCategory; None: any\n"
     "    status: Only assets in this FixedAssetStatus; None: any\n"
     "    location_id: Only assets at this location (UUID text); None: any\n"
     "    acquired_from: Only assets acquired on or after this date, YYYY-MM-DD; None: no lower bound\n"
     "    acquired_to: Only assets acquired on or before this date, YYYY-MM-DD; None: no upper bound\n"
     "    search: Only assets whose name or asset number contains this text; None: any\n"
     "    limit: Most rows returned, newest first (default None: 500; at most 1000)\n"
     "    offset: Rows skipped first (None: 0)"},
    {"update", KPY_METHOD(fixed_assets_update), kFixedAssetsUpdateParams,
     "Update a fixed asset's mutable fields.",
     "-> FixedAsset",
     "Only the fields given change; None leaves a field as it is and no field can be cleared. The cost,\n"
     "acquisition date, method, number, currency and status cannot be changed here.\n\n"
     "Args:\n"
     "    id: UUID text of the asset\n"
     "    name: New name; None: unchanged\n"
     "    description: New description; None: unchanged\n"
     "    category: New FixedAssetCategory; None: unchanged\n"
     "    salvage_value: New salvage value, exact decimal text; None: unchanged\n"
     "    useful_life_months: New useful life in months; None: unchanged\n"
     "    in_service_date: New in-service date, YYYY-MM-DD; None: unchanged\n"
     "    location_id: New location (UUID text); None: unchanged\n"
     "    asset_account_id: New asset account (UUID text); None: unchanged\n"
     "    accumulated_depreciation_account_id: New accumulated-depreciation account (UUID text); None:\n"
     "        unchanged\n"
     "    depreciation_expense_account_id: New depreciation-expense account (UUID text); None: unchanged"},
    {"place_in_service", KPY_METHOD(fixed_assets_place_in_service), kFixedAssetsPlaceInServiceParams,
     "Place a draft asset in service on the given ISO date (YYYY-MM-DD).",
     "-> FixedAsset",
     "Only a draft asset can be placed in service; the schedule is not generated by this call.\n\n"
     "Args:\n"
     "    id: UUID text of the asset\n"
     "    date: In-service date, YYYY-MM-DD"},
    {"dispose", KPY_METHOD(fixed_assets_dispose), kFixedAssetsDisposeParams,
     "Dispose of an asset for the given proceeds (exact decimal string),\nrecording gain/loss. `date` is an ISO "
     "date (YYYY-MM-DD); defaults to\ntoday.",
     "-> FixedAsset",
     "Only an asset in service or fully depreciated can be disposed of; the gain or loss is the proceeds\n"
     "minus the book value, and the asset's remaining scheduled entries stay as they were.\n\n"
     "Args:\n"
     "    id: UUID text of the asset\n"
     "    proceeds: Amount received, exact decimal text, 0 or more\n"
     "    date: Disposal date, YYYY-MM-DD; None: today (UTC)\n"
     "    notes: Free text; None: none"},
    {"write_off", KPY_METHOD(fixed_assets_write_off), kFixedAssetsWriteOffParams,
     "Write off an asset (disposal with zero proceeds). `date` is an ISO\ndate (YYYY-MM-DD); defaults to today.",
     "-> FixedAsset",
     "Only an asset in service or fully depreciated can be written off; the loss is its whole book value.\n\n"
     "Args:\n"
     "    id: UUID text of the asset\n"
     "    date: Write-off date, YYYY-MM-DD; None: today (UTC)\n"
     "    notes: Free text; None: none"},
    {"generate_schedule", KPY_METHOD(fixed_assets_generate_schedule), kFixedAssetsGenerateScheduleParams,
     "Generate and persist the depreciation schedule for an asset.",
     "-> DepreciationSchedule",
     "Replaces an earlier schedule, and is refused once any entry was posted; \"units_of_production\" assets\n"
     "get no schedule (unless their life is one month).\n\n"
     "Args:\n"
     "    id: UUID text of the asset"},
    {"get_schedule", KPY_METHOD(fixed_assets_get_schedule), kFixedAssetsGetScheduleParams,
     "Get the persisted depreciation schedule for an asset, if generated.",
     "-> DepreciationSchedule | None",
     "Args:\n"
     "    id: UUID text of the asset\n\n"
     "Returns:\n"
     "    The stored schedule, or None when none was generated."},
    {"post_depreciation", KPY_METHOD(fixed_assets_post_depreciation), kFixedAssetsPostDepreciationParams,
     "Post the next `periods` scheduled depreciation entries.",
     "-> FixedAsset",
     "Posts the lowest scheduled periods, so the schedule must have been generated first; the journal\n"
     "entry is booked only when an active auto-posting configuration asks for it.\n\n"
     "Args:\n"
     "    id: UUID text of the asset\n"
     "    periods: Most schedule entries to post, greater than 0; fewer are posted when fewer remain"},
};

// Builds a row from one member name, used both as text and as a member pointer:
// FA_FIELD(FixedAssetPy, id) gives the name "id" and the getter get_field<FixedAssetPy,
// &FixedAssetPy::id>. The Python name and the C++ member thus cannot drift apart. FA_SET_FIELD
// adds a type text by joining string literals, so "FixedAssetStatus" becomes "str
// @FixedAssetStatus"; its set argument must be a literal and not a variable.
#define FA_FIELD(R, member) AttrRow{#member, get_field<R, &R::member>, nullptr, nullptr}
// A field that reads one of a fixed set of texts, typed with the set.
#define FA_SET_FIELD(R, member, set) AttrRow{#member, get_field<R, &R::member>, nullptr, nullptr, nullptr, "str @" set}

// Gives Python its view of FixedAssetPy; a member without a row here is filled by convert_asset
// but cannot be read from Python. Category, method and status name their text sets, while money
// and dates stay plain texts. The disposal row is written out in full because its value is another
// record: it needs get_record instead of get_field, and the class that wraps the nested record.
// Taking the address of cls::AssetDisposal is enough here, so that class may be defined further
// down.
const AttrRow kFixedAssetFields[] = {
    FA_FIELD(FixedAssetPy, id),
    FA_FIELD(FixedAssetPy, asset_number),
    FA_FIELD(FixedAssetPy, name),
    FA_FIELD(FixedAssetPy, description),
    FA_SET_FIELD(FixedAssetPy, category, "FixedAssetCategory"),
    FA_FIELD(FixedAssetPy, acquisition_date),
    FA_FIELD(FixedAssetPy, acquisition_cost),
    FA_FIELD(FixedAssetPy, salvage_value),
    FA_FIELD(FixedAssetPy, useful_life_months),
    FA_SET_FIELD(FixedAssetPy, depreciation_method, "DepreciationMethod"),
    FA_FIELD(FixedAssetPy, declining_balance_rate),
    FA_SET_FIELD(FixedAssetPy, status, "FixedAssetStatus"),
    FA_FIELD(FixedAssetPy, in_service_date),
    FA_FIELD(FixedAssetPy, location_id),
    FA_FIELD(FixedAssetPy, asset_account_id),
    FA_FIELD(FixedAssetPy, accumulated_depreciation_account_id),
    FA_FIELD(FixedAssetPy, depreciation_expense_account_id),
    FA_FIELD(FixedAssetPy, accumulated_depreciation),
    FA_FIELD(FixedAssetPy, book_value),
    FA_FIELD(FixedAssetPy, currency),
    AttrRow{"disposal", get_record<FixedAssetPy, AssetDisposalPy, &FixedAssetPy::disposal>, nullptr, nullptr,
            &cls::AssetDisposal},
    FA_FIELD(FixedAssetPy, created_at),
    FA_FIELD(FixedAssetPy, updated_at),
};

// Python reaches these fields through the disposal attribute of a FixedAsset. They hold the
// figures as they stood at the disposal, so book_value_at_disposal is a separate value from the
// asset's own book_value.
const AttrRow kAssetDisposalFields[] = {
    FA_FIELD(AssetDisposalPy, disposal_date),
    FA_FIELD(AssetDisposalPy, proceeds),
    FA_FIELD(AssetDisposalPy, book_value_at_disposal),
    FA_FIELD(AssetDisposalPy, gain_loss),
    FA_FIELD(AssetDisposalPy, notes),
};

// The entries row uses get_record_list, since the member is a vector of records, and names
// DepreciationEntry as the class of its elements. The method and rate are the schedule's own,
// converted from the schedule and not looked up on the asset.
const AttrRow kDepreciationScheduleFields[] = {
    FA_FIELD(DepreciationSchedulePy, asset_id),
    FA_SET_FIELD(DepreciationSchedulePy, method, "DepreciationMethod"),
    FA_FIELD(DepreciationSchedulePy, declining_balance_rate),
    AttrRow{"entries", get_record_list<DepreciationSchedulePy, DepreciationEntryPy, &DepreciationSchedulePy::entries>,
            nullptr, nullptr, &cls::DepreciationEntry},
    FA_FIELD(DepreciationSchedulePy, total_depreciation),
};

// The status of an entry comes from DepreciationEntryStatus, a different set from the
// FixedAssetStatus that an asset reads. Both attributes are called status in Python, so take care
// not to exchange the set names. The macros end with this table, and a later one would have to
// come before the #undef lines.
const AttrRow kDepreciationEntryFields[] = {
    FA_FIELD(DepreciationEntryPy, period),
    FA_FIELD(DepreciationEntryPy, amount),
    FA_FIELD(DepreciationEntryPy, accumulated),
    FA_FIELD(DepreciationEntryPy, book_value),
    FA_SET_FIELD(DepreciationEntryPy, status, "DepreciationEntryStatus"),
};

#undef FA_FIELD
#undef FA_SET_FIELD

}  // namespace

namespace cls {

// The only class here with methods; it has no field table because its instances are ApiObject
// values and not records. The size and the dealloc function both belong to ApiObject and have to
// change together. The enumeration table sits on this class too, although the record classes refer
// to its sets by name.
ClassDecl FixedAssets{
    .name = "FixedAssets",
    .doc = "Fixed asset operations. Money is exchanged as exact decimal strings,\n"
        "dates as ISO strings (YYYY-MM-DD), enums as snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kFixedAssetsMethods,
    .enums = kFixedAssetsEnums,
};

// The size, the dealloc function and the getters in the field table must all be for FixedAssetPy.
// Each instance carries a C++ record with strings and optionals inside, so a dealloc for another
// record type would destroy the wrong members, and a smaller size would let the record run past
// its memory. The classes below follow the same rule with their own records.
ClassDecl FixedAsset{
    .name = "FixedAsset",
    .doc = "A fixed asset. Money values are exact decimal strings.",
    .basicsize = sizeof(RecordObject<FixedAssetPy>),
    .dealloc = dealloc_record<FixedAssetPy>,
    .fields = kFixedAssetFields,
};

// Has no methods and is not returned directly by any method of FixedAssets: it appears only as the
// value of an asset's disposal attribute.
ClassDecl AssetDisposal{
    .name = "AssetDisposal",
    .doc = "A recorded asset disposal. Money values are exact decimal strings.",
    .basicsize = sizeof(RecordObject<AssetDisposalPy>),
    .dealloc = dealloc_record<AssetDisposalPy>,
    .fields = kAssetDisposalFields,
};

// Reached through the entries of a DepreciationSchedule. Posting returns the asset, so an entry
// object obtained earlier keeps its old status until the schedule is fetched again.
ClassDecl DepreciationEntry{
    .name = "DepreciationEntry",
    .doc = "One period in a depreciation schedule. Money values are decimal strings.",
    .basicsize = sizeof(RecordObject<DepreciationEntryPy>),
    .dealloc = dealloc_record<DepreciationEntryPy>,
    .fields = kDepreciationEntryFields,
};

// Returned by both generate_schedule and get_schedule, so a schedule looks the same to Python
// whether it was just made or read back. Its getters hand out the record's own list of entries,
// with no further call to storage.
ClassDecl DepreciationSchedule{
    .name = "DepreciationSchedule",
    .doc = "A depreciation schedule for a fixed asset.",
    .basicsize = sizeof(RecordObject<DepreciationSchedulePy>),
    .dealloc = dealloc_record<DepreciationSchedulePy>,
    .fields = kDepreciationScheduleFields,
};

}  // namespace cls
}  // namespace kestrune::py
