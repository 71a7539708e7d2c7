// Fixtures of the query speller image tests: the English query speller with the sections an
// image may hold (special speller, default context, a dictionary speller),
// and the answers a query speller gives a few queries under its thread and dictionary keys.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/shared_uses.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/query_speller/query_spell.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/query_speller/query_speller_result.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/tests/query_spell_support.h"

namespace qs_image_test {

inline const std::vector<const char *> &queries()
{
    static const std::vector<const char *> all = {"activ anglr acid", "find0 activ", "aCID", "active angler",
                                                  "j.r. anglr", "hte quick brwn fox", ""};
    return all;
}

// Damaged copies of a file image, as qv_test::for_each_damaged_image makes them but only at
// some places: every cut and every word of the first head bytes (the record and the arrays
// after it), then about samples cuts and words spread over the rest. Each copy lies alone
// on the heap, exactly its bytes long.
template <class Use> void for_some_damaged_images(const std::string &image, uint64_t head, uint64_t samples, Use use)
{
    const uint64_t size = image.size();
    const uint64_t step = size > head && samples > 0 ? amem_size((size - head) / samples + 1) : 8;
    auto next = [&](uint64_t at) { return at < head ? at + 8 : at + step; };
    for (uint64_t cut = 0; cut < size; cut = next(cut)) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        std::vector<uint64_t> copy(cut / 8);
        if (cut != 0)
            memcpy(copy.data(), image.data(), cut);
        const image_extent extent = qv_test::extent_between(nullptr, copy.data(), cut);
        use(static_cast<const void *>(copy.data()), extent, true);
    }
    for (uint64_t at = 0; at + 8 <= size; at = next(at))
        for (uint64_t flip : {~uint64_t{0}, uint64_t{1} << 40, uint64_t{8}, uint64_t{1}, uint64_t{0}}) {
            std::vector<uint64_t> copy(size / 8);
            memcpy(copy.data(), image.data(), size);
            if (flip == 0 && (flip = copy[at / 8]) == 0)   // 0 stands for zeroing the word
                continue;
            SCOPED_TRACE("word at " + std::to_string(at) + " flipped by " + std::to_string(flip));
            copy[at / 8] ^= flip;
            const image_extent extent = qv_test::extent_between(nullptr, copy.data(), size);
            use(static_cast<const void *>(copy.data()), extent, false);
        }
}

// What one query gives under the context's key: each incorrect word's start and first
// suggestion (" start>word"), then " = " and the query rebuilt with the top suggestions.
inline std::string spelled(const char *q, const query_speller *qs, query_speller_context *c, query_speller_engine *e,
                           query_speller_result *r, d_string *s)
{
    std::string line;
    const uint32_t n = spell_query_query_speller(r, q, qs, c, e);
    for (uint32_t w = 0; w < n; w++) {
        nth_suggestion_query_speller_result(s, w, 0, r);
        line += " " + std::to_string(get_char_start_query_speller_result(w, r)) + ">" + get_buff_d_string(s);
    }
    clear_d_string(s);
    apply_top_suggestions_query_speller(s, q, qs, c, e, 0);
    return line + " = " + get_buff_d_string(s);
}

// Every query under the key "en" (the multi-language speller's) and "fr" (a dictionary
// speller, when there is one): the incorrect words with their first suggestion and the
// query rebuilt with the top suggestions.
inline std::vector<std::string> answers(const query_speller *qs, int rounds = 1)
{
    std::vector<std::string> out;
    query_speller_context *c = create_default_context_query_speller(qs);
    query_speller_engine *e = init_query_speller_engine(qs);
    query_speller_result *r = init_query_speller_result();
    d_string *s = init_d_string(20);
    if (c != nullptr && e != nullptr && r != nullptr && s != nullptr)
        for (int round = 0; round < rounds; round++)
            for (const char *key : {"en", "fr"})
                for (const char *q : queries()) {
                    std::string line = std::string(key) + ": " + q + " ->";
                    if (set_active_key_query_speller_context(c, key, qs) == 0)
                        line += " (no key)";
                    out.push_back(line + spelled(q, qs, c, e, r, s));
                }
    free_d_string(s);
    rm_query_speller_result(r, 0);
    rm_query_speller_engine(e, qs, e != nullptr ? e->owner : 0);
    rm_query_speller_context(c, c != nullptr ? c->owner : 0);
    return out;
}

// The English query speller (special speller triggered by "find0", "en" keyed in the
// multi-language speller); with full, also a default context and a dictionary speller over
// the same thread speller under "fr".
inline query_speller *english_query_speller(const qv_test::ScratchDir &dir, bool full)
{
    thread_speller *en = qspell_test::english_thread_speller();
    EXPECT_NE(en, nullptr);
    if (en == nullptr)
        return nullptr;
    take_shared_use(en->count);
    query_speller *qs = qspell_test::english_query_speller(en, true);
    if (qs != nullptr && full) {
        const std::string config = dir.write("context.cfg", "BLOCKING_CHAR:#\nLANGUAGES:en,fr\n"
                                                            "MIN_WORD_LENGTH_SPELLING:2\n");
        query_speller_context *c = load_from_config_file_query_speller_context(config.c_str());
        EXPECT_NE(c, nullptr);
        if (c != nullptr) {
            take_shared_use(c->count);
            qs->default_context = c;
        }
        rspeller *rs = init_rspeller();
        rs->ts = en;
        take_shared_use(en->count);
        EXPECT_EQ(add_key_rspeller_query_speller(qs, "fr", rs), 1);
    }
    rm_thread_speller(en, en->owner);
    return qs;
}

}   // namespace qs_image_test
