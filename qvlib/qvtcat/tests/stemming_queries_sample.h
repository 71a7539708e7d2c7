// A small English query stemmer for the tests, the fuzz target and the bench: a dictionary
// of a few nouns and verbs, the letters-and-digits tokenizer and, when asked, two known
// phrases with their replacement texts.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/tests/mdic_word_codes.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtcat/stemming_queries/stemming_queries.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace stemming_queries_test {

// Codes: 1 the word itself, 2 a plural losing its "s", 3 "leaves" read first as the verb
// "leave", then as the plural of "leaf", 4 "mice" as "mouse".
inline mdic *make_dictionary()
{
    return mdic_test::make_mdic({{"house", 1}, {"houses", 2}, {"york", 1}, {"apples", 2}, {"leaves", 3}, {"city", 1},
                                 {"mice", 4}},
                                mdic_test::code_file({"0:N", "1:N.PL", "1:V,3f:N.PL", "4mouse:N.PL"}));
}

inline tokenizer_o *make_tokenizer()
{
    return charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
}

constexpr const char kPhraseList[] = "new york,New_York_City\nbig apple,NYC\n";

// The known phrases over tokenizer, from a list file written under dir; null on failure.
inline clmatcher *make_phrase_matcher(tokenizer_o *tokenizer, const std::string &dir)
{
    const std::string path = dir + "/phrases.txt";
    FILE *out = fopen(path.c_str(), "wb");
    if (out == nullptr)
        return nullptr;
    fputs(kPhraseList, out);
    fclose(out);
    d_string *message = init_d_string(100);
    clmatcher *cm = build_synonym_list(path.c_str(), 1, tokenizer, message);
    free_d_string(message);
    remove(path.c_str());
    return cm;
}

// The stemmer over fresh parts (its uses are their only ones), with the phrases when dir is
// given; null on failure. register_qvcl_kinds must have run.
inline stemming_queries *make(const char *dir)
{
    mdic *md = make_dictionary();
    tokenizer_o *tk = make_tokenizer();
    clmatcher *cm = dir != nullptr && tk != nullptr ? make_phrase_matcher(tk, dir) : nullptr;
    stemming_queries *s = md != nullptr && tk != nullptr && (dir == nullptr || cm != nullptr)
                              ? build_stemming_queries(md, tk, cm)
                              : nullptr;
    if (s == nullptr) {
        rm_clmatcher(cm, 0);
        rm_mdic(md, 0);
        rm_tokenizer_o(tk, 0);
    }
    return s;
}

// Options with their defaults, released at the end of the scope.
struct context_holder {
    stemming_queries_context *c = init_stemming_queries_context();
    ~context_holder() { rm_stemming_queries_context(c, 0); }
    context_holder() = default;
    context_holder(const context_holder &) = delete;
    context_holder &operator=(const context_holder &) = delete;
};

// A record read back from its bytes through the reader; null as the reader gives it.
template <typename T>
T *read_record(const std::string &bytes, T *(*reader)(FILE *))
{
    FILE *in = tmpfile();
    if (in == nullptr)
        return nullptr;
    fwrite(bytes.data(), 1, bytes.size(), in);
    rewind(in);
    T *made = reader(in);
    p_fclose(in);
    return made;
}

// One result item as the tables give it back.
struct item {
    int32_t start, end;
    std::string text;
    bool operator==(const item &) const = default;
};

// The caller's five tables.
struct result_tables {
    dl_tab *starts = init_dl_tab(4), *ends = init_dl_tab(4), *markers = init_dl_tab(4), *offsets = init_dl_tab(4);
    d_string *texts = init_d_string(16);
    ~result_tables()
    {
        free_dl_tab(starts);
        free_dl_tab(ends);
        free_dl_tab(markers);
        free_dl_tab(offsets);
        free_d_string(texts);
    }
    result_tables() = default;
    result_tables(const result_tables &) = delete;
    result_tables &operator=(const result_tables &) = delete;

    uint32_t stem(const char *phrase, const stemming_queries *s, const stemming_queries_context *c)
    {
        return stemming_on_phrases(starts, ends, markers, offsets, texts, phrase, s, c);
    }
    // The first n items; a marker other than 1 shows as text "<bad marker>".
    std::vector<item> items(uint32_t n) const
    {
        std::vector<item> out;
        for (uint32_t k = 0; k < n; k++) {
            const int32_t offset = get_at_dl_tab(offsets, k);
            std::string text = offset >= 0 && static_cast<uint64_t>(offset) < last_c_d_string(texts)
                                   ? std::string(get_buff_d_string(texts) + offset)
                                   : "<bad offset>";
            if (get_at_dl_tab(markers, k) != 1)
                text = "<bad marker>";
            out.push_back({get_at_dl_tab(starts, k), get_at_dl_tab(ends, k), text});
        }
        return out;
    }
};

}  // namespace stemming_queries_test
