// AT_L44 bodies: the exact layout, round trips with and without an alphabet, lists sorted
// on reading, damaged bodies refused with a clear error, and writers on a failing device.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l44.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l44_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

using at_l44_test::AtL44Ptr;
using at_l44_test::expect_same_automaton;
using at_l44_test::labels_of;
using at_l44_test::pairs_of;
using at_l44_test::seq;
using at_l44_test::with_states;
using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

namespace {

// Streams here are closed without p_fclose, so each gives back the alphabet cookies it was
// registered for: the next stream may reuse its address.
std::string body_of(const at_l44 *a)
{
    return qv_test::bytes_written_by([&](FILE *file) {
        EXPECT_EQ(write_at_l44(file, a), 1);
        release_file_file_cookies(file);
    });
}

at_l44 *read_back(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *file) {
        at_l44 *a = read_at_l44(file);
        release_file_file_cookies(file);
        return a;
    });
}

std::string words(std::initializer_list<uint32_t> values)
{
    std::string out;
    for (uint32_t v : values)
        out += qv_test::le32(static_cast<int32_t>(v));
    return out;
}

// Three states with large labels: 0 -> 1 on 70000, 0 -> 2 on 3000000000; 2 final.
AtL44Ptr sample()
{
    AtL44Ptr a = with_states(3);
    add_tr_at_l44_ordered(a.get(), 0, 3000000000u, 2);
    add_tr_at_l44_ordered(a.get(), 0, 70000, 1);
    set_type_at_l44(a.get(), 2, 9);
    return a;
}

// A body whose props and alphabet are those of an empty automaton, followed by tail words.
std::string body_with(const std::string &tail)
{
    AtL44Ptr empty(init_at_l44(0));
    const std::string head = body_of(empty.get());
    return head.substr(0, head.size() - 12) + tail;
}

alph_o *string_alphabet(std::initializer_list<const char *> texts)
{
    hash_string *table = init_hash_string(8, 0);
    set_id_mapping_hash_string(table);
    alph_o *alph = hash_string_to_alph_o(table);
    for (const char *text : texts)
        inAddString_alph_o(alph, text);
    return alph;
}

}   // namespace

TEST(AtL44Io, BodyLayoutIsExact)
{
    AtL44Ptr a = sample();
    const std::string bytes = body_of(a.get());
    EXPECT_EQ(bytes.substr(0, 12), words({106, 649345, 0}));
    EXPECT_EQ(bytes.substr(12, 8), words({106, 89}));   // the property record follows
    const std::string states = words({3, 2, a->capacity,                              //
                                      0, 70000, 1, 3000000000u, 2, AT_L44_END_MARK,   //
                                      0, AT_L44_END_MARK,                             //
                                      9, AT_L44_END_MARK});
    ASSERT_GE(bytes.size(), states.size());
    EXPECT_EQ(bytes.substr(bytes.size() - states.size()), states);

    AtL44Ptr back(read_back(bytes));
    ASSERT_NE(back, nullptr);
    expect_same_automaton(a.get(), back.get());
    EXPECT_EQ(back->capacity, a->capacity);
    EXPECT_EQ(back->props->tree, PROP_YES);
}

// Lists written out of order come back sorted, equal labels in the order they were stored.
TEST(AtL44Io, ReadingSortsEveryList)
{
    AtL44Ptr a = with_states(5);
    at_l44_trans **tail = &a->states[0]->trans;
    for (auto [label, target] : Pairs{{9, 1}, {0x90000000u, 2}, {2, 3}, {9, 4}, {1, 0}}) {
        *tail = new_tr_at_l44(a.get(), label, target);
        tail = &(*tail)->next;
        a->nb_trans++;
    }
    AtL44Ptr back(read_back(body_of(a.get())));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(pairs_of(back.get(), 0), (Pairs{{1, 0}, {2, 3}, {9, 1}, {9, 4}, {0x90000000u, 2}}));
    EXPECT_EQ(back->nb_trans, 5u);
}

TEST(AtL44Io, AlphabetTravelsWithTheBody)
{
    alph_o *alph = string_alphabet({});
    AtL44Ptr a = with_states(1);
    set_alph_o_at_l44(a.get(), alph);
    add_path_string_at_l44(a.get(), 0, "big/dog", '/', 5);
    add_path_string_at_l44(a.get(), 0, "big/cat", '/', 6);
    const std::string bytes = body_of(a.get());
    EXPECT_EQ(bytes.substr(8, 8), words({8533, 8533}));   // the record begins with its own marker

    AtL44Ptr back(read_back(bytes));
    ASSERT_NE(back, nullptr);
    expect_same_automaton(a.get(), back.get());
    ASSERT_NE(back->alph, nullptr);
    EXPECT_NE(back->alph, alph);
    EXPECT_EQ(back->alph->count, 1u);   // the automaton's use
    d_string *text = init_d_string(8);
    EXPECT_EQ(getDString_alph_o(back->alph, text, labels_of(back.get(), 1)[0]), 1);   // dog came first
    EXPECT_STREQ(get_buff_d_string(text), "dog");
    free_d_string(text);
}

TEST(AtL44Io, DamagedBodiesAreRefused)
{
    struct Case {
        const char *name;
        std::string bytes;
        const char *error;   // the start of the error raised
    };
    const std::string other_type = words({106, 24}) + body_of(sample().get()).substr(8);
    const Case cases[] = {
        {"another type", other_type, "Incorrect object type\n"},
        {"unknown alphabet marker", words({106, 649345, 7}), "Corrupt AT_L44 body: alphabet marker 7"},
        {"target past the states", body_with(words({1, 1, 4, 0, 5, 1, AT_L44_END_MARK})),
         "Corrupt AT_L44 body: transition of state 0 to state 1 of 1"},
        {"state count beyond the bytes", body_with(words({400000000, 0, 400000001, 0, AT_L44_END_MARK})),
         "Truncated AT_L44 body: 3200000000 bytes announced"},
        {"end inside a state", body_with(words({2, 1, 4, 0, 5, 1, 6, 0})), "Corrupt AT_L44 body: stream ends inside state 0"},
        {"end before a state", body_with(words({2, 0, 4, 0, AT_L44_END_MARK})), "Truncated AT_L44 body"},
    };
    for (const Case &c : cases) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_back(c.bytes), nullptr) << c.name;
        EXPECT_TRUE(errors.any_starts_with(c.error)) << c.name << ": " << errors.last();
    }
}

// A stored capacity is no promise: a huge one costs no more than the states need.
TEST(AtL44Io, StoredCapacityIsBounded)
{
    AtL44Ptr a(read_back(body_with(words({2, 0, 4000000000u, 0, AT_L44_END_MARK, 5, AT_L44_END_MARK}))));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nb_states, 2u);
    EXPECT_LE(a->capacity, 10000u);
    EXPECT_EQ(get_type_at_l44(a.get(), 1), 5u);
    AtL44Ptr small(read_back(body_with(words({2, 0, 0, 0, AT_L44_END_MARK, 5, AT_L44_END_MARK}))));
    ASSERT_NE(small, nullptr);
    EXPECT_GT(small->capacity, 2u);   // room for the states read, whatever was stored
    add_state_at_l44(small.get());
    EXPECT_EQ(small->nb_states, 3u);
}

// Every cut of a body is refused cleanly, with and without an alphabet.
TEST(AtL44Io, EveryTruncationIsAnError)
{
    alph_o *alph = string_alphabet({"x", "y"});
    AtL44Ptr named = sample();
    set_alph_o_at_l44(named.get(), alph);
    AtL44Ptr plain = sample();
    for (const at_l44 *a : {plain.get(), named.get()}) {
        const std::string bytes = body_of(a);
        for (size_t cut = 0; cut < bytes.size(); cut++) {
            qv_test::ErrorRecorder errors;
            at_l44 *back = read_back(bytes.substr(0, cut));
            EXPECT_EQ(back, nullptr) << cut << " of " << bytes.size();
            EXPECT_GT(errors.count(), 0u) << cut;
            free_at_l44(back);
        }
    }
}

TEST(AtL44Io, EndMarkLabelIsNotWritten)
{
    AtL44Ptr a = sample();
    add_tr_at_l44_ordered(a.get(), 1, AT_L44_END_MARK, 0);
    qv_test::ErrorRecorder errors;
    const std::string bytes =
        qv_test::bytes_written_by([&](FILE *file) { EXPECT_EQ(write_at_l44(file, a.get()), 0); });
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(errors.any_starts_with("The transition of state 1 to state 0 cannot be stored"));
}

TEST(AtL44Io, WriterReportsEveryRefusedWrite)
{
    alph_o *alph = string_alphabet({"one", "two"});
    AtL44Ptr named = sample();
    set_alph_o_at_l44(named.get(), alph);
    AtL44Ptr large = with_states(1);
    for (uint32_t i = 0; i < 3000; i++)   // more than one chunk of words
        add_path_tree_at_l44(large.get(), 0, seq({i % 50, i}).data(), 5);
    AtL44Ptr plain = sample();
    for (const at_l44 *a : {plain.get(), named.get(), large.get()}) {
        qv_test::ErrorRecorder errors;
        const std::string bytes =
            qv_test::run_write_failure_loop([a](FILE *file) {
                const bool ok = write_at_l44(file, a) == 1;
                release_file_file_cookies(file);
                return ok;
            });
        EXPECT_FALSE(bytes.empty());
    }
}
