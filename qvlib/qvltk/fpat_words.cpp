// Word-dictionary lookups; until they are built a lookup finds nothing, which word matching
// reports as no occurrence.
#include "qvltk/fpat_words.h"

uint32_t match_s_word_string_fpat_internal(dl_tab *, dl_tab *, d_string *, dl_tab *, const char *, int32_t, fpat *,
                                           fpat_engine *, uint32_t so_far)
{
    return so_far;
}
