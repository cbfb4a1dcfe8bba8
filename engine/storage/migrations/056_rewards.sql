-- 056_rewards
-- Reward catalogue of loyalty programs: what members can obtain for their
-- points. Records only; a reward may name a program that does not exist.
--
-- Tables: rewards
-- Indexes (3):
--   idx_rewards_program_id   rewards(program_id)
--   idx_rewards_reward_type  rewards(reward_type)
--   idx_rewards_is_active    rewards(is_active)

CREATE TABLE IF NOT EXISTS rewards (
    id TEXT PRIMARY KEY,
    program_id TEXT NOT NULL,
    name TEXT NOT NULL,
    description TEXT,
    points_cost INTEGER NOT NULL DEFAULT 0,
    reward_type TEXT NOT NULL DEFAULT 'discount',
    value TEXT,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_rewards_program_id ON rewards(program_id);
CREATE INDEX IF NOT EXISTS idx_rewards_reward_type ON rewards(reward_type);
CREATE INDEX IF NOT EXISTS idx_rewards_is_active ON rewards(is_active);
