// crc32_http: the standard CRC-32 (ISO 3309 / ITU-T V.42, as zlib and gzip compute it) of a
// byte buffer, for the HTTP library's damage checks. Each call starts afresh: there is no
// running form. Any thread.
#pragma once

#include <cstdint>

// The 256 remainders of the reflected polynomial 0xEDB88320, one per byte value.
extern const uint32_t crctable_http[256];

// The CRC-32 of length bytes (0 for length 0; bytes may then be null).
uint32_t crc32_http(const void *bytes, uint32_t length);
