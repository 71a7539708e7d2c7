// The index maintenance and resource tool run modes over small built indexes: what each
// refuses (status 1 and one "Error:  " message), and what each writes when it succeeds.
#include "qvrux/rux_maint_modes.h"
#include "qvrux/rux_tool_modes.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qvix/build/qvix_kinds.h"
#include "qvix/build/rux_builder_state.h"
#include "qvix/index/rux_concept_types.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_image.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_router.h"
#include "qvix/maint/rux_sort.h"
#include "qvix/tests/rux_rewrite_fixture.h"
#include "qvrux/rux_check_modes.h"
#include "qvrux/rux_io.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "zade/at_val.h"

namespace {

// Holds the option map that a run mode reads, filled from key and value pairs. The destructor
// gives the map back through rm_at_val, so one object owns one map: build it in place, as the case
// tables below do, since a copy would share the pointer and release it twice.
struct ModeOptions {
    at_val *map = init_at_val();
    ModeOptions(std::initializer_list<std::pair<const char *, std::string>> pairs)
    {
        for (const auto &[k, v] : pairs)
            set_info_at_val(map, k, v.c_str());
    }
    ~ModeOptions() { rm_at_val(map, 0); }
};

// A run mode's status with what it wrote on its output and error streams.
struct ModeRun {
    // Neither of the two statuses these tests expect, 0 or 1, so a result that was never filled in
    // cannot pass for a success or a refusal.
    int status = -1;
    std::string out, err;
};

// Calls a mode once with its own pair of streams: input is served on io.in, a temporary file takes
// what goes to io.out, and the process's standard error is captured around the call, because the
// messages do not go through rux_io. The mode is any callable taking the rux_io pointer; tests of
// modes without that parameter wrap them in a lambda that ignores it.
template <class Mode>
ModeRun run_mode(Mode mode, const std::string &input = "")
{
    rux_io io;
    io.in = qv_test::stream_of(input);
    io.out = tmpfile();
    ModeRun r;
    // The capture encloses the mode's call alone. googletest allows one standard error capture at
    // a time, so run_mode must not be called from inside another capture.
    testing::internal::CaptureStderr();
    r.status = mode(&io);
    r.err = testing::internal::GetCapturedStderr();
    // The stream was last written and stands at its end. Rewinding moves it to the first byte and
    // is also what the C library asks for between writing and reading on one stream.
    std::rewind(io.out);
    char chunk[4096];
    // Reads until fread gives 0 bytes and appends by length, so an output holding zero bytes, such
    // as a binary table, is kept whole.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, io.out)) > 0;)
        r.out.append(chunk, n);
    std::fclose(io.out);
    std::fclose(io.in);
    return r;
}

bool exists(const std::string &path)
{
    struct stat st {};
    // stat follows symbolic links, so a link whose target is gone counts as absent.
    return stat(path.c_str(), &st) == 0;
}

std::string bytes_of(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    // A file that does not open gives this marker, which keeps it apart from an empty file, whose
    // text is "".
    if (file == nullptr)
        return "<missing>";
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.append(chunk, n);
    std::fclose(file);
    return text;
}

// Every file of a directory with its bytes: what a run mode left untouched compares equal.
std::map<std::string, std::string> files_in(const std::string &dir)
{
    std::map<std::string, std::string> files;
    DIR *d = opendir(dir.c_str());
    // A directory that does not open yields an empty map. Names starting with a dot are left out,
    // "." and ".." among them. The map orders by name, so two snapshots compare equal whatever
    // order readdir gave.
    for (dirent *e; d != nullptr && (e = readdir(d)) != nullptr;)
        if (e->d_name[0] != '.')
            files[e->d_name] = bytes_of(dir + "/" + e->d_name);
    if (d != nullptr)
        closedir(d);
    return files;
}

// Puts the URL of number v at position v, so comparing the vector checks both which documents an
// index holds and their order.
std::vector<std::string> urls_of(const rux *index)
{
    std::vector<std::string> urls;
    for (uint32_t v = 0; v < get_nb_vdocs_rux(index); v++)
        urls.push_back(general_get_url_rux(index, v));
    return urls;
}

using RuxMaintModes = rewrite_test::RewriteTest;

// Runs a table of bad requests through run_mode against one small index. Besides the status and
// the message, each case compares the whole directory before and after, which catches a
// half-written output as well as a change to an existing index.
TEST_F(RuxMaintModes, RefusalsEndWithStatusOneAndOneErrorLine)
{
    build("ix", builder_test::sample_docs(0, 4));
    // No index is built under none, so it stands for whatever a mode is asked to read and cannot
    // find. Nothing is built under out either, so a file left there by a failing run shows up in
    // the comparison of the directory.
    const std::string ix = prefix("ix"), none = prefix("none"), out = prefix("out");
    // The empty file plays three parts: a deletion list or update list that opens and asks for
    // nothing, so that another option is what gets refused, and a word table with no content to
    // read.
    const std::string empty_list = file("empty.list", "");
    // Names the field lang, while this test leaves the fixture's fields as they are. The tests
    // where such an update succeeds set fields first, with std:lang and bol:lang in it.
    const std::string lang_update = file("lang.txt", "http://example.org/1 <== lang:de\n");
    // The index's own files named otherwise: through "./" and through a hard link.
    const std::string dotted = dir.path() + "/./ix", linked = prefix("linked");
    // A hard link is the same file under an unrelated name, so comparing path texts cannot reveal
    // it. Only the .idx file is linked: sharing a single file must be enough for the refusal.
    ASSERT_EQ(link((ix + ".idx").c_str(), (linked + ".idx").c_str()), 0);
    // An index already at N that a failing run must leave as it was.
    build("kept", builder_test::sample_docs(4, 6));
    const std::string kept = prefix("kept");
    // The modes differ in their parameters, so each is wrapped in a lambda without captures, which
    // converts to the one function pointer type of the table. The message is a part of the
    // expected text, not the whole; where an option is lacking, it is that option's name in its
    // quotes.
    const struct {
        const char *what;
        int (*mode)(const at_val *, const rux_io *);
        ModeOptions options;
        const char *message;
    } cases[] = {
        {"union of a missing second index",
         [](const at_val *o, const rux_io *) { return run_union_mode_rux(o, nullptr); },
         {{"-prefix", ix}, {"-prefix2", none}, {"-new_prefix", out}}, "could not be loaded"},
        {"union into its own files",
         [](const at_val *o, const rux_io *) { return run_union_mode_rux(o, nullptr); },
         {{"-prefix", ix}, {"-prefix2", ix}, {"-new_prefix", ix}}, "must name other files"},
        {"union into its own files through ./",
         [](const at_val *o, const rux_io *) { return run_union_mode_rux(o, nullptr); },
         {{"-prefix", ix}, {"-prefix2", kept}, {"-new_prefix", dotted}}, "must name other files"},
        {"union into a link to its second index's files",
         [](const at_val *o, const rux_io *) { return run_union_mode_rux(o, nullptr); },
         {{"-prefix", kept}, {"-prefix2", ix}, {"-new_prefix", linked}}, "must name other files"},
        {"sorted images over a link to the index",
         [](const at_val *o, const rux_io *) { return run_create_mmap_mode_rux(o); },
         {{"-prefix", ix}, {"-sort", "-"}, {"-new_prefix", linked}}, "must name other files"},
        {"patch applied through ./", [](const at_val *o, const rux_io *) { return run_apply_patch_mode_rux(o, nullptr); },
         {{"-prefix", ix}, {"-new_prefix", dotted}}, "must name other files"},
        {"deletion into a link to the index", [](const at_val *o, const rux_io *) { return run_delete_doc_mode_rux(o); },
         {{"-prefix", ix}, {"-list", empty_list}, {"-new_prefix", linked}}, "must name other files"},
        {"Boolean updates through ./",
         [](const at_val *o, const rux_io *) { return run_update_bool_mode_rux(o, nullptr); },
         {{"-prefix", ix}, {"-new_prefix", dotted}, {"-bool", empty_list}}, "must name other files"},
        {"deletion list that does not open, over an existing index",
         [](const at_val *o, const rux_io *) { return run_delete_doc_mode_rux(o); },
         {{"-prefix", ix}, {"-list", none}, {"-new_prefix", kept}}, "could not be opened"},
        {"Boolean updates that do not open, over an existing index",
         [](const at_val *o, const rux_io *) { return run_update_bool_mode_rux(o, nullptr); },
         {{"-prefix", ix}, {"-new_prefix", kept}, {"-bool", none}}, "could not be applied"},
        {"union without a second prefix",
         [](const at_val *o, const rux_io *) { return run_union_mode_rux(o, nullptr); },
         {{"-prefix", ix}, {"-new_prefix", out}}, "\"-prefix2\""},
        {"router of a missing index", [](const at_val *o, const rux_io *) { return run_create_router_mode_rux(o); },
         {{"-prefix", none}, {"-router", out + ".rtr"}}, "could not be loaded"},
        {"router into a missing folder", [](const at_val *o, const rux_io *) { return run_create_router_mode_rux(o); },
         {{"-prefix", ix}, {"-router", none + "/x/y.rtr"}}, "could not be written"},
        {"images sorted without a new prefix",
         [](const at_val *o, const rux_io *) { return run_create_mmap_mode_rux(o); },
         {{"-prefix", ix}, {"-sort", "-"}}, "\"-new_prefix\""},
        {"images of a missing index", [](const at_val *o, const rux_io *) { return run_create_mmap_mode_rux(o); },
         {{"-prefix", none}}, "could not be loaded"},
        {"word-table image of a missing index",
         [](const at_val *o, const rux_io *) { return run_create_alph_mmap_mode_rux(o); }, {{"-prefix", none}},
         "could not be written"},
        {"URLs of a missing index", [](const at_val *o, const rux_io *io) { return run_list_urls_mode_rux(o, io); },
         {{"-prefix", none}}, "could not be loaded"},
        {"patch without a list or updates",
         [](const at_val *o, const rux_io *) { return run_build_patch_mode_rux(o, nullptr); }, {{"-prefix", ix}},
         "\"-list\" or \"-bool\""},
        {"deletion from files without a new prefix",
         [](const at_val *o, const rux_io *) { return run_delete_doc_mode_rux(o); },
         {{"-prefix", ix}, {"-list", empty_list}}, "\"-new_prefix\""},
        {"deletion marks of an index without builder",
         [](const at_val *o, const rux_io *) { return run_delete_doc_mode_rux(o); },
         {{"-builder_prefix", none}, {"-list", empty_list}}, "could not be loaded"},
        {"Boolean updates into the index's own files",
         [](const at_val *o, const rux_io *) { return run_update_bool_mode_rux(o, nullptr); },
         {{"-prefix", ix}, {"-new_prefix", ix}, {"-bool", empty_list}}, "must name other files"},
        {"Boolean updates of a field the documents lack",
         [](const at_val *o, const rux_io *) { return run_update_bool_mode_rux(o, nullptr); },
         {{"-prefix", ix}, {"-new_prefix", out}, {"-bool", lang_update}}, "not originally in the document"},
        {"global update of a missing index",
         [](const at_val *o, const rux_io *) { return run_global_update_mode_rux(o); },
         {{"-multi_prefix", "2 " + ix + " " + none}}, "could not be stored"},
        {"endurance loop without images", [](const at_val *o, const rux_io *) { return run_xu_mode_rux(o, 1); },
         {{"-prefix", ix}, {"-mmap", "1"}, {"-salph", ix + ".salph"}}, "\"-mmap 2\""},
        {"expander of a missing word list",
         [](const at_val *o, const rux_io *) { return run_build_wildcard_expander_mode_rux(o); },
         {{"-in", none}, {"-out", out + ".expo"}}, "No wildcard expander"},
        {"expander without an output",
         [](const at_val *o, const rux_io *) { return run_build_wildcard_expander_mode_rux(o); }, {{"-in", ix}},
         "\"-out\""},
        {"matching in a missing expander",
         [](const at_val *o, const rux_io *io) { return run_match_wildcard_expander_mode_rux(o, io); },
         {{"-match_wildcard_expander", none}}, "could not be loaded"},
        {"matching in a file of another type",
         [](const at_val *o, const rux_io *io) { return run_match_wildcard_expander_mode_rux(o, io); },
         {{"-match_wildcard_expander", ix + ".alph"}}, "Unknown file type"},
        {"union of a missing expander",
         [](const at_val *o, const rux_io *) { return run_union_wildcard_expander_mode_rux(o); },
         {{"-expo1", none}, {"-expo2", none}, {"-out", out}}, "could not be loaded"},
        {"concept types of a missing file",
         [](const at_val *o, const rux_io *io) { return run_build_concept_types_mode_rux(o, io); },
         {{"-build_concept_types", none}, {"-alph", ix + ".alph"}}, "can't open concept file"},
        {"words of a missing table",
         [](const at_val *o, const rux_io *io) { return run_list_words_in_alph_mode_rux(o, io); },
         {{"-alph", none}}, "could not be opened"},
        {"words of a damaged table",
         [](const at_val *o, const rux_io *io) { return run_list_words_in_alph_mode_rux(o, io); },
         {{"-alph", empty_list}}, "could not be read"},
    };
    // Taken by reference: a copied case would copy its ModeOptions, and with it the ownership of
    // the map.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The snapshot is taken anew for each case, so a file left behind is charged to the case
        // that left it and not to those after it.
        const auto before = files_in(dir.path());
        const ModeRun r = run_mode([&](const rux_io *io) { return c.mode(c.options.map, io); });
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Error:  "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The message belongs on standard error alone; a mode that prints must refuse before its
        // first line of output.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(files_in(dir.path()), before);   // a refusal leaves nothing behind
    }
}

// Two answers outside the "Error:  " form: an index without a patch is reported as the
// rewrite raised it, and concept types without a word table print the usage and succeed.
TEST_F(RuxMaintModes, NoPatchAndConceptTypesWithoutWordTableAnswerInTheirOwnForm)
{
    // The index is built and no patch is made for it, so P.pch does not exist when the apply mode
    // looks for it.
    build("ix", builder_test::sample_docs(0, 2));
    const auto before = files_in(dir.path());
    ModeOptions apply{{"-prefix", prefix("ix")}, {"-new_prefix", prefix("out")}};
    const ModeRun no_patch = run_mode([&](const rux_io *) { return run_apply_patch_mode_rux(apply.map, nullptr); });
    EXPECT_EQ(no_patch.status, 1);
    // Compares the whole of standard error, so a second message in the "Error:  " form after the
    // raised one would fail here.
    EXPECT_EQ(no_patch.err, "ERROR: No patch available\n");
    EXPECT_EQ(files_in(dir.path()), before);

    // The concept file is a good one; leaving out "-alph" is the only thing that turns the request
    // into a request for the usage.
    ModeOptions concepts{{"-build_concept_types", file("concepts.txt", "thing:word\n")}};
    const ModeRun usage = run_mode([&](const rux_io *io) { return run_build_concept_types_mode_rux(concepts.map, io); });
    EXPECT_EQ(usage.status, 0);
    EXPECT_EQ(usage.err.find("Error:"), std::string::npos) << usage.err;
    EXPECT_NE(usage.err.find("-build_concept_types"), std::string::npos) << usage.err;
    EXPECT_EQ(usage.out, "");
}

// An output stream that refuses every write: each mode that prints fails with one message.
TEST_F(RuxMaintModes, WritersToAFailingOutputFailWithOneErrorLine)
{
    build("ix", builder_test::sample_docs(0, 3));
    const std::string ix = prefix("ix"), expo = prefix("words.expo");
    ModeOptions expander{{"-in", file("words.txt", "lantern\nlamp\n")}, {"-out", expo}};
    // The expander has to be there before the failing streams come in, since the matching case
    // only reads it. Building it writes to the file named by "-out", not to an output stream.
    ASSERT_EQ(run_build_wildcard_expander_mode_rux(expander.map), 0);
    // Every case has something to print, as a run that writes nothing would not notice the broken
    // stream. For the expansions that takes an input line: "la*" matches both lantern and lamp.
    const struct {
        const char *what;
        int (*mode)(const at_val *, const rux_io *);
        ModeOptions options;
        std::string input;
    } cases[] = {
        {"URLs", [](const at_val *o, const rux_io *io) { return run_list_urls_mode_rux(o, io); }, {{"-prefix", ix}},
         ""},
        {"expansions", [](const at_val *o, const rux_io *io) { return run_match_wildcard_expander_mode_rux(o, io); },
         {{"-match_wildcard_expander", expo}}, "la*\n"},
        {"concept types", [](const at_val *o, const rux_io *io) { return run_build_concept_types_mode_rux(o, io); },
         {{"-build_concept_types", file("concepts.txt", "thing:word\n")}, {"-alph", ix + ".alph"}}, ""},
        {"words", [](const at_val *o, const rux_io *io) { return run_list_words_in_alph_mode_rux(o, io); },
         {{"-alph", ix + ".alph"}}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh failing stream for each case, so no case inherits the error state of the one
        // before. This is why run_mode is not used here: it supplies a temporary file that accepts
        // writes.
        qv_test::FailingStream out(qv_test::StreamFault{1, true, -1, false, false});
        rux_io io;
        io.in = qv_test::stream_of(c.input);
        io.out = out.file();
        testing::internal::CaptureStderr();
        const int status = c.mode(c.options.map, &io);
        const std::string err = testing::internal::GetCapturedStderr();
        // Only the input is closed by hand; the output file is left to the FailingStream object
        // that supplied it.
        std::fclose(io.in);
        EXPECT_EQ(status, 1);
        // Together these three checks mean one line and one message: the text starts with "Error:
        // ", has no second "Error:", and its first newline is its last character. For "Error:
        // x\n", 10 characters long, the newline stands at 9. An empty text would pass the newline
        // check, as npos equals 0 - 1 in size_t, but it fails the first.
        EXPECT_EQ(err.rfind("Error:  ", 0), 0u) << err;
        EXPECT_EQ(err.find("Error:", 1), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    }
}

// A patch's Boolean update with a value the index lacks saves P.alph again with the new
// word, and an image of the table made before is made again; the patch applied finds it.
TEST_F(RuxMaintModes, PatchWithANewWordSavesTheWordTableAndItsImage)
{
    // Set before build, so that the index has lang both as a standard and as a Boolean field;
    // without it the update below would be refused, as in the table of refusals.
    fields = "std:title:title\nstd:body:body\nstd:lang:lang\nbol:lang\nwildcard:body\n";
    build("ix", builder_test::sample_docs(0, 4));
    const std::string p = prefix("ix");
    ModeOptions image{{"-prefix", p}};
    // The image must exist before the patch is built: the test is about an image already there
    // being brought in line with the changed table.
    ASSERT_EQ(run_create_alph_mmap_mode_rux(image.map), 0);
    const std::string alph_before = bytes_of(p + ".alph"), image_before = bytes_of(p + ".salph");

    ModeOptions patch{{"-prefix", p}, {"-bool", file("bool.txt", "http://example.org/2 <== lang:zxq\n")}};
    ASSERT_EQ(run_build_patch_mode_rux(patch.map, nullptr), 0);
    EXPECT_NE(bytes_of(p + ".alph"), alph_before);
    // The term spells the value's characters by their decimal codes: z is 122, x is 120 and q is
    // 113, which gives x122x120x113. Its absence from the old image shows that the word is new, so
    // finding it afterwards can only come from the patch.
    EXPECT_EQ(image_before.find("x122x120x113"), std::string::npos);
    EXPECT_NE(bytes_of(p + ".salph").find("x122x120x113"), std::string::npos);   // the new word's term

    ModeOptions apply{{"-prefix", p}, {"-new_prefix", prefix("applied")}};
    ASSERT_EQ(run_apply_patch_mode_rux(apply.map, nullptr), 0);
    rewrite_test::Index applied(prefix("applied"));
    ASSERT_NE(applied.index, nullptr);
    // The sample URLs end in the document's number, so the update for example.org/2 must show at
    // document 2. Document 1 is checked as a neighbour that must not have received the value.
    EXPECT_NE(rewrite_test::bool_strings(applied.index, 2).find("zxq"), std::string::npos)
        << rewrite_test::bool_strings(applied.index, 2);
    EXPECT_EQ(rewrite_test::bool_strings(applied.index, 1).find("zxq"), std::string::npos);
}

// -union appends the second index's documents after the first's; with -append_alph the
// second index, built over the first's word table, keeps its term ids and the union finds
// every word's documents in both.
TEST_F(RuxMaintModes, UnionOfTwoBuiltIndexesHoldsEveryDocumentInOrder)
{
    // Documents 0 to 4 go into the first index and 5 to 8 into the second, so a correct union
    // holds 0 to 8 without a gap, in the order sample_docs(0, 9) gives.
    build("a", builder_test::sample_docs(0, 5));
    build("b", builder_test::sample_docs(5, 9));
    ModeOptions merged{{"-prefix", prefix("a")}, {"-prefix2", prefix("b")}, {"-new_prefix", prefix("u")}, {"-alph_merge", "-"}};
    EXPECT_EQ(run_union_mode_rux(merged.map, nullptr), 0);
    rewrite_test::Index u(prefix("u"));
    ASSERT_NE(u.index, nullptr);
    std::vector<std::string> want;
    for (const builder_test::Doc &d : builder_test::sample_docs(0, 9))
        want.push_back(d.url);
    EXPECT_EQ(urls_of(u.index), want);
    EXPECT_EQ(rewrite_test::docs_of(u.index, "common").size(), 9u);   // each body holds it
    EXPECT_EQ(rewrite_test::check_findings(u.index), "");
}

// Works in three steps: it builds an auxiliary index over main's word table, checks by direct
// calls how append_alph_rux links the two tables and counts their holders, then lets the union
// mode do the same from the saved files.
TEST_F(RuxMaintModes, AppendedWordTableIsSearchedFirstAndHeldOnceMore)
{
    build("main", builder_test::sample_docs(0, 5));
    // The auxiliary index as a builder server makes it: its own words over main's table.
    {
        // Declared before the builder, which keeps a pointer to it for the callback: locals are
        // destroyed in reverse order, so the source outlives the builder.
        builder_test::Source source{builder_test::sample_docs(5, 8)};
        builder_test::Builder b = builder_test::make_builder(prefix("aux"));
        // The parent has to be in place before build_rux numbers the words. A word main already
        // holds then keeps main's id, and the auxiliary index's postings agree with the table they
        // are later searched over.
        b->alph->parent = load_rux_alph((prefix("main") + ".alph").c_str());
        ASSERT_NE(b->alph->parent, nullptr);
        set_callback_coll_callback_rux_builder(b.get(), builder_test::Source::serve, &source);
        rux *index = build_rux(b.get(), nullptr);
        ASSERT_NE(index, nullptr);
        ASSERT_EQ(save_rux(prefix("aux").c_str(), index), 0);
        rm_rux(index, 0);
    }
    {
        rewrite_test::Index first(prefix("main"));
        // Held through a pointer so that the second index can be released in the middle of the
        // block while the first still lives. That is the only way to see the count fall back.
        auto held_second = std::make_unique<rewrite_test::Index>(prefix("aux"));
        rewrite_test::Index &second = *held_second;
        ASSERT_NE(first.index, nullptr);
        ASSERT_NE(second.index, nullptr);
        // The count before linking, taken as the base for the checks below, so they do not depend
        // on how many holders a freshly loaded table has.
        const int32_t held = first.index->alph->count;
        std::string word = "common";
        const uint32_t main_id = get_id_rux_alph(first.index->alph, word.data(), 0, 0, 0, nullptr);
        // Without this check the comparison of ids below could succeed on two failed lookups, both
        // giving QV_NONE.
        ASSERT_NE(main_id, QV_NONE);
        ASSERT_EQ(append_alph_rux(first.index, second.index), 1);
        EXPECT_EQ(first.index->alph->count, held + 1);
        // The lookup goes through the second index's table and still gives main's id, which shows
        // that the parent's words are found.
        EXPECT_EQ(get_id_rux_alph(second.index->alph, word.data(), 0, 0, 0, nullptr), main_id);
        EXPECT_EQ(append_alph_rux(first.index, second.index), 0);   // a second parent would lose the first
        held_second.reset();
        EXPECT_EQ(first.index->alph->count, held);   // released with the second's table
    }
    // Both indexes were released at the end of the block, so the mode starts from the files alone
    // and has to make the link itself; "-append_alph" is what asks for it.
    ModeOptions options{{"-prefix", prefix("main")}, {"-prefix2", prefix("aux")}, {"-new_prefix", prefix("u")},
                    {"-append_alph", "-"}};
    EXPECT_EQ(run_union_mode_rux(options.map, nullptr), 0);
    rewrite_test::Index u(prefix("u"));
    ASSERT_NE(u.index, nullptr);
    EXPECT_EQ(get_nb_vdocs_rux(u.index), 8u);
    EXPECT_EQ(rewrite_test::docs_of(u.index, "common").size(), 8u);
    // Main holds documents 0 to 4 and the auxiliary index 5 to 7, so w6 comes from document 6. It
    // tests a word that main's table does not have, where "common" tests one that both share.
    EXPECT_EQ(rewrite_test::docs_of(u.index, "w6").size(), 1u);   // a word of the auxiliary index alone
    EXPECT_EQ(rewrite_test::check_findings(u.index), "");
}

// -create_mmap -sort writes the sorted index and its images under N and leaves P as it was;
// the images load at level 2 and keep up the mapping loop of -xu.
TEST_F(RuxMaintModes, SortedImagesAreWrittenOnlyUnderTheNewPrefix)
{
    build("ix", builder_test::sample_docs(0, 6));
    const std::string p = prefix("ix"), n = prefix("sorted");
    const auto before = files_in(dir.path());
    ModeOptions options{{"-prefix", p}, {"-sort", "-"}, {"-new_prefix", n}};
    ASSERT_EQ(run_create_mmap_mode_rux(options.map), 0);
    for (const char *extension : {".idx", ".toc", ".alph", ".sidx", ".tkzo", ".salph"})
        EXPECT_TRUE(exists(n + extension)) << extension;
    for (const char *extension : {".sidx", ".tkzo", ".salph"})
        EXPECT_FALSE(exists(p + extension)) << extension;
    // Not const, because operator[] is used on it below. A file of P that has vanished is then
    // read as an empty text and differs from its old bytes, while new files under N are passed
    // over.
    auto after = files_in(dir.path());
    for (const auto &[name, bytes] : before)
        EXPECT_EQ(after[name], bytes) << name;

    rux_loader *loader = init_rux_loader();
    // One pool for the index and one for the word table, both handed to the loader. They are freed
    // last, after the index and the loader, since either may still refer to memory taken from
    // them.
    plmr *alph_pool = init_plmr(100), *index_pool = init_plmr(100);
    set_prefix_rux_loader(loader, n.c_str());
    set_mmap_level_rux_loader(loader, 2);
    // The word-table image is named separately from the prefix and gets the same pool that
    // load_from_loader_rux is given for the table below.
    ASSERT_EQ(set_salph_rux_loader(loader, (n + ".salph").c_str(), alph_pool), 1);
    rux *mapped = load_from_loader_rux(loader, index_pool, alph_pool);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(get_nb_vdocs_rux(mapped), 6u);
    rm_rux(mapped, 0);
    rm_rux_loader(loader, 0);
    free_plmr(index_pool);
    free_plmr(alph_pool);

    // The loop needs "-mmap 2": the refusals above show that level 1 is turned down with the rest
    // of the request in order.
    ModeOptions xu{{"-prefix", n}, {"-mmap", "2"}, {"-salph", n + ".salph"}};
    EXPECT_EQ(run_xu_mode_rux(xu.map, 3), 0);

    // The sorted index is reported as sorted: nothing is printed.
    ModeOptions sorted{{"-check_sorted", "-"}, {"-prefix", n}};
    const ModeRun check = run_mode([&](const rux_io *) { return run_check_mode_rux(sorted.map); });
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.err, "");
}

TEST_F(RuxMaintModes, RouterWordTableImageAndUrlListComeFromTheBuiltIndex)
{
    build("ix", builder_test::sample_docs(0, 4));
    const std::string p = prefix("ix");
    ModeOptions router{{"-prefix", p}, {"-router", p + ".rtr"}};
    ASSERT_EQ(run_create_router_mode_rux(router.map), 0);
    // Loading the file again is the test of its content: a status of 0 alone would not show that
    // the router can be read back.
    rux_router *loaded = load_rux_router((p + ".rtr").c_str());
    EXPECT_NE(loaded, nullptr);
    rm_rux_router(loaded, 0);

    ModeOptions image{{"-prefix", p}};
    ASSERT_EQ(run_create_alph_mmap_mode_rux(image.map), 0);
    rux_alph *mapped = get_mmap_rux_alph((p + ".salph").c_str());
    ASSERT_NE(mapped, nullptr);
    rm_rux_alph(mapped, 0);

    // The same options serve again, as listing the URLs needs no more than "-prefix".
    const ModeRun urls = run_mode([&](const rux_io *io) { return run_list_urls_mode_rux(image.map, io); });
    EXPECT_EQ(urls.status, 0) << urls.err;
    std::string want;
    for (const builder_test::Doc &d : builder_test::sample_docs(0, 4))
        want += d.url + "\n";
    EXPECT_EQ(urls.out, want);
}

// A patch deleting two documents, saved as P.pch, then applied into N; the same deletion
// straight into another index; Boolean updates into a third; global statistics over two.
TEST_F(RuxMaintModes, PatchDeletionBooleanUpdateAndGlobalStatisticsRewriteTheIndex)
{
    fields = "std:title:title\nstd:body:body\nstd:lang:lang\nbol:lang\nwildcard:body\n";   // updates need the standard field
    build("ix", builder_test::sample_docs(0, 6));
    const std::string p = prefix("ix");
    const std::string list = file("gone.list", "http://example.org/1\nhttp://example.org/4\n");
    std::vector<std::string> left;
    // Six documents less numbers 1 and 4. Both ways of deleting, through a patch and directly, are
    // held against this one list, so they must agree with each other too.
    for (int i : {0, 2, 3, 5})
        left.push_back("http://example.org/" + std::to_string(i));

    ModeOptions patch{{"-prefix", p}, {"-list", list}};
    ASSERT_EQ(run_build_patch_mode_rux(patch.map, nullptr), 0);
    EXPECT_TRUE(exists(p + ".pch"));
    ModeOptions apply{{"-prefix", p}, {"-new_prefix", prefix("applied")}};
    ASSERT_EQ(run_apply_patch_mode_rux(apply.map, nullptr), 0);
    {
        rewrite_test::Index applied(prefix("applied"));
        ASSERT_NE(applied.index, nullptr);
        EXPECT_EQ(urls_of(applied.index), left);
    }
    // Takes the patch away, so that the deletion and the update below start from P with no patch
    // beside it.
    std::remove((p + ".pch").c_str());

    ModeOptions del{{"-prefix", p}, {"-list", list}, {"-new_prefix", prefix("deleted")}};
    ASSERT_EQ(run_delete_doc_mode_rux(del.map), 0);
    {
        rewrite_test::Index deleted(prefix("deleted"));
        ASSERT_NE(deleted.index, nullptr);
        EXPECT_EQ(urls_of(deleted.index), left);
        EXPECT_EQ(rewrite_test::check_findings(deleted.index), "");
    }

    const std::string updates = file("bool.txt", "http://example.org/3 <== lang:de\n");
    ModeOptions update{{"-prefix", p}, {"-new_prefix", prefix("updated")}, {"-bool", updates}};
    ASSERT_EQ(run_update_bool_mode_rux(update.map, nullptr), 0);
    {
        rewrite_test::Index updated(prefix("updated"));
        ASSERT_NE(updated.index, nullptr);
        // The update names example.org/3, so the value must show at document 3 and not at its
        // neighbour 2.
        EXPECT_NE(rewrite_test::bool_strings(updated.index, 3).find("de"), std::string::npos)
            << rewrite_test::bool_strings(updated.index, 3);
        EXPECT_EQ(rewrite_test::bool_strings(updated.index, 2).find("de"), std::string::npos);
    }

    // Each index is saved again with the document count of both.
    build("other", builder_test::sample_docs(6, 9));
    // Kept from before the global update, which saves both indexes in place. The earlier steps
    // wrote only under new prefixes or into P.pch, so P.idx is still as built.
    const std::string idx_before = bytes_of(p + ".idx"), other_before = bytes_of(prefix("other") + ".idx");
    int32_t both = 0;
    for (const std::string &member : {p, prefix("other")}) {
        // Loaded in the loop's own scope, so each index is released before the mode rewrites its
        // files.
        rewrite_test::Index alone(member);
        ASSERT_NE(alone.index, nullptr);
        both += static_cast<int32_t>(get_nb_docs_rux(alone.index));
    }
    // The value starts with the number of prefixes, then gives the prefixes themselves, separated
    // by spaces.
    ModeOptions global{{"-multi_prefix", "2 " + p + " " + prefix("other")}};
    EXPECT_EQ(run_global_update_mode_rux(global.map), 0);
    EXPECT_NE(bytes_of(p + ".idx"), idx_before);
    EXPECT_NE(bytes_of(prefix("other") + ".idx"), other_before);
    for (const std::string &member : {p, prefix("other")}) {
        rewrite_test::Index reloaded(member);
        ASSERT_NE(reloaded.index, nullptr);
        ASSERT_NE(reloaded.index->docs, nullptr);
        // The stored statistic must be the sum over both indexes and no longer the index's own
        // count; equal values in the two are what makes them comparable.
        EXPECT_EQ(reloaded.index->docs->stat_nb_docs, both) << member;
    }
}

// -delete_doc -builder_prefix B without -new_prefix marks the listed documents in the
// builder and saves B.bdr alone: no index file is written.
TEST_F(RuxMaintModes, BuilderDeletionSavesOnlyTheBuilderState)
{
    ASSERT_EQ(register_qvix_kinds(), 1);   // a builder-only index loads through the live builder's kinds
    const std::string b = prefix("live");
    {
        builder_test::Builder builder = builder_test::make_builder(b, 0, 2, 1, 1);
        builder_test::set_command(builder.get(), builder_test::sample_docs(0, 5));
        // Unlike the builder of the auxiliary index above, this one returns no index from
        // build_rux. What it has gathered stays in the builder, and saving that state is the only
        // thing that carries it to the mode.
        ASSERT_EQ(build_rux(builder.get(), nullptr), nullptr);
        ASSERT_EQ(save_rux_builder(builder.get(), (b + ".bdr").c_str()), 0);
    }
    const std::string list = file("gone.list", "http://example.org/2\n");
    // Not const, since the builder's entry is erased further down. With it gone from both maps,
    // full equality shows that no other file was changed, added or removed.
    auto before = files_in(dir.path());
    ModeOptions options{{"-builder_prefix", b}, {"-list", list}};
    const ModeRun r = run_mode([&](const rux_io *) { return run_delete_doc_mode_rux(options.map); });
    ASSERT_EQ(r.status, 0) << r.err;
    auto after = files_in(dir.path());
    EXPECT_NE(after["live.bdr"], before["live.bdr"]);
    before.erase("live.bdr");
    after.erase("live.bdr");
    EXPECT_EQ(after, before);

    rux_builder *restored = load_rux_builder((b + ".bdr").c_str());
    ASSERT_NE(restored, nullptr);
    ASSERT_NE(restored->delete_marks, nullptr);
    // Built from the buffer and its length, so the text does not depend on a terminator. It has
    // one character per document, with '1' for a deleted one.
    const std::string marks(get_buff_d_string(restored->delete_marks), restored->delete_marks->length);
    // The first and the last '1' are both at position 2, so exactly one document is marked, number
    // 2, as in "00100" for five documents.
    EXPECT_EQ(marks.find('1'), 2u) << marks;
    EXPECT_EQ(marks.rfind('1'), 2u) << marks;
    rm_rux_builder(restored, 0);
}

// An expander built from a word list, matched line by line, united with another; empty
// input prints nothing.
TEST_F(RuxMaintModes, WildcardExpandersAreBuiltMatchedAndUnited)
{
    const std::string first = prefix("first.expo"), second = prefix("second.expo"), both = prefix("both.expo");
    ModeOptions build1{{"-in", file("first.txt", "lantern\nlighthouse\nkeeper\n")}, {"-out", first}};
    ModeOptions build2{{"-in", file("second.txt", "lamp\nfog\n")}, {"-out", second}};
    ASSERT_EQ(run_build_wildcard_expander_mode_rux(build1.map), 0);
    ASSERT_EQ(run_build_wildcard_expander_mode_rux(build2.map), 0);

    ModeOptions match{{"-match_wildcard_expander", first}};
    const ModeRun lines =
        run_mode([&](const rux_io *io) { return run_match_wildcard_expander_mode_rux(match.map, io); }, "l*\nzz*\n");
    EXPECT_EQ(lines.status, 0) << lines.err;
    // Each input line gives a count and then its matches, numbered from 0. "l*" finds two of the
    // three words, and "zz*" finds none, which prints a count of 0 and is not an error.
    EXPECT_EQ(lines.out, "Number of expansions: 2\n0: lantern\n1: lighthouse\nNumber of expansions: 0\n");
    const ModeRun empty = run_mode([&](const rux_io *io) { return run_match_wildcard_expander_mode_rux(match.map, io); });
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "");

    ModeOptions unite{{"-expo1", first}, {"-expo2", second}, {"-out", both}};
    ASSERT_EQ(run_union_wildcard_expander_mode_rux(unite.map), 0);
    ModeOptions match_both{{"-match_wildcard_expander", both}};
    const ModeRun united =
        run_mode([&](const rux_io *io) { return run_match_wildcard_expander_mode_rux(match_both.map, io); }, "la*\n");
    // lamp comes from the second expander and lantern from the first, yet lamp is listed first:
    // the union gives its matches in alphabetical order, not in the order of its inputs.
    EXPECT_EQ(united.out, "Number of expansions: 2\n0: lamp\n1: lantern\n");
}

// A file the modes write is made beside its target under a name of their own: a link
// planted where a fixed temporary name would be is left alone, and nothing stays behind.
TEST_F(RuxMaintModes, WholeFileWritesDoNotFollowALinkBesideTheTarget)
{
    const std::string out = prefix("words.expo"), victim = file("victim.txt", "keep\n");
    // Planted before the mode runs. Had the mode opened the fixed name words.expo.tmp for writing,
    // it would have written through the link into victim.txt.
    ASSERT_EQ(symlink(victim.c_str(), (out + ".tmp").c_str()), 0);
    ModeOptions expander{{"-in", file("words.txt", "lantern\nlamp\n")}, {"-out", out}};
    ASSERT_EQ(run_build_wildcard_expander_mode_rux(expander.map), 0);
    EXPECT_EQ(bytes_of(victim), "keep\n");
    ModeOptions match{{"-match_wildcard_expander", out}};
    const ModeRun lines =
        run_mode([&](const rux_io *io) { return run_match_wildcard_expander_mode_rux(match.map, io); }, "lan*\n");
    EXPECT_EQ(lines.out, "Number of expansions: 1\n0: lantern\n");
    // The test's own link goes first, so that any name with ".tmp" found by the scan below was
    // left by the mode.
    std::remove((out + ".tmp").c_str());
    for (const auto &[name, bytes] : files_in(dir.path()))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// The word table listed in id order from 0, and a concept-type table over it that reads back.
TEST_F(RuxMaintModes, WordsAreListedInIdOrderAndConceptTypesReadBack)
{
    build("ix", builder_test::sample_docs(0, 3));
    const std::string alph = prefix("ix") + ".alph";
    ModeOptions words{{"-alph", alph}};
    // The place in the listing is the id: title is 0, common is 6 and word is 7. The language
    // terms spell their value by character codes, 101 and 110 for "en", 102 and 114 for "fr",
    // which first appears with document 1.
    const ModeRun listed = run_mode([&](const rux_io *io) { return run_list_words_in_alph_mode_rux(words.map, io); });
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The builder numbers words as it first meets them: the title's, then the language
    // term, then the body's; later documents add only what is new.
    EXPECT_EQ(listed.out,
              "title\n0\nof\nabc\nxybt-lang-x101x110\nthe\ncommon\nword\na\nsentence\nnumber\nwords\nw0\nand\n"
              "again\n1\nxybt-lang-x102x114\nw1\n2\nw2\n");

    // Both right-hand names, word and common, are in the listing above. word also stands on the
    // left of the second line, so one name is used on both sides.
    ModeOptions concepts{{"-build_concept_types", file("concepts.txt", "thing:word\nword:common\n")}, {"-alph", alph}};
    const ModeRun built = run_mode([&](const rux_io *io) { return run_build_concept_types_mode_rux(concepts.map, io); });
    ASSERT_EQ(built.status, 0) << built.err;
    // The table was printed to the mode's output, so the captured bytes are served back as a
    // stream to the reader that has to understand them.
    FILE *in = qv_test::stream_of(built.out);
    rux_concept_types *read_back = read_rux_concept_types(in);
    std::fclose(in);
    EXPECT_NE(read_back, nullptr);
    rm_rux_concept_types(read_back, 0);
}

}  // namespace
