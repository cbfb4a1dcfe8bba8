-- 085_feedback_and_log_pages
-- Indexes for the feedback pages of a tag, a client or a registry, and for
-- the activity log's pages of one filter in the order of the whole log.
--
-- erc8004.read_all_feedback without include_revoked asks for feedback not
-- revoked ("is_revoked = 0", added to every such page) beside the filter it
-- is given. The filter's index and the index of the flag each answered one
-- equality in the page's order, and the planner took the flag's: a page of
-- one tag, one client or one registry walked the active feedback of every
-- agent and tested the filter on each (50,017 of SQLite's steps beside
-- 10,000 rows for a page that matched none). Here every page index of the
-- feedback is split in two by the flag: one holds only the active rows, and
-- the page not revoked reads it alone, in its order, stopping at its limit;
-- the other holds only the revoked rows. A page with include_revoked reads
-- the two, each in the page's order, and merges them (a UNION ALL of the
-- active and the revoked rows, ordered by the time, which SQLite merges from
-- the two indexes and stops at the limit). Their WHEREs are the statements'
-- own terms, as SQLite uses a partial index only for a query whose terms
-- hold the index's; a tag's indexes hold only the rows that have that tag.
--
-- activity_logs.list with no filter walks the time index of 047, which
-- holds the time ascending, from its end: entries of one instant come
-- newest first (the last written first). The indexes of its filters held
-- the time descending and were walked from their start, so under a filter
-- the same entries came oldest first. Each is made again here with the time
-- ascending: walked from its end, as the whole log's is, it gives entries
-- of one instant in the same order under every filter.
--
-- lots.get_expiring_lots asks for the active lots whose expiry falls in a
-- range: the planner took the index of the status and tested the date on
-- every active lot. The status's index is made again with the expiry after
-- it, which serves every read of the status as well and gives the range of
-- the active lots' expiries in the list's order.
--
-- Only indexes change: no row changes, a file made before the script reads
-- the same afterwards, and every call answers the same rows (rows of one
-- instant have no fixed order among them: see the README's costs section;
-- a feedback page with include_revoked gives, of rows of one instant, the
-- active ones first). A build made before the script opens a file that has
-- it as it opens any file of a later build: it checks its own scripts only,
-- and SQLite keeps these indexes in step with its writes; its pages of the
-- feedback with include_revoked, finding no whole index of their filter,
-- read the filter's rows from the active and the revoked indexes and sort
-- them.
--
-- What each costs a write: a new feedback adds one entry to each active
-- index, save a tag's when it has no such tag, and none to the revoked
-- ones: four entries to six, where the nine indexes dropped below each took
-- one (0.85 to 0.89 times the time it took before, at 300,000 rows; in
-- SQLite's steps 1.08 to 1.17 times, as each partial index costs a few
-- steps to test its WHERE, even for a row it does not hold). A revocation
-- moves the feedback's entries from the active indexes to the revoked
-- ones, four to six where it moved two (a feedback given and revoked: 1.07
-- times the time). idx_agent_feedback_agent, of the registry and the
-- agent, is dropped too: the unique key of the registry, the agent, the
-- client and the number leads with both and serves each of its reads. An
-- activity entry keeps as many entries as before, of the same width; a lot
-- one entry, as before, a little wider (its expiry), which an update of its
-- status or expiry rewrites.
--
-- Tables: none
-- Indexes dropped (15): idx_lots_status, idx_agent_feedback_agent,
--   idx_agent_feedback_page, idx_agent_feedback_agent_registry_page,
--   idx_agent_feedback_tag1_page, idx_agent_feedback_tag2_page,
--   idx_agent_feedback_is_revoked_page, idx_agent_feedback_client_address_page,
--   idx_agent_feedback_agent_id_page, idx_agent_feedback_agent_active_page,
--   idx_activity_logs_subject_type_page, idx_activity_logs_action_page,
--   idx_activity_logs_subject_page, idx_activity_logs_subject_id_page,
--   idx_activity_logs_actor_kind_page
-- Indexes for first pages (18)
--   idx_lots_status_expiration                         lots
--   idx_agent_feedback_active_page                     agent_feedback
--   idx_agent_feedback_active_agent_registry_page      agent_feedback
--   idx_agent_feedback_active_agent_id_page            agent_feedback
--   idx_agent_feedback_active_client_address_page      agent_feedback
--   idx_agent_feedback_active_tag1_page                agent_feedback
--   idx_agent_feedback_active_tag2_page                agent_feedback
--   idx_agent_feedback_revoked_page                    agent_feedback
--   idx_agent_feedback_revoked_agent_registry_page     agent_feedback
--   idx_agent_feedback_revoked_agent_id_page           agent_feedback
--   idx_agent_feedback_revoked_client_address_page     agent_feedback
--   idx_agent_feedback_revoked_tag1_page               agent_feedback
--   idx_agent_feedback_revoked_tag2_page               agent_feedback
--   idx_activity_logs_subject_type_ascending_page      activity_logs
--   idx_activity_logs_action_ascending_page            activity_logs
--   idx_activity_logs_subject_ascending_page           activity_logs
--   idx_activity_logs_subject_id_ascending_page        activity_logs
--   idx_activity_logs_actor_kind_ascending_page        activity_logs

-- lots.get_expiring_lots (and the engine's expired lots): the active lots by expiry;
-- every read of the status alone reads it as it read the status's index.
CREATE INDEX IF NOT EXISTS idx_lots_status_expiration ON lots(status, expiration_date);
DROP INDEX IF EXISTS idx_lots_status;

-- erc8004.read_all_feedback: the feedback not revoked, newest first, of the
-- whole registry and of each filter.
CREATE INDEX IF NOT EXISTS idx_agent_feedback_active_page ON agent_feedback(created_at DESC) WHERE is_revoked = 0;
CREATE INDEX IF NOT EXISTS idx_agent_feedback_active_agent_registry_page
    ON agent_feedback(agent_registry, created_at DESC) WHERE is_revoked = 0;
CREATE INDEX IF NOT EXISTS idx_agent_feedback_active_agent_id_page
    ON agent_feedback(agent_id, created_at DESC) WHERE is_revoked = 0;
CREATE INDEX IF NOT EXISTS idx_agent_feedback_active_client_address_page
    ON agent_feedback(client_address, created_at DESC) WHERE is_revoked = 0;
CREATE INDEX IF NOT EXISTS idx_agent_feedback_active_tag1_page
    ON agent_feedback(tag1, created_at DESC) WHERE tag1 IS NOT NULL AND is_revoked = 0;
CREATE INDEX IF NOT EXISTS idx_agent_feedback_active_tag2_page
    ON agent_feedback(tag2, created_at DESC) WHERE tag2 IS NOT NULL AND is_revoked = 0;

-- ... and the revoked feedback, which a page with include_revoked merges
-- with the active.
CREATE INDEX IF NOT EXISTS idx_agent_feedback_revoked_page ON agent_feedback(created_at DESC) WHERE is_revoked <> 0;
CREATE INDEX IF NOT EXISTS idx_agent_feedback_revoked_agent_registry_page
    ON agent_feedback(agent_registry, created_at DESC) WHERE is_revoked <> 0;
CREATE INDEX IF NOT EXISTS idx_agent_feedback_revoked_agent_id_page
    ON agent_feedback(agent_id, created_at DESC) WHERE is_revoked <> 0;
CREATE INDEX IF NOT EXISTS idx_agent_feedback_revoked_client_address_page
    ON agent_feedback(client_address, created_at DESC) WHERE is_revoked <> 0;
CREATE INDEX IF NOT EXISTS idx_agent_feedback_revoked_tag1_page
    ON agent_feedback(tag1, created_at DESC) WHERE tag1 IS NOT NULL AND is_revoked <> 0;
CREATE INDEX IF NOT EXISTS idx_agent_feedback_revoked_tag2_page
    ON agent_feedback(tag2, created_at DESC) WHERE tag2 IS NOT NULL AND is_revoked <> 0;

-- The indexes the two halves replace: of the whole feedback (each page
-- reads the active half, or both), and of the registry and the agent (the
-- unique key of the feedback leads with both).
DROP INDEX IF EXISTS idx_agent_feedback_agent;
DROP INDEX IF EXISTS idx_agent_feedback_page;
DROP INDEX IF EXISTS idx_agent_feedback_agent_registry_page;
DROP INDEX IF EXISTS idx_agent_feedback_tag1_page;
DROP INDEX IF EXISTS idx_agent_feedback_tag2_page;
DROP INDEX IF EXISTS idx_agent_feedback_is_revoked_page;
DROP INDEX IF EXISTS idx_agent_feedback_client_address_page;
DROP INDEX IF EXISTS idx_agent_feedback_agent_id_page;
DROP INDEX IF EXISTS idx_agent_feedback_agent_active_page;

-- activity_logs.list by each filter, and history_for_subject: the time
-- ascending, walked from its end as the whole log's index is.
DROP INDEX IF EXISTS idx_activity_logs_subject_type_page;
DROP INDEX IF EXISTS idx_activity_logs_action_page;
DROP INDEX IF EXISTS idx_activity_logs_subject_page;
DROP INDEX IF EXISTS idx_activity_logs_subject_id_page;
DROP INDEX IF EXISTS idx_activity_logs_actor_kind_page;
CREATE INDEX IF NOT EXISTS idx_activity_logs_subject_type_ascending_page ON activity_logs(subject_type, created_at);
CREATE INDEX IF NOT EXISTS idx_activity_logs_action_ascending_page ON activity_logs(action, created_at);
CREATE INDEX IF NOT EXISTS idx_activity_logs_subject_ascending_page
    ON activity_logs(subject_type, subject_id, created_at);
CREATE INDEX IF NOT EXISTS idx_activity_logs_subject_id_ascending_page ON activity_logs(subject_id, created_at);
CREATE INDEX IF NOT EXISTS idx_activity_logs_actor_kind_ascending_page ON activity_logs(actor_kind, created_at);
