// A hand-made own-form pattern tagger for the matcher tests: a small dictionary, a grammar
// automaton over word and tag symbols whose final states carry rule + 1, a rule table, the
// lexical patterns as a phrase classifier and a tokenizer of words between blanks; and an
// engine prepared the way sentence tagging prepares it (word 0 the added '.').
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qvcl/classifier.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvmrph/tests/mdic_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_patterns.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_test_tokenizer.h"
#include "zade/alph_o.h"

namespace htagger_patterns_test {

// Words are the runs of bytes between blanks, so "1,000" and "," stay whole.
inline token *next_blank_word(tokenizer_o *, token *t, const char *text)
{
    int32_t start = 0, end = 0;
    if (!qv_test::blank_word_test_words(text, t->progress, "", &start, &end))
        return nullptr;
    t->type = TOKEN_DEFAULT;
    return qv_test::take_word_test_words(t, text, start, end);
}

inline tokenizer_o *make_blank_tokenizer()
{
    tokenizer_o *tk = init_tokenizer_o_of_kind(0x7e58, qv_test::plain_tokenizer_slots<next_blank_word>());
    if (tk != nullptr)
        tk->count = 1;
    return tk;
}

// One transition of the grammar: from, symbol, to.
struct arc {
    uint32_t from;
    const char *symbol;
    uint32_t to;
};

// States 0 .. types.size() - 1 with those types, over a string alphabet holding the arcs'
// symbols and the extra ones (letter 0 is the empty text).
inline fso *make_grammar(const std::vector<int32_t> &types, const std::vector<arc> &arcs,
                         const std::vector<const char *> &extra = {})
{
    fso *f = at_l44_to_fsobject(init_at_l44(4));
    alph_o *alph = new_alp_dic_d143_alph_o(100);
    if (f == nullptr || alph == nullptr)
        return f;
    inAddString_alph_o(alph, "");
    for (const char *s : extra)
        inAddString_alph_o(alph, s);
    f->slots.setAlph(f, 0, alph);
    for (size_t s = 0; s < types.size(); s++)
        f->slots.addState(f);
    for (size_t s = 0; s < types.size(); s++)
        f->slots.setStateType(f, static_cast<uint32_t>(s), types[s]);
    for (const arc &a : arcs) {
        const uint32_t L[1] = {inAddString_alph_o(alph, a.symbol)};
        f->slots.addTrans(f, a.from, L, a.to);
    }
    return f;
}

struct rule {
    const char *output;   // one tag per matched element, '/'-separated
    int32_t priority;
};

inline htag_rules *make_rules(const std::vector<rule> &rules)
{
    auto *r = static_cast<htag_rules *>(qv_alloc0(sizeof(htag_rules)));
    r->patterns = init_d_strings(10);
    r->outputs = init_d_strings(10);
    r->priorities = init_dl_tab(10);
    for (size_t i = 0; i < rules.size(); i++) {
        set_at_d_strings(r->outputs, static_cast<uint32_t>(i), rules[i].output);
        set_at_dl_tab(r->priorities, static_cast<uint32_t>(i), rules[i].priority);
    }
    r->nb_rules = static_cast<int32_t>(rules.size());
    return r;
}

inline void free_rules(htag_rules *r)
{
    if (r == nullptr)
        return;
    rm_d_strings(r->patterns, 0);
    rm_d_strings(r->outputs, 0);
    free_dl_tab(r->priorities);
    qv_free(r);
}

// The dictionary of words with their analysis codes ("0:NN" keeps the word as root).
inline mdic *make_dictionary(const std::vector<std::pair<std::string, std::string>> &entries)
{
    mdic_test::word_codes words;
    std::vector<std::string> codes;
    for (const auto &[word, code] : entries) {
        codes.push_back(code);
        words.emplace_back(word, static_cast<uint32_t>(codes.size()));
    }
    return mdic_test::make_mdic(words, mdic_test::code_file(codes));
}

inline const std::vector<std::pair<std::string, std::string>> kWords = {
    {"the", "0:DT"}, {"dog", "0:NN"}, {"dogs", "1:NNS"}, {"can", "0:MD,0:NN"}, {"usa", "0:NP"},
    {"fast", "0:JJ,0:NN"}, {"bark", "0:VB"}, {"new", "0:JJ"}, {"york", "0:NN"}, {"city", "0:NN"},
};

inline std::string text_of(const d_string *s) { return std::string(get_buff_d_string(s), last_c_d_string(s)); }

// The NUL-ended entries of a list.
inline std::vector<std::string> entries_of(const d_string *list)
{
    std::vector<std::string> out;
    const std::string all = text_of(list);
    size_t start = 0;
    for (size_t i = 0; i < all.size(); i++)
        if (all[i] == '\0') {
            out.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

struct match {
    int32_t first, last;
    std::string tags;
    int32_t priority;
    bool operator==(const match &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const match &m)
{
    return os << "{" << m.first << "-" << m.last << " " << m.tags << " " << m.priority << "}";
}

// An engine as sentence tagging holds one: pools, both working records, and the tagger's
// tokenizer bound to the sentence record with one use.
inline htagger_engine *make_engine(htagger *tagger)
{
    auto *engine = static_cast<htagger_engine *>(qv_alloc0(sizeof(htagger_engine)));
    engine->mrph_engine = init_mrph_engine();
    engine->matches = init_match_infos();
    engine->info = init_htag_info();
    engine->info->tokenizer = tagger->tokenizer;
    tagger->tokenizer->count++;
    return engine;
}

inline void free_engine(htagger_engine *engine)
{
    rm_match_infos(engine->matches, 0);
    rm_htag_info(engine->info, 0);
    rm_mrph_engine(engine->mrph_engine, 0);
    qv_free(engine);
}

// Both matchers over '.' and the words of text, as sentence tagging runs them; the number
// of grammatical matches.
inline uint32_t run_sentence(const htagger *tagger, htagger_engine *engine, const std::string &text)
{
    match_infos *m = engine->matches;
    htag_info *info = engine->info;
    clear_match_infos(m);
    clear_htag_info(info);
    const std::string sentence = ". " + text;
    info->nb_words = tokenize_to_sent_info(info->sentence, sentence.c_str(), tagger->tokenizer);
    std::string pattern;
    for (uint32_t w = 0; w < info->nb_words; w++)
        pattern += (w > 0 ? "/" : "") + std::string(si_word(info->sentence, w));
    m->nb_lexical = match_lexical_htag(tagger, pattern.data(), engine);
    clear_sent_info(info->complex_sentence);
    const uint32_t g = match_grammatical_patterns_with_string(tagger, engine, m, info->complex_sentence);
    m->nb_matches = static_cast<int32_t>(m->nb_lexical + g);
    return g;
}

inline std::vector<match> matches_of(const match_infos *m, uint32_t from = 0)
{
    std::vector<match> out;
    const std::vector<std::string> tags = entries_of(m->tag_texts);
    for (uint32_t k = from; k < static_cast<uint32_t>(m->nb_matches); k++)
        out.push_back({get_at_dl_tab(m->positions, 2 * k), get_at_dl_tab(m->positions, 2 * k + 1),
                       k < tags.size() ? tags[k] : "?", get_at_dl_tab(m->priorities, k)});
    return out;
}

// The tagger and an engine; each part may be replaced before the first call.
struct pattern_tagger {
    htagger *tagger = nullptr;
    htagger_engine *engine = nullptr;
    qv_test::ScratchDir dir;

    explicit pattern_tagger(fso *grammar, htag_rules *rules, const std::string &lexical_lines = "")
    {
        tagger = static_cast<htagger *>(qv_alloc0(sizeof(htagger)));
        tagger->mdic = make_dictionary(kWords);
        tagger->grammar = grammar;
        tagger->rules = rules;
        tagger->tokenizer = make_blank_tokenizer();
        if (!lexical_lines.empty())
            tagger->lexical_patterns =
                build_classifier_with_strings(dir.write("lexical.txt", lexical_lines).c_str(), '/', ',', 1);
        engine = make_engine(tagger);
    }
    ~pattern_tagger()
    {
        free_engine(engine);
        rm_mdic(tagger->mdic, 0);
        rm_fsobject(tagger->grammar);
        rm_tokenizer_o(tagger->tokenizer, 0);
        if (tagger->lexical_patterns != nullptr)
            rm_classifier(tagger->lexical_patterns, 0);
        free_rules(tagger->rules);
        qv_free(tagger);
    }
    pattern_tagger(const pattern_tagger &) = delete;
    pattern_tagger &operator=(const pattern_tagger &) = delete;

    match_infos *m() const { return engine->matches; }
    htag_info *info() const { return engine->info; }

    uint32_t run(const std::string &text) { return run_sentence(tagger, engine, text); }
    std::vector<match> matches(uint32_t from = 0) const { return matches_of(engine->matches, from); }
    std::vector<match> grammatical() const { return matches(m()->nb_lexical); }
    std::string word_tag(uint32_t w) const { return get_at_d_strings(nullptr, info()->word_tags, w); }
    std::string word_analysis(uint32_t w) const { return get_at_d_strings(nullptr, info()->word_analyses, w); }
    int32_t word_priority(uint32_t w) const { return get_at_dl_tab(info()->word_priorities, w); }
};

inline void register_kinds()
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    ASSERT_EQ(register_qvcl_kinds(), 1);
    ASSERT_EQ(register_qvmrph_kinds(), 1);
}

}  // namespace htagger_patterns_test
