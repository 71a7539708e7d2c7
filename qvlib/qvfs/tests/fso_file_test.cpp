// Tests of fso_file: automata saved, loaded and streamed by their tags.
#include <gtest/gtest.h>

#include <string>

#include "qvfs/core/fso_file.h"
#include "qvfs/tests/fso_toy_support.h"
#include "qvtest/qv_test_support.h"

namespace {

using fso_toy::listing;
using fso_toy::make_toy;
using qv_test::le32;

// Round-trips small toy automata through the save, load and stream functions, and checks both the
// bytes written and the automata rebuilt from them. Writers go to a path or to a stream whose
// bytes are captured, and the readers then get those bytes whole, altered or cut short. A shared
// comparison helper decides whether a rebuilt automaton equals its source. The failure tests set
// up an error recorder before the failing call and compare the message it holds.
fso *two_band_toy()
{
    return make_toy({0, 0, 9}, {{0, 1, 2, 1}, {0, 3, 4, 2}, {1, 5, 6, 2}, {2, 7, 8, 0}}, 2);
}

// The result begins with the two 4-byte header words, which read_fsobject does not expect, so a
// caller that feeds it these bytes must first skip 8 of them.
std::string saved_bytes(fso *f)
{
    return qv_test::bytes_written_by([f](FILE *file) { return save_fso_std(file, f) == 1; });
}

void expect_same_automaton(fso *a, fso *b)
{
    // A fatal assertion leaves only this helper: it guards the dereferences below, while the
    // calling test goes on.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->type, b->type);
    EXPECT_EQ(a->nb_states, b->nb_states);
    EXPECT_EQ(a->nb_transitions, b->nb_transitions);
    EXPECT_EQ(listing(a), listing(b));
}

TEST(FsoFile, SaveThenLoadGivesTheSameAutomaton)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("toy.fso");
    fso *f = two_band_toy();
    ASSERT_EQ(save_fso(path.c_str(), f), 1);
    fso *back = load_fsobject(path.c_str());
    expect_same_automaton(f, back);
    rm_fsobject(back);

    // The saved file: the fso header, the tag, then the representation's own record.
    const std::string bytes = qv_test::bytes_of_file(path);
    // Five 32-bit words: the two header words, the tag at offset 8, then the first two words of
    // the toy's own record at offsets 12 and 16.
    EXPECT_EQ(bytes.substr(0, 20), le32(106) + le32(543) + le32(fso_toy::TOY_TAG) + le32(106) +
                                       le32(fso_toy::TOY_TAG));
    // The first header word is not checked.
    qv_test::ScratchDir other;
    const std::string changed = other.at("first-word.fso");
    // Swaps 106 for 1 in the first four bytes and keeps the length, so everything after it stays
    // at its offset.
    other.write("first-word.fso", le32(1) + bytes.substr(4));
    back = load_fsobject(changed.c_str());
    expect_same_automaton(f, back);
    rm_fsobject(back);
    rm_fsobject(f);
}

TEST(FsoFile, StreamsHoldSeveralAutomataInTurn)
{
    fso *first = two_band_toy();
    fso *second = make_toy({1}, {{0, 4, 0, 0}});
    const std::string bytes = qv_test::bytes_written_by(
        [&](FILE *file) { return write_fsobject(first, file) == 1 && write_fso_stream(file, second) == 1; });
    // Nothing separates the two automata, so the second read works only if the first stops exactly
    // at the end of its record. Each was written by a different function, and read_fsobject must
    // accept both forms.
    FILE *in = qv_test::stream_of(bytes);
    fso *a = read_fsobject(in);
    fso *b = read_fsobject(in);
    expect_same_automaton(first, a);
    expect_same_automaton(second, b);
    p_fclose(in);
    for (fso *f : {first, second, a, b})
        rm_fsobject(f);
}

struct LoadFailure {
    const char *name;
    std::string bytes;
    std::string error;   // %s stands for the path
};

TEST(FsoFile, UnreadableFilesFailWithTheirMessage)
{
    const std::string unknown =
        "Unknown object type: the link between read_fsobject andfso->read might be missing. You should probably "
        "update thefunction read_fsobject";
    // The last row ends right after the header, with no tag word at all, and must give the same
    // message as an unknown tag.
    const LoadFailure cases[] = {
        {"empty", "", "%s: File does not have a compatible file type"},
        {"other type", le32(106) + le32(77), "%s: File does not have a compatible file type"},
        // A registered kind whose row does not say its files load bare.
        {"kind not loaded bare", le32(106) + le32(static_cast<int32_t>(FSO_TR_L143)) + le32(106),
         "%s: File does not have a compatible file type"},
        {"kind not in this program", le32(106) + le32(543) + le32(static_cast<int32_t>(FSO_TEI)) + le32(106), unknown},
        {"zero tag", le32(106) + le32(543), unknown},
    };
    qv_test::ScratchDir dir;
    for (const LoadFailure &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("bad", c.bytes);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load_fsobject(path.c_str()), nullptr);
        std::string want = c.error;
        // The unknown-type message holds no %s and is compared unchanged.
        if (const size_t at = want.find("%s"); at != std::string::npos)
            want.replace(at, 2, path);
        // One failure must raise one error, not a second one from an outer function.
        EXPECT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.last(), want);
    }
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_fsobject(dir.at("missing").c_str()), nullptr);
    EXPECT_EQ(errors.last(), dir.at("missing") + ": Cannot open file");
}

TEST(FsoFile, UnknownTagReadsNothingFurther)
{
    FILE *in = qv_test::stream_of(le32(static_cast<int32_t>(FSO_TEI)) + le32(106) + le32(5));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_fsobject(in), nullptr);
    // Only the 4-byte tag is consumed; the two words behind it stay unread.
    EXPECT_EQ(ftell(in), 4);
    p_fclose(in);
}

TEST(FsoFile, TruncatedFilesAreRefused)
{
    fso *f = two_band_toy();
    const std::string bytes = saved_bytes(f);
    rm_fsobject(f);
    qv_test::ErrorRecorder errors;
    // Starts with an empty stream (cut 8) and ends one byte short of the whole record.
    for (size_t cut = 8; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        FILE *in = qv_test::stream_of(bytes.substr(8, cut - 8));
        // One recorder serves the whole loop, so it is emptied each round to count the errors of
        // this cut alone.
        qv_test::ErrorRecorder::raised().clear();
        EXPECT_EQ(read_fsobject(in), nullptr);
        EXPECT_GE(errors.count(), 1u);
        p_fclose(in);
    }
}

TEST(FsoFile, WritersReportWhatTheyCannotDo)
{
    qv_test::ErrorRecorder errors;
    fso *f = two_band_toy();
    EXPECT_EQ(save_fso("/nonexistent-dir/x.fso", f), 0);
    EXPECT_EQ(errors.last(), "I can't open /nonexistent-dir/x.fso in write mode.");
    EXPECT_EQ(save_fso_stsd(f, nullptr), 0);

    // A representation that cannot be written leaves the stream untouched.
    f->slots.write = nullptr;
    // The lambda returns true for the expected refusal. Empty output shows that the check comes
    // before the header is written.
    const std::string none = qv_test::bytes_written_by([f](FILE *file) { return save_fso_std(file, f) == 0; });
    EXPECT_EQ(none, "");
    EXPECT_EQ(errors.last(), "The fso representation 7700001 cannot be written\n");
    rm_fsobject(f);
}

TEST(FsoFile, DebugSaveGoesOnlyWhereTheCallerSays)
{
    qv_test::ScratchDir dir;
    fso *f = two_band_toy();
    ASSERT_EQ(save_fso_stsd(f, dir.at("debug.fso").c_str()), 1);
    fso *back = load_fsobject(dir.at("debug.fso").c_str());
    expect_same_automaton(f, back);
    // The name is relative, so this looks for a stray file in the current directory.
    EXPECT_FALSE(qv_test::exists("save_fso"));
    rm_fsobject(back);
    rm_fsobject(f);
}

}  // namespace
