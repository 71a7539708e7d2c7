// Germanic dictionaries for the compound analysis, stemming and lookup-result tests: a marked
// word list made into the determinised loop automaton and wrapped with its codes, plus the
// optional tables (string classifiers, a split table) and readers of NUL-separated lists.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "germanic_fixture.h"
#include "mdic_test_support.h"
#include "qvcl/classifier.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvmrph/mdic/mdic_germanic_loops.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/d_string.h"

namespace germanic_test {

// Codes: 1 "0:N" (haus...), 2 "0:N.M" (tor), 3 "0:N.F" (fahrt), 4 two analyses (bank),
// 5 "2e:V.INF", 6 empty (no analysis), 7 "2:N.PL", 8 "1e" (no tags).
inline const std::vector<std::string> kCodes = {"0:N",      "0:N.M", "0:N.F",  "0:N.F,0:N.M",
                                                "2e:V.INF", "",      "2:N.PL", "1e"};

// "word,N" gives code N + 1.
inline const std::vector<std::string> kWords = {
    "haus,0",   "haus#,0",     "!haus,0",   "tor,1",     "!tor,1",    "!tor#,1",    "bahn,0",
    "bahn#,0",  "!bahn,0",     "hof,0",     "!hof,0",    "bahnhof,0", "auto,0",     "auto#,0",
    "!bank,3",  "bank,3",      "laufen,4",  "!laufen,4", "qqq#,0",    "!zzz,5",     "!banken,6",
    "fahrt,2",  "!fahrt,2",    "schiff,0",  "schiff#,0", "schiff#f,0", "!schiff,0", "kinder#,0",
    "banken,6", "ohne,7",      "bahnhofstrasse,0",
};

// The words' automaton as the compound search walks it: the simplified loops, or with
// elision the "@" loops, determinised.
inline fso *loop_automaton(const std::vector<std::string> &words, bool elision)
{
    if (!elision)
        return germanic_fixture::search_automaton_of(words);
    germanic_fixture::fso_holder source(germanic_fixture::source_of(words));
    if (source.get() == nullptr)
        return nullptr;
    germanic_fixture::fso_holder loops(make_german_loops_fso(source.get()));
    if (loops.get() == nullptr)
        return nullptr;
    return det_fsobject(nullptr, loops.get(), 1);
}

// A germanic dictionary over the words and codes; null when a step failed.
inline mdic *make_germanic_mdic(const std::vector<std::string> &words = kWords,
                                const std::vector<std::string> &codes = kCodes, bool elision = false)
{
    fso *f = loop_automaton(words, elision);
    if (f == nullptr)
        return nullptr;
    FILE *code_stream = qv_test::stream_of(mdic_test::code_file(codes));
    mdic *md = mk_mdic_from_fso(f, code_stream, nullptr);
    fclose(code_stream);
    if (md == nullptr) {
        rm_fsobject(f);
        return nullptr;
    }
    md->germanic = 1;
    return md;
}

// A string classifier of "key,info" lines.
inline classifier *make_table(const qv_test::ScratchDir &dir, const std::string &name, const std::string &lines)
{
    classifier *cl = build_classifier_with_strings(dir.write(name, lines).c_str(), '/', ',', 0);
    EXPECT_NE(cl, nullptr) << name;
    return cl;
}

// A split table: each "word,v" gives word the value v.
inline at_dir_13 *make_split_table(const std::vector<std::pair<std::string, uint32_t>> &values)
{
    std::vector<std::pair<std::string, uint32_t>> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    std::string list;
    for (const auto &[word, v] : sorted)
        list += word + "," + std::to_string(v - 1) + "\n";   // a line's type is its number + 1
    FILE *in = qv_test::stream_of(list);
    at_l13 *a = lst_atl13(in, 1, ',', static_cast<uint32_t>(sorted.size() + 1));
    fclose(in);
    at_dir_13 *table = at_l13_to_at_dir_13(a, nullptr, 1);
    rm_at_l13(a, 0);
    return table;
}

// The first n NUL-terminated pieces of a list (fewer when it ends first).
inline std::vector<std::string> pieces(const d_string *list, uint32_t n)
{
    std::vector<std::string> out;
    const char *p = get_buff_d_string(list);
    const char *end = p + last_c_d_string(list);
    while (out.size() < n && p < end) {
        out.emplace_back(p);
        p += out.back().size() + 1;
    }
    return out;
}

struct engine_holder {
    mrph_engine *e = init_mrph_engine();
    ~engine_holder() { rm_mrph_engine(e, 0); }
    engine_holder() = default;
    engine_holder(const engine_holder &) = delete;
    engine_holder &operator=(const engine_holder &) = delete;
};

struct ds_holder {
    d_string *s = init_d_string(100);
    ~ds_holder() { free_d_string(s); }
    ds_holder() = default;
    ds_holder(const ds_holder &) = delete;
    ds_holder &operator=(const ds_holder &) = delete;
};

}  // namespace germanic_test
