// The Commerce class: its constructor (opening the database and building the
// shared state), its 65 read-only attributes that hand out API objects, and
// `vector`. `execute_kernel_command` lives in kernel_entry.cpp.
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "bindings/commerce/api_object.hpp"
#include "bindings/commerce/commerce_state.hpp"
#include "bindings/commerce/kernel_entry.hpp"
#include "bindings/commerce/vector_search.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/arguments.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/errors.hpp"
#include "engine/storage/open_database.hpp"

namespace kestrune::py {
namespace {

// Goes in front of the storage error's own message, so a failed opening reads "Failed to
// initialize commerce: <message>".
constexpr std::string_view kInitFailurePrefix = "Failed to initialize commerce: ";

// Gives up the interpreter lock for a scope and takes it back on leaving it,
// also when the scope unwinds from a C++ exception.
class InterpreterRelease {
 public:
  // The order of the members matters here: runs_signal_handlers_ is declared first, so
  // on_main_thread() calls into Python while the interpreter lock is still held, and only then
  // does PyEval_SaveThread() give it up. Swapping the two declarations would run Python calls
  // without the lock.
  InterpreterRelease() : runs_signal_handlers_(on_main_thread()), thread_(PyEval_SaveThread()) {}
  ~InterpreterRelease() { PyEval_RestoreThread(thread_); }
  // A copy would hand the same saved thread state to PyEval_RestoreThread twice, so there is none.
  InterpreterRelease(const InterpreterRelease&) = delete;
  InterpreterRelease& operator=(const InterpreterRelease&) = delete;

  // Takes the lock back for a moment to run the signal handlers that are
  // pending; true when one raised, its exception then being the thread's
  // current one. Only the main thread runs handlers, so another thread never
  // takes the lock while it waits: an interpreter that finalizes meanwhile
  // ends a thread that takes its lock by unwinding it through these frames,
  // which aborts the process, while a thread that only waits is left to the
  // process's end like any other blocked call.
  bool signal_handler_raised() {
    // Both tests run without the interpreter lock, and either of them answers "no handler raised",
    // so the wait goes on undisturbed.
    if (!runs_signal_handlers_ || interpreter_finalizing()) return false;
    PyEval_RestoreThread(thread_);
    // PyErr_CheckSignals() returns -1 when a handler raised and 0 otherwise. The exception stays
    // set on this thread state through the save below and the later restore, which is how it
    // reaches the caller of the constructor.
    const bool raised = PyErr_CheckSignals() != 0;
    // The lock is given up again even when a handler raised: the caller is still inside the
    // released scope, and the destructor will restore thread_ once more, so it has to hold a saved
    // state.
    thread_ = PyEval_SaveThread();
    return raised;
  }

 private:
  static bool interpreter_finalizing() {
#if PY_VERSION_HEX >= 0x030D0000
    // Py_IsFinalizing() is public from Python 3.13 on (0x0D is 13); older interpreters have it
    // only under the underscored name used in the other branch.
    return Py_IsFinalizing() != 0;
#else
    return _Py_IsFinalizing() != 0;
#endif
  }

  // Asked with the interpreter lock held; a failure to tell counts as the
  // main thread, which only costs a brief take of the lock per wait step.
  static bool on_main_thread() {
    // Stays true unless the innermost step succeeds, so a failed import, call or attribute read
    // needs no branch of its own. Each reference is dropped at the level that obtained it, whether
    // or not the steps inside it worked.
    bool main = true;
    if (PyObject* threading = PyImport_ImportModule("threading")) {
      if (PyObject* thread = PyObject_CallMethod(threading, "main_thread", nullptr)) {
        if (PyObject* ident = PyObject_GetAttrString(thread, "ident")) {
          const unsigned long value = PyLong_AsUnsignedLong(ident);
          // An ident that does not convert, such as None, makes PyLong_AsUnsignedLong set an error
          // and return a value that means nothing. The error is therefore tested before the
          // comparison is allowed to change the answer.
          if (!PyErr_Occurred()) main = value == PyThread_get_thread_ident();
          Py_DECREF(ident);
        }
        Py_DECREF(thread);
      }
      Py_DECREF(threading);
    }
    // Clears what a failed step above left behind. Otherwise the constructor could carry on, and
    // even return an object, with an exception still set.
    PyErr_Clear();
    return main;
  }

  // Must stay declared before thread_, because members are initialized in this order. It is
  // settled once at construction, as asking again would need the interpreter lock.
  bool runs_signal_handlers_;
  PyThreadState* thread_;
};

// The same array serves the signature that parses the call and the init_params of the class
// declaration below, so a changed parameter shows in both.
constexpr Param kConstructCommerceParams[] = {{"db_path", "str"}};
constexpr Signature kConstructorSignature{"Commerce.__new__()", kConstructCommerceParams};

// Works in three stages: the path is converted with the interpreter lock held, the database is
// opened and the state built with it given up, and the Python object is allocated last. A failed
// or interrupted opening therefore never leaves a half-built object for dealloc_api_object to
// destroy.
PyObject* construct_commerce(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kConstructorSignature.params.size()];
  if (!take_tuple_args(kConstructorSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kConstructorSignature>(slots);
  // The path is held in a std::string of its own, so the opening below can use it without touching
  // a Python object.
  std::string path;
  if (!path_arg(s, kConstructorSignature["db_path"], path)) return nullptr;

  // These three are declared outside the block because they carry its outcome across the point
  // where the interpreter lock is taken back. Python errors can be raised only after that.
  std::shared_ptr<CommerceState> state;
  std::optional<CommerceError> failure;
  bool interrupted = false;
  {
    // Opening may run the schema scripts or wait for another process's
    // upgrade for minutes: the host's other threads run meanwhile, and its
    // signal handlers (Ctrl-C) run while the opening waits, a handler's
    // exception ending the opening. Nothing else here touches a Python
    // object; an exception unwinds through the release, which takes the
    // interpreter lock back first.
    InterpreterRelease released;
    // The answer goes both to the storage layer, to end its wait, and into interrupted, so that
    // the code below can tell a handler's exception from a storage failure. The lambda refers to
    // locals of this scope and must not be called after it ends.
    const storage::WaitInterrupt interrupt = [&released, &interrupted] {
      interrupted = released.signal_handler_raised();
      return interrupted;
    };
    auto pool = storage::open_database(storage::default_database_config(path), interrupt);
    // Tested before the pool's own result: once a handler has raised, the constructor has to
    // return null, even if the database did open. Returning an object with an exception set would
    // break Python's calling rules.
    if (interrupted) {
      // The handler's exception is the answer; what was built goes while
      // the interpreter lock is still given up.
    } else if (!pool.ok()) {
      // The error is moved out because pool ends with this block, while raising it has to wait
      // until the interpreter lock is back.
      failure = std::move(pool).error();
    } else {
      // The pool moves into the backend, which CommerceState then holds under two members, as the
      // SQLite backend and as the general database.
      auto backend = std::make_shared<database::SqliteDatabase>(std::move(pool).value());
      std::optional<std::string> db_path;
      // An in-memory database leaves db_path empty, and refusal_in_this_process() relies on that.
      // For example, a ":memory:" object made in process 100 is refused in its forked child 101,
      // while one opened on "./store.db" has a path and is not. Storing the memory path here would
      // switch that refusal off.
      if (path != storage::kMemoryPath) db_path = path;
      // The state's constructor records the current process as its maker, which later calls
      // compare with their own process to notice a fork.
      state = std::make_shared<CommerceState>(std::move(db_path), std::move(backend));
    }
  }
  // The release has ended by now, so the interpreter lock is held and the handler's exception is
  // current; null passes it on unchanged.
  if (interrupted) return nullptr;
  if (failure) return raise_commerce_error(kInitFailurePrefix, *failure);

  // Allocates through the type that was passed in, not the Commerce declaration, so a type derived
  // from it would get an instance of its own kind and size.
  PyObject* self = type->tp_alloc(type, 0);
  if (self == nullptr) return nullptr;  // `state` is released on return
  auto* o = reinterpret_cast<ApiObject*>(self);
  // tp_alloc hands over zeroed memory in which no C++ constructor has run. Both members must be
  // built before anything can drop self, because dealloc_api_object destroys them unconditionally.
  new (&o->borrow) BorrowWord();
  // Moves the only reference into the object, whereas new_api_object copies its handle because the
  // receiver keeps its own.
  new (&o->state) std::shared_ptr<CommerceState>(std::move(state));
  return self;
  KPY_GUARD_END(nullptr)
}

// Every attribute read makes a new API object on the same state; no lock.
PyObject* get_api_attribute(PyObject* self, void* closure) {
  KPY_GUARD_BEGIN
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  // One getter serves every row of kAttributes: closure is the class declaration named in the row.
  // The new object takes its own reference to the state, so it stays usable after the Commerce it
  // came from is gone. Since the shared mutex is not taken, the read works on a poisoned state
  // too.
  return new_api_object(*static_cast<ClassDecl*>(closure), receiver.state_handle());
  KPY_GUARD_END(nullptr)
}

constexpr Param kVectorParams[] = {{"openai_api_key", "str"}};
constexpr Signature kVectorSignature{"Commerce.vector()", kVectorParams};

// The argument slots are filled first, then the receiver is borrowed, then the key is converted.
// That order decides which error a call with several faults raises. An early return after the
// borrow gives it back through the receiver's destructor.
PyObject* vector(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  KPY_GUARD_BEGIN
  PyObject* slots[kVectorSignature.params.size()];
  if (!take_fastcall_args(kVectorSignature, args, nargs, kwnames, slots)) return nullptr;
  const auto s = slots_of<kVectorSignature>(slots);
  Receiver receiver(self);
  if (!receiver.ok()) return nullptr;
  std::string key;
  if (!text_arg(s, kVectorSignature["openai_api_key"], key)) return nullptr;
  // The key is moved, not copied, into the new object, which shares this Commerce's state.
  return new_vector_search(receiver.state_handle(), std::move(key));
  KPY_GUARD_END(nullptr)
}

// Builds the pointer to the class declaration and the class's name from one token, so the two
// cannot disagree: BomApi gives &cls::BomApi and "BomApi". The attribute's own name is given
// apart, as it often differs, here "bom".
#define KPY_API_ATTRIBUTE(attr, cls_name, doc) \
  AttrRow { attr, get_api_attribute, nullptr, doc, &cls::cls_name, #cls_name }

// custom_objects and custom_states name the same class, but each read still makes a separate
// object, so the two are equal in behaviour and not identical.
const AttrRow kAttributes[] = {
    KPY_API_ATTRIBUTE("customers", Customers, "Get the customers API."),
    KPY_API_ATTRIBUTE("orders", Orders, "Get the orders API."),
    KPY_API_ATTRIBUTE("products", Products, "Get the products API."),
    KPY_API_ATTRIBUTE("custom_objects", CustomObjectsApi,
                      "Get the custom objects API (custom states / metaobjects)."),
    KPY_API_ATTRIBUTE("custom_states", CustomObjectsApi,
                      "Alias for `custom_objects` (for users who prefer the \"custom states\" name)."),
    KPY_API_ATTRIBUTE("inventory", Inventory, "Get the inventory API."),
    KPY_API_ATTRIBUTE("returns", Returns, "Get the returns API."),
    KPY_API_ATTRIBUTE("gift_cards", GiftCards, "Get the gift cards API."),
    KPY_API_ATTRIBUTE("loyalty", Loyalty, "Get the loyalty API."),
    KPY_API_ATTRIBUTE("store_credits", StoreCredits, "Get the store credits API."),
    KPY_API_ATTRIBUTE("reviews", Reviews, "Get the product reviews API."),
    KPY_API_ATTRIBUTE("wishlists", Wishlists, "Get the wishlists API."),
    KPY_API_ATTRIBUTE("segments", Segments, "Get the customer segments API."),
    KPY_API_ATTRIBUTE("payments", Payments, "Get the payments API."),
    KPY_API_ATTRIBUTE("shipments", Shipments, "Get the shipments API."),
    KPY_API_ATTRIBUTE("warranties", Warranties, "Get the warranties API."),
    KPY_API_ATTRIBUTE("purchase_orders", PurchaseOrders, "Get the purchase orders API."),
    KPY_API_ATTRIBUTE("invoices", Invoices, "Get the invoices API."),
    KPY_API_ATTRIBUTE("bom", BomApi, "Get the bill of materials API."),
    KPY_API_ATTRIBUTE("work_orders", WorkOrders, "Get the work orders API."),
    KPY_API_ATTRIBUTE("carts", Carts, "Get the carts API."),
    KPY_API_ATTRIBUTE("analytics", Analytics, "Get the analytics API."),
    KPY_API_ATTRIBUTE("currency", CurrencyOperations, "Get the currency API."),
    KPY_API_ATTRIBUTE("subscriptions", Subscriptions, "Get the subscriptions API."),
    KPY_API_ATTRIBUTE("promotions", PromotionsApi, "Get the promotions API."),
    KPY_API_ATTRIBUTE("tax", TaxApi, "Get the tax API."),
    KPY_API_ATTRIBUTE("quality", QualityApi, "Get the quality control API."),
    KPY_API_ATTRIBUTE("lots", LotsApi, "Get the lots/batch tracking API."),
    KPY_API_ATTRIBUTE("serials", SerialsApi, "Get the serial numbers API."),
    KPY_API_ATTRIBUTE("warehouse", WarehouseApi, "Get the warehouse API."),
    KPY_API_ATTRIBUTE("receiving", ReceivingApi, "Get the receiving API."),
    KPY_API_ATTRIBUTE("fulfillment", FulfillmentApi, "Get the fulfillment API."),
    KPY_API_ATTRIBUTE("accounts_payable", AccountsPayableApi, "Get the accounts payable API."),
    KPY_API_ATTRIBUTE("accounts_receivable", AccountsReceivableApi,
                      "Get the accounts receivable API."),
    KPY_API_ATTRIBUTE("cost_accounting", CostAccountingApi, "Get the cost accounting API."),
    KPY_API_ATTRIBUTE("credit", CreditApi, "Get the credit management API."),
    KPY_API_ATTRIBUTE("backorder", BackorderApi, "Get the backorder management API."),
    KPY_API_ATTRIBUTE("general_ledger", GeneralLedgerApi, "Get the general ledger API."),
    KPY_API_ATTRIBUTE("fixed_assets", FixedAssets, "Get the fixed assets API."),
    KPY_API_ATTRIBUTE("activity_logs", ActivityLogs, "Get the activity logs API."),
    KPY_API_ATTRIBUTE("channels", Channels, "Get the channels API."),
    KPY_API_ATTRIBUTE("companies", Companies, "Get the companies API."),
    KPY_API_ATTRIBUTE("units_of_measure", UnitsOfMeasure, "Get the units of measure API."),
    KPY_API_ATTRIBUTE("shipping_zones", ShippingZones, "Get the shipping zones API."),
    KPY_API_ATTRIBUTE("stock_snapshots", StockSnapshots, "Get the stock snapshots API."),
    KPY_API_ATTRIBUTE("print_stations", PrintStations, "Get the print stations API."),
    KPY_API_ATTRIBUTE("integration_mappings", IntegrationMappings,
                      "Get the integration mappings API."),
    KPY_API_ATTRIBUTE("integration_field_mappings", IntegrationFieldMappings,
                      "Get the integration field mappings API."),
    KPY_API_ATTRIBUTE("payment_obligations", PaymentObligations,
                      "Get the payment obligations API (amounts scheduled to suppliers)."),
    KPY_API_ATTRIBUTE("purgatory", Purgatory, "Get the purgatory (order ingestion staging) API."),
    KPY_API_ATTRIBUTE("topology_snapshots", TopologySnapshots, "Get the topology snapshots API."),
    KPY_API_ATTRIBUTE("vendor_returns", VendorReturns,
                      "Get the vendor returns (return-to-supplier) API."),
    KPY_API_ATTRIBUTE("fraud", Fraud, "Get the fraud API."),
    KPY_API_ATTRIBUTE("search_config", SearchConfigs, "Get the search configuration API."),
    KPY_API_ATTRIBUTE("erc8004", Erc8004, "Get the ERC-8004 trustless agents API."),
    KPY_API_ATTRIBUTE("revenue_recognition", RevenueRecognition,
                      "Get the revenue recognition (ASC 606) API."),
    KPY_API_ATTRIBUTE("cycle_counts", CycleCounts, "Get the cycle counts API."),
    KPY_API_ATTRIBUTE("prepayments", Prepayments,
                      "Get the prepayments API (advance payments to suppliers)."),
    KPY_API_ATTRIBUTE("vendor_credits", VendorCredits,
                      "Get the vendor credits API (supplier-owed credits)."),
    KPY_API_ATTRIBUTE("price_schedules", PriceSchedules,
                      "Get the price schedules API (time-bounded pricing)."),
    KPY_API_ATTRIBUTE("price_levels", PriceLevels, "Get the price levels API (B2B pricing tiers)."),
    KPY_API_ATTRIBUTE("transfer_orders", TransferOrders,
                      "Get the transfer orders API (inter-warehouse stock movement)."),
    KPY_API_ATTRIBUTE("production_batches", ProductionBatches,
                      "Get the production batches API (grouping manufacturing work orders)."),
    KPY_API_ATTRIBUTE("supplier_skus", SupplierSkus,
                      "Get the supplier SKUs API (per-supplier SKU / unit-cost overrides)."),
    KPY_API_ATTRIBUTE("inbound_shipments", InboundShipments,
                      "Get the inbound shipments API (advance ship notices)."),
};
// Divides the table's size by that of one row to get the number of rows. Adding or removing an
// attribute stops the build until this number is changed too, which is the moment to correct the
// count in the comment at the top.
static_assert(sizeof(kAttributes) / sizeof(kAttributes[0]) == 65);

// Each row takes the parameter array by name. For vector it is the one its signature parses with,
// so the arguments shown to users and those accepted come from one place.
const MethodRow kMethods[] = {
    {"execute_kernel_command", KPY_METHOD(execute_kernel_command), kExecuteKernelCommandParams,
     "Execute a versioned commerce kernel command under host-supplied policy.\n\n"
     "Both arguments and the returned durable receipt use JSON so every\n"
     "decimal and contract field crosses the language boundary losslessly.",
     "-> str",
     "docs/kernel_commands.md gives the envelope, the policy and the receipt, each command type's\n"
     "payload and result, approvals, signed authorities (the members, the signed message and the key's\n"
     "form) and every reason and error code a refusal carries, with a signed command worked through.\n"
     "\n"
     "Args:\n"
     "    command_json: The command envelope as JSON text: contract_version \"1.0\", command_id, idempotency_key,\n"
     "        command_type (one of the 22 governed types), store_id, mode, issued_at, principal and payload\n"
     "    policy_json: The host's policy as JSON text: its version and, per command type under \"commands\",\n"
     "        the capabilities and rules that apply; malformed JSON in either, and a policy member that it\n"
     "        does not define or that is given twice, raise ValueError\n\n"
     "Returns:\n"
     "    The execution receipt as JSON text. A refusal (policy, deadline, the command's own rules) is a\n"
     "        receipt with status \"rejected\", not an exception; the same idempotency key again from the\n"
     "        same principal (tenant and id) returns the stored receipt. checkout.commit raises instead\n"
     "        (RuntimeError \"Kernel execution failed: Record not found\", no receipt stored, nothing written)\n"
     "        for a cart with an item that has no balance at inventory location 1 while another inventory\n"
     "        location has some of it available."},
    {"vector", KPY_METHOD(vector), kVectorParams,
     "Get the vector search API for semantic search operations.\n\n"
     "Requires the OPENAI_API_KEY environment variable to be set.\n\n"
     "Example:\n"
     "    vector = commerce.vector(\"sk-...\")\n"
     "    results = vector.search_products(\"wireless bluetooth headphones\", limit=10)",
     "-> VectorSearch",
     "The key is the openai_api_key argument alone: the OPENAI_API_KEY environment variable named above\n"
     "is not read, whether it is set or not, and no other environment variable supplies the key. Any\n"
     "text is accepted as the key, the empty one too, and sent as given (an empty key goes out as the\n"
     "header \"Authorization: Bearer \"). Nothing is checked or contacted here; a missing or wrong key\n"
     "shows when a VectorSearch method calls the embeddings service.\n"
     "\n"
     "Args:\n"
     "    openai_api_key: The embeddings service's API key, sent as given with each request"},
};

}  // namespace

namespace cls {

// Size, constructor and dealloc have to agree on the ApiObject layout. A member added to that
// struct must also be built in construct_commerce and new_api_object and destroyed in
// dealloc_api_object, which Commerce shares with the API objects it hands out.
ClassDecl Commerce{
    .name = "Commerce",
    .doc = "Main Commerce instance for local commerce operations.\n\n"
           "Example:\n"
           "    commerce = Commerce(\"./store.db\")\n"
           "    commerce = Commerce(\":memory:\")  # In-memory database",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .constructor = construct_commerce,
    .methods = kMethods,
    .getters = kAttributes,
    .init_params = kConstructCommerceParams,
    .init_stub_doc = "A child of os.fork() may go on using an object on a file (and the API objects it\n"
                     "handed out): its first call there opens connections of the child's own. Every call\n"
                     "on a \":memory:\" object in a child raises RuntimeError with the method's prefix and\n"
                     "\"Database error: this Commerce(\":memory:\") was made in another process (pid <pid>)\n"
                     "and its database is that process's: make a new Commerce in this process\".\n\n"
                     "Args:\n"
                     "    db_path: Path of the SQLite database file, created with the schema when missing and\n"
                     "        migrated otherwise; \":memory:\" gives this object a database of its own, on a\n"
                     "        temporary file deleted once nothing uses it",
};

}  // namespace cls
}  // namespace kestrune::py
