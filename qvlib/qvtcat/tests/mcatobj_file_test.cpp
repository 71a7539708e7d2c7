// Tests of the categoriser's record: every written version back and forth, the versions
// only read from bytes laid out here by hand, the choice of version by date, the stored
// bias factor, absent rule texts or custom expansions, damaged and cut records, failing
// writes and the stand-alone file.
#include "qvtcat/mcatobj/mcatobj_file.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/qv_encoding.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtcat/mcatobj/mcat_thesaurus.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/mcatrules/mcat_rule_set_file.h"
#include "qvtcat/tests/mcatobj_sample.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "zade/static_hash_string_io.h"

namespace {

using qv_test::le32;

// Takes over a categoriser and releases it under owner tag 0 at the end of the scope. Like any
// holder of a raw pointer it must not be copied.
struct obj_guard {
    mcatobj *obj;
    ~obj_guard() { rm_mcatobj(obj, 0); }
};

// Writes the record in a chosen version into memory. A refused write fails the test here and shows
// the version, so callers can treat the bytes as a complete record.
std::string bytes_of(const mcatobj *obj, int32_t version, int ignore_concepts = 0)
{
    return qv_test::bytes_written_by(
        [&](FILE *f) { EXPECT_EQ(write_version_mcatobj(f, obj, version, ignore_concepts), 1) << version; });
}

mcatobj *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, read_mcatobj);
}

// Runs one of the getters that share this signature and returns its text. The getter's result is
// ignored, so an absent text simply shows as an empty string.
std::string text(int (*get)(d_string *, uint32_t, const mcatobj *), uint32_t index, const mcatobj *obj)
{
    d_string *out = init_d_string(16);
    get(out, index, obj);
    std::string s = get_buff_d_string(out);
    free_d_string(out);
    return s;
}

float float_at(const df_tab *t, uint32_t i)
{
    // If the table has no value at this index, the odd starting value remains and the caller's
    // comparison fails.
    float v = -99;
    get_df_tab(t, i, &v);
    return v;
}

// The texts of diagnostics sent while it lives.
struct DiagRecorder {
    // Member initialisers run before the constructor body, so the old sink is saved before the new
    // one replaces it.
    qv_diag_sink previous = get_qv_diag_sink();
    // The sink is a lambda without captures and cannot reach a particular recorder, so the text is
    // static. A new recorder clears it, which means that only one should be in use at a time.
    static std::string &texts()
    {
        static std::string all;
        return all;
    }
    DiagRecorder()
    {
        texts().clear();
        set_qv_diag_sink([](uint32_t, const char *t, size_t n) { texts().append(t, n); });
    }
    ~DiagRecorder() { set_qv_diag_sink(previous); }
};

struct McatobjFile : ::testing::Test {
    const qv_test::QuietProgress quiet;
    qv_test::ScratchDir dir;
    // Built from the scratch directory, so it must stay declared after dir: members are
    // initialised in the order of their declaration.
    obj_guard full{mcatobj_sample::make_full(dir.path())};
    // Without the thesaurus the sample would no longer cover that part of the record, so no test
    // runs on it.
    void SetUp() override { ASSERT_NE(full.obj->category_thesaurus, nullptr); }
};

// Reads each writable version back, compares its bytes, then checks that every optional part is
// there from its first version on and absent before.
TEST_F(McatobjFile, EveryWrittenVersionComesBackWithItsParts)
{
    // Version: the last item it holds, as the first version holding each optional part.
    for (int32_t version : {5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}) {
        SCOPED_TRACE(version);
        const std::string bytes = bytes_of(full.obj, version);
        obj_guard back{read_bytes(bytes)};
        ASSERT_NE(back.obj, nullptr);
        // Writing the copy again must give the same bytes, which also covers items that none of
        // the checks below look at.
        EXPECT_EQ(bytes_of(back.obj, version), bytes);
        const mcatobj *b = back.obj;
        EXPECT_EQ(get_nb_cats_mcatobj(b), 2u);
        EXPECT_EQ(text(get_catname_mcatobj, 1, b), "vehicle");
        EXPECT_EQ(b->category_ids[1], 202);
        EXPECT_EQ(b->rule_to_category[1], 1u);
        EXPECT_EQ(text(get_rule_mcatobj, 0, b), "1:sport:\"goal\" \"@vehicle\"");
        EXPECT_EQ(text(get_expansion_mcatobj, 0, b), "goal,@vehicle");
        EXPECT_EQ(text(get_expansion_mcatobj, 1, b), "auto,bus");
        ASSERT_NE(b->category_thesaurus, nullptr);
        EXPECT_EQ(b->category_thesaurus->category_sets->nb_rows, 2u);
        // The comparisons work in both directions: version 9 must have the case mapping, weights
        // and punctuation mapping, and must not have a description. Version 15 has no check of its
        // own here and rests on the comparison of bytes.
        EXPECT_EQ(b->case_mapping != nullptr, version >= 7);
        EXPECT_EQ(b->has_weights == 1, version >= 8);
        if (version >= 8) {
            EXPECT_EQ(b->bias_factor, 3.0f);
            EXPECT_EQ(float_at(b->relevancy_factor, 1), 2.0f);
            EXPECT_EQ(float_at(b->category_bias, 0), 0.5f);
        }
        EXPECT_EQ(b->punctuation_mapping != nullptr, version >= 9);
        EXPECT_EQ(b->description != nullptr, version >= 10);
        EXPECT_EQ(b->has_cutoffs == 1, version >= 11);
        if (version >= 11) {
            EXPECT_EQ(b->default_cutoff, 0.25f);
            EXPECT_EQ(float_at(b->category_cutoff, 1), 0.5f);
        }
        EXPECT_EQ(b->term_normalization != nullptr, version >= 12);
        EXPECT_EQ(b->modification_dates != nullptr, version >= 13);
        if (version >= 13) {
            EXPECT_STREQ(get_at_static_d_strings(1, b->authors), "bob");
        }
        EXPECT_EQ(b->threshold_flags != nullptr, version >= 14);
        if (version >= 14) {
            EXPECT_EQ(b->threshold_flags[0], 1u);
        }
        EXPECT_EQ(b->suppressed != nullptr, version >= 16);
        EXPECT_EQ(b->rule_statuses != nullptr, version >= 17);
        // The encoding is a plain number, so an older record shows 0 rather than a null pointer.
        EXPECT_EQ(b->encoding, version >= 18 ? 5u : 0u);
        // Every attached part holds the one use the reader took.
        EXPECT_EQ(b->rules->use_count, 1u);
        EXPECT_EQ(b->name_index->count, 1u);
        EXPECT_EQ(b->rule_texts->count, 1u);
        EXPECT_EQ(b->category_thesaurus->count, 1u);
    }
}

TEST_F(McatobjFile, DateSelectsTheVersion)
{
    // Dates are numbers of the form year, month, day. After the first entry they mostly come as
    // the day a version begins and the day before it: 20080125 gives 18 and 20080124 gives 17.
    // Date 0 means the newest version, and a date before all the limits, such as 1, gives 7.
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 18},        {20080125, 18}, {20080124, 17}, {20070322, 17}, {20070321, 16}, {20070131, 16},
        {20070130, 15}, {20061018, 15}, {20061017, 14}, {20061011, 14}, {20061010, 13}, {20060224, 13},
        {20060223, 12}, {20060104, 12}, {20060103, 11}, {20051220, 11}, {20051219, 10}, {20050510, 10},
        {20050509, 9},  {20040909, 9},  {20040908, 8},  {20030924, 8},  {20030923, 7},  {1, 7}};
    for (const auto &[date, version] : cases)
        EXPECT_EQ(version_for_date_mcatobj(date), version) << date;

    // The time stamp belongs to no object and would affect later writes, so the old value is set
    // again at the end.
    const int32_t previous = get_qv_write_time_stamp();
    // Lies between 20061011 and 20061018, which selects version 14.
    set_qv_write_time_stamp(20061015);
    std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_mcatobj(f, full.obj), 1); });
    // The version is the second word of the record, behind the type.
    EXPECT_EQ(bytes.substr(4, 4), le32(14));
    obj_guard v14{read_bytes(bytes)};
    ASSERT_NE(v14.obj, nullptr);
    ASSERT_NE(v14.obj->threshold_flags, nullptr);
    EXPECT_EQ(v14.obj->threshold_flags[0], 1u);
    EXPECT_EQ(v14.obj->threshold_flags[1], 0u);

    // Lies between 20030924 and 20040909, which selects version 8.
    set_qv_write_time_stamp(20040101);
    bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_mcatobj_ignore_concepts(f, full.obj), 1); });
    EXPECT_EQ(bytes.substr(4, 4), le32(8));
    obj_guard v8{read_bytes(bytes)};
    ASSERT_NE(v8.obj, nullptr);
    EXPECT_EQ(v8.obj->has_weights, 1);
    EXPECT_EQ(v8.obj->punctuation_mapping, nullptr);
    // Version 8 ends with the weighting item: rewriting gives the same bytes.
    EXPECT_EQ(bytes_of(v8.obj, 8, 1), bytes);
    set_qv_write_time_stamp(previous);
}

// The factor is stored as a whole number with its fraction cut off towards zero: 2.5 becomes 2,
// and -1.5 becomes -1, not -2. The value 4.0 loses nothing and so must give no warning.
TEST_F(McatobjFile, BiasFactorIsStoredWholeWithAWarning)
{
    for (const auto &[bias, stored] : {std::pair{2.5f, 2.0f}, std::pair{-1.5f, -1.0f}, std::pair{4.0f, 4.0f}}) {
        SCOPED_TRACE(bias);
        full.obj->bias_factor = bias;
        DiagRecorder diag;
        obj_guard back{read_bytes(bytes_of(full.obj, 18))};
        ASSERT_NE(back.obj, nullptr);
        EXPECT_EQ(back.obj->bias_factor, stored);
        EXPECT_EQ(diag.texts().find("bias factor") != std::string::npos, bias != stored) << diag.texts();
    }
    full.obj->bias_factor = 1e20f;   // beyond the stored word: the largest it holds
    DiagRecorder diag;
    obj_guard back{read_bytes(bytes_of(full.obj, 18))};
    ASSERT_NE(back.obj, nullptr);
    // The largest 32-bit signed number, 2147483647, has no exact float; reading it back gives the
    // nearest one, 2147483648.
    EXPECT_EQ(back.obj->bias_factor, 2147483648.0f);
}

// Rule texts and custom expansions can each be present without the other. The writer fills the
// missing side with empty entries, and the reader must still give the right expansion for each
// category.
TEST_F(McatobjFile, AbsentTextsOrExpansionsAreWrittenEmpty)
{
    // Rule texts without custom expansions in version 5: empty flags and texts.
    obj_guard texts{mcatobj_sample::make_bare()};
    texts.obj->has_rule_texts = 1;
    texts.obj->rule_texts = mcatobj_sample::strings_of({"r0", "r1"});
    texts.obj->rule_expansions = mcatobj_sample::strings_of({"a", "b"});
    obj_guard back5{read_bytes(bytes_of(texts.obj, 5))};
    ASSERT_NE(back5.obj, nullptr);
    ASSERT_NE(back5.obj->custom_expansion_flags, nullptr);
    // Both flags must be zero, so the expansion read next comes from the rule, not from the empty
    // custom text.
    EXPECT_EQ(back5.obj->custom_expansion_flags[0] | back5.obj->custom_expansion_flags[1], 0);
    EXPECT_EQ(text(get_expansion_mcatobj, 1, back5.obj), "b");

    // Custom expansions without rule texts: kept, behind empty rule texts.
    obj_guard custom{mcatobj_sample::make_bare()};
    custom.obj->custom_expansion_flags = static_cast<uint8_t *>(qv_alloc0(3));
    custom.obj->custom_expansion_flags[0] = 1;
    // Only category 0 is flagged and has a text; category 1 must come back with an empty
    // expansion.
    custom.obj->custom_expansions = mcatobj_sample::strings_of({"x,y"});
    for (int32_t version : {5, 7, 18}) {
        SCOPED_TRACE(version);
        obj_guard back{read_bytes(bytes_of(custom.obj, version))};
        ASSERT_NE(back.obj, nullptr);
        EXPECT_EQ(text(get_expansion_mcatobj, 0, back.obj), "x,y");
        EXPECT_EQ(text(get_rule_mcatobj, 0, back.obj), "");
        EXPECT_EQ(text(get_expansion_mcatobj, 1, back.obj), "");
    }
}

TEST(McatobjBare, AbsentPartsStayAbsentAndFlagsAsStored)
{
    obj_guard bare{mcatobj_sample::make_bare()};
    // Flags other than 1 announce no table and come back as they were.
    bare.obj->has_weights = 2;
    bare.obj->has_cutoffs = -1;
    for (int32_t version : {5, 7, 12, 18}) {
        SCOPED_TRACE(version);
        const std::string bytes = bytes_of(bare.obj, version);
        obj_guard back{read_bytes(bytes)};
        ASSERT_NE(back.obj, nullptr);
        EXPECT_EQ(bytes_of(back.obj, version), bytes);
        EXPECT_EQ(back.obj->category_thesaurus, nullptr);
        EXPECT_EQ(back.obj->has_rule_texts, 0);
        EXPECT_EQ(back.obj->custom_expansion_flags, nullptr);
        EXPECT_EQ(back.obj->case_mapping, nullptr);
        // A flag comes back only from a version that holds it: version 7 has neither and gives 0
        // for both, version 12 has both and gives 2 and -1.
        EXPECT_EQ(back.obj->has_weights, version >= 8 ? 2 : 0);
        EXPECT_EQ(back.obj->category_bias, nullptr);
        EXPECT_EQ(back.obj->has_cutoffs, version >= 11 ? -1 : 0);
        EXPECT_EQ(back.obj->category_cutoff, nullptr);
        EXPECT_EQ(back.obj->threshold_flags, nullptr);
        EXPECT_EQ(text(get_expansion_mcatobj, 0, back.obj), "");
    }
}

// Hand-made records of the versions only read: the bare categoriser with rule texts "a",
// "bc" and expansions, and in version 6 the custom expansion of category 1.
std::string strings_record(const std::string &first, const std::string &second)
{
    // The texts lie behind a leading NUL, each with its own NUL at the end. For a and bc that
    // makes six bytes, with the texts at offsets 1 and 3.
    const std::string buffer = std::string(1, '\0') + first + '\0' + second + '\0';
    // The offset of the second text counts the leading NUL, the first text and its NUL, hence 2
    // plus the first length.
    return le32(2) + le32(1) + le32(static_cast<int32_t>(buffer.size())) + le32(1) +
           le32(static_cast<int32_t>(2 + first.size())) + le32(0) + buffer;
}

// Lays out a record by hand, as the writer does not produce versions 1, 3, 4 and 6. The name index
// and the rules go through their own writers; the rest is spelled out word by word. The order of
// the parts is the format itself and must not change.
std::string old_record(int32_t version)
{
    obj_guard bare{mcatobj_sample::make_bare()};
    // Type, version, two categories, their ids, the offsets of their names and the length of the
    // names. Sport and its NUL take 6 bytes, so vehicle starts at 6, and its 8 bytes bring the
    // total to 14. The explicit length keeps the inner NUL in the string.
    std::string r = le32(34389) + le32(version) + le32(2) + le32(101) + le32(202) + le32(0) + le32(6) + le32(14) +
                    std::string("sport\0vehicle\0", 14);
    if (version >= 4)
        r += qv_test::bytes_written_by([&](FILE *f) { write_static_hash_string(f, bare.obj->name_index); });
    // The number of rules, then the category of each.
    r += le32(2) + le32(0) + le32(1);
    r += qv_test::bytes_written_by([&](FILE *f) { write_mcatrules(f, bare.obj->rules); });
    if (version >= 3)
        r += le32(100000000) + le32(1) + strings_record("a", "bc") + strings_record("x", "y,@sport");
    // Version 6 alone has this form: a word saying that custom expansions follow, one flag byte
    // per category and the texts. Only category 1 is flagged.
    if (version == 6)
        r += le32(1) + std::string("\0\1", 2) + strings_record("", "custom");
    return r;
}

// Each version adds to the one before: rule texts from 3, the name index from 4, custom expansions
// in 6. Parts a version lacks must come back absent or as empty texts.
TEST(McatobjOldFile, ReadOnlyVersionsAreRead)
{
    for (int32_t version : {1, 3, 4, 6}) {
        SCOPED_TRACE(version);
        const std::string bytes = old_record(version);
        obj_guard back{read_bytes(bytes)};
        ASSERT_NE(back.obj, nullptr);
        EXPECT_EQ(text(get_catname_mcatobj, 1, back.obj), "vehicle");
        EXPECT_EQ(back.obj->category_ids[0], 101);
        EXPECT_EQ(back.obj->name_index != nullptr, version >= 4);
        EXPECT_EQ(back.obj->has_rule_texts, version >= 3 ? 1 : 0);
        EXPECT_EQ(text(get_rule_mcatobj, 1, back.obj), version >= 3 ? "bc" : "");
        // In version 6 the custom text wins over the rule's own y,@sport, which versions 3 and 4
        // give.
        EXPECT_EQ(text(get_expansion_mcatobj, 1, back.obj), version == 6 ? "custom" : version >= 3 ? "y,@sport" : "");
        // The whole record is taken, nothing after it.
        FILE *f = qv_test::stream_of(bytes + "tail");
        // The reader must stop exactly at the end of its record, because other data can follow it
        // in the same stream.
        obj_guard again{read_mcatobj(f)};
        char rest[5] = {};
        EXPECT_EQ(fread(rest, 1, 4, f), 4u);
        EXPECT_STREQ(rest, "tail");
        fclose(f);
    }
}

TEST_F(McatobjFile, WrongTypeOrVersionIsRefusedQuietly)
{
    const std::string bytes = bytes_of(full.obj, 18);
    qv_test::ErrorRecorder errors;
    // Offset 0 holds the type and offset 4 the version. Version 2 is refused although 1 and 3 can
    // be read; 19 and 0 lie outside the known range.
    for (const auto &[at, value] : {std::pair{0, 34390}, std::pair{4, 2}, std::pair{4, 19}, std::pair{4, 0}}) {
        std::string damaged = bytes;
        damaged.replace(at, 4, le32(value));
        EXPECT_EQ(read_bytes(damaged), nullptr) << at << " " << value;
    }
    // A foreign type or version gives null without an error, unlike a damaged record, which raises
    // a message.
    EXPECT_EQ(errors.count(), 0u) << errors.last();
}

TEST_F(McatobjFile, DamagedAndCutRecordsAreRefused)
{
    const std::string bytes = bytes_of(full.obj, 18);
    struct Damage {
        const char *name;
        size_t at;
        int32_t value;
        const char *message;
    };
    // The offsets follow from two categories: count at 8, ids at 12 and 16, name offsets at 20 and
    // 24, length of the names at 28. The names take 14 bytes, so an offset of 14 is the first one
    // outside. The two huge counts must be refused because the record has too few bytes for them.
    const Damage damages[] = {
        {"category count", 8, 0x3FFFFFFF, "Truncated"},
        {"name offset past the names", 24, 14, "Corrupt categoriser object\n"},
        {"names length", 28, 0x7FFFFFF0, "Truncated"},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        std::string damaged = bytes;
        damaged.replace(d.at, 4, le32(d.value));
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(damaged), nullptr);
        EXPECT_TRUE(errors.any_starts_with(d.message)) << errors.last();
    }
    // A rule mapped to a category that does not exist; names without their last NUL.
    for (int which : {0, 1}) {
        // The damage is made in the object and written out by the normal writer, which lets it
        // through, so the check must be the reader's. With two categories, index 2 is one too
        // many; byte 13 is the NUL that ends the last name.
        obj_guard bare{mcatobj_sample::make_bare()};
        if (which == 0)
            bare.obj->rule_to_category[1] = 2;
        else
            bare.obj->names[13] = 'X';
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(bytes_of(bare.obj, 18)), nullptr);
        EXPECT_EQ(errors.last(), "Corrupt categoriser object\n");
    }
    qv_test::ErrorRecorder errors;
    // A record cut at any of the chosen lengths must give null, never a partly filled categoriser.
    for (size_t n : qv_test::failure_points(bytes.size(), 600))
        EXPECT_EQ(read_bytes(bytes.substr(0, n)), nullptr) << n;
    // The same through a stream that cannot tell its size, and one whose device fails.
    FILE *pipe = qv_test::pipe_of(old_record(6).substr(0, 60));
    EXPECT_EQ(read_mcatobj(pipe), nullptr);
    fclose(pipe);
    FILE *failing = qv_test::stream_failing_after(bytes.substr(0, 200));
    EXPECT_EQ(read_mcatobj(failing), nullptr);
    fclose(failing);
}

TEST_F(McatobjFile, EveryVersionRefusesItsRecordCut)
{
    // The last items differ by version: a cut before any of them, flags included, is refused.
    qv_test::ErrorRecorder errors;
    for (int32_t version : {5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}) {
        SCOPED_TRACE(version);
        const std::string bytes = bytes_of(full.obj, version);
        for (size_t n : qv_test::failure_points(bytes.size(), 120))
            EXPECT_EQ(read_bytes(bytes.substr(0, n)), nullptr) << n;
    }
}

// A write that fails on the way must be reported, and so must a request that cannot be met: a
// categoriser without its name index, or a version that is only read.
TEST_F(McatobjFile, FailingWritesAreReported)
{
    for (int32_t version : {5, 18}) {
        SCOPED_TRACE(version);
        // The writer must return 1 only on full success, as the loop takes this as its sign that
        // the write came through. What it then has must equal an undisturbed write.
        const std::string whole = qv_test::run_write_failure_loop(
            [&](FILE *f) { return write_version_mcatobj(f, full.obj, version, 0) == 1; }, 48);
        EXPECT_EQ(whole, bytes_of(full.obj, version));
    }
    qv_test::ErrorRecorder errors;
    obj_guard bare{mcatobj_sample::make_bare()};
    // Released first and then set to null, so that the guard does not release the index a second
    // time.
    rm_static_hash_string(bare.obj->name_index, 0);
    bare.obj->name_index = nullptr;
    EXPECT_EQ(write_mcatobj(stdout, bare.obj), 0);
    EXPECT_EQ(errors.last(), "Incomplete categoriser cannot be written\n");
    // The object is complete here; version 6 itself is the reason, being one that is read but not
    // written.
    EXPECT_EQ(write_version_mcatobj(stdout, full.obj, 6, 0), 0);
}

TEST_F(McatobjFile, StandAloneFile)
{
    const std::string path = dir.at("categories.mcatobj");
    ASSERT_EQ(save_mcatobj(path.c_str(), full.obj), 1);
    // The file has two words in front, 1 and the type, and then the record, which begins with the
    // type once more.
    EXPECT_EQ(qv_test::bytes_of_file(path), le32(1) + le32(34389) + bytes_of(full.obj, 18));
    obj_guard loaded{load_mcatobj(path.c_str())};
    ASSERT_NE(loaded.obj, nullptr);
    EXPECT_EQ(text(get_catname_mcatobj, 0, loaded.obj), "sport");

    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("none.mcatobj");
    // The first word is the right one, so it is the type 5 that makes the file unknown.
    const std::string other = dir.write("other.bin", le32(1) + le32(5));
    // The message carries a source line number that moves with every edit, so this front part is
    // matched by pattern and only the reason behind it is compared exactly.
    const std::regex location("\\[qvtcat/mcatobj/mcatobj,[0-9]+,load_mcatobj\\] error 0\\.\n");
    for (const auto &[file, reason] : {std::pair{missing, "Unable to open " + missing + ".\n"},
                                       std::pair{other, "Unknown file type in " + other + ".\n"}}) {
        EXPECT_EQ(load_mcatobj(file.c_str()), nullptr);
        const std::string &raised = errors.last();
        // Sizes are unsigned: with a message shorter than the reason, the subtraction below would
        // wrap round to a huge value.
        ASSERT_GE(raised.size(), reason.size());
        EXPECT_TRUE(std::regex_match(raised.substr(0, raised.size() - reason.size()), location)) << raised;
        EXPECT_EQ(raised.substr(raised.size() - reason.size()), reason);
    }
}

TEST(Mcatobj, AccessAndDisplay)
{
    EXPECT_EQ(get_nb_cats_mcatobj(nullptr), 0u);
    obj_guard full{mcatobj_sample::make_full("")};
    d_strings *names = init_d_strings(4);
    EXPECT_EQ(get_all_rulenames_mcatobj(names, full.obj), 2u);
    EXPECT_STREQ(get_at_d_strings(nullptr, names, 1), "vehicle");
    rm_d_strings(names, 0);
    // The display shows one line per category with its rule and expansion; the reference to
    // vehicle stays as stored and is not resolved.
    const std::string shown = qv_test::bytes_written_by([&](FILE *f) { display_mcatobj(f, full.obj); });
    EXPECT_EQ(shown, "MCATOBJ: 2 categories\n[0,sport]: 1:sport:\"goal\" \"@vehicle\" --- goal,@vehicle\n"
                     "[1,vehicle]: 2:vehicle:\"car\" --- auto,bus\n");
    set_encoding_mcatobj(full.obj, "utf-8");
    EXPECT_EQ(get_encoding_mcatobj(full.obj), static_cast<uint32_t>(str_to_id_qv_encoding("utf-8")));
    // A second holder keeps the categoriser through one release.
    inc_refcount_mcatobj(&full.obj->count);
    inc_refcount_mcatobj(&full.obj->count);
    inc_refcount_mcatobj(nullptr);
    // Of the two uses taken above this gives up one, leaving 1. The release with tag 7 changes
    // nothing, and the guard gives up the last use when the test ends.
    rm_mcatobj(full.obj, 0);
    EXPECT_EQ(full.obj->count, 1u);
    rm_mcatobj(full.obj, 7);   // another owner: nothing
    EXPECT_EQ(full.obj->count, 1u);
}

}  // namespace
