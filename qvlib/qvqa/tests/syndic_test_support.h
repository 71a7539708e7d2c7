// A concept extractor that only tokenizes (words and digits), for building synonym
// dictionaries in tests. Header only: the test programs compile *_test.cpp files alone.
#pragma once

#include "qvtcat/concepts/concepts.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace syndic_test {

// One use held by the caller (rm_concepts with its owner); without_tokenizer gives the
// extractor a dictionary cannot be built over.
inline concepts *word_extractor(bool with_tokenizer = true)
{
    concepts *c = init_concepts();
    if (c == nullptr)
        return nullptr;
    c->ref_count = 1;
    c->tx = init_tx_data();
    if (c->tx == nullptr)
        return c;
    c->tx->ref_count = 1;
    if (with_tokenizer)
        set_tkzo_tx_data(c->tx, charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]")));
    return c;
}

}  // namespace syndic_test
