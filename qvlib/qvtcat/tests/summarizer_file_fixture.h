// summarizer_file_fixture: small components of a summariser made in memory — the letters-
// and-digits tokenizer, phrase matchers for concepts, special concepts and names, a word-list
// concept extractor, a word tagger, two dictionaries, a Chinese dictionary tokenizer, the
// smallest character map and empty name patterns — and a summariser holding the chosen ones.
// Header only and free of GoogleTest: the tests and the fuzz target's seeds share it.
#pragma once

#include <cstdio>
#include <string>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/c_mdic_utkzo_support.h"
#include "qvcl/chmap.h"
#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvcl/tests/small_chmap.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/file_stat.h"
#include "qvstd/temp_files.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/tests/concepts_word_list.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

namespace summarizer_fixture {

// Every kind the components are read back through; start-up only.
inline bool register_kinds()
{
    return register_qvfs_kinds() == 1 && register_qvtkzo_kinds() == 1 && register_qvltk_kinds() == 1 &&
           register_qvcl_kinds() == 1 && register_qvmrph_kinds() == 1 && register_qvcjk_kinds() == 1;
}

inline tokenizer_o *word_tokenizer()
{
    return charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
}

// A private folder for the list files, removed with its content.
struct scratch {
    std::string dir;
    scratch()
    {
        d_string *name = init_d_string(256);
        const char *made = name != nullptr ? qv_tempdir_in(nullptr, name) : nullptr;
        dir = made != nullptr ? made : "";
        free_d_string(name);
    }
    ~scratch()
    {
        if (!dir.empty())
            qv_rmdir(dir.c_str(), 1);
    }
    std::string write(const std::string &file, const std::string &text) const
    {
        const std::string path = dir + "/" + file;
        qv_test::write_small_chmap_text(path, text);
        return path;
    }
    scratch(const scratch &) = delete;
    scratch &operator=(const scratch &) = delete;
};

// A phrase matcher over its own tokenizer from "phrase,info" lines (count 0), or null.
inline clmatcher *phrase_matcher(const char *lines)
{
    scratch s;
    tokenizer_o *tk = word_tokenizer();
    d_string *message = init_d_string(100);
    clmatcher *cm = tk != nullptr && message != nullptr
                        ? build_synonym_list(s.write("phrases.txt", lines).c_str(), 1, tk, message)
                        : nullptr;
    free_d_string(message);
    if (cm == nullptr)
        rm_tokenizer_o(tk, 0);
    return cm;
}

// A dictionary of "words,info" lines (words joined by '/'), count 0, or null.
inline classifier *dictionary(const char *lines)
{
    scratch s;
    return build_classifier_with_strings(s.write("dictionary.txt", lines).c_str(), '/', ',', 1);
}

// A new extractor holding one use.
inline concepts *word_extractor()
{
    return concepts_word_list::build_list_concepts({{"animal/tiger", "tiger"}, {"animal/lion", "lion"}});
}

// Which components a summariser of the fixture holds.
struct parts {
    bool extractor = false;      // the concept extractor in place of the concept matcher
    bool special = false;
    bool word_tagger = false;
    bool abbreviations = false;
    bool segmenter = false;
    bool character_map = false;
    bool first_mention = false;
    bool names = false;          // name matcher and name patterns
};

inline parts every_part()
{
    return {false, true, true, true, true, true, true, true};
}

constexpr char kConceptLines[] = "tiger,ANIMAL\nnew york,CITY\n";
constexpr char kSpecialLines[] = "in conclusion,1\ncopyright,2\n";
constexpr char kNameLines[] = "john smith,PERSON\n";
constexpr char kAbbreviationLines[] = "international,intl\n";
constexpr char kFirstMentionLines[] = "un,United Nations\n";

// Takes the summariser's use of a component just made; false when it is null.
template <class T> bool held(T *&place, T *item)
{
    place = item;
    if (item == nullptr)
        return false;
    if constexpr (requires { item->top.count; })
        item->top.count++;
    else if constexpr (requires { item->ref_count; })
        item->ref_count++;
    else
        item->count++;
    return true;
}

// A new summariser (count 0) with the parts asked for, the word tagger from make_tagger
// (a new one each call); null when a part could not be made.
inline summarizer *make(const parts &p, wtagger *(*make_tagger)())
{
    summarizer *s = init_summarizer();
    if (s == nullptr)
        return nullptr;
    bool ok = held(s->tokenizer, word_tokenizer());
    // The word-list extractor comes with its one use taken.
    ok = ok && (p.extractor ? (s->concept_extractor = word_extractor()) != nullptr
                            : held(s->concept_matcher, phrase_matcher(kConceptLines)));
    ok = ok && (!p.special || held(s->special_matcher, phrase_matcher(kSpecialLines)));
    ok = ok && (!p.word_tagger || (make_tagger != nullptr && held(s->word_tagger, make_tagger())));
    ok = ok && (!p.abbreviations || held(s->abbreviations, dictionary(kAbbreviationLines)));
    ok = ok && (!p.segmenter || held(s->u_tokenizer, c_mdic_utkzo_support::spcmdic_tokenizer()));
    ok = ok && (!p.character_map || held(s->character_map, qv_test::small_chmap()));
    ok = ok && (!p.first_mention || held(s->first_mention, dictionary(kFirstMentionLines)));
    ok = ok && (!p.names || (held(s->name_matcher, phrase_matcher(kNameLines)) &&
                             held(s->name_patterns, init_tx_data())));
    if (!ok) {
        rm_summarizer(s, 0);
        return nullptr;
    }
    return s;
}

// Which components a summariser holds, in record order, as letters: t tokenizer (with
// with_tokenizer), k concept matcher, x extractor, s special matcher, w word tagger, h
// part-of-speech tagger, a abbreviations, u segmenter, c character map, f first mention, n
// name matcher, p name patterns.
inline std::string present_components(const summarizer *s, bool with_tokenizer)
{
    std::string out;
    out += with_tokenizer && s->tokenizer != nullptr ? "t" : "";
    out += s->concept_matcher != nullptr ? "k" : "";
    out += s->concept_extractor != nullptr ? "x" : "";
    out += s->special_matcher != nullptr ? "s" : "";
    out += s->word_tagger != nullptr ? "w" : "";
    out += s->pos_tagger != nullptr ? "h" : "";
    out += s->abbreviations != nullptr ? "a" : "";
    out += s->u_tokenizer != nullptr ? "u" : "";
    out += s->character_map != nullptr ? "c" : "";
    out += s->first_mention != nullptr ? "f" : "";
    out += s->name_matcher != nullptr ? "n" : "";
    out += s->name_patterns != nullptr ? "p" : "";
    return out;
}

}  // namespace summarizer_fixture
