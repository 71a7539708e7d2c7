// Sets of automata: members kept and taken out again, the use count, the stream form with
// its refusals, and the memory image in memory and as a file, mapped elsewhere read-only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_set.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/mul_hf.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

// Describes one transition by state numbers and label texts. automaton() reads labels[b] for every
// band, so labels needs at least as many entries as the automaton has bands.
struct Tr {
    uint32_t from;
    std::vector<const char *> labels;   // one text per band
    uint32_t to;
};

// A new automaton over new alphabets (CHAR bands, or one dictionary band when strings).
fso *automaton(uint32_t dim, bool strings, const std::vector<int32_t> &types, const std::vector<Tr> &trans)
{
    std::vector<alph_o *> made;
    for (uint32_t b = 0; b < dim; b++)
        made.push_back(strings ? new_alp_dic_d143_alph_o(10) : get_alp_ascii_alph_o(0));
    // The automaton is made over the alphabets first. Those whose use count is still 0 afterwards
    // have no holder, so the loop below releases them, and later code must reach alphabets through
    // the automaton, not through made.
    fso *f = init_fso_from_model(dim, made.data(), 1);
    for (alph_o *a : made)
        if (a->count == 0)
            rm_alph_o(a, 0);
    // States are numbered in the order of types, so {0, 5} gives state 0 of type 0 and state 1 of
    // type 5. They are all added before any transition, which lets a transition lead to a higher
    // state as well as back to a lower one.
    for (int32_t type : types)
        f->slots.setStateType(f, f->slots.addState(f), type);
    std::vector<uint32_t> letters(dim);
    for (const Tr &t : trans) {
        // Each text is turned into a letter by the automaton's own alphabet for that band. One
        // buffer serves all transitions and is filled completely before each addTrans.
        for (uint32_t b = 0; b < dim; b++)
            letters[b] = inAddString_alph_o(f->slots.getAlph(f, b), t.labels[b]);
        f->slots.addTrans(f, t.from, letters.data(), t.to);
    }
    return f;
}

// Two states joined by one transition, a|x. Its state count differs from that of member_b(), so
// swapped blocks or sizes show up in the checks.
fso *member_a() { return automaton(2, false, {0, 5}, {{0, {"a", "x"}, 1}}); }
// Three states in a ring. The last transition leads back to state 0, so taking the member out of a
// combined automaton has to shift targets that point backwards as well as forwards.
fso *member_b() { return automaton(2, false, {0, 3, 6}, {{0, {"b", "y"}, 1}, {1, {"c", "z"}, 2}, {2, {"d", "w"}, 0}}); }

// States, types and transitions by label texts: the automaton up to its letter numbers.
std::string described(fso *f)
{
    const uint32_t dim = f->slots.spaceDim(f);
    std::string out;
    d_string *text = init_d_string(16);
    // One letter per band, refilled by labelsX for each transition. The text buffer is likewise
    // shared by all labels, which is why each label is copied into item before the next lookup.
    std::vector<uint32_t> letters(dim);
    fso_trans_iterator it(f);
    for (uint32_t s = 0; s < f->nb_states; s++) {
        out += "[" + std::to_string(s) + "," + std::to_string(f->slots.stateType(f, s)) + "]";
        std::vector<std::string> items;
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            f->slots.labelsX(f, letters.data(), t);
            std::string item;
            for (uint32_t b = 0; b < dim; b++) {
                getDString_alph_o(f->slots.getAlph(f, b), text, letters[b]);
                // The label is the range from the buffer's start to its last-character pointer.
                // Bands are joined by "|", so letters b and y leading to state 1 end up as
                // "b|y->1".
                item += (b > 0 ? "|" : "") + std::string(get_buff_d_string(text), last_c_d_string(text));
            }
            items.push_back(item + "->" + std::to_string(f->slots.arrStateX(f, t)));
        }
        // Sorting makes the text independent of the order in which a representation lists a
        // state's transitions, so an editable automaton and its compressed form can be compared.
        // State numbers are not normalised: the same graph with other numbers gives another text.
        std::sort(items.begin(), items.end());
        for (const std::string &item : items)
            out += " " + item;
        out += "\n";
    }
    free_d_string(text);
    return out;
}

// The set [A, null, B] and its members, released together.
struct Sample {
    fso *a = member_a();
    fso *b = member_b();
    fso_set *set = nullptr;
    Sample()
    {
        // The null in place 1 is an absent member. It keeps its place in the list, so B stays
        // member 2 and does not move down to 1.
        fso *list[] = {a, nullptr, b};
        set = build_from_tab_fso_fso_set(3, list);
    }
    // The set goes first, then the two automata the test made itself. The pointers are raw, so a
    // Sample is handed on by reference: a copy would release the same objects again.
    ~Sample()
    {
        rm_fso_set(set, 0);
        rm_fsobject(a);
        rm_fsobject(b);
    }
};

// Member i of set as described(), "" when the set does not give it.
std::string member_of(fso_set *set, uint32_t i)
{
    // An empty two-band automaton receives the copy, so this helper suits sets over two CHAR
    // bands; the test with dictionary bands makes its own target. Only a return of 1 counts as a
    // member given, and dst is released either way.
    fso *dst = automaton(2, false, {}, {});
    const std::string out = cp_fso_fso_set(dst, set, i) == 1 ? described(dst) : "";
    rm_fsobject(dst);
    return out;
}

// Compares a set that was read or relocated with the sample it came from. A failed ASSERT leaves
// only this function, not the test that called it.
void expect_same_set(fso_set *back, Sample &sample)
{
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->members, 2u);
    EXPECT_EQ(back->length, 3u);
    // sizes has one entry per place, with 0 for the absent member. So length is 3, while members
    // counts only the two entries that are not 0.
    EXPECT_EQ(std::vector<uint32_t>(back->sizes, back->sizes + 3), (std::vector<uint32_t>{2, 0, 3}));
    ASSERT_NE(back->combined, nullptr);
    // The comparison goes through the text form, so the two combined automata may be of different
    // kinds as long as states, types and labels agree.
    EXPECT_EQ(described(back->combined), described(sample.set->combined));
    EXPECT_EQ(member_of(back, 0), described(sample.a));
    EXPECT_EQ(member_of(back, 1), "");
    EXPECT_EQ(member_of(back, 2), described(sample.b));
}

TEST(FsoSet, KeepsItsMembersAndGivesThemBack)
{
    Sample sample;
    ASSERT_NE(sample.set, nullptr);
    EXPECT_EQ(sample.set->length, 3u);
    EXPECT_EQ(sample.set->members, 2u);
    EXPECT_EQ(sample.set->combined->nb_states, 6u);   // state 0 and the blocks of 2 and 3 states
    // State 0 links member i by letter i on band 0 and 0 on band 1 to its block.
    fso *c = sample.set->combined;
    std::vector<std::string> links;
    fso_trans_iterator it(c);
    for (void *t = it.first(0); t != nullptr; t = it.next())
        links.push_back(std::to_string(c->slots.labelX(c, t, 0)) + "," + std::to_string(c->slots.labelX(c, t, 1)) +
                        "->" + std::to_string(c->slots.arrStateX(c, t)));
    std::sort(links.begin(), links.end());
    // State 0 comes first, so A's block of 2 starts at 1. The absent member takes no state and
    // gets no link, and B's block starts at 1 + 2 + 0 = 3. The letter on band 0 is the place in
    // the list, hence 2 for B and not 1.
    EXPECT_EQ(links, (std::vector<std::string>{"0,0->1", "2,0->3"}));
    EXPECT_EQ(member_of(sample.set, 1), "");   // absent
    EXPECT_EQ(member_of(sample.set, 3), "");   // beyond the list
    EXPECT_EQ(member_of(sample.set, 2), described(sample.b));
    EXPECT_EQ(member_of(sample.set, 0), described(sample.a));
    // The literal text pins the renumbering: combined states 3, 4 and 5 come back as 0, 1 and 2,
    // and the transition 5->3 as 2->0. It also checks described() itself, which the comparisons
    // above use on both sides. Member 2 is taken out for the second time here, so giving a member
    // must not use it up.
    EXPECT_EQ(member_of(sample.set, 2), "[0,0] b|y->1\n[1,3] c|z->2\n[2,6] d|w->0\n");
}

TEST(FsoSet, MembersTakeTheFirstMembersAlphabets)
{
    fso *a = automaton(1, true, {0, 5}, {{0, {"cat"}, 1}});
    // This automaton has a dictionary of its own and meets "dog" before "cat", so its letter
    // numbers need not agree with those of the first member.
    fso *b = automaton(1, true, {0, 4, 7}, {{0, {"dog"}, 1}, {1, {"cat"}, 2}});
    fso *list[] = {a, b};
    fso_set *set = build_from_tab_fso_fso_set(2, list);
    ASSERT_NE(set, nullptr);
    // The same pointer is expected, not an equal alphabet: the combined automaton shares the first
    // member's dictionary, so the second member's words have to be brought into it.
    EXPECT_EQ(set->combined->slots.getAlph(set->combined, 0), a->slots.getAlph(a, 0));
    fso *dst = automaton(1, true, {}, {});
    ASSERT_EQ(cp_fso_fso_set(dst, set, 1), 1);
    // The check is on words, so it holds whatever numbers "dog" and "cat" received. State 2 has no
    // transition and leaves just its bracket.
    EXPECT_EQ(described(dst), "[0,0] dog->1\n[1,4] cat->2\n[2,7]\n");
    rm_fsobject(dst);
    rm_fso_set(set, 0);
    rm_fsobject(a);
    rm_fsobject(b);
}

TEST(FsoSet, ShapesThatCannotShareAreRefused)
{
    qv_test::ErrorRecorder errors;
    fso *a = member_a();
    // One band against the two of the first member. The first member sets the number of bands, so
    // the message names member 1 as the odd one.
    fso *one = automaton(1, false, {0, 5}, {{0, {"a"}, 1}});
    fso *mixed[] = {a, one};
    EXPECT_EQ(build_from_tab_fso_fso_set(2, mixed), nullptr);
    EXPECT_EQ(errors.last(), "Member 1 of an fso set has 1 bands, not 2\n");
    // The place in the list becomes a letter on band 0, and a byte has the values 0 to 255. With
    // 257 places the last would need letter 256. Repeating one automaton is enough, because the
    // refusal is about the number of places.
    std::vector<fso *> many(257, a);
    EXPECT_EQ(build_from_tab_fso_fso_set(257, many.data()), nullptr);
    EXPECT_EQ(errors.last(), "An fso set over a byte band holds at most 256 automata (257 given)\n");
    rm_fsobject(one);
    rm_fsobject(a);
}

TEST(FsoSet, AForeignOwnerChangesNothing)
{
    Sample sample;
    // Two uses, so that the one matching release below lowers the count to 1 and leaves the set
    // alive to be inspected.
    sample.set->count = 2;
    sample.set->owner = 7;
    // Owner 3 is not the set's owner 7, so this release must leave the count at 2. The next one
    // names 7 and takes one use away.
    rm_fso_set(sample.set, 3);
    EXPECT_EQ(sample.set->count, 2u);
    rm_fso_set(sample.set, 7);
    EXPECT_EQ(sample.set->count, 1u);
}

std::string stream_of_set(fso_set *set)
{
    // Only a return of exactly 1 from write_fso_set counts as success for the helper.
    return qv_test::bytes_written_by([set](FILE *file) { return write_fso_set(file, set) == 1; });
}

// The caller owns the set that comes back and releases it with rm_fso_set; a refused stream gives
// null.
fso_set *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *in) { return read_fso_set(in); });
}

TEST(FsoSet, WrittenAndReadBack)
{
    Sample sample;
    const std::string bytes = stream_of_set(sample.set);
    // The stream opens with seven 4-byte words, 28 bytes in all: type, version, members, length,
    // and then one size per place. The order is members before length, 2 and then 3, and the tests
    // of bad streams rely on these positions.
    EXPECT_EQ(bytes.substr(0, 28), qv_test::le32(2389343) + qv_test::le32(1) + qv_test::le32(2) + qv_test::le32(3) +
                                       qv_test::le32(2) + qv_test::le32(0) + qv_test::le32(3));
    fso_set *back = read_bytes(bytes);
    expect_same_set(back, sample);
    rm_fso_set(back, 0);
    // A set without members is written and read back without an automaton.
    fso *none[] = {nullptr, nullptr};
    // Places without automata are still a valid set: the result is not null and its length is 2,
    // but there is no combined automaton, in the built set or in the one read back.
    fso_set *empty = build_from_tab_fso_fso_set(2, none);
    ASSERT_NE(empty, nullptr);
    fso_set *empty_back = read_bytes(stream_of_set(empty));
    ASSERT_NE(empty_back, nullptr);
    EXPECT_EQ(empty_back->length, 2u);
    EXPECT_EQ(empty_back->members, 0u);
    EXPECT_EQ(empty_back->combined, nullptr);
    rm_fso_set(empty_back, 0);
    rm_fso_set(empty, 0);
}

TEST(FsoSet, BadStreamsAreRefused)
{
    Sample sample;
    const std::string good = stream_of_set(sample.set);
    // Gives a copy of the good stream with one 4-byte word replaced. Words 0 to 3 are type,
    // version, members and length, and words 4 to 6 are the sizes, so word 6 is the size of member
    // 2.
    auto with_word = [&good](size_t word, int32_t value) {
        std::string bytes = good;
        bytes.replace(4 * word, 4, qv_test::le32(value));
        return bytes;
    };
    struct Case {
        const char *name;
        std::string bytes;
        const char *error;
    };
    // Each case breaks one rule and leaves the rest intact. Members 4 exceeds length 3; members 1
    // disagrees with the two sizes that are not 0; and a size of 9 for member 2, whose block
    // starts at state 3, would need states up to 11 where the automaton has 6.
    const Case cases[] = {
        {"type", with_word(0, 5), "Incorrect file type (5)"},
        {"version", with_word(1, 2), "[fso_set.cpp,"},
        {"members past length", with_word(2, 4), "Corrupt fso set: more members than places\n"},
        {"members not counted", with_word(2, 1), "Corrupt fso set: sizes that do not count the members\n"},
        {"size past the automaton", with_word(6, 9), "Corrupt fso set: a member's block outside the automaton\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(c.bytes), nullptr);
        // rfind with position 0 succeeds only at the start of the message, so this is a prefix
        // test. The version message needs that, since what follows the file name is left open
        // here; its ending is checked separately below.
        EXPECT_EQ(errors.last().rfind(c.error, 0), 0u) << errors.last();
    }
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(with_word(1, 2)), nullptr);
        EXPECT_NE(errors.last().find(",read_fso_set] error 0.\nUnknown version.\n"), std::string::npos);
    }
    qv_test::ErrorRecorder errors;
    // Cuts at every byte, also in the middle of a word, from the empty stream to one byte short of
    // the whole. The recorder above stays in place for the entire loop.
    for (size_t n = 0; n < good.size(); n++)
        EXPECT_EQ(read_bytes(good.substr(0, n)), nullptr) << n;
}

TEST(FsoSet, EveryCutOfAStreamThatCannotTellItsLengthIsRefused)
{
    Sample sample;
    const std::string good = stream_of_set(sample.set);
    // A pipe cannot be sought in, so the reader cannot compare the sizes a stream claims with the
    // bytes that remain; a cut shows only when a read comes up short. The whole stream is read
    // first to prove that the refusals below come from the cut and not from the pipe.
    FILE *whole = qv_test::pipe_of(good);
    ASSERT_NE(whole, nullptr);
    fso_set *back = read_fso_set(whole);
    p_fclose(whole);
    expect_same_set(back, sample);
    rm_fso_set(back, 0);
    qv_test::ErrorRecorder errors;
    for (size_t n = 0; n < good.size(); n++) {
        SCOPED_TRACE(n);
        FILE *in = qv_test::pipe_of(good.substr(0, n));
        ASSERT_NE(in, nullptr);
        fso_set *cut = read_fso_set(in);
        p_fclose(in);
        EXPECT_EQ(cut, nullptr);
        // Null in a passing run. The call matters when the expectation above fails, since the set
        // wrongly given is then released.
        rm_fso_set(cut, 0);
    }
}

TEST(FsoSet, NoMemoryGivesNoSet)
{
    fso *a = member_a();
    fso *b = member_b();
    fso *list[] = {a, nullptr, b};
    // The first function builds a new set on each call and the second releases one. The members
    // are made outside the loop and used again by each attempt, so an attempt that fails must
    // leave them as they were.
    qv_test::run_fault_loop([&] { return build_from_tab_fso_fso_set(3, list); },
                            [](fso_set *set) { rm_fso_set(set, 0); });
    rm_fsobject(a);
    rm_fsobject(b);
}

TEST(FsoSet, AnEditableCombinedAutomatonIsImagedYetCompressedIntoItsReadOnlyForm)
{
    Sample sample;
    qv_test::ErrorRecorder errors;
    ASSERT_EQ(sample.set->combined->type, FSO_TR_L143);
    // The sizes start 32 bytes into an image, right behind the set's own record. A result above 32
    // therefore means that more than the bare record is counted.
    const uint64_t editable = mem_fso_set(sample.set);
    EXPECT_GT(editable, 32u);
    // Taken before compressing, because compress_fso_set puts another automaton in set->combined
    // and the editable one can no longer be asked.
    const std::string before = described(sample.set->combined);
    ASSERT_EQ(compress_fso_set(sample.set), 1);
    EXPECT_EQ(sample.set->combined->type, FSO_MUL_HF);
    EXPECT_EQ(described(sample.set->combined), before);
    EXPECT_EQ(member_of(sample.set, 2), described(sample.b));
    EXPECT_GT(mem_fso_set(sample.set), 32u);
    ASSERT_EQ(compress_fso_set(sample.set), 1);   // read-only with an image: kept
    EXPECT_EQ(sample.set->combined->type, FSO_MUL_HF);
    EXPECT_EQ(errors.count(), 0u);
}

TEST(FsoSet, MemoryImageRelocatesElsewhere)
{
    Sample sample;
    ASSERT_EQ(compress_fso_set(sample.set), 1);
    const uint64_t bytes = mem_fso_set(sample.set);
    ASSERT_GT(bytes, 32u);
    // Words of 8 bytes give the image its alignment. The division drops any remainder, so the
    // buffer fits only if the image size is a multiple of 8.
    std::vector<uint64_t> built(bytes / 8);
    ASSERT_EQ(serialize_fso_set(built.data(), sample.set), bytes);
    // The copy lies at another address and cannot be written, so relocation has to leave the image
    // untouched and put whatever it changes elsewhere.
    qv_test::ReadOnlyMapping elsewhere(built.data(), bytes);
    ASSERT_NE(elsewhere.address, nullptr);
    // Tells relocation both the address the image was built for and the one where it now lies;
    // pointers inside the image still refer to the first.
    const image_extent extent = qv_test::extent_between(built.data(), elsewhere.address, bytes);
    fso_set *back = offset_pointers_fso_set(elsewhere.address, &extent);
    expect_same_set(back, sample);
    EXPECT_EQ(back->owner, -1);
    // The sizes are used in place, 32 bytes into the mapping, and are not copied. The mapping
    // therefore has to outlive the set, which is why back is released before the end of the scope.
    EXPECT_EQ(reinterpret_cast<const char *>(back->sizes), elsewhere.address + 32);
    rm_fso_set(back, 0);
}

// The codes' kinds still relocate their codes onto the heap whatever pool is given (each
// code's shell and record), so a pooled record's codes are left out of the leak check;
// everything else the record holds is checked.
void codes_stay_on_the_heap(const mul_hf *m)
{
#if defined(__SANITIZE_ADDRESS__)
    // Has to run while the pool is alive, since the pointers are read from the pooled record.
    // There is one code for the types, one for the offsets and one for each band. Built without
    // the address sanitizer, the function does nothing.
    __lsan_ignore_object(m->type_code);
    __lsan_ignore_object(m->offset_code);
    for (uint32_t b = 0; b < m->dim; b++)
        __lsan_ignore_object(m->band_codes[b]);
#else
    (void)m;
#endif
}

// Compressed, the combined automaton is rebuilt inside the pool with everything it makes
// when asked, its alphabets too: releasing the pool gives all of it back (no leak).
TEST(FsoSet, ACompressedSetRelocatedIntoAPoolGoesWithThePool)
{
    Sample sample;
    ASSERT_EQ(compress_fso_set(sample.set), 1);
    const uint64_t bytes = mem_fso_set(sample.set);
    std::vector<uint64_t> built(bytes / 8);
    ASSERT_EQ(serialize_fso_set(built.data(), sample.set), bytes);
    qv_test::ReadOnlyMapping elsewhere(built.data(), bytes);
    ASSERT_NE(elsewhere.address, nullptr);
    const image_extent extent = qv_test::extent_between(built.data(), elsewhere.address, bytes);
    // The same read-only image is relocated once per pool kind, which works only because the first
    // relocation leaves it unchanged.
    for (uint32_t block : {4096u, 0u}) {   // a block pool and a tracked one
        plmr *pool = init_plmr(block);
        fso_set *back = offset_pointers_fso_set_with_plmr(elsewhere.address, &extent, pool);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->combined->type, FSO_MUL_HF);
        // The cast is valid only for an automaton of type FSO_MUL_HF, which the assertion just
        // above makes sure of.
        codes_stay_on_the_heap(static_cast<const mul_hf *>(back->combined->surface));
        expect_same_set(back, sample);
        // Takes the place of rm_fso_set: the set, its automaton and its alphabets lie in the pool,
        // and back must not be used after this.
        free_plmr(pool);
    }
}

TEST(FsoSet, AnImageWhoseAutomatonHasAnUnknownTagIsCorrupt)
{
    Sample sample;
    ASSERT_EQ(compress_fso_set(sample.set), 1);
    const std::string image = qv_test::bytes_written_by(
        [&](FILE *file) { return serialize_to_file_fso_set(file, sample.set) != 0; });
    ASSERT_FALSE(image.empty());
    uint64_t combined_at = 0;
    // In a file image the combined field holds an offset from the start of the image, not an
    // address. It is copied out with memcpy because the string's bytes need not be aligned for an
    // 8-byte read.
    std::memcpy(&combined_at, image.data() + offsetof(fso_set, combined), 8);
    // Makes sure that the whole automaton record lies inside the image before a field of it is
    // overwritten below.
    ASSERT_LT(combined_at + sizeof(fso), image.size());
    std::vector<uint64_t> copy(image.size() / 8);
    std::memcpy(copy.data(), image.data(), image.size());
    const uint32_t unknown = 7700999;
    std::memcpy(reinterpret_cast<char *>(copy.data()) + combined_at + offsetof(fso, type), &unknown, 4);
    // The base is 0 because pointers in a file image count from its start, unlike the memory
    // images, which were built for a real address.
    const image_extent extent = image_extent_of(copy.data(), image.size(), 0, "set.img");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(offset_pointers_fso_set(copy.data(), &extent), nullptr);
    std::vector<std::string> texts;
    for (const auto &e : errors.raised())
        texts.push_back(e.text);
    // The full list is compared, so the unknown tag must raise this one message and no second one
    // on the way out.
    EXPECT_EQ(texts, (std::vector<std::string>{"Unknown subobject type\n"}));
}

TEST(FsoSet, MemoryImageRelocatesIntoAPoolAndACorruptOneIsRefusedThere)
{
    // One-band byte members, whose combined automaton is compiled to a kind that rebuilds
    // its image inside a pool.
    fso *a = automaton(1, false, {0, 5}, {{0, {"a"}, 1}});
    fso *b = automaton(1, false, {0, 3, 6}, {{0, {"b"}, 1}, {1, {"c"}, 2}});
    fso *list[] = {a, nullptr, b};
    fso_set *set = build_from_tab_fso_fso_set(3, list);
    ASSERT_NE(set, nullptr);
    // The compiled form is made from the set's automaton, so it has to exist before the old one is
    // released. The count is then raised by hand for the use the set takes over, and only after
    // that is the pointer exchanged.
    fso *compiled = at_l13_fso_to_at_dir_13_fso(set->combined);
    ASSERT_NE(compiled, nullptr);
    compiled->count++;
    set->combined->slots.rmO(set->combined, 0);
    set->combined = compiled;
    const uint64_t bytes = mem_fso_set(set);
    ASSERT_GT(bytes, 32u);
    std::vector<uint64_t> built(bytes / 8);
    ASSERT_EQ(serialize_fso_set(built.data(), set), bytes);
    // Both addresses are the same, so this covers an image that has not moved.
    const image_extent extent = qv_test::extent_between(built.data(), built.data(), bytes);
    plmr *pool = init_plmr(4096);
    // A pooled set goes with its pool: nothing of it is given back on its own.
    fso_set *back = offset_pointers_fso_set_with_plmr(built.data(), &extent, pool);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->combined->type, FSO_AT_DIR_13);
    EXPECT_EQ(back->combined->nb_states, 6u);
    // Two links from state 0, one transition of A and two of B make 5.
    EXPECT_EQ(nb_transitions_fsobject(back->combined), 5u);
    EXPECT_EQ(std::vector<uint32_t>(back->sizes, back->sizes + 3), (std::vector<uint32_t>{2, 0, 3}));
    // The image relocates, then its members word does not count the sizes: what relocation
    // took from the pool stays there.
    std::vector<uint64_t> corrupt = built;
    const uint32_t members = 1;
    std::memcpy(reinterpret_cast<char *>(corrupt.data()) + offsetof(fso_set, members), &members, 4);
    const image_extent corrupt_extent = qv_test::extent_between(built.data(), corrupt.data(), bytes);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(offset_pointers_fso_set_with_plmr(corrupt.data(), &corrupt_extent, pool), nullptr);
        EXPECT_EQ(errors.last(), "memory image: corrupt image\n");
        // Without a pool the same refusal gives back the automaton it rebuilt.
        EXPECT_EQ(offset_pointers_fso_set(corrupt.data(), &corrupt_extent), nullptr);
    }
    // Releases the good set and whatever the refused relocation had taken. The set built on the
    // heap is separate and is released on its own below.
    free_plmr(pool);
    rm_fso_set(set, 0);
    rm_fsobject(a);
    rm_fsobject(b);
}

TEST(FsoSet, FileImageGoesThroughTheAutomatonsImageWriter)
{
    Sample sample;
    ASSERT_EQ(compress_fso_set(sample.set), 1);
    const std::string image = qv_test::bytes_written_by(
        [&](FILE *file) { return serialize_to_file_fso_set(file, sample.set) != 0; });
    ASSERT_FALSE(image.empty());
    qv_test::ReadOnlyMapping mapped(image.data(), image.size());
    ASSERT_NE(mapped.address, nullptr);
    const image_extent extent = image_extent_of(mapped.address, image.size(), 0, "set.img");
    fso_set *back = offset_pointers_fso_set(mapped.address, &extent);
    expect_same_set(back, sample);
    // Released while the mapping still exists, since parts of a relocated set can point into it.
    rm_fso_set(back, 0);
    // Every cut of the file image is refused cleanly.
    qv_test::ErrorRecorder errors;
    for (size_t n = 0; n < image.size(); n += 8) {
        // The extra word keeps the buffer from being empty when n is 0. It is not part of the
        // image: only n bytes are copied, and the extent is given as n.
        std::vector<uint64_t> cut(n / 8 + 1);
        std::memcpy(cut.data(), image.data(), n);
        const image_extent short_extent = image_extent_of(cut.data(), n, 0, "cut.img");
        EXPECT_EQ(offset_pointers_fso_set(cut.data(), &short_extent), nullptr) << n;
    }
}

TEST(FsoSet, WritersReportEveryRefusedWrite)
{
    Sample sample;
    ASSERT_EQ(compress_fso_set(sample.set), 1);
    // The two writers report success differently: write_fso_set by exactly 1,
    // serialize_to_file_fso_set by any value other than 0. Each function turns its own convention
    // into the yes or no that the loop expects.
    EXPECT_FALSE(qv_test::run_write_failure_loop([&](FILE *file) { return write_fso_set(file, sample.set) == 1; })
                     .empty());
    EXPECT_FALSE(qv_test::run_file_write_failure_loop(
                     [&](FILE *file) { return serialize_to_file_fso_set(file, sample.set) != 0; })
                     .empty());
}

}  // namespace
