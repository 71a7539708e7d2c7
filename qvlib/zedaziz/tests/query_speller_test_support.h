// Fixtures of the query speller tests: the parts of a query speller (a tiny thread speller,
// a trigger automaton, a byte tokenizer, case semantics, a one-language multi speller) as
// records and as files in a scratch folder, and a query speller assembled from them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/language_id/language_id.h"
#include "qvltk/tests/language_id_words.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/shared_uses.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/tests/speller_kinds_support.h"
#include "zedaziz/tests/speller_test_support.h"

namespace qs_test {

constexpr int32_t kEnglish = 2;   // language number of "en"
constexpr int32_t kFrench = 3;    // language number of "fr"

inline thread_speller *tiny_thread_speller()
{
    speller *sp = speller_test::make_tiny_speller(true);
    thread_speller *ts = sp != nullptr ? init_thread_speller(sp, nullptr) : nullptr;
    EXPECT_NE(ts, nullptr);
    return ts;
}

inline std::string stored_thread_speller(const thread_speller *ts)
{
    return qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_thread_speller(s, ts), 1); });
}

// A thread speller file as load_thread_speller reads it.
inline std::string write_thread_speller_file(const qv_test::ScratchDir &dir, const std::string &name)
{
    thread_speller *ts = tiny_thread_speller();
    const std::string bytes = qv_test::le32(1) + qv_test::le32(THREAD_SPELLER_TYPE) + stored_thread_speller(ts);
    rm_thread_speller(ts, 0);
    return dir.write(name, bytes);
}

inline fso *trigger(const lid_words::Words &words) { return lid_words::words_fso(words); }

inline tokenizer_o *byte_tokenizer()
{
    tokenizer_o *tk = init_tokenizer_o_bytetkzo();
    EXPECT_NE(tk, nullptr);
    return tk;
}

// A multi speller with one English position over a tiny thread speller.
inline multi_speller *one_language_multi_speller()
{
    language_id *lid = lid_words::build_identifier({{kEnglish, {"the", "cat", "and"}}});
    thread_speller *ts = tiny_thread_speller();
    tokenizer_o *tk = byte_tokenizer();
    const uint32_t lang = kEnglish;
    multi_speller *ms = build_multi_speller(1, lid, &ts, nullptr, &lang, tk);
    EXPECT_NE(ms, nullptr);
    return ms;
}

// A query speller of n special spellers (speller i triggered by "findi" as first word and,
// unless one_trigger, "nexti" as next word), the tokenizer, case semantics and a multi
// speller; with a default context when context is not null (the speller takes it).
inline query_speller *assembled(uint32_t n, bool one_trigger, query_speller_context *context)
{
    query_speller *qs = init_query_speller();
    EXPECT_NE(qs, nullptr);
    EXPECT_EQ(allocate_special_query_speller(qs, n + 1), 1);
    for (uint32_t i = 0; i < n; i++) {
        qs->special[i] = tiny_thread_speller();
        take_shared_use(qs->special[i]->count);
        qs->max_query_words[i] = 3 + i;
        qs->first_triggers[i] = trigger({"find" + std::to_string(i)});
        take_shared_use(qs->first_triggers[i]->count);
        if (!one_trigger) {
            qs->next_triggers[i] = trigger({"next" + std::to_string(i)});
            take_shared_use(qs->next_triggers[i]->count);
        }
        qs->nb_special = i + 1;
    }
    qs->max_words_trigger = 4;
    qs->ms = one_language_multi_speller();
    take_shared_use(qs->ms->count);
    qs->tokenizer = byte_tokenizer();
    take_shared_use(qs->tokenizer->count);
    qs->cs = init_case_semantic();
    take_shared_use(qs->cs->count);
    if (context != nullptr) {
        take_shared_use(context->count);
        qs->default_context = context;
    }
    return qs;
}

inline std::string stored_query_speller(const query_speller *qs)
{
    return qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_query_speller(s, qs), 1); });
}

inline query_speller *read_query_speller_from(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *s) { return read_query_speller(s); });
}

// A query speller file (header and body) in dir.
inline std::string write_query_speller_file(const qv_test::ScratchDir &dir, const std::string &name,
                                            const query_speller *qs)
{
    const std::string path = dir.at(name);
    EXPECT_EQ(save_query_speller(path.c_str(), qs), 1);
    return path;
}

// The component files of a configuration in dir: en.ts, first.fso, next.fso, byte.tkz,
// case.txt, multi.ms.
inline void write_component_files(const qv_test::ScratchDir &dir)
{
    write_thread_speller_file(dir, "en.ts");
    fso *first = trigger({"find"});
    fso *next = trigger({"next"});
    EXPECT_EQ(save_fso(dir.at("first.fso").c_str(), first), 1);
    EXPECT_EQ(save_fso(dir.at("next.fso").c_str(), next), 1);
    rm_fsobject(first);
    rm_fsobject(next);
    tokenizer_o *tk = byte_tokenizer();
    EXPECT_EQ(save_tokenizer_o(dir.at("byte.tkz").c_str(), tk), 1);
    rm_tokenizer_o(tk, tk->owner);
    case_semantic *cs = init_case_semantic();
    FILE *out = fopen(dir.at("case.txt").c_str(), "w");
    EXPECT_NE(out, nullptr);
    if (out != nullptr) {
        EXPECT_EQ(write_to_txt_file_case_semantic(out, cs), 1);
        fclose(out);
    }
    rm_case_semantic(cs, 0);
    multi_speller *ms = one_language_multi_speller();
    EXPECT_EQ(save_multi_speller(dir.at("multi.ms").c_str(), ms), 1);
    rm_multi_speller(ms, ms->owner);
}

// A dictionary speller file over a tiny thread speller, as a ".rs" line names it.
inline std::string write_rspeller_file(const qv_test::ScratchDir &dir, const std::string &name)
{
    rspeller *rs = init_rspeller();
    rs->ts = tiny_thread_speller();
    take_shared_use(rs->ts->count);
    const std::string path = dir.at(name);
    EXPECT_EQ(save_rspeller(path.c_str(), rs), 1);
    rm_rspeller(rs, rs->owner);
    return path;
}

}   // namespace qs_test
