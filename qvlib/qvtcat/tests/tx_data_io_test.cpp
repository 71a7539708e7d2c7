// Pattern data in streams and files: every written version by its date and back, the older
// layouts built by hand, the same matches before and after, refused and damaged streams,
// and writes to a device that fails.
#include "qvtcat/tx/tx_data_io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/c_mdic_utkzo_support.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvcl/chmap.h"
#include "qvcl/tests/small_chmap.h"
#include "qvcl/classifier.h"
#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvltk/rtn.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvtcat/normalizer/normalizer.h"
#include "qvtcat/tests/normalizer_test_support.h"
#include "qvtag/htagger/htagger.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/tests/mcatobj_match_fixture.h"
#include "qvtag/tests/htagger_test_support.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/tests/tx_call_test_support.h"
#include "qvtcat/tests/tx_level_sample.h"
#include "qvtcat/tests/tx_match_test_support.h"
#include "qvtcat/tests/tx_test_support.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "qvuni/u_tokenizer.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

using qv_test::le32;

constexpr int32_t kAbsent = 100000000;

// Sets the compatibility date for one scope.
struct WriteDate {
    int32_t previous = get_qv_write_time_stamp();
    explicit WriteDate(int32_t date) { set_qv_write_time_stamp(date); }
    ~WriteDate() { set_qv_write_time_stamp(previous); }
};

std::string record_of(const tx_data *data, int32_t version)
{
    return qv_test::bytes_written_by(
        [&](FILE *f) { EXPECT_EQ(write_version_tx_data(f, data, version), 1) << version; });
}

tx_data *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_tx_data(f); });
}

int32_t word_at(const std::string &bytes, size_t at)
{
    return read_int32_t_from_buffer(bytes.data() + at);
}

// Patterns of every source the matcher has, with a grammar network and its brackets, a
// normaliser pattern, a character map and the level tables.
tx_test::data_def full_set()
{
    tx_test::data_def def = tx_call_test::main_set();
    def.patterns.push_back({"gram/GO", TX_PATTERN_GRAMMAR});
    def.patterns.push_back({"norm/DATE", TX_PATTERN_NORMALIZER});
    def.grammars = {{9, "*GO = ## to *PLACE\n*PLACE = ## new\n", "*GO", {"(*GO", "*GO)"}, {"(*PLACE", "*PLACE)"}}};
    return def;
}

class TxDataFile : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        ASSERT_EQ(register_qvcjk_kinds(), 1);
        normalizer_test::register_kinds();
        fx_ = std::make_unique<tx_test::fixture>(full_set());
        tx_data *d = fx_->data;
        d->character_map = qv_test::small_chmap();
        ASSERT_NE(d->character_map, nullptr);
        d->character_map->top.count++;
        d->normalizers = static_cast<normalizer **>(qv_alloc0(sizeof(normalizer *) * d->nb_patterns));
        d->normalizers[10] = normalizer_test::make(true, 0);
        ASSERT_NE(d->normalizers[10], nullptr);
        d->normalizers[10]->ref_count++;
        d->has_priorities = 1;
        d->priorities = static_cast<int32_t *>(qv_alloc0(sizeof(int32_t) * d->nb_patterns));
        d->priorities[3] = 7;
    }
    tx_data *data() const { return fx_->data; }
    std::unique_ptr<tx_test::fixture> fx_;
};

// What a record finds in texts, as comparable sets.
std::vector<std::set<tx_call_test::Match>> matches_in(const tx_data *data)
{
    std::vector<std::set<tx_call_test::Match>> out;
    tx_call_test::Session s;
    for (const char *text : {"Trip to new york: football, weather; Cat 42 ABC7", "caf\xe9 new york 42", "to new"}) {
        match_analyze_tx_new(s.result, text, data, s.context, s.engine, nullptr);
        out.push_back(tx_call_test::matches_of(s.result, data));
    }
    return out;
}

TEST_F(TxDataFile, RecordRoundTripsAndMatchesTheSame)
{
    const std::string bytes = record_of(data(), TX_DATA_VERSION);
    EXPECT_EQ(word_at(bytes, 0), TX_DATA_TYPE);
    EXPECT_EQ(word_at(bytes, 4), TX_DATA_VERSION);
    tx_data *back = read_bytes(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ref_count, 0);
    EXPECT_EQ(back->owner, 0);
    EXPECT_EQ(back->nb_patterns, data()->nb_patterns);
    EXPECT_EQ(back->nb_levels, 2u);
    ASSERT_NE(back->pattern_rtns[9], nullptr);
    EXPECT_EQ(back->pattern_rtns[9]->count, 1u);
    EXPECT_EQ(back->has_rtn[9], 1);
    EXPECT_EQ(back->bracket_pair_sizes[9], 2u);
    EXPECT_EQ(back->bracket_flag_sizes[9], data()->bracket_flag_sizes[9]);
    ASSERT_NE(back->normalizers[10], nullptr);
    EXPECT_EQ(back->normalizers[10]->ref_count, 1u);
    EXPECT_EQ(back->priorities[3], 7);
    EXPECT_STREQ(get_full_pattern_name_from_id_tx_data(8, back), "lvl/TRIP");
    EXPECT_STREQ(get_pattern_name_from_id_tx_data(8, back), "TRIP");
    EXPECT_NE(back->regex_fpat, nullptr);
    EXPECT_NE(back->iregex_fpat, nullptr);
    EXPECT_NE(back->matching_iclassifier, nullptr);
    EXPECT_NE(back->tokenizer, nullptr);
    EXPECT_NE(back->character_map, nullptr);
    EXPECT_NE(back->pattern_ids, nullptr);
    EXPECT_EQ(record_of(back, TX_DATA_VERSION), bytes);
    const auto before = matches_in(data());
    EXPECT_FALSE(before[0].empty());
    EXPECT_EQ(matches_in(back), before);
    rm_tx_data(back, 0);
}

TEST(TxDataVersions, DateChoosesTheLayout)
{
    const struct {
        int32_t date, version;
    } cases[] = {{0, 14},        {20100421, 14}, {20991231, 14}, {20100420, 13}, {20100223, 13}, {20100222, 12},
                 {20080813, 12}, {20080812, 11}, {20071005, 11}, {20071004, 10}, {20070830, 10}, {20070829, 9},
                 {20060309, 9},  {20060308, 8},  {20050223, 8},  {20050222, 7},  {20040308, 7},  {20040307, 6},
                 {19990101, 6},  {1, 6}};
    tx_data *empty = init_tx_data();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(version_for_date_tx_data(c.date), c.version);
        WriteDate date(c.date);
        const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_tx_data(f, empty), 1); });
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(word_at(bytes, 4), c.version);
    }
    rm_tx_data(empty, 0);
}

// The exact words of an empty record in the newest and the oldest written layout.
TEST(TxDataVersions, EmptyRecordBytes)
{
    auto words = [](std::initializer_list<int32_t> values) {
        std::string out;
        for (int32_t v : values)
            out += le32(v);
        return out;
    };
    const int32_t A = kAbsent;
    tx_data *empty = init_tx_data();
    // type, version, tagger, lex_syntax, case_semantic, case_mapping, sentence tokenizer,
    // n, L, full names, names size, has_priorities, priorities, the two dictionaries, the
    // two matcher slots, categoriser, precompiled, ids, map, segmenter, tokenizer, regexes.
    EXPECT_EQ(record_of(empty, 14),
              words({TX_DATA_TYPE, 14, A, A, A, A, A, 0, 0, A, 0, 0, A, A, A, A, A, A, A, A, A, A, A, A, A}));
    EXPECT_EQ(record_of(empty, 6), words({TX_DATA_TYPE, 6, A, A, A, 0, 0, 0, 0, A, A, A, A, A, A, A, A, A}));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_bytes(words({TX_DATA_TYPE, 6, A, A, A, 0, 0, 0, 0, A, A, A, A, A, A, A, A})), nullptr);
    EXPECT_TRUE(errors.any_contains("Truncated pattern data")) << errors.last();
    rm_tx_data(empty, 0);
}

// Each written version keeps exactly the fields it had, and reads back to the same bytes.
TEST_F(TxDataFile, EveryWrittenVersionReadsBack)
{
    tx_data *d = data();
    d->case_mapping = init_case_mapping();
    d->case_mapping->count++;
    d->sentence_tokenizer =
        build_sentence_tkzo(charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]")));
    ASSERT_NE(d->sentence_tokenizer, nullptr);
    d->sentence_tokenizer->count++;
    // A second regex matcher in the classifier slot: from version 8 it stands in for the
    // classifier there.
    d->matching_fpat = tx_test::regex_matcher({{"zz[0-9]", "0"}}, false);
    ASSERT_EQ(init_mcat(), 1);
    mcat_test::MatchRules rules{{"(OR[0.6],\"football\")"}, "football,0\n"};
    d->classifier_mcatobj = mcatobj_test::categoriser_of(rules, {"SPORTS"}, {1});
    d->classifier_mcatobj->count++;
    d->utf8_tokenizer = c_mdic_utkzo_support::spcmdic_tokenizer();
    ASSERT_NE(d->utf8_tokenizer, nullptr);
    d->utf8_tokenizer->count++;
    for (int32_t version = 6; version <= TX_DATA_VERSION; version++) {
        SCOPED_TRACE(version);
        const std::string bytes = record_of(d, version);
        EXPECT_EQ(word_at(bytes, 4), version);
        tx_data *back = read_bytes(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->regex_fpat != nullptr, version >= 7);
        EXPECT_EQ(back->matching_fpat != nullptr, version >= 8);
        EXPECT_EQ(back->matching_classifier != nullptr, version < 8);
        EXPECT_EQ(back->classifier_mcatobj != nullptr, version >= 9);
        EXPECT_EQ(back->matching_iclassifier != nullptr, version >= 10);
        EXPECT_EQ(back->iregex_fpat != nullptr, version >= 11);
        EXPECT_EQ(back->full_name_offsets != nullptr, version >= 12);
        EXPECT_EQ(back->case_mapping != nullptr, version >= 13);
        EXPECT_EQ(back->sentence_tokenizer != nullptr, version >= 14);
        EXPECT_NE(back->tokenizer, nullptr);
        EXPECT_NE(back->pattern_ids, nullptr);
        ASSERT_NE(back->utf8_tokenizer, nullptr);
        EXPECT_EQ(back->utf8_tokenizer->type, static_cast<int32_t>(U_SEGMENTER_CHINESE));
        EXPECT_EQ(back->utf8_tokenizer->count, 1);
        EXPECT_EQ(record_of(back, version), bytes);
        rm_tx_data(back, 0);
    }
}

TEST_F(TxDataFile, OnlyThePhraseMatcherOfASlotIsWritten)
{
    data()->matching_fpat = tx_test::regex_matcher({{"zz[0-9]", "0"}}, false);
    ASSERT_NE(data()->matching_classifier, nullptr);
    tx_data *back = read_bytes(record_of(data(), TX_DATA_VERSION));
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->matching_fpat, nullptr);
    EXPECT_EQ(back->matching_classifier, nullptr);
    rm_tx_data(back, 0);
}

TEST_F(TxDataFile, EmptyLevelAndMissingFullNamesAreTheAbsentWord)
{
    tx_data *d = data();
    const std::string with_names = record_of(d, TX_DATA_VERSION);
    qv_free(d->full_name_offsets);
    d->full_name_offsets = nullptr;
    const std::string without_names = record_of(d, TX_DATA_VERSION);
    EXPECT_EQ(with_names.size() - without_names.size(), 4u * d->nb_patterns);
    // The absent word stands where the flag and the offsets stood: right after the pairs,
    // which follow the five leading slots (tagger .. sentence tokenizer: all absent here
    // but lex_syntax, whose stream form lies before).
    const size_t pairs_end = without_names.find(le32(static_cast<int32_t>(d->nb_patterns)) + le32(2)) + 8 +
                             8 * d->nb_patterns;
    EXPECT_EQ(word_at(without_names, pairs_end), kAbsent);

    fso *gone = d->level_fsos[0];
    d->level_fsos[0] = nullptr;   // the level has no automaton; its tables are not written
    const std::string no_level = record_of(d, TX_DATA_VERSION);
    d->level_fsos[0] = gone;
    tx_data *back = read_bytes(no_level);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->full_name_offsets, nullptr);
    EXPECT_EQ(get_full_pattern_name_from_id_tx_data(0, back), nullptr);
    EXPECT_STREQ(get_pattern_name_from_id_tx_data(0, back), "CITY");
    ASSERT_EQ(back->nb_levels, 2u);
    EXPECT_EQ(back->level_fsos[0], nullptr);
    EXPECT_EQ(back->level_final_counts[0], 0u);
    EXPECT_EQ(back->level_list_sizes[0], 0u);
    EXPECT_NE(back->level_fsos[1], nullptr);
    rm_tx_data(back, 0);
}

TEST_F(TxDataFile, StandAloneFileSavesAndLoads)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("patterns.tx");
    ASSERT_EQ(save_tx_data(path.c_str(), data()), 1);
    const std::string bytes = qv_test::bytes_of_file(path);
    EXPECT_EQ(bytes.substr(0, 16), le32(1) + le32(TX_DATA_TYPE) + le32(TX_DATA_TYPE) + le32(TX_DATA_VERSION));
    tx_data *loaded = load_tx_data(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(matches_in(loaded), matches_in(data()));
    rm_tx_data(loaded, 0);

    // The loader closes its file on every way out: no descriptor is left behind.
    auto open_descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
    };
    const auto descriptors = open_descriptors();
    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("missing.tx");
    EXPECT_EQ(load_tx_data(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last().substr(0, 19), "[qvtcat/tx/tx_data,");
    EXPECT_NE(errors.last().find(",load_tx_data] error 0.\n" + missing + ": cannot open file\n"), std::string::npos)
        << errors.last();
    const std::string other = dir.write("other.tx", le32(1) + le32(5) + bytes.substr(8));
    EXPECT_EQ(load_tx_data(other.c_str()), nullptr);
    EXPECT_NE(errors.last().find(other + ": unknown file type (5)\n"), std::string::npos) << errors.last();
    const std::string cut = dir.write("cut.tx", bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(load_tx_data(cut.c_str()), nullptr);
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_EQ(save_tx_data(dir.at("no/such/dir/x.tx").c_str(), data()), 0);
}

TEST_F(TxDataFile, RefusedHeadersAndSegmenters)
{
    const std::string bytes = record_of(data(), TX_DATA_VERSION);
    // The segmenter's place: an absent word just before the tokenizer marker 8872393.
    const size_t tokenizer_at = bytes.rfind(le32(kAbsent) + le32(8872393));
    ASSERT_NE(tokenizer_at, std::string::npos);
    std::string korean = bytes;
    korean.replace(tokenizer_at, 4, le32(923874));
    const struct {
        const char *name;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"type", le32(5) + bytes.substr(4), "read_tx_data] error 0.\nIncorrect file type (5)\n"},
        {"version 0", bytes.substr(0, 4) + le32(0) + bytes.substr(8), "read_tx_data] error 0.\nUnknown version (0)\n"},
        {"version 15", bytes.substr(0, 4) + le32(15) + bytes.substr(8), "Unknown version (15)\n"},
        {"segmenter", korean, "read_tx_data] error 0.\nutkzo file is not supported\n"},
        {"empty", "", "Incorrect file type (0)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(c.bytes), nullptr);
        EXPECT_TRUE(errors.any_contains(c.error)) << errors.last();
    }
}

// A cut anywhere, or a nested object that its reader refuses, gives none: the record read so
// far is released (the leak checker sees it) and nothing goes on over a misaligned stream.
TEST_F(TxDataFile, EveryCutAndDamagedNestedObjectIsRefused)
{
    const std::string bytes = record_of(data(), TX_DATA_VERSION);
    // Every cut in the fixed head and the last bytes, evenly spread ones in between.
    std::vector<size_t> cuts;
    for (size_t cut = 0; cut < bytes.size(); cut += cut < 64 || cut + 64 > bytes.size() ? 1 : bytes.size() / 700 + 1)
        cuts.push_back(cut);
    qv_test::ErrorRecorder errors;
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(read_bytes(bytes.substr(0, cut)), nullptr);
    }
    // The grammar network's own type word spoiled behind a good marker.
    const size_t rtn_at = bytes.find(le32(RTN_FILE_TYPE) + le32(RTN_FILE_TYPE));
    ASSERT_NE(rtn_at, std::string::npos);
    std::string spoiled = bytes;
    spoiled.replace(rtn_at + 4, 4, le32(12345));
    EXPECT_EQ(read_bytes(spoiled), nullptr);
    // A name offset past the names.
    std::string far = bytes;
    const size_t pairs_at = bytes.find(le32(static_cast<int32_t>(data()->nb_patterns)) + le32(2)) + 8;
    far.replace(pairs_at + 4, 4, le32(1 << 20));
    errors.raised().clear();
    EXPECT_EQ(read_bytes(far), nullptr);
    EXPECT_TRUE(errors.any_contains("Corrupt pattern data")) << errors.last();
}

TEST_F(TxDataFile, WriteErrorsAreReported)
{
    const std::string whole = qv_test::run_write_failure_loop(
        [this](FILE *f) { return write_tx_data(f, data()) == 1; }, 256);
    EXPECT_EQ(whole, record_of(data(), TX_DATA_VERSION));
    qv_test::run_write_failure_loop([this](FILE *f) { return savef_tx_data(f, data()) == 1; }, 64);
}

TEST(TxDataWrite, UnreadableSegmenterIsNotWritten)
{
    tx_data *d = init_tx_data();
    u_tokenizer_o shell{};
    shell.type = 923874;   // a Korean segmenter: the reader takes only the two dictionary kinds
    d->utf8_tokenizer = &shell;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_tx_data(f, d), 0); }), "");
    EXPECT_EQ(errors.last(), "utkzo file is not supported\n");
    d->utf8_tokenizer = nullptr;
    rm_tx_data(d, 0);
}

// The tagger slot: a word tagger and a pattern tagger come back as the same kind, their
// alphabet still the one the level automaton spells its letters in.
TEST(TxDataTaggers, TaggerSlotsRoundTripAndTagTheSame)
{
    qv_test::ScratchDir dir;
    auto same_matches = [](tx_data *data, const char *text) {
        tx_data *back = read_bytes(record_of(data, TX_DATA_VERSION));
        EXPECT_NE(back, nullptr);
        if (back == nullptr)
            return;
        EXPECT_EQ(back->wtagger != nullptr, data->wtagger != nullptr);
        EXPECT_EQ(back->htagger != nullptr, data->htagger != nullptr);
        // A result holds tokens of the tokenizer it was cut with: one session per record,
        // ended before the record goes.
        auto found = [text](const tx_data *d) {
            tx_call_test::Session s;
            set_pps_info_tx_context(s.context, 1);
            EXPECT_EQ(match_analyze_tx_new(s.result, text, d, s.context, s.engine, nullptr), 1u);
            return tx_call_test::matches_of(s.result, d);
        };
        EXPECT_EQ(found(back), found(data));
        rm_tx_data(back, 0);
    };
    {
        tx_data *data = init_tx_data();
        wtagger *t = wtagger_test::make_tagger(wtagger_test::verb_noun_other());
        ASSERT_NE(t, nullptr);
        data->wtagger = t;
        tx_level_sample::add_one_level_pattern(data, t->dictionary->mrph_dic->alph, {"##", "N", "dog"}, "DOGN");
        same_matches(data, "go dog zz");
        rm_tx_data(data, 0);
    }
    {
        htagger_test::register_tagger_kinds();
        htagger_test::own_resources r = htagger_test::write_own_resources(dir);
        r.syntax = dir.write("syntax.txt", "DT ##/DT/WORD\nJJ ##/JJ/WORD\nNN ##/NN/CAN\nVB ##/VB/WORD\n");
        htagger *tagger = htagger_test::build_own_tagger(r);
        ASSERT_NE(tagger, nullptr);
        tx_data *data = init_tx_data();
        set_htagger_tx_data(data, tagger);
        alph_o *alph = tx_level_sample::word_alphabet();
        tx_level_sample::add_one_level_pattern(data, alph, {"##", "JJ", "big", "##", "NN", "dog"}, "BIGDOG");
        same_matches(data, "the big dog");
        rm_tx_data(data, 0);
    }
}

// ---------------------------------------------------------------- older layouts

// Pieces of a hand-made old record: one CLASSIFIER pattern "A" and one level without an
// automaton.
std::string old_patterns(int32_t version)
{
    std::string s = le32(1) + le32(1) + le32(TX_PATTERN_CLASSIFIER) + le32(0);   // n, L, pair
    s += le32(2) + std::string("A\0", 2) + le32(4);                               // names, letters
    if (version >= 3)
        s += le32(1) + le32(1) + le32(9);   // has_priorities, priorities
    s += le32(kAbsent);                     // no network
    s += std::string(1, '\0');              // has_rtn
    s += le32(0) + le32(0);                 // bracket sizes
    s += le32(kAbsent);                     // the level
    return s;
}

std::string classifier_bytes(const classifier *cl)
{
    return qv_test::bytes_written_by([cl](FILE *f) { EXPECT_EQ(write_classifier(f, cl), 1); });
}

TEST(TxDataOldVersions, HandMadeRecordsOfVersionsOneToFiveRead)
{
    qv_test::ScratchDir dir;
    classifier *cl = tx_test::entry_classifier({"alpha,0"}, dir, "entries");
    ASSERT_NE(cl, nullptr);
    hash_string *ids = init_hash_string(8, 1);
    add_elt_hash_string(ids, "A", 0);
    const std::string cl_bytes = le32(20398493) + classifier_bytes(cl);
    const std::string ids_bytes =
        le32(8389273) + qv_test::bytes_written_by([ids](FILE *f) { EXPECT_EQ(write_hash_string(f, ids), 1); });
    for (int32_t version = 1; version <= 5; version++) {
        SCOPED_TRACE(version);
        // Version 5 takes a hierarchical-tagger marker; earlier ones see any marker but a word
        // tagger's as none, here the absent word.
        std::string s = le32(TX_DATA_TYPE) + le32(version) + le32(kAbsent) + le32(kAbsent) + le32(kAbsent);
        s += old_patterns(version);
        s += le32(kAbsent);   // semantic dictionary
        if (version < 4) {
            s += cl_bytes;
            if (version >= 2)
                s += le32(kAbsent);   // the pattern's normaliser
        } else {
            s += le32(kAbsent) + cl_bytes + le32(kAbsent) + ids_bytes + le32(kAbsent) + le32(kAbsent) +
                 le32(kAbsent);   // user dictionary .. precompiled, ids, normaliser, map, segmenter
        }
        tx_data *back = read_bytes(s);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->nb_patterns, 1u);
        EXPECT_STREQ(get_pattern_name_from_id_tx_data(0, back), "A");
        EXPECT_EQ(back->pattern_letters[0], 4u);
        EXPECT_EQ(back->priorities != nullptr, version >= 3);
        if (version >= 3) {
            EXPECT_EQ(back->priorities[0], 9);
        }
        ASSERT_NE(back->matching_classifier, nullptr);
        EXPECT_EQ(back->matching_classifier->top.count, 1u);
        EXPECT_EQ(back->pattern_ids != nullptr, version >= 4);   // version 3 has no name table
        EXPECT_EQ(back->nb_levels, 1u);
        EXPECT_EQ(back->level_fsos[0], nullptr);
        EXPECT_EQ(back->tokenizer, nullptr);
        // Nothing follows in the old layouts: a record written now reads past them.
        tx_data *again = read_bytes(record_of(back, TX_DATA_VERSION));
        ASSERT_NE(again, nullptr);
        EXPECT_NE(again->matching_classifier, nullptr);
        rm_tx_data(again, 0);
        rm_tx_data(back, 0);
    }
    free_hash_string(ids);
    rm_classifier(cl, 0);
}

}  // namespace
