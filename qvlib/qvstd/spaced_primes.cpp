// The prime table behind every chained hash table's bucket count.
#include "qvstd/spaced_primes.h"

#include <algorithm>
#include <array>

// Ascending; from 109 on each is about 1.5 times the previous one.
static constexpr std::array<uint32_t, QV_SPACED_PRIMES_COUNT> spaced_primes = {
    11,       19,       37,       73,       109,      163,      251,      367,
    557,      823,      1237,     1861,     2777,     4177,     6247,     9371,
    14057,    21089,    31627,    47431,    71143,    106721,   160073,   240101,
    360163,   540217,   810343,   1215497,  1823231,  2734867,  4102283,  6153409,
    9230113,  13845163, 20830529, 32451169, 49978001, 76916461,
};

static_assert(std::is_sorted(spaced_primes.begin(), spaced_primes.end()));

uint32_t qv_spaced_primes_closest(uint32_t n)
{
    auto next = std::upper_bound(spaced_primes.begin(), spaced_primes.end(), n);
    return next != spaced_primes.end() ? *next : spaced_primes.back();
}
