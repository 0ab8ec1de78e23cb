#!/usr/bin/env python3
"""Expected values of Csprng.FirstBlocksOfKnownInputs, from the generator's
definition with Python's own HMAC-SHA-256 (no code of the program's):

  salt   = big-endian 8 bytes of (jitter XOR the first eight system bytes read
           little-endian), then system bytes 8..31
  PRK    = HMAC-SHA-256(salt, the slot image: 8 bytes per live slot, LE)
  T(1)   = HMAC(PRK, info || 0x01), T(k) = HMAC(PRK, T(k-1) || info || k)

Inputs: jitter 0x0102030405060708; system bytes ff 01 02 ... 1f; 4096 slots,
slot i = i / 4096. Prints the PRK and the first 64 stream bytes in hex."""
import hashlib
import hmac
import struct

jitter = 0x0102030405060708
system = bytes([0xFF] + list(range(1, 32)))
image = b"".join(struct.pack("<d", i / 4096) for i in range(4096))
info = b"phi-native-csprng-v1"

v = jitter ^ int.from_bytes(system[:8], "little")
salt = v.to_bytes(8, "big") + system[8:]
prk = hmac.new(salt, image, hashlib.sha256).digest()
t1 = hmac.new(prk, info + b"\x01", hashlib.sha256).digest()
t2 = hmac.new(prk, t1 + info + b"\x02", hashlib.sha256).digest()
print("prk   ", prk.hex())
print("stream", (t1 + t2).hex())
