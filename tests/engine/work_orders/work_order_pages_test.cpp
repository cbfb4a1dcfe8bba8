// Work orders read a page at a time (the list and the batch read) against
// the same orders read one by one: the same records with the same tasks and
// materials in the same order, and for a page holding several unreadable
// orders, the failure of the first of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/work_orders/work_order_test_support.hpp"

namespace kestrune::work_orders {
namespace {

using testing::dec;

class WorkOrderPages : public testing::WorkOrderDatabase {
 protected:
  // Every field a read fills, tasks and materials in their order.
  static std::string describe(const WorkOrder& w) {
    auto opt = [](const auto& v) { return v ? v->to_string() : std::string("-"); };
    auto opt_time = [](const std::optional<Instant>& v) { return v ? v->to_rfc3339() : std::string("-"); };
    std::string out = w.id.to_string() + " " + w.work_order_number + " " + w.product_id.to_string() + " " +
                      opt(w.bom_id) + " " + w.work_center_id.value_or("-") + " " + opt(w.assigned_to) + " " +
                      std::string(work_order_status_text(w.status)) + " " +
                      std::string(work_order_priority_text(w.priority)) + " " + w.quantity_to_build.to_string() +
                      " " + w.quantity_completed.to_string() + " " + opt_time(w.scheduled_start) + " " +
                      opt_time(w.scheduled_end) + " " + opt_time(w.actual_start) + " " + opt_time(w.actual_end) +
                      " " + w.notes.value_or("-") + " " + w.created_at.to_rfc3339() + " " +
                      w.updated_at.to_rfc3339() + "\n";
    for (const WorkOrderTask& t : w.tasks) {
      out += "  task " + t.id.to_string() + " " + t.work_order_id.to_string() + " " + std::to_string(t.sequence) +
             " " + t.task_name + " " + std::string(task_status_text(t.status)) + " " + opt(t.estimated_hours) +
             " " + opt(t.actual_hours) + " " + opt(t.assigned_to) + " " + opt_time(t.started_at) + " " +
             opt_time(t.completed_at) + " " + t.notes.value_or("-") + " " + t.created_at.to_rfc3339() + " " +
             t.updated_at.to_rfc3339() + "\n";
    }
    for (const WorkOrderMaterial& m : w.materials) {
      out += "  material " + m.id.to_string() + " " + m.work_order_id.to_string() + " " + opt(m.component_id) +
             " " + m.component_sku + " " + m.component_name + " " + m.reserved_quantity.to_string() + " " +
             m.consumed_quantity.to_string() + " " + opt(m.inventory_reservation_id) + " " +
             m.created_at.to_rfc3339() + " " + m.updated_at.to_rfc3339() + "\n";
    }
    return out;
  }

  std::string one_by_one(const Uuid& id) {
    auto read = repo_->get(id);
    EXPECT_TRUE(read.ok()) << read.error().message();
    if (!read.ok() || !read.value()) return "<none>";
    return describe(*read.value());
  }

  static CreateWorkOrderMaterial material(const std::string& sku, const char* quantity) {
    CreateWorkOrderMaterial m;
    m.component_sku = sku;
    m.component_name = "part " + sku;
    m.reserved_quantity = dec(quantity);
    return m;
  }

  // `count` orders whose tasks and materials are added round by round over
  // all of them, so that each order's rows lie interleaved with the others'
  // in storage, and whose sequences repeat (ties keep storage order) or
  // run backwards against it. Some orders have no tasks or no materials.
  std::vector<WorkOrder> seed(int count) {
    std::vector<WorkOrder> made;
    for (int i = 0; i < count; ++i) {
      CreateWorkOrder input = order(std::to_string(i + 1).c_str());
      if (i % 5 == 1) input.tasks = std::vector<CreateWorkOrderTask>{task("created first", 2), task("created too")};
      made.push_back(repo_->create(input).value());
    }
    for (int round = 0; round < 4; ++round) {
      for (int i = 0; i < count; ++i) {
        const Uuid& id = made[i].id;
        if (round < i % 4) {
          const std::optional<std::int32_t> sequence =
              i % 3 == 0 ? std::nullopt : std::optional<std::int32_t>(3 - round % 3);
          repo_->add_task(id, task("step " + std::to_string(round), sequence)).value();
        }
        if (round < i % 3) repo_->add_material(id, material("sku-" + std::to_string(round), "2.5")).value();
      }
    }
    // Stored states beyond the defaults, on a few orders.
    repo_->start(made[2].id).value();
    repo_->complete(made[3].id, dec("1")).value();
    repo_->complete_task(repo_->get_tasks(made[5].id).value().at(0).id, dec("1.25")).value();
    const std::vector<WorkOrderMaterial> materials = repo_->get_materials(made[4].id).value();
    repo_->consume_material(materials.at(0).id, dec("1")).value();
    return made;
  }
};

TEST_F(WorkOrderPages, ListAndBatchReadGiveWhatOrderByOrderReadsGive) {
  const std::vector<WorkOrder> made = seed(30);
  ASSERT_GT(value("SELECT COUNT(*) FROM manufacturing_work_order_tasks"), 30);
  ASSERT_GT(value("SELECT COUNT(*) FROM manufacturing_work_order_materials"), 20);

  struct Page {
    std::optional<std::uint32_t> limit;
    std::optional<std::uint32_t> offset;
    std::size_t expected;
  };
  for (const Page& page : {Page{std::nullopt, std::nullopt, 30}, Page{7, 0, 7}, Page{7, 14, 7}, Page{7, 28, 2}}) {
    SCOPED_TRACE("limit " + std::to_string(page.limit.value_or(0)) + " offset " +
                 std::to_string(page.offset.value_or(0)));
    WorkOrderFilter filter;
    filter.limit = page.limit;
    filter.offset = page.offset;
    const std::vector<WorkOrder> listed = repo_->list(filter).value();
    ASSERT_EQ(listed.size(), page.expected);
    for (const WorkOrder& w : listed) EXPECT_EQ(describe(w), one_by_one(w.id));
  }

  std::vector<Uuid> ids;
  for (const WorkOrder& w : made) ids.push_back(w.id);
  const std::vector<WorkOrder> batch = repo_->get_batch(ids).value();
  ASSERT_EQ(batch.size(), made.size());
  for (const WorkOrder& w : batch) EXPECT_EQ(describe(w), one_by_one(w.id));
}

// How an order is made unreadable: the table and column written, and the
// value; the row is the order itself or its first task or material.
struct Breakage {
  const char* table;
  const char* column;
  const char* value;
};

constexpr Breakage kBadPriority{"manufacturing_work_orders", "priority", "bogus"};
constexpr Breakage kBadTaskStatus{"manufacturing_work_order_tasks", "status", "bogus"};
constexpr Breakage kBadMaterialQuantity{"manufacturing_work_order_materials", "reserved_quantity", "lots"};

struct BrokenPageCase {
  const char* name;
  Breakage newer;  // listed first
  Breakage older;
};

class BrokenPages : public WorkOrderPages, public ::testing::WithParamInterface<BrokenPageCase> {
 protected:
  // An order with one task and one material, broken as `how` says.
  Uuid broken(const Breakage& how) {
    const WorkOrder w = make();
    const Uuid task_id = repo_->add_task(w.id, task("t")).value().id;
    const Uuid material_id = repo_->add_material(w.id, material("m", "1")).value().id;
    const std::string table = how.table;
    const Uuid& row = table == "manufacturing_work_orders" ? w.id
                      : table == "manufacturing_work_order_tasks" ? task_id
                                                                   : material_id;
    set(row, how.column, how.value, table);
    return w.id;
  }
};

TEST_P(BrokenPages, ListFailsWithTheFirstListedOrdersOwnFailure) {
  make();  // a readable order after the broken ones in the list's order
  const Uuid older = broken(GetParam().older);
  const Uuid newer = broken(GetParam().newer);
  make();  // and one before them
  auto alone = repo_->get(newer);
  ASSERT_FALSE(alone.ok());
  ASSERT_FALSE(repo_->get(older).ok());
  auto listed = repo_->list(WorkOrderFilter{});
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error().message(), alone.error().message());
}

INSTANTIATE_TEST_SUITE_P(
    WorkOrderPages, BrokenPages,
    ::testing::Values(BrokenPageCase{"OrderBeforeTask", kBadPriority, kBadTaskStatus},
                      BrokenPageCase{"TaskBeforeMaterial", kBadTaskStatus, kBadMaterialQuantity},
                      BrokenPageCase{"MaterialBeforeOrder", kBadMaterialQuantity, kBadPriority},
                      BrokenPageCase{"MaterialBeforeTask", kBadMaterialQuantity, kBadTaskStatus}),
    [](const ::testing::TestParamInfo<BrokenPageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrune::work_orders
