// Python classes of the cost and revenue accounting area: one declaration per
// class, from which the binding runtime builds its type object. Methods and
// attributes are added to a class by adding rows to its tables; a class whose
// documentation is not declared yet has none.

#include "bindings/commerce/api_object.hpp"
#include "bindings/cost_revenue/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "bindings/runtime/plain_object.hpp"
#include "bindings/runtime/record_getters.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/domains/cost_accounting/model.hpp"
#include "engine/domains/revenue/model.hpp"

namespace kestrune::py {
namespace {

using cost_accounting::InventoryValuation;
using cost_accounting::ItemCost;


// Describes the Python classes of both accounting areas as static tables: enum texts, method rows
// and attribute rows, tied together by one ClassDecl per class. A method row joins a Python name
// to an entry point and parameter table from bindings.hpp. An attribute row joins a name to a
// getter that reads the C++ record inside the Python object and converts it at each read. Derived
// amounts such as the deferred balance are not stored but summed by small helpers when asked for.
// Only the obligation input declares setters and a constructor.
const EnumDecl kCostAccountingEnums[] = {
    {"ValuationMethod", valuation_method_texts,
     "the text is lower-cased first; any other text (\"specific\" included) values by average"},
};

// A contract reads its status as the methods take it, so the read set bears
// the same name (the stub writer stops the build if the two ever differ).
const EnumDecl kRevenueEnums[] = {
    {"RevenueContractStatus", revenue_contract_status_texts, "case is ignored; any other text is refused"},
    {"RevenueRecognitionMethod", recognition_method_texts},
    // An obligation and a schedule read their method as create_contract takes
    // it, every method from the table the getter renders by.
    {"RevenueRecognitionMethod", enum_texts<revenue::RecognitionMethodKind, revenue::recognition_method_kind_text>},
    {"RevenueContractStatus", enum_texts<revenue::RevenueContractStatus, revenue::revenue_contract_status_text>,
     "case is ignored; any other text is refused"},
    {"RevenueEntryStatus", enum_texts<revenue::RevenueEntryStatus, revenue::revenue_entry_status_text>,
     "the texts a record reads back"},
};

// The columns are the name, the entry point, its parameters, a short description, the return
// annotation and an optional longer text. The short description is empty in all the cost rows. The
// last row has an empty parameter list to match its entry point, which takes no arguments.
const MethodRow kCostAccountingMethods[] = {
    {"get_item_cost", KPY_METHOD(cost_get_item_cost), kCostGetItemCostParams, "",
     "-> ItemCost | None",
     "Args:\n"
     "    sku: The SKU, matched exactly\n\n"
     "Returns:\n"
     "    The SKU's cost record, or None when it has none."},
    {"set_item_cost", KPY_METHOD(cost_set_item_cost), kCostSetItemCostParams,
     "",
     "-> ItemCost",
     "Creates the record when the SKU has none (a new record also takes standard_cost as its average and\n"
     "last cost); on an existing record the average and last costs are not touched.\n\n"
     "Args:\n"
     "    sku: The SKU, stored as given\n"
     "    standard_cost: Standard unit cost; None: unchanged (0 on a new record)\n"
     "    material_cost: Material part of the unit cost; None: unchanged (0 on a new record)\n"
     "    labor_cost: Labour part of the unit cost; None: unchanged (0 on a new record)\n"
     "    overhead_cost: Overhead part of the unit cost; None: unchanged (0 on a new record)"},
    {"update_average_cost", KPY_METHOD(cost_update_average_cost), kCostUpdateAverageCostParams,
     "",
     "-> ItemCost",
     "The new average weighs the stock on hand at the moment of the call against this receipt, so call it\n"
     "before the received stock is booked into inventory.\n\n"
     "Args:\n"
     "    sku: The SKU received; a SKU without a cost record gets one, with unit_cost as its standard cost\n"
     "    quantity: Quantity received, in the item's stock unit\n"
     "    unit_cost: Cost per unit of this receipt; it becomes the SKU's last cost"},
    {"get_inventory_valuation", KPY_METHOD(cost_get_inventory_valuation), kCostGetInventoryValuationParams,
     "",
     "-> InventoryValuation",
     "\"fifo\" and \"lifo\" value at the average cost too: cost layers are not consulted.\n\n"
     "Args:\n"
     "    cost_method: A ValuationMethod text, any letter case (default None: \"average\"; any\n"
     "        other text: \"average\")"},
    {"get_total_inventory_value", KPY_METHOD(cost_get_total_inventory_value), {},
     "",
     "-> float"},
};

// Costs are handed out as Python floats, matching the float arguments of the cost methods, whereas
// the revenue tables below give amounts as exact text. A double cannot hold most decimal fractions
// exactly (0.1 is one), so a cost read here is close to the stored decimal but not a basis for
// exact sums. The two nullptr columns are the setter and the description, so these attributes are
// read-only.
const AttrRow kItemCostFields[] = {
    {"sku", get_field<ItemCost, &ItemCost::sku>, nullptr, nullptr},
    {"standard_cost", get_decimal_f64<ItemCost, &ItemCost::standard_cost>, nullptr, nullptr},
    {"average_cost", get_decimal_f64<ItemCost, &ItemCost::average_cost>, nullptr, nullptr},
    {"last_cost", get_decimal_f64<ItemCost, &ItemCost::last_cost>, nullptr, nullptr},
    {"material_cost", get_decimal_f64<ItemCost, &ItemCost::material_cost>, nullptr, nullptr},
    {"labor_cost", get_decimal_f64<ItemCost, &ItemCost::labor_cost>, nullptr, nullptr},
    {"overhead_cost", get_decimal_f64<ItemCost, &ItemCost::overhead_cost>, nullptr, nullptr},
};

// Each value is converted to a float by itself, so average_unit_cost times total_quantity in
// Python may differ from total_value by a rounding error.
const AttrRow kInventoryValuationFields[] = {
    {"total_value", get_decimal_f64<InventoryValuation, &InventoryValuation::total_value>, nullptr, nullptr},
    {"total_quantity", get_decimal_f64<InventoryValuation, &InventoryValuation::total_quantity>, nullptr, nullptr},
    {"average_unit_cost", get_decimal_f64<InventoryValuation, &InventoryValuation::average_unit_cost>, nullptr,
     nullptr},
};

using revenue::PerformanceObligation;
using revenue::RevenueContract;
using revenue::RevenueSchedule;
using revenue::RevenueScheduleEntry;
using ObligationInput = PerformanceObligationInputPy;

// The rows describe a sequence of calls: create_contract stores a draft, update_contract makes it
// active, generate_schedule builds the entries of one obligation, and recognize then turns
// deferred entries into recognised ones. For a transaction_price of "1000", allocated amounts of
// "600" and "400" meet the rule on the sum, while "600" and "399.99" do not.
const MethodRow kRevenueApiMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<30>)), {},
     "Whether the revenue-recognition backend is available on this engine build.",
     "-> bool"},
    {"create_contract", KPY_METHOD(revenue_create_contract), kRevenueCreateContractParams,
     "Create a revenue contract with its performance "
     "obligations.",
     "-> RevenueContract",
     "The contract starts as a \"draft\"; activate it with update_contract(status=\"active\"), since only an\n"
     "active contract is completed by recognition.\n\n"
     "Args:\n"
     "    customer_id: UUID text of the customer (not the nil UUID)\n"
     "    transaction_price: Total price, exact decimal text greater than 0\n"
     "    effective_date: Date the contract takes effect, YYYY-MM-DD (a point_in_time obligation is\n"
     "        recognised from this date)\n"
     "    obligations: The performance obligations, at least one; their allocated amounts must add up\n"
     "        exactly to transaction_price\n"
     "    contract_number: Contract number, stored as given; None: generated (RC-<time>-<8 hex digits>)\n"
     "    order_id: UUID text of the related order; None: none\n"
     "    invoice_id: UUID text of the related invoice; None: none\n"
     "    currency: Three-letter currency code, any case (default None: \"USD\")"},
    {"get_contract", KPY_METHOD(revenue_get_contract), kRevenueGetContractParams,
     "Get a revenue contract (with obligations) by ID.",
     "-> RevenueContract | None",
     "Args:\n"
     "    id: UUID text of the contract\n\n"
     "Returns:\n"
     "    The contract with its obligations, or None when none has that id."},
    {"list_contracts", KPY_METHOD(revenue_list_contracts), kRevenueListContractsParams,
     "List revenue contracts matching the filter.",
     "-> list[RevenueContract]",
     "Args:\n"
     "    customer_id: Only contracts of this customer (UUID text); None: any\n"
     "    order_id: Only contracts of this order (UUID text); None: any\n"
     "    invoice_id: Only contracts of this invoice (UUID text); None: any\n"
     "    status: Only contracts in this RevenueContractStatus; None: any\n"
     "    effective_from: Only contracts effective on or after this date, YYYY-MM-DD; None: no lower bound\n"
     "    effective_to: Only contracts effective on or before this date, YYYY-MM-DD; None: no upper bound\n"
     "    search: Only contracts whose number contains this text; None: any\n"
     "    limit: Most rows returned (default None: 500; at most 1000)\n"
     "    offset: Rows skipped first (None: 0)"},
    {"update_contract", KPY_METHOD(revenue_update_contract), kRevenueUpdateContractParams,
     "Update a "
     "revenue contract (status transitions are guarded).",
     "-> RevenueContract",
     "Allowed moves: draft to active or cancelled, active to completed or cancelled; completed and\n"
     "cancelled are final (asking for the current status is accepted).\n\n"
     "Args:\n"
     "    id: UUID text of the contract\n"
     "    order_id: New related order (UUID text); None: unchanged\n"
     "    invoice_id: New related invoice (UUID text); None: unchanged\n"
     "    status: New RevenueContractStatus; None: unchanged\n"
     "    effective_date: New effective date, YYYY-MM-DD; None: unchanged"},
    {"list_obligations", KPY_METHOD(revenue_list_obligations), kRevenueListObligationsParams,
     "List the performance obligations under a contract.",
     "-> list[PerformanceObligation]",
     "Answers every row it matches, however many (docs/lists.md).\n\n"
     "Args:\n"
     "    contract_id: UUID text of the contract; an unknown id gives an empty list"},
    {"generate_schedule", KPY_METHOD(revenue_generate_schedule), kRevenueGenerateScheduleParams,
     "Generate and persist the recognition schedule for an "
     "obligation.",
     "-> RevenueSchedule",
     "A \"milestone\" obligation gets no entries, so its revenue cannot be recognised here; the schedule\n"
     "cannot be regenerated once an entry is recognised.\n\n"
     "Args:\n"
     "    obligation_id: UUID text of the performance obligation"},
    {"get_schedule", KPY_METHOD(revenue_get_schedule), kRevenueGetScheduleParams,
     "Get the persisted recognition schedule for an obligation, if "
     "generated.",
     "-> RevenueSchedule | None",
     "Args:\n"
     "    obligation_id: UUID text of the performance obligation\n\n"
     "Returns:\n"
     "    The stored schedule, or None when the obligation is unknown or has no schedule."},
    {"recognize", KPY_METHOD(revenue_recognize), kRevenueRecognizeParams,
     "Recognize deferred entries with a period start on or before "
     "`through`\n(ISO date, YYYY-MM-DD).",
     "-> RevenueSchedule",
     "The schedule must have been generated first; recognising the last deferred revenue of an active\n"
     "contract completes it.\n\n"
     "Args:\n"
     "    obligation_id: UUID text of the performance obligation\n"
     "    through: Last period start to recognise, YYYY-MM-DD (included)\n\n"
     "Returns:\n"
     "    The obligation's schedule after the recognition."},
};

// These three texts are shared by several attribute rows. They point to string literals, which
// live as long as the program, so the tables can keep the bare pointers.
constexpr const char* kExactDecimal = "Exact decimal string";
// Written out by hand, unlike the enum lists above, so a new recognition method has to be added
// here as well.
constexpr const char* kMethodNames = "point_in_time, ratable_over_time, milestone";
// Agrees with method_start and method_end below, which give None for the other two methods.
constexpr const char* kRatableDate = "ISO date (YYYY-MM-DD); set for ratable_over_time";

// Derived sums; an overflow (beyond any amount the storage accepts) shows
// the running value rather than failing an attribute read.
Decimal plus(const Decimal& a, const Decimal& b) {
  // The checked addition reports an overflow instead of returning a wrong number. In that case the
  // addend is left out and the first operand comes back, so a loop that calls plus(total, amount)
  // keeps its total and goes on with the next amount.
  auto sum = a.checked_add(b);
  return sum.ok() ? sum.value() : a;
}
Decimal minus(const Decimal& a, const Decimal& b) {
  // An overflow gives back the first operand, so a deferred balance would then show the full
  // price. The difference is not held at zero: a second operand larger than the first goes through
  // as it is.
  auto difference = a.checked_sub(b);
  return difference.ok() ? difference.value() : a;
}

// Serves amounts that are computed on the spot. The get_decimal_text getter is bound to a stored
// member at compile time and cannot render a local result.
PyObject* decimal_text(const Decimal& d) { return text_to_py(d.to_string()); }
// Passed by name as the converter of date members, so it has to keep taking a Date and returning a
// Python object.
PyObject* date_text(const Date& d) { return text_to_py(d.to_string()); }
PyObject* method_start(const revenue::RecognitionMethod& m) {
  // The start date counts only for the ratable method. For the others Python gets None, not
  // whatever the member happens to hold. Py_RETURN_NONE contains its own return, so the next line
  // is reached for the ratable kind alone.
  if (m.kind != revenue::RecognitionMethodKind::RatableOverTime) Py_RETURN_NONE;
  return date_text(m.start);
}
PyObject* method_end(const revenue::RecognitionMethod& m) {
  // The same test as in method_start, so the two dates of a method are either both text or both
  // None.
  if (m.kind != revenue::RecognitionMethodKind::RatableOverTime) Py_RETURN_NONE;
  return date_text(m.end);
}
PyObject* method_name(const revenue::RecognitionMethod& m) {
  // The RevenueRecognitionMethod list of the getters is built with this same text function, so the
  // values read and the values listed cannot drift apart.
  return text_to_py(revenue::recognition_method_kind_text(m.kind));
}

// Adds up the recognised amounts of the obligations the record carries. Amounts of 150 and 300
// give 450, and a contract without obligations gives zero. The sum depends on the obligations
// having been loaded together with the contract.
Decimal recognized_of(const RevenueContract& c) {
  Decimal total = Decimal::zero();
  for (const PerformanceObligation& o : c.obligations) total = plus(total, o.recognized_amount);
  return total;
}

// Sums the entries that have one given status. With entries of 100 recognised, 100 recognised and
// 100 deferred, it gives 200 for Recognized and 100 for Deferred. No match gives zero. The list is
// walked at every read, so no cached sum can fall behind the entries.
Decimal entries_with(const RevenueSchedule& s, revenue::RevenueEntryStatus status) {
  Decimal total = Decimal::zero();
  for (const RevenueScheduleEntry& e : s.entries)
    if (e.status == status) total = plus(total, e.amount);
  return total;
}

// Getter helper for values that need more than one member or a whole list, where read_converted
// passes on a single member. What the callback returns goes straight to Python, so it must be a
// new reference, or null with an exception set.
template <typename R, typename F>
PyObject* whole(PyObject* self, F f) {
  // R has to be the record type the class was declared with, because the memory of the object is
  // read as that type.
  auto* o = as_record<R>(self);
  return f(o->record);
}

// After the name come the getter, the setter, the description, a data pointer for the accessor and
// the type as text. The data pointer tells get_record_list which Python class to build for the
// items. Rows with a lambda getter state their type in the last column, while rows with a
// ready-made getter leave it out. No row has a setter, so a contract changes through
// update_contract and not by assignment.
const AttrRow kRevenueContractFields[] = {
    {"id", get_uuid_text<RevenueContract, &RevenueContract::id>, nullptr, nullptr},
    {"contract_number", get_field<RevenueContract, &RevenueContract::contract_number>, nullptr, nullptr},
    {"customer_id", get_uuid_text<RevenueContract, &RevenueContract::customer_id>, nullptr, nullptr},
    {"order_id", get_optional_uuid_text<RevenueContract, &RevenueContract::order_id>, nullptr, nullptr},
    {"invoice_id", get_optional_uuid_text<RevenueContract, &RevenueContract::invoice_id>, nullptr, nullptr},
    {"transaction_price", get_decimal_text<RevenueContract, &RevenueContract::transaction_price>, nullptr,
     kExactDecimal},
    {"currency",
     [](PyObject* self, void*) {
       // The lambda captures nothing, which lets it convert to the plain function pointer a table
       // row holds; one with captures would not compile here. The same holds for the other lambda
       // getters below.
       return read_converted<RevenueContract, &RevenueContract::currency>(
           self, [](const CurrencyCode& c) { return text_to_py(c.view()); });
     },
     nullptr, nullptr, nullptr, "str"},
    {"status",
     [](PyObject* self, void*) {
       // The text comes from the function that also fills the declared status list, so a status
       // read here can be handed back to list_contracts or update_contract.
       return read_converted<RevenueContract, &RevenueContract::status>(
           self, [](revenue::RevenueContractStatus s) { return text_to_py(revenue::revenue_contract_status_text(s)); });
     },
     nullptr, "draft, active, completed, cancelled", nullptr, "str @RevenueContractStatus"},
    {"effective_date",
     [](PyObject* self, void*) {
       // A contract has an effective date in any case, so the type is plain str, unlike the
       // recognition dates further down, which can be None.
       return read_converted<RevenueContract, &RevenueContract::effective_date>(self, date_text);
     },
     nullptr, "ISO date (YYYY-MM-DD)", nullptr, "str"},
    {"obligations", get_record_list<RevenueContract, PerformanceObligation, &RevenueContract::obligations>, nullptr,
     nullptr, &cls::PerformanceObligation},
    {"total_recognized",
     [](PyObject* self, void*) {
       // Needs the whole record, since the sum runs over the obligations and is not a member of
       // the contract.
       return whole<RevenueContract>(self, [](const RevenueContract& c) { return decimal_text(recognized_of(c)); });
     },
     nullptr, "Exact decimal string: total recognized across obligations", nullptr, "str"},
    {"deferred_balance",
     [](PyObject* self, void*) {
       // A price of 1000 with 150 and 300 recognised gives 1000 - 450 = 550. The recognised sum is
       // worked out afresh here, by the same helper as total_recognized, so the two attributes of
       // one object agree.
       return whole<RevenueContract>(
           self, [](const RevenueContract& c) { return decimal_text(minus(c.transaction_price, recognized_of(c))); });
     },
     nullptr, "Exact decimal string: transaction_price - total_recognized", nullptr, "str"},
    {"created_at", get_instant_text<RevenueContract, &RevenueContract::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<RevenueContract, &RevenueContract::updated_at>, nullptr, nullptr},
};

// An obligation carries its contract_id, so one obtained from list_obligations can be traced to
// its contract without the contract object. The recognised amount is a stored member here, while
// on the contract it is a sum over these rows.
const AttrRow kPerformanceObligationFields[] = {
    {"id", get_uuid_text<PerformanceObligation, &PerformanceObligation::id>, nullptr, nullptr},
    {"contract_id", get_uuid_text<PerformanceObligation, &PerformanceObligation::contract_id>, nullptr, nullptr},
    {"description", get_field<PerformanceObligation, &PerformanceObligation::description>, nullptr, nullptr},
    {"standalone_selling_price",
     get_decimal_text<PerformanceObligation, &PerformanceObligation::standalone_selling_price>, nullptr,
     kExactDecimal},
    {"allocated_amount", get_decimal_text<PerformanceObligation, &PerformanceObligation::allocated_amount>, nullptr,
     kExactDecimal},
    {"recognition_method",
     [](PyObject* self, void*) {
       // This row and the next two read the same member. The method is stored as one value holding
       // the kind and both dates, and it is split into three attributes for Python.
       return read_converted<PerformanceObligation, &PerformanceObligation::recognition_method>(self, method_name);
     },
     nullptr, kMethodNames, nullptr, "str @RevenueRecognitionMethod"},
    {"recognition_start",
     [](PyObject* self, void*) {
       // Gives None for point_in_time and milestone, so callers must allow for None before they
       // parse the date.
       return read_converted<PerformanceObligation, &PerformanceObligation::recognition_method>(self, method_start);
     },
     nullptr, kRatableDate, nullptr, "str | None"},
    {"recognition_end",
     [](PyObject* self, void*) {
       // The end date depends on the kind in the same way as the start, which is why it too is
       // typed as optional.
       return read_converted<PerformanceObligation, &PerformanceObligation::recognition_method>(self, method_end);
     },
     nullptr, kRatableDate, nullptr, "str | None"},
    {"recognized_amount", get_decimal_text<PerformanceObligation, &PerformanceObligation::recognized_amount>, nullptr,
     kExactDecimal},
    {"deferred_amount",
     [](PyObject* self, void*) {
       // Works on the obligation's own share. With 600 allocated and 150 recognised it gives 450,
       // and with 400 and 300 it gives 100. Together that is the 550 the contract shows as its
       // deferred balance, which holds as long as the allocated amounts add up to the price.
       return whole<PerformanceObligation>(self, [](const PerformanceObligation& o) {
         return decimal_text(minus(o.allocated_amount, o.recognized_amount));
       });
     },
     nullptr, "Exact decimal string: allocated_amount - recognized_amount", nullptr, "str"},
    {"created_at", get_instant_text<PerformanceObligation, &PerformanceObligation::created_at>, nullptr, nullptr},
    {"updated_at", get_instant_text<PerformanceObligation, &PerformanceObligation::updated_at>, nullptr, nullptr},
};

// A schedule has its own method member, so its method name and dates are read without the
// obligation at hand. The entries row names the class of its items in the data column, as the
// obligations row of the contract does.
const AttrRow kRevenueScheduleFields[] = {
    {"obligation_id", get_uuid_text<RevenueSchedule, &RevenueSchedule::obligation_id>, nullptr, nullptr},
    {"method", [](PyObject* self, void*) { return read_converted<RevenueSchedule, &RevenueSchedule::method>(self, method_name); },
     nullptr, kMethodNames, nullptr, "str @RevenueRecognitionMethod"},
    {"recognition_start",
     [](PyObject* self, void*) { return read_converted<RevenueSchedule, &RevenueSchedule::method>(self, method_start); },
     nullptr, kRatableDate, nullptr, "str | None"},
    {"recognition_end",
     [](PyObject* self, void*) { return read_converted<RevenueSchedule, &RevenueSchedule::method>(self, method_end); },
     nullptr, kRatableDate, nullptr, "str | None"},
    {"entries", get_record_list<RevenueSchedule, RevenueScheduleEntry, &RevenueSchedule::entries>, nullptr, nullptr,
     &cls::RevenueScheduleEntry},
    {"total_amount", get_decimal_text<RevenueSchedule, &RevenueSchedule::total_amount>, nullptr, kExactDecimal},
    {"recognized_total",
     [](PyObject* self, void*) {
       // Counted from the entries, not read from the obligation. A schedule without entries, which
       // is what a milestone obligation gets, gives the text of zero and not None.
       return whole<RevenueSchedule>(self, [](const RevenueSchedule& s) {
         return decimal_text(entries_with(s, revenue::RevenueEntryStatus::Recognized));
       });
     },
     nullptr, "Exact decimal string: sum of recognized entries", nullptr, "str"},
    {"deferred_total",
     [](PyObject* self, void*) {
       // Also summed from the entries instead of being taken as total_amount less
       // recognized_total. It therefore covers only what the entries hold, and without entries it
       // is zero whatever total_amount says.
       return whole<RevenueSchedule>(self, [](const RevenueSchedule& s) {
         return decimal_text(entries_with(s, revenue::RevenueEntryStatus::Deferred));
       });
     },
     nullptr, "Exact decimal string: sum of deferred entries", nullptr, "str"},
};

// One row of a schedule. The start of the period, not its end, decides whether recognize takes an
// entry: one that starts on the through date is included, and one that starts a day later stays
// deferred.
const AttrRow kRevenueScheduleEntryFields[] = {
    {"period", get_field<RevenueScheduleEntry, &RevenueScheduleEntry::period>, nullptr, nullptr},
    {"period_start",
     [](PyObject* self, void*) {
       // Rendered from a date, while period above is a text that is stored and passed on as it is.
       return read_converted<RevenueScheduleEntry, &RevenueScheduleEntry::period_start>(self, date_text);
     },
     nullptr, "ISO date (YYYY-MM-DD): first day of the entry's month", nullptr, "str"},
    {"amount", get_decimal_text<RevenueScheduleEntry, &RevenueScheduleEntry::amount>, nullptr, kExactDecimal},
    {"status",
     [](PyObject* self, void*) {
       // Uses the text function behind the declared RevenueEntryStatus list, so that list covers
       // what is read here.
       return read_converted<RevenueScheduleEntry, &RevenueScheduleEntry::status>(
           self, [](revenue::RevenueEntryStatus s) { return text_to_py(revenue::revenue_entry_status_text(s)); });
     },
     nullptr, "deferred or recognized", nullptr, "str @RevenueEntryStatus"},
};

// The only table with setters, so a script can correct an input object before passing it on. The
// fifth column hands the setter the attribute's name. That column is an untyped, non-const
// pointer, hence the const_cast, and the literal behind it must not be written to. Keep the name
// there equal to the one in the first column.
const AttrRow kObligationInputFields[] = {
    {"description", get_field<ObligationInput, &ObligationInput::description>,
     set_field<ObligationInput, &ObligationInput::description>, nullptr, const_cast<char*>("description")},
    {"allocated_amount", get_field<ObligationInput, &ObligationInput::allocated_amount>,
     set_field<ObligationInput, &ObligationInput::allocated_amount>,
     "Exact decimal string; obligations must sum to the transaction price", const_cast<char*>("allocated_amount")},
    {"recognition_method", get_field<ObligationInput, &ObligationInput::recognition_method>,
     set_field<ObligationInput, &ObligationInput::recognition_method>, kMethodNames,
     const_cast<char*>("recognition_method")},
    {"standalone_selling_price", get_field<ObligationInput, &ObligationInput::standalone_selling_price>,
     set_field<ObligationInput, &ObligationInput::standalone_selling_price>, kExactDecimal,
     const_cast<char*>("standalone_selling_price")},
    {"recognition_start", get_field<ObligationInput, &ObligationInput::recognition_start>,
     set_field<ObligationInput, &ObligationInput::recognition_start>,
     "ISO date (YYYY-MM-DD); required for ratable_over_time", const_cast<char*>("recognition_start")},
    {"recognition_end", get_field<ObligationInput, &ObligationInput::recognition_end>,
     set_field<ObligationInput, &ObligationInput::recognition_end>,
     "ISO date (YYYY-MM-DD); required for ratable_over_time", const_cast<char*>("recognition_end")},
};

}  // namespace

namespace cls {

// Instances have the common API object layout and add nothing to it, so the shared dealloc is
// enough. A class with further members, as VectorSearch has, needs its own size and its own
// dealloc. Designated initialisers must keep the member order of ClassDecl.
ClassDecl CostAccountingApi{
    .name = "CostAccountingApi",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kCostAccountingMethods,
    .enums = kCostAccountingEnums,
};

// Inside this namespace the bare name ItemCost means the declaration itself, so the record type
// has to be written with its cost_accounting prefix. The same goes for the records below. The
// methods move their result into the object, which makes it a snapshot: a later set_item_cost does
// not alter an ItemCost already held by Python.
ClassDecl ItemCost{
    .name = "ItemCost",
    .basicsize = sizeof(RecordObject<cost_accounting::ItemCost>),
    .dealloc = dealloc_record<cost_accounting::ItemCost>,
    .fields = kItemCostFields,
};

// The size and the dealloc must name the same record type. The size reserves room for the record
// and the dealloc destroys it, so a mismatch would run the wrong destructor on that memory.
ClassDecl InventoryValuation{
    .name = "InventoryValuation",
    .basicsize = sizeof(RecordObject<cost_accounting::InventoryValuation>),
    .dealloc = dealloc_record<cost_accounting::InventoryValuation>,
    .fields = kInventoryValuationFields,
};

// Has the same layout and dealloc as CostAccountingApi; the two classes differ only in their
// documentation and tables. Amounts cross as text in both directions here, where the cost class
// uses floats.
ClassDecl RevenueRecognition{
    .name = "RevenueRecognition",
    .doc = "Revenue recognition (ASC 606) operations. Money is exchanged as exact\n"
        "decimal strings; dates as ISO strings; enums as snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kRevenueApiMethods,
    .enums = kRevenueEnums,
};

// Declares no constructor, so contracts reach Python as results of the API methods. The
// description of each attribute comes from its row in the field table.
ClassDecl RevenueContract{
    .name = "RevenueContract",
    .doc = "A revenue contract (ASC 606). Money values are exact decimal strings.",
    .basicsize = sizeof(RecordObject<revenue::RevenueContract>),
    .dealloc = dealloc_record<revenue::RevenueContract>,
    .fields = kRevenueContractFields,
};

// The contract's field table takes the address of this object before its definition here, which
// works because the name is already declared and only the address is needed.
ClassDecl PerformanceObligation{
    .name = "PerformanceObligation",
    .doc = "A performance obligation. Money values are exact decimal strings.",
    .basicsize = sizeof(RecordObject<revenue::PerformanceObligation>),
    .dealloc = dealloc_record<revenue::PerformanceObligation>,
    .fields = kPerformanceObligationFields,
};

// The one class here that Python code creates directly. The constructor, the parameter table and
// the field table all describe the members of PerformanceObligationInputPy, so a new member has to
// be added to all three. The record is that binding struct of texts and not the engine's
// obligation type, which is why a malformed amount can sit in the object until create_contract
// reads it.
ClassDecl PerformanceObligationInput{
    .name = "PerformanceObligationInput",
    .doc = "Input for a performance obligation under a revenue contract.",
    .basicsize = sizeof(RecordObject<PerformanceObligationInputPy>),
    .dealloc = dealloc_record<PerformanceObligationInputPy>,
    .constructor = construct_performance_obligation_input,
    .fields = kObligationInputFields,
    .init_params = kConstructPerformanceObligationInputParams,
    .init_stub_doc =
        "Nothing is checked here: the texts are read when the object is passed to create_contract.\n\n"
        "Args:\n"
        "    description: What the obligation delivers; must not be blank\n"
        "    allocated_amount: Share of the transaction price, exact decimal text greater than 0\n"
        "    recognition_method: A RevenueRecognitionMethod text, lower case only\n"
        "    standalone_selling_price: Standalone selling price, exact decimal text; None: none\n"
        "    recognition_start: First day of ratable recognition, YYYY-MM-DD; required for\n"
        "        \"ratable_over_time\", ignored otherwise\n"
        "    recognition_end: Last day of ratable recognition, YYYY-MM-DD; required for \"ratable_over_time\",\n"
        "        ignored otherwise",
};

// Objects of this class are made when the entries attribute of a schedule is read, through the
// class pointer in that row.
ClassDecl RevenueScheduleEntry{
    .name = "RevenueScheduleEntry",
    .doc = "One entry in a revenue recognition schedule.",
    .basicsize = sizeof(RecordObject<revenue::RevenueScheduleEntry>),
    .dealloc = dealloc_record<revenue::RevenueScheduleEntry>,
    .fields = kRevenueScheduleEntryFields,
};

// What generate_schedule, get_schedule and recognize return. The totals it shows come from the
// entries in its own record, so after a recognition the returned object is the one to read.
ClassDecl RevenueSchedule{
    .name = "RevenueSchedule",
    .doc = "A revenue recognition schedule for an obligation.",
    .basicsize = sizeof(RecordObject<revenue::RevenueSchedule>),
    .dealloc = dealloc_record<revenue::RevenueSchedule>,
    .fields = kRevenueScheduleFields,
};

}  // namespace cls
}  // namespace kestrune::py
