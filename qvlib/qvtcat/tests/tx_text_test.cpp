// The text side of matching: the flat string and its word maps ("/" inside a word, bytes
// between words, backquoted words), case handling, the input string in the tagger's encoding
// with its offset map and the missing-map message, the plain text automaton with its word
// maps and semantic labels, which go into the engine's alphabet copy only.
#include "qvtcat/tx/tx_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcl/chmap.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/core/fso.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_encoding.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/htagger/htagger.h"
#include "qvtcat/tests/tx_call_test_support.h"
#include "qvtcat/tests/tx_match_test_support.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/u_tokenizer.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/tests/alph_test_support.h"

using tx_call_test::text_of;
using tx_call_test::values;

namespace {

// A zeroed pattern record of the test's own (no sub-object is released).
struct Data {
    tx_data data{};
};

// Owns every buffer that tokenize_to_flat_string_maps fills, so one object can run several texts
// in turn. Each run writes into the same sentence, flat string and tables, and the second and
// third texts of the test below show that nothing of an earlier text is reported again.
struct Tokenized {
    tokenizer_o *tk = tx_call_test::word_tokenizer();
    sent_info *si = init_sent_info();
    d_string *flat = init_d_string(16);
    dl_tab *word_of_byte = init_dl_tab(4);
    dl_tab *word_of_flat = init_dl_tab(4);
    dl_tab *offsets = init_dl_tab(4);
    dl_tab *backquotes = init_dl_tab(4);
    ~Tokenized()
    {
        // The sentence is released with the tokenizer as an argument, so the tokenizer has to go
        // after it.
        rm_sent_info(si, tk, 0);
        rm_tokenizer_o(tk, 0);
        free_d_string(flat);
        for (dl_tab *t : {word_of_byte, word_of_flat, offsets, backquotes})
            free_dl_tab(t);
    }
    uint32_t run(const char *text)
    {
        return tokenize_to_flat_string_maps(flat, word_of_byte, word_of_flat, offsets, backquotes, text, tk, si);
    }
};

TEST(TxText, FlatStringAndWordMapsOfTheTokens)
{
    Tokenized t;
    const char *text = "The a/b, `x end";
    ASSERT_EQ(t.run(text), 4u);
    EXPECT_EQ(text_of(t.flat), "The/a sb/`x/end");   // "/" inside a token: blank and "s"
    // Bytes between words belong to the word before them.
    EXPECT_EQ(values(t.word_of_byte, 15), (std::vector<int32_t>{0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3}));
    // Two entries a word, its first and last byte, both inclusive. Word 1 is "a/b" at bytes 4 to
    // 6; the comma at byte 7 is outside these bounds although word_of_byte above gives it to word
    // 1.
    EXPECT_EQ(values(t.offsets, 8), (std::vector<int32_t>{0, 2, 4, 6, 9, 10, 12, 14}));
    // Flat positions 1..: "The/" word 0, "a sb/" word 1, "`x/" word 2, "end" word 3.
    const std::vector<int32_t> flat = values(t.word_of_flat, 15);
    // Positions count from 0 and the check leaves out position 0. In "The/a sb/`x/end" the "/" at
    // 3 still belongs to word 0, "a sb/" fills 4 to 8, "`x/" 9 to 11 and "end" 12 to 14, so a
    // closing "/" counts with the word before it.
    EXPECT_EQ(std::vector<int32_t>(flat.begin() + 1, flat.end()),
              (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3}));
    // The list holds word numbers, not byte offsets, and ends with TX_LIST_END: only word 2, "`x",
    // begins with a backquote.
    EXPECT_EQ(values(t.backquotes, 2), (std::vector<int32_t>{2, static_cast<int32_t>(TX_LIST_END)}));

    // The list must be ended anew on each run: without that, word 2 of the previous text would
    // still stand at entry 0.
    ASSERT_EQ(t.run("plain words"), 2u);
    EXPECT_EQ(get_at_dl_tab(t.backquotes, 0), static_cast<int32_t>(TX_LIST_END));
    EXPECT_EQ(t.run(""), 0u);
    EXPECT_EQ(text_of(t.flat), "");
}

// The answer depends on which tokenizer the data carries. With neither a tokenizer nor a
// segmenting tagger case is not kept; a utf8_tokenizer keeps it; a segmenting tagger keeps it
// unless its own tokenizer is of the Vietnamese type. The records are locals lent to Data, which
// releases none of them.
TEST(TxText, CaseIsKeptOnlyForTheSegmentingData)
{
    u_tokenizer_o vietnamese{};
    vietnamese.type = TX_VIETNAMESE_SEGMENTER;
    u_tokenizer_o other{};
    other.type = 1;
    u_htagger with_vietnamese{};
    with_vietnamese.utkzo = &vietnamese;
    u_htagger with_other{};
    with_other.utkzo = &other;
    Data none, utf8, viet, seg;
    utf8.data.utf8_tokenizer = &other;
    viet.data.u_htagger = &with_vietnamese;
    seg.data.u_htagger = &with_other;
    EXPECT_EQ(keeps_case_tx(&none.data), 0);
    EXPECT_EQ(keeps_case_tx(&utf8.data), 1);
    EXPECT_EQ(keeps_case_tx(&viet.data), 0);
    EXPECT_EQ(keeps_case_tx(&seg.data), 1);

    // The string starts with less room than the 11 letters and blanks need, so the call also has
    // to make it grow.
    d_string *out = init_d_string(4);
    ASSERT_EQ(lower_text_tx(out, "The CAT sat", &none.data), 1);
    EXPECT_EQ(text_of(out), "the cat sat");
    free_d_string(out);
}

struct MapFile {
    qv_test::ScratchDir dir;
    // Built from dir, so dir must stay declared before it: members are initialised in the order of
    // their declaration.
    chmap *map = tx_call_test::latin1_map(dir);
    MapFile() = default;
    ~MapFile() { rm_chmap(map, 0); }
};

// One conversion call with everything it needs: the tagger gives the encoding wanted, the context
// the encoding of the text as given. A test that wants a real conversion also sets character_map,
// which stays the test's own.
struct InputCase {
    Data d;
    htagger tagger{};
    tx_call_test::Session s;
    d_string *out = init_d_string(8);
    dl_tab *offsets = init_dl_tab(4);
    InputCase(int32_t internal, int32_t given)
    {
        tagger.internal_encoding = internal;
        // Points into this same object, so an InputCase has to stay where it was constructed.
        d.data.htagger = &tagger;
        s.context->encoding = given;
    }
    ~InputCase()
    {
        free_d_string(out);
        free_dl_tab(offsets);
    }
    int run(const char *text, int32_t *internal)
    {
        return get_input_str_with_encoding(out, offsets, internal, &d.data, s.context, s.engine, text);
    }
};

TEST(TxText, InputStringInTheTaggersEncoding)
{
    {
        InputCase c(QV_ENCODING_UTF8, QV_ENCODING_UTF8);   // same encoding: a copy
        int32_t internal = -1;
        EXPECT_EQ(c.run("caf\xc3\xa9 bar", &internal), TX_INPUT_COPIED);
        EXPECT_EQ(internal, QV_ENCODING_UTF8);
        EXPECT_EQ(text_of(c.out), "caf\xc3\xa9 bar");
    }
    {
        // Another encoding and no map: the message, and matching goes on with the text as given.
        InputCase c(QV_ENCODING_UTF8, QV_ENCODING_ISO8859_1);
        // Must exist before the call, since it is the call that reports the message.
        qv_test::ErrorRecorder errors;
        int32_t internal = 0;
        EXPECT_EQ(c.run("caf\xe9 bar", &internal), TX_INPUT_COPIED);
        EXPECT_EQ(text_of(c.out), "caf\xe9 bar");
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_NE(errors.last().find("Internal encoding (utf8) not same as encoding set (iso8859-1). Include "
                                     "chmap.bin while building concepts.\n"),
                  std::string::npos)
            << errors.last();
    }
    {
        // With a map: the text converted, each byte mapped back to the byte it came from.
        MapFile file;
        ASSERT_NE(file.map, nullptr);
        // Declared after the map file, so it is destroyed first and the map it borrows outlives
        // it.
        InputCase c(QV_ENCODING_UTF8, QV_ENCODING_ISO8859_1);
        c.d.data.character_map = file.map;
        int32_t internal = 0;
        ASSERT_EQ(c.run("caf\xe9 bar", &internal), TX_INPUT_CONVERTED);
        EXPECT_EQ(text_of(c.out), "caf\xc3\xa9 bar");
        // One entry for each byte of the converted text. The given text has 8 bytes and the
        // converted one 9, because the byte at 3 becomes two: positions 3 and 4 both lead back to
        // 3, and from there on each entry is one less than its position.
        EXPECT_EQ(values(c.offsets, 9), (std::vector<int32_t>{0, 1, 2, 3, 3, 4, 5, 6, 7}));
    }
}

using Arc = std::tuple<uint32_t, std::string, uint32_t>;

// The pattern alphabet as the builder leaves it: "##" and "WORD" known, then frozen.
struct Alphabet {
    alph_o *alph = nullptr;
    Alphabet()
    {
        hash_string *names = init_hash_string(64, 1);
        set_id_mapping_hash_string(names);
        alph = hash_string_to_alph_o(names);
        alph->type = ALPH_DICTIONARY;
        // The record's own use of the alphabet, given back by rm_alph_o in the destructor.
        alph->count++;
        for (const char *k : {"##", "WORD", "!Animal"})
            inAddString_alph_o(alph, k);
    }
    ~Alphabet() { rm_alph_o(alph, 0); }
};

// Reads each transition back as start state, label text and end state. The set makes comparisons
// independent of the order in which arcs are stored. Labels are read through the automaton's own
// alphabet, which must therefore still be attached.
std::set<Arc> arcs_of(fso *f)
{
    std::set<Arc> out;
    alph_o *alph = f->slots.getAlph(f, 0);
    fso_trans_iterator it(f);
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = it.first(s); t != nullptr; t = it.next())
            out.insert({s, alph_test::text_of(alph, f->slots.labelX(f, t, 0)), f->slots.arrStateX(f, t)});
    return out;
}

// A text automaton taken from the engine's pools over the engine's copy of the shared alphabet.
// The order of the members matters: the session must exist before its pools are used, and the copy
// before the automaton that is built over it.
struct Automaton {
    tx_call_test::Tokenizer holder;
    tokenizer_o *tk = holder.tk;
    Data d;
    Alphabet shared;
    tx_call_test::Session s;
    mrph_engine *m = s.engine->tag_engine->mrph_engine;
    alph_o *copy = get_alph_cp_mrph_engine(m, shared.alph);
    fso *f = get_fso_mrph_engine(m, 1, &copy);
    dl_tab *backquotes = init_dl_tab(4);
    dl_tab *word_of_state = init_dl_tab(4);
    dl_tab *state_of_word = init_dl_tab(4);
    Automaton() { s.result->tokenizer = tk; }
    ~Automaton()
    {
        // The automaton uses the alphabet copy, so it goes back first; both return to the pools
        // while the session's engine still exists.
        release_fso_mrph_engine(m, f);
        release_alph_cp_mrph_engine(m, copy);
        for (dl_tab *t : {backquotes, word_of_state, state_of_word})
            free_dl_tab(t);
        clear_tx_result(s.result);
        // The tokenizer belongs to the holder, so the result gives it up before the session ends.
        // The sentence was filled with that tokenizer and is released with it here; a new empty
        // one takes its place, so the result is not left with a dangling pointer.
        s.result->tokenizer = nullptr;
        rm_sent_info(s.result->sentence, tk, 0);
        s.result->sentence = init_sent_info();
    }
    // Returns the number of words added. The offsets matter for a converted input, where they lead
    // word bounds back to the text as given.
    uint32_t build(const char *input, int converted = 0, const dl_tab *offsets = nullptr)
    {
        const tx_text_call call{copy, converted, input};
        return add_tagging_results_to_fso_tx(f, s.result, input, &call, &d.data, s.context, s.engine,
                                             QV_ENCODING_UTF8, offsets, backquotes);
    }
};

TEST(TxText, PlainTextAutomatonWordMapsAndSemanticLabels)
{
    Automaton a;
    ASSERT_EQ(a.build("Big `cat"), 2u);
    // Two arcs a word, the separator and then the surface form with its case and backquote kept,
    // so word w begins at state 2w and two words make five states.
    EXPECT_EQ(arcs_of(a.f), (std::set<Arc>{{0, "##", 1}, {1, "Big", 2}, {2, "##", 3}, {3, "`cat", 4}}));
    EXPECT_EQ(a.f->slots.stateType(a.f, 4), static_cast<int32_t>(TX_TEXT_FINAL));
    sent_info *si = a.s.result->sentence;
    ASSERT_EQ(si->nb_words, 2u);
    EXPECT_EQ(std::make_pair(si_start(si, 1), si_end(si, 1)), std::make_pair(4, 7));
    EXPECT_EQ(values(a.backquotes, 2), (std::vector<int32_t>{1, static_cast<int32_t>(TX_LIST_END)}));

    const uint32_t separator = inString_alph_o(a.copy, "##", nullptr);
    ASSERT_EQ(text_fso_word_maps_tx(a.word_of_state, a.state_of_word, a.f, separator, si, a.s.engine->tag_engine), 1);
    // A state inside a word already has the next number: state 1, after the separator of word 0,
    // maps to 1 just as state 2 does.
    EXPECT_EQ(values(a.word_of_state, 5), (std::vector<int32_t>{0, 1, 1, 2, 2}));
    // One entry more than there are words: entry 2 is state 4, where the text ends, so that a
    // label over the last word has a state to arrive at.
    EXPECT_EQ(values(a.state_of_word, 3), (std::vector<int32_t>{0, 2, 4}));

    // A dictionary entry over word 1 with two labels: both from where it begins to after it.
    d_string *labels = init_d_string(16);
    // The 11 bytes are the ten of "ANIMAL,PET" and the closing zero, which ends the entry's label
    // list.
    memcpy_d_string(labels, "ANIMAL,PET\0", 11);
    dl_tab *pairs = init_dl_tab(2);
    set_at_dl_tab(pairs, 0, 1);
    set_at_dl_tab(pairs, 1, 1);
    // Word 1 begins at state_of_word[1] = 2 and the next would begin at state_of_word[2] = 4, so
    // each label becomes one arc from 2 to 4 beside the word's own two. The result counts arcs,
    // not entries.
    EXPECT_EQ(add_semantic_words_fso_tx(a.f, 1, pairs, labels, a.state_of_word, si, a.s.engine->tag_engine), 2u);
    const std::set<Arc> arcs = arcs_of(a.f);
    EXPECT_TRUE(arcs.count({2, "ANIMAL", 4}) == 1 && arcs.count({2, "PET", 4}) == 1);
    // New words and labels went into the engine's copy: the shared alphabet is as built.
    EXPECT_EQ(inString_alph_o(a.shared.alph, "ANIMAL", nullptr), QV_NONE);
    EXPECT_EQ(inString_alph_o(a.shared.alph, "Big", nullptr), QV_NONE);
    free_d_string(labels);
    free_dl_tab(pairs);
}

TEST(TxText, WordsOfAConvertedTextCountBytesOfTheGivenText)
{
    // "café bar" given in ISO-8859-1, converted to UTF-8 for the tagger.
    MapFile file;
    ASSERT_NE(file.map, nullptr);
    Automaton a;
    a.d.data.character_map = file.map;
    a.s.context->encoding = QV_ENCODING_ISO8859_1;
    // A failed ASSERT leaves the test at once, so holders free the two buffers on that path as
    // well.
    std::unique_ptr<d_string, void (*)(d_string *)> input_holder(init_d_string(8), free_d_string);
    std::unique_ptr<dl_tab, void (*)(dl_tab *)> offsets_holder(init_dl_tab(8), free_dl_tab);
    d_string *input = input_holder.get();
    dl_tab *offsets = offsets_holder.get();
    int32_t internal = 0;
    htagger tagger{};
    tagger.internal_encoding = QV_ENCODING_UTF8;
    a.d.data.htagger = &tagger;
    ASSERT_EQ(get_input_str_with_encoding(input, offsets, &internal, &a.d.data, a.s.context, a.s.engine, "caf\xe9 bar"),
              TX_INPUT_CONVERTED);
    a.d.data.htagger = nullptr;   // the chains without tagging
    ASSERT_EQ(a.build(get_buff_d_string(input), 1, offsets), 2u);
    sent_info *si = a.s.result->sentence;
    // In the converted text the words lie at bytes 0 to 4 and 6 to 8; the offsets bring them back
    // to 0 to 3 and 5 to 7 of the given text, where the accented letter is a single byte.
    EXPECT_EQ(std::make_pair(si_start(si, 0), si_end(si, 0)), std::make_pair(0, 3));
    EXPECT_EQ(std::make_pair(si_start(si, 1), si_end(si, 1)), std::make_pair(5, 7));
}

TEST(TxText, AnUnsuitableSegmentingTaggerTagsNoWords)
{
    Automaton a;
    u_htagger unsuitable{};   // no syntax alphabet, no pattern tagger
    a.d.data.u_htagger = &unsuitable;
    a.s.context->tagging = 1;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(a.build("some words"), 0u);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_NE(errors.last().find("uhtagger included not suitable to handle to GRAMMAR concepts"), std::string::npos);
    // The refusal comes before any chain is added: there is only the start state, and the sentence
    // has no words.
    EXPECT_EQ(a.f->nb_states, 1u);
    EXPECT_EQ(a.s.result->sentence->nb_words, 0u);
    // Without tagging the plain chains are built.
    Automaton plain;
    plain.d.data.u_htagger = &unsuitable;
    plain.s.context->tagging = 0;
    EXPECT_EQ(plain.build("some words"), 2u);
}

}   // namespace
