// Small word dictionaries for the record, image and thread tests: a hand-made compiled
// dictionary of two codes, a word automaton and its dictionary, a character-class tokenizer.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/tests/mdic_test_support.h"
#include "qvmrph/tests/wdic_fixture.h"
#include "qvmrph/wdic/wdic.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace wdic_test {

// The dictionary of "cat" (code 1) and "walks" (code 2), its automaton's values the codes.
inline mdic *make_dictionary()
{
    return mdic_test::make_mdic({{"cat", 1}, {"walks", 2}}, mdic_test::code_file({"0:N", "1:V"}));
}

inline tokenizer_o *make_tokenizer()
{
    return charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
}

// A word dictionary with all parts, or without tokenizer and dictionary. Registers the
// kinds first (before any thread of the test starts).
inline wdic *make_wdic(bool full = true, bool with_alph = true)
{
    EXPECT_EQ(register_qvcl_kinds(), 1);
    mdic *dictionary = make_dictionary();
    fso *words = dictionary->words;
    wdic *w = make_wdic_from_fso(words, make_mrph_dic(with_alph), full ? make_tokenizer() : nullptr,
                                 full ? dictionary : nullptr);
    if (!full)
        rm_mdic(dictionary, 0);   // the record keeps its own use of the automaton
    return w;
}

inline std::string display_of(const wdic *w)
{
    return qv_test::bytes_written_by([&](FILE *f) {
        display_wdic(f, w);
        return true;
    });
}

inline std::string stored(const wdic *w)
{
    return qv_test::bytes_written_by([&](FILE *f) { return write_wdic(f, w) == 1; });
}

}  // namespace wdic_test
