-- 034_x402_nonce_integrity
-- Makes (payer_address, nonce) and non-NULL idempotency keys of x402 payment
-- intents unique. Rows written before this script may break either rule, so
-- they are repaired first (the earliest row, by created_at then id, of each
-- clashing group keeps its value):
--   1. empty idempotency keys become NULL;
--   2. every later row of a clashing (payer, nonce) pair gets a fresh nonce
--      above that payer's highest: max + 1, max + 2, ... in order of old
--      nonce, then id;
--   3. every later row sharing an idempotency key loses the key.
--
-- Indexes dropped: idx_x402_intents_nonce, idx_x402_intents_idempotency
-- Indexes created (2, unique):
--   ux_x402_intents_payer_nonce            x402_payment_intents(payer_address, nonce)
--   ux_x402_intents_idempotency_not_null   x402_payment_intents(idempotency_key)
--                                          WHERE idempotency_key IS NOT NULL
-- Scratch table (dropped before the end): temp.x402_nonce_repair

-- 1. Empty keys mean no key.
UPDATE x402_payment_intents
   SET idempotency_key = NULL
 WHERE idempotency_key = '';

-- 2. Renumber duplicate nonces. The new numbers are computed in full before
--    any row changes, so ranks never see half-updated data.
CREATE TEMP TABLE x402_nonce_repair AS
WITH ranked AS (
    SELECT id, payer_address, nonce,
           ROW_NUMBER() OVER (PARTITION BY payer_address, nonce
                              ORDER BY created_at, id) AS pair_rank
      FROM x402_payment_intents
),
duplicates AS (
    SELECT id, payer_address,
           ROW_NUMBER() OVER (PARTITION BY payer_address
                              ORDER BY nonce, id) AS step
      FROM ranked
     WHERE pair_rank > 1
),
highest AS (
    SELECT payer_address, MAX(nonce) AS max_nonce
      FROM x402_payment_intents
     GROUP BY payer_address
)
SELECT d.id AS id, COALESCE(h.max_nonce, -1) + d.step AS new_nonce
  FROM duplicates d
  LEFT JOIN highest h ON h.payer_address = d.payer_address;

UPDATE x402_payment_intents
   SET nonce = (SELECT r.new_nonce FROM temp.x402_nonce_repair r
                 WHERE r.id = x402_payment_intents.id)
 WHERE id IN (SELECT id FROM temp.x402_nonce_repair);

DROP TABLE temp.x402_nonce_repair;

-- 3. Later holders of a shared key lose it. The earliest holder never
--    changes, so the test below is stable while rows are updated.
UPDATE x402_payment_intents
   SET idempotency_key = NULL
 WHERE idempotency_key IS NOT NULL
   AND EXISTS (
        SELECT 1 FROM x402_payment_intents earlier
         WHERE earlier.idempotency_key = x402_payment_intents.idempotency_key
           AND (earlier.created_at < x402_payment_intents.created_at
                OR (earlier.created_at = x402_payment_intents.created_at
                    AND earlier.id < x402_payment_intents.id)));

-- 4. Replace the plain indexes with unique ones.
DROP INDEX IF EXISTS idx_x402_intents_nonce;
DROP INDEX IF EXISTS idx_x402_intents_idempotency;

CREATE UNIQUE INDEX IF NOT EXISTS ux_x402_intents_payer_nonce
    ON x402_payment_intents(payer_address, nonce);
CREATE UNIQUE INDEX IF NOT EXISTS ux_x402_intents_idempotency_not_null
    ON x402_payment_intents(idempotency_key)
    WHERE idempotency_key IS NOT NULL;
