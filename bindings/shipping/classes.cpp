// Python classes of the shipping area: one declaration per class, from which
// the binding runtime builds its type object. Methods and attributes are added
// to a class by adding rows to its tables.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/commerce/api_object.hpp"
#include "bindings/registry/classes.hpp"
#include "bindings/runtime/class_decl.hpp"
#include "bindings/runtime/record_object.hpp"
#include "bindings/shipping/bindings.hpp"
#include "bindings/runtime/enum_texts.hpp"
#include "engine/core/enum_count.hpp"
#include "engine/domains/shipping/inbound_model.hpp"
#include "engine/domains/shipping/shipment_model.hpp"
#include "engine/domains/shipping/zone_model.hpp"

namespace kestrune::py {
namespace {

// Declares the Python-facing shipment, inbound shipment and shipping zone classes as static data,
// with no request logic of its own. Method rows pair a Python name with a bound function, its
// parameter table and its help text; attribute rows pair a name with a getter and, for input
// lines, a setter. The declarations in namespace cls then join those tables to an object size and
// a matching deallocator. Operation classes use ApiObject and carry the method and enumeration
// tables, while data classes wrap a plain struct in RecordObject and carry the attribute tables.
// Bound functions elsewhere name the same declarations when they create result objects.
constexpr const char* kExact = "Exact decimal string";
constexpr const char* kRfc3339 = "RFC 3339 timestamp";

// The texts a loose reader of Shipments.create tells apart: it compares with
// some of the stored texts and of their joined spellings ("fed_ex" as
// "fedex") and takes every other text as its default. Each candidate is kept
// when the reader gives it its own value; the default keeps only its own text.
// Every value of the enumeration is a candidate (its count is read from the
// enumeration), so a new one is offered as soon as the reader takes it.
template <typename E, std::string_view (*Text)(E), E (*Read)(std::string_view), E Default>
std::vector<std::string> loosely_read_texts() {
  std::vector<std::string> out;
  // The bound comes from the enumeration itself, so no count has to be updated here when an
  // enumerator is added.
  for (std::size_t i = 0; i < kEnumValueCount<E>; ++i) {
    // The cast relies on the enumerators running from 0 upwards without gaps. With a gap, Text
    // would be handed a number that names no enumerator, and the highest values would fall outside
    // the loop.
    const E value = static_cast<E>(i);
    // Text returns a view, so it is copied into a string that can be compared with the joined
    // spelling and stored in the result.
    const std::string stored(Text(value));
    std::string joined;
    for (char c : stored) {
      if (c != '_') joined += c;
    }
    // The stored text is tried first, so when both spellings survive the result lists the stored
    // one directly before its joined form. The duplicate test below depends on the two being
    // handled back to back.
    for (const std::string& candidate : {stored, joined}) {
      // Suppose the reader knows "fedex" but not "fed_ex": the stored text then reads as Default,
      // differs from value and is dropped, while the joined one is kept. The second condition is
      // needed for Default itself, because the reader gives Default for unknown texts too; without
      // it a joined spelling the reader never compares with would pass as a recognised one.
      if (Read(candidate) != value || (value == Default && candidate != stored)) continue;
      // A text without an underscore equals its joined form, so "other" arrives twice and is
      // stored once. Looking at the last entry is enough: the reader maps a text to one value, so
      // a text kept for one enumerator cannot be kept again for a later one.
      if (out.empty() || out.back() != candidate) out.push_back(candidate);
    }
  }
  return out;
}

// Goes with enumerations whose input can fail, in contrast to the carrier and method lists of
// Shipments, where an unknown text falls back to a default. For the inbound status the refusal is
// raised in inbound_shipments_list, as "Invalid inbound shipment status".
constexpr const char* kFoldedRefused = "ASCII case is ignored; any other text is refused";

// Marks lists that describe output. No caller passes these texts in, so the note says nothing
// about case or about unknown values.
constexpr const char* kReadBack = "the texts a record reads back";

// The first two rows call loosely_read_texts, so this table is filled during static
// initialisation, and the text and reader functions it calls must not depend on another file's
// objects that are also initialised at start-up. Carrier and method appear twice on purpose: one
// list tells what create distinguishes, the other what a Shipment returns. Merging them would
// promise joined spellings in results that hold stored texts. The first string of a row is the
// name that attribute rows refer to after "@".
const EnumDecl kShipmentsEnums[] = {
    {"ShipmentCarrier",
     loosely_read_texts<shipping::ShippingCarrier, shipping::shipping_carrier_text,
                        shipping::shipping_carrier_from_loose_text, shipping::ShippingCarrier::Other>,
     "the text is lower-cased first; any other text is taken as other"},
    {"ShipmentMethod",
     loosely_read_texts<shipping::ShippingMethod, shipping::shipping_method_text,
                        shipping::shipping_method_from_loose_text, shipping::ShippingMethod::Standard>,
     "the text is lower-cased first; any other text is taken as standard"},
    // What a shipment reads back, from the tables its conversion renders by:
    // the stored texts alone, where create also takes joined spellings.
    {"ShipmentStatus", enum_texts<shipping::ShipmentStatus, shipping::shipment_status_text>, kReadBack},
    {"ShipmentRecordCarrier", enum_texts<shipping::ShippingCarrier, shipping::shipping_carrier_text>, kReadBack},
    {"ShipmentRecordMethod", enum_texts<shipping::ShippingMethod, shipping::shipping_method_text>, kReadBack},
};

// One list serves both directions here: the status filter of InboundShipments.list and the status
// attribute of InboundShipment. The converter writes that attribute with
// inbound_shipment_status_text, the same function this row lists by, so the two cannot drift
// apart. The last template argument names an enumerator explicitly, so look at it again when the
// enumeration gains a value.
const EnumDecl kInboundShipmentsEnums[] = {
    {"InboundShipmentStatus",
     enum_texts<shipping::InboundShipmentStatus, shipping::inbound_shipment_status_text,
                shipping::InboundShipmentStatus::Cancelled>,
     kFoldedRefused},
};

// Used for the method_type argument of create_method and list_methods and for the attribute of the
// same name on ZoneShippingMethod. It is a different enumeration from the ShippingMethod behind
// Shipments.create: this one says how a rate is worked out, and its texts are not interchangeable
// with "standard" and the like. As in the inbound table, the last argument names an enumerator by
// hand.
const EnumDecl kShippingZonesEnums[] = {
    {"ShippingMethodType",
     enum_texts<shipping::ShippingMethodType, shipping::shipping_method_type_text, shipping::ShippingMethodType::Free>,
     kFoldedRefused},
};

// Builds a row whose getter is instantiated for one member of R, so a misspelt member fails to
// compile rather than at run time. The Python name is a separate string that nothing checks
// against the member, so both have to be changed together. A type such as "str @ShipmentStatus"
// must repeat the name of an enumeration row exactly.
template <typename R, auto Member>
constexpr AttrRow read_only(const char* name, const char* doc = nullptr, const char* type = nullptr) {
  // The third slot is where read_write places its setter; leaving it null makes the attribute one
  // that Python code can read but not assign. The fifth slot is null as well, since this getter
  // needs nothing beyond the member it was instantiated for.
  return AttrRow{name, get_field<R, Member>, nullptr, doc, nullptr, type};
}

// For input objects that a script may still edit before passing them on. There is no type
// parameter as in read_only, so an attribute that should refer to an enumeration cannot be
// declared through this helper as it stands.
template <typename R, auto Member>
constexpr AttrRow read_write(const char* name, const char* doc = nullptr) {
  // The fifth slot holds extra data for the accessors: the attribute name here, the element class
  // in the record-list rows below. The slot takes a pointer to non-const, hence the cast; the text
  // behind it is a string literal and must never be written to. Because the pointer itself is
  // kept, a name built in a temporary buffer would dangle.
  return AttrRow{name, get_field<R, Member>, set_field<R, Member>, doc, const_cast<char*>(name)};
}

// A row gives the Python name, the bound function, its parameter table, the summary, the return
// annotation and optional longer help. Methods without arguments, such as list and count, have an
// empty parameter table. Argument names in the help text are typed by hand, so a change to a
// parameter table must be repeated there. The help for ship, mark_delivered and cancel states that
// the old status is not checked; a caller who needs an order of steps has to keep it.
const MethodRow kShipmentsMethods[] = {
    {"create", KPY_METHOD(shipments_create), kShipmentsCreateParams,
     "Create a new shipment.",
     "-> Shipment",
     "The shipment starts \"pending\" and without items; no carrier or method text is ever refused.\n\n"
     "Args:\n"
     "    order_id: UUID of the order being shipped\n"
     "    recipient_name: Name of the person receiving the parcel\n"
     "    shipping_address: Destination address as free text\n"
     "    carrier: A ShipmentCarrier text in any case (default None: \"other\")\n"
     "    shipping_method: A ShipmentMethod text in any case (default None: \"standard\")\n"
     "    tracking_number: Carrier tracking number; with a known carrier it also sets tracking_url\n"
     "        (default None: none yet)"},
    {"get", KPY_METHOD(shipments_get), kShipmentsGetParams, "Get a shipment by ID.",
     "-> Shipment | None",
     "Args:\n"
     "    id: The shipment's UUID\n\n"
     "Returns:\n"
     "    The shipment, or None when no shipment has that id"},
    {"list", KPY_METHOD(shipments_list), {}, "List all shipments.",
     "-> list[Shipment]",
     "At most 100 shipments, the newest first; no argument pages past them (docs/lists.md)."},
    {"ship", KPY_METHOD(shipments_ship), kShipmentsShipParams,
     "Ship a shipment with optional tracking number.",
     "-> Shipment",
     "The status is not checked: any shipment, a cancelled one too, becomes \"shipped\".\n\n"
     "Args:\n"
     "    id: The shipment's UUID\n"
     "    tracking_number: Tracking number to record (default None: keep the stored number and link)"},
    {"mark_delivered", KPY_METHOD(shipments_mark_delivered), kShipmentsMarkDeliveredParams,
     "Mark shipment as delivered.",
     "-> Shipment",
     "The status is not checked: any shipment becomes \"delivered\".\n\n"
     "Args:\n"
     "    id: The shipment's UUID"},
    {"cancel", KPY_METHOD(shipments_cancel), kShipmentsCancelParams, "Cancel a shipment.",
     "-> Shipment",
     "The status is not checked: a shipped or delivered shipment becomes \"cancelled\" too.\n\n"
     "Args:\n"
     "    id: The shipment's UUID"},
    {"count", KPY_METHOD(shipments_count), {}, "Count shipments.",
     "-> int"},
};

// The enumeration names after "@" are declared in the table of Shipments, since the Shipment class
// has no enumeration table. Carrier and shipping_method point to the ShipmentRecord lists, not to
// the ones create accepts, because a record holds the stored spelling. Without setters a Shipment
// is a snapshot: a later ship or cancel returns a new object and gives no way to assign to the old
// one.
const AttrRow kShipmentFields[] = {
    read_only<ShipmentPy, &ShipmentPy::id>("id"),
    read_only<ShipmentPy, &ShipmentPy::shipment_number>("shipment_number"),
    read_only<ShipmentPy, &ShipmentPy::order_id>("order_id"),
    read_only<ShipmentPy, &ShipmentPy::status>("status", nullptr, "str @ShipmentStatus"),
    read_only<ShipmentPy, &ShipmentPy::carrier>("carrier", nullptr, "str @ShipmentRecordCarrier"),
    read_only<ShipmentPy, &ShipmentPy::shipping_method>("shipping_method", nullptr, "str @ShipmentRecordMethod"),
    read_only<ShipmentPy, &ShipmentPy::tracking_number>("tracking_number"),
    read_only<ShipmentPy, &ShipmentPy::tracking_url>("tracking_url"),
    read_only<ShipmentPy, &ShipmentPy::recipient_name>("recipient_name"),
    read_only<ShipmentPy, &ShipmentPy::shipping_address>("shipping_address"),
    read_only<ShipmentPy, &ShipmentPy::version>("version"),
    read_only<ShipmentPy, &ShipmentPy::created_at>("created_at"),
    read_only<ShipmentPy, &ShipmentPy::updated_at>("updated_at"),
};

// The parameter tables named here are the same objects that the Method constants in
// inbound_shipments.cpp use, so the published signature and the argument reader change together.
// Three rows, mark_in_transit, mark_arrived and cancel, end in one shared write path there. As the
// receive_line text describes it, a shipment with one line expecting "10" becomes
// "partially_received" after "4" and "received" after a further "6"; a third receipt would exceed
// the expected quantity.
const MethodRow kInboundShipmentsMethods[] = {
    {"create", KPY_METHOD(inbound_shipments_create), kInboundShipmentsCreateParams,
     "Create an inbound shipment (advance ship notice).",
     "-> InboundShipment",
     "Args:\n"
     "    supplier_id: UUID of the supplier sending the goods\n"
     "    items: The expected lines, at least one\n"
     "    purchase_order_id: UUID of the purchase order being delivered (default None: none)\n"
     "    warehouse_id: UUID of the receiving warehouse, of the host's own numbering: WarehouseApi's ids\n"
     "        are whole numbers (\"1\") and are refused here (default None: none)\n"
     "    carrier: Carrier name as free text (default None: none)\n"
     "    tracking_number: Carrier tracking number (default None: none)\n"
     "    expected_at: Expected arrival as an RFC 3339 timestamp (default None: not known)\n"
     "    notes: Free-text notes (default None: none)"},
    {"get", KPY_METHOD(inbound_shipments_get), kInboundShipmentsGetParams, "Get an inbound shipment by ID.",
     "-> InboundShipment | None",
     "Args:\n"
     "    id: The inbound shipment's UUID\n\n"
     "Returns:\n"
     "    The inbound shipment, or None when none has that id"},
    {"list", KPY_METHOD(inbound_shipments_list), kInboundShipmentsListParams,
     "List inbound shipments matching the filter.",
     "-> list[InboundShipment]",
     "Args:\n"
     "    supplier_id: Only shipments from this supplier's UUID (default None: any supplier)\n"
     "    warehouse_id: Only shipments to this warehouse's UUID (default None: any warehouse)\n"
     "    status: Only shipments in this InboundShipmentStatus text, any case (default None: every status)\n"
     "    limit: Most shipments to return, capped at 1000 (default None: 500)\n"
     "    offset: Shipments to skip first, newest first order (default None: 0)"},
    {"mark_in_transit", KPY_METHOD(inbound_shipments_mark_in_transit), kInboundShipmentsMarkInTransitParams,
     "Mark a shipment as in transit.",
     "-> InboundShipment",
     "The status is not checked: a received or cancelled shipment becomes \"in_transit\" too.\n\n"
     "Args:\n"
     "    id: The inbound shipment's UUID"},
    {"mark_arrived", KPY_METHOD(inbound_shipments_mark_arrived), kInboundShipmentsMarkArrivedParams,
     "Mark a shipment as arrived.",
     "-> InboundShipment",
     "The status is not checked: a received or cancelled shipment becomes \"arrived\" too.\n\n"
     "Args:\n"
     "    id: The inbound shipment's UUID"},
    {"receive_line", KPY_METHOD(inbound_shipments_receive_line), kInboundShipmentsReceiveLineParams,
     "Receive a quantity (exact decimal string) against a single line at the\ndestination.",
     "-> InboundShipment",
     "The shipment becomes \"partially_received\", or \"received\" once the totals over all lines reach\n"
     "what was expected, whatever its status was; a cancelled shipment stays \"cancelled\". No stock\n"
     "moves: book what arrived with Inventory.adjust.\n\n"
     "Args:\n"
     "    id: The inbound shipment's UUID\n"
     "    item_id: UUID of the line, which must belong to this shipment\n"
     "    quantity: Quantity received now, as exact decimal text greater than zero; the line's total may not\n"
     "        exceed its expected quantity"},
    {"cancel", KPY_METHOD(inbound_shipments_cancel), kInboundShipmentsCancelParams, "Cancel an inbound shipment.",
     "-> InboundShipment",
     "A shipment already \"received\" or \"cancelled\" cannot be cancelled.\n\n"
     "Args:\n"
     "    id: The inbound shipment's UUID"},
    {"is_supported", KPY_METHOD((is_supported<25>)), {},
     "Whether the inbound-shipments backend is available on this engine\nbuild.",
     "-> bool"},
};

// The status texts are written out by hand in the attribute's help as well as generated for
// InboundShipmentStatus, so a new status needs an edit here too. The items row is spelled out
// because it needs a different getter, get_record_list, and the declaration of the element class
// in the fifth slot. Taking the address of cls::InboundShipmentItem is fine although it is defined
// further down, since nothing reads the object here.
const AttrRow kInboundShipmentFields[] = {
    read_only<InboundShipmentPy, &InboundShipmentPy::id>("id"),
    read_only<InboundShipmentPy, &InboundShipmentPy::number>("number"),
    read_only<InboundShipmentPy, &InboundShipmentPy::supplier_id>("supplier_id"),
    read_only<InboundShipmentPy, &InboundShipmentPy::purchase_order_id>("purchase_order_id"),
    read_only<InboundShipmentPy, &InboundShipmentPy::warehouse_id>("warehouse_id"),
    read_only<InboundShipmentPy, &InboundShipmentPy::carrier>("carrier"),
    read_only<InboundShipmentPy, &InboundShipmentPy::tracking_number>("tracking_number"),
    read_only<InboundShipmentPy, &InboundShipmentPy::status>(
        "status", "pending, in_transit, arrived, partially_received, received, cancelled",
        "str @InboundShipmentStatus"),
    AttrRow{"items", get_record_list<InboundShipmentPy, InboundShipmentItemPy, &InboundShipmentPy::items>, nullptr,
            nullptr, &cls::InboundShipmentItem},
    read_only<InboundShipmentPy, &InboundShipmentPy::expected_at>("expected_at", kRfc3339),
    read_only<InboundShipmentPy, &InboundShipmentPy::received_at>("received_at", kRfc3339),
    read_only<InboundShipmentPy, &InboundShipmentPy::notes>("notes"),
    read_only<InboundShipmentPy, &InboundShipmentPy::created_at>("created_at"),
    read_only<InboundShipmentPy, &InboundShipmentPy::updated_at>("updated_at"),
};

// These rows read the structs that inbound_shipment_to_py fills, in which ids and quantities are
// already text. Both quantities stay strings so that a value such as "2.50" reaches Python without
// passing through a binary floating-point number, which could not hold every decimal exactly.
const AttrRow kInboundShipmentItemFields[] = {
    read_only<InboundShipmentItemPy, &InboundShipmentItemPy::id>("id"),
    read_only<InboundShipmentItemPy, &InboundShipmentItemPy::inbound_shipment_id>("inbound_shipment_id"),
    read_only<InboundShipmentItemPy, &InboundShipmentItemPy::product_id>("product_id"),
    read_only<InboundShipmentItemPy, &InboundShipmentItemPy::sku>("sku"),
    read_only<InboundShipmentItemPy, &InboundShipmentItemPy::quantity_expected>("quantity_expected", kExact),
    read_only<InboundShipmentItemPy, &InboundShipmentItemPy::quantity_received>("quantity_received", kExact),
};

// The only table built with read_write. The line object is a draft: a script can create it, change
// its quantity and then pass it to InboundShipments.create. Its members are plain text, and the
// UUID and decimal parsing happens in that call, so a line with the quantity "abc" can be
// constructed and fails later.
const AttrRow kInboundShipmentItemInputFields[] = {
    read_write<InboundShipmentItemInputPy, &InboundShipmentItemInputPy::product_id>("product_id"),
    read_write<InboundShipmentItemInputPy, &InboundShipmentItemInputPy::sku>("sku"),
    read_write<InboundShipmentItemInputPy, &InboundShipmentItemInputPy::quantity_expected>("quantity_expected",
                                                                                          kExact),
};

// The inner parentheses in KPY_METHOD((is_supported<3, 4>)) are required: the preprocessor knows
// nothing of template brackets and would otherwise split the macro argument at the comma. Mind the
// two ways of comparing countries that the help describes. A zone listing "US" is returned by list
// for country "us", because that filter ignores case, yet find_matching_zones and calculate_rates
// do not match it for "us". Any change to either comparison has to be reflected in the matching
// help text.
const MethodRow kShippingZonesMethods[] = {
    {"is_supported", KPY_METHOD((is_supported<3, 4>)), {},
     "Whether the shipping-zones backend is available on this engine build.",
     "-> bool"},
    {"create", KPY_METHOD(shipping_zones_create), kShippingZonesCreateParams,
     "Create a shipping zone.",
     "-> ShippingZone",
     "An empty list matches every destination; country and region codes are compared exactly, case included.\n\n"
     "Args:\n"
     "    name: Display name (not unique)\n"
     "    countries: Country codes the zone covers (default None: every country)\n"
     "    regions: Region codes the zone covers (default None: every region)\n"
     "    postal_codes: Postal codes the zone covers, each exact or a prefix ending in \"*\"\n"
     "        (default None: every postal code)\n"
     "    priority: Order of matching and listing, lower first (a 32-bit integer; default None: 0)"},
    {"get", KPY_METHOD(shipping_zones_get), kShippingZonesGetParams, "Get a shipping zone by ID.",
     "-> ShippingZone | None",
     "Args:\n"
     "    id: The zone's UUID\n\n"
     "Returns:\n"
     "    The zone, or None when no zone has that id"},
    {"update", KPY_METHOD(shipping_zones_update), kShippingZonesUpdateParams,
     "Update a shipping zone.",
     "-> ShippingZone",
     "Args:\n"
     "    id: The zone's UUID\n"
     "    name: New display name (default None: unchanged)\n"
     "    countries: New country codes, replacing the old list (default None: unchanged)\n"
     "    regions: New region codes, replacing the old list (default None: unchanged)\n"
     "    postal_codes: New postal codes or \"*\" prefixes, replacing the old list (default None: unchanged)\n"
     "    priority: New matching order, lower first (default None: unchanged)\n"
     "    is_active: False keeps the zone out of matching and rates (default None: unchanged)"},
    {"list", KPY_METHOD(shipping_zones_list), kShippingZonesListParams,
     "List shipping zones matching the filter.",
     "-> list[ShippingZone]",
     "Args:\n"
     "    country: Only zones listing this country code, ASCII case ignored (default None: any)\n"
     "    is_active: Only active (True) or inactive (False) zones (default None: both)\n"
     "    limit: Most zones to return, capped at 1000 (default None: 500)\n"
     "    offset: Zones to skip first, in priority order (default None: 0)"},
    {"delete", KPY_METHOD(shipping_zones_delete), kShippingZonesDeleteParams, "Delete a shipping zone.",
     "-> None",
     "An unknown id is no error; the zone's shipping methods are not deleted with it.\n\n"
     "Args:\n"
     "    id: The zone's UUID"},
    {"find_matching_zones", KPY_METHOD(shipping_zones_find_matching_zones), kShippingZonesFindMatchingZonesParams,
     "Find zones whose geographic criteria match a destination.",
     "-> list[ShippingZone]",
     "A zone that lists regions or postal codes matches only a destination that gives one of them.\n\n"
     "Args:\n"
     "    country: Destination country code, compared exactly (case included)\n"
     "    region: Destination region code (default None: none given)\n"
     "    postal_code: Destination postal code (default None: none given)\n\n"
     "Returns:\n"
     "    The active zones that match, lowest priority number first"},
    {"create_method", KPY_METHOD(shipping_zones_create_method), kShippingZonesCreateMethodParams,
     "Create a shipping method within a zone.\n\n"
     "`method_type` is one of flat, weight_based, price_based, calculated, free.",
     "-> ZoneShippingMethod",
     "Args:\n"
     "    zone_id: UUID of the zone offering the method (not looked up)\n"
     "    name: Display name\n"
     "    method_type: How the rate is worked out, a ShippingMethodType text\n"
     "    base_rate: Rate as exact decimal text in currency, kept at its scale (no sign check)\n"
     "    currency: Three-letter currency code of base_rate and the conditions' rates, any case\n"
     "    carrier: Carrier name as free text (default None: none)\n"
     "    min_delivery_days: Fewest days to deliver (default None: not stated)\n"
     "    max_delivery_days: Most days to deliver (default None: not stated)\n"
     "    conditions: Rate tiers, tried in order by weight_based and price_based methods; the first\n"
     "        whose bounds hold wins, else base_rate (default None: no tiers)"},
    {"get_method", KPY_METHOD(shipping_zones_get_method), kShippingZonesGetMethodParams,
     "Get a shipping method by ID.",
     "-> ZoneShippingMethod | None",
     "Args:\n"
     "    id: The shipping method's UUID\n\n"
     "Returns:\n"
     "    The method, or None when no method has that id"},
    {"list_methods", KPY_METHOD(shipping_zones_list_methods), kShippingZonesListMethodsParams,
     "List shipping methods matching the filter.",
     "-> list[ZoneShippingMethod]",
     "Args:\n"
     "    zone_id: Only methods of this zone's UUID (default None: any zone)\n"
     "    carrier: Only methods with this carrier text (default None: any carrier)\n"
     "    method_type: Only methods of this ShippingMethodType text (default None: any type)\n"
     "    is_active: Only active (True) or inactive (False) methods (default None: both)\n"
     "    limit: Most methods to return, capped at 1000 (default None: 500)\n"
     "    offset: Methods to skip first (default None: 0)"},
    {"delete_method", KPY_METHOD(shipping_zones_delete_method), kShippingZonesDeleteMethodParams,
     "Delete a shipping method.",
     "-> None",
     "Args:\n"
     "    id: The shipping method's UUID; an unknown id is no error"},
    {"calculate_rates", KPY_METHOD(shipping_zones_calculate_rates), kShippingZonesCalculateRatesParams,
     "Calculate available shipping rates for a destination.",
     "-> list[ZoneShippingRate]",
     "Only active methods in the given currency whose zone matches the destination are quoted;\n"
     "rates are not converted between currencies.\n\n"
     "Args:\n"
     "    country: Destination country code, compared exactly (case included)\n"
     "    currency: Three-letter currency code, any case; only methods priced in it are quoted\n"
     "    region: Destination region code (default None: none given)\n"
     "    postal_code: Destination postal code (default None: none given)\n"
     "    weight: Parcel weight as exact decimal text, in the unit the conditions use\n"
     "        (default None: weight_based methods charge their base rate)\n"
     "    order_total: Order total as exact decimal text in currency\n"
     "        (default None: price_based methods charge their base rate)"},
};

// The three lists of codes hold plain texts, so they use the ordinary getter and need no element
// class, unlike the conditions of a shipping method. By the create help an empty list means no
// restriction: a zone with no countries covers every country, not none.
const AttrRow kShippingZoneFields[] = {
    read_only<ShippingZonePy, &ShippingZonePy::id>("id"),
    read_only<ShippingZonePy, &ShippingZonePy::name>("name"),
    read_only<ShippingZonePy, &ShippingZonePy::countries>("countries"),
    read_only<ShippingZonePy, &ShippingZonePy::regions>("regions"),
    read_only<ShippingZonePy, &ShippingZonePy::postal_codes>("postal_codes"),
    read_only<ShippingZonePy, &ShippingZonePy::priority>("priority"),
    read_only<ShippingZonePy, &ShippingZonePy::is_active>("is_active"),
    read_only<ShippingZonePy, &ShippingZonePy::created_at>("created_at", kRfc3339),
    read_only<ShippingZonePy, &ShippingZonePy::updated_at>("updated_at", kRfc3339),
};

// No attribute can be assigned, although scripts construct these objects themselves; to alter a
// tier, construct a new one. The same class serves as input to create_method and as an element of
// a method's conditions, so a change to it shows in both places.
const AttrRow kShippingConditionFields[] = {
    read_only<ShippingConditionPy, &ShippingConditionPy::min_weight>("min_weight", kExact),
    read_only<ShippingConditionPy, &ShippingConditionPy::max_weight>("max_weight", kExact),
    read_only<ShippingConditionPy, &ShippingConditionPy::min_price>("min_price", kExact),
    read_only<ShippingConditionPy, &ShippingConditionPy::max_price>("max_price", kExact),
    read_only<ShippingConditionPy, &ShippingConditionPy::rate>("rate", kExact),
};

// The fixed texts of method_type are repeated by hand here and in the create_method help, so a new
// ShippingMethodType has to be added in both. The conditions row follows the pattern of the
// inbound items: its own getter, no setter, and the ShippingCondition declaration from which the
// elements take their Python class.
const AttrRow kZoneShippingMethodFields[] = {
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::id>("id"),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::zone_id>("zone_id"),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::name>("name"),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::carrier>("carrier"),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::method_type>(
        "method_type", "flat, weight_based, price_based, calculated, free", "str @ShippingMethodType"),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::base_rate>("base_rate", kExact),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::currency>("currency"),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::min_delivery_days>("min_delivery_days"),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::max_delivery_days>("max_delivery_days"),
    AttrRow{"conditions",
            get_record_list<ZoneShippingMethodPy, ShippingConditionPy, &ZoneShippingMethodPy::conditions>, nullptr,
            nullptr, &cls::ShippingCondition},
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::is_active>("is_active"),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::created_at>("created_at", kRfc3339),
    read_only<ZoneShippingMethodPy, &ZoneShippingMethodPy::updated_at>("updated_at", kRfc3339),
};

// A rate repeats the method's name, carrier and delivery days beside the amount, so a script can
// show a quote without fetching the method; method_id is there for when it needs the rest.
// Currency belongs with rate, since quotes are not converted.
const AttrRow kZoneShippingRateFields[] = {
    read_only<ZoneShippingRatePy, &ZoneShippingRatePy::method_id>("method_id"),
    read_only<ZoneShippingRatePy, &ZoneShippingRatePy::method_name>("method_name"),
    read_only<ZoneShippingRatePy, &ZoneShippingRatePy::carrier>("carrier"),
    read_only<ZoneShippingRatePy, &ZoneShippingRatePy::rate>("rate", kExact),
    read_only<ZoneShippingRatePy, &ZoneShippingRatePy::currency>("currency"),
    read_only<ZoneShippingRatePy, &ZoneShippingRatePy::min_delivery_days>("min_delivery_days"),
    read_only<ZoneShippingRatePy, &ZoneShippingRatePy::max_delivery_days>("max_delivery_days"),
};

}  // namespace

namespace cls {

// The object size and the deallocator must describe the same C++ type, here ApiObject, or memory
// is released by code that expects another layout. The initialisers are designated, so they must
// keep the order of the members in ClassDecl, and a member left out takes its default. The tables
// stand above this point because objects in one source file are initialised in order of
// definition; the enumeration table is thus filled before this declaration is set up.
ClassDecl Shipments{
    .name = "Shipments",
    .doc = "Shipment management operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kShipmentsMethods,
    .enums = kShipmentsEnums,
};

// RecordObject<ShipmentPy> and dealloc_record<ShipmentPy> must name the same struct, as must the
// attribute rows, whose getters are instantiated for it. Of the records declared here, this is the
// one with its own repr function.
ClassDecl Shipment{
    .name = "Shipment",
    .doc = "Shipment data returned from operations.",
    .basicsize = sizeof(RecordObject<ShipmentPy>),
    .dealloc = dealloc_record<ShipmentPy>,
    .repr = shipment_repr,
    .fields = kShipmentFields,
};

// Shares ApiObject and its deallocator with the other two operation classes; what sets it apart is
// its tables. The "snake_case strings" in the help are the texts listed by InboundShipmentStatus.
ClassDecl InboundShipments{
    .name = "InboundShipments",
    .doc = "Inbound shipment (ASN) operations. Quantities are exact decimal strings,\n"
        "timestamps RFC 3339 strings, enums snake_case strings.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kInboundShipmentsMethods,
    .enums = kInboundShipmentsEnums,
};

// Has no constructor entry: instances come from the bound methods, which convert an engine
// shipment with inbound_shipment_to_py and pass this declaration to the runtime.
ClassDecl InboundShipment{
    .name = "InboundShipment",
    .doc = "Goods in transit from a supplier to a warehouse.",
    .basicsize = sizeof(RecordObject<InboundShipmentPy>),
    .dealloc = dealloc_record<InboundShipmentPy>,
    .fields = kInboundShipmentFields,
};

// Reached through the items attribute of InboundShipment, whose row holds the address of this
// declaration. It describes a stored line with an id and a received total; lines to be created use
// InboundShipmentItemInput instead.
ClassDecl InboundShipmentItem{
    .name = "InboundShipmentItem",
    .doc = "A single expected line on an inbound shipment. Quantities are exact\n"
        "decimal strings.",
    .basicsize = sizeof(RecordObject<InboundShipmentItemPy>),
    .dealloc = dealloc_record<InboundShipmentItemPy>,
    .fields = kInboundShipmentItemFields,
};

// One of the two classes here that scripts construct. The constructor function and init_params
// belong together: construct_inbound_shipment_item_input reads its arguments by the same parameter
// table, so a new argument needs an entry in the table, a read in that function, a struct member
// and an attribute row.
ClassDecl InboundShipmentItemInput{
    .name = "InboundShipmentItemInput",
    .doc = "A line on a create-inbound-shipment request. Quantities are exact decimal\n"
        "strings.",
    .basicsize = sizeof(RecordObject<InboundShipmentItemInputPy>),
    .dealloc = dealloc_record<InboundShipmentItemInputPy>,
    .constructor = construct_inbound_shipment_item_input,
    .fields = kInboundShipmentItemInputFields,
    .init_params = kConstructInboundShipmentItemInputParams,
    .init_stub_doc = "The texts are checked only when the line is passed to InboundShipments.create.\n\n"
                     "Args:\n"
                     "    product_id: UUID of the product expected\n"
                     "    sku: The product's SKU as the supplier ships it\n"
                     "    quantity_expected: Quantity announced, as exact decimal text (e.g. \"2.50\")",
};

// Covers zones and the shipping methods inside them, so it returns three different record classes:
// ShippingZone, ZoneShippingMethod and ZoneShippingRate.
ClassDecl ShippingZones{
    .name = "ShippingZones",
    .doc = "Shipping zone and zone-method operations.",
    .basicsize = sizeof(ApiObject),
    .dealloc = dealloc_api_object,
    .methods = kShippingZonesMethods,
    .enums = kShippingZonesEnums,
};

// A record without setters; changes go through ShippingZones.update, where a list argument
// replaces the stored list as a whole instead of adding to it.
ClassDecl ShippingZone{
    .name = "ShippingZone",
    .doc = "A geographic shipping zone.",
    .basicsize = sizeof(RecordObject<ShippingZonePy>),
    .dealloc = dealloc_record<ShippingZonePy>,
    .fields = kShippingZoneFields,
};

// Tier order matters, since the first match wins and bounds are inclusive. With a tier up to
// weight "5" at "4.00" followed by one up to "20" at "9.00", a parcel of "5" costs "4.00", one of
// "12" costs "9.00", and one of "25" falls back to the method's base rate. Listed the other way
// round, the wider tier would also take the light parcels.
ClassDecl ShippingCondition{
    .name = "ShippingCondition",
    .doc = "A conditional rate tier on a zone shipping method. Money and weight values\n"
        "are exact decimal strings.",
    .basicsize = sizeof(RecordObject<ShippingConditionPy>),
    .dealloc = dealloc_record<ShippingConditionPy>,
    .constructor = construct_shipping_condition,
    .fields = kShippingConditionFields,
    .init_params = kConstructShippingConditionParams,
    .init_stub_doc = "The texts are checked only when the condition is passed to ShippingZones.create_method;\n"
                     "every bound is inclusive.\n\n"
                     "Args:\n"
                     "    rate: Rate charged when the tier applies, as exact decimal text in the method's currency\n"
                     "    min_weight: Lowest parcel weight the tier holds (default None: no lower bound)\n"
                     "    max_weight: Highest parcel weight the tier holds (default None: no upper bound)\n"
                     "    min_price: Lowest order total the tier holds (default None: no lower bound)\n"
                     "    max_price: Highest order total the tier holds (default None: no upper bound)",
};

// The configured method, as opposed to ZoneShippingRate, which is the price it gives for one
// destination. It shows base_rate and the tiers, but not which of them applies to a parcel.
ClassDecl ZoneShippingMethod{
    .name = "ZoneShippingMethod",
    .doc = "A shipping method configured within a zone. Money values are exact decimal\n"
        "strings.",
    .basicsize = sizeof(RecordObject<ZoneShippingMethodPy>),
    .dealloc = dealloc_record<ZoneShippingMethodPy>,
    .fields = kZoneShippingMethodFields,
};

// Produced by calculate_rates and, unlike a method, without an id of its own, so there is no call
// here to fetch a rate again; it is computed anew for a destination.
ClassDecl ZoneShippingRate{
    .name = "ZoneShippingRate",
    .doc = "A calculated shipping rate for a destination. Money values are exact\n"
        "decimal strings.",
    .basicsize = sizeof(RecordObject<ZoneShippingRatePy>),
    .dealloc = dealloc_record<ZoneShippingRatePy>,
    .fields = kZoneShippingRateFields,
};

}  // namespace cls
}  // namespace kestrune::py
