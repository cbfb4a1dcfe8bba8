// PrintStationRepository: paired print stations and their job queues, with
// its SQLite implementation. Every writer is one write unit. Stations are
// addressed by id alone: the engine does not authenticate the station
// calling next_job or complete_job, the host program does.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/result.hpp"
#include "engine/domains/print_stations/model.hpp"
#include "engine/storage/connection_pool.hpp"

namespace kestrune::print_stations {

class PrintStationRepository {
 public:
  virtual ~PrintStationRepository() = default;

  // A new active station and its token (stored only as its hash).
  virtual Result<PairStationResult, CommerceError> pair(PairStation input) const = 0;
  // Every station, revoked ones included, newest pairing first.
  virtual Result<std::vector<PrintStation>, CommerceError> list_stations() const = 0;
  virtual Result<std::optional<PrintStation>, CommerceError> get_station(const Uuid& id) const = 0;
  // revoked = 1 and updated_at; NotFound (nothing written) for an unknown id.
  virtual Result<PrintStation, CommerceError> revoke_station(const Uuid& id) const = 0;

  // A queued job; NotFound for an unknown station, Conflict "station is
  // revoked" for a revoked one.
  virtual Result<PrintJob, CommerceError> enqueue_job(const Uuid& station_id, EnqueuePrintJob input) const = 0;
  // Marks the station seen and hands out its oldest queued job as picked
  // up, or none; Conflict "station is revoked" (nothing written) for a
  // revoked station. An unknown station gets none.
  virtual Result<std::optional<PrintJob>, CommerceError> next_job(const Uuid& station_id) const = 0;
  // printed (success) or failed, whatever the job's status; NotFound for an
  // unknown job.
  virtual Result<PrintJob, CommerceError> complete_job(const Uuid& job_id, bool success) const = 0;
  // Newest first; 500 rows by default, at most 1000.
  virtual Result<std::vector<PrintJob>, CommerceError> list_jobs(const Uuid& station_id,
                                                                 PrintJobFilter filter) const = 0;
};

class SqlitePrintStationRepository final : public PrintStationRepository {
 public:
  explicit SqlitePrintStationRepository(storage::DbPool pool) : pool_(std::move(pool)) {}

  Result<PairStationResult, CommerceError> pair(PairStation input) const override;
  Result<std::vector<PrintStation>, CommerceError> list_stations() const override;
  Result<std::optional<PrintStation>, CommerceError> get_station(const Uuid& id) const override;
  Result<PrintStation, CommerceError> revoke_station(const Uuid& id) const override;
  Result<PrintJob, CommerceError> enqueue_job(const Uuid& station_id, EnqueuePrintJob input) const override;
  Result<std::optional<PrintJob>, CommerceError> next_job(const Uuid& station_id) const override;
  Result<PrintJob, CommerceError> complete_job(const Uuid& job_id, bool success) const override;
  Result<std::vector<PrintJob>, CommerceError> list_jobs(const Uuid& station_id,
                                                         PrintJobFilter filter) const override;

 private:
  storage::DbPool pool_;
};

}  // namespace kestrune::print_stations
