// Menu entries of the crypto stack.
#pragma once

namespace crypto {

void crypto_layer();       // [E] SHA-256 / HMAC / HKDF / PhiCSPRNG
void full_crypto_stack();  // [F] AES-256-GCM + X25519 + Noise_XX

}  // namespace crypto
