// The per-language dictionary shell over the real kinds of this library and one stand-in
// kind made here at a type word no real kind uses (a number dictionary that also has an
// image, a wrapping mdic and results). Dispatch, the fallbacks of foreign type words and
// every error path; then the shared word automaton, info table and walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvmrph/tests/seg_mdic_walk_test_support.h"
#include "qvstd/common_options.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

// The stand-in kind's type word: no real kind uses it, and it lies outside 0..6.
constexpr int32_t NUMBER_KIND = 20;

struct number_dic {
    mdic_o head;
    int32_t number;
};

struct segment_result {
    mdic_result_o head;
    uint32_t segmentations;   // the word's length, so a test can tell it was filled
};

int frees_seen = 0;

mdic_o *make_number_dic(int32_t type, int32_t number)
{
    auto *d = static_cast<number_dic *>(qv_alloc0(sizeof(number_dic)));
    if (d == nullptr)
        return nullptr;
    d->head.type = type;
    d->number = number;
    return &d->head;
}

void free_number_dic(mdic_o *d)
{
    frees_seen++;
    qv_free(d);
}

int write_number_dic(const mdic_o *d, FILE *file)
{
    return qv_write_int32_t(file, reinterpret_cast<const number_dic *>(d)->number);
}

mdic_o *read_number_dic(FILE *file)
{
    int32_t number = 0;
    if (qv_try_read_int32_t(file, &number) == 0) {
        QV_RAISE(QV_ERR_ERROR, "short body");
        return nullptr;
    }
    return make_number_dic(NUMBER_KIND, number);
}

// The stand-in answers with two analyses, so a test sees which kind served.
uint32_t roots_of_segments(d_strings *roots, d_strings *tags, const char *word, const mdic_o *)
{
    for (int i = 0; i < 2; i++) {
        d_strings_add_str(roots, word);
        d_strings_add_str(tags, "SEG");
    }
    return 2;
}

uint32_t lookup_segments(mdic_result_o *r, const char *word, const mdic_o *)
{
    auto *result = reinterpret_cast<segment_result *>(r);
    result->segmentations = static_cast<uint32_t>(strlen(word));
    return result->segmentations;
}

uint64_t mem_number_dic(const mdic_o *) { return sizeof(number_dic); }

uint64_t serialize_number_dic(void *place, const mdic_o *d)
{
    memcpy(place, d, sizeof(number_dic));
    return sizeof(number_dic);
}

mdic_o *relocate_number_dic(void *image, const image_extent *, plmr *) { return static_cast<mdic_o *>(image); }

// The wrapping mdic itself is the dictionary module's; what the shell owes is to reach the
// kind's constructor, which raises the use count.
alignas(8) unsigned char wrapping_mdic[64];
mdic *wrap_number_dic(mdic_o *d)
{
    d->count++;
    return reinterpret_cast<mdic *>(wrapping_mdic);
}

mdic_result_o *init_segment_result()
{
    auto *r = static_cast<segment_result *>(qv_alloc0(sizeof(segment_result)));
    r->head.type = NUMBER_KIND;
    return &r->head;
}
void free_segment_result(mdic_result_o *r) { qv_free(r); }
void clear_segment_result(mdic_result_o *r) { reinterpret_cast<segment_result *>(r)->segmentations = 0; }
uint32_t nb_segment_results(const mdic_result_o *r) { return reinterpret_cast<const segment_result *>(r)->segmentations; }
uint32_t nb_segments(const mdic_result_o *, uint32_t segmentation) { return segmentation + 1; }
char *segment_text(d_string *buffer, const mdic_result_o *, uint32_t, uint32_t)
{
    if (buffer == nullptr || strcpy_d_string(buffer, "segment") == 0)
        return nullptr;
    return get_buff_d_string(buffer);
}

void register_test_kinds()
{
    ASSERT_EQ(register_qvmrph_kinds(), 1);
    ASSERT_EQ(register_mdic_o_kind({.type = NUMBER_KIND,
                                    .name = "segments",
                                    .reader = read_number_dic,
                                    .relocator = relocate_number_dic,
                                    .slots = {.free = free_number_dic,
                                              .write = write_number_dic,
                                              .get_roots = roots_of_segments,
                                              .lookup = lookup_segments,
                                              .mem = mem_number_dic,
                                              .serialize = serialize_number_dic,
                                              .init_mdic = wrap_number_dic,
                                              .init_result = init_segment_result,
                                              .free_result = free_segment_result,
                                              .clear_result = clear_segment_result,
                                              .nb_results = nb_segment_results,
                                              .nb_segs = nb_segments,
                                              .term = segment_text,
                                              .stem = segment_text,
                                              .tag = segment_text}}),
              1);
}

// A real segmenting dictionary of any type word: "ab" is one word of the tag N.
seg_test::hand_dictionary small_dictionary(int32_t type)
{
    seg_test::hand_dictionary h;
    h.type = type;
    h.stems = {{"ab", {{"ab", "N"}}}};
    h.sequences = {"N/"};
    return h;
}

class MdicOTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { register_test_kinds(); }
    qv_test::ScratchDir dir;
    std::string path(const char *name) const { return dir.path() + "/" + name; }
    std::string write_text(const char *name, const std::string &text) const
    {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    mdic_o *real(int32_t type) const
    {
        return reinterpret_cast<mdic_o *>(seg_test::make_seg_mdic(small_dictionary(type), dir.path()));
    }
};

// Writes d and reads it back through the shell.
mdic_o *write_and_read(mdic_o *d, const std::string &file_path)
{
    FILE *out = fopen(file_path.c_str(), "wb");
    EXPECT_EQ(fwrite_mdic_o(d, out), 1);
    fclose(out);
    return load_mdic_o(file_path.c_str());
}

// One little-endian int32 word.
std::string int32_bytes(int32_t v)
{
    std::string b;
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
    return b;
}

std::string file_bytes(const std::string &file_path)
{
    std::ifstream in(file_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<int32_t> file_words(const std::string &file_path)
{
    std::vector<int32_t> words;
    FILE *in = fopen(file_path.c_str(), "rb");
    int32_t w = 0;
    while (qv_try_read_int32_t(in, &w) != 0)
        words.push_back(w);
    fclose(in);
    return words;
}

seg_test::root_list roots_through_shell(const char *word, const mdic_o *d)
{
    const auto through_shell = [](d_strings *r, d_strings *t, const char *w, const seg_mdic *s, seg_walk_scratch *) {
        return get_roots_mdic_o(r, t, w, reinterpret_cast<const mdic_o *>(s));
    };
    return seg_test::roots_of(through_shell, word, reinterpret_cast<const seg_mdic *>(d));
}

// The words 1..6 that have no kind registered in this program: a stream of one is refused
// with MDIC_O_INVALID_TYPE, where a kind's own reader would give its own reason.
std::vector<int32_t> known_words_without_kind(const std::string &dir)
{
    std::vector<int32_t> words;
    for (int32_t type = MDIC_O_ARABIC; type <= MDIC_O_FA_SEG; type++) {
        const std::string file = dir + "/probe.bin";
        std::ofstream(file, std::ios::binary) << int32_bytes(type) << int32_bytes(7);
        qv_test::ErrorRecorder errors;
        mdic_o *d = load_mdic_o(file.c_str());
        if (d == nullptr && errors.last() == MDIC_O_INVALID_TYPE)
            words.push_back(type);
        free_mdic_o(d);
    }
    return words;
}

TEST_F(MdicOTest, EachTypeWordRoundTripsThroughItsKindOrTheDefault)
{
    // A word with a kind of its own reads through it.
    mdic_o *d = make_number_dic(NUMBER_KIND, 4242);
    mdic_o *back = write_and_read(d, path("d.bin"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, NUMBER_KIND);
    EXPECT_EQ(reinterpret_cast<number_dic *>(back)->number, 4242);
    EXPECT_EQ(file_words(path("d.bin")), (std::vector<int32_t>{NUMBER_KIND, 4242}));
    free_mdic_o(back);
    free_mdic_o(d);
    // 0 is the default; 9 has no kind and keeps its word through the default kind, in the
    // record and in the file written again.
    for (int32_t type : {MDIC_O_DEFAULT, 9}) {
        SCOPED_TRACE(type);
        mdic_o *dic = real(type);
        mdic_o *first = write_and_read(dic, path("d.bin"));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->type, type);
        mdic_o *again = write_and_read(first, path("e.bin"));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(file_words(path("d.bin"))[0], type);
        EXPECT_EQ(file_bytes(path("e.bin")), file_bytes(path("d.bin")));
        EXPECT_EQ(roots_through_shell("ab", again), (seg_test::root_list{{"ab", "N"}}));
        free_mdic_o(again);
        free_mdic_o(first);
        free_mdic_o(dic);
    }
}

TEST_F(MdicOTest, RootsComeFromTheKindOfTheTypeWord)
{
    {
        mdic_o *d = make_number_dic(NUMBER_KIND, 1);
        d_strings *roots = init_d_strings(10);
        d_strings *tags = init_d_strings(10);
        EXPECT_EQ(get_roots_mdic_o(roots, tags, "word", d), 2u);
        EXPECT_STREQ(get_at_d_strings(nullptr, tags, 0), "SEG");
        EXPECT_STREQ(get_at_d_strings(nullptr, roots, 0), "word");
        rm_d_strings(roots, 0);
        rm_d_strings(tags, 0);
        free_mdic_o(d);
    }
    // The default kind's roots join with "/"; 9 and -1 are served by it too.
    for (int32_t type : {MDIC_O_DEFAULT, 9, -1}) {
        SCOPED_TRACE(type);
        mdic_o *d = real(type);
        EXPECT_EQ(roots_through_shell("ab", d), (seg_test::root_list{{"ab", "N"}}));
        free_mdic_o(d);
    }
    // A word of a known kind whose module is absent is refused, never read as the default.
    for (int32_t type : known_words_without_kind(dir.path())) {
        SCOPED_TRACE(type);
        mdic_o head{.type = type, .count = 0};
        d_strings *roots = init_d_strings(10);
        d_strings *tags = init_d_strings(10);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(get_roots_mdic_o(roots, tags, "word", &head), 0u);
        EXPECT_EQ(errors.last(), MDIC_O_INVALID_TYPE);
        EXPECT_EQ(get_nb_strings_d_strings(tags), 0u);
        rm_d_strings(roots, 0);
        rm_d_strings(tags, 0);
    }
}

TEST_F(MdicOTest, OnlySegmentingKindsLookUpAndOtherResultsAreUntouched)
{
    mdic_result_o *r = init_mdic_result_o(NUMBER_KIND);
    ASSERT_NE(r, nullptr);
    // The dispatch reads only the type word of these.
    for (int32_t type : {MDIC_O_ARABIC, MDIC_O_KOREAN, MDIC_O_THAI, MDIC_O_FA_SEG, MDIC_O_DEFAULT, 9}) {
        SCOPED_TRACE(type);
        mdic_o head{.type = type, .count = 0};
        EXPECT_EQ(lookup_mdic_o(r, "abc", &head), 0u);
        EXPECT_EQ(get_nb_results_mdic_result_o(r), 0u);
    }
    mdic_o *d = make_number_dic(NUMBER_KIND, 1);
    EXPECT_EQ(lookup_mdic_o(r, "abc", d), 3u);
    EXPECT_EQ(get_nb_results_mdic_result_o(r), 3u);
    EXPECT_EQ(get_nb_segs_mdic_result_o(r, 1), 2u);
    d_string *buffer = init_d_string(10);
    EXPECT_STREQ(get_term_mdic_result_o(buffer, r, 0, 0), "segment");
    EXPECT_STREQ(get_stem_mdic_result_o(buffer, r, 0, 0), "segment");
    EXPECT_STREQ(get_tag_mdic_result_o(buffer, r, 0, 0), "segment");
    clear_mdic_result_o(r);
    EXPECT_EQ(get_nb_results_mdic_result_o(r), 0u);
    free_d_string(buffer);
    free_mdic_result_o(r);
    free_mdic_o(d);
    // The real segmenting kinds answer; the Persian and the default ones give 0.
    for (int32_t type : {MDIC_O_AR_SEG, MDIC_O_KR_SEG}) {
        SCOPED_TRACE(type);
        mdic_result_o *result = init_mdic_result_o(type);
        mdic_o *dic = real(type);
        EXPECT_EQ(lookup_mdic_o(result, "ab", dic), 1u);
        EXPECT_EQ(get_nb_segs_mdic_result_o(result, 0), 1u);
        for (int32_t other : {MDIC_O_FA_SEG, MDIC_O_DEFAULT}) {
            mdic_o *silent = real(other);
            EXPECT_EQ(lookup_mdic_o(result, "ab", silent), 0u);
            EXPECT_EQ(get_nb_results_mdic_result_o(result), 1u);
            free_mdic_o(silent);
        }
        free_mdic_o(dic);
        free_mdic_result_o(result);
    }
}

TEST_F(MdicOTest, ResultsOfKindsWithoutResultsAreNullAndZero)
{
    qv_test::ErrorRecorder errors;
    for (int32_t type : {MDIC_O_DEFAULT, MDIC_O_ARABIC, MDIC_O_KOREAN, MDIC_O_THAI, MDIC_O_FA_SEG, 9})
        EXPECT_EQ(init_mdic_result_o(type), nullptr) << type;
    mdic_result_o foreign{.type = 9};
    d_string *buffer = init_d_string(10);
    EXPECT_EQ(get_nb_results_mdic_result_o(&foreign), 0u);
    EXPECT_EQ(get_nb_segs_mdic_result_o(&foreign, 0), 0u);
    EXPECT_EQ(get_term_mdic_result_o(buffer, &foreign, 0, 0), nullptr);
    EXPECT_EQ(get_stem_mdic_result_o(nullptr, &foreign, 0, 0), nullptr);
    EXPECT_EQ(get_tag_mdic_result_o(nullptr, &foreign, 0, 0), nullptr);
    clear_mdic_result_o(&foreign);
    free_mdic_result_o(&foreign);   // not the kind's: left alone
    EXPECT_EQ(foreign.type, 9);
    free_d_string(buffer);
    EXPECT_EQ(errors.count(), 0u);
}

TEST_F(MdicOTest, ImagesAndWrappingServeOnlyKindsOfTheirOwn)
{
    mdic_o *d = make_number_dic(NUMBER_KIND, 77);
    ASSERT_EQ(mem_mdic_o(d), sizeof(number_dic));
    alignas(8) unsigned char place[sizeof(number_dic)];
    EXPECT_EQ(serialize_mdic_o(place, d), sizeof(number_dic));
    mdic_o *rebuilt = offset_pointers_mdic_o(place, nullptr);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(reinterpret_cast<number_dic *>(rebuilt)->number, 77);
    EXPECT_EQ(init_mdic_mdic_o(d), reinterpret_cast<mdic *>(wrapping_mdic));
    EXPECT_EQ(d->count, 1u);
    free_mdic_o(d);

    // The default kind, a foreign word and a word of no registered kind all raise.
    for (int32_t type : {MDIC_O_DEFAULT, 9, 21}) {
        SCOPED_TRACE(type);
        qv_test::ErrorRecorder errors;
        mdic_o *other = real(type);
        EXPECT_EQ(mem_mdic_o(other), 0u);
        EXPECT_EQ(serialize_mdic_o(place, other), 0u);
        EXPECT_EQ(init_mdic_mdic_o(other), nullptr);
        mdic_o head{.type = type, .count = 0};
        memcpy(place, &head, sizeof(head));
        EXPECT_EQ(offset_pointers_mdic_o_with_plmr(place, nullptr, nullptr), nullptr);
        EXPECT_EQ(errors.count(), 4u);
        for (const qv_test::RaisedError &e : errors.raised()) {
            EXPECT_EQ(e.text, MDIC_O_INVALID_TYPE);
            EXPECT_EQ(e.code, 0u);
        }
        EXPECT_EQ(other->count, 0u);
        free_mdic_o(other);
    }
}

TEST_F(MdicOTest, UnreadableStreamsGiveNullWithAReason)
{
    EXPECT_EQ(load_mdic_o(path("missing").c_str()), nullptr);
    const std::vector<std::pair<std::string, const char *>> cases = {
        {"", "no type word"},
        {std::string("\x05\x00", 2), "no type word"},
        {int32_bytes(NUMBER_KIND) + std::string("\x01", 1), "short body"},
        {int32_bytes(9), ""},   // the default kind's own reason
        {int32_bytes(MDIC_O_AR_SEG) + int32_bytes(2), "can't read this version"}};
    for (const auto &[bytes, reason] : cases) {
        SCOPED_TRACE(reason);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load_mdic_o(write_text("bad.bin", bytes).c_str()), nullptr);
        EXPECT_GE(errors.count(), 1u);
        EXPECT_TRUE(errors.any_contains(reason)) << errors.last();
    }
}

TEST_F(MdicOTest, AStreamOfAKnownKindWithoutItsModuleIsRefused)
{
    // Only the words whose module this program lacks; each is refused, never read as default.
    for (int32_t type : known_words_without_kind(dir.path())) {
        SCOPED_TRACE(type);
        qv_test::ErrorRecorder errors;
        std::string bytes(8, '\0');
        bytes[0] = static_cast<char>(type);
        bytes[4] = 7;
        EXPECT_EQ(load_mdic_o(write_text("k.bin", bytes).c_str()), nullptr);
        EXPECT_EQ(errors.last(), MDIC_O_INVALID_TYPE);
    }
}

TEST_F(MdicOTest, AFailedWriteIsReported)
{
    for (mdic_o *d : {make_number_dic(NUMBER_KIND, 1), real(MDIC_O_AR_SEG)}) {
        qv_test::ErrorRecorder errors;
        FILE *read_only = fopen(write_text("ro.bin", "x").c_str(), "rb");
        EXPECT_EQ(fwrite_mdic_o(d, read_only), 0);
        fclose(read_only);
        EXPECT_GE(errors.count(), 1u);
        free_mdic_o(d);
    }
}

TEST_F(MdicOTest, TheWriterSurvivesEveryFailingWrite)
{
    for (int32_t type : {9, MDIC_O_AR_SEG, MDIC_O_KR_SEG, MDIC_O_FA_SEG}) {
        SCOPED_TRACE(type);
        mdic_o *d = real(type);
        qv_test::run_write_failure_loop([&](FILE *s) { return fwrite_mdic_o(d, s) == 1; });
        free_mdic_o(d);
    }
}

// The dictionary that wraps a per-language record writes, reads and frees it through the
// dispatch here.
TEST_F(MdicOTest, AWrappingDictionaryCarriesItsPerLanguageRecord)
{
    set_qv_write_time_stamp(20100101);   // the layout with room for a per-language record
    mdic *md = init_mdic();
    ASSERT_NE(md, nullptr);
    md->lang_dic = make_number_dic(NUMBER_KIND, 31);
    md->lang_dic->count++;
    md->kind = 3;
    FILE *out = fopen(path("m.bin").c_str(), "wb");
    EXPECT_EQ(write_mdic(out, md), 1);
    fclose(out);
    FILE *in = fopen(path("m.bin").c_str(), "rb");
    mdic *back = read_mdic(in);
    fclose(in);
    set_qv_write_time_stamp(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, 3);
    ASSERT_NE(back->lang_dic, nullptr);
    EXPECT_EQ(back->lang_dic->type, NUMBER_KIND);
    EXPECT_EQ(reinterpret_cast<number_dic *>(back->lang_dic)->number, 31);
    const int before = frees_seen;
    rm_mdic(back, 0);
    rm_mdic(md, 0);
    EXPECT_EQ(frees_seen, before + 2);
}

TEST_F(MdicOTest, ADictionaryBuiltOverAPerLanguageFileTakesTheKindOfItsWord)
{
    // 5 gives the dictionary kind 1; 0 and 9 are served by the default kind and have no
    // dictionary kind.
    const std::vector<std::pair<int32_t, int32_t>> cases = {{MDIC_O_AR_SEG, 1}, {MDIC_O_DEFAULT, 0}, {9, 0}};
    for (const auto &[type, kind] : cases) {
        SCOPED_TRACE(type);
        mdic_o *source = real(type);
        FILE *out = fopen(path("l.bin").c_str(), "wb");
        ASSERT_EQ(fwrite_mdic_o(source, out), 1);
        fclose(out);
        free_mdic_o(source);
        qv_test::ErrorRecorder errors;
        mdic *md = build_from_mdic_o_mdic(path("l.bin").c_str());
        ASSERT_NE(md, nullptr);
        EXPECT_EQ(md->kind, kind);
        ASSERT_NE(md->lang_dic, nullptr);
        EXPECT_EQ(md->lang_dic->type, type);
        if (kind == 0)
            EXPECT_EQ(errors.last(), "unknown type of mdic_o");
        else
            EXPECT_EQ(errors.count(), 0u);
        rm_mdic(md, 0);   // frees the record with it: the sanitizers see a leak otherwise
    }
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(build_from_mdic_o_mdic(path("missing").c_str()), nullptr);
        EXPECT_TRUE(errors.any_contains("cannot load")) << errors.last();
    }
    const std::string file = write_text("l.bin", int32_bytes(NUMBER_KIND) + int32_bytes(12));
    qv_test::ErrorRecorder errors;
    qv_test::run_fault_loop([&] { return build_from_mdic_o_mdic(file.c_str()); },
                            [](mdic *md) { rm_mdic(md, 0); });
}


// ---------------------------------------------------------------------------------------
// Shared word tools.

std::vector<std::pair<int32_t, int32_t>> matches(fso *f, const char *text, uint32_t start = 0)
{
    dl_tab *ends = init_dl_tab(1);
    dl_tab *infos = init_dl_tab(1);
    const uint32_t n = match_fso_mdic_o(f, text, start, ends, infos);
    std::vector<std::pair<int32_t, int32_t>> found;
    for (uint32_t i = 0; i < n; i++)
        found.emplace_back(get_at_dl_tab(ends, i), get_at_dl_tab(infos, i));
    free_dl_tab(ends);
    free_dl_tab(infos);
    return found;
}

using match_list = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(MdicOTest, ASpaceInAnEntryIsAnOptionalLetter)
{
    fso *f = build_fso_mdic_o(write_text("w.txt", "ab c\n").c_str(), 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(matches(f, "abc"), (match_list{{3, 4}}));
    EXPECT_EQ(matches(f, "ab c"), (match_list{{4, 4}}));
    EXPECT_EQ(matches(f, "ab"), match_list{});
    EXPECT_EQ(matches(f, "xabc", 1), (match_list{{4, 4}}));
    rm_fsobject(f);

    // Only a letter of the text reports a final state: one reached through a trailing
    // space alone is no match, so a walk from the text's end never matches.
    f = build_fso_mdic_o(write_text("t.txt", " \nab \n").c_str(), 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(matches(f, "ab"), match_list{});
    EXPECT_EQ(matches(f, "ab", 2), match_list{});
    EXPECT_EQ(matches(f, "ab "), (match_list{{3, 4}}));
    EXPECT_EQ(matches(f, " "), (match_list{{1, 4}}));
    rm_fsobject(f);
}

TEST_F(MdicOTest, EveryFinalStateOnTheWayIsAMatchWithItsNumber)
{
    fso *f = build_fso_mdic_o(write_text("n.txt", "a,7\nab,3\nb,0\n").c_str(), 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(matches(f, "ab"), (match_list{{1, 7}, {2, 3}}));
    EXPECT_EQ(matches(f, "abz"), (match_list{{1, 7}, {2, 3}}));
    EXPECT_EQ(matches(f, "ab", 1), (match_list{{2, 0}}));
    EXPECT_EQ(matches(f, "ab", 2), match_list{});
    {
        // The length a caller walking every start passes gives the same matches.
        dl_tab *ends = init_dl_tab(1);
        dl_tab *infos = init_dl_tab(1);
        EXPECT_EQ(match_fso_mdic_o(f, "abz", 1, ends, infos, 3), 1u);
        EXPECT_EQ(get_at_dl_tab(ends, 0), 2);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(match_fso_mdic_o(f, "ab", 3, ends, infos, 2), 0u);
        EXPECT_GE(errors.count(), 1u);
        free_dl_tab(ends);
        free_dl_tab(infos);
    }
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(matches(f, "ab", 3), match_list{});   // past the end: refused, not read
        EXPECT_GE(errors.count(), 1u);
    }
    rm_fsobject(f);
}

TEST_F(MdicOTest, ALoopOfSpacesEndsTheWalk)
{
    // Word automata are acyclic; an automaton with a loop on the space must still not hang.
    // It may meet the word's end along more than one round of the loop.
    fso *f = at_l13_to_fsobject(init_at_l13(4));
    ASSERT_NE(f, nullptr);
    const uint32_t start = addState_fsobject(f);
    const uint32_t after_space = addState_fsobject(f);
    const uint32_t word_end = addState_fsobject(f);
    const uint32_t space[] = {' '};
    const uint32_t letter[] = {'a'};
    addTrans_fsobject(f, start, space, after_space);
    addTrans_fsobject(f, after_space, space, start);
    addTrans_fsobject(f, after_space, letter, word_end);
    setStateType_fsobject(f, word_end, 6);
    const match_list found = matches(f, "a");
    ASSERT_FALSE(found.empty());
    for (const auto &m : found)
        EXPECT_EQ(m, (std::pair<int32_t, int32_t>{1, 5}));
    EXPECT_EQ(matches(f, "b"), match_list{});
    rm_fsobject(f);
}

TEST_F(MdicOTest, AStateLoopingOnSpaceAndLetterEndsTheWalk)
{
    // Each letter may be reached directly or after a space: 2^40 paths over 40 letters.
    fso *f = at_l13_to_fsobject(init_at_l13(2));
    ASSERT_NE(f, nullptr);
    const uint32_t start = addState_fsobject(f);
    const uint32_t space[] = {' '};
    const uint32_t letter[] = {'a'};
    addTrans_fsobject(f, start, space, start);
    addTrans_fsobject(f, start, letter, start);
    setStateType_fsobject(f, start, 3);
    const std::string text(40, 'a');
    const match_list found = matches(f, text.c_str());
    std::vector<int32_t> ends;
    for (const auto &m : found) {
        EXPECT_EQ(m.second, 2);
        ends.push_back(m.first);
    }
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    ASSERT_EQ(ends.size(), 40u);   // every end is still met
    EXPECT_EQ(ends.front(), 1);
    EXPECT_EQ(ends.back(), 40);
    rm_fsobject(f);
}

TEST_F(MdicOTest, NumberedListsRefuseALineWithoutNumber)
{
    qv_test::ErrorRecorder errors;
    fso *f = build_fso_mdic_o(write_text("bad.txt", "a,1\nb\n").c_str(), 1);
    EXPECT_TRUE(errors.any_contains("incorrectly")) << errors.last();
    rm_fsobject(f);
}

TEST_F(MdicOTest, AnAutomatonWithoutIteratorsIsRefused)
{
    qv_test::ErrorRecorder errors;
    fso *f = init_fso();
    dl_tab *ends = init_dl_tab(1);
    EXPECT_EQ(match_fso_mdic_o(f, "a", 0, ends, ends), 0u);
    EXPECT_EQ(errors.last(), "do not support yet\n");
    free_dl_tab(ends);
    qv_free(f);
}

TEST_F(MdicOTest, MissingFilesGiveNoAutomatonAndAnEmptyTable)
{
    EXPECT_EQ(build_fso_mdic_o(path("missing").c_str(), 0), nullptr);
    d_strings *none = build_info_mdic_o(path("missing").c_str());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(get_nb_strings_d_strings(none), 0u);
    rm_d_strings(none, 0);

    d_strings *lines = build_info_mdic_o(write_text("i.txt", "N.SG\r\n\nV.INF").c_str(), 1);
    ASSERT_EQ(get_nb_strings_d_strings(lines), 3u);
    EXPECT_STREQ(get_at_d_strings(nullptr, lines, 0), "N.SG");
    EXPECT_STREQ(get_at_d_strings(nullptr, lines, 1), "");
    EXPECT_STREQ(get_at_d_strings(nullptr, lines, 2), "V.INF");
    rm_d_strings(lines, 0);
}

}   // namespace
