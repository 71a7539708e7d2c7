// Small hand-made parts for dictionary tagger tests: a morphological dictionary of a few
// words, an automaton tokenizer, a bare sentence tokenizer, word-list automata and string
// vectors, and one text that describes every part of a tagger by what it answers, so a tagger
// read back can be compared with the one written.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvcjk/dtagger/dtagger_file.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace dtagger_parts_test {

// Words 2, numbers 4, punctuation 5; blanks are not tokens.
inline const char kTokenPatterns[] = "[A-Za-z]+,2\n[0-9][0-9.,]*,4\n[.,!?],5\n[ ]+,1\n";

// The ASSERT macros return from the enclosing function, which must therefore be void. A failure
// skips the remaining registrations but does not by itself stop the caller.
inline void register_kinds()
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    ASSERT_EQ(register_qvltk_kinds(), 1);
    ASSERT_EQ(register_qvcl_kinds(), 1);
    ASSERT_EQ(register_qvmrph_kinds(), 1);
}

// A deterministic automaton of the sorted words, each final state typed by its line + 1.
inline fso *word_automaton(std::vector<std::string> words)
{
    // The words arrive by value, so sorting leaves the caller's vector alone and callers may list
    // them in any order. The numbers follow the sorted order: {"the#dog", "cat"} becomes "cat,0"
    // and "the#dog,1". A word must not contain a comma or a newline, since these delimit the list.
    std::sort(words.begin(), words.end());
    std::string list;
    for (size_t i = 0; i < words.size(); i++)
        list += words[i] + "," + std::to_string(i) + "\n";
    FILE *in = qv_test::stream_of(list);
    at_l13 *a = lst_atl13(in, 1, ',', static_cast<uint32_t>(words.size() + 1));
    fclose(in);
    fso *plain = a != nullptr ? at_l13_to_fsobject(a) : nullptr;
    fso *f = plain != nullptr ? at_l13_fso_to_at_dir_13_fso(plain) : nullptr;
    // The plain form is only a step towards the packed one and is released whether or not the
    // conversion worked. Null tells the caller that some step failed.
    rm_fsobject(plain);
    return f;
}

// A dictionary of the words, each analysed as itself with the tag (codes "0:TAG").
inline mdic *dictionary(const std::vector<std::pair<std::string, std::string>> &words)
{
    auto sorted = words;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> texts;
    std::string codes = std::to_string(sorted.size()) + "\n100\n";
    for (const auto &w : sorted) {
        texts.push_back(w.first);
        codes += "0:" + w.second + "\n";
    }
    fso *f = word_automaton(texts);
    FILE *code_stream = qv_test::stream_of(codes);
    mdic *md = f != nullptr ? mk_mdic_from_fso(f, code_stream, nullptr) : nullptr;
    fclose(code_stream);
    // The automaton is released here only when no dictionary was made; otherwise it is left to the
    // dictionary.
    if (md == nullptr)
        rm_fsobject(f);
    return md;
}

inline tokenizer_o *tokenizer(const qv_test::ScratchDir &dir)
{
    aut_tokenizer *at = build_aut_tokenizer(nullptr, dir.write("token_patterns.txt", kTokenPatterns).c_str());
    tokenizer_o *tk = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
    // Until the wrapper exists the automaton tokenizer belongs to this function; afterwards it is
    // left to the wrapper and must not be removed separately.
    if (tk == nullptr)
        rm_aut_tokenizer(at, 0);
    else
        tk->count++;   // the tagger's use, as a reader gives it
    return tk;
}

inline d_strings *strings(const std::vector<std::string> &texts)
{
    d_strings *v = init_d_strings(10);
    for (const auto &t : texts)
        d_strings_add_str(v, t.c_str());
    return v;
}

// Gives the counts of states and transitions, or "none" for an absent automaton. Equal text thus
// means equal size, not equal labels, so parts that a test must tell apart need word lists of
// different size.
inline std::string describe_automaton(const char *name, const fso *f)
{
    if (f == nullptr)
        return std::string(" ") + name + "=none";
    return std::string(" ") + name + "=" + std::to_string(f->nb_states) + "/" + std::to_string(f->nb_transitions);
}

inline std::string describe_dictionary(const mdic *md)
{
    if (md == nullptr)
        return " mdic=none";
    std::string s = " mdic:";
    d_string *out = init_d_string(16);
    // The word zzz is not in kWords, so it adds nothing to the text unless a damaged dictionary
    // starts to find it.
    for (const char *word : {"dog", "cat", "the", "zzz"})
        if (lookup_word_mdic(out, word, md) != 0)
            s += std::string(" ") + word + "=" + get_buff_d_string(out);
    free_d_string(out);
    return s;
}

inline std::string describe_tokenizer(tokenizer_o *tk)
{
    if (tk == nullptr)
        return " tokenizer=none";
    std::string s = " tokens:";
    const char text[] = "The dog, 42 cats.";
    held_token held(tk);
    // A token's end is the position of its last character, hence the + 1: "The" runs from 0 to 2
    // and has length 3. With kTokenPatterns the whole text gives The/2 dog/2 ,/5 42/4 cats/2 ./5.
    for (token *k = first_token_tokenizer_o(tk, held.get(), text); k != nullptr;
         k = next_token_tokenizer_o(tk, held.get(), text))
        s += " " + std::string(text + k->start, static_cast<size_t>(k->end - k->start + 1)) + "/" +
             std::to_string(k->type);
    return s;
}

inline std::string describe_strings(const d_strings *v)
{
    if (v == nullptr)
        return " infos=none";
    std::string s = " infos:";
    for (uint32_t i = 0; i < get_nb_strings_d_strings(v); i++)
        s += std::string(" ") + get_at_d_strings(nullptr, v, i);
    return s;
}

// Tells only whether the part is there, not how it splits text.
inline std::string describe_sentence_tokenizer(const sentence_tkzo *st)
{
    return st == nullptr ? " stkzo=none" : " stkzo";
}

// What each member's parts answer, member by member.
inline std::string describe(const ar_tagger *t)
{
    return "ar" + describe_sentence_tokenizer(t->sentence_tokenizer) + describe_tokenizer(t->tokenizer) +
           describe_dictionary(t->mdic) + describe_automaton("grammar", t->grammar) +
           describe_automaton("np", t->np_grammar);
}

inline std::string describe(const fa_tagger *t)
{
    return "fa" + describe_sentence_tokenizer(t->sentence_tokenizer) + describe_tokenizer(t->tokenizer) +
           describe_dictionary(t->mdic) + describe_automaton("grammar", t->grammar) +
           describe_automaton("np", t->np_grammar);
}

// The consolidate value is part of the text, so a kr tagger read from a layout that does not store
// it matches only a tagger whose value is 0.
inline std::string describe(const kr_tagger *t)
{
    return "kr" + describe_sentence_tokenizer(t->sentence_tokenizer) + describe_tokenizer(t->tokenizer) +
           describe_dictionary(t->mdic) + describe_automaton("grammar", t->grammar) +
           describe_automaton("np", t->np_grammar) + " consolidate=" + std::to_string(t->consolidate);
}

inline std::string describe(const arabic_tagger *t)
{
    return "arabic" + describe_tokenizer(t->tokenizer) + describe_dictionary(t->mdic) +
           describe_automaton("words", t->words) + describe_strings(t->infos);
}

// The two optional lists appear as "none" when null, which lets a comparison catch a list that was
// lost or invented in reading.
inline std::string describe(const korean_tagger *t)
{
    return "korean" + describe_tokenizer(t->tokenizer) + describe_dictionary(t->mdic) +
           describe_automaton("words", t->words) + describe_strings(t->infos) +
           describe_automaton("patterns", t->np_patterns) + describe_automaton("exclusions", t->np_exclusions);
}

inline std::string describe(const def_tagger *t)
{
    return "def" + describe_sentence_tokenizer(t->sentence_tokenizer) + describe_tokenizer(t->tokenizer) +
           describe_dictionary(t->mdic) + describe_automaton("grammar", t->grammar);
}

// The text for the rules must stay directly before that of the noun-phrase automaton: the file
// tests search for " rules " with the blank that opens " np=".
inline std::string describe(const thai_tagger *t)
{
    return std::string("thai") + describe_tokenizer(t->tokenizer) + describe_dictionary(t->mdic) +
           describe_sentence_tokenizer(t->sentence_tokenizer) + (t->rules == nullptr ? " rules=none" : " rules") +
           describe_automaton("np", t->np_grammar);
}

inline const std::vector<std::pair<std::string, std::string>> kWords = {
    {"dog", "NN"}, {"cat", "NN"}, {"the", "DT"}};

// Every part of a member filled with a small hand-made object (use count 0).
class PartsMaker {
  public:
    // Each of these calls builds a new object that passes to the tagger it is put in, so no two
    // taggers share a part.
    mdic *dic() { return dictionary(kWords); }
    // Unlike the other parts, the tokenizer already carries one use, added in tokenizer().
    tokenizer_o *tkzo() { return tokenizer(dir_); }
    sentence_tkzo *stkzo() { return init_sentence_tkzo(); }
    fso *grammar() { return word_automaton({"DT#NN", "NN"}); }
    fso *np() { return word_automaton({"NN", "JJ#NN", "NN#NN"}); }
    fso *words() { return word_automaton({"the#dog", "cat"}); }
    d_strings *infos() { return strings({"the/DT dog/NN", "cat/NN"}); }

    // Fills the five parts that ar, fa and kr have in common; T must have fields of these names.
    // It returns its argument so that a maker can go on to set what is particular to its type.
    template <class T> T *grammar_member(T *t)
    {
        t->mdic = dic();
        t->tokenizer = tkzo();
        t->sentence_tokenizer = stkzo();
        t->grammar = grammar();
        t->np_grammar = np();
        return t;
    }
    ar_tagger *ar() { return grammar_member(init_ar_tagger()); }
    fa_tagger *fa() { return grammar_member(init_fa_tagger()); }
    kr_tagger *kr(int32_t consolidate)
    {
        kr_tagger *t = grammar_member(init_kr_tagger());
        t->consolidate = consolidate;
        return t;
    }
    arabic_tagger *arabic()
    {
        arabic_tagger *t = init_arabic_tagger();
        t->mdic = dic();
        t->tokenizer = tkzo();
        t->words = words();
        t->infos = infos();
        return t;
    }
    // A false argument leaves the list null, which is how an absent list is represented. The
    // patterns hold three entries and the exclusions one, so their sizes differ and a swap of the
    // two would show in the description.
    korean_tagger *korean(bool patterns, bool exclusions)
    {
        korean_tagger *t = init_korean_tagger();
        t->mdic = dic();
        t->tokenizer = tkzo();
        t->words = words();
        t->infos = infos();
        t->np_patterns = patterns ? np() : nullptr;
        t->np_exclusions = exclusions ? word_automaton({"NN#NN"}) : nullptr;
        return t;
    }
    def_tagger *def()
    {
        def_tagger *t = init_def_tagger();
        t->mdic = dic();
        t->tokenizer = tkzo();
        t->sentence_tokenizer = stkzo();
        t->grammar = grammar();
        return t;
    }
    thai_tagger *thai()
    {
        thai_tagger *t = init_thai_tagger();
        t->mdic = dic();
        t->tokenizer = tkzo();
        t->sentence_tokenizer = stkzo();
        // The rules are set although a body does not store them, so the tagger made and the tagger
        // read back differ in just this part.
        t->rules = init_trule();
        t->np_grammar = np();
        return t;
    }

  private:
    // Holds the pattern file that tokenizer() writes, under the same name and with the same
    // content for each tagger made.
    qv_test::ScratchDir dir_;
};

}   // namespace dtagger_parts_test
