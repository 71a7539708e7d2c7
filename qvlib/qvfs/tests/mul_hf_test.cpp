// The Huffman-coded automaton: what it is built from comes back transition for transition
// through the slots, from a file and from an image mapped elsewhere; damaged files and
// images are refused; the large word list is looked up whole.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_codes.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_codes.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/repr/mul_hf.h"
#include "qvfs/repr/mul_hf_fso.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/mul_l4_test_support.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/alpha_code.h"
#include "qvzp/bit_vector.h"
#include "qvzp/code_o.h"
#include "qvzp/gamma_delta.h"
#include "qvzp/hf_ascii_io.h"
#include "qvzp/value_map.h"
#include "qvstd/d_string.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

struct FreeMulHf {
    void operator()(mul_hf *m) const { free_mul_hf(m); }
};
using HfPtr = std::unique_ptr<mul_hf, FreeMulHf>;
struct FreeL13 {
    void operator()(at_l13 *a) const { free_at_l13(a); }
};
using L13Ptr = std::unique_ptr<at_l13, FreeL13>;
struct RmFso {
    void operator()(fso *f) const { rm_fsobject(f); }
};
using FsoPtr = std::unique_ptr<fso, RmFso>;

// An automaton as plain data: per state its type and its transitions in order.
struct Trans {
    std::vector<uint32_t> letters;
    uint32_t target;
    bool operator==(const Trans &) const = default;
};
struct Plain {
    std::vector<int32_t> types;
    std::vector<std::vector<Trans>> trans;
    bool operator==(const Plain &) const = default;
};

Plain plain_of(fso *f)
{
    Plain p;
    const uint32_t dim = f->slots.spaceDim(f);
    fso_trans_iterator cursor(f);
    for (uint32_t s = 0; s < f->nb_states; s++) {
        p.types.push_back(f->slots.stateType(f, s));
        p.trans.emplace_back();
        for (void *t = cursor.first(s); t != nullptr; t = cursor.next()) {
            Trans x{std::vector<uint32_t>(dim), f->slots.arrStateX(f, t)};
            f->slots.labelsX(f, x.letters.data(), t);
            for (uint32_t b = 0; b < dim; b++)
                EXPECT_EQ(f->slots.labelX(f, t, b), x.letters[b]);
            p.trans.back().push_back(x);
        }
    }
    return p;
}

Plain plain_of(mul_hf *m)
{
    m->count += 2;   // the wrapper never frees it
    fso *f = mul_hf_to_fsobject(m);
    Plain p = plain_of(f);
    free_fso_surface(&f);
    m->count -= 2;
    return p;
}

Plain plain_of(at_l13 *a)
{
    fso *f = at_l13_to_fsobject(a);
    Plain p = plain_of(f);
    free_fso_surface(&f);
    return p;
}

// A dictionary whose transitions are listed out of label order in one state, with a self
// loop, a way back, a state without transitions and types above 255.
at_l13 *small_at_l13()
{
    at_l13 *a = init_at_l13(8);
    for (int i = 0; i < 6; i++)
        add_state_atl13(a);
    add_path_tree_atl13(a, 0, "ab", 5);
    add_path_tree_atl13(a, 0, "b", 700);
    add_tr_atl13_ordered(a, 3, 'z', 3);
    add_tr_atl13_ordered(a, 2, 'c', 0);
    add_tr_atl13_ordered(a, 4, 'q', 1);
    set_type_at_l13(a, 4, 1);
    // Cells of state 0 put out of order by hand.
    at_l13_cell *first = a->state[0]->trans;
    if (first != nullptr && first->next != nullptr) {
        at_l13_cell *second = first->next;
        first->next = second->next;
        second->next = first;
        a->state[0]->trans = second;
    }
    return a;
}

// Three bands: a CHAR band, an INT band with large and repeated letters, a CHAR band;
// offsets forward, backward and zero.
mul_l4 *three_bands()
{
    mul_l4 *m = init_mul_l4(0, 3);
    for (int i = 0; i < 5; i++)
        add_state_mul_l4(m);
    alph_o *chars = get_alp_ascii_alph_o('0');
    add_count_alph_o(chars);
    add_count_alph_o(chars);
    m->alph[0] = chars;
    m->alph[2] = chars;
    alph_o *ints = new_alp_int_alph_o(ALP_INT_PLAIN);
    add_count_alph_o(ints);
    m->alph[1] = ints;
    const uint32_t cells[][5] = {{0, 'a', 70000, 'x', 1}, {0, 'b', 3, 'y', 4}, {1, 'c', 3, 'x', 1},
                                 {1, 'a', 1u << 30, 'z', 0}, {3, 'a', 7, 'x', 2}, {4, 255, 3, 0, 3}};
    for (const auto &c : cells)
        add_tr_mul_l4_ordered(m, c[0], c + 1, c[4]);
    m->state[2]->type = 5;
    m->state[4]->type = 9;
    return m;
}

HfPtr from_mul_l4(mul_l4 *m)
{
    fso *f = mul_l4_to_fsobject(m);
    HfPtr hf(fso_to_mul_hf(f));
    free_fso_surface(&f);
    return hf;
}

Plain plain_of_mul_l4(mul_l4 *m)
{
    fso *f = mul_l4_to_fsobject(m);
    Plain p = plain_of(f);
    free_fso_surface(&f);
    return p;
}

std::string body_of(const mul_hf *m)
{
    return mul_l4_test::written([m](FILE *f) { EXPECT_EQ(write_mul_hf(f, m), 1); });
}

HfPtr read_body(const std::string &bytes)
{
    return HfPtr(mul_l4_test::read_from(bytes, read_mul_hf));
}

// ------------------------------------------------------------------------------ building

TEST(MulHf, KeepsEveryTransitionOfAnAtL13InItsOrder)
{
    L13Ptr a(small_at_l13());
    HfPtr m(at_l13_to_mul_hf(a.get()));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->source_type, MUL_HF_FROM_AT_L13);
    EXPECT_EQ(m->nb_states, a->nb_states);
    EXPECT_EQ(m->nb_trans, a->nb_trans);
    EXPECT_EQ(plain_of(m.get()), plain_of(a.get()));
    // Letters out of order in state 0: the look-up may not stop at the first larger one.
    EXPECT_EQ(m->band0_sorted, 0u);
    EXPECT_EQ(isin_word_mul_hf(m.get(), "ab"), 5u);
    EXPECT_EQ(isin_word_mul_hf(m.get(), "b"), 700u);
    EXPECT_EQ(isin_word_mul_hf(m.get(), "a"), QV_NONE);
    int32_t type = 0;
    L13Ptr back(unzip_mul_hf(m.get(), &type));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(type, MUL_HF_FROM_AT_L13);
    EXPECT_EQ(plain_of(back.get()), plain_of(a.get()));
    EXPECT_EQ(back->nb_trans, a->nb_trans);
}

TEST(MulHf, KeepsEveryBandOfAnyFso)
{
    std::unique_ptr<mul_l4, mul_l4_test::FreeMulL4> source(three_bands());
    HfPtr m = from_mul_l4(source.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->dim, 3u);
    EXPECT_EQ(m->source_type, MUL_HF_FROM_FSO);
    EXPECT_EQ(plain_of(m.get()), plain_of_mul_l4(source.get()));
    // CHAR bands get a byte Huffman code, the INT band an integer code; none keeps an alphabet.
    EXPECT_EQ(m->band_codes[0]->kind, CODE_O_HF_ASCII);
    EXPECT_NE(m->band_codes[1]->kind, CODE_O_HF_ASCII);
    for (uint32_t b = 0; b < 3; b++)
        EXPECT_EQ(m->alph[b], nullptr);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(unzip_mul_hf(m.get(), nullptr), nullptr);
    EXPECT_EQ(errors.last(), "Unable to unzip the object");
}

TEST(MulHf, GivesAlphabetsItDidNotStore)
{
    std::unique_ptr<mul_l4, mul_l4_test::FreeMulL4> source(three_bands());
    HfPtr m = from_mul_l4(source.get());
    ASSERT_NE(m, nullptr);
    FsoPtr f(mul_hf_to_fsobject(m.release()));
    alph_o *band0 = f->slots.getAlph(f.get(), 0);
    ASSERT_NE(band0, nullptr);
    EXPECT_EQ(band0->type, ALPH_CHAR);
    EXPECT_EQ(f->slots.getAlph(f.get(), 0), band0);   // made once
    ASSERT_NE(f->slots.getAlph(f.get(), 1), nullptr);
    EXPECT_EQ(f->slots.getAlph(f.get(), 1)->type, ALPH_INT);
    EXPECT_EQ(f->slots.getAlph(f.get(), 3), nullptr);
    qv_test::ErrorRecorder errors;
    f->slots.setAlph(f.get(), 0, band0);
    EXPECT_EQ(errors.last(), "Cannot change an empty alphabet.");
}

TEST(MulHf, RefusesALetterAboveAByteInACharacterBand)
{
    std::unique_ptr<mul_l4, mul_l4_test::FreeMulL4> source(init_mul_l4(0, 1));
    add_state_mul_l4(source.get());
    add_state_mul_l4(source.get());
    source->alph[0] = get_alp_ascii_alph_o('0');
    add_count_alph_o(source->alph[0]);
    const uint32_t letters[][1] = {{'a'}, {300}};
    for (const auto &l : letters)
        add_tr_mul_l4_ordered(source.get(), 0, l, 1);
    qv_test::ErrorRecorder errors;
    fso *f = mul_l4_to_fsobject(source.get());
    // A byte code would have stood for 300 by its low byte, 44 (',').
    EXPECT_EQ(fso_to_mul_hf(f), nullptr);
    EXPECT_EQ(errors.last(), "The letter 300 of the band 0 is bigger than 255 and cannot be encoded with a HF_ASCII code");
    free_fso_surface(&f);
}

TEST(MulHf, UsesTheCodesItIsGivenAndLeavesThemToTheCaller)
{
    L13Ptr a(small_at_l13());
    code_o *letters = hf_ascii_to_code_o(make_hf_ascii_from_at_l13(a.get()));
    code_o *offsets = build_best_offset_code_o_at_l13(a.get());
    code_o *types = build_best_stype_code_o_at_l13(a.get());
    ASSERT_TRUE(letters != nullptr && offsets != nullptr && types != nullptr);
    HfPtr m(at_l13_to_mul_hf_buff(a.get(), letters, offsets, types));
    ASSERT_NE(m, nullptr);
    for (code_o *c : {letters, offsets, types})
        rm_code_o(c, 0);   // the caller's uses go; the record's stay
    EXPECT_EQ(plain_of(m.get()), plain_of(a.get()));
}

TEST(MulHf, AStateWithoutTransitionsHasOnlyItsType)
{
    L13Ptr a(init_at_l13(2));
    add_state_atl13(a.get());
    set_type_at_l13(a.get(), 0, 5);
    HfPtr m(at_l13_to_mul_hf(a.get()));
    ASSERT_NE(m, nullptr);
    FsoPtr f(mul_hf_to_fsobject(m.release()));
    fso_trans_iterator cursor(f.get());
    EXPECT_EQ(cursor.first(0), nullptr);
    EXPECT_EQ(cursor.first(1), nullptr);   // no such state
    EXPECT_EQ(f->slots.stateType(f.get(), 0), 5);
    EXPECT_EQ(isin_asword_det_fso(f.get(), ""), 5u);
}

TEST(MulHf, FindsTransitionsByLetter)
{
    std::unique_ptr<mul_l4, mul_l4_test::FreeMulL4> source(three_bands());
    FsoPtr f(mul_hf_to_fsobject(from_mul_l4(source.get()).release()));
    fso_trans_iterator cursor(f.get());
    void *t = f->slots.firstTransLetX(f.get(), cursor.get(), 1, 'x', 2);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(f->slots.arrStateX(f.get(), t), 1u);
    EXPECT_EQ(f->slots.nextTransLetX(f.get(), cursor.get(), 'x', 2), nullptr);
    EXPECT_EQ(f->slots.firstTransLetX(f.get(), cursor.get(), 0, 'q', 0), nullptr);
}

TEST(MulHf, ReleasesByUseCountAndOwner)
{
    L13Ptr a(small_at_l13());
    mul_hf *m = at_l13_to_mul_hf(a.get());
    ASSERT_NE(m, nullptr);
    m->count = 2;
    m->owner = 4;
    rm_mul_hf(m, 3);   // another owner: nothing
    EXPECT_EQ(m->count, 2u);
    rm_mul_hf(m, 4);
    EXPECT_EQ(m->count, 1u);
    rm_mul_hf(m, 4);   // freed (the sanitizer sees a leak otherwise)
}

TEST(MulHf, DisplaysItsStates)
{
    L13Ptr a(init_at_l13(3));
    add_state_atl13(a.get());
    add_path_tree_atl13(a.get(), 0, "x", 5);
    HfPtr m(at_l13_to_mul_hf(a.get()));
    const std::string text = qv_test::bytes_written_by([&](FILE *f) { display_mul_hf(f, m.get(), 0); });
    EXPECT_EQ(text, "AUTOMATON OF TYPE MUL_LH.\n\n\nNUMBER OF STATES  : 2.\nNUMBER OF TRANSITIONS : 1.\n"
                    "---  STATES  -----------.\n(0 : NOT TERMINAL; 5 : TERMINAL)\n[0,0]:- x ->1,\n[1,5]:\n");
}

// --------------------------------------------------------------------------------- files

TEST(MulHfFile, ReadsBackWhatItWrote)
{
    std::unique_ptr<mul_l4, mul_l4_test::FreeMulL4> source(three_bands());
    L13Ptr a(small_at_l13());
    HfPtr both[] = {from_mul_l4(source.get()), HfPtr(at_l13_to_mul_hf(a.get()))};
    for (HfPtr &m : both) {
        ASSERT_NE(m, nullptr);
        HfPtr back = read_body(body_of(m.get()));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->reserved, 0);
        EXPECT_EQ(back->source_type, m->source_type);
        EXPECT_EQ(back->dim, m->dim);
        EXPECT_EQ(plain_of(back.get()), plain_of(m.get()));
        EXPECT_EQ(body_of(back.get()), body_of(m.get()));
    }
}

TEST(MulHfFile, ReadsThroughTheFsoReaderByItsTag)
{
    L13Ptr a(small_at_l13());
    FsoPtr f(mul_hf_to_fsobject(at_l13_to_mul_hf(a.get())));
    const std::string bytes = mul_l4_test::written([&](FILE *out) { EXPECT_EQ(f->slots.write(f.get(), out), 1); });
    FsoPtr back(mul_l4_test::read_from(bytes, read_fsobject));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, static_cast<uint32_t>(MUL_HF_TYPE));
    EXPECT_EQ(plain_of(back.get()), plain_of(f.get()));
}

TEST(MulHfFile, StopsAtAWrongTypeOrVersion)
{
    L13Ptr a(small_at_l13());
    HfPtr m(at_l13_to_mul_hf(a.get()));
    const std::string body = body_of(m.get());
    struct Case {
        size_t at;
        int32_t word;
        const char *error;
    };
    for (const Case &c : {Case{0, 28344, "Incorrect file type."}, Case{4, 3, "Unknown version."}}) {
        std::string bad = body;
        bad.replace(c.at, 4, qv_test::le32(c.word));
        qv_test::ErrorRecorder errors;
        FILE *in = qv_test::stream_of(bad);
        EXPECT_EQ(read_mul_hf(in), nullptr);
        EXPECT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.last(), c.error);
        EXPECT_EQ(ftell(in), 12);   // nothing read past the header
        p_fclose(in);
    }
}

TEST(MulHfFile, RefusesEveryCutAndADamagedState)
{
    L13Ptr a(small_at_l13());
    HfPtr m(at_l13_to_mul_hf(a.get()));
    const std::string body = body_of(m.get());
    qv_test::ErrorRecorder errors;
    for (size_t cut = 0; cut < body.size(); cut++) {
        SCOPED_TRACE(cut);
        errors.raised().clear();
        EXPECT_EQ(read_body(body.substr(0, cut)), nullptr);
        EXPECT_GE(errors.count(), 1u);
    }
    // The transition count, one more than the states hold.
    std::string bad = body;
    const size_t counts = body.find(qv_test::le32(0) + qv_test::le32(static_cast<int32_t>(m->nb_states)));
    ASSERT_NE(counts, std::string::npos);
    bad.replace(counts + 8, 4, qv_test::le32(static_cast<int32_t>(m->nb_trans + 1)));
    errors.raised().clear();
    EXPECT_EQ(read_body(bad), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Corrupt mul_hf automaton: ")) << errors.last();
}

TEST(MulHfFile, ReportsEveryWriteFailure)
{
    std::unique_ptr<mul_l4, mul_l4_test::FreeMulL4> source(three_bands());
    HfPtr m = from_mul_l4(source.get());
    qv_test::run_write_failure_loop([&](FILE *f) {
        const bool ok = write_mul_hf(f, m.get()) == 1;
        release_file_file_cookies(f);
        return ok;
    });
}

// -------------------------------------------------------------------------------- images

std::string file_image_of(fso *f)
{
    return qv_test::bytes_written_by([f](FILE *out) { EXPECT_GT(serialize_to_file_fsobject(out, f), 0u); });
}

TEST(MulHfImage, ReadsTheSameMappedAtAnotherAddress)
{
    std::unique_ptr<mul_l4, mul_l4_test::FreeMulL4> source(three_bands());
    L13Ptr a(small_at_l13());
    HfPtr both[] = {from_mul_l4(source.get()), HfPtr(at_l13_to_mul_hf(a.get()))};
    for (HfPtr &m : both) {
        ASSERT_NE(m, nullptr);
        const Plain expected = plain_of(m.get());
        FsoPtr f(mul_hf_to_fsobject(m.release()));
        const uint64_t size = mem_fsobject(f.get());
        std::vector<uint64_t> built(size / 8 + 1), moved(size / 8 + 1);
        ASSERT_EQ(serialize_fsobject(f.get(), built.data()), size);
        memcpy(moved.data(), built.data(), size);
        const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
        built.assign(built.size(), 0);   // nothing may still point there
        FsoPtr mapped(offset_pointers_fsobject(moved.data(), &extent));
        ASSERT_NE(mapped, nullptr);
        EXPECT_EQ(mapped->owner, -1);
        EXPECT_EQ(static_cast<mul_hf *>(mapped->surface)->owner, -1);
        EXPECT_EQ(plain_of(mapped.get()), expected);
        ASSERT_NE(mapped->slots.getAlph(mapped.get(), 0), nullptr);
        // The stream form relocates from file positions alike.
        const std::string file = file_image_of(f.get());
        std::vector<uint64_t> copy(file.size() / 8);
        memcpy(copy.data(), file.data(), file.size());
        const image_extent from_file = qv_test::extent_between(nullptr, copy.data(), file.size());
        FsoPtr again(offset_pointers_fsobject(copy.data(), &from_file));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(plain_of(again.get()), expected);
    }
}

// Integer codes of every kind the choice makes lie in some image: offsets spread over
// many magnitudes (delta), letters dominated by two values (alpha_n), types of many values.
mul_l4 *many_codes(uint32_t n = 3000)
{
    mul_l4 *m = init_mul_l4(0, 2);
    for (uint32_t i = 0; i < n; i++)
        add_state_mul_l4(m);
    for (uint32_t s = 0; s + 1 < n; s++) {
        const uint32_t jump = 1u << (s % 11), common = s % 20 < 9 ? 7 : s % 20 < 18 ? 9 : 1000 + s;
        const uint32_t letters[] = {s % 7, common};
        add_tr_mul_l4_ordered(m, s, letters, s + jump < n ? s + jump : s - jump % (s + 1));
        m->state[s]->type = static_cast<int32_t>(s % 3 == 0 ? 1000 + s : 0);
    }
    return m;
}

// Two bands: bytes, and a frozen dictionary of the strings noun and verb.
mul_l4 *dictionary_band(uint32_t *noun, uint32_t *verb)
{
    mul_l4 *m = init_mul_l4(0, 2);
    for (int i = 0; i < 3; i++)
        add_state_mul_l4(m);
    m->alph[0] = get_alp_ascii_alph_o('0');
    add_count_alph_o(m->alph[0]);
    hash_string *table = init_hash_string(16, 0);
    set_id_mapping_hash_string(table);   // letters are the ids, in order of entry
    add_if_absent_hash_string_id("noun", table);
    add_if_absent_hash_string_id("verb", table);
    alph_o *words = static_hash_string_to_alph_o(hash_string_to_static_hash_string(table));
    free_hash_string(table);
    add_count_alph_o(words);
    m->alph[1] = words;
    *noun = inString_alph_o(words, "noun", nullptr);
    *verb = inString_alph_o(words, "verb", nullptr);
    const uint32_t cells[][3] = {{'a', *noun, 1}, {'b', *verb, 2}, {'c', *noun, 2}};
    for (const auto &c : cells)
        add_tr_mul_l4_ordered(m, 0, c, c[2]);
    return m;
}

const qv_test::damaged_image_kind kMulHfImage = {
    "mul_hf",
    [] {
        std::unique_ptr<mul_l4, mul_l4_test::FreeMulL4> source(three_bands());
        FsoPtr f(mul_hf_to_fsobject(from_mul_l4(source.get()).release()));
        return file_image_of(f.get());
    },
    // The kind's relocator: the tag that chooses it is the dispatcher's business.
    [](const void *image, const image_extent *extent) -> void * {
        return offset_pointersFSO_mul_hf(image, extent, nullptr);
    },
    [](const void *object) {
        auto *f = static_cast<fso *>(const_cast<void *>(object));
        (void)plain_of(f);
        (void)isin_asword_det_fso(f, "ab");
        (void)f->slots.getAlph(f, 1);
    },
    [](void *object) { rm_fsobject(static_cast<fso *>(object)); },
};

// The same over the integer code kinds whose images this module lays itself.
const qv_test::damaged_image_kind kMulHfIntegerCodesImage = {
    "mul_hf with integer codes",
    [] {
        std::unique_ptr<mul_l4, mul_l4_test::FreeMulL4> source(many_codes(120));
        FsoPtr f(mul_hf_to_fsobject(from_mul_l4(source.get()).release()));
        return file_image_of(f.get());
    },
    kMulHfImage.relocate, kMulHfImage.exercise, kMulHfImage.release,
};

TEST(MulHfImage, RefusesOrSurvivesEveryDamage)
{
    qv_test::check_damaged_images(kMulHfImage);
    qv_test::check_damaged_images(kMulHfIntegerCodesImage);
}

// The codes' kinds still relocate their codes onto the heap whatever pool is given (each
// code's shell and record), so a pooled record's codes are left out of the leak check;
// everything else the record holds is checked.
void codes_stay_on_the_heap(const mul_hf *m)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(m->type_code);
    __lsan_ignore_object(m->offset_code);
    for (uint32_t b = 0; b < m->dim; b++)
        __lsan_ignore_object(m->band_codes[b]);
#else
    (void)m;
#endif
}

// The same relocated into a pool: what a refusal took from the pool stays there, what a
// survivor holds goes with the pool, so nothing is released alone.
plmr *damage_pool = nullptr;
const qv_test::damaged_image_kind kMulHfPooledImage = {
    "mul_hf in a pool",
    kMulHfImage.image,
    [](const void *image, const image_extent *extent) -> void * {
        return offset_pointersFSO_mul_hf(image, extent, damage_pool);
    },
    kMulHfImage.exercise,
    [](void *object) { codes_stay_on_the_heap(static_cast<const mul_hf *>(static_cast<fso *>(object)->surface)); },
};

TEST(MulHfImage, RefusesOrSurvivesEveryDamageInAPool)
{
    damage_pool = init_plmr(1 << 16);
    qv_test::check_damaged_images(kMulHfPooledImage);
    free_plmr(damage_pool);
    damage_pool = nullptr;
}

// Relocated into a pool, the record, its parts and the alphabets it makes for bands that
// stored none are the pool's: walked and asked for every band's alphabet, then released
// with the pool, nothing is left behind; releasing the record alone frees nothing.
TEST(MulHfImage, RelocatedIntoAPoolEverythingGoesWithThePool)
{
    uint32_t noun = 0, verb = 0;
    std::unique_ptr<mul_l4, mul_l4_test::FreeMulL4> bands(three_bands()), words(dictionary_band(&noun, &verb));
    L13Ptr a(small_at_l13());
    HfPtr all[] = {from_mul_l4(bands.get()), HfPtr(at_l13_to_mul_hf(a.get())), from_mul_l4(words.get())};
    for (uint32_t block : {4096u, 0u}) {   // a block pool and a tracked one
        for (HfPtr &source : all) {
            ASSERT_NE(source, nullptr);
            const Plain expected = plain_of(source.get());
            source->count += 2;   // the wrapper never frees it
            fso *f = mul_hf_to_fsobject(source.get());
            const uint64_t size = mem_fsobject(f);
            std::vector<uint64_t> built(size / 8 + 1), moved(size / 8 + 1);
            ASSERT_EQ(serialize_fsobject(f, built.data()), size);
            free_fso_surface(&f);
            source->count -= 2;
            memcpy(moved.data(), built.data(), size);
            const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
            plmr *pool = init_plmr(block);
            fso *mapped = offset_pointers_fsobject_with_plmr(moved.data(), &extent, pool);
            ASSERT_NE(mapped, nullptr);
            EXPECT_EQ(mapped->type, FSO_MUL_HF);
            EXPECT_EQ(mapped->owner, -1);
            codes_stay_on_the_heap(static_cast<const mul_hf *>(mapped->surface));
            EXPECT_EQ(plain_of(mapped), expected);
            const uint32_t dim = source->dim;
            for (uint32_t b = 0; b < dim; b++) {
                alph_o *made = mapped->slots.getAlph(mapped, b);
                ASSERT_NE(made, nullptr) << b;
                EXPECT_EQ(mapped->slots.getAlph(mapped, b), made) << b;   // made once
                const uint32_t expected_type = source->alph[b] != nullptr ? source->alph[b]->type
                                               : source->band_codes[b]->kind == CODE_O_HF_ASCII ? ALPH_CHAR
                                                                                               : ALPH_INT;
                EXPECT_EQ(made->type, expected_type) << b;
            }
            if (source->alph[dim - 1] != nullptr) {
                d_string *text = init_d_string(8);
                ASSERT_EQ(getDString_alph_o(mapped->slots.getAlph(mapped, dim - 1), text, verb), 1);
                EXPECT_STREQ(get_buff_d_string(text), "verb");
                free_d_string(text);
            }
            rm_mul_hf(static_cast<mul_hf *>(mapped->surface), 0);   // the pool's: nothing freed here
            EXPECT_EQ(plain_of(mapped), expected);
            free_plmr(pool);
        }
    }
}

TEST(MulHfImage, CarriesEveryKindOfIntegerCode)
{
    std::unique_ptr<mul_l4, mul_l4_test::FreeMulL4> source(many_codes());
    HfPtr m = from_mul_l4(source.get());
    ASSERT_NE(m, nullptr);
    const Plain expected = plain_of_mul_l4(source.get());
    EXPECT_EQ(plain_of(m.get()), expected);
    const uint64_t size = mem_mul_hf(m.get());
    std::vector<uint64_t> built(size / 8 + 1), moved(size / 8 + 1);
    ASSERT_EQ(serialize_mul_hf(built.data(), m.get()), size);
    memcpy(moved.data(), built.data(), size);
    const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
    HfPtr mapped(offset_pointers_mul_hf(moved.data(), &extent));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(plain_of(mapped.get()), expected);
    const std::vector<uint32_t> kinds = {m->type_code->kind, m->offset_code->kind, m->band_codes[0]->kind,
                                         m->band_codes[1]->kind};
    EXPECT_EQ(kinds, (std::vector<uint32_t>{CODE_O_ALPHA0, CODE_O_DELTA, CODE_O_GAMMA, CODE_O_ALPHA_N}));
    HfPtr back = read_body(body_of(mapped.get()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(plain_of(back.get()), expected);
}

// Each code's kind is chosen by the tag in its image: a code of a kind this program has no
// row for (here the offset code's tag changed) makes the whole image refused, with one error.
TEST(MulHfImage, RefusesACodeOfAnUnregisteredKind)
{
    constexpr uint32_t kNoKindTag = 4242;
    ASSERT_EQ(find_code_o_kind(kNoKindTag), nullptr);
    std::unique_ptr<mul_l4, mul_l4_test::FreeMulL4> source(many_codes(120));
    HfPtr m = from_mul_l4(source.get());
    ASSERT_NE(m, nullptr);
    const uint64_t size = mem_mul_hf(m.get());
    std::vector<uint64_t> built(size / 8 + 1);
    ASSERT_EQ(serialize_mul_hf(built.data(), m.get()), size);
    const auto *record = reinterpret_cast<const mul_hf *>(built.data());
    const uint64_t at = static_cast<uint64_t>(reinterpret_cast<const char *>(record->offset_code) -
                                              reinterpret_cast<const char *>(built.data()));
    ASSERT_LT(at + sizeof(code_o), size);
    memcpy(reinterpret_cast<char *>(built.data()) + at + offsetof(code_o, kind), &kNoKindTag, sizeof kNoKindTag);
    std::vector<uint64_t> moved(built);
    const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(offset_pointers_mul_hf(moved.data(), &extent), nullptr);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), "memory image: corrupt image\n");
}

// A bit vector the relocation decodes through, given a size but no place for its bytes
// (its bit length made 0, as a place redirected at zeros gives): the states and the
// position corrections are both read through such vectors, and each is refused with the
// corruption error instead of read through a null buffer.
TEST(MulHfImage, RefusesABitVectorWithASizeButNoBytes)
{
    struct Row {
        const char *field;
        bit_vector *(*vector)(mul_hf *record);
    };
    const Row rows[] = {
        {"the states' bits", [](mul_hf *record) { return record->bits; }},
        {"the position corrections", [](mul_hf *record) { return record->positions->corrections; }},
    };
    std::unique_ptr<mul_l4, mul_l4_test::FreeMulL4> source(three_bands());
    HfPtr m = from_mul_l4(source.get());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->band_codes[0]->kind, CODE_O_HF_ASCII);
    const uint64_t size = mem_mul_hf(m.get());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.field);
        std::vector<uint64_t> built(size / 8 + 1);
        ASSERT_EQ(serialize_mul_hf(built.data(), m.get()), size);
        // Built in place, the stored places are this buffer's addresses.
        bit_vector *bv = row.vector(reinterpret_cast<mul_hf *>(built.data()));
        ASSERT_NE(bv, nullptr);
        ASSERT_GT(bv->byte_size, 0u);
        bv->bit_length = 0;
        bv->bytes = nullptr;
        std::vector<uint64_t> moved(built);
        const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
        built.assign(built.size(), 0);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(offset_pointers_mul_hf(moved.data(), &extent), nullptr);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.last(), "memory image: corrupt image\n");
    }
}

// A band over a dictionary of strings keeps its alphabet: through the file (written once
// per stream) and through the image, the letters still name the same strings.
TEST(MulHfImage, KeepsADictionaryAlphabetThroughFileAndImage)
{
    uint32_t noun = 0, verb = 0;
    std::unique_ptr<mul_l4, mul_l4_test::FreeMulL4> source(dictionary_band(&noun, &verb));
    ASSERT_NE(noun, verb);
    HfPtr m = from_mul_l4(source.get());
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->alph[1], nullptr);
    EXPECT_EQ(m->alph[0], nullptr);
    const Plain expected = plain_of(m.get());
    auto text_of = [](fso *f, uint32_t letter) {
        d_string *out = init_d_string(8);
        alph_o *a = f->slots.getAlph(f, 1);
        std::string text = a != nullptr && getDString_alph_o(a, out, letter) == 1 ? get_buff_d_string(out) : "?";
        free_d_string(out);
        return text;
    };
    HfPtr read = read_body(body_of(m.get()));
    ASSERT_NE(read, nullptr);
    FsoPtr f(mul_hf_to_fsobject(read.release()));
    EXPECT_EQ(plain_of(f.get()), expected);
    EXPECT_EQ(text_of(f.get(), noun), "noun");
    const uint64_t size = mem_fsobject(f.get());
    ASSERT_GT(size, 0u);
    std::vector<uint64_t> built(size / 8 + 1), moved(size / 8 + 1);
    ASSERT_EQ(serialize_fsobject(f.get(), built.data()), size);
    memcpy(moved.data(), built.data(), size);
    const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
    FsoPtr mapped(offset_pointers_fsobject(moved.data(), &extent));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(plain_of(mapped.get()), expected);
    EXPECT_EQ(text_of(mapped.get(), noun), "noun");
    EXPECT_EQ(text_of(mapped.get(), verb), "verb");
}

TEST(MulHfImage, HasNoImageWhenAKeptAlphabetHasNone)
{
    std::unique_ptr<mul_l4, mul_l4_test::FreeMulL4> source(init_mul_l4(0, 1));
    add_state_mul_l4(source.get());
    hash_string *table = init_hash_string(16, 0);
    set_id_mapping_hash_string(table);
    alph_o *words = hash_string_to_alph_o(table);
    add_count_alph_o(words);
    source->alph[0] = words;
    const uint32_t cell[] = {inAddString_alph_o(words, "noun")};
    add_tr_mul_l4_ordered(source.get(), 0, cell, 0);
    FsoPtr f(mul_hf_to_fsobject(from_mul_l4(source.get()).release()));
    ASSERT_NE(f, nullptr);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(mem_fsobject(f.get()), 0u);
    std::vector<uint64_t> buffer(64);
    EXPECT_EQ(serialize_fsobject(f.get(), buffer.data()), 0u);
    EXPECT_TRUE(errors.any_starts_with("Alphabet kind 8389273 has no memory image.")) << errors.last();
}

// ------------------------------------------------------------------------ the word list

// Every word is looked up after the dictionary went through a file and an image mapped
// elsewhere.
TEST(MulHfWordList, FindsEveryWordOfTheLargeListAfterFileAndImage)
{
    const size_t every = 1;
    const std::vector<std::string> words = qv_test::debian_words("american-english-huge", every);
    ASSERT_GT(words.size(), 50000u);
    L13Ptr tree(init_at_l13(1000));
    add_state_atl13(tree.get());
    for (size_t i = 0; i < words.size(); i++)
        add_path_tree_atl13(tree.get(), 0, words[i].c_str(), 5);
    fso *wrapped = at_l13_to_fsobject(tree.release());
    FsoPtr minimal(gmnm_standard_fsobject(wrapped));
    rm_fsobject(wrapped);
    ASSERT_NE(minimal, nullptr);
    ASSERT_EQ(minimal->type, static_cast<uint32_t>(AT_L13_TYPE));
    HfPtr m(at_l13_to_mul_hf(static_cast<at_l13 *>(minimal->surface)));
    ASSERT_NE(m, nullptr);
    HfPtr read = read_body(body_of(m.get()));
    ASSERT_NE(read, nullptr);
    FsoPtr f(mul_hf_to_fsobject(read.release()));
    const uint64_t size = mem_fsobject(f.get());
    std::vector<uint64_t> built(size / 8 + 1), moved(size / 8 + 1);
    ASSERT_EQ(serialize_fsobject(f.get(), built.data()), size);
    memcpy(moved.data(), built.data(), size);
    const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
    built.clear();
    FsoPtr mapped(offset_pointers_fsobject(moved.data(), &extent));
    ASSERT_NE(mapped, nullptr);
    const auto *dictionary = static_cast<const mul_hf *>(mapped->surface);
    size_t missing = 0;
    for (const std::string &w : words)
        if (isin_word_mul_hf(dictionary, w.c_str()) != 5u && ++missing < 10)
            ADD_FAILURE() << "\"" << w << "\"";
    EXPECT_EQ(missing, 0u);
    // The generic walk agrees on a sample, and on words that are not there.
    for (size_t i = 0; i < words.size(); i += 97) {
        EXPECT_EQ(isin_asword_det_fso(mapped.get(), words[i].c_str()), 5u) << words[i];
        EXPECT_EQ(isin_word_mul_hf(dictionary, (words[i] + "\x01").c_str()), QV_NONE);
    }
}

}  // namespace
