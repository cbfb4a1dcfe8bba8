-- 057_loyalty_tiers
-- Tier lists of loyalty programs, as JSON text. Programs created before
-- this script keep NULL (no tiers).
--
-- Columns added: loyalty_programs.tiers TEXT

ALTER TABLE loyalty_programs ADD COLUMN tiers TEXT;
