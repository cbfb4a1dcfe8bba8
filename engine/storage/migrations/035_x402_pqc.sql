-- 035_x402_pqc
-- Post-quantum payer signatures on x402 payment intents: the signature
-- scheme and the ML-DSA-65 signature and public-key bundles (JSON objects).
-- No defaults: intents from before read as having no scheme and no bundles.
--
-- Columns added to x402_payment_intents: payer_signature_scheme,
--   payer_signature_bundle, payer_public_key_bundle (all TEXT)

ALTER TABLE x402_payment_intents ADD COLUMN payer_signature_scheme TEXT;
ALTER TABLE x402_payment_intents ADD COLUMN payer_signature_bundle TEXT;
ALTER TABLE x402_payment_intents ADD COLUMN payer_public_key_bundle TEXT;
