// matcher_o_wtagger: the word tagger as a readable matcher kind (code 430238): its row reads
// the tagger that follows the code and wraps it with wtagger_to_matcher_o.
#pragma once

#include <cstdio>

#include "qvtcat/matcher_o_2/matcher_o_2.h"

// A new matcher over the tagger read from file; null after read_wtagger's error or when
// memory ran out (the tagger released then).
matcher_o *read_matcher_o_wtagger(FILE *file);

extern const matcher_o_kind wtagger_matcher_o_kind;
