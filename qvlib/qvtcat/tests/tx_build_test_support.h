// Resource files for the pattern-data build tests, written into a scratch directory with the
// writers the libraries already have: the small rule-based tagger of the tagger tests, a
// lexical syntax and pattern automata as saved automata, word lists, expression files and
// grammars as text. Header only: the test programs compile *_test.cpp files alone.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qvcl/classifier.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_file.h"
#include "qvtcat/tests/tx_taggers_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtcat/tx/tx_build.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace tx_build_test {

// A one-band automaton over a new dictionary alphabet whose paths are the label lists, every
// path ending in one final state.
inline fso *paths_automaton(const std::vector<std::vector<std::string>> &paths)
{
    EXPECT_EQ(register_qvltk_kinds(), 1);
    alph_o *alphabet = init_alph_o_from_type(ALPH_DICTIONARY);
    alph_o *bands[] = {alphabet};
    fso *f = init_fso_from_model(1, bands, 1);
    const uint32_t start = addState_fsobject(f);
    const uint32_t end = addState_fsobject(f);
    setStateType_fsobject(f, end, 1);
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> next;
    for (const auto &path : paths) {
        uint32_t at = start;
        for (size_t i = 0; i < path.size(); i++) {
            const uint32_t letter = inAddString_alph_o(alphabet, path[i].c_str());
            const bool last = i + 1 == path.size();
            auto found = next.find({at, letter});
            if (found != next.end()) {
                at = found->second;
                continue;
            }
            const uint32_t to = last ? end : addState_fsobject(f);
            addTrans_fsobject(f, at, &letter, to);
            next[{at, letter}] = to;
            at = to;
        }
    }
    if (f->slots.orderTrans != nullptr)
        f->slots.orderTrans(f);
    return f;
}

inline std::string save_automaton(const qv_test::ScratchDir &dir, const std::string &name,
                                  const std::vector<std::vector<std::string>> &paths)
{
    fso *f = paths_automaton(paths);
    const std::string path = dir.at(name);
    EXPECT_EQ(save_fso(path.c_str(), f), 1) << name;
    rm_fsobject(f);
    return path;
}

// The rule-based tagger of the tagger tests, saved: its tags become the build's tag alphabet.
inline std::string save_tagger(const qv_test::ScratchDir &dir)
{
    hntagger *t = tx_taggers_test::small_hntagger(dir);
    // A tokenizer kind that files can hold.
    set_tkzo_hntagger(t, charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]")));
    const std::string path = dir.at("tagger.hnt");
    EXPECT_EQ(save_hntagger(path.c_str(), t), 1);
    rm_hntagger(t, 0);
    return path;
}

// A lexical syntax whose analyses are a word, its root and a tag with one feature.
inline std::string save_lex_syntax(const qv_test::ScratchDir &dir)
{
    return save_automaton(dir, "lex.fso",
                          {{"#w", "WORD", "CAN", "NN", "sg"}, {"#w", "WORD", "CAN", "JJ", "pos"}});
}

// The build under a recorder of raised errors; the record is released at the end.
struct built {
    qv_test::ErrorRecorder errors;
    tx_data *data = nullptr;
    explicit built(const std::string &config_path) : data(build_txdata(config_path.c_str())) {}
    ~built() { rm_tx_data(data, 0); }
    built(const built &) = delete;
    built &operator=(const built &) = delete;
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const qv_test::RaisedError &e : errors.raised())
            out.push_back(e.text);
        return out;
    }
};

// The information of word in a classifier, "" when it has none.
inline std::string lookup(const classifier *cl, const char *word)
{
    d_string *info = init_d_string(64);
    classifier_engine *engine = init_classifier_engine();
    std::string out = lookup_string_entry_classifier(info, word, '/', cl, engine) == 1 ? get_buff_d_string(info) : "";
    rm_classifier_engine(engine, 0);
    free_d_string(info);
    return out;
}

inline std::string name_of(const tx_data *d, uint32_t p)
{
    return get_pattern_name_from_id_tx_data(p, d);
}

inline std::string full_name_of(const tx_data *d, uint32_t p)
{
    return get_full_pattern_name_from_id_tx_data(p, d);
}

}   // namespace tx_build_test
