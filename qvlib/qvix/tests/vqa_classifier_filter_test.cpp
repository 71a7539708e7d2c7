// The classifier answer filter: group rules and whole answers over a small phrase list, the
// build's failures, the filter file read back alone and inside a union.
#include "qvix/client/vqa/vqa_classifier_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/index/rux.h"
#include "qvix/tests/vqa_filter_support.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_build_tokenised.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/binio.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using vqa_filter_support::Filter;
using vqa_filter_support::accepts;
using vqa_filter_support::read_back;

// The expected write result is a parameter so that a write that must fail can be tested too. The
// bytes returned are then those that got out before the failure.
std::string file_of(const vqa_filter *filter, int expected = 1)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_vqa_filter(filter, f), expected); });
}

// The version and type that open a filter file, eight bytes in all. Tests compare files against it
// or put it in place of a real header.
std::string header(int32_t version, uint32_t type)
{
    return qv_test::bytes_written_by([&](FILE *f) { write_file_type(f, version, static_cast<int32_t>(type)); });
}

// Words are runs of letters and digits: blanks and punctuation only separate them.
tokenizer_o *word_tokenizer() { return charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]")); }

// A line is a phrase, a comma and items of the form [group,need]. Each match of the phrase adds to
// its groups, and a text is accepted once some group has reached its need. New york and city share
// group 1 with need 2, so either one alone is too little. Rome needs three matches. The empty line
// and the one without a comma must not stop the build.
constexpr char kRules[] =
    "new york,[1,2]\n"
    "city,[1,2]\n"
    "louvre,[5,1]\n"
    "paris,[3,2];[3,2]\n"    // one match names group 3 twice
    "rome,[4,3]\n"
    "berlin,[7,1] ; [8,3]\r\n"
    "bad,nonsense\n"
    "\n"
    "no comma here\n";

class VqaClassifierFilter : public testing::Test {
  protected:
    // Kinds are registered once for the whole suite, while the tokenizer file is made anew for
    // each test because every test has its own directory.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        ASSERT_EQ(register_qvltk_kinds(), 1);   // the tokenizer inside the matcher
        ASSERT_EQ(register_classifier_vqa_filter_kind(), 1);
        ASSERT_EQ(register_classifier_vqa_filter_kind(), 1);   // a second call changes nothing
    }

    void SetUp() override
    {
        tokenizer_o *tk = word_tokenizer();
        ASSERT_NE(tk, nullptr);
        EXPECT_EQ(save_tokenizer_o(tokenizer_path.c_str(), tk), 1);
        rm_tokenizer_o(tk, 0);
    }

    // Each call gets its own list file, list0.txt, list1.txt and so on, so filters built in one
    // test do not share a name.
    Filter build(const std::string &list, int whole_answer)
    {
        const std::string path = dir.write("list" + std::to_string(lists++) + ".txt", list);
        return Filter(build_classifier_vqa_filter(path.c_str(), tokenizer_path.c_str(), whole_answer));
    }

    qv_test::ScratchDir dir;
    // Initialised from dir, which must therefore stay declared before it: members are initialised
    // in the order of declaration.
    const std::string tokenizer_path = dir.at("words.tok");
    int lists = 0;
};

struct judged {
    const char *text;
    int expected;
};

// The rule-mode judgements of kRules, not case-sensitive.
constexpr judged kRuleCases[] = {
    {"new york city", 1},      // group 1 counted twice
    {"New York City", 1},
    {"NEW-YORK, city!", 1},    // punctuation and spacing variants match alike
    {"new york", 0},
    {"newyork city", 0},       // one word is not the phrase
    {"city and city", 1},      // two occurrences are two matches
    {"the Louvre", 1},
    {"paris", 0},              // one match, smallest need 2: rejected before counting
    {"paris or paris", 1},
    {"rome rome", 0},
    {"rome, rome, rome", 1},
    {"berlin", 1},
    {"nothing listed", 0},
};

TEST_F(VqaClassifierFilter, GroupsAcceptWhenTheirNeedsAreMet)
{
    Filter filter = build(kRules, 0);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->type, T_CLASSIFIER_VQA_FILTER);
    EXPECT_EQ(filter->version, 1u);
    EXPECT_EQ(is_case_sensitive_classifier_vqa_filter(filter.get()), 0);
    EXPECT_EQ(is_whole_answer_classifier_vqa_filter(filter.get()), 0);
    // One engine goes through all the texts in turn, so matches left over from one text would show
    // up as a wrong count for the next.
    void *engine = create_engine_vqa_filter(filter.get());
    ASSERT_NE(engine, nullptr);
    for (const judged &c : kRuleCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(should_accept_vqa_filter(filter.get(), c.text, -1, engine), c.expected);   // one engine reused
        EXPECT_EQ(accepts(filter.get(), c.text), c.expected);
    }
    // Only the given length is judged, and texts shorter than 2 bytes never reach the kind.
    EXPECT_EQ(should_accept_vqa_filter(filter.get(), "the louvre, then rome", 10, engine), 1);
    // The length of 10 above ends right after "the louvre", so rome is not seen. Here one byte is
    // left, which is under the minimum of two, although the whole word would be accepted.
    EXPECT_EQ(should_accept_vqa_filter(filter.get(), "louvre", 1, engine), 0);
    free_engine_vqa_filter(filter.get(), engine);

    // The flag takes effect on a finished filter. The listed phrases are in lower case, so from
    // here on only lower-case text can match them.
    set_case_sensitive_classifier_vqa_filter(filter.get(), 1);
    EXPECT_EQ(is_case_sensitive_classifier_vqa_filter(filter.get()), 1);
    EXPECT_EQ(accepts(filter.get(), "New York City"), 0);
    EXPECT_EQ(accepts(filter.get(), "new york city"), 1);
}

TEST_F(VqaClassifierFilter, MalformedInfoIsReportedAndTheOtherMatchesStillJudge)
{
    Filter filter = build(kRules, 0);
    ASSERT_NE(filter, nullptr);
    qv_test::ErrorRecorder errors;
    // Both words match. The info of bad cannot be read and is skipped with a message, while louvre
    // gives group 5 the one match it needs.
    EXPECT_EQ(accepts(filter.get(), "bad louvre"), 1);
    EXPECT_EQ(errors.last(), "Incorrect syntax in input line nonsense.");
    EXPECT_EQ(accepts(filter.get(), "bad bad"), 0);   // no group at all
    // A message is raised for each match with unreadable info: one from "bad louvre" and two from
    // "bad bad".
    EXPECT_EQ(errors.count(), 3u);
    // In turn: no closing bracket, a letter for a number, no brackets, one bracket too many, a
    // doubled semicolon, a negative need, a number beyond 32 bits, and nothing at all.
    for (const char *info : {"[1,2", "[x,1]", "1,2", "[1,2]]", "[1,2];;[3,4]", "[1,-2]", "[99999999999,1]", ""}) {
        SCOPED_TRACE(info);
        Filter odd = build(std::string("word,") + info + "\n", 0);
        ASSERT_NE(odd, nullptr);
        // Counted after the build, so the one new message must come from judging the text: the
        // info is parsed when a match is found.
        const size_t before = errors.count();
        EXPECT_EQ(accepts(odd.get(), "word"), 0);
        EXPECT_EQ(errors.count(), before + 1);
        EXPECT_EQ(errors.last(), std::string("Incorrect syntax in input line ") + info + ".");
    }
    // Items without separators, blanks around them and a final ";" are fine.
    Filter loose = build("word,[2,3][1,1];\n", 0);
    ASSERT_NE(loose, nullptr);
    const size_t before = errors.count();
    // The single match leaves group 2 short of its need of 3 but meets group 1, which needs 1. One
    // satisfied group is enough.
    EXPECT_EQ(accepts(loose.get(), "word"), 1);
    EXPECT_EQ(errors.count(), before);
}

TEST_F(VqaClassifierFilter, WholeAnswerModeWantsOnePhraseCoveringTheText)
{
    // What follows the comma plays no part in this mode: both entries would be syntax errors as
    // group rules.
    Filter filter = build("new york,anything\nparis,1\n", 1);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(is_whole_answer_classifier_vqa_filter(filter.get()), 1);
    // White space around the answer is dropped and case is ignored, but nothing else may remain
    // beside the phrase. A full stop after paris is enough to reject it, although the tokenizer
    // takes punctuation for a mere separator. Part of a phrase, as in york, does not count either.
    constexpr judged cases[] = {
        {"  New York \t", 1}, {"new york", 1}, {"\nParis\n", 1}, {"New York City", 0},
        {"in paris", 0},      {"paris.", 0},   {"york", 0},      {"   ", 0},
    };
    for (const judged &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(accepts(filter.get(), c.text), c.expected);
    }
}

TEST_F(VqaClassifierFilter, FailuresAndMisuseWarn)
{
    qv_test::ErrorRecorder errors;
    const std::string list = dir.write("one.txt", "paris,[1,1]\n");
    EXPECT_EQ(build_classifier_vqa_filter(list.c_str(), dir.at("none.tok").c_str(), 0), nullptr);
    EXPECT_EQ(errors.last(), "Condition failed: self != NULL");
    const std::string missing = dir.at("none.txt");
    EXPECT_EQ(build_classifier_vqa_filter(missing.c_str(), tokenizer_path.c_str(), 0), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");

    Filter filter = build("paris,[1,1]\n", 0);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(should_accept_vqa_filter(filter.get(), "paris", -1, nullptr), 0);
    EXPECT_EQ(errors.last(), "Condition failed: engine != NULL");

    Filter other(init_generic_vqa_filter());
    set_case_sensitive_classifier_vqa_filter(other.get(), 1);
    EXPECT_EQ(errors.last(), "Condition failed: me->type == T_CLASSIFIER_VQA_FILTER");
    // The setter has just raised this same message. Clearing the record makes sure that the next
    // check sees the getter's own.
    errors.raised().clear();
    EXPECT_EQ(is_case_sensitive_classifier_vqa_filter(other.get()), 0);
    EXPECT_EQ(errors.last(), "Condition failed: me->type == T_CLASSIFIER_VQA_FILTER");
    fpat *matcher = init_fpat();
    errors.raised().clear();
    // A filter of another kind does not take the matcher over, so releasing it remains the
    // caller's task.
    set_fpat_classifier_vqa_filter(other.get(), matcher);
    EXPECT_EQ(errors.last(), "Condition failed: me->type == T_CLASSIFIER_VQA_FILTER");
    rm_fpat(matcher, 0);   // still ours

    // Without a matcher every text is rejected and the file cannot be written whole.
    Filter bare(init_classifier_vqa_filter());
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(accepts(bare.get(), "paris"), 0);
    // The write reports failure, but the header and the two flags, both 0, are already out: 8 + 4
    // + 4 = 16 bytes. It stops where the matcher would follow.
    EXPECT_EQ(file_of(bare.get(), 0), header(1, T_CLASSIFIER_VQA_FILTER) + qv_test::le32(0) + qv_test::le32(0));
}

TEST_F(VqaClassifierFilter, MatchersHandedOverAreUsedAndReleased)
{
    // A matcher built by hand over the same keys the build writes.
    const std::string keys = dir.write("keys.txt", "/paris/,[1,1]\n/new/york/,[2,1]\n");
    // Keys are written word by word with a slash before, between and after the words, so new york
    // becomes /new/york/.
    fpat *matcher = build_cl_strings_fpat(keys.c_str(), 0, 1);
    ASSERT_NE(matcher, nullptr);
    // A matcher made directly from keys has no tokenizer yet. It needs the one the build would
    // use, or texts would not be cut into the words of the keys.
    add_tkzo_fpat(matcher, universal_load_tokenizer_o_rux(tokenizer_path.c_str()), nullptr);
    // The filter takes the matcher over, which is why the test does not release it.
    Filter filter(init_with_fpat_classifier_vqa_filter(matcher));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(accepts(filter.get(), "Paris"), 1);
    EXPECT_EQ(accepts(filter.get(), "new york"), 1);

    const std::string other_keys = dir.write("other.txt", "/rome/,[1,1]\n");
    fpat *other = build_cl_strings_fpat(other_keys.c_str(), 0, 1);
    ASSERT_NE(other, nullptr);
    add_tkzo_fpat(other, universal_load_tokenizer_o_rux(tokenizer_path.c_str()), nullptr);
    set_fpat_classifier_vqa_filter(filter.get(), other);   // the first matcher goes
    EXPECT_EQ(accepts(filter.get(), "Paris"), 0);
    EXPECT_EQ(accepts(filter.get(), "rome"), 1);
    // Raising the count by hand stands for a second use being handed over. Setting the matcher the
    // filter already holds must drop just that one, from 2 to 1, and must not release the matcher
    // still in use.
    other->top.count = 2;   // handed over again while held: the filter keeps one use
    set_fpat_classifier_vqa_filter(filter.get(), other);
    EXPECT_EQ(other->top.count, 1u);
    EXPECT_EQ(accepts(filter.get(), "rome"), 1);
    // Null takes the matcher away and leaves a filter that rejects every text. The pointer other
    // must not be used after this.
    set_fpat_classifier_vqa_filter(filter.get(), nullptr);
    EXPECT_EQ(accepts(filter.get(), "rome"), 0);
}

TEST_F(VqaClassifierFilter, FilesReadBackAloneAndInsideAUnion)
{
    Filter rules = build(kRules, 0);
    Filter whole = build("the louvre,x\n", 1);
    ASSERT_NE(rules, nullptr);
    ASSERT_NE(whole, nullptr);
    // Set before the file is written, so the copy inside the union must have it from the file.
    set_case_sensitive_classifier_vqa_filter(whole.get(), 1);
    const std::string bytes = file_of(rules.get());
    // The two numbers after the header are the case and whole-answer flags, both 0 for this
    // filter.
    EXPECT_EQ(bytes.substr(0, 16), header(1, T_CLASSIFIER_VQA_FILTER) + qv_test::le32(0) + qv_test::le32(0));
    Filter copy = read_back(bytes);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(file_of(copy.get()), bytes);
    for (const judged &c : kRuleCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(accepts(copy.get(), c.text), c.expected);
    }

    const std::string whole_bytes = file_of(whole.get());
    Filter any(init_union_vqa_filter());
    // The inverse owns its inner filter and the union owns its members. They are therefore given
    // copies read from bytes and released from their holders, while rules and whole keep their own
    // filters.
    ASSERT_EQ(add_filter_union_vqa_filter(any.get(), init_inverse_vqa_filter(read_back(bytes).release())), 1);
    ASSERT_EQ(add_filter_union_vqa_filter(any.get(), read_back(whole_bytes).release()), 1);
    const std::string union_bytes = file_of(any.get());
    Filter any_copy = read_back(union_bytes);
    ASSERT_NE(any_copy, nullptr);
    EXPECT_EQ(file_of(any_copy.get()), union_bytes);
    // The inverse of the rules, or the whole answer (case-sensitive).
    constexpr judged union_cases[] = {
        {"the louvre", 1},  {"The Louvre", 0},     {"new york", 1},
        {"new york city", 0}, {"nothing listed", 1}, {"rome rome rome", 0},
    };
    // For "The Louvre" the rules accept whatever the case, so their inverse rejects, and the
    // case-sensitive phrase does not match: 0. In lower case the phrase matches, giving 1. "new
    // york" fails the rules, so the inverse alone accepts it.
    for (const judged &c : union_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(accepts(any_copy.get(), c.text), c.expected);
        EXPECT_EQ(accepts(any.get(), c.text), c.expected);
    }
}

TEST_F(VqaClassifierFilter, BadFilesGiveNull)
{
    Filter rules = build("paris,[1,1]\n", 0);
    ASSERT_NE(rules, nullptr);
    const std::string bytes = file_of(rules.get());
    qv_test::ErrorRecorder errors;
    // Only the first eight bytes are replaced and the rest is a good file, so the version is the
    // sole reason for the refusal.
    Filter newer = read_back(header(2, T_CLASSIFIER_VQA_FILTER) + bytes.substr(8));
    EXPECT_EQ(newer, nullptr);
    EXPECT_EQ(errors.last(), "Unknown version");
    // The cuts fall after the header, after the first flag, inside the second, just before the
    // matcher, shortly into it, halfway, and one byte before the end.
    for (size_t cut : {8ul, 12ul, 15ul, 16ul, 20ul, bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(read_back(bytes.substr(0, cut)), nullptr);
    }
    FILE *full = fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Unbuffered, so that the full device fails the write itself and the function can report it,
    // instead of the error waiting for fclose.
    setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(write_vqa_filter(rules.get(), full), 0);
    fclose(full);
}

}  // namespace
