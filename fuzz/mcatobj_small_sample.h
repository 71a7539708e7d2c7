// The categoriser sample with every part, sized for seeds: the full code-point punctuation
// table left out and the large default case mapping replaced by a small one.
#pragma once

#include "fuzz_support.h"
#include "qvtcat/tests/mcatobj_sample.h"
#include "qvuni/case_mapping.h"

namespace qv_fuzz {

// Its thesaurus is built in dir (mcatobj_sample::remove_thesaurus_dir clears it).
inline mcatobj *small_full_mcatobj(const char *dir)
{
    mcatobj *full = mcatobj_sample::make_full(dir != nullptr ? dir : "");
    rm_uni_punc_mapping(full->punctuation_mapping, 0);
    full->punctuation_mapping = nullptr;
    rm_case_mapping(full->case_mapping, 0);
    full->case_mapping = small_case_mapping();
    if (full->case_mapping != nullptr)
        full->case_mapping->count++;
    return full;
}

}  // namespace qv_fuzz
