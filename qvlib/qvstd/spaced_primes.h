// Bucket counts of every chained hash table: 38 primes, each about 1.5 times the previous
// one from the fifth on.
#pragma once

#include <cstdint>

constexpr uint32_t QV_SPACED_PRIMES_COUNT = 38;

// The first prime of the table greater than n; the last (76916461) when none is.
uint32_t qv_spaced_primes_closest(uint32_t n);
