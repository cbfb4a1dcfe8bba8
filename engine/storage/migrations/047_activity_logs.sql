-- 047_activity_logs
-- Append-only activity log: who did what to which record.
--
-- Tables: activity_logs
-- Indexes (3):
--   idx_activity_logs_subject  activity_logs(subject_type, subject_id)
--   idx_activity_logs_action   activity_logs(action)
--   idx_activity_logs_created  activity_logs(created_at)

CREATE TABLE IF NOT EXISTS activity_logs (
    id TEXT PRIMARY KEY,
    subject_type TEXT NOT NULL,
    subject_id TEXT NOT NULL,
    action TEXT NOT NULL,
    summary TEXT NOT NULL,
    actor_kind TEXT NOT NULL DEFAULT 'system',
    actor TEXT,
    metadata TEXT NOT NULL DEFAULT 'null',
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_activity_logs_subject
    ON activity_logs(subject_type, subject_id);
CREATE INDEX IF NOT EXISTS idx_activity_logs_action ON activity_logs(action);
CREATE INDEX IF NOT EXISTS idx_activity_logs_created ON activity_logs(created_at);
