// Near-duplicate signatures: atoms of n-grams and sentences, the store's relations and
// boilerplate, sim-hashes, the XML fragment read back, and the signature and store files
// (round trip, every truncation, wrong headers).
#include "qvcl/near_dup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "qvcl/classifier.h"
#include "qvcl/huf_hash_string.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/bit_table.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/text_codecs.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_test_tokenizer.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/dt_engine.h"

namespace {

// The test kind's tokenizer, released at the end of the scope.
struct Words {
    tokenizer_o *tk = qv_test::make_test_words_tokenizer();
    ~Words() { rm_tokenizer_o(tk, 0); }
};

// Owns the signature it is given and frees it at the end of the scope. Do not copy one, as both
// copies would free the same signature.
struct Sig {
    dupdoc_signature *sig;
    explicit Sig(dupdoc_signature *s) : sig(s) {}
    ~Sig() { rm_dupdoc_signature(sig); }
};

// Signs without a dictionary or the other optional helpers. An n of 0 selects the sentence form,
// where each sentence gives one atom; a larger n gives one atom per run of n words. A modulus of 0
// leaves the hashes at full width.
dupdoc_signature *sign(tokenizer_o *tk, const char *text, uint32_t min_words, uint32_t n, int sim_hash = 0,
                       uint32_t modulus = 0, FILE *trace = nullptr)
{
    return text_to_dupdoc_signature(text, tk, nullptr, nullptr, nullptr, min_words, n, sim_hash, trace, modulus,
                                    nullptr);
}

// The sizes come in stored order, which is ascending by atom hash and not the order of the text.
std::vector<uint32_t> sizes_of(const dupdoc_signature *sig)
{
    std::vector<uint32_t> sizes;
    for (uint32_t i = 0; i < sig->nb_atoms; i++) {
        uint32_t size = 0;
        get_atom_dupdoc_signature(sig, i, nullptr, &size, nullptr);
        sizes.push_back(size);
    }
    return sizes;
}

// Collects what a writer prints into a string. It also serves for binary records, since the string
// is built from the length and zero bytes survive.
std::string printed(const std::function<void(FILE *)> &print)
{
    char *buffer = nullptr;
    size_t length = 0;
    FILE *out = open_memstream(&buffer, &length);
    print(out);
    // The stream has to be closed first: buffer and length are valid only after a flush or close.
    // The buffer then belongs to the caller and goes back with free.
    fclose(out);
    std::string text(buffer, length);
    free(buffer);
    return text;
}

TEST(NearDupHashes, WordAndNgramHashesFollowTheirRecurrences)
{
    EXPECT_EQ(hash_word_dupdoc(""), 0u);
    // Each byte is folded in with a factor of 256: 97 × 256 + 98 = 24930, still below the modulus.
    EXPECT_EQ(hash_word_dupdoc("ab"), 97u * 256 + 98);
    EXPECT_LT(hash_word_dupdoc("a rather long word that wraps"), DUPDOC_WORD_MODULUS);
    const uint32_t ring[] = {1, 2, 3};
    EXPECT_EQ(ngram_ringbuffer_to_atom(ring, 0, 3, 0), 86192658u);   // ((1 × 9283) + 2) × 9283 + 3
    EXPECT_EQ(ngram_ringbuffer_to_atom(ring, 1, 3, 0), (2u * 9283 + 3) * 9283 + 1);   // oldest from slot 1
    // The modulus is applied at each step: 9283 % 1000 = 283, plus 2 is 285, and 285 × 9283 + 3 =
    // 2645658 leaves 658.
    EXPECT_EQ(ngram_ringbuffer_to_atom(ring, 0, 3, 1000), ((1u * 9283 % 1000 + 2) % 1000 * 9283 + 3) % 1000);
}

// Atoms and units per sentence in n-gram form, with and without the minimum of words.
struct NgramCase {
    const char *text;
    // A minimum of 0 accepts a sentence of any length; an n longer than the sentence gives no
    // atom.
    uint32_t n, min_words;
    std::vector<uint32_t> sizes;   // per atom, ascending atom order
    uint32_t units;
};

// Units are words in this form, and the closing full stop is not one of them: "one two three four
// five." has 5 units and 5 − 2 + 1 = 4 atoms for n = 2.
const NgramCase kNgram[] = {
    {"one two three four five.", 2, 0, {1, 1, 1, 1}, 5},         // w − n + 1 atoms
    {"one two three four five.", 5, 0, {1}, 5},
    {"one two.", 3, 0, {}, 2},                                    // shorter than n: words, no atom
    {"one , two ; three.", 2, 0, {1, 1}, 3},                      // marks are not words here
    {"a b a b.", 2, 0, {2, 1}, 4},                                // "a b" twice: one atom of size 2
    {"one two three. four five.", 2, 3, {1, 1}, 3},               // the short sentence is taken back
    {"", 2, 0, {}, 0},
};

TEST(NearDupSignature, NgramFormCountsAtomsAndUnits)
{
    Words words;
    for (const NgramCase &c : kNgram) {
        SCOPED_TRACE(c.text);
        Sig s(sign(words.tk, c.text, c.min_words, c.n));
        ASSERT_NE(s.sig, nullptr);
        std::vector<uint32_t> sizes = sizes_of(s.sig);
        // Sizes are reported in atom order; compare as multisets for the unsorted expectation.
        std::vector<uint32_t> want = c.sizes;
        std::sort(sizes.begin(), sizes.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(sizes, want);
        EXPECT_EQ(s.sig->nb_units, c.units);
        // The comparison is strict, so equal atoms must have been merged into one. The casts
        // matter because the table holds signed values: a hash from 2^31 up would otherwise look
        // negative and seem out of order.
        for (uint32_t i = 1; i < s.sig->nb_atoms; i++)
            EXPECT_LT(static_cast<uint32_t>(get_at_dl_tab(s.sig->atoms, i - 1)),
                      static_cast<uint32_t>(get_at_dl_tab(s.sig->atoms, i)));
    }
}

TEST(NearDupSignature, MarksAreWordsOnlyInSentenceForm)
{
    Words words;
    // Three words and two marks: five tokens reach a minimum of 5 only in sentence form.
    Sig ngram(sign(words.tk, "alpha , beta gamma.", 5, 2));
    Sig sentence(sign(words.tk, "alpha , beta gamma.", 5, 0));
    // In n-gram form the three words miss the minimum of 5, and the sentence leaves no atom at
    // all.
    EXPECT_EQ(ngram.sig->nb_atoms, 0u);
    ASSERT_EQ(sentence.sig->nb_atoms, 1u);
    EXPECT_EQ(sizes_of(sentence.sig), std::vector<uint32_t>{5});
    // In sentence form a unit is the whole sentence, so five tokens make one atom of size 5 but a
    // single unit.
    EXPECT_EQ(sentence.sig->nb_units, 1u);
    EXPECT_STREQ(get_at_d_strings(nullptr, sentence.sig->units, 0), "alpha , beta gamma.");
}

TEST(NearDupSignature, SentenceFormLowersHashesAndReservesOneValue)
{
    Words words;
    // hash("gupp") × 9283 + hash("gcj") is exactly 100000000 (no closing mark: it would count).
    Sig reserved(sign(words.tk, "gupp gcj", 0, 0));
    uint32_t atom = 0;
    ASSERT_TRUE(get_atom_dupdoc_signature(reserved.sig, 0, &atom, nullptr, nullptr));
    // The value 100000000 is reserved, so a sentence that hashes to it is stored as one less.
    EXPECT_EQ(atom, 99999999u);
    // Lower-cased before hashing; the modulus narrows the hash.
    Sig upper(sign(words.tk, "Gupp GCJ", 0, 0, 0, 1000));
    ASSERT_TRUE(get_atom_dupdoc_signature(upper.sig, 0, &atom, nullptr, nullptr));
    // The result is 999. Reducing 100000000 itself would give 0, so the reserved value is replaced
    // before the modulus is applied.
    EXPECT_EQ(atom, 99999999u % 1000);
}

TEST(NearDupSignature, TraceListsAcceptedAndRejectedSentences)
{
    Words words;
    const std::string trace = printed([&](FILE *out) {
        // With a minimum of two tokens "gupp gcj." is accepted with three, while "lone" has one
        // and is listed as rejected.
        Sig s(sign(words.tk, "gupp gcj. lone", 2, 0, 0, 0, out));
        EXPECT_EQ(s.sig->nb_atoms, 1u);
    });
    // The closing mark is a token in sentence form, so it enters the hash as a third step; the
    // unsigned arithmetic may wrap.
    const uint32_t h = (hash_word_dupdoc("gupp") * 9283 + hash_word_dupdoc("gcj")) * 9283 + hash_word_dupdoc(".");
    char head[16];
    snprintf(head, sizeof head, "%08X", h);
    EXPECT_EQ(trace, std::string(head) + ": [gupp][gcj][.]\n\nREJECTED: [lone]\n\n");
}

TEST(NearDupSignature, PooledSignatureReusesTablesAndClears)
{
    // The signature takes its tables from this pool, so it must be released before the pool, as at
    // the end of the test.
    dt_engine *pool = init_dt_engine();
    Words words;
    dupdoc_signature *sig = init_dupdoc_signature("pooled", pool, 1);
    ASSERT_NE(sig, nullptr);
    // Passing a signature as the last argument signs into it and returns the same pointer instead
    // of making a new one.
    ASSERT_EQ(text_to_dupdoc_signature("one two three.", words.tk, nullptr, nullptr, nullptr, 0, 2, 0, nullptr, 0,
                                       sig),
              sig);
    EXPECT_EQ(sig->nb_atoms, 2u);
    EXPECT_EQ(sig->nb_unit_positions, 1u);   // three words less the n-gram size
    clear_dupdoc_signature(sig);
    // Clearing drops the atoms and units but keeps the name, which leaves the signature ready for
    // another text.
    EXPECT_EQ(sig->nb_atoms, 0u);
    EXPECT_EQ(sig->nb_units, 0u);
    EXPECT_STREQ(get_buff_d_string(sig->name), "pooled");
    rm_dupdoc_signature(sig);
    rm_dt_engine(pool, 0);
}

TEST(NearDupCompare, SortedInsertionMergesEqualAtomsByWeight)
{
    Sig s(init_dupdoc_signature("w", nullptr, 0));
    add_atom_to_dupdoc_signature_sorted(s.sig, 5, 1, 1.0f);
    // The same atom again adds its size and averages the weights by size: (1 × 1.0 + 3 × 0.0) / 4
    // = 0.25, with size 4.
    add_atom_to_dupdoc_signature_sorted(s.sig, 5, 3, 0.0f);
    // As a signed number this atom would be negative and sort before 5; index 0 below must still
    // be the atom 5.
    add_atom_to_dupdoc_signature_sorted(s.sig, 0xF0000000u, 2, 1.0f);
    uint32_t size = 0;
    float weight = 0;
    ASSERT_EQ(s.sig->nb_atoms, 2u);
    get_atom_dupdoc_signature(s.sig, 0, nullptr, &size, &weight);
    EXPECT_EQ(size, 4u);
    EXPECT_FLOAT_EQ(weight, 0.25f);
    // Two atoms occupy indexes 0 and 1, so index 2 is out of range and answers 0.
    EXPECT_EQ(get_atom_dupdoc_signature(s.sig, 2, nullptr, nullptr, nullptr), 0);
}

TEST(NearDupCompare, RatiosTellHowMuchOfEachIsInTheOther)
{
    Words words;
    // N-grams do not cross a sentence end: this text has 3 + 3 = 6 atoms, not 7. The half shares
    // its 3 atoms with it, which gives 3/3 = 1 for the half and 3/6 = 0.5 for the whole.
    Sig whole(sign(words.tk, "a b c d. e f g h.", 0, 2));
    Sig half(sign(words.tk, "a b c d.", 0, 2));
    Sig other(sign(words.tk, "x y z.", 0, 2));
    // No ratio of these signatures is negative, so −1 would show an output that was never written.
    float rp = -1, rq = -1;
    compare_dupdoc_signature(half.sig, whole.sig, &rp, &rq, 0);
    EXPECT_FLOAT_EQ(rp, 1.0f);
    EXPECT_FLOAT_EQ(rq, 0.5f);
    // Either ratio may be left out by passing null.
    compare_dupdoc_signature(half.sig, other.sig, &rp, nullptr, 0);
    EXPECT_FLOAT_EQ(rp, 0.0f);
    // Atoms above 2^31 sort as unsigned on both sides.
    Sig high1(init_dupdoc_signature("h1", nullptr, 0)), high2(init_dupdoc_signature("h2", nullptr, 0));
    for (uint32_t atom : {3u, 0x80000000u, 0xFFFFFFF0u})
        add_atom_to_dupdoc_signature_sorted(high1.sig, atom, 1, 1.0f);
    for (uint32_t atom : {0x80000000u, 0xFFFFFFF0u})
        add_atom_to_dupdoc_signature_sorted(high2.sig, atom, 1, 1.0f);
    compare_dupdoc_signature(high1.sig, high2.sig, &rp, &rq, 0);
    // Of the three atoms on the first side two are shared, and both atoms of the second side are.
    // A merge by signed order could miss them, because 0x80000000 would then come before 3.
    EXPECT_FLOAT_EQ(rp, 2.0f / 3);
    EXPECT_FLOAT_EQ(rq, 1.0f);
}

TEST(NearDupCompare, SimHashFormHasNoAtomsAndComparesBits)
{
    Words words;
    // The last argument asks for the sim-hash form. Both the n-gram and the sentence variant then
    // fill a bit set and leave the atom table empty.
    Sig a(sign(words.tk, "the quick brown fox jumps. over the lazy dog.", 0, 2, 1));
    Sig b(sign(words.tk, "the quick brown fox jumps. over the lazy dog.", 0, 2, 1));
    Sig sentences(sign(words.tk, "the quick brown fox jumps. over the lazy dog.", 0, 0, 1));
    ASSERT_NE(a.sig->sim_hash, nullptr);
    EXPECT_EQ(a.sig->nb_atoms, 0u);
    EXPECT_EQ(sentences.sig->nb_atoms, 0u);
    EXPECT_NE(sentences.sig->sim_hash, nullptr);
    float rp = 0, rq = 0;
    // The last argument selects the comparison by bits, which is needed here since there are no
    // atoms to compare.
    compare_dupdoc_signature(a.sig, b.sig, &rp, &rq, 1);
    EXPECT_FLOAT_EQ(rp, 1.0f);
    EXPECT_FLOAT_EQ(rq, 1.0f);
    EXPECT_NE(printed([&](FILE *out) { print_dupdoc_signature(a.sig, out); }).find("Number of atoms: 0\n"),
              std::string::npos);
    // No set bit: a ratio that no threshold admits, not even 0.
    Sig empty(sign(words.tk, "", 0, 2, 1));
    compare_dupdoc_signature(empty.sig, a.sig, &rp, &rq, 1);
    // Written as a negated comparison so that both a negative ratio and a NaN pass; either fails a
    // test against a threshold.
    EXPECT_FALSE(rp >= 0.0f);
    EXPECT_FLOAT_EQ(rq, 0.0f);
}

TEST(NearDupCompare, SimHashCountersFollowEachBit)
{
    Sig s(init_dupdoc_signature("bits", nullptr, 0));
    // The argument is the highest index, so this set has 64 bits, 0 to 63.
    d_bits *bits = init_d_bits(63);
    set_at_d_bits(bits, 0, 1);
    set_at_d_bits(bits, 63, 1);
    increment_sim_hash_dupdoc_signature(s.sig, bits);
    increment_sim_hash_dupdoc_signature(s.sig, bits);
    set_at_d_bits(bits, 0, 0);
    increment_sim_hash_dupdoc_signature(s.sig, bits);
    // Turns the counters into bits by their sign. Each call added 1 for a set bit and took 1 for a
    // clear one: bit 0 has 1 + 1 − 1 = 1 and is set, bit 5 has −3 and is clear, bit 63 has 3 and
    // is set.
    finalize_sim_hash_dupdoc_signature(s.sig);
    float counter = 0;
    get_df_tab(s.sig->sim_hash_counters, 0, &counter);
    EXPECT_FLOAT_EQ(counter, 1.0f);
    get_df_tab(s.sig->sim_hash_counters, 5, &counter);
    EXPECT_FLOAT_EQ(counter, -3.0f);
    EXPECT_EQ(get_at_d_bits(s.sig->sim_hash, 0), 1);
    EXPECT_EQ(get_at_d_bits(s.sig->sim_hash, 63), 1);
    EXPECT_EQ(get_set_bits_d_bits(nullptr, s.sig->sim_hash), 2u);
    free_d_bits(bits);
}

// Gives each test a scratch directory for its documents and one word tokenizer. A store points at
// that same tokenizer, so a test removes its stores before the fixture goes.
class NearDupStore : public ::testing::Test {
  protected:
    std::string file(const std::string &name, const std::string &text) { return dir_.write(name, text); }
    dupdoc *build(const std::vector<std::string> &paths, uint32_t min_words = 0, uint32_t n = 2)
    {
        // The names borrow the characters of the paths, which stay alive for the whole build call.
        std::vector<const char *> names;
        for (const std::string &p : paths)
            names.push_back(p.c_str());
        return build_dupdoc(names.data(), static_cast<uint32_t>(names.size()), words_.tk, nullptr, nullptr,
                            min_words, n, 0, 0, 0);
    }
    std::string check(const dupdoc *store, float threshold)
    {
        return printed([&](FILE *out) { check_for_duplicates_dupdoc(store, out, threshold); });
    }
    // Strips the directory and the slash after it, so that expected names do not depend on where
    // the scratch directory lies.
    std::string base(const std::string &path) { return path.substr(dir_.path().size() + 1); }

    qv_test::ScratchDir dir_;
    Words words_;
};

TEST_F(NearDupStore, CheckReportsMatchesSubsetsAndUnmatchable)
{
    const std::string whole = file("whole", "a b c d. e f g h.");
    const std::string copy = file("copy", "a b c d. e f g h.");
    const std::string half = file("half", "a b c d.");
    const std::string tiny = file("tiny", "a. b.");   // no sentence reaches 2 words
    dupdoc *store = build({half, whole, copy, tiny});
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->nb_signatures, 4u);
    EXPECT_EQ(store->tokenizer, words_.tk);
    // At threshold 0.8 a pair matches when both ratios reach it; when just one does, the document
    // with the high ratio is the subset. The half has 3/3 against 3/6, hence 1.00/0.50. The tiny
    // file has no atoms and is reported as unmatchable instead of being paired.
    EXPECT_EQ(check(store, 0.8f), "warning: " + half + " IS_SUBSET_OF " + whole + " (1.00/0.50)\n" +
                                      "warning: " + half + " IS_SUBSET_OF " + copy + " (1.00/0.50)\n" +
                                      "warning: " + whole + " MATCHES " + copy + " (1.00/1.00)\n" +
                                      "warning: " + tiny + " CANNOT_BE_MATCHED -\n");
    rm_dupdoc(store, 0);

    // The longer document first: the same pair is a superset.
    store = build({whole, half});
    // The ratios follow the order of the documents in the store, so the same pair now reads
    // 0.50/1.00.
    EXPECT_EQ(check(store, 0.8f), "warning: " + whole + " IS_SUPERSET_OF " + half + " (0.50/1.00)\n");
    rm_dupdoc(store, 0);
}

TEST_F(NearDupStore, CompareWithAllReportsEachHitInItsSlots)
{
    dupdoc *store = build({file("d1", "a b c d."), file("d2", "x y z."), file("d3", "a b c d. e f.")});
    Sig probe(sign(words_.tk, "a b c d.", 0, 2));
    df_tab *ratios = init_df_tab(4);
    d_strings *names = init_d_strings(4);
    // Starting at slot 1 the hits fill slots 1 and 2: names at the slot itself, ratios at twice
    // the slot and the place after it. One ratio reaching the threshold is enough, as d3 counts
    // although its own ratio is 0.75.
    EXPECT_EQ(compare_sig_with_all_dupdoc(ratios, names, 1, probe.sig, store, 0.9f), 2u);
    float r = 0;
    get_df_tab(ratios, 2, &r);
    EXPECT_FLOAT_EQ(r, 1.0f);
    get_df_tab(ratios, 5, &r);
    // The second ratio of the hit in slot 2: d3 has 3 + 1 = 4 atoms, and the probe covers 3 of
    // them.
    EXPECT_FLOAT_EQ(r, 0.75f);
    EXPECT_EQ(base(get_at_d_strings(nullptr, names, 1)), "d1");
    EXPECT_EQ(base(get_at_d_strings(nullptr, names, 2)), "d3");
    // No ratio reaches 1.5, so nothing is reported, and the output tables may be null.
    EXPECT_EQ(compare_sig_with_all_dupdoc(nullptr, nullptr, 0, probe.sig, store, 1.5f), 0u);
    free_df_tab(ratios);
    rm_d_strings(names, 0);
    rm_dupdoc(store, 0);
}

TEST_F(NearDupStore, BoilerplateAtomsWeighNothing)
{
    dupdoc *store = build({file("p1", "menu home about us. first story here."),
                           file("p2", "menu home about us. second tale there.")});
    df2_tab *left = init_df2_tab(2);
    compare_dupdoc(store, store, left, nullptr);
    // Before the boilerplate is ignored the pages share the 3 atoms of the menu sentence out of 5
    // each.
    EXPECT_GT(get_at_df2_tab(left, 0, 1), 0.0f);
    Sig boilerplate(sign(words_.tk, "menu home about us.", 0, 2));
    ASSERT_TRUE(ignore_boilerplate_dupdoc(store, boilerplate.sig));
    // Empties the table so that the zero expected below cannot be confused with a value left from
    // the first comparison.
    clear_df2_tab(left);
    compare_dupdoc(store, store, left, nullptr);
    EXPECT_FLOAT_EQ(get_at_df2_tab(left, 0, 1), 0.0f);
    // A page still matches itself fully, because the two atoms of its own sentence keep their
    // weight.
    EXPECT_FLOAT_EQ(get_at_df2_tab(left, 0, 0), 1.0f);
    uint32_t size = 0;
    float weight = 1;
    get_atom_dupdoc_signature(get_signature_dupdoc(store, 0), 0, nullptr, &size, &weight);
    EXPECT_GT(size, 0u);   // sizes stay, weights go
    free_df2_tab(left);
    rm_dupdoc(store, 0);
}

TEST_F(NearDupStore, FileListSkipsEmptyLinesAndReportsAMissingList)
{
    const std::string a = file("a", "a b c.");
    // The same path stands twice with an empty line between: both copies become signatures, as the
    // list is not checked for repeats.
    const std::string list = file("list", a + "\n\n" + a + "\n");
    dupdoc *store = build_from_filelist_dupdoc(list.c_str(), words_.tk, nullptr, nullptr, 0, 2, 0, 0, 0);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->nb_signatures, 2u);
    EXPECT_STREQ(get_filename_dupdoc(store, 1), a.c_str());
    EXPECT_EQ(get_filename_dupdoc(store, 2), nullptr);
    rm_dupdoc(store, 0);

    // A list without any entry gives no store at all, the same result as a list that cannot be
    // opened.
    EXPECT_EQ(build_from_filelist_dupdoc(file("empty", "").c_str(), words_.tk, nullptr, nullptr, 0, 2, 0, 0, 0),
              nullptr);
    qv_test::ErrorRecorder errors;
    const std::string missing = dir_.at("missing");
    EXPECT_EQ(build_from_filelist_dupdoc(missing.c_str(), words_.tk, nullptr, nullptr, 0, 2, 0, 0, 0), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
}

TEST_F(NearDupStore, HtmlDocumentsAreSignedByTheirText)
{
    const std::string html = file("page.html", "<html><body><p>a b c d.</p></body></html>");
    d_string *text = init_d_string(10), *scratch = init_d_string(10);
    ASSERT_TRUE(load_document_dupdoc(html.c_str(), text, scratch, 1));
    EXPECT_EQ(std::string(get_buff_d_string(text)).find('<'), std::string::npos);
    free_d_string(text);
    free_d_string(scratch);
    // The HTML flag removes the markup before the text is signed. A tag name taken for a word
    // would add n-grams of its own, and the ratio would fall below 1.
    Sig from_html(file_to_dupdoc_signature(html.c_str(), words_.tk, nullptr, nullptr, nullptr, 0, 2, 0, 0, nullptr,
                                           1, nullptr));
    Sig plain(sign(words_.tk, "a b c d.", 0, 2));
    float rp = 0;
    compare_dupdoc_signature(from_html.sig, plain.sig, &rp, nullptr, 0);
    EXPECT_FLOAT_EQ(rp, 1.0f);
}

TEST(NearDupXml, FragmentEscapesTextsAndReadsBackAtomsAndSizes)
{
    Sig s(init_dupdoc_signature("doc", nullptr, 0));
    s.sig->units = init_d_strings(4);
    d_strings_add_str(s.sig->units, "a<b");
    d_strings_add_str(s.sig->units, "&c");
    s.sig->nb_units = 2;
    add_atom_to_dupdoc_signature_sorted(s.sig, 1, 1, 1.0f);
    add_atom_to_dupdoc_signature_sorted(s.sig, 0x12345678, 10, 1.0f);
    add_atom_to_dupdoc_signature_sorted(s.sig, 0xFFFFFFFFu, 300, 1.0f);
    d_string *out = init_d_string(10), *scratch = init_d_string(10);
    ASSERT_NE(dupdoc_sig_to_xml(out, s.sig, "http://x/?a=1&b=<2>", "7\"", scratch), nullptr);
    const std::string xml = get_buff_d_string(out);
    // Sizes are written in hexadecimal: 10 as a and 300 as 12c, since 256 + 2 × 16 + 12 = 300. The
    // id and the link are escaped like the units.
    EXPECT_EQ(xml, "<doc>\n<id>7&quot;</id>\n<body>\na&lt;b &amp;c \n</body>\n<sortedbody>\n0"
                   "10 AQAAAHhWNBL///// 1 a 12c \n</sortedbody>\n"
                   "<link>http://x/?a=1&amp;b=&lt;2&gt;</link>\n</doc>\n");

    // Read back as the index clients do: Base64 of the atoms, then the sizes.
    d_string *bytes = init_d_string(16);
    qv_base64_decode("AQAAAHhWNBL/////", QV_BASE64_TO_NUL, bytes);
    Sig back(init_dupdoc_signature("back", nullptr, 0));
    ASSERT_TRUE(set_dupdoc_atoms_from_d_string(bytes, back.sig, 0));
    // The return value is the number of characters used: seven for the three sizes, then a space
    // and a line break. Parsing stops in front of the closing tag, so a caller can go on from
    // there.
    EXPECT_EQ(parse_dupdoc_atom_sizes("1 a 12c \n</sortedbody>", back.sig), 9u);
    EXPECT_EQ(sizes_of(back.sig), (std::vector<uint32_t>{1, 10, 300}));
    float ratio = 0;
    compare_dupdoc_signature(s.sig, back.sig, &ratio, nullptr, 0);
    EXPECT_FLOAT_EQ(ratio, 1.0f);
    // Swapped words, and a size list cut short: the atoms without a size weigh nothing.
    ASSERT_TRUE(set_dupdoc_atoms_from_d_string(bytes, back.sig, 1));
    uint32_t atom = 0;
    get_atom_dupdoc_signature(back.sig, 0, &atom, nullptr, nullptr);
    // The first atom is 1; with its four bytes taken in reverse order it reads as 0x01000000.
    EXPECT_EQ(atom, 0x01000000u);
    // A size counts once a separator follows it. The 7 ends with the string and may be cut off, so
    // it is not taken, and two characters are used.
    EXPECT_EQ(parse_dupdoc_atom_sizes("5 7", back.sig), 2u);
    EXPECT_EQ(sizes_of(back.sig), (std::vector<uint32_t>{5, 0, 0}));
    free_d_string(bytes);
    free_d_string(out);
    free_d_string(scratch);
}

TEST(NearDupPrint, PrintedFormListsAtomsAndTotals)
{
    Sig s(init_dupdoc_signature("name", nullptr, 0));
    add_atom_to_dupdoc_signature_sorted(s.sig, 0xAB, 2, 1.0f);
    add_atom_to_dupdoc_signature_sorted(s.sig, 0xCD, 3, 0.5f);
    // The weighed total multiplies each size by its weight: 2 × 1.0 + 3 × 0.5 = 3.5.
    EXPECT_EQ(printed([&](FILE *out) { print_dupdoc_signature(s.sig, out); }),
              "Signature for document: name\n\n"
              "Atom        Size    Weight\n"
              "--------    ----    ------\n"
              "000000AB       2    1.0000\n"
              "000000CD       3    0.5000\n"
              "\nNumber of atoms: 2\n"
              "Total size: 5 raw, 3.5000 weighed\n");
}

class NearDupFiles : public ::testing::Test {
  protected:
    // Runs before each test, so registering kinds that are already registered must answer 1 as
    // well.
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
    // A grammar tokenizer: it has a file form, which the store needs.
    static tokenizer_o *grammar()
    {
        const char config[] = "ALPHABETIC=[a-zA-Z]\nDIGIT=[0-9]\n";
        // The length leaves out the terminating zero, which is not part of the configuration. The
        // cast is harmless because the stream is opened for reading.
        FILE *in = fmemopen(const_cast<char *>(config), sizeof config - 1, "r");
        gram_tokenizer *gt = read_ascii_gram_tokenizer(in);
        fclose(in);
        tokenizer_o *tk = gram_tokenizer_to_tokenizer_o(gt);
        return tk;
    }
    static std::string bytes_of(const dupdoc *store)
    {
        return printed([&](FILE *out) { EXPECT_EQ(write_dupdoc(out, store), 1); });
    }
    static dupdoc *read_bytes(const std::string &bytes)
    {
        FILE *in = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
        dupdoc *store = read_dupdoc(in);
        fclose(in);
        return store;
    }
    // Two atom signatures and one sim-hash signature under one grammar tokenizer.
    dupdoc *sample()
    {
        tokenizer_o *tk = grammar();
        dupdoc *store = init_dupdoc();
        store->tokenizer = tk;
        // These settings differ from the arguments the signatures are made with. They are there to
        // be found again after reading and do not affect the signatures.
        store->min_words = 2;
        store->ngram_size = 3;
        for (const char *text : {"one two three four. five six seven eight.", "nine ten eleven."})
            add_signature_to_dupdoc(store, text_to_dupdoc_signature(text, tk, nullptr, nullptr, nullptr, 0, 2, 0,
                                                                    nullptr, 0, nullptr));
        // The third signature is a sim-hash, so the file holds both forms and the cuts below pass
        // through each.
        add_signature_to_dupdoc(store, text_to_dupdoc_signature("one two three four.", tk, nullptr, nullptr, nullptr,
                                                                0, 2, 1, nullptr, 0, nullptr));
        set_filename_dupdoc_signature(get_signature_dupdoc(store, 0), "first");
        return store;
    }
    qv_test::ScratchDir dir_;
};

TEST_F(NearDupFiles, StoreRoundTripsItsSignaturesSettingsAndTokenizer)
{
    dupdoc *store = sample();
    const std::string bytes = bytes_of(store);
    dupdoc *back = read_bytes(bytes);
    ASSERT_NE(back, nullptr);
    // Names are written with their string's capacity, which the string reader raises by
    // one: only that byte per name may differ.
    EXPECT_EQ(bytes_of(back).size(), bytes.size() + 3);
    EXPECT_EQ(back->nb_signatures, 3u);
    EXPECT_EQ(back->min_words, 2u);
    EXPECT_EQ(back->ngram_size, 3u);
    EXPECT_STREQ(get_filename_dupdoc(back, 0), "first");
    EXPECT_EQ(get_signature_dupdoc(back, 0)->units, nullptr);   // units are not stored
    for (uint32_t i = 0; i < 3; i++) {
        float rp = 0, rq = 0;
        // The signature at index 2 has bits and no atoms, so it needs the other comparison.
        compare_dupdoc_signature(get_signature_dupdoc(store, i), get_signature_dupdoc(back, i), &rp, &rq, i == 2);
        EXPECT_FLOAT_EQ(rp, 1.0f) << i;
        EXPECT_FLOAT_EQ(rq, 1.0f) << i;
    }
    // The tokenizer read back signs texts as the written one did.
    Sig again(text_to_dupdoc_signature("nine ten eleven.", back->tokenizer, nullptr, nullptr, nullptr, 0, 2, 0,
                                       nullptr, 0, nullptr));
    float rp = 0;
    compare_dupdoc_signature(again.sig, get_signature_dupdoc(store, 1), &rp, nullptr, 0);
    EXPECT_FLOAT_EQ(rp, 1.0f);

    const std::string path = dir_.at("store.dup");
    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_EQ(write_dupdoc(out, store), 1);
    // Closing flushes the buffered bytes; the file has to be complete before it is loaded by path.
    fclose(out);
    dupdoc *loaded = load_dupdoc(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->nb_signatures, 3u);
    // The flag is a setting of the store. It stays 0 even though one of the signatures is a
    // sim-hash.
    EXPECT_EQ(loaded->sim_hash, 0u);
    rm_dupdoc(loaded, 0);
    rm_dupdoc(back, 0);
    rm_dupdoc(store, 0);
}

TEST_F(NearDupFiles, EveryTruncationAndBadHeaderIsRefused)
{
    dupdoc *store = sample();
    const std::string bytes = bytes_of(store);
    rm_dupdoc(store, 0);
    qv_test::ErrorRecorder errors;
    // Covers each length from 0 up to one byte short of the whole. A reader that accepted any of
    // them would return a store with parts left out.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(read_bytes(bytes.substr(0, cut)), nullptr);
    }
    std::string wrong = bytes;
    // The header numbers are little-endian, so changing the first byte of the version is enough to
    // turn it into 2.
    wrong[0] = 2;   // version
    EXPECT_EQ(read_bytes(wrong), nullptr);
    EXPECT_EQ(errors.last(), "unknown dupdoc version (2)\n");
    wrong = bytes;
    wrong[4] = 0;   // type
    EXPECT_EQ(read_bytes(wrong), nullptr);
    EXPECT_EQ(errors.last(), "not a valid dupdoc stream\n");
    // A signature count far beyond the bytes: refused before anything is allocated.
    wrong = bytes;
    // The count occupies bytes 8 to 11, low byte first. Setting its highest byte to 0x7f asks for
    // more than two billion signatures.
    wrong[11] = 0x7f;
    EXPECT_EQ(read_bytes(wrong), nullptr);

    const std::string missing = dir_.at("none.dup");
    EXPECT_EQ(load_dupdoc(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), missing + ": unable to open file\n");
    // The explicit length is needed because the text contains zero bytes, at the first of which a
    // plain C string would end.
    const std::string other = dir_.write("other.dup", std::string("\1\0\0\0\7\0\0\0", 8));
    EXPECT_EQ(load_dupdoc(other.c_str()), nullptr);
    // The loader reports a wrong type in words of its own, with the path in front, unlike the
    // message of the stream reader above.
    EXPECT_EQ(errors.last(), other + ": not a valid dupdoc file\n");
}

TEST_F(NearDupFiles, SignatureRecordRefusesCountsBeyondItsTables)
{
    Words words;
    // Four words and n = 2 give three atoms, which is the count searched for in the bytes below.
    Sig s(sign(words.tk, "a b c d.", 0, 2));
    std::string bytes = printed([&](FILE *out) { EXPECT_EQ(write_dupdoc_signature(out, s.sig), 1); });
    qv_test::ErrorRecorder errors;
    FILE *in = fmemopen(bytes.data(), bytes.size(), "rb");
    dupdoc_signature *back = read_dupdoc_signature(in);
    fclose(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_atoms, 3u);
    rm_dupdoc_signature(back);
    // Raise the stored atom count past the tables' size.
    const std::string needle(reinterpret_cast<const char *>("\3\0\0\0"), 4);
    const size_t at = bytes.find(needle);
    ASSERT_NE(at, std::string::npos);
    // Changes the count from 3 to 112, while the tables in the record still hold three atoms.
    bytes[at] = 0x70;
    in = fmemopen(bytes.data(), bytes.size(), "rb");
    EXPECT_EQ(read_dupdoc_signature(in), nullptr);
    fclose(in);
    EXPECT_TRUE(errors.any_starts_with("Corrupt dupdoc signature"));
}

// A word dictionary: sentences need at least half their words known, and the store keeps
// the dictionary in its file.
TEST_F(NearDupFiles, WordDictionaryDecidesWhichSentencesCount)
{
    set_trace_build_classifier(0);
    const std::string words = dir_.write("words.txt", "alpha,1\nbeta,2\ngamma,3\n");
    classifier *dictionary = build_classifier_with_strings(words.c_str(), '/', ',', 0);
    ASSERT_NE(dictionary, nullptr);
    ASSERT_NE(lookup_entry_classifier("alpha", '/', dictionary), 0u);
    tokenizer_o *tk = grammar();
    struct Case {
        const char *text;
        uint32_t atoms;
    };
    // In the first text 2 of 4 words are known, exactly half, so it counts and gives 4 − 1 = 3
    // atoms. In the second 1 of 4 is known and the sentence is dropped. The third is fully known
    // and gives 2.
    for (const Case &c : {Case{"alpha beta zzz yyy", 3}, Case{"alpha zzz yyy xxx", 0}, Case{"alpha beta gamma", 2}}) {
        SCOPED_TRACE(c.text);
        Sig s(text_to_dupdoc_signature(c.text, tk, nullptr, dictionary, nullptr, 0, 2, 0, nullptr, 0, nullptr));
        EXPECT_EQ(s.sig->nb_atoms, c.atoms);
    }
    dupdoc *store = init_dupdoc();
    store->tokenizer = tk;
    inc_refcount_classifier(dictionary);
    store->dictionary = dictionary;
    add_signature_to_dupdoc(store, text_to_dupdoc_signature("alpha beta gamma", tk, nullptr, dictionary, nullptr, 0,
                                                            2, 0, nullptr, 0, nullptr));
    const std::string bytes = bytes_of(store);
    dupdoc *back = read_bytes(bytes);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->dictionary, nullptr);
    EXPECT_NE(lookup_entry_classifier("gamma", '/', back->dictionary), 0u);
    // A word that was not in the source must stay unknown, or the dictionary read back would let
    // other sentences through.
    EXPECT_EQ(lookup_entry_classifier("delta", '/', back->dictionary), 0u);
    qv_test::ErrorRecorder errors;
    // Tries the 40 longest incomplete lengths; cutting a store at every length is done above for
    // one without a dictionary.
    for (size_t cut = bytes.size() - 40; cut < bytes.size(); cut++)
        EXPECT_EQ(read_bytes(bytes.substr(0, cut)), nullptr) << cut;
    rm_dupdoc(back, 0);
    rm_dupdoc(store, 0);
}

// A store or signature cut short by the device is never reported as written.
TEST_F(NearDupFiles, WritersReportEveryFailedWrite)
{
    dupdoc *store = sample();
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *f) { return write_dupdoc(f, store) == 1; }, 256);
    // The loop ends with a complete write, whose bytes must equal those of an undisturbed one, so
    // earlier failures leave no mark on the store.
    EXPECT_EQ(whole, bytes_of(store));
    // Signature 2 is the sim-hash one, so a failure while its bits are written is also tested
    // outside a store.
    qv_test::run_write_failure_loop(
        [&](FILE *f) { return write_dupdoc_signature(f, get_signature_dupdoc(store, 2)) == 1; }, 256);
    rm_dupdoc(store, 0);
}

// A refused allocation while a store is read gives null and leaks nothing.
TEST_F(NearDupFiles, ReaderSurvivesRefusedAllocations)
{
    dupdoc *store = sample();
    std::string bytes = bytes_of(store);
    rm_dupdoc(store, 0);
    // The bytes are prepared before the loop, so the refusals hit the reader and not the building
    // of the sample. A store that does get read is removed under the owner it carries.
    qv_test::run_sampled_fault_loop([&] { return read_bytes(bytes); }, [](dupdoc *d) { rm_dupdoc(d, d->owner); });
}

}  // namespace
