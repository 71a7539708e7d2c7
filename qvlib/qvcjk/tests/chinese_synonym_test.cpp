// Chinese synonyms: the customer class mapping, the look-up's routing of synonyms and
// converted forms by input and enabled classes (whole word, character by character,
// customer lists first), the result's accessors, the file with its build entry, and the program
// that builds and queries it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "qvcjk/chinese/chinese_synonym.h"
#include "qvcjk/tests/chinese_synonym_support.h"
#include "qvcl/classifier.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

namespace {

using Answers = std::vector<std::pair<std::string, int32_t>>;

// Reads a result back through its public accessors, in the order the answers were added, so the
// tests compare order as well as content. The class in each pair is the internal one (0 to 3), not
// the customer number.
Answers answers_of(const chinese_synonym_result *result)
{
    Answers answers;
    // One buffer serves every answer: each read overwrites it, so the text is copied into a
    // std::string before the next turn.
    d_string *text = init_d_string(32);
    for (uint32_t n = 0; n < get_nb_synonyms_chinese_synonym_result(result); n++) {
        const int32_t internal_class = get_synonym_chinese_synonym_result(text, result, n);
        answers.emplace_back(get_buff_d_string(text), internal_class);
    }
    free_d_string(text);
    return answers;
}

// A context with customer input class and customer enabled classes.
chinese_synonym_context *context_of(int32_t input, std::vector<int32_t> enabled)
{
    // The caller owns the context and must remove it. The null check is an EXPECT because
    // GoogleTest's ASSERT macros only work in functions returning void.
    chinese_synonym_context *context = init_chinese_synonym_context();
    EXPECT_NE(context, nullptr);
    set_input_quor_class_chinese_synonym_context(context, input);
    for (int32_t quor_class : enabled)
        enable_quor_class_chinese_synonym_context(context, quor_class);
    return context;
}

// One complete look-up with its own context and result, so no state passes from one case to the
// next. It takes customer classes and answers with internal ones: input 223 shows up as class 1.
Answers lookup(const chinese_synonym *synonym, const char *word, int32_t input, std::vector<int32_t> enabled)
{
    chinese_synonym_context *context = context_of(input, std::move(enabled));
    chinese_synonym_result *result = init_chinese_synonym_result();
    const uint32_t count = lookup_chinese_synonym(result, word, synonym, context);
    // The answers are copied out before the result is removed. The returned count must agree with
    // what the accessors deliver.
    Answers answers = answers_of(result);
    EXPECT_EQ(count, answers.size());
    rm_chinese_synonym_result(result, 0);
    rm_chinese_synonym_context(context, 0);
    return answers;
}

// The two mappings are not exact inverses: a number that is not a customer class becomes internal
// 0, and an internal class out of range becomes 100. Going there and back therefore turns 5 into
// 100.
TEST(ChineseSynonym, CustomerClassesMapToInternalOnesAndBack)
{
    // The last pair feeds the internal number 1 to the customer mapping: it is unknown there and
    // gives 0, which catches a caller that mixes up the two numberings.
    const std::pair<int32_t, int32_t> to_internal[] = {{100, 0}, {223, 1}, {196, 2}, {201, 3},
                                                       {5, 0},   {0, 0},   {-1, 0},  {1, 0}};
    for (const auto &[quor, internal] : to_internal)
        EXPECT_EQ(quor_class_to_internal_class_chinese_synonym_context(quor), internal) << quor;
    // The final 100 is out of range as an internal class, so it comes back as 100 through the
    // default and not because it was recognised.
    const std::pair<int32_t, int32_t> to_quor[] = {{0, 100}, {1, 223}, {2, 196}, {3, 201},
                                                   {7, 100}, {4, 100}, {-1, 100}, {100, 100}};
    for (const auto &[internal, quor] : to_quor)
        EXPECT_EQ(internal_class_to_quor_class_chinese_synonym_context(internal), quor) << internal;

    chinese_synonym_context *context = init_chinese_synonym_context();
    ASSERT_NE(context, nullptr);
    // Nothing is enabled in a new context, not even the general class 0; a caller has to enable
    // each class it wants answers in.
    for (int32_t internal = 0; internal < 4; internal++)
        EXPECT_FALSE(is_enabled_chinese_synonym_context(context, internal));
    // The setter returns the internal class it stored. The calls end with 223, so input_class is 1
    // when the context is cleared and the later check for 0 proves a reset.
    EXPECT_EQ(set_input_quor_class_chinese_synonym_context(context, 196), 2);
    EXPECT_EQ(set_input_quor_class_chinese_synonym_context(context, 5), 0);
    EXPECT_EQ(set_input_quor_class_chinese_synonym_context(context, 223), 1);
    enable_quor_class_chinese_synonym_context(context, 223);
    enable_quor_class_chinese_synonym_context(context, 42);   // maps to the general class
    EXPECT_TRUE(is_enabled_chinese_synonym_context(context, 1));
    EXPECT_TRUE(is_enabled_chinese_synonym_context(context, 0));
    EXPECT_FALSE(is_enabled_chinese_synonym_context(context, 2));
    // This query takes an internal class and does no defaulting: -1 is simply not enabled,
    // although -1 as a customer class would map to the enabled class 0.
    EXPECT_FALSE(is_enabled_chinese_synonym_context(context, -1));
    clear_chinese_synonym_context(context);
    EXPECT_FALSE(is_enabled_chinese_synonym_context(context, 1));
    EXPECT_FALSE(is_enabled_chinese_synonym_context(context, 0));
    EXPECT_EQ(context->input_class, 0);
    rm_chinese_synonym_context(context, 0);
}

// One look-up and its exact answers. Input side and answer side use different numberings, so a
// case with input 223 and enabled 196 expects classes 1 and 2.
struct LookupCase {
    const char *what;
    const char *word;
    int32_t input;                  // customer class
    std::vector<int32_t> enabled;   // customer classes
    Answers expected;               // internal classes
};

// N is deduced from the array, so adding a case needs no count to be updated. The trace puts the
// case's description into a failure message.
template <size_t N>
void expect_answers(const chinese_synonym *synonym, const LookupCase (&cases)[N])
{
    for (const LookupCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lookup(synonym, c.word, c.input, c.enabled), c.expected);
    }
}

// Pins the order of the answers: listed synonyms first, then the word itself under its input
// class, then the converted form.
TEST(ChineseSynonym, LookupRoutesSynonymsAndFormsByClass)
{
    chinese_synonym *synonym = chinese_synonym_support::build_through_files(false);
    ASSERT_NE(synonym, nullptr);
    // For 软件 with 100, 223 and 196 enabled, the list gives 程序:0 and 软体:5. Class 5 is not enabled,
    // so 软体 is dropped; the word follows as class 1 and 軟體 as class 2. For 坏词 the valid first item
    // 好:0 is lost too, because one malformed item discards the whole result.
    const LookupCase cases[] = {
        {"an ASCII word gets its synonyms only", "apple", 223, {100, 223, 196}, {{"pomme", 0}, {"苹果", 1}}},
        {"simplified input: itself, enabled synonyms, traditional form as class 2",
         "软件", 223, {100, 223, 196}, {{"程序", 0}, {"软件", 1}, {"軟體", 2}}},
        {"class 2 off, class 3 on: the traditional form as class 3",
         "软件", 223, {100, 223, 201}, {{"程序", 0}, {"软件", 1}, {"軟體", 3}}},
        {"a traditional synonym already there: no conversion added",
         "电脑", 223, {100, 223, 196}, {{"计算机", 0}, {"電腦", 2}, {"电脑", 1}}},
        {"an unlisted word converted character by character", "电软", 223, {223, 196}, {{"电软", 1}, {"電軟", 2}}},
        {"an unlisted character copied unchanged", "电码", 223, {196}, {{"電码", 2}}},
        {"an item without ':' empties the result", "坏词", 100, {100, 223, 196}, {}},
        {"an empty item between two empties the result", "多项", 100, {100}, {}},
        {"an empty item after a final ';' empties the result", "尾项", 100, {100}, {}},
        {"general input: synonyms only", "电脑", 100, {100, 196}, {{"计算机", 0}, {"電腦", 2}}},
        {"traditional input: the simplified form as class 1",
         "電腦", 196, {100, 223, 196}, {{"電腦", 2}, {"电脑", 1}}},
        {"second traditional class, character by character", "電軟", 201, {223, 201}, {{"電軟", 3}, {"电软", 1}}},
        {"nothing enabled", "软件", 223, {}, {}},
        {"an unlisted ASCII word", "zzz", 223, {100, 223, 196}, {}},
    };
    expect_answers(synonym, cases);
    rm_chinese_synonym(synonym, 0);
}

TEST(ChineseSynonym, CustomerListsComeFirst)
{
    chinese_synonym *synonym = chinese_synonym_support::build_through_files(true);
    ASSERT_NE(synonym, nullptr);
    // Built over the general file, the record must carry the general lists as well as the customer
    // ones, or the fall-back cases below would have nothing to fall back to.
    for (classifier *list : synonym->lists)
        EXPECT_NE(list, nullptr);
    // The customer entry for 电脑 replaces the general one as a whole: 计算机:0 and 電腦:2 both disappear
    // and only 微机 remains. With no class 2 synonym left, the conversion is added after all, so 電腦
    // comes last here instead of second.
    const LookupCase cases[] = {
        {"customer synonyms hide the general ones", "电脑", 223, {100, 223, 196},
         {{"微机", 0}, {"电脑", 1}, {"電腦", 2}}},
        {"a word the customer synonyms lack falls to the general list", "软件", 100, {100}, {{"程序", 0}}},
        {"customer simplified conversion", "软件", 223, {196}, {{"軟件", 2}}},
        {"customer traditional conversion", "電腦", 196, {223}, {{"电子脑", 1}}},
        {"a word the customer conversion lacks falls to the general list", "電軟", 196, {223}, {{"电软", 1}}},
    };
    expect_answers(synonym, cases);
    rm_chinese_synonym(synonym, 0);
}

TEST(ChineseSynonym, StepsAndResultAccessors)
{
    chinese_synonym *synonym = chinese_synonym_support::build_through_files(false);
    ASSERT_NE(synonym, nullptr);
    chinese_synonym_context *context = context_of(223, {100, 223, 196});
    chinese_synonym_result *result = init_chinese_synonym_result();
    // The checks below rely on these three answers by position: 0 is 程序, 1 is 软件 and 2 is 軟體.
    ASSERT_EQ(lookup_chinese_synonym(result, "软件", synonym, context), 3u);

    d_string *text = init_d_string(16);
    // Same answer as the plain accessor but with the customer number: internal class 1 is reported
    // as 223, and class 2 as 196 below.
    EXPECT_EQ(get_quor_synonym_chinese_synonym_result(text, result, 1), 223);
    EXPECT_STREQ(get_buff_d_string(text), "软件");
    EXPECT_EQ(get_quor_synonym_chinese_synonym_result(text, result, 2), 196);
    // Index 3 is one past the last answer: the accessor returns -1 and also empties the text, so
    // the previous answer cannot be mistaken for this one.
    EXPECT_EQ(get_synonym_chinese_synonym_result(text, result, 3), -1);
    EXPECT_STREQ(get_buff_d_string(text), "");
    EXPECT_EQ(get_quor_synonym_chinese_synonym_result(text, result, 9), -1);
    d_strings *of_class = init_d_strings(4);
    // This accessor takes an internal class. A class without answers and a class out of range,
    // negative or huge, both give a count of 0.
    ASSERT_EQ(get_synonym_by_type_chinese_synonym_result(of_class, result, 2), 1u);
    EXPECT_STREQ(get_at_d_strings(text, of_class, 0), "軟體");
    EXPECT_EQ(get_synonym_by_type_chinese_synonym_result(of_class, result, 3), 0u);
    EXPECT_EQ(get_synonym_by_type_chinese_synonym_result(of_class, result, -4), 0u);
    EXPECT_EQ(get_synonym_by_type_chinese_synonym_result(of_class, result, 1000000), 0u);

    // A class the context does not enable is never added.
    EXPECT_EQ(add_synonym_chinese_synonym_result(result, "x", 3, context), 0);
    EXPECT_EQ(add_synonym_chinese_synonym_result(result, "x", -1, context), 0);
    // Class 1 already holds 软件; a class can hold several answers, so the total goes from 3 to 4.
    EXPECT_EQ(add_synonym_chinese_synonym_result(result, "x", 1, context), 1);
    EXPECT_EQ(get_nb_synonyms_chinese_synonym_result(result), 4u);

    // The bad entry clears what the result held before.
    const classifier *general = synonym->lists[CHINESE_SYNONYM_LIST];
    // The step is called directly with one list and the context's own engine and pools. It returns
    // 0 and drops all four answers, including those filed by class.
    EXPECT_EQ(normalization_chinese_synonym(result, "坏词", general, context->engine, context->pools, context), 0);
    EXPECT_EQ(get_nb_synonyms_chinese_synonym_result(result), 0u);
    EXPECT_EQ(get_synonym_by_type_chinese_synonym_result(of_class, result, 2), 0u);

    // Whole-word conversion tells a listed word; the fallback always converts.
    const classifier *s2t = synonym->lists[CHINESE_SYNONYM_FROM_SIMPLIFIED];
    // 电 is listed but 电码 as a word is not, so the step returns 0 and adds nothing. That return
    // value is what distinguishes a listed word from one needing the character-by-character step.
    EXPECT_EQ(simplified_to_traditional_chinese_synonym(result, "电码", s2t, context->engine, context->pools, context),
              0);
    // 码 is not in the list, so it is copied. The answer gets class 2 because the context enables
    // 196 and not 201.
    EXPECT_EQ(fallback_simplified_to_traditional_chinese_synonym(result, "码", s2t, context->engine, context->pools,
                                                                 context),
              1);
    EXPECT_EQ(answers_of(result), (Answers{{"码", 2}}));
    // An absent list lists no character, so each is copied.
    clear_chinese_synonym_result(result);
    // With the real list 电 would become 電; with a null list it stays 电, yet still counts as a
    // converted form of class 2.
    EXPECT_EQ(fallback_simplified_to_traditional_chinese_synonym(result, "电", nullptr, context->engine,
                                                                 context->pools, context),
              1);
    EXPECT_EQ(answers_of(result), (Answers{{"电", 2}}));
    // Without pools the steps make their own scratch.
    clear_chinese_synonym_result(result);
    // 电 and 脑 are converted one at a time and 码 is copied. The enabled classes still come from the
    // context, which is needed even when engine and pools are null.
    EXPECT_EQ(fallback_simplified_to_traditional_chinese_synonym(result, "电脑码", s2t, nullptr, nullptr, context), 1);
    EXPECT_EQ(answers_of(result), (Answers{{"電腦码", 2}}));
    // Malformed UTF-8 stays within the word.
    clear_chinese_synonym_result(result);
    // The first word is a three-byte character cut after two bytes; the second starts with bytes
    // that can never begin a character. Their answers are left unchecked: the calls only have to
    // return.
    lookup_chinese_synonym(result, "\xE7\x94", synonym, context);
    lookup_chinese_synonym(result, "\xFF\xFE\x80", synonym, context);
    EXPECT_EQ(lookup_chinese_synonym(result, nullptr, synonym, context), 0u);

    rm_d_strings(of_class, 0);
    free_d_string(text);
    rm_chinese_synonym_result(result, 0);
    rm_chinese_synonym_context(context, 0);
    rm_chinese_synonym(synonym, 0);
}

// Serialises a record for comparison or for altering its bytes; a write that does not report 1
// fails the calling test.
std::string bytes_of(const chinese_synonym *synonym)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_chinese_synonym(f, synonym), 1); });
}

TEST(ChineseSynonym, FileRoundTripsAndRefusesDamage)
{
    chinese_synonym *synonym = chinese_synonym_support::build_through_files(true);
    ASSERT_NE(synonym, nullptr);
    const std::string bytes = bytes_of(synonym);
    chinese_synonym *back = qv_test::read_from_bytes(bytes, read_chinese_synonym);
    ASSERT_NE(back, nullptr);
    // The reloaded record is compared with the original over every pairing of these words and
    // input classes, with all four classes enabled. The words cover listed, unlisted, ASCII and
    // malformed entries.
    for (const char *word : {"电脑", "软件", "電腦", "电软", "apple", "坏词"})
        for (int32_t input : {100, 223, 196, 201}) {
            SCOPED_TRACE(std::string(word) + " " + std::to_string(input));
            EXPECT_EQ(lookup(back, word, input, {100, 223, 196, 201}),
                      lookup(synonym, word, input, {100, 223, 196, 201}));
        }
    rm_chinese_synonym(back, 0);

    // Absent lists are flagged 0 and come back absent.
    const char *const only_conversion[CHINESE_SYNONYM_LISTS] = {nullptr, nullptr,
                                                                chinese_synonym_support::kFromSimplified};
    // The array spells out three elements; the language sets the remaining ones to null, and null
    // texts leave their lists absent.
    chinese_synonym *partial = chinese_synonym_support::build_in_memory(only_conversion);
    ASSERT_NE(partial, nullptr);
    const std::string partial_bytes = bytes_of(partial);
    // Bytes 0 to 3 are the version, 1, and the next eight are the flags of the first two lists,
    // both 0. Integers are little-endian.
    EXPECT_EQ(partial_bytes.substr(0, 12), qv_test::le32(1) + qv_test::le32(0) + qv_test::le32(0));
    back = qv_test::read_from_bytes(partial_bytes, read_chinese_synonym);
    ASSERT_NE(back, nullptr);
    for (uint32_t i = 0; i < CHINESE_SYNONYM_LISTS; i++)
        EXPECT_EQ(back->lists[i] != nullptr, i == CHINESE_SYNONYM_FROM_SIMPLIFIED) << i;
    EXPECT_EQ(lookup(back, "电脑", 223, {196}), (Answers{{"電腦", 2}}));
    rm_chinese_synonym(back, 0);
    rm_chinese_synonym(partial, 0);

    qv_test::ErrorRecorder errors;
    // Only a flag of exactly 1 announces a list.
    std::string odd_flags = qv_test::le32(1);
    // Six flags, one per list, with no list data after them. A reader that took any non-zero flag
    // as present would go on to read a list from an exhausted file and fail.
    for (int32_t flag : {2, -1, 0, 100000000, 1000, 0})
        odd_flags += qv_test::le32(flag);
    back = qv_test::read_from_bytes(odd_flags, read_chinese_synonym);
    ASSERT_NE(back, nullptr);
    for (const classifier *list : back->lists)
        EXPECT_EQ(list, nullptr);
    rm_chinese_synonym(back, 0);

    std::string wrong_version = bytes;
    // Byte 0 is the low byte of the little-endian version, so this turns 1 into 2.
    wrong_version[0] = 2;
    EXPECT_EQ(qv_test::read_from_bytes(wrong_version, read_chinese_synonym), nullptr);
    EXPECT_EQ(errors.last(), "Unknown version\n");
    // The cuts fall before the version, inside it, inside the first flag, right after that flag
    // and further on; the last one lacks a single byte. The size_t{} spelling gives the list one
    // element type.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{6}, size_t{8}, size_t{20}, bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        // Counted anew for each cut, so every truncated file has to report an error of its own.
        const size_t before = errors.count();
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_chinese_synonym), nullptr);
        EXPECT_GT(errors.count(), before);
    }

    // A refused device shows as a failed write, never as a success.
    qv_test::run_write_failure_loop([&](FILE *f) { return write_chinese_synonym(f, synonym) == 1; }, 64);
    rm_chinese_synonym(synonym, 0);
}

TEST(ChineseSynonym, BuildAndLoadReportTheirFiles)
{
    chinese_synonym_support::work_dir dir;
    ASSERT_TRUE(dir.ok());
    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("missing.txt");
    const std::string out = dir.at("out.syn");
    // A source that cannot be opened makes the whole build fail before any output is saved.
    EXPECT_EQ(build_chinese_synonym(out.c_str(), nullptr, missing.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(load_chinese_synonym(out.c_str()), nullptr);   // nothing was saved
    EXPECT_TRUE(errors.any_contains("Cannot open"));
    EXPECT_EQ(build_chinese_synonym(out.c_str(), missing.c_str(), nullptr, nullptr, nullptr), 0);

    chinese_synonym *synonym = init_chinese_synonym();
    ASSERT_NE(synonym, nullptr);
    // Saving into a directory that does not exist returns 0; the same empty record then saves
    // normally to a valid path.
    EXPECT_EQ(save_chinese_synonym(dir.at("no/such/dir.syn").c_str(), synonym), 0);
    ASSERT_EQ(save_chinese_synonym(out.c_str(), synonym), 1);
    chinese_synonym *empty = load_chinese_synonym(out.c_str());
    ASSERT_NE(empty, nullptr);
    // The traditional form equals the word because, with no lists, each character is copied. It is
    // still added, under class 2.
    EXPECT_EQ(lookup(empty, "软件", 223, {100, 223, 196}), (Answers{{"软件", 1}, {"软件", 2}}));   // no list: copied
    rm_chinese_synonym(empty, 0);
    rm_chinese_synonym(synonym, 0);

    // With an existing file and only a customer synonym list, the other lists stay as they were.
    const std::string general = dir.at("general.syn");
    ASSERT_EQ(build_chinese_synonym(general.c_str(), nullptr, dir.write("syn.txt", chinese_synonym_support::kSynonyms).c_str(),
                                    nullptr, nullptr),
              1);
    const std::string with_customer = dir.at("customer.syn");
    // Only the customer conversion from simplified is supplied. Null sources add no list, so the
    // result holds exactly two: the general synonyms from the file and this one.
    ASSERT_EQ(build_chinese_synonym(with_customer.c_str(), general.c_str(), nullptr,
                                    dir.write("cs2t.txt", chinese_synonym_support::kCustomerFromSimplified).c_str(),
                                    nullptr),
              1);
    chinese_synonym *both = load_chinese_synonym(with_customer.c_str());
    ASSERT_NE(both, nullptr);
    for (uint32_t i = 0; i < CHINESE_SYNONYM_LISTS; i++)
        EXPECT_EQ(both->lists[i] != nullptr,
                  i == CHINESE_SYNONYM_LIST || i == CHINESE_SYNONYM_CUSTOMER_FROM_SIMPLIFIED) << i;
    // 程序 comes from the general synonyms and 軟件 from the customer conversion. The word itself is
    // missing because 223 is not enabled.
    EXPECT_EQ(lookup(both, "软件", 223, {100, 196}), (Answers{{"程序", 0}, {"軟件", 2}}));
    rm_chinese_synonym(both, 0);
}

TEST(ChineseSynonym, WordsAlikeOnTheBytesAThinnedKeyKeepsAreNotListed)
{
    // 为 (E4 B8 BA) and 人 (E4 BA BA) differ only in the byte a thinned key of nine skips.
    chinese_synonym_support::work_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string source = dir.write("near.txt", "中国人,华人:0\n");
    const std::string built = dir.at("near.syn");
    // 中国人 and 中国为 are nine bytes each and differ only in the eighth. The build entry must tell
    // them apart, so the second word finds nothing.
    ASSERT_EQ(build_chinese_synonym(built.c_str(), nullptr, source.c_str(), nullptr, nullptr), 1);
    chinese_synonym *synonym = load_chinese_synonym(built.c_str());
    ASSERT_NE(synonym, nullptr);
    EXPECT_EQ(lookup(synonym, "中国人", 100, {100}), (Answers{{"华人", 0}}));
    EXPECT_EQ(lookup(synonym, "中国为", 100, {100}), Answers{});
    rm_chinese_synonym(synonym, 0);

    // A file whose list was stored with thinned keys answers as it always did.
    chinese_synonym *thinned = init_chinese_synonym();
    ASSERT_NE(thinned, nullptr);
    // Bypasses the build entry: the same source built this way gets thinned keys, so 中国为 matches
    // the entry for 中国人. Saving and loading keep the keys as stored, hence the different answer
    // below.
    thinned->lists[CHINESE_SYNONYM_LIST] = build_classifier_with_strings(source.c_str(), '/', ',', 1);
    ASSERT_NE(thinned->lists[CHINESE_SYNONYM_LIST], nullptr);
    const std::string old = dir.at("thinned.syn");
    ASSERT_EQ(save_chinese_synonym(old.c_str(), thinned), 1);
    rm_chinese_synonym(thinned, 0);
    chinese_synonym *back = load_chinese_synonym(old.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(lookup(back, "中国为", 100, {100}), (Answers{{"华人", 0}}));
    rm_chinese_synonym(back, 0);
}

TEST(ChineseSynonym, AFailedSaveLeavesNoFile)
{
    chinese_synonym_support::work_dir dir;
    ASSERT_TRUE(dir.ok());
    // With no lists, the file is a 4-byte version and six 4-byte flags: 28 bytes.
    chinese_synonym *synonym = init_chinese_synonym();
    ASSERT_NE(synonym, nullptr);
    const std::string out = dir.at("cut.syn");
    // The file may grow to 8 bytes: the save of 28 fails at the device.
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct sigaction ignore {}, previous {};
    // Exceeding the size limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that the save can report.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    // Only the soft limit is lowered; keeping the hard one allows an unprivileged process to raise
    // it again afterwards.
    struct rlimit small = before;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcome is kept and checked only after limit and handler are restored, since the limit
    // covers the whole process and would also cut test output going to a file.
    const int saved = save_chinese_synonym(out.c_str(), synonym);
    setrlimit(RLIMIT_FSIZE, &before);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(saved, 0);
    struct stat status {};
    // The path must not exist at all: a partial file of 8 bytes left behind would make stat
    // succeed.
    EXPECT_NE(stat(out.c_str(), &status), 0);
    // The same record and path now succeed, which shows that the limit alone caused the failure.
    ASSERT_EQ(save_chinese_synonym(out.c_str(), synonym), 1);
    EXPECT_EQ(stat(out.c_str(), &status), 0);
    rm_chinese_synonym(synonym, 0);
}

}  // namespace

namespace {

using qv_test::run_shell;

// The chinese_synonym program: a file built from hand-made lists, then words piped to its
// look-up, both ways, through a synonym and character by character.
TEST(ChineseSynonymProgram, BuildsAFileAndLooksUpWordsFromStandardInput)
{
    const std::string program = qv_test::build_path("qvlib/qvcjk/chinese_synonym");
    chinese_synonym_support::work_dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string synonyms = dir.write("syn.txt", "软件,软体:0\n");
    const std::string s2t = dir.write("s2t.txt", "汉,漢\n后,後\n软件,軟體\n");
    const std::string t2s = dir.write("t2s.txt", "漢,汉\n後,后\n發,发\n");
    const std::string file = dir.at("chinese.syn");
    // Error output goes to a file of its own, so the captured text is standard output alone, which
    // a successful build leaves empty.
    auto [built, build_output] =
        run_shell(program + " build " + file + " " + synonyms + " " + s2t + " " + t2s + " 2>" + dir.at("build.err"));
    ASSERT_EQ(built, 0);
    EXPECT_EQ(build_output, "");
    const std::string simplified = dir.write("simplified.txt", "汉\n软件\n汉后\n");
    // Without options the words are treated as simplified. Each answer is a line of word, answer
    // and customer class separated by tabs, and a blank line closes each word. 汉后 is not listed,
    // so 漢後 is put together from its two characters.
    auto [looked, lines] = run_shell(program + " lookup " + file + " < " + simplified);
    EXPECT_EQ(looked, 0);
    EXPECT_EQ(lines, "汉\t漢\t196\n\n软件\t软体\t100\n软件\t軟體\t196\n\n汉后\t漢後\t196\n\n");
    const std::string traditional = dir.write("traditional.txt", "漢\n發漢\n");
    auto [back, back_lines] = run_shell(program + " lookup " + file + " -input 196 -enable 223 < " + traditional);
    EXPECT_EQ(back, 0);
    EXPECT_EQ(back_lines, "漢\t汉\t223\n\n發漢\t发汉\t223\n\n");

    // With input 196 and no -enable, the output equals that of an explicit -enable 223: the
    // default for the enabled classes depends on the input class.
    EXPECT_EQ(run_shell(program + " lookup " + file + " -input 196 < " + traditional).second, back_lines);

    // A customer list over the saved file is consulted first.
    const std::string customer = dir.at("customer.syn");
    // A dash stands for a list that is not given; here only the conversion from simplified is
    // supplied.
    ASSERT_EQ(run_shell(program + " build " + customer + " - " + dir.write("cs2t.txt", "软件,軟件\n") + " - -customer " +
                  file + " 2>/dev/null")
                  .first,
              0);
    // 軟件 replaces the general 軟體, while 汉 and 汉后 still come from the general list. 软体 is gone
    // because only 196 is enabled.
    EXPECT_EQ(run_shell(program + " lookup " + customer + " -enable 196 < " + simplified).second,
              "汉\t漢\t196\n\n软件\t軟件\t196\n\n汉后\t漢後\t196\n\n");

    struct Case {
        std::string arguments;
        int status;
    };
    // Status 2 means the command line was refused, 1 that a well-formed command failed on its
    // files. The program is stricter than the library: -input 5 is refused here, whereas the
    // context setter maps 5 to the general class.
    const Case kCases[] = {{"", 2},
                           {"lookup", 2},
                           {"lookup " + file + " -input 5", 2},
                           {"lookup " + file + " -enable 100,,196", 2},
                           {"lookup " + file + " -enable", 2},
                           {"build " + file + " " + synonyms, 2},
                           {"build " + file + " - - - -existing " + file, 2},
                           {"lookup " + dir.at("missing"), 1},
                           {"lookup " + synonyms, 1},
                           {"build " + dir.at("out.syn") + " " + dir.at("missing") + " - -", 1}};
    // Empty standard input keeps a look-up that gets past its arguments from waiting for words.
    for (const Case &c : kCases)
        EXPECT_EQ(run_shell(program + " " + c.arguments + " </dev/null 2>/dev/null").first, c.status) << c.arguments;
    // Standard input that cannot be read (a directory) fails instead of passing as empty.
    EXPECT_EQ(run_shell(program + " lookup " + file + " < " + dir.at(".") + " 2>/dev/null").first, 1);
}

}  // namespace
