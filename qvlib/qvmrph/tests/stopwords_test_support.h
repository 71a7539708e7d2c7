// The lower-casing normaliser the stop-word tests, thread tests and fuzz targets share.
#pragma once

#include <cstdint>

#include "qvfs/core/fso.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"

namespace stopwords_test {

// One state, final: every ASCII letter and '\'' go to their lower-case form; nothing else is
// accepted. Only its creation reference: a list given it owns it.
inline fso *lower_casing_normalizer()
{
    tr_l143 *tr = init_tr_l143(2);
    add_state_tr_l143(tr);
    for (uint32_t c = 0; c < 128; c++) {
        if (c >= 'A' && c <= 'Z')
            add_tr_trl143_ordered(tr, 0, c, c - 'A' + 'a', 0);
        else if ((c >= 'a' && c <= 'z') || c == '\'')
            add_tr_trl143_ordered(tr, 0, c, c, 0);
    }
    set_type_tr_l143(tr, 0, 5);
    return tr_l143_to_fsobject(tr);
}

}  // namespace stopwords_test
