// The pattern tagger's file form: layouts by compatibility date, both forms read back, the
// file cookie of a tagger written twice, hand-assembled old layouts, bad headers, every cut
// of a record and every failing write.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvcl/classifier.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtag/hntagger/hntagger_file.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_file.h"
#include "qvtag/tests/htagger_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/static_hash_string.h"

namespace {

using htagger_test::HtaggerTest;
using qv_test::le32;

// Everything an own-form tagger answers through its parts, as one text.
std::string describe_own(const htagger *t)
{
    // The encoding field ends at the first space, since every later part starts with one. as_read
    // relies on that to swap the encoding without touching the rest.
    std::string s = "enc=" + std::to_string(t->internal_encoding);
    if (t->rules != nullptr)
        for (uint32_t i = 0; i < get_nb_strings_d_strings(t->rules->patterns); i++)
            s += std::string(" rule[") + get_at_d_strings(nullptr, t->rules->patterns, i) + "|" +
                 get_at_d_strings(nullptr, t->rules->outputs, i) + "|" +
                 std::to_string(get_at_dl_tab(t->rules->priorities, i)) + "]";
    dl_tab *members = init_dl_tab(4);
    // The list mixes names that should have members with ones that may have none, so a class lost
    // or gained in a round trip changes the text.
    for (const char *name : {"NOUN", "VERB", "DET", "", "NN", "ABSENT"}) {
        const int n = get_pps_syntax_htagger(members, name, t);
        s += std::string(" ") + name + "=";
        for (int i = 0; i <= n; i++)
            s += std::to_string(get_at_dl_tab(members, static_cast<uint32_t>(i))) + ",";
    }
    free_dl_tab(members);
    if (t->grammar != nullptr)
        s += " grammar=" + std::to_string(t->grammar->nb_states) + "/" + std::to_string(t->grammar->nb_transitions);
    if (t->tokenizer != nullptr) {
        s += " tokens:";
        // The text has a comma after a word, a comma inside a number and a closing full stop, so a
        // change in how the tokenizer cuts or types any of them shows in the description.
        const char text[] = "The big dog, 1,000 barks.";
        held_token held(t->tokenizer);
        // Both start and end belong to the token, hence the + 1 in the length: offsets 4 and 6
        // give the three characters of "big".
        for (token *k = first_token_tokenizer_o(t->tokenizer, held.get(), text); k != nullptr;
             k = next_token_tokenizer_o(t->tokenizer, held.get(), text))
            s += " " + std::string(text + k->start, static_cast<size_t>(k->end - k->start + 1)) + "/" +
                 std::to_string(k->type);
    }
    // One buffer serves the dictionary, the lexical patterns and the tag map. Each answer is
    // appended to s before the next lookup reuses it.
    d_string *out = init_d_string(16);
    // Only words that are found are added. A word missing from the dictionary shows by its
    // absence, so a copy that wrongly finds it still differs from the original.
    if (t->mdic != nullptr)
        for (const char *word : {"dogs", "the", "bark", "zzz"})
            if (lookup_word_mdic(out, word, t->mdic) != 0)
                s += std::string(" ") + word + "=" + get_buff_d_string(out);
    if (t->lexical_patterns != nullptr) {
        classifier_engine *engine = init_classifier_engine();
        for (const char *phrase : {"new/york", "big/dog", "york"})
            if (lookup_string_entry_classifier(out, phrase, '/', t->lexical_patterns, engine) == 1)
                s += std::string(" ") + phrase + "=" + get_buff_d_string(out);
        rm_classifier_engine(engine, 0);
    }
    if (t->output_tags != nullptr)
        for (const char *tag : {"NN", "VB", "", "DT"})
            if (get_string_static_hash_string(out, tag, t->output_tags) != QV_NONE)
                s += std::string(" map[") + tag + "]=" + get_buff_d_string(out);
    free_d_string(out);
    return s;
}

// The hntagger pointer decides the form. For a wrapped tagger both the stored encoding and the one
// reported by the getter are printed, because the two can differ: the stored field may read 3
// while the getter gives the inner tagger's value.
std::string describe(const htagger *t)
{
    if (t->hntagger == nullptr)
        return describe_own(t);
    return "wrapped enc=" + std::to_string(t->internal_encoding) + " reported=" +
           std::to_string(get_internal_encoding_htagger(t)) + " " + hntagger_store_test::answers(t->hntagger);
}

// The layout follows the write time stamp in force at the call. Tests that want an older layout
// set the stamp first and put it back to 0 afterwards.
std::string record_of(const htagger *t)
{
    return qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_htagger(s, t), 1); });
}

// Reads four bytes, lowest first, as a signed word: 05 00 00 00 gives 5 and ff ff ff ff gives -1.
// The offset is not checked, so offset + 3 must lie inside the text.
int32_t word_at(const std::string &bytes, size_t offset)
{
    // The value is built unsigned, from the highest byte down. Without the cast to unsigned char a
    // byte of 0x80 or more could be sign-extended and overwrite the bytes already shifted in.
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = (v << 8) | static_cast<unsigned char>(bytes[offset + static_cast<size_t>(i)]);
    return static_cast<int32_t>(v);
}

// Gives null when the record is refused; otherwise the caller releases the tagger.
htagger *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *s) { return read_htagger(s); });
}

// The same description of an own-form tagger with another internal encoding.
std::string as_read(const std::string &description, int32_t encoding)
{
    // Everything before the first space is replaced, so "enc=0 rule[..." with encoding 3 becomes
    // "enc=3 rule[...". The description must contain a space, or substr throws.
    return "enc=" + std::to_string(encoding) + description.substr(description.find(' '));
}

// What read_htagger makes of the first length bytes, from a stream over memory.
htagger *read_cut(const std::string &bytes, size_t length)
{
    // fmemopen may refuse a buffer of size zero, so the empty record goes through the ordinary
    // stream helper.
    if (length == 0)
        return read_bytes("");
    // The stream reads straight from the memory of bytes, which must outlive it. Casting away
    // const does no harm, as the stream is opened for reading only. Its end lies at length, so the
    // reader meets end of file exactly at the cut.
    FILE *s = fmemopen(const_cast<char *>(bytes.data()), length, "rb");
    EXPECT_NE(s, nullptr);
    if (s == nullptr)
        return nullptr;
    htagger *t = read_htagger(s);
    p_fclose(s);
    return t;
}

TEST(HtaggerFile, LayoutFollowsTheCompatibilityDate)
{
    // The dates sit on both sides of each boundary: 20090728 still gives 4 and 20090729 gives 5,
    // 20030603 gives 3 and 20030604 gives 4. Zero is no early date but selects the newest layout,
    // whereas 1 counts as a date and gives 3.
    const struct {
        int32_t date, version;
    } cases[] = {{0, 5},        {20090729, 5}, {20300101, 5}, {20090728, 4},
                 {20030604, 4}, {20030603, 3}, {19990101, 3}, {1, 3}};
    for (const auto &c : cases)
        EXPECT_EQ(version_for_date_htagger(c.date), c.version) << c.date;
}

// One row of the layout tests: the date stamp set before writing, then what the record and the
// tagger read back from it must show.
struct LayoutCase {
    int32_t date;
    int32_t version;        // the layout written
    int32_t third_word;     // the word after the version
    int32_t encoding_read;  // internal_encoding of the tagger read back
};

// One tagger is written in three layouts and every copy must describe itself like the original.
// Only the encoding may differ: layouts 5 and 4 give 3 on reading, layout 3 gives 0.
TEST_F(HtaggerTest, OwnFormReadsBackAlikeInEveryLayout)
{
    htagger *t = own_tagger();
    ASSERT_NE(t, nullptr);
    const std::string original = describe(t);
    const LayoutCase cases[] = {
        {0, 5, 1, 3},                                     // the cookie's first-time flag
        {20050101, 4, static_cast<int32_t>(QV_NONE), 3},  // the own-form marker
        {20000101, 3, 90532, 0},                          // the dictionary record opens the body
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.date);
        set_qv_write_time_stamp(c.date);
        const std::string bytes = record_of(t);
        // The stamp goes back to 0 before the first assertion that can leave the test, so a
        // failure here does not leave the old date set.
        set_qv_write_time_stamp(0);
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(word_at(bytes, 0), HTAGGER_TYPE);
        EXPECT_EQ(word_at(bytes, 4), c.version);
        // Layout 3 has no form marker, so its third word already belongs to the dictionary record.
        // It must differ from the own-form marker.
        if (c.version == 3) {
            EXPECT_NE(word_at(bytes, 8), static_cast<int32_t>(QV_NONE));
        } else {
            EXPECT_EQ(word_at(bytes, 8), c.third_word);
        }
        // In layout 5 the file cookie takes two words, at offsets 8 and 12, which moves the form
        // marker from 8 to 16.
        if (c.version == 5) {
            EXPECT_EQ(word_at(bytes, 16), static_cast<int32_t>(QV_NONE));
        }
        htagger *back = read_bytes(bytes);
        ASSERT_NE(back, nullptr);
        // A tagger fresh from the reader has no counted holder, while the tokenizer and the
        // alphabet it holds carry one use each.
        EXPECT_EQ(back->count, 0u);
        EXPECT_EQ(back->hntagger, nullptr);
        EXPECT_EQ(back->rules->nb_rules, 0);   // not stored
        EXPECT_EQ(back->tokenizer->count, 1u);
        EXPECT_EQ(back->syntax_alph->count, 1u);
        EXPECT_EQ(describe(back), as_read(original, c.encoding_read));
        rm_htagger(back, 0);
    }
    rm_htagger(t, 0);
}

// What a wrapped tagger read back answers: its rule-based tagger as that tagger's own record
// keeps it at the current date.
std::string expected_wrapped(const htagger *t)
{
    // The inner tagger is written at whatever date stamp is in force, so this must run under the
    // same stamp as the record it is compared with.
    const std::string bytes =
        qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_hntagger(s, t->hntagger), 1); });
    hntagger *inner = qv_test::read_from_bytes(bytes, [](FILE *s) { return read_hntagger(s); });
    EXPECT_NE(inner, nullptr);
    if (inner == nullptr)
        return "";
    // The wrapper's own encoding is fixed at 3, as both layouts that can hold the wrapped form
    // read it back so. The reported value comes from the inner tagger.
    const std::string s = "wrapped enc=3 reported=" + std::to_string(inner->internal_encoding) + " " +
                          hntagger_store_test::answers(inner);
    rm_hntagger(inner, 0);
    return s;
}

// A wrapped tagger cannot be expressed in layout 3, so a date that would select it yields layout 4
// instead. The inner tagger's record still follows the date, which is why the oldest date is tried
// with the plain one.
TEST_F(HtaggerTest, WrappedFormReadsBackAlikeAndNeverInLayoutThree)
{
    htagger *full = wrapped_tagger();
    // The rule-based tagger's oldest layout keeps no lexical or concept rules.
    htagger *plain = plain_wrapped_tagger();
    ASSERT_NE(full, nullptr);
    ASSERT_NE(plain, nullptr);
    const struct {
        const htagger *tagger;
        LayoutCase layout;
    } cases[] = {
        {full, {0, 5, 1, 3}},
        {full, {20090101, 4, HTAGGER_WRAPPED_MARKER, 3}},
        {plain, {20000101, 4, HTAGGER_WRAPPED_MARKER, 3}},   // layout 3 cannot hold it: layout 4
    };
    for (const auto &[t, c] : cases) {
        SCOPED_TRACE(c.date);
        set_qv_write_time_stamp(c.date);
        const std::string bytes = record_of(t);
        // The last word checked below starts at offset 20 in layout 5, so the record needs at
        // least 24 bytes.
        ASSERT_GE(bytes.size(), 24u);
        EXPECT_EQ(word_at(bytes, 4), c.version);
        EXPECT_EQ(word_at(bytes, 8), c.third_word);
        // The rule-based tagger's record follows its marker, opening with its own type.
        const size_t marker_at = c.version == 5 ? 16 : 8;
        // The two equal words have different roles: the first is the form marker, the second the
        // type that opens the inner record. They lie at 16 and 20 in layout 5 and at 8 and 12 in
        // layout 4.
        EXPECT_EQ(word_at(bytes, marker_at), HTAGGER_WRAPPED_MARKER);
        EXPECT_EQ(word_at(bytes, marker_at + 4), HTAGGER_WRAPPED_MARKER);
        htagger *back = read_bytes(bytes);
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->hntagger, nullptr);
        EXPECT_EQ(back->hntagger->count, 1u);
        EXPECT_EQ(back->internal_encoding, 3);
        EXPECT_EQ(back->mdic, nullptr);
        // The stamp must still be c.date here, because expected_wrapped writes the inner tagger
        // again. Resetting it earlier would compare an old layout with the newest one.
        EXPECT_EQ(describe(back), expected_wrapped(t));
        set_qv_write_time_stamp(0);
        rm_htagger(back, 0);
    }
    // At the newest date nothing of the rule-based tagger is lost.
    set_qv_write_time_stamp(0);
    // The prefix cut from the description has the same length as the literal put in its place, so
    // only the encoding digit changes and the rest must match character for character.
    EXPECT_EQ(expected_wrapped(full), "wrapped enc=3" + describe(full).substr(std::string("wrapped enc=0").size()));
    rm_htagger(full, 0);
    rm_htagger(plain, 0);
}

TEST_F(HtaggerTest, TaggerWrittenTwiceToOneStreamIsStoredOnce)
{
    htagger *t = own_tagger();
    ASSERT_NE(t, nullptr);
    const std::string once = record_of(t);
    FILE *s = tmpfile();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(write_htagger(s, t), 1);
    ASSERT_EQ(write_htagger(s, t), 1);
    const std::string twice = qv_test::bytes_of_stream(s);
    // The second write adds just 16 bytes: type, version, a flag of 0 for an object already in the
    // stream, and its cookie number, 0 for the first object.
    EXPECT_EQ(twice, once + le32(HTAGGER_TYPE) + le32(5) + le32(0) + le32(0));
    rewind(s);
    htagger *first = read_htagger(s);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(read_htagger(s), first);   // the reference gives the tagger read first
    EXPECT_EQ(first->count, 0u);         // its holders take their own uses
    p_fclose(s);
    // Two reads gave one pointer and no counted use, so one release is right; a second would free
    // the tagger twice.
    rm_htagger(first, 0);

    // Layout 4 has no cookie: two whole records, two taggers.
    set_qv_write_time_stamp(20050101);
    s = tmpfile();
    ASSERT_EQ(write_htagger(s, t), 1);
    ASSERT_EQ(write_htagger(s, t), 1);
    const std::string bytes = qv_test::bytes_of_stream(s);
    p_fclose(s);
    set_qv_write_time_stamp(0);
    // Both records are read from one stream, since the alphabet's cookie in the second record
    // refers back to the alphabet read with the first.
    s = qv_test::stream_of(bytes);
    htagger *a = read_htagger(s);
    htagger *b = read_htagger(s);
    p_fclose(s);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Parts shared through their own cookies are shared again.
    EXPECT_EQ(a->syntax_alph, b->syntax_alph);
    EXPECT_EQ(a->syntax_alph->count, 2u);
    // The alphabet has one use for each tagger, so it outlives the release of the first and goes
    // with the second.
    rm_htagger(a, 0);
    rm_htagger(b, 0);
    rm_htagger(t, 0);
}

// Layouts 1 and 2, which no writer makes any longer, assembled from the parts' own records.
TEST_F(HtaggerTest, OldestLayoutsAreStillRead)
{
    htagger *t = own_tagger();
    ASSERT_NE(t, nullptr);
    // The parts' own layouts follow the date too: all of them as layout 3 writes them.
    set_qv_write_time_stamp(20000101);
    // One stream, as the tagger's writer uses: the alphabets' cookies count on from the first.
    long split = 0;
    // The order of these calls is the order of the body on file. The first five parts make up
    // layout 1; the alphabet and the two class tables are what layout 2 adds.
    const std::string parts = qv_test::bytes_written_by([&](FILE *s) {
        EXPECT_EQ(write_mdic(s, t->mdic), 1);
        EXPECT_EQ(write_fso_stream(s, t->grammar), 1);
        EXPECT_EQ(write_tokenizer_o(t->tokenizer, s), 1);
        EXPECT_EQ(write_classifier(s, t->lexical_patterns), 1);
        EXPECT_EQ(write_rules(s, t->rules), 1);
        // The position reached here divides the parts: bytes before it are the layout 1 body,
        // those after it the syntax classes.
        split = ftell(s);
        EXPECT_EQ(write_alph_o(s, t->syntax_alph), 1);
        EXPECT_EQ(write_dl_tab(s, t->class_starts), 1);
        EXPECT_EQ(write_dl_tab(s, t->class_members), 1);
    });
    const std::string body1 = parts.substr(0, static_cast<size_t>(split));
    const std::string syntax = parts.substr(static_cast<size_t>(split));
    const std::string head = le32(HTAGGER_TYPE);

    htagger *one = read_bytes(head + le32(1) + body1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->syntax_alph, nullptr);
    EXPECT_EQ(one->internal_encoding, 0);
    // The offsets agree only if the first "NOUN=" is directly followed by 100000001, as
    // describe_own always writes a "NOUN=".
    EXPECT_EQ(describe(one).find("NOUN=100000001"), describe(one).find("NOUN="));   // no classes
    EXPECT_NE(describe(one).find("rule[:DT :NN|DT/NN|20]"), std::string::npos);
    rm_htagger(one, 0);

    htagger *two = read_bytes(head + le32(2) + body1 + syntax);
    ASSERT_NE(two, nullptr);
    // No as_read is applied: with layout 2 the encoding also comes out as in the original.
    EXPECT_EQ(describe(two), describe(t));
    rm_htagger(two, 0);

    // Layout 3 is the full own-form body with its tag-map marker.
    EXPECT_EQ(record_of(t), head + le32(3) + body1 + syntax + le32(static_cast<int32_t>(QV_NONE)));
    rm_htagger(t, 0);
}

TEST_F(HtaggerTest, TagMapTravelsWithTheTagger)
{
    htagger *t = own_tagger();
    ASSERT_NE(t, nullptr);
    const std::string path = dir_.at("own.htg");
    // The tag map is joined to the tagger while it is loaded, so the tagger takes a detour through
    // a file before the round trips start.
    ASSERT_EQ(save_htagger(path.c_str(), t), 1);
    rm_htagger(t, 0);
    t = load_tagmap_htagger(path.c_str(), dir_.write("map.txt", htagger_test::kTagMapLines).c_str());
    ASSERT_NE(t, nullptr);
    const std::string original = describe(t);
    // Makes sure the original really has a map; otherwise the comparisons below could agree on its
    // absence.
    EXPECT_NE(original.find("map[]=NN"), std::string::npos);
    for (int32_t date : {0, 20050101, 20000101}) {
        SCOPED_TRACE(date);
        set_qv_write_time_stamp(date);
        const std::string bytes = record_of(t);
        set_qv_write_time_stamp(0);
        htagger *back = read_bytes(bytes);
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->output_tags, nullptr);
        // Of the three dates only 20000101 selects layout 3, which reads the encoding back as 0.
        EXPECT_EQ(describe(back), as_read(original, date == 20000101 ? 0 : 3));
        rm_htagger(back, 0);
    }
    rm_htagger(t, 0);
}

TEST_F(HtaggerTest, BadRecordsAreRefusedWithTheirMessages)
{
    htagger *t = own_tagger();
    ASSERT_NE(t, nullptr);
    set_qv_write_time_stamp(20000101);
    std::string layout3 = record_of(t);
    set_qv_write_time_stamp(0);
    // For a tagger without a map, the layout 3 record ends in the four-byte tag-map marker, so
    // changing the last word spoils that marker and nothing else.
    layout3.replace(layout3.size() - 4, 4, le32(7));   // neither tag map nor its absence
    const std::string type = le32(HTAGGER_TYPE);
    const struct {
        const char *name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"empty", "", "Incorrect file type"},
        {"other type", le32(HTAGGER_TYPE + 1) + le32(5), "Incorrect file type"},
        {"no version", type, "Unknown version"},
        {"version 0", type + le32(0), "Unknown version"},
        {"version 6", type + le32(6), "Unknown version"},
        {"cut cookie", type + le32(5) + le32(1), "Truncated tagger record: file cookie\n"},
        {"unknown cookie", type + le32(5) + le32(0) + le32(3), "Object not recovered from cookie."},
        {"no marker", type + le32(4), "Truncated tagger record: form marker\n"},
        {"bad tag map marker", layout3, "Corrupt tagger record: tag map marker\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A recorder for each case keeps a message raised by an earlier record from satisfying the
        // check.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(c.bytes), nullptr);
        EXPECT_TRUE(errors.any_starts_with(c.message)) << errors.last();
        // Calling front on an empty list is undefined, so the code is compared only when something
        // was raised.
        if (!errors.raised().empty()) {
            EXPECT_EQ(errors.raised().front().code, static_cast<uint32_t>(QV_ERR_ERROR));
        }
    }
    rm_htagger(t, 0);
}

TEST_F(HtaggerTest, FilesAreLoadedOnlyWithTheirHeader)
{
    htagger *t = own_tagger();
    ASSERT_NE(t, nullptr);
    const std::string path = dir_.at("own.htg");
    ASSERT_EQ(save_htagger(path.c_str(), t), 1);
    const std::string bytes = qv_test::bytes_of_file(path);
    // The file opens with a word 1 and the type, and then comes the record, which starts with the
    // type again. The type therefore stands at offsets 4 and 8.
    EXPECT_EQ(bytes.substr(0, 8), le32(1) + le32(HTAGGER_TYPE));
    EXPECT_EQ(bytes.substr(8), record_of(t));
    htagger *back = load_htagger(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(describe(back), as_read(describe(t), 3));
    rm_htagger(back, 0);

    qv_test::ErrorRecorder errors;
    const std::string absent = dir_.at("absent.htg");
    EXPECT_EQ(load_htagger(absent.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + absent + ".");
    // The dictionary file exists and can be opened, so this reaches the header check that the
    // absent file never gets to.
    EXPECT_EQ(load_htagger(resources_.dictionary.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unknown file type in " + resources_.dictionary + ".");
    EXPECT_EQ(save_htagger(dir_.at("no/such/dir/x.htg").c_str(), t), 0);
    EXPECT_TRUE(errors.any_contains("cannot open file for writing"));
    rm_htagger(t, 0);
}

TEST_F(HtaggerTest, OwnFormMissingAPartIsNotWritten)
{
    htagger *t = own_tagger();
    ASSERT_NE(t, nullptr);
    // The grammar is only set aside. It is put back before the tagger is released, or nothing
    // would free it.
    fso *grammar = t->grammar;
    t->grammar = nullptr;
    qv_test::ErrorRecorder errors;
    FILE *s = tmpfile();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(write_htagger(s, t), 0);
    EXPECT_EQ(qv_test::bytes_of_stream(s), "");   // refused before any byte
    p_fclose(s);
    EXPECT_EQ(errors.last(), "The tagger cannot be written without its grammar.\n");
    t->grammar = grammar;
    rm_htagger(t, 0);
}

TEST_F(HtaggerTest, EveryCutOfARecordIsRefused)
{
    htagger *own = own_tagger();
    htagger *wrapped = wrapped_tagger();
    ASSERT_NE(own, nullptr);
    ASSERT_NE(wrapped, nullptr);
    // The two cases cover both forms, one with the file cookie and one without it.
    const struct {
        const char *name;
        const htagger *tagger;
        int32_t date;
    } cases[] = {{"own, layout 5", own, 0}, {"wrapped, layout 4", wrapped, 20090101}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        set_qv_write_time_stamp(c.date);
        const std::string bytes = record_of(c.tagger);
        set_qv_write_time_stamp(0);
        qv_test::ErrorRecorder errors;
        // The lengths run from 0 to one byte short of the record, so cuts fall inside words as
        // well as between parts.
        for (size_t length = 0; length < bytes.size(); length++) {
            htagger *back = read_cut(bytes, length);
            EXPECT_EQ(back, nullptr) << length;
            rm_htagger(back, 0);
        }
        // Reading the whole record shows that the refusals came from the cuts and not from a
        // record that is bad in itself.
        htagger *whole = read_bytes(bytes);
        EXPECT_NE(whole, nullptr);
        rm_htagger(whole, 0);
    }
    rm_htagger(own, 0);
    rm_htagger(wrapped, 0);
}

TEST_F(HtaggerTest, TheWriterSurvivesEveryFailingWrite)
{
    for_both_forms([](const htagger *t) {
        // The dates select layouts 5 and 4, so write failures are met both with and without the
        // file cookie.
        for (int32_t date : {0, 20090101}) {
            SCOPED_TRACE(date);
            set_qv_write_time_stamp(date);
            qv_test::run_write_failure_loop([&](FILE *s) { return write_htagger(s, t) == 1; }, 512);
            set_qv_write_time_stamp(0);
        }
    });
}

TEST_F(HtaggerTest, ReadingSurvivesRefusedAllocations)
{
    for_both_forms([](const htagger *t) {
        // The record is made before the loop starts, so refused allocations strike the reader and
        // not the writer.
        const std::string bytes = record_of(t);
        qv_test::ErrorRecorder errors;
        qv_test::run_sampled_fault_loop([&] { return read_bytes(bytes); }, [](htagger *back) { rm_htagger(back, 0); });
    });
}

}   // namespace
