// The runtime lets its engine lock go while a request is on the network:
// local work (records, drains) runs during the exchange, and the network
// roads apply their answer to the state as it stands afterwards. The stand-in
// sequencer plays the other callers, taking the lock itself mid-exchange.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <stdexcept>

#include "engine/sync/engine.hpp"
#include "engine/sync/runtime.hpp"

namespace kestrune::sync {
namespace {

SyncEvent event(const std::string& entity_id) {
  SyncEvent e;
  e.id = Uuid::new_v4();
  e.event_type = "order.updated";
  e.entity_type = "order";
  e.entity_id = entity_id;
  e.payload = json::Value::object();
  e.hash = "h";
  e.signature = "sig";
  e.timestamp = Instant::now();
  return e;
}

SyncEngine open_engine() {
  SyncConfig c;
  c.agent_id = "a";
  c.tenant_id = "t";
  c.store_id = "s";
  c.batch_size = 10;
  auto e = SyncEngine::open(c);
  EXPECT_TRUE(e.ok()) << e.error().display();
  return std::move(*e);
}

// Runs `meanwhile` inside every exchange, after checking that the engine
// lock is free; acknowledges every pushed event and serves `pulled` once.
class OtherCallers : public SequencerTransport {
 public:
  explicit OtherCallers(std::mutex& m) : mutex(m) {}
  std::mutex& mutex;
  std::function<void()> meanwhile;
  bool throw_in_push = false;
  std::vector<std::vector<Uuid>> pushed;
  std::vector<SyncEvent> pulled;
  std::uint64_t next_remote = 1;

  void during_exchange() {
    ASSERT_TRUE(mutex.try_lock()) << "the engine lock was held across the exchange";
    std::lock_guard<std::mutex> held(mutex, std::adopt_lock);
    if (meanwhile) meanwhile();
  }
  SyncResult<PushResult> push(const std::vector<SyncEvent>& events) override {
    during_exchange();
    if (throw_in_push) throw std::runtime_error("client failed");
    pushed.emplace_back();
    PushResult r;
    for (const SyncEvent& e : events) {
      pushed.back().push_back(e.id);
      r.acknowledgements.push_back({e.id, next_remote++, std::nullopt});
    }
    r.accepted = r.acknowledgements.size();
    r.remote_head = next_remote - 1;
    return r;
  }
  SyncResult<PullPage> pull_page(std::uint64_t, std::uint64_t) override {
    during_exchange();
    PullPage p;
    for (SyncEvent e : pulled) {
      e.sequence = next_remote++;
      e.sequence_authority = SequenceAuthority::CanonicalRemote;
      p.events.push_back(std::move(e));
    }
    pulled.clear();
    p.remote_head = next_remote - 1;
    if (!p.events.empty()) p.highest_sequence = p.remote_head;
    return p;
  }
  SyncResult<SequencerHead> head() override {
    during_exchange();
    SequencerHead h;
    h.remote_head = next_remote - 1;
    return h;
  }
  SyncStatus_ health() override {
    during_exchange();
    return Unit{};
  }
};

TEST(SyncExchangeUnlocked, APushSettlesItsBatchAndLeavesWhatWasRecordedMeanwhilePending) {
  SyncEngine engine = open_engine();
  std::mutex mutex;
  std::unique_lock<std::mutex> lock(mutex);
  OtherCallers seq(mutex);
  ReleasingTransport transport(seq, lock);
  ASSERT_TRUE(engine.record(event("1")).ok());
  ASSERT_TRUE(engine.record(event("2")).ok());
  std::vector<Uuid> recorded_meanwhile;
  // A first push settles "1" and "2"; the host drains their confirmations
  // while the second is on the network.
  ASSERT_TRUE(engine.push(transport).ok());
  ASSERT_TRUE(engine.record(event("3")).ok());
  seq.meanwhile = [&] {
    for (const char* id : {"4", "5"}) {
      SyncEvent e = event(id);
      recorded_meanwhile.push_back(e.id);
      ASSERT_TRUE(engine.record(std::move(e)).ok());
    }
    auto drained = engine.drain_confirmations();
    ASSERT_TRUE(drained.ok());
    EXPECT_EQ(drained->size(), 2u);
  };
  auto pushed = engine.push(transport);
  ASSERT_TRUE(pushed.ok()) << pushed.error().display();
  EXPECT_TRUE(lock.owns_lock());
  ASSERT_EQ(seq.pushed.size(), 2u);
  EXPECT_EQ(seq.pushed[1].size(), 1u);  // only what was queued when it left
  // The batch settled; the two recorded meanwhile wait for the next push.
  EXPECT_EQ(engine.outbox().size(), 2u);
  EXPECT_EQ(engine.state().pending_count, 2u);
  EXPECT_EQ(engine.state().local_head, 5u);
  ASSERT_EQ(engine.confirmations().size(), 1u);
  EXPECT_EQ(engine.confirmations()[0].local_sequence, std::optional<std::uint64_t>(3));
  seq.meanwhile = nullptr;
  ASSERT_TRUE(engine.push(transport).ok());
  EXPECT_EQ(seq.pushed.back(), recorded_meanwhile);
  EXPECT_EQ(engine.outbox().size(), 0u);
  EXPECT_EQ(engine.state().pending_count, 0u);
}

TEST(SyncExchangeUnlocked, APulledPageSupersedesOnlyEventsQueuedBeforeItsRequest) {
  SyncEngine engine = open_engine();
  std::mutex mutex;
  std::unique_lock<std::mutex> lock(mutex);
  OtherCallers seq(mutex);
  ReleasingTransport transport(seq, lock);
  ASSERT_TRUE(engine.record(event("A")).ok());
  ASSERT_TRUE(engine.record(event("B")).ok());
  SyncEvent newer = event("A");
  const Uuid newer_id = newer.id;
  seq.meanwhile = [&] { ASSERT_TRUE(engine.record(std::move(newer)).ok()); };
  seq.pulled.push_back(event("A"));
  auto pulled = engine.pull(transport);
  ASSERT_TRUE(pulled.ok()) << pulled.error().display();
  EXPECT_TRUE(lock.owns_lock());
  // The remote event replaced the local "A" that was queued when the page
  // was asked for; the "A" recorded while it was on the network came after
  // it and stays.
  ASSERT_EQ(engine.outbox().size(), 2u);
  EXPECT_EQ(engine.outbox().events()[0].entity_id, "B");
  EXPECT_EQ(engine.outbox().events()[1].id, newer_id);
  EXPECT_EQ(engine.state().pending_count, 2u);
  EXPECT_EQ(engine.buffered_count(), 1u);
}

TEST(SyncExchangeUnlocked, EveryExchangeLetsTheLockGoAndTakesItBackAlsoWhenItThrows) {
  SyncEngine engine = open_engine();
  std::mutex mutex;
  std::unique_lock<std::mutex> lock(mutex);
  OtherCallers seq(mutex);
  ReleasingTransport transport(seq, lock);
  int exchanges = 0;
  seq.meanwhile = [&] { ++exchanges; };
  EXPECT_TRUE(transport.health().ok());
  EXPECT_TRUE(engine.refresh_remote_head(transport).ok());
  EXPECT_TRUE(engine.full_sync(transport).ok());  // nothing queued: the pull alone
  EXPECT_EQ(exchanges, 3);
  EXPECT_TRUE(lock.owns_lock());
  ASSERT_TRUE(engine.record(event("1")).ok());
  seq.throw_in_push = true;
  EXPECT_THROW((void)engine.push(transport), std::runtime_error);
  EXPECT_TRUE(lock.owns_lock());
  EXPECT_EQ(engine.outbox().size(), 1u);
}

}  // namespace
}  // namespace kestrune::sync
