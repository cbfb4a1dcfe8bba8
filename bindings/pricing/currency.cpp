// Python methods of CurrencyOperations and the constructor of
// SetExchangeRateInput.
#include <string>
#include <vector>

#include "bindings/commerce/method_road.hpp"
#include "bindings/pricing/bindings.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/argument_slots.hpp"
#include "bindings/runtime/conversions.hpp"
#include "bindings/runtime/py_ref.hpp"
#include "bindings/runtime/record_object.hpp"
#include "engine/core/unicode_case.hpp"
#include "engine/domains/pricing/currency_repository.hpp"

namespace kestrune::py {
namespace {

constexpr Signature kInputSignature{"SetExchangeRateInput.__new__()", kConstructSetExchangeRateInputParams};
constexpr Method kGetRate{"CurrencyOperations.get_rate()", kCurrencyGetRateParams, "Failed to get rate: "};
constexpr Method kGetRatesFor{"CurrencyOperations.get_rates_for()", kCurrencyGetRatesForParams,
                              "Failed to get rates: "};
constexpr Method kListRates{"CurrencyOperations.list_rates()", kCurrencyListRatesParams,
                            "Failed to list rates: "};
constexpr Method kSetRate{"CurrencyOperations.set_rate()", kCurrencySetRateParams, "Failed to set rate: "};
constexpr Method kSetRates{"CurrencyOperations.set_rates()", kCurrencySetRatesParams,
                           "Failed to set rates: "};
constexpr Method kDeleteRate{"CurrencyOperations.delete_rate()", kCurrencyDeleteRateParams,
                             "Failed to delete rate: "};
constexpr Method kConvert{"CurrencyOperations.convert()", kCurrencyConvertParams,
                          "Failed to convert currency: "};
constexpr Method kGetSettings{"CurrencyOperations.get_settings()", {}, "Failed to get settings: "};
constexpr Method kUpdateSettings{"CurrencyOperations.update_settings()", kCurrencyUpdateSettingsParams,
                                 "Failed to update settings: "};
constexpr Method kSetBase{"CurrencyOperations.set_base_currency()", kCurrencySetBaseCurrencyParams,
                          "Failed to set base currency: "};
constexpr Method kEnable{"CurrencyOperations.enable_currencies()", kCurrencyEnableCurrenciesParams,
                         "Failed to enable currencies: "};
constexpr Method kIsEnabled{"CurrencyOperations.is_enabled()", kCurrencyIsEnabledParams,
                            "Failed to check currency: "};
constexpr Method kBaseCurrency{"CurrencyOperations.base_currency()", {}, "Failed to get base currency: "};
constexpr Method kEnabledCurrencies{"CurrencyOperations.enabled_currencies()", {},
                                    "Failed to get enabled currencies: "};
constexpr Method kFormat{"CurrencyOperations.format()", kCurrencyFormatParams, ""};

bool currency_arg(std::string_view text, Currency& out) {
  auto parsed = pricing::currency_from_str(text);
  if (!parsed.ok()) return fail_value("Invalid currency code '" + std::string(text) + "': " + parsed.error());
  out = parsed.value();
  return true;
}

bool currencies_arg(const std::vector<std::string>& texts, std::vector<Currency>& out) {
  for (const std::string& t : texts) {
    Currency c{};
    if (!currency_arg(t, c)) return false;
    out.push_back(c);
  }
  return true;
}

bool exact_f64(double value, std::string_view message, Decimal& out) {
  auto d = Decimal::from_f64(value);
  if (!d.ok()) return fail_value(message);
  out = d.value();
  return true;
}

// A rounding mode given by name; an unknown name is refused rather than
// silently stored as half_up.
constexpr pricing::RoundingMode kRoundingModes[] = {pricing::RoundingMode::HalfUp, pricing::RoundingMode::HalfDown,
                                                    pricing::RoundingMode::Up, pricing::RoundingMode::Down,
                                                    pricing::RoundingMode::HalfEven};

bool rounding_mode_arg(const std::string& text, pricing::RoundingMode& out) {
  const std::string t = to_lower_full(text);
  for (auto mode : kRoundingModes) {
    if (pricing::rounding_mode_text(mode) == t) {
      out = mode;
      return true;
    }
  }
  return fail_value("Invalid rounding_mode: " + text);
}

PyObject* rate_object(pricing::ExchangeRate& r) {
  return create_py_object(cls::ExchangeRate, exchange_rate_to_py(std::move(r)));
}
PyObject* settings_object(pricing::StoreCurrencySettings& s) {
  return create_py_object(cls::StoreCurrencySettings, settings_to_py(std::move(s)));
}

// The values of every SetExchangeRateInput of a sequence (not a str), copied now.
bool extract_rate_inputs(PyObject* o, std::vector<SetExchangeRateInputPy>& out) {
  Py_ssize_t hint = 0;
  if (!noted(check_list_argument(o, hint), "rates")) return false;
  PyRef fast = PyRef::steal(PySequence_Fast(o, "rates must be a sequence"));
  if (!fast) return noted(false, "rates");
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.get());
  PyObject** items = PySequence_Fast_ITEMS(fast.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (!is_instance_of(items[i], cls::SetExchangeRateInput)) {
      fail_not_instance(items[i], "SetExchangeRateInput");
      return noted(false, "rates");
    }
    auto* input = as_record<SetExchangeRateInputPy>(items[i]);
    ReadBorrow borrow(input->borrow);
    if (!borrow.ok()) {
      fail_read_borrow();
      return false;
    }
    out.push_back(input->record);
  }
  return true;
}

// Reads the settings, changes them with `edit` and writes them back.
template <const Method& M, typename Convert>
PyObject* edit_settings(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Convert convert,
                        FunctionRef<bool()> parse, FunctionRef<void(pricing::StoreCurrencySettings&)> edit) {
  pricing::StoreCurrencySettings stored;
  return run_method<M>(
      KPY_ROAD_ARGS, convert,
      [&](Call& c) {
        if (!parse()) return false;
        auto repo = c.database().currency();
        pricing::StoreCurrencySettings current;
        if (!c.take(repo->get_settings(), current)) return false;
        edit(current);
        return c.take(repo->update_settings(std::move(current)), stored);
      },
      [&] { return settings_object(stored); });
}

PyObject* read_settings(const Method& method, PyObject* self, FunctionRef<PyObject*(pricing::StoreCurrencySettings&)> build) {
  pricing::StoreCurrencySettings settings;
  return run_method(
      method, self, [&](Call& c) { return c.take(c.database().currency()->get_settings(), settings); },
      [&] { return build(settings); });
}

}  // namespace

std::vector<std::string> rounding_mode_texts() {
  std::vector<std::string> out;
  for (auto mode : kRoundingModes) out.emplace_back(pricing::rounding_mode_text(mode));
  return out;
}

// The codes currency_from_str matches once the text is upper-cased.
std::vector<std::string> currency_code_texts() {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kCurrencyCount; ++i) out.emplace_back(currency_text(static_cast<Currency>(i)));
  return out;
}

PyObject* construct_set_exchange_rate_input(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  KPY_GUARD_BEGIN
  PyObject* slots[kInputSignature.params.size()];
  if (!take_tuple_args(kInputSignature, args, kwargs, slots)) return nullptr;
  const auto s = slots_of<kInputSignature>(slots);
  SetExchangeRateInputPy input;
  if (!text_arg(s, kInputSignature["base_currency"], input.base_currency) ||
      !text_arg(s, kInputSignature["quote_currency"], input.quote_currency) ||
          !f64_arg(s, kInputSignature["rate"], input.rate) ||
      !optional_text_arg(s, kInputSignature["source"], input.source))
    return nullptr;
  return create_py_object(cls::SetExchangeRateInput, std::move(input));
  KPY_GUARD_END(nullptr)
}

KPY_API_METHOD(currency_get_rate) {
  std::string_view from_text, to_text;
  std::optional<pricing::ExchangeRate> found;
  return run_method<kGetRate>(
      KPY_ROAD_ARGS,
      [&](auto s) { return text_view_arg(s, kGetRate["from_currency"], from_text) &&
                            text_view_arg(s, kGetRate["to_currency"], to_text); },
      [&](Call& c) {
        Currency from{}, to{};
        return currency_arg(from_text, from) && currency_arg(to_text, to) &&
               c.take(c.database().currency()->get_rate(from, to), found);
      },
      [&] { return optional_record(cls::ExchangeRate, found, exchange_rate_to_py); });
}

KPY_API_METHOD(currency_get_rates_for) {
  std::string_view base_text;
  std::vector<pricing::ExchangeRate> rows;
  return run_method<kGetRatesFor>(
      KPY_ROAD_ARGS, [&](auto s) { return text_view_arg(s, kGetRatesFor["base_currency"], base_text); },
      [&](Call& c) {
        Currency base{};
        return currency_arg(base_text, base) && c.take(c.database().currency()->get_rates_for(base), rows);
      },
      [&] { return record_list(cls::ExchangeRate, rows, exchange_rate_to_py); });
}

KPY_API_METHOD(currency_list_rates) {
  std::optional<std::string> base_text, quote_text;
  std::vector<pricing::ExchangeRate> rows;
  return run_method<kListRates>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return optional_text_arg(s, kListRates["base_currency"], base_text) &&
               optional_text_arg(s, kListRates["quote_currency"], quote_text);
      },
      [&](Call& c) {
        pricing::ExchangeRateFilter filter;
        Currency cur{};
        if (base_text) {
          if (!currency_arg(*base_text, cur)) return false;
          filter.base_currency = cur;
        }
        if (quote_text) {
          if (!currency_arg(*quote_text, cur)) return false;
          filter.quote_currency = cur;
        }
        return c.take(c.database().currency()->list_rates(std::move(filter)), rows);
      },
      [&] { return record_list(cls::ExchangeRate, rows, exchange_rate_to_py); });
}

KPY_API_METHOD(currency_set_rate) {
  std::string_view base_text, quote_text;
  double rate = 0;
  std::optional<std::string> source;
  pricing::ExchangeRate stored;
  return run_method<kSetRate>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kSetRate["base_currency"], base_text) &&
               text_view_arg(s, kSetRate["quote_currency"], quote_text) &&
               f64_arg(s, kSetRate["rate"], rate) && optional_text_arg(s, kSetRate["source"], source);
      },
      [&](Call& c) {
        pricing::SetExchangeRateInput input;
        input.source = std::move(source);
        return exact_f64(rate, "Invalid exchange rate", input.rate) && currency_arg(base_text, input.base_currency) &&
               currency_arg(quote_text, input.quote_currency) &&
               c.take(c.database().currency()->set_rate(std::move(input)), stored);
      },
      [&] { return rate_object(stored); });
}

KPY_API_METHOD(currency_set_rates) {
  std::vector<SetExchangeRateInputPy> given;
  std::vector<pricing::ExchangeRate> rows;
  return run_method<kSetRates>(
      KPY_ROAD_ARGS, [&](auto s) { return extract_rate_inputs(s[kSetRates["rates"]], given); },
      [&](Call& c) {
        std::vector<pricing::SetExchangeRateInput> inputs;
        for (SetExchangeRateInputPy& g : given) {
          pricing::SetExchangeRateInput input;
          input.source = std::move(g.source);
          if (!exact_f64(g.rate, "Invalid exchange rate", input.rate) ||
              !currency_arg(g.base_currency, input.base_currency) ||
              !currency_arg(g.quote_currency, input.quote_currency))
            return false;
          inputs.push_back(std::move(input));
        }
        return c.take(c.database().currency()->set_rates(std::move(inputs)), rows);
      },
      [&] { return record_list(cls::ExchangeRate, rows, exchange_rate_to_py); });
}

KPY_API_METHOD(currency_delete_rate) {
  return run_id_method(
      kDeleteRate, KPY_ROAD_ARGS, plain_uuid_text,
      [&](Call& c, const Uuid& id) { return c.check(c.database().currency()->delete_rate(id)); }, py_none);
}

KPY_API_METHOD(currency_convert) {
  std::string_view from_text, to_text;
  double amount = 0;
  pricing::ConversionResult result;
  return run_method<kConvert>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        return text_view_arg(s, kConvert["from_currency"], from_text) &&
               text_view_arg(s, kConvert["to_currency"], to_text) &&
               f64_arg(s, kConvert["amount"], amount);
      },
      [&](Call& c) {
        Decimal exact;
        Currency from{}, to{};
        return exact_f64(amount, "Invalid amount", exact) && currency_arg(from_text, from) &&
               currency_arg(to_text, to) && c.take(c.database().currency()->convert(exact, from, to), result);
      },
      [&] { return create_py_object(cls::ConversionResult, conversion_to_py(std::move(result))); });
}

KPY_API_NOARGS(currency_get_settings) {
  return read_settings(kGetSettings, self, [](pricing::StoreCurrencySettings& s) { return settings_object(s); });
}

KPY_API_METHOD(currency_update_settings) {
  std::string_view base_text;
  std::vector<std::string> enabled_texts;
  std::optional<std::vector<std::string>> enabled_given;
  std::optional<bool> auto_convert;
  std::optional<std::string> mode_text;
  Currency base{};
  std::vector<Currency> enabled;
  pricing::RoundingMode mode{};
  return edit_settings<kUpdateSettings>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        if (!text_view_arg(s, kUpdateSettings["base_currency"], base_text) ||
            !optional_text_list_arg(s, kUpdateSettings["enabled_currencies"], enabled_given) ||
            !optional_bool_arg(s, kUpdateSettings["auto_convert"], auto_convert) ||
            !optional_text_arg(s, kUpdateSettings["rounding_mode"], mode_text))
          return false;
        if (!enabled_given) {
          // Required: None is not a sequence of codes.
          PyErr_SetString(PyExc_TypeError, "enabled_currencies must be a sequence of str");
          return noted(false, "enabled_currencies");
        }
        enabled_texts = std::move(*enabled_given);
        return true;
      },
      [&] {
        return currencies_arg(enabled_texts, enabled) && currency_arg(base_text, base) &&
               (!mode_text || rounding_mode_arg(*mode_text, mode));
      },
      [&](pricing::StoreCurrencySettings& s) {
        // Settings left out keep their stored values.
        s.base_currency = base;
        s.enabled_currencies = enabled;
        if (auto_convert) s.auto_convert = *auto_convert;
        if (mode_text) s.rounding_mode = mode;
      });
}

KPY_API_METHOD(currency_set_base_currency) {
  std::string_view text;
  Currency base{};
  return edit_settings<kSetBase>(
      KPY_ROAD_ARGS, [&](auto s) { return text_view_arg(s, kSetBase["currency_code"], text); },
      [&] { return currency_arg(text, base); },
      [&](pricing::StoreCurrencySettings& s) { s.base_currency = base; });
}

KPY_API_METHOD(currency_enable_currencies) {
  std::optional<std::vector<std::string>> texts;
  std::vector<Currency> enabled;
  return edit_settings<kEnable>(
      KPY_ROAD_ARGS,
      [&](auto s) {
        if (!optional_text_list_arg(s, kEnable["currency_codes"], texts)) return false;
        if (!texts) {
          PyErr_SetString(PyExc_TypeError, "currency_codes must be a sequence of str");
          return noted(false, "currency_codes");
        }
        return true;
      },
      [&] { return currencies_arg(*texts, enabled); },
      [&](pricing::StoreCurrencySettings& s) { s.enabled_currencies = enabled; });
}

KPY_API_METHOD(currency_is_enabled) {
  std::string_view text;
  bool enabled = false;
  return run_method<kIsEnabled>(
      KPY_ROAD_ARGS, [&](auto s) { return text_view_arg(s, kIsEnabled["currency_code"], text); },
      [&](Call& c) {
        Currency wanted{};
        pricing::StoreCurrencySettings settings;
        if (!currency_arg(text, wanted) || !c.take(c.database().currency()->get_settings(), settings)) return false;
        for (Currency e : settings.enabled_currencies)
          if (e == wanted) enabled = true;
        return true;
      },
      [&] { return py_bool(enabled); });
}

KPY_API_NOARGS(currency_base_currency) {
  return read_settings(kBaseCurrency, self, [](pricing::StoreCurrencySettings& s) {
    return text_to_py(currency_text(s.base_currency));
  });
}

KPY_API_NOARGS(currency_enabled_currencies) {
  return read_settings(kEnabledCurrencies, self, [](pricing::StoreCurrencySettings& s) {
    std::vector<std::string> codes;
    for (Currency c : s.enabled_currencies) codes.emplace_back(currency_text(c));
    return field_to_py(codes);
  });
}

KPY_API_METHOD(currency_format) {
  double amount = 0;
  std::string_view code_text;
  std::string text;
  return run_method<kFormat>(
      KPY_ROAD_ARGS,
      [&](auto s) { return f64_arg(s, kFormat["amount"], amount) &&
                            text_view_arg(s, kFormat["currency_code"], code_text); },
      [&](Call&) {
        Decimal exact;
        Currency currency{};
        if (!exact_f64(amount, "Invalid amount", exact) || !currency_arg(code_text, currency)) return false;
        text = std::string(pricing::currency_symbol(currency)) + exact.to_string();
        return true;
      },
      [&] { return text_to_py(text); });
}

}  // namespace kestrune::py
