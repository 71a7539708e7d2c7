// tx_test_support: a small tx_data assembled from existing objects for the matcher tests, in
// place of the pattern-data builder: a tokenizer, CLASSIFIER / ICLASSIFIER entries as
// classifiers, REGEX / IREGEX expressions as phrase matchers with an information table,
// MATCHER levels as chain automata over the pattern alphabet, GRAMMAR networks with their
// bracket letters, pattern names, ids and types;
// and the match table, text automaton and word maps the match sources are handed.
// Header only: the test programs compile *_test.cpp files alone.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "qvcl/classifier.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_info.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/rtn.h"
#include "qvltk/sentence_token.h"
#include "qvltk/tests/rtn_test_support.h"
#include "qvltk/treg.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_sources.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/tests/alph_test_support.h"

namespace tx_test {

struct pattern_def {
    std::string name;   // full name; the short name is the part after the last "/"
    int32_t type;       // TX_PATTERN_...
};

// One chain of a level automaton: its labels in order (texts of the pattern alphabet, e.g.
// "##", "new" or "!" + a pattern's short name) and the run of patterns its final state names.
struct level_chain {
    std::vector<std::string> labels;
    std::vector<uint32_t> patterns;
};

// A GRAMMAR pattern's network ("*HEAD = sym ..." lines, root head) and its bracket letters:
// constituent brackets (bracket_flags) and references to other patterns (bracket_pairs,
// opening and closing letter in turn).
struct grammar_def {
    uint32_t pattern;
    std::string rules;
    std::string root;
    std::vector<std::string> brackets;     // e.g. "(*NP", "*NP)"
    std::vector<std::string> references;   // e.g. "(*CITY", "*CITY)"
};

struct data_def {
    std::vector<pattern_def> patterns;             // pattern id = index
    std::vector<std::string> classifier_lines;     // "new/york,3,7": words, then the entry text
    std::vector<std::string> iclassifier_lines;
    std::vector<std::pair<std::string, std::string>> regexes;    // expression, entry text ("5")
    std::vector<std::pair<std::string, std::string>> iregexes;
    std::vector<std::vector<level_chain>> levels;  // level 0 first
    std::vector<grammar_def> grammars;
    std::string word_bytes = "[A-Za-z0-9]";        // the tokenizer's word characters
};

inline std::string short_name(const std::string &full)
{
    const size_t slash = full.rfind('/');
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

template <class T> T *copy_array(const std::vector<T> &values)
{
    auto *out = static_cast<T *>(qv_alloc(sizeof(T) * (values.empty() ? 1 : values.size())));
    for (size_t i = 0; i < values.size(); i++)
        out[i] = values[i];
    return out;
}

// A plain information table (one use) holding each entry text under its number; numbers
// without one have no information.
inline fpat_info *entry_texts(const std::map<uint32_t, std::string> &by_number)
{
    fpat_info *info = init_fpat_info();
    info->compressed = 0;
    std::string strings;
    std::vector<int32_t> offsets(by_number.empty() ? 0 : by_number.rbegin()->first + 1, -1);
    for (const auto &[number, text] : by_number) {
        offsets[number] = static_cast<int32_t>(strings.size());
        strings += text;
        strings.push_back('\0');
    }
    info->string_count = static_cast<uint32_t>(offsets.size());
    info->string_offsets = copy_array(offsets);
    info->strings_len = static_cast<uint32_t>(strings.size());
    info->strings = copy_array(std::vector<char>(strings.begin(), strings.end()));
    info->count = 1;
    return info;
}

// A regular-expression matcher of the automaton-with-information kind, as the pattern-data
// builder makes it: one forward automaton whose final states of expression i carry the type
// i + 1, the set table whose row i is {i}, and an information table whose entry i is the
// i-th entry text. Expressions must not share final states.
inline fpat *regex_matcher(const std::vector<std::pair<std::string, std::string>> &expressions, bool lower)
{
    if (expressions.empty())
        return nullptr;
    fso *dictionary = nullptr;
    static_dl2_tab *sets = init_semi_static_dl2_tab(static_cast<uint32_t>(expressions.size()));
    for (size_t i = 0; i < expressions.size(); i++) {
        fso *one = lower ? regex_to_fso_treg_insensitive(expressions[i].first.c_str(), nullptr, nullptr, nullptr)
                         : regex_to_fso_treg(expressions[i].first.c_str(), nullptr, nullptr, nullptr);
        EXPECT_NE(one, nullptr) << expressions[i].first;
        const int32_t row[] = {static_cast<int32_t>(i), static_cast<int32_t>(TX_LIST_END)};
        add_row_static_dl2_tab(sets, row, 2);
        if (one == nullptr)
            continue;
        for (uint32_t s = 0; s < nbStates_fsobject(one); s++)
            if (one->slots.stateType(one, s) != 0)
                one->slots.setStateType(one, s, static_cast<int32_t>(i + 1));
        if (dictionary == nullptr) {
            dictionary = one;
            continue;
        }
        fso *both = union_fso(dictionary, one);
        rm_fsobject(dictionary);
        rm_fsobject(one);
        dictionary = both;
    }
    freeze_static_dl2_tab(sets);
    sets->count = 1;
    fpat *matcher = init_fpat();
    matcher->top.count = 1;
    matcher->forward = dictionary;
    matcher->extra = sets;
    matcher->extra_rows = static_cast<int32_t>(expressions.size());
    std::map<uint32_t, std::string> texts;
    for (uint32_t i = 0; i < expressions.size(); i++)
        texts[i] = expressions[i].second;
    fpat_info *info = entry_texts(texts);
    matcher->info = info;
    return matcher;
}

inline classifier *entry_classifier(const std::vector<std::string> &lines, const qv_test::ScratchDir &dir,
                                    const char *name)
{
    if (lines.empty())
        return nullptr;
    std::string text;
    for (const std::string &l : lines)
        text += l + "\n";
    classifier *cl = build_classifier_with_exact_strings(dir.write(name, text).c_str(), '/', ',', 1);
    EXPECT_NE(cl, nullptr) << name;
    if (cl != nullptr)
        inc_refcount_classifier(cl);
    return cl;
}

// The pattern alphabet: an id-mapped dictionary alphabet knowing "##", "WORD", every
// pattern letter and every level label; build_data freezes it once the grammars are in.
inline alph_o *pattern_alphabet(const data_def &def)
{
    hash_string *names = init_hash_string(64, 1);
    set_id_mapping_hash_string(names);
    alph_o *a = hash_string_to_alph_o(names);
    a->type = ALPH_DICTIONARY;
    inAddString_alph_o(a, "##");
    inAddString_alph_o(a, "WORD");
    for (const pattern_def &p : def.patterns)
        inAddString_alph_o(a, ("!" + short_name(p.name)).c_str());
    for (const auto &level : def.levels)
        for (const level_chain &c : level)
            for (const std::string &l : c.labels)
                inAddString_alph_o(a, l.c_str());
    return a;
}

// A level's automaton: the chains as a trie from state 0, each chain's end final with the
// number of its run in the level's final index.
inline fso *level_automaton(const std::vector<level_chain> &chains, alph_o *alphabet, std::vector<uint32_t> &index,
                            std::vector<uint32_t> &lists)
{
    fso *f = at_l44_to_fsobject(init_at_l44(16));
    f->slots.setAlph(f, 0, alphabet);
    f->slots.addState(f);
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> next;
    index.assign(1, 0);   // type 0 is no final
    for (const level_chain &c : chains) {
        uint32_t s = 0;
        for (const std::string &l : c.labels) {
            const uint32_t letter = inString_alph_o(alphabet, l.c_str(), nullptr);
            auto [it, fresh] = next.try_emplace({s, letter}, 0);
            if (fresh) {
                it->second = f->slots.addState(f);
                f->slots.addTrans(f, s, &letter, it->second);
            }
            s = it->second;
        }
        f->slots.setStateType(f, s, static_cast<int32_t>(index.size()));
        index.push_back(static_cast<uint32_t>(lists.size()));
        for (uint32_t p : c.patterns)
            lists.push_back(p);
        lists.push_back(TX_LIST_END);
    }
    return f;
}

// The networks over the pattern alphabet (their letters added to it) and the bracket arrays.
inline void add_grammars(tx_data *d, const std::vector<grammar_def> &grammars, alph_o *alphabet)
{
    const uint32_t n = d->nb_patterns;
    d->pattern_rtns = copy_array(std::vector<rtn *>(n, nullptr));
    d->bracket_flag_sizes = copy_array(std::vector<uint32_t>(n, 0));
    d->bracket_flags = copy_array(std::vector<uint8_t *>(n, nullptr));
    d->bracket_pair_sizes = copy_array(std::vector<uint32_t>(n, 0));
    d->bracket_pairs = copy_array(std::vector<int32_t *>(n, nullptr));
    for (const grammar_def &g : grammars) {
        rtn_test::RtnPtr network = rtn_test::grammar_of(g.rules, g.root.c_str());
        EXPECT_NE(network, nullptr) << g.rules;
        if (network == nullptr || g.pattern >= n)
            continue;
        unify_alph_rtn(network.get(), alphabet);
        d->pattern_rtns[g.pattern] = network.release();
        d->has_rtn[g.pattern] = 1;
        std::vector<uint32_t> letters;
        for (const std::string &b : g.brackets)
            letters.push_back(inAddString_alph_o(alphabet, b.c_str()));
        std::vector<int32_t> pairs;
        for (const std::string &r : g.references)
            pairs.push_back(static_cast<int32_t>(inAddString_alph_o(alphabet, r.c_str())));
        if (!letters.empty()) {
            std::vector<uint8_t> flags(*std::max_element(letters.begin(), letters.end()) + 1, 0);
            for (uint32_t l : letters)
                flags[l] = 1;
            d->bracket_flag_sizes[g.pattern] = static_cast<uint32_t>(flags.size());
            d->bracket_flags[g.pattern] = copy_array(flags);
        }
        if (!pairs.empty()) {
            d->bracket_pair_sizes[g.pattern] = static_cast<uint32_t>(pairs.size());
            d->bracket_pairs[g.pattern] = copy_array(pairs);
        }
    }
}

// The data, holding one use of each sub-object (owner 0); rm_tx_data gives them back.
inline tx_data *build_data(const data_def &def, const qv_test::ScratchDir &dir)
{
    EXPECT_EQ(register_qvltk_kinds(), 1);
    tx_data *d = init_tx_data();
    d->nb_patterns = static_cast<uint32_t>(def.patterns.size());
    d->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize(def.word_bytes.c_str()));
    d->tokenizer->count++;

    std::string names;
    std::vector<uint32_t> full, shorts;
    std::vector<int32_t> types;
    d->pattern_ids = init_hash_string(64, 1);
    for (uint32_t id = 0; id < d->nb_patterns; id++) {
        const pattern_def &p = def.patterns[id];
        full.push_back(static_cast<uint32_t>(names.size()));
        shorts.push_back(static_cast<uint32_t>(names.size() + p.name.size() - short_name(p.name).size()));
        names += p.name;
        names.push_back('\0');
        types.push_back(p.type);
        add_elt_hash_string(d->pattern_ids, short_name(p.name).c_str(), id);
    }
    d->names_size = static_cast<uint32_t>(names.size());
    d->names = copy_array(std::vector<char>(names.begin(), names.end()));
    d->full_name_offsets = copy_array(full);
    d->name_offsets = copy_array(shorts);
    d->pattern_types = copy_array(types);

    alph_o *alphabet = pattern_alphabet(def);
    d->lex_syntax = at_l44_to_fsobject(init_at_l44(4));
    d->lex_syntax->slots.addState(d->lex_syntax);
    d->lex_syntax->slots.setAlph(d->lex_syntax, 0, alphabet);
    std::vector<uint32_t> letters;
    for (const pattern_def &p : def.patterns)
        letters.push_back(inString_alph_o(alphabet, ("!" + short_name(p.name)).c_str(), nullptr));
    d->pattern_letters = copy_array(letters);

    d->nb_levels = static_cast<uint32_t>(def.levels.size());
    if (d->nb_levels > 0) {
        d->level_fsos = copy_array(std::vector<fso *>(d->nb_levels, nullptr));
        d->level_final_counts = copy_array(std::vector<uint32_t>(d->nb_levels, 0));
        d->level_final_index = copy_array(std::vector<uint32_t *>(d->nb_levels, nullptr));
        d->level_list_sizes = copy_array(std::vector<uint32_t>(d->nb_levels, 0));
        d->level_pattern_lists = copy_array(std::vector<uint32_t *>(d->nb_levels, nullptr));
        for (uint32_t l = 0; l < d->nb_levels; l++) {
            std::vector<uint32_t> index, lists;
            d->level_fsos[l] = level_automaton(def.levels[l], alphabet, index, lists);
            d->level_final_counts[l] = static_cast<uint32_t>(index.size());
            d->level_final_index[l] = copy_array(index);
            d->level_list_sizes[l] = static_cast<uint32_t>(lists.size());
            d->level_pattern_lists[l] = copy_array(lists);
        }
    }
    d->has_rtn = copy_array(std::vector<uint8_t>(d->nb_patterns, 0));
    if (!def.grammars.empty())
        add_grammars(d, def.grammars, alphabet);
    if (alphabet->slots.lockO != nullptr)
        alphabet->slots.lockO(alphabet);

    d->matching_classifier = entry_classifier(def.classifier_lines, dir, "classifier_entries");
    d->matching_iclassifier = entry_classifier(def.iclassifier_lines, dir, "iclassifier_entries");
    d->regex_fpat = regex_matcher(def.regexes, false);
    d->iregex_fpat = regex_matcher(def.iregexes, true);
    return d;
}

// The pattern data and an engine for one test, released at the end of its scope.
struct fixture {
    qv_test::ScratchDir dir;
    tx_data *data = nullptr;
    tx_engine *engine = nullptr;

    explicit fixture(const data_def &def) : data(build_data(def, dir)), engine(init_tx_engine()) {}
    // Automata an engine's pools may hold iterators of: freed after the engine.
    std::vector<fso *> after_engine;

    ~fixture()
    {
        rm_tx_engine(engine, 0);
        for (fso *f : after_engine)
            rm_fsobject(f);
        rm_tx_data(data, 0);
    }
    fixture(const fixture &) = delete;
    fixture &operator=(const fixture &) = delete;
    alph_o *alphabet() const { return get_pattern_alphabet_tx_data(data); }
};


using Match = std::tuple<uint32_t, uint32_t, uint32_t, std::string>;   // first, last, pattern, information

// A match table with its buffers, as the matching call lends it to the sources.
struct Table {
    tx_match_table t{};
    Table()
    {
        t.records = init_dl_tab(16);
        t.infos = init_d_string(64);
        t.info_offsets = init_dl_tab(8);
        t.analyses = init_d_string(64);
        t.analysis_offsets = init_dl_tab(8);
        t.regex_positions = init_dl_tab(8);
    }
    ~Table()
    {
        for (dl_tab *d : {t.records, t.info_offsets, t.analysis_offsets, t.regex_positions})
            free_dl_tab(d);
        free_d_string(t.infos);
        free_d_string(t.analyses);
    }
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;
    uint32_t field(uint32_t m, uint32_t f) const
    {
        return static_cast<uint32_t>(get_at_dl_tab(t.records, m * TX_MATCH_FIELDS + f));
    }
    std::string info(uint32_t m) const
    {
        const auto from = static_cast<uint32_t>(get_at_dl_tab(t.info_offsets, m));
        const auto to = static_cast<uint32_t>(get_at_dl_tab(t.info_offsets, m + 1));
        std::string s(get_buff_d_string(t.infos) + from, to - from);
        if (!s.empty() && s.back() == '\0')
            s.pop_back();
        return s;
    }
    std::string analysis(uint32_t j) const
    {
        const auto from = static_cast<uint32_t>(get_at_dl_tab(t.analysis_offsets, j));
        return std::string(get_buff_d_string(t.analyses) + from);
    }
    std::vector<Match> matches() const
    {
        std::vector<Match> out;
        for (uint32_t m = 0; m < t.count; m++) {
            EXPECT_EQ(field(m, TX_MATCH_NUMBER), m);
            EXPECT_EQ(field(m, TX_MATCH_WEIGHT), 1u);
            out.emplace_back(field(m, 0), field(m, 1), field(m, 2), m < info_count ? info(m) : "");
        }
        return out;
    }
    uint32_t info_count = 100000;   // matches that carry information (all but level ones)
};

// Patterns "set/P0" .. of one type.
inline std::vector<pattern_def> numbered(uint32_t n, int32_t type)
{
    std::vector<tx_test::pattern_def> out;
    for (uint32_t i = 0; i < n; i++)
        out.push_back({"set/P" + std::to_string(i), type});
    return out;
}

// A text automaton over the engine's copy of the pattern alphabet: per word "##" then the
// word, state 2w where word w begins; word_of_state and state_of_word as the call makes them.
struct Text {
    fso *f = nullptr;
    alph_o *alph = nullptr;
    mrph_engine *pools = nullptr;
    dl_tab *state_of_word = init_dl_tab(8);
    dl_tab *word_of_state = init_dl_tab(8);
    sent_info *sentence = init_sent_info();

    std::vector<fso *> &late;   // automata freed after the engine

    Text(fixture &fx, const std::vector<std::string> &words)
        : Text(fx.engine, fx.alphabet(), fx.after_engine, words)
    {
    }
    Text(tx_engine *engine, alph_o *pattern_alphabet, std::vector<fso *> &after_engine,
         const std::vector<std::string> &words)
        : late(after_engine)
    {
        pools = engine->tag_engine->mrph_engine;
        alph = get_alph_cp_mrph_engine(pools, pattern_alphabet);
        f = at_l44_to_fsobject(init_at_l44(16));
        f->slots.setAlph(f, 0, alph);
        f->slots.addState(f);
        const uint32_t sharp = inString_alph_o(alph, "##", nullptr);
        uint32_t start = 0;
        for (uint32_t w = 0; w < words.size(); w++) {
            set_at_dl_tab(state_of_word, w, static_cast<int32_t>(2 * w));
            const uint32_t mid = f->slots.addState(f);
            const uint32_t end = f->slots.addState(f);
            const uint32_t word = inAddString_alph_o(alph, words[w].c_str());
            f->slots.addTrans(f, start, &sharp, mid);
            f->slots.addTrans(f, mid, &word, end);
            set_at_dl_tab(word_of_state, start, static_cast<int32_t>(w));
            set_at_dl_tab(word_of_state, mid, static_cast<int32_t>(w + 1));
            set_at_dl_tab(word_of_state, end, static_cast<int32_t>(w + 1));
            add_word_si(sentence, nullptr, words[w].c_str(), 0, 0, static_cast<int32_t>(w), static_cast<int32_t>(w));
            start = end;
        }
        set_at_dl_tab(state_of_word, static_cast<uint32_t>(words.size()), static_cast<int32_t>(start));
        f->slots.setStateType(f, start, 5);
    }
    ~Text()
    {
        // The engine may keep an iterator made for the automaton: it goes after the engine,
        // without the alphabet copy, which goes back to the engine now.
        f->slots.setAlph(f, 0, nullptr);
        late.push_back(f);
        release_alph_cp_mrph_engine(pools, alph);
        free_dl_tab(state_of_word);
        free_dl_tab(word_of_state);
        rm_sent_info(sentence, nullptr, 0);
    }
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;
    // Every (from, label, to) whose label begins with "!".
    std::set<std::tuple<uint32_t, std::string, uint32_t>> markers() const
    {
        std::set<std::tuple<uint32_t, std::string, uint32_t>> out;
        fso_trans_iterator it(f);
        for (uint32_t s = 0; s < nbStates_fsobject(f); s++)
            for (void *t = it.first(s); t != nullptr; t = it.next()) {
                const std::string label = alph_test::text_of(alph, f->slots.labelX(f, t, 0));
                if (!label.empty() && label[0] == '!')
                    out.emplace(s, label, f->slots.arrStateX(f, t));
            }
        return out;
    }
};

// A category set of these names.
inline hash_string *category_set(const std::vector<std::string> &names)
{
    hash_string *h = init_hash_string(8, 1);
    for (uint32_t i = 0; i < names.size(); i++)
        add_elt_hash_string(h, names[i].c_str(), i);
    return h;
}

// Word maps of a text cut at blanks: each byte's word (blanks belong to the word before) and
// each word's first and last byte.
struct Words {
    dl_tab *of_byte = init_dl_tab(8);
    dl_tab *offsets = init_dl_tab(8);
    explicit Words(const std::string &text)
    {
        int32_t word = -1;
        for (uint32_t i = 0; i < text.size(); i++) {
            const bool starts = text[i] != ' ' && (i == 0 || text[i - 1] == ' ');
            if (starts) {
                word++;
                set_at_dl_tab(offsets, 2 * static_cast<uint32_t>(word), static_cast<int32_t>(i));
            }
            if (text[i] != ' ' && (i + 1 == text.size() || text[i + 1] == ' '))
                set_at_dl_tab(offsets, 2 * static_cast<uint32_t>(word) + 1, static_cast<int32_t>(i));
            set_at_dl_tab(of_byte, i, word < 0 ? 0 : word);
        }
    }
    ~Words()
    {
        free_dl_tab(of_byte);
        free_dl_tab(offsets);
    }
    Words(const Words &) = delete;
    Words &operator=(const Words &) = delete;
};

}  // namespace tx_test
