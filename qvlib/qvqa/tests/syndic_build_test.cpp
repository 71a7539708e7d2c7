// Building a synonym dictionary from a small entry file and a noise list; its file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvqa/syndic/syndic.h"
#include "qvqa/syndic/syndic_build.h"
#include "qvqa/syndic/syndic_file.h"
#include "qvqa/syndic/syndic_tkzo.h"
#include "qvqa/tests/syndic_test_support.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "zade/hash_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

// Entry 2 shares entry 0's canonical form; entry 3 repeats entry 1's key.
const char *const kEntries =
    "# leaders and places\n"
    "who1 is2 president3 of4 COUNTRY5;COUNTRY5 president3;WHO;implicit;[T:AFF]\n"
    "\n"
    "where is city2;city2 is the place;WHERE;implicit;LOC\n"
    "who1 leads2 COUNTRY3;COUNTRY3 president;WHO;implicit;[T:AFF]\n"
    "what;is;this;line\n"
    "where is city2;the city2;WHERE;implicit;dup\n";

using syndic_test::word_extractor;

// Turns words into their numbers in the dictionary's alphabet, keeping their order. An unknown
// word yields QV_NONE cast to a signed number, so a wrong expectation shows up as a mismatch in
// the compared lists.
std::vector<int32_t> letters_of(const syndic *dic, std::vector<std::string> words)
{
    std::vector<int32_t> out;
    for (const std::string &w : words)
        out.push_back(static_cast<int32_t>(inString_alph_o(dic->words, w.c_str(), nullptr)));
    return out;
}

// The state type where the key's letters lead from the start, QV_NONE off the automaton.
uint32_t key_type(const syndic *dic, const std::vector<int32_t> &key)
{
    // The walk starts from base 0 and follows one letter per key word. The tests below rely on the
    // resulting type being the entry number plus one, which leaves 0 for a state reached in the
    // middle of a key. QV_NONE is checked before the type is asked for, since it names no state.
    const mul_dir_4 *a = compact_automaton_syndic(dic);
    if (a == nullptr)
        return QV_NONE;
    std::vector<uint32_t> word(key.begin(), key.end());
    const uint32_t base = walk_mul_dir_4(a, 0, word.data(), static_cast<uint32_t>(word.size()));
    return base == QV_NONE ? QV_NONE : static_cast<uint32_t>(state_type_mul_dir_4(a, base));
}

// Collects the display through a temporary file, so that tests can compare it as one string.
std::string display_of(const syndic *dic)
{
    FILE *f = std::tmpfile();
    display_syndic(f, dic);
    std::string text = qv_test::bytes_of_stream(f);
    std::fclose(f);
    return text;
}

// Checks what a dictionary holds before any entries are read: the priorities and weights come with
// init_syndic, not from a file.
TEST(SyndicInit, QuestionContextAndConceptWeights)
{
    syndic *dic = init_syndic();
    ASSERT_NE(dic, nullptr);
    ASSERT_NE(dic->context, nullptr);
    EXPECT_EQ(dic->context->default_priority, 10u);
    EXPECT_EQ(get_match_type_concepts_context(dic->context), 0u);
    const struct {
        const char *type;
        uint32_t priority;
    } priorities[] = {{"POSSIBLY_MISSING", 0}, {"NOUNPHRASE", 1}, {"LOC", 2}, {"PERSON", QV_NONE}};
    // PERSON has no priority of its own, so the table answers QV_NONE; the default of 10 is kept
    // in a separate field and is not what the lookup returns.
    for (const auto &p : priorities)
        EXPECT_EQ(get_info_hash_string(p.type, dic->context->priorities), p.priority) << p.type;
    const struct {
        const char *type;
        int32_t weight;
    } weights[] = {{"COUNTRY", 500}, {"LOC", 400}, {"NOUNPHRASE", 100}, {"RELATIVE", 500},
                   {"POSSIBLY_MISSING", 0}, {"country", 0}, {"", 0}};
    // The weights do not depend on the dictionary passed, and null is accepted. Names are matched
    // with their case, so COUNTRY weighs 500 and country 0, as does the empty name.
    for (const auto &w : weights) {
        EXPECT_EQ(get_concept_weight_syndic(w.type, dic), w.weight) << w.type;
        EXPECT_EQ(get_concept_weight_syndic(w.type, nullptr), w.weight) << w.type;
    }
    EXPECT_EQ(dic->nb_entries, 0);
    rm_syndic(dic, dic->owner);
}

// Gives each test the two source files and an extractor on which the fixture holds one use. A live
// dictionary adds a second, which is why the tests expect a ref_count of 2 while one exists and 1
// after it is released.
class SyndicBuild : public testing::Test {
  protected:
    void SetUp() override
    {
        // SetUp runs before each test in the same process, so both registrations must also return
        // 1 when the kinds are already known.
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        ASSERT_EQ(register_syndic_tokenizer_kind(), 1);
        entries_ = dir_.write("entries.txt", kEntries);
        noise_ = dir_.write("noise.txt", "the\nof\n");
        extractor_ = word_extractor(true);
    }
    void TearDown() override { rm_concepts(extractor_, extractor_->owner); }

    qv_test::ScratchDir dir_;
    std::string entries_, noise_;
    concepts *extractor_ = nullptr;
};

TEST_F(SyndicBuild, EntriesFormsAndNoiseFlags)
{
    // Entry numbers count the accepted lines alone. The two "where is city2" lines are therefore
    // entries 1 and 3, with "who1 leads2" as entry 2 between them.
    syndic *dic = build_syndic(extractor_, entries_.c_str(), noise_.c_str());
    ASSERT_NE(dic, nullptr);
    EXPECT_EQ(dic->extractor->ref_count, 2u);   // the dictionary's use beside the caller's
    EXPECT_EQ(dic->nb_entries, 4);               // no comment, empty or four-field line
    // "city2" is the word city with a link; "of4" is not the noise word "of", "the" is.
    EXPECT_NE(inString_alph_o(dic->words, "city", nullptr), QV_NONE);
    EXPECT_EQ(inString_alph_o(dic->words, "city2", nullptr), QV_NONE);
    const int32_t of = letters_of(dic, {"of"})[0], the = letters_of(dic, {"the"})[0];
    EXPECT_EQ(is_noise_letter_syndic(of, dic), 0);
    EXPECT_EQ(is_noise_letter_syndic(the, dic), 1);
    EXPECT_EQ(dic->noise_flags.size(), nbStrings_alph_o(dic->words));

    // Forms: "COUNTRY president" (entries 0 and 2), "city is the place", "the city".
    EXPECT_EQ(dic->nb_forms, 3);
    // The three tables work together: the entries of form f start at form_first[f] in entry_lists
    // and number form_counts[f]. Form 0 takes two from position 0, entries 0 and 2; form 1 takes
    // entry 1 at position 2; form 2 takes entry 3 at position 3. Each start is the sum of the
    // counts before it.
    EXPECT_EQ(dic->form_counts, (std::vector<int32_t>{2, 1, 1}));
    EXPECT_EQ(dic->form_first, (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(dic->entry_lists, (std::vector<int32_t>{0, 2, 1, 3}));
    std::vector<int32_t> table;
    // Rebuilds the expected letter table: the words of each form in order, closed by SYNDIC_END.
    // With that mark the forms take 3, 5 and 3 places, so they start at 0, 3 and 8. Link digits
    // are not part of a form, which lets "COUNTRY5 president3" and "COUNTRY3 president" share the
    // first one.
    for (auto words : std::vector<std::vector<std::string>>{
             {"COUNTRY", "president"}, {"city", "is", "the", "place"}, {"the", "city"}}) {
        std::vector<int32_t> l = letters_of(dic, words);
        table.insert(table.end(), l.begin(), l.end());
        table.push_back(SYNDIC_END);
    }
    EXPECT_EQ(dic->form_letters, table);
    EXPECT_EQ(dic->form_letter_pos, (std::vector<int32_t>{0, 3, 8}));
    EXPECT_EQ(dic->forms, nullptr);   // the form set lives only while building
    rm_syndic(dic, dic->owner);
}

TEST_F(SyndicBuild, KeyAutomatonEndsEachKeyWithItsEntry)
{
    syndic *dic = build_syndic(extractor_, entries_.c_str(), noise_.c_str());
    ASSERT_NE(dic, nullptr);
    ASSERT_NE(compact_automaton_syndic(dic), nullptr);
    // The automaton holds keys without their link digits. Entry 0 is reported as 1 and entry 2 as
    // 3.
    EXPECT_EQ(key_type(dic, letters_of(dic, {"who", "is", "president", "of", "COUNTRY"})), 1u);
    EXPECT_EQ(key_type(dic, letters_of(dic, {"where", "is", "city"})), 2u);   // entry 3's key keeps entry 1
    EXPECT_EQ(key_type(dic, letters_of(dic, {"who", "leads", "COUNTRY"})), 3u);
    EXPECT_EQ(key_type(dic, letters_of(dic, {"who", "is"})), 0u);               // a prefix is not final
    // A canonical form is not a key: no path for it leaves the start, which differs from the 0 of
    // an unfinished key.
    EXPECT_EQ(key_type(dic, letters_of(dic, {"COUNTRY", "president"})), QV_NONE);
    rm_syndic(dic, dic->owner);
}

TEST_F(SyndicBuild, UnpackedEntriesGiveTheirWordsTransformationAndInfo)
{
    syndic *dic = build_syndic(extractor_, entries_.c_str(), noise_.c_str());
    ASSERT_NE(dic, nullptr);
    // One entry object serves for several unpackings, each replacing the previous contents.
    syndic_entry *e = init_syndic_entry();
    ASSERT_EQ(unpack_syndic_entry(e, 0, dic, nullptr), 1);
    // Unpacking leaves the key and canonical texts unmade; expand_string_syndic_entry below builds
    // them from the letters on request.
    EXPECT_EQ(e->strings_made, 0);
    EXPECT_EQ(e->form, 0);
    EXPECT_EQ(e->info, "[T:AFF]");
    // Pairs are flat, canonical position first and key position second, both from 0. COUNTRY is
    // canonical 0 and key 4, president canonical 1 and key 2. The key words who, is and of, at 0,
    // 1 and 3, have no canonical counterpart and follow with SYNDIC_UNPAIRED in front.
    EXPECT_EQ(e->trans.pairs, (std::vector<int32_t>{0, 4, 1, 2, SYNDIC_UNPAIRED, 0, SYNDIC_UNPAIRED, 1,
                                                   SYNDIC_UNPAIRED, 3}));
    EXPECT_EQ(e->trans.key_length, 5);
    EXPECT_EQ(e->trans.can_length, 2);
    expand_string_syndic_entry(e, dic, nullptr);
    EXPECT_EQ(e->key, "who is president of COUNTRY");
    EXPECT_EQ(e->canonical, "COUNTRY president");

    // The canonical "the" has no key counterpart and is noise: key side E.
    ASSERT_EQ(unpack_syndic_entry(e, 1, dic, nullptr), 1);
    // The shared link joins city at canonical 0 to key 2. The word "is" has no link on either side
    // but pairs with itself, 1 with 1. Canonical "place" at 3 is unpaired because it is not noise,
    // and so is "where" at key 0.
    EXPECT_EQ(e->trans.pairs, (std::vector<int32_t>{0, 2, 1, 1, 2, SYNDIC_NOISE, 3, SYNDIC_UNPAIRED,
                                                   SYNDIC_UNPAIRED, 0}));
    // Four entries give the numbers 0 to 3, so 4 and -1 lie just outside and are refused with 0.
    EXPECT_EQ(unpack_syndic_entry(e, 4, dic, nullptr), 0);
    EXPECT_EQ(unpack_syndic_entry(e, -1, dic, nullptr), 0);
    rm_syndic_entry(e, e->owner);

    const std::string text = display_of(dic);
    // rfind with position 0 tests for a prefix, so the entries displayed after the first are left
    // open. The ten numbers of the pairs print as five mappings, with ? for an unpaired side.
    EXPECT_EQ(text.rfind("SYNDIC 4 entries.\n------- KEY: who is president of COUNTRY --------\n"
                         "CANONICAL: COUNTRY president\nKEY TYPE: \nINFO: [T:AFF]\n"
                         "TRANSFORMATION: 5 MAPPINGS.\n<0,4> <1,2> <?,0> <?,1> <?,3>\n<<<<\n\n",
                         0),
              0u)
        << text;
    rm_syndic(dic, dic->owner);
}

TEST_F(SyndicBuild, ReleaseFollowsOwnerAndUses)
{
    syndic *dic = build_syndic(extractor_, entries_.c_str(), noise_.c_str());
    ASSERT_NE(dic, nullptr);
    dic->owner = 7;
    dic->count = 2;
    rm_syndic(dic, 8);   // not the owner: nothing
    EXPECT_EQ(dic->count, 2);
    rm_syndic(dic, 7);   // one use less
    EXPECT_EQ(dic->count, 1);
    EXPECT_EQ(extractor_->ref_count, 2u);
    // After this call dic must not be read again, so the check goes through the extractor, which
    // the fixture still holds.
    rm_syndic(dic, 7);   // the last use: the extractor's use goes back with it
    EXPECT_EQ(extractor_->ref_count, 1u);
}

// The system's English stop words as the noise list: key words without a canonical
// counterpart that are stop words pair with E, the others with ?.
TEST_F(SyndicBuild, StopWordsFromTheSystemListAreNoise)
{
    std::ifstream module("/usr/share/perl5/Lingua/StopWords/EN.pm");
    if (!module)
        GTEST_SKIP() << "liblingua-stopwords-perl is not installed";
    std::stringstream text;
    text << module.rdbuf();
    const std::string all = text.str();
    // The list is taken from the Perl source as text: the first "qw(" after the subroutine's name,
    // up to the next closing bracket. If the name is missing, the inner find gives npos and the
    // outer one then does too, so the single check below covers both.
    const size_t from = all.find("qw(", all.find("sub _stopwords"));
    ASSERT_NE(from, std::string::npos);
    // Adding 3 steps over "qw(", and the same 3 comes off the length, so the bracketed words
    // remain without either bracket.
    std::istringstream words(all.substr(from + 3, all.find(')', from) - from - 3));
    std::string list, w;
    // The module separates its words by white space, while the noise file has one word per line.
    while (words >> w)
        list += w + "\n";
    const std::string noise = dir_.write("stop.txt", list);
    syndic *dic = build_syndic(extractor_,
                               dir_.write("q.txt", "what is the capital of COUNTRY1;the capital of COUNTRY1;Q;t;X\n").c_str(),
                               noise.c_str());
    ASSERT_NE(dic, nullptr);
    // Here "of" is noise, unlike in the small entry file, because this entry writes it without a
    // link digit.
    for (const char *word : {"what", "is", "the", "of"})
        EXPECT_EQ(is_noise_letter_syndic(letters_of(dic, {word})[0], dic), 1) << word;
    for (const char *word : {"capital", "COUNTRY"})
        EXPECT_EQ(is_noise_letter_syndic(letters_of(dic, {word})[0], dic), 0) << word;
    syndic_entry e;
    ASSERT_EQ(unpack_syndic_entry(&e, 0, dic, nullptr), 1);
    // Noise words that occur on both sides still pair: "the", "capital", "of" and "COUNTRY" join
    // canonical 0 to 3 with key 2 to 5. Just "what" and "is", at key 0 and 1, lack a counterpart,
    // and being stop words they get SYNDIC_NOISE in place of SYNDIC_UNPAIRED.
    EXPECT_EQ(e.trans.pairs, (std::vector<int32_t>{0, 2, 1, 3, 2, 4, 3, 5, SYNDIC_NOISE, 0, SYNDIC_NOISE, 1}));
    rm_syndic(dic, dic->owner);
}

TEST_F(SyndicBuild, RefusedInputs)
{
    qv_test::ErrorRecorder errors;
    concepts *bare = word_extractor(false);
    EXPECT_EQ(build_syndic(bare, entries_.c_str(), noise_.c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("NOT SUPPORTED:lkfjas;dfjwopaesdk"));
    // The refused build has left no use behind, so the release in the next line is the last one.
    EXPECT_EQ(bare->ref_count, 1u);
    rm_concepts(bare, bare->owner);

    const std::string missing = dir_.at("none.txt");
    EXPECT_EQ(build_syndic(extractor_, missing.c_str(), noise_.c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("Unable to open " + missing + "."));
    EXPECT_EQ(build_syndic(extractor_, entries_.c_str(), missing.c_str()), nullptr);
    // An entry file that opens but cannot be read is no empty dictionary.
    EXPECT_EQ(build_syndic(extractor_, dir_.path().c_str(), noise_.c_str()), nullptr);
    // The path is the scratch directory itself, which Linux lets a program open for reading but
    // not read. That is why the message differs from the one for a missing file.
    EXPECT_TRUE(errors.any_contains("Unable to read " + dir_.path() + "."));
    EXPECT_EQ(extractor_->ref_count, 1u);   // nothing kept by the failed builds

    // An empty entry file gives a dictionary of no entries that matches nothing.
    syndic *empty = build_syndic(extractor_, dir_.write("empty.txt", "# nothing\n").c_str(), nullptr);
    // The noise list is optional: null was passed for it, and the build still succeeds.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->nb_entries, 0);
    EXPECT_EQ(display_of(empty), "SYNDIC 0 entries.\n");
    rm_syndic(empty, empty->owner);
}

TEST_F(SyndicBuild, FileRoundTrip)
{
    syndic *dic = build_syndic(extractor_, entries_.c_str(), noise_.c_str());
    ASSERT_NE(dic, nullptr);
    const std::string path = dir_.at("dic.syndic");
    ASSERT_EQ(save_syndic(path.c_str(), dic), 1);
    syndic *back = load_syndic(path.c_str());
    ASSERT_NE(back, nullptr);
    // The stored tables are compared one by one first, so that a failure names the table that
    // changed.
    EXPECT_EQ(back->nb_entries, dic->nb_entries);
    EXPECT_EQ(back->entry_offsets, dic->entry_offsets);
    EXPECT_EQ(back->packed, dic->packed);
    EXPECT_EQ(back->form_counts, dic->form_counts);
    EXPECT_EQ(back->form_first, dic->form_first);
    EXPECT_EQ(back->entry_lists, dic->entry_lists);
    EXPECT_EQ(back->form_letter_pos, dic->form_letter_pos);
    EXPECT_EQ(back->form_letters, dic->form_letters);
    EXPECT_EQ(back->noise_flags, dic->noise_flags);
    EXPECT_EQ(display_of(back), display_of(dic));
    // The words are looked up in the loaded copy's own alphabet, so this checks its words and its
    // key automaton together.
    EXPECT_EQ(key_type(back, letters_of(back, {"who", "leads", "COUNTRY"})), 3u);
    EXPECT_EQ(get_concept_weight_syndic("LOC", back), 400);
    EXPECT_EQ(get_concept_weight_syndic("CITY", back), 0);
    EXPECT_NE(get_tokenizer_from_concepts(back->extractor), nullptr);
    // The read copy writes the same bytes.
    const std::string once = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_syndic(f, dic), 1); });
    const std::string twice = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_syndic(f, back), 1); });
    // Equal bytes also cover whatever the comparisons above do not name.
    EXPECT_EQ(once, twice);
    rm_syndic(back, back->owner);

    FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Writes to /dev/full fail for lack of space. Without a buffer the failure reaches
    // write_syndic itself; with one, a short file might not fail until fclose, after the result
    // had been returned. setvbuf has to come before any other use of the stream.
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(write_syndic(full, dic), 0);
    std::fclose(full);
    rm_syndic(dic, dic->owner);
}

TEST_F(SyndicBuild, RefusedFiles)
{
    syndic *dic = build_syndic(extractor_, entries_.c_str(), noise_.c_str());
    ASSERT_NE(dic, nullptr);
    // The cases below work on these bytes alone, so the dictionary can be released at once.
    const std::string body = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_syndic(f, dic), 1); });
    rm_syndic(dic, dic->owner);
    qv_test::ErrorRecorder errors;
    // The first four bytes hold the file type and the next four the version. Each of the first two
    // cases replaces one of them and keeps the rest valid, so the message can be traced to that
    // number; the third has no type to read.
    const struct {
        std::string bytes;
        const char *message;
    } cases[] = {
        {qv_test::le32(2398744) + body.substr(4), "Incorrect file type."},
        {body.substr(0, 4) + qv_test::le32(2) + body.substr(8), "unknown version"},
        {"", "Incorrect file type."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(qv_test::read_from_bytes(c.bytes, read_syndic), nullptr);
        EXPECT_TRUE(errors.any_contains(c.message));
    }
    // Every cut and a flipped byte in each tail table end in a clean refusal.
    for (size_t cut = 0; cut < body.size(); cut++)
        EXPECT_EQ(qv_test::read_from_bytes(body.substr(0, cut), read_syndic), nullptr) << cut;
    // at is unsigned, so the body has to be at least 200 bytes long: a shorter one would wrap the
    // start to a huge number and the loop would not run.
    for (size_t at = body.size() - 200; at < body.size(); at++) {
        std::string flipped = body;
        // A non-zero mask changes the byte whatever it held. The result may still be a readable
        // dictionary, so null is not demanded here.
        flipped[at] = static_cast<char>(flipped[at] ^ 0x41);
        syndic *d = qv_test::read_from_bytes(flipped, read_syndic);
        if (d != nullptr) {
            display_of(d);   // whatever is accepted stays safe to use
            rm_syndic(d, d->owner);
        }
    }
    // The body is valid by itself, so the refusal comes from the two numbers placed in front of
    // it.
    const std::string other = dir_.write("other.bin", qv_test::le32(1) + qv_test::le32(77) + body);
    EXPECT_EQ(load_syndic(other.c_str()), nullptr);
    EXPECT_EQ(load_syndic(dir_.at("absent").c_str()), nullptr);
}

}  // namespace

