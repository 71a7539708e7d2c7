// Fixtures of the query spelling tests: a thread speller over the English speller data, a
// word tokenizer, and query spellers that key it as "en" (with or without a special speller),
// as records and as the files a -speller_config text configuration names.
#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "qvstd/shared_uses.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/tests/query_speller_test_support.h"
#include "zedaziz/tests/speller_test_support.h"
#include "zedaziz/tests/speller_thread_support.h"

namespace qspell_test {

// A thread speller over the English speller data as a main-process speller; null after a
// failure.
inline thread_speller *english_thread_speller()
{
    speller *shared = speller_thread_test::english_main_process_speller();
    return shared != nullptr ? init_thread_speller(shared, nullptr) : nullptr;
}

// Words of letters and digits.
inline tokenizer_o *word_tokenizer()
{
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z0-9]"));
    EXPECT_NE(tk, nullptr);
    return tk;
}

// A query speller whose multi-language speller keys en as "en"; with special, one special
// speller (en too) triggered by "find0" as first word for queries of at most 3 tokens.
inline query_speller *english_query_speller(thread_speller *en, bool special)
{
    query_speller *qs = qs_test::assembled(special ? 1 : 0, true, nullptr);
    if (qs == nullptr || en == nullptr)
        return qs;
    rm_tokenizer_o(qs->tokenizer, qs->tokenizer->owner);
    qs->tokenizer = word_tokenizer();
    take_shared_use(qs->tokenizer->count);
    if (special) {
        rm_thread_speller(qs->special[0], qs->special[0]->owner);
        qs->special[0] = en;
        take_shared_use(en->count);
        qs->max_query_words[0] = 3;
    }
    EXPECT_EQ(add_key_speller_query_speller(qs, "en", en), 1);
    return qs;
}

// The files of a -speller_config text configuration in dir: the binary speller without
// keys, the English thread speller, and the configuration keying it as "en". Its path.
inline std::string write_english_configuration(const qv_test::ScratchDir &dir)
{
    thread_speller *en = english_thread_speller();
    if (en == nullptr)
        return "";
    FILE *f = fopen(dir.at("en.ts").c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
        EXPECT_EQ(fwrite(qv_test::le32(1).data(), 1, 4, f), 4u);
        EXPECT_EQ(fwrite(qv_test::le32(THREAD_SPELLER_TYPE).data(), 1, 4, f), 4u);
        EXPECT_EQ(write_thread_speller(f, en), 1);
        fclose(f);
    }
    rm_thread_speller(en, en->owner);
    query_speller *qs = qs_test::assembled(0, true, nullptr);
    rm_tokenizer_o(qs->tokenizer, qs->tokenizer->owner);
    qs->tokenizer = word_tokenizer();
    take_shared_use(qs->tokenizer->count);
    qs_test::write_query_speller_file(dir, "query.qs", qs);
    rm_query_speller(qs, qs->owner);
    return dir.write("speller.cfg", "BINDATA=query.qs\nen: en.ts\n");
}

}   // namespace qspell_test
