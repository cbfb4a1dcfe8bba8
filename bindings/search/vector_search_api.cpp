// Python methods of VectorSearch. The shared mutex is held only while the
// record or list is read and the engine is built (phase 2 of the road);
// the embeddings requests, the queries and the writes run afterwards, in
// the phase that builds the result, with neither the mutex nor the
// interpreter lock held.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/commerce/vector_search.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/field_values.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/search/bindings.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/database/database.hpp"
#include "engine/domains/catalog/products/repository.hpp"
#include "engine/domains/customers/repository.hpp"
#include "engine/domains/search/vector_search.hpp"

namespace kestrune::py {
namespace {

using search::EmbeddingEntityType;
using search::VectorSearchEngine;

// Step of both index-all loops and also their stop test: a page with fewer than 500 rows is taken
// for the last one. The value must stay within what the repositories return for one request,
// because a page cut shorter than asked would end the loop while rows remain.
constexpr std::uint32_t kIndexPage = 500;

// Each Method ties the Python name used in messages to its parameter table and its failure prefix.
// Subscripting it with a parameter name gives the slot of that argument, so a parameter renamed in
// the table must be renamed in the lambdas below as well.
constexpr Method kSearchProducts{"VectorSearch.search_products()", kVectorSearchProductsParams,
                                 "Search failed: "};
constexpr Method kSearchCustomers{"VectorSearch.search_customers()", kVectorSearchCustomersParams,
                                  "Search failed: "};
constexpr Method kIndexProduct{"VectorSearch.index_product()", kVectorIndexProductParams,
                               "Indexing failed: "};
constexpr Method kIndexCustomer{"VectorSearch.index_customer()", kVectorIndexCustomerParams,
                                "Indexing failed: "};
// Methods without arguments have an empty parameter table and are handed to run_method as an
// ordinary argument, not as a template argument, since there are no slots to parse.
constexpr Method kIndexAllProducts{"VectorSearch.index_all_products()", {}, "Indexing failed: "};
constexpr Method kIndexAllCustomers{"VectorSearch.index_all_customers()", {}, "Indexing failed: "};
constexpr Method kStats{"VectorSearch.stats()", {}, "Stats failed: "};
constexpr Method kClear{"VectorSearch.clear()", kVectorClearParams, "Clear failed: "};
constexpr Method kClearAll{"VectorSearch.clear_all()", {}, "Clear failed: "};

// The cast is unchecked, so self must be a VectorSearchObject. The reference points into that
// object and is good only as long as the object lives.
const std::string& key_of(PyObject* self) { return reinterpret_cast<VectorSearchObject*>(self)->api_key; }

// Under the mutex: the engine from the backend's pool and the key.
bool open_engine(Call& c, PyObject* self, std::optional<VectorSearchEngine>& out) {
  // Backend is a reference into the shared state, which is why this helper belongs in the phase
  // that holds the mutex.
  const auto& backend = c.state().sqlite();
  // A state with no SQLite backend gives a null pool instead of dereferencing an empty backend.
  // Refusals come back in the result and are raised with the "Vector init failed: " prefix, which
  // tells them apart from a failed search or indexing.
  auto engine = search::open_vector_search(backend ? &backend->pool() : nullptr, key_of(self));
  if (!engine.ok()) {
    raise_commerce_error("Vector init failed: ", engine.error());
    return false;
  }
  // The engine goes into the caller's optional so that it outlives this phase. The result lambdas
  // dereference that optional without a test, so they rely on running only after this function has
  // returned true.
  out.emplace(std::move(engine).value());
  return true;
}

// Reads the optional limit: an omitted argument and an explicit None both mean 10. A number is
// passed on as given, so 25 stays 25 and 0 stays 0 instead of turning into the default. False
// means the conversion failed, and the caller must stop.
bool limit_arg(PyObject* slot, std::uint64_t& out) {
  if (slot == nullptr || slot == Py_None) {
    out = 10;
    return true;
  }
  std::optional<std::uint64_t> given;
  if (!noted(field_from_py(slot, given), "limit")) return false;
  // Falls back to 10 again if the conversion succeeded but left the optional empty, so out is set
  // on every path that returns true.
  out = given.value_or(10);
  return true;
}

// The texts `clear` takes for each kind of embedding, matched after lower-casing.
constexpr std::pair<std::string_view, EmbeddingEntityType> kEntityTypeTexts[] = {
    {"product", EmbeddingEntityType::Product},
    {"products", EmbeddingEntityType::Product},
    {"customer", EmbeddingEntityType::Customer},
    {"customers", EmbeddingEntityType::Customer},
    {"order", EmbeddingEntityType::Order},
    {"orders", EmbeddingEntityType::Order},
    {"inventory", EmbeddingEntityType::InventoryItem},
    {"inventory_item", EmbeddingEntityType::InventoryItem},
    {"inventory_items", EmbeddingEntityType::InventoryItem},
};

// Lower-cases the whole text, then looks for an exact match in the table. "Orders" becomes
// "orders" and gives Order, while " order" with its leading blank, or an empty text, matches no
// entry and gives nullopt. The caller turns nullopt into the error.
std::optional<EmbeddingEntityType> entity_type_of(std::string_view text) {
  const std::string lower = to_lower_full(text);
  for (const auto& [form, type] : kEntityTypeTexts) {
    if (lower == form) return type;
  }
  return std::nullopt;
}

// Runs `work` with the interpreter lock released: the embeddings service a
// test scripts may be a Python server in the same process, which could
// not answer while this thread held the lock. Nothing in `work` touches a
// Python object.
template <typename F>
auto without_interpreter_lock(F&& work) {
  // The calling thread must hold the interpreter lock here. The saved thread state is what the
  // matching restore needs.
  PyThreadState* saved = PyEval_SaveThread();
  // The outcome is kept in a local so that the lock is back before anything is returned. This is
  // why work has to return a value, and why callers inspect errors only after this call.
  auto result = work();
  // Must come before the caller raises an error or builds a list, since both touch Python objects.
  PyEval_RestoreThread(saved);
  return result;
}

}  // namespace

// Copies the accepted texts out of the same table that entity_type_of searches, so a form added
// there is both accepted and listed. Synonyms are kept as separate entries, in table order:
// "product" and "products" both appear.
std::vector<std::string> embedding_entity_type_texts() {
  std::vector<std::string> out;
  for (const auto& entry : kEntityTypeTexts) out.emplace_back(entry.first);
  return out;
}

// The locals are declared ahead of run_method because its three lambdas share them by reference:
// the first fills query and limit, the second fills engine, and the third reads all three.
KPY_API_METHOD(vector_search_products) {
  std::string query;
  std::uint64_t limit = 10;
  std::optional<VectorSearchEngine> engine;
  return run_method<kSearchProducts>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_arg(s, kSearchProducts["query"], query) &&
                            limit_arg(s[kSearchProducts["limit"]], limit); },
      [&](Call& c) { return open_engine(c, self, engine); },
      [&]() -> PyObject* {
        // Query is a std::string of its own, not a view into the Python argument, so it can be
        // read while the interpreter lock is released.
        auto hits = without_interpreter_lock([&] { return search::search_products(*engine, query, limit); });
        if (!hits.ok()) return raise_commerce_error("Search failed: ", hits.error());
        // The hits are moved out of the result and become the ProductSearchResult objects of the
        // list. No hits is not an error and takes this same path.
        return create_py_list(cls::ProductSearchResult, std::move(hits).value());
      });
}

// Follows the same three phases as the product search, with the customer query and
// CustomerSearchResult as the class of the list items.
KPY_API_METHOD(vector_search_customers) {
  std::string query;
  std::uint64_t limit = 10;
  std::optional<VectorSearchEngine> engine;
  return run_method<kSearchCustomers>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_arg(s, kSearchCustomers["query"], query) &&
                            limit_arg(s[kSearchCustomers["limit"]], limit); },
      [&](Call& c) { return open_engine(c, self, engine); },
      [&]() -> PyObject* {
        auto hits = without_interpreter_lock([&] { return search::search_customers(*engine, query, limit); });
        if (!hits.ok()) return raise_commerce_error("Search failed: ", hits.error());
        return create_py_list(cls::CustomerSearchResult, std::move(hits).value());
      });
}

// Reads the product under the mutex and embeds it afterwards. The record is held by value in this
// frame, so the slow request works on a snapshot, and a change stored in the meantime is not part
// of what gets indexed.
KPY_API_METHOD(vector_index_product) {
  Uuid id;
  std::optional<catalog::Product> product;
  std::optional<VectorSearchEngine> engine;
  return run_method<kIndexProduct>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        std::string_view text;
        // The view is used only inside this lambda; what the later phases need is the parsed id. A
        // text that is not a UUID ends the call before the database is read.
        return text_view_arg(s, kIndexProduct["product_id"], text) && plain_uuid_text(text, id);
      },
      [&](Call& c) {
        auto found = c.database().products().get(id);
        if (!found.ok()) {
          raise_commerce_error("Failed to get product: ", found.error());
          return false;
        }
        product = std::move(found).value();
        // A read that worked but found nothing is told apart from a read that failed: the first is
        // reported as a value error, the second, above, as a commerce error.
        if (!product) return fail_value("Product not found");
        // Opened last, so an unknown id is reported before any trouble with the engine.
        return open_engine(c, self, engine);
      },
      [&]() -> PyObject* {
        auto indexed = without_interpreter_lock([&] { return search::index_product_record(*engine, *product); });
        if (!indexed.ok()) return raise_commerce_error("Indexing failed: ", indexed.error());
        return py_none();
      });
}

// Customer counterpart of vector_index_product, with the same order: parse the id, copy the record
// out under the mutex, open the engine, then embed without the locks.
KPY_API_METHOD(vector_index_customer) {
  Uuid id;
  std::optional<customers::Customer> customer;
  std::optional<VectorSearchEngine> engine;
  return run_method<kIndexCustomer>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        std::string_view text;
        return text_view_arg(s, kIndexCustomer["customer_id"], text) && plain_uuid_text(text, id);
      },
      [&](Call& c) {
        auto found = c.database().customers().get(id);
        if (!found.ok()) {
          raise_commerce_error("Failed to get customer: ", found.error());
          return false;
        }
        customer = std::move(found).value();
        // The optional is tested here because the result phase dereferences customer without
        // looking.
        if (!customer) return fail_value("Customer not found");
        return open_engine(c, self, engine);
      },
      [&]() -> PyObject* {
        auto indexed = without_interpreter_lock([&] { return search::index_customer_record(*engine, *customer); });
        if (!indexed.ok()) return raise_commerce_error("Indexing failed: ", indexed.error());
        return py_none();
      });
}

// Every page of the default list, not only the first: a catalogue of more
// than one page is indexed whole.
KPY_API_NOARGS(vector_index_all_products) {
  std::vector<catalog::Product> products;
  std::optional<VectorSearchEngine> engine;
  return run_method(
      kIndexAllProducts, self,
      [&](Call& c) {
        const auto& repository = c.database().products();
        // Ends only on a short page or an error. With 1200 products the offsets 0, 500 and 1000
        // bring 500, 500 and 200 rows, and the 200 ends it. With exactly 1000, the third page is
        // empty and ends it. All pages are read in one locked phase.
        for (std::uint32_t offset = 0;; offset += kIndexPage) {
          // Only limit and offset are set, so the remaining filter fields keep their defaults.
          catalog::ProductFilter filter;
          filter.limit = kIndexPage;
          filter.offset = offset;
          auto page = repository.list(filter);
          if (!page.ok()) {
            raise_commerce_error("Failed to list products: ", page.error());
            return false;
          }
          const std::size_t n = page.value().size();
          for (catalog::Product& p : page.value()) products.push_back(std::move(p));
          if (n < kIndexPage) break;
        }
        // The engine is opened even when no product was found, so an engine that cannot be opened
        // fails the call instead of returning 0.
        return open_engine(c, self, engine);
      },
      [&]() -> PyObject* {
        // With nothing to index, the answer is 0 and index_products is not called.
        if (products.empty()) return PyLong_FromUnsignedLongLong(0);
        auto indexed = without_interpreter_lock([&] { return search::index_products(*engine, products); });
        if (!indexed.ok()) return raise_commerce_error("Indexing failed: ", indexed.error());
        // The count is the number of products read from the list; the result of index_products is
        // used only to tell success from failure.
        return PyLong_FromUnsignedLongLong(products.size());
      });
}

// Pages through the customers as vector_index_all_products does through the products, and likewise
// returns the number of records read.
KPY_API_NOARGS(vector_index_all_customers) {
  std::vector<customers::Customer> people;
  std::optional<VectorSearchEngine> engine;
  return run_method(
      kIndexAllCustomers, self,
      [&](Call& c) {
        const auto& repository = c.database().customers();
        // For 750 customers, offset 0 brings 500 and offset 500 brings 250, which is below the
        // page size and ends the loop.
        for (std::uint32_t offset = 0;; offset += kIndexPage) {
          customers::CustomerFilter filter;
          filter.limit = kIndexPage;
          filter.offset = offset;
          auto page = repository.list(filter);
          if (!page.ok()) {
            raise_commerce_error("Failed to list customers: ", page.error());
            return false;
          }
          const std::size_t n = page.value().size();
          for (customers::Customer& p : page.value()) people.push_back(std::move(p));
          if (n < kIndexPage) break;
        }
        return open_engine(c, self, engine);
      },
      [&]() -> PyObject* {
        if (people.empty()) return PyLong_FromUnsignedLongLong(0);
        auto indexed = without_interpreter_lock([&] { return search::index_customers(*engine, people); });
        if (!indexed.ok()) return raise_commerce_error("Indexing failed: ", indexed.error());
        return PyLong_FromUnsignedLongLong(people.size());
      });
}

// Needs only the engine's pool, but still goes through open_engine, so whatever makes that fail
// makes stats fail too.
KPY_API_NOARGS(vector_stats) {
  std::optional<VectorSearchEngine> engine;
  return run_method(
      kStats, self, [&](Call& c) { return open_engine(c, self, engine); },
      [&]() -> PyObject* {
        auto stats = without_interpreter_lock([&] { return search::embedding_stats(engine->pool); });
        if (!stats.ok()) return raise_commerce_error("Stats failed: ", stats.error());
        return create_py_object(cls::EmbeddingStats, std::move(stats).value());
      });
}

KPY_API_METHOD(vector_clear) {
  // A starting value only: the argument phase either overwrites it or returns false, so Product is
  // never cleared by default.
  EmbeddingEntityType type = EmbeddingEntityType::Product;
  std::optional<VectorSearchEngine> engine;
  return run_method<kClear>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        std::string_view text;
        if (!text_view_arg(s, kClear["entity_type"], text)) return false;
        auto kind = entity_type_of(text);
        if (!kind) {
          // Quotes the text as the caller wrote it, not the lower-cased form: "Foo" gives "Unknown
          // entity type: Foo".
          raise_value_error("Unknown entity type: " + std::string(text));
          return false;
        }
        type = *kind;
        return true;
      },
      [&](Call& c) { return open_engine(c, self, engine); },
      [&]() -> PyObject* {
        auto cleared = without_interpreter_lock([&] { return search::clear_embeddings(engine->pool, type); });
        if (!cleared.ok()) return raise_commerce_error("Clear failed: ", cleared.error());
        return PyLong_FromUnsignedLongLong(cleared.value());
      });
}

KPY_API_NOARGS(vector_clear_all) {
  std::optional<VectorSearchEngine> engine;
  return run_method(
      kClearAll, self, [&](Call& c) { return open_engine(c, self, engine); },
      [&]() -> PyObject* {
        std::uint64_t total = 0;
        // Clears one kind at a time and adds up the counts, so 3, 0, 2 and 1 would return 6. The
        // interpreter lock is released and taken again for each kind. The first failure ends the
        // loop and raises, so no partial total is returned.
        for (EmbeddingEntityType type : search::kEmbeddingEntityTypes) {
          auto cleared = without_interpreter_lock([&] { return search::clear_embeddings(engine->pool, type); });
          if (!cleared.ok()) return raise_commerce_error("Clear failed: ", cleared.error());
          total += cleared.value();
        }
        return PyLong_FromUnsignedLongLong(total);
      });
}

}  // namespace kestrune::py
