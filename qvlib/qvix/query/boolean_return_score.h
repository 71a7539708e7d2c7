// boolean_return_score: the score of one Boolean term in a Boolean return, by the measure
// a request's BLNSORT value names for its prefix: raw count, count against document
// frequency (plain, square root, logarithm) or a saturating count. Terms found in at most
// one document are scored as the rarest terms, never through a division by zero.
#pragma once

#include <cstdint>

// What the measures read of one term.
struct boolean_term_counts {
    uint32_t count;            // c: the term's occurrences among the accumulated documents
    uint32_t scaled_count;     // x: the count scaled by hits per accumulated document
    uint32_t estimated_hits;   // h
    float fbal;                // the prefix's BLNFBAL value (squared by the measures)
    uint32_t df;               // documents holding the term's standard form
    uint32_t nb_docs;          // N: documents of the index
};

// The score by measure blnsort, truncated (clamped to 0 .. 4294967295; a NaN gives 0):
// 0 or above 5: c; 1: N × c / df (single precision); 2: N × c / √df; 3: N × c / ln df
// (double precision); 4: ((b + 1) x / (h + b df)) × N and 5: the same × 100000000 (single
// precision), b being fbal². A df of 0 counts as 1 in measures 1 and 2, and a df of 0 or 1
// as 2 in measure 3, whose logarithm would otherwise be 0 or negative; measures 4 and 5
// give 0 when h + b df is 0.
uint32_t boolean_term_score(int32_t blnsort, const boolean_term_counts &counts);
