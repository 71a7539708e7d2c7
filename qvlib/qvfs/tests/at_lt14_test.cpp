// The compiled table automaton: agreement with the AT_L13 it was compiled from (random
// automata and the American word list), the iterator's edge cases, one-byte types, the
// file body and the memory image (moved, through the fso, damaged).
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/algo/at_l13_paths.h"
#include "qvfs/repr/at_lt14.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using at_l13_test::AtL13Ptr;
using qv_test::le32;

// Compiles AT_L13 automata into tables and checks that the tables give the same answers, also
// after growing, after the change to one-byte types, after writing and reading, and after being
// moved as a memory image. Lookups go through an fso wrapper, which is remade when the table's
// arrays change and freed before the table. The deleter passes on the table's own owner field, so
// one pointer type serves both compiled tables and tables that lie inside an image buffer; such a
// buffer must outlive the pointer.
struct Lt14Deleter {
    void operator()(at_lt14 *t) const { rm_at_lt14(t, t->owner); }
};
using Lt14Ptr = std::unique_ptr<at_lt14, Lt14Deleter>;

// Makes a random automaton over a, b and c, with up to three draws of a transition per state.
AtL13Ptr random_l13(std::mt19937 &rng, uint32_t states)
{
    AtL13Ptr a(init_at_l13(states + 1));
    for (uint32_t s = 0; s < states; s++)
        add_state_atl13(a.get());
    std::uniform_int_distribution<uint32_t> state(0, states - 1), letter(0, 2), count(0, 3), type(0, 3);
    for (uint32_t s = 0; s < states; s++) {
        // Types are 0 or 300 to 303, so they do not fit in a byte. Their low bytes are 44 to 47,
        // never 0, so final states stay final after the change to one-byte types.
        set_type_at_l13(a.get(), s, type(rng) == 0 ? 0 : type(rng) + 300);
        for (uint32_t c = count(rng); c > 0; c--)
            add_tr_atl13_ordered(a.get(), s, 'a' + letter(rng), state(rng));
    }
    return a;
}

// The wrapper is needed only while compiling. It is freed before the table is returned, and l13
// stays with the caller.
Lt14Ptr compiled(at_l13 *l13)
{
    fso *f = at_l13_to_fsobject(l13);
    Lt14Ptr t(fsobject_to_at_lt14(f));
    free_fso_surface(&f);
    return t;
}

// Returns the type of w, or QV_NONE if the table does not accept it. A new wrapper for each call
// always matches the table's present arrays.
uint32_t isin(at_lt14 *t, const std::string &w)
{
    fso *f = at_lt14_to_fsobject(t);
    const uint32_t type = isin_asword_det_fso(f, w.c_str());
    free_fso_surface(&f);
    return type;
}

std::string body_of(const at_lt14 *t)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_at_lt14(f, t), 1); });
}

// Returns null for a refused body; otherwise the caller has to free the table.
at_lt14 *read_body(const std::string &body)
{
    FILE *in = qv_test::stream_of(body);
    at_lt14 *t = read_at_lt14(in);
    p_fclose(in);
    return t;
}

void expect_same_table(const at_lt14 *x, const at_lt14 *y)
{
    // The counts are compared first and end the helper if they differ, since the loops below use
    // the counts of x to index both tables.
    ASSERT_EQ(x->nb_states, y->nb_states);
    ASSERT_EQ(x->nb_transitions, y->nb_transitions);
    for (uint32_t s = 0; s < x->nb_states; s++)
        EXPECT_EQ(state_type_at_lt14(x, s), state_type_at_lt14(y, s)) << s;
    // The array has one entry more than there are states: entry s + 1 closes the range of state s,
    // so the last one closes the last state.
    for (uint32_t s = 0; s <= x->nb_states; s++)
        EXPECT_EQ(x->first_trans[s], y->first_trans[s]) << s;
    for (uint32_t i = 0; i < x->nb_transitions; i++) {
        EXPECT_EQ(x->labels[i], y->labels[i]) << i;
        EXPECT_EQ(x->targets[i], y->targets[i]) << i;
    }
}

// Gives the 364 words of zero to five letters over a, b and c, plus "ad", whose second letter the
// random automata never use.
std::vector<std::string> short_words()
{
    std::vector<std::string> words = {""};
    for (size_t i = 0; i < words.size() && words.size() < 400; i++)
        if (words[i].size() < 5)
            for (char x : {'a', 'b', 'c'})
                words.push_back(words[i] + x);
    words.push_back("ad");
    return words;
}

TEST(AtLt14, AnswersAsTheRandomAutomatonItWasCompiledFrom)
{
    std::mt19937 rng(14);
    const std::vector<std::string> words = short_words();
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        AtL13Ptr l13 = random_l13(rng, 1 + round % 10);
        Lt14Ptr t = compiled(l13.get());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->nb_transitions, l13->nb_trans);
        // Compiling must size the arrays exactly, with no spare room for transitions.
        EXPECT_EQ(t->trans_capacity, t->nb_transitions);
        for (const std::string &w : words)
            EXPECT_EQ(isin(t.get(), w), isin_at_l13(w.c_str(), l13.get())) << w;
    }
}

TEST(AtLt14, AnswersTheAmericanWordListAsItsAutomaton)
{
    const std::vector<std::string> words = qv_test::debian_words();
    AtL13Ptr tree(init_at_l13(0));
    add_state_atl13(tree.get());
    // The types run from 5 to 304, so some need more than one byte and the lookups show whether
    // full types are kept.
    for (size_t i = 0; i < words.size(); i++)
        add_path_tree_atl13(tree.get(), 0, words[i].c_str(), 5 + i % 300);
    Lt14Ptr t = compiled(tree.get());
    ASSERT_NE(t, nullptr);
    fso *f = at_lt14_to_fsobject(t.get());
    for (const std::string &w : words) {
        ASSERT_EQ(isin_asword_det_fso(f, w.c_str()), isin_at_l13(w.c_str(), tree.get())) << w;
        const std::string longer = w + "qz";
        // No listed word ends this way, so the lookup must fail after walking the whole stored
        // word.
        ASSERT_EQ(isin_asword_det_fso(f, longer.c_str()), QV_NONE) << longer;
    }
    free_fso_surface(&f);
    // One-byte types keep the low byte of each.
    ASSERT_EQ(use_8bit_state_types_at_lt14(t.get()), 1);
    EXPECT_EQ(t->int_types, nullptr);
    f = at_lt14_to_fsobject(t.get());
    for (size_t i = 0; i < words.size(); i += 97) {
        // Type 261 reads as 5 afterwards, while 256 has a low byte of 0 and its word is no longer
        // accepted.
        const uint32_t low = isin_at_l13(words[i].c_str(), tree.get()) & 0xFF;
        ASSERT_EQ(isin_asword_det_fso(f, words[i].c_str()), low != 0 ? low : QV_NONE);   // 256 reads as 0: not final
    }
    free_fso_surface(&f);
}

TEST(AtLt14, IteratorEdgesAndLowByteLetters)
{
    AtL13Ptr l13 = at_l13_test::dictionary({{"a", 5}, {"ab", 7}, {"b", 5}});
    Lt14Ptr t = compiled(l13.get());
    fso *f = at_lt14_to_fsobject(t.get());
    // An iterator is three 32-bit numbers, which are read directly below.
    EXPECT_EQ(f->slots.sizeTransX(f), 12u);
    {
        fso_trans_iterator it(f);
        uint32_t leaf = 0;
        for (uint32_t s = 0; s < t->nb_states; s++)
            if (t->first_trans[s] == t->first_trans[s + 1])
                leaf = s;
        // On such a state the iterator returns null and sets its three numbers to QV_NONE, so that
        // a further step also finds nothing.
        EXPECT_EQ(it.first(leaf), nullptr);
        const auto *numbers = static_cast<const uint32_t *>(it.get());
        EXPECT_EQ(numbers[0], QV_NONE);
        EXPECT_EQ(numbers[1], QV_NONE);
        EXPECT_EQ(numbers[2], QV_NONE);
        EXPECT_EQ(f->slots.nextTransX(f, it.get()), nullptr);
        // 0x162 shares its low byte 0x62 with 'b', so the transition on 'b' must be found.
        void *x = f->slots.firstTransLetX(f, it.get(), 0, 0x100 + 'b', 0);   // only the low byte counts
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(f->slots.labelX(f, x, 0), static_cast<uint32_t>('b'));
        // State 0 has one transition on 'b', so looking for another must give null.
        EXPECT_EQ(f->slots.nextTransLetX(f, it.get(), 'b', 0), nullptr);
        EXPECT_EQ(f->slots.firstTransLetX(f, it.get(), 0, 'z', 0), nullptr);
    }
    EXPECT_EQ(assert_struct_at_lt14(t.get()), 1);
    free_fso_surface(&f);
}

TEST(AtLt14, GrowingKeepsTheEntries)
{
    AtL13Ptr l13 = at_l13_test::small_dictionary();
    Lt14Ptr t = compiled(l13.get());
    // A second table from the same source stays untouched and serves as the measure after the
    // first has grown.
    Lt14Ptr before = compiled(l13.get());
    ASSERT_EQ(adjust_to_size_at_lt14(t.get(), 100), 1);
    ASSERT_EQ(adjust_to_trans_size_at_lt14(t.get(), 100), 1);
    EXPECT_EQ(t->state_capacity, 100u);
    expect_same_table(before.get(), t.get());
    // Passing QV_NONE for both sizes selects the default capacities.
    Lt14Ptr fresh(init_at_lt14(QV_NONE, QV_NONE));
    EXPECT_EQ(fresh->state_capacity, 1000u);
    EXPECT_EQ(fresh->trans_capacity, 10000u);
}

// ------------------------------------------------------------------------ file body

TEST(AtLt14File, ReadsBackAndRefusesBadBodies)
{
    std::mt19937 rng(4);
    AtL13Ptr l13 = random_l13(rng, 6);
    Lt14Ptr t = compiled(l13.get());
    // The round with 32-bit types has to come first, because the change to one-byte types is made
    // on the same table.
    for (int bytes : {0, 1}) {
        SCOPED_TRACE(bytes);
        if (bytes == 1)
            use_8bit_state_types_at_lt14(t.get());
        const std::string body = body_of(t.get());
        EXPECT_EQ(body.substr(0, 8), le32(106) + le32(9997));
        Lt14Ptr back(read_body(body));
        ASSERT_NE(back, nullptr);
        expect_same_table(t.get(), back.get());
        EXPECT_EQ(back->byte_types != nullptr, bytes == 1);
        // Tries each shorter length from 0 up, so a cut inside any field of the body is covered.
        for (size_t cut = 0; cut < body.size(); cut++) {
            qv_test::ErrorRecorder errors;
            EXPECT_EQ(read_body(body.substr(0, cut)), nullptr) << cut;
            EXPECT_GE(errors.count(), 1u) << cut;
        }
    }
    const std::string body = body_of(t.get());
    std::string far_target = body, bad_range = body;
    // The last four bytes are the last target. The table has states 0 to 5, so 6 is the first
    // number out of range.
    far_target.replace(body.size() - 4, 4, le32(6));
    // Counted from the end: each transition takes 1 byte of label and 4 of target, and before them
    // stand nb_states + 1 range starts of 4 bytes.
    const size_t first_trans = body.size() - 5 * t->nb_transitions - 4 * (t->nb_states + 1);
    // The first range has to start at 0; starting at 1 would leave transition 0 to no state.
    bad_range.replace(first_trans, 4, le32(1));
    // A null message means that only the start of the error text is checked.
    const std::pair<std::string, const char *> cases[] = {
        {le32(106) + le32(9995) + body.substr(8), "Incorrect object type\n"},
        {far_target, nullptr},
        {bad_range, nullptr},
    };
    for (const auto &[bad, message] : cases) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_body(bad), nullptr);
        ASSERT_GE(errors.count(), 1u);
        if (message != nullptr) {
            EXPECT_EQ(errors.last(), message);
        } else {
            EXPECT_EQ(errors.last().rfind("Corrupt AT_LT14 automaton: ", 0), 0u) << errors.last();
        }
    }
}

TEST(AtLt14File, WritersReportEveryRefusedWrite)
{
    std::mt19937 rng(5);
    AtL13Ptr l13 = random_l13(rng, 8);
    Lt14Ptr t = compiled(l13.get());
    EXPECT_EQ(qv_test::run_write_failure_loop([&](FILE *f) { return write_at_lt14(f, t.get()) == 1; }), body_of(t.get()));
    qv_test::run_file_write_failure_loop([&](FILE *f) { return serialize_to_file_at_lt14(f, t.get()) != 0; });
    fso *f = at_lt14_to_fsobject(t.get());
    const std::string tagged = qv_test::run_write_failure_loop([&](FILE *file) { return f->slots.write(f, file) == 1; });
    // The slot puts the type number in front of the body, which opens with its own header number.
    EXPECT_EQ(tagged, le32(9997) + body_of(t.get()));
    free_fso_surface(&f);
    const fso_kind *kind = find_fso_kind(FSO_AT_LT14);
    ASSERT_NE(kind, nullptr);
    fso *back = kind->reader();
    // The type number in front is skipped, as the reader was already picked by kind.
    FILE *in = qv_test::stream_of(tagged.substr(4));
    ASSERT_EQ(back->slots.read(back, in), 1);
    p_fclose(in);
    expect_same_table(t.get(), static_cast<at_lt14 *>(back->surface));
    rm_fsobject(back);
}

// ------------------------------------------------------------------------ memory images

TEST(AtLt14Image, AnImageCopiedElsewhereRelocatesAndAnswers)
{
    std::mt19937 rng(6);
    AtL13Ptr l13 = random_l13(rng, 9);
    Lt14Ptr t = compiled(l13.get());
    for (int bytes : {0, 1}) {
        SCOPED_TRACE(bytes);
        if (bytes == 1)
            use_8bit_state_types_at_lt14(t.get());
        const uint64_t size = mem_at_lt14(t.get());
        const uint64_t n = t->nb_states, m = t->nb_transitions;
        // The image is 80 bytes followed by the props and four arrays, each padded by amem_size.
        // For 9 states the types take 36 bytes before padding, or 9 in the one-byte form.
        EXPECT_EQ(size, 80 + amem_size(mem_props(t->props)) + (bytes ? amem_size(n) : amem_size(4 * n)) +
                            amem_size(4 * (n + 1)) + amem_size(m) + amem_size(4 * m));
        // Using 64-bit words gives the buffer the alignment of its largest fields, and the extra
        // word covers a size that is not a multiple of 8.
        std::vector<uint64_t> built(size / 8 + 1, 0);
        ASSERT_EQ(serialize_at_lt14(built.data(), t.get()), size);
        std::vector<uint64_t> moved(built);
        // The first copy is overwritten with ones, so a pointer still aimed at it would read wrong
        // values and fail the comparison.
        std::fill(built.begin(), built.end(), ~uint64_t{0});
        const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
        // back is declared after moved and so destroyed before it, while the memory it lies in
        // still exists.
        Lt14Ptr back(offset_pointers_at_lt14(moved.data(), &extent));
        ASSERT_NE(back, nullptr);
        // The owner of -1 marks a table inside an image, and the deleter hands it on.
        EXPECT_EQ(back->owner, -1);
        expect_same_table(t.get(), back.get());
        for (const std::string &w : short_words())
            EXPECT_EQ(isin(back.get(), w), isin(t.get(), w)) << w;
    }
}

TEST(AtLt14Image, TheFsoImageRelocatesThroughTheKindRegistry)
{
    AtL13Ptr l13 = at_l13_test::small_dictionary();
    Lt14Ptr t = compiled(l13.get());
    fso *f = at_lt14_to_fsobject(t.get());
    const std::string bytes =
        qv_test::bytes_written_by([&](FILE *file) { EXPECT_GT(serialize_to_file_fsobject(file, f), 0u); });
    free_fso_surface(&f);
    // The bytes are copied to aligned words before use. This relies on the image length being a
    // multiple of 8.
    std::vector<uint64_t> words(bytes.size() / 8);
    memcpy(words.data(), bytes.data(), bytes.size());
    // The image came through a file and not from a live address, so its pointers are counted from
    // null.
    const image_extent extent = qv_test::extent_between(nullptr, words.data(), bytes.size());
    fso *back = offset_pointers_fsobject(words.data(), &extent);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, FSO_AT_LT14);
    EXPECT_EQ(isin_asword_det_fso(back, "ab"), 7u);
    EXPECT_EQ(isin_asword_det_fso(back, "ba"), QV_NONE);
    rm_fsobject(back);
}

TEST(AtLt14Image, DamagedImagesAreRefusedOrSafe)
{
    static const qv_test::damaged_image_kind kind = {
        "at_lt14",
        [] {
            // A fixed seed, so that repeated runs damage the same image.
            std::mt19937 rng(7);
            AtL13Ptr l13 = random_l13(rng, 4);
            Lt14Ptr t = compiled(l13.get());
            return qv_test::bytes_written_by([&](FILE *f) { serialize_to_file_at_lt14(f, t.get()); });
        },
        [](const void *image, const image_extent *extent) -> void * { return offset_pointers_at_lt14(image, extent); },
        [](const void *object) {
            // The const is cast away because the wrapper takes a plain pointer; the lookups are
            // only meant to read.
            auto *t = const_cast<at_lt14 *>(static_cast<const at_lt14 *>(object));
            // The lookups follow ranges, labels, targets and types, so damage in the arrays is met
            // and not just damage in the leading fields.
            for (const std::string &w : short_words())
                isin(t, w);
        },
        [](void *object) { rm_at_lt14(static_cast<at_lt14 *>(object), 0); },
    };
    qv_test::check_damaged_images(kind);
}

}  // namespace
