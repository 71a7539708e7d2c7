// The loader: filling it from the options, its setters and remote segment file, loading each
// index kind from small file sets, request-named indexes kept under the index root, the
// dynamic remote set read from P.vid into each engine's own copy, and the bounded wait for a
// builder server's lock.
#include "qvix/index/rux_load_demand.h"
#include "qvix/build/qvix_kinds.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/index/rux_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_builder_server_lock.h"
#include "qvix/tests/rux_load_fixture.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/at_val.h"

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;
using rux_load_fixture::save_small_index;

namespace {

// Copies the text, so checks compare content rather than pointers and a failed one prints both
// strings.
std::string str(const d_string *s)
{
    return get_buff_d_string(s);
}

// Copies the list in order, so one comparison checks the number of entries, their text and their
// sequence together.
std::vector<std::string> strings(const d_strings *v)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < get_nb_strings_d_strings(v); i++)
        out.push_back(get_at_d_strings(nullptr, v, i));
    return out;
}

// Replaces what the file held, which lets a test rewrite a descriptor under the same name, and
// adds no newline of its own. The assertion leaves only this helper; the calling test goes on and
// fails on its own checks.
void write_file(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Builds an option map from name and value pairs and releases it at the end of the scope. The
// member initializer runs before the constructor's body, so the map exists when the first pair is
// set.
struct Options {
    at_val *map = init_at_val();
    Options(std::initializer_list<std::pair<const char *, const char *>> pairs)
    {
        for (const auto &[name, value] : pairs)
            set_info_at_val(map, name, value);
    }
    ~Options() { rm_at_val(map, 0); }
};

// The process-wide settings each test may change go back to their start values.
class RuxLoader : public ::testing::Test {
  protected:
    // Runs before any test body because save_small_index needs the tokenizer kinds registered. A
    // failed assertion here keeps the body from running.
    void SetUp() override
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        ASSERT_EQ(register_qvix_kinds(), 1);   // the live builder's kinds, as programs register them
    }
    // Runs even after a fatal assertion in the body, so a failing test cannot hand its dynamic
    // flag or index root to the next one. The lock wait is not reset here: the test that changes
    // it puts it back itself.
    void TearDown() override
    {
        set_is_dynamic_vsvr_rux(0);
        set_index_root_rux("");
    }
    // Saves an index with one document per URL, all of the same date, and returns its prefix
    // without an extension. The number of URLs and of words is what tests later use to tell
    // indexes and word tables apart. It checks with EXPECT because a fatal assertion cannot be
    // used in a function that returns a value.
    std::string index(const std::string &name, const std::vector<std::string> &urls,
                      const std::vector<std::string> &words = {"w"})
    {
        const std::string p = dir.path() + "/" + name;
        EXPECT_TRUE(save_small_index(p, urls, std::vector<uint32_t>(urls.size(), 20200101), words));
        return p;
    }
    // Each test gets a new fixture object and with it a directory of its own, so short names such
    // as "a" or "main" do not collide between tests.
    ScratchDir dir;
};

// ------------------------------------------------------------------ options and setters

struct KindCase {
    // Becomes the end of the test's name through the lambda below, so it must be unique and hold
    // only letters, digits or underscores.
    const char *name;
    std::vector<std::pair<const char *, const char *>> options;
    int32_t kind;
    std::string prefix, main_prefix, aux_prefix;
    std::vector<std::string> multi;
    // Also decides the expected dynamic flag: a VSERVER row without hosts must have switched it
    // on.
    std::vector<std::string> hosts;
};

// Takes the fixture along for its TearDown: the dynamic row leaves the process-wide flag at 1, and
// the next row must start from 0.
class RuxLoaderKinds : public RuxLoader, public ::testing::WithParamInterface<KindCase> {};

TEST_P(RuxLoaderKinds, OptionsChooseTheKindAndItsPrefixes)
{
    const KindCase &c = GetParam();
    at_val *map = init_at_val();
    for (const auto &[name, value] : c.options)
        set_info_at_val(map, name, value);
    rux_loader *loader = make_rux_loader(map, nullptr);
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->kind, c.kind);
    EXPECT_EQ(str(loader->prefix), c.prefix);
    EXPECT_EQ(str(loader->main_prefix), c.main_prefix);
    EXPECT_EQ(str(loader->aux_prefix), c.aux_prefix);
    EXPECT_EQ(strings(loader->multi_prefixes), c.multi);
    EXPECT_EQ(loader->nb_multi_prefixes, static_cast<int32_t>(c.multi.size()));
    EXPECT_EQ(strings(loader->vserver_hosts), c.hosts);
    // For the row with both -dynamic_vsvr and -vsvr the host list is empty, so 1 is expected; the
    // row with alpha and beta expects 0. The flag is process-wide, not a field of the loader.
    EXPECT_EQ(get_is_dynamic_vsvr_rux(), c.kind == RUX_LOADER_VSERVER && c.hosts.empty() ? 1 : 0);
    // No row turns a part off, so the three flags are each 1 by default and add up to 3.
    EXPECT_EQ(loader->load_toc + loader->load_concordance + loader->load_wildcard_expander, 3);
    rm_rux_loader(loader, 0);
    rm_at_val(map, 0);
}

// Several rows give competing options to fix their precedence: -prefix beats all others given with
// it, -builder_prefix beats -multi_prefix, and -dynamic_vsvr beats a listed -vsvr. Lists start
// with their count, as in "3 x y z"; the two-prefix options have no count but a leading blank.
// After the kind come prefix, main prefix, auxiliary prefix, the multi prefixes and the hosts.
INSTANTIATE_TEST_SUITE_P(
    Options, RuxLoaderKinds,
    testing::Values(
        KindCase{"PrefixWinsOverEveryOtherKind",
                 {{"-vsvr", "1 h 1"}, {"-multi_prefix", "1 m"}, {"-builder_prefix", "b"}, {"-prefix", "p"}},
                 RUX_LOADER_SINGLE, "p", "", "", {}, {}},
        KindCase{"Builder", {{"-builder_prefix", "b"}, {"-multi_prefix", "1 m"}}, RUX_LOADER_BUILDER, "b", "", "", {}, {}},
        KindCase{"MainAux", {{"-main_aux_prefix", " main aux"}}, RUX_LOADER_MAIN_AUX, "", "main", "aux", {}, {}},
        KindCase{"MainBuilder", {{"-main_builder_prefix", " m b"}}, RUX_LOADER_MAIN_BUILDER, "", "m", "b", {}, {}},
        KindCase{"Multi", {{"-multi_prefix", "3 x y z"}}, RUX_LOADER_MULTI, "", "", "", {"x", "y", "z"}, {}},
        KindCase{"DynamicBeforeListedServers", {{"-vsvr", "1 h 1"}, {"-dynamic_vsvr", "-"}}, RUX_LOADER_VSERVER, "", "",
                 "", {}, {}},
        KindCase{"Servers", {{"-vsvr", "2 alpha 7001 beta 7002"}}, RUX_LOADER_VSERVER, "", "", "", {}, {"alpha", "beta"}},
        KindCase{"Nothing", {{"-mmap", "1"}}, RUX_LOADER_NOTHING, "", "", "", {}, {}}),
    [](const testing::TestParamInfo<KindCase> &info) { return info.param.name; });

TEST_F(RuxLoader, OtherOptionsFillLevelSpellerFlagsAndPorts)
{
    // The server list is a count followed by host and port pairs, so "2 alpha 7001 beta 7002" must
    // give two hosts and, at the same positions, two ports.
    Options o{{"-vsvr", "2 alpha 7001 beta 7002"}, {"-mmap", "1"}, {"-speller_config", "sp.cfg"}, {"-load_ccd", "0"}};
    rux_loader *loader = make_rux_loader(o.map, nullptr);
    EXPECT_EQ(get_mmap_level_rux_loader(loader), 1);
    EXPECT_EQ(str(loader->speller_config), "sp.cfg");
    EXPECT_EQ(loader->load_concordance, 0);
    EXPECT_EQ(loader->nb_vservers, 2);
    EXPECT_EQ(get_at_dl_tab(loader->vserver_ports, 0), 7001);
    EXPECT_EQ(get_at_dl_tab(loader->vserver_ports, 1), 7002);

    clear_rux_loader(loader);
    EXPECT_EQ(loader->kind, 0);
    EXPECT_EQ(loader->nb_vservers, 0);
    EXPECT_EQ(get_nb_strings_d_strings(loader->vserver_hosts), 0u);
    EXPECT_EQ(loader->mmap_level, 0);
    // Clearing goes back to the defaults, not to zero throughout: -load_ccd had set this to 0, and
    // it returns to 1.
    EXPECT_EQ(loader->load_concordance, 1);
    EXPECT_EQ(str(loader->speller_config), "");
    rm_rux_loader(loader, 0);
}

TEST_F(RuxLoader, MalformedSeveralWordValuesAreRefusedWithAnError)
{
    ErrorRecorder errors;
    rux_loader *loader = init_rux_loader();
    // Announces three prefixes and gives two.
    EXPECT_EQ(set_multi_prefix_rux_loader(loader, "3 a b"), 0);
    EXPECT_TRUE(errors.any_starts_with("fewer prefixes than announced"));
    // The count is right, but 70000 is above 65535, the highest port there is.
    EXPECT_EQ(set_vserver_rux_loader(loader, "1 host 70000"), 0);
    EXPECT_TRUE(errors.any_starts_with("wrong port for server host"));
    // Announces two servers, but the text ends after the first pair.
    EXPECT_EQ(set_vserver_rux_loader(loader, "2 host 1"), 0);
    EXPECT_EQ(set_main_aux_prefix_rux_loader(loader, " onlyone"), 0);
    // A refused list leaves no servers counted, so a later load cannot take a half-read list for a
    // valid one.
    EXPECT_EQ(loader->nb_vservers, 0);
    // This form takes one prefix and derives the second from it: "ix" gives "ix.aux".
    EXPECT_EQ(set_main_builder_prefix_rux_loader_2(loader, "ix"), 1);
    EXPECT_EQ(str(loader->aux_prefix), "ix.aux");
    rm_rux_loader(loader, 0);
}

TEST_F(RuxLoader, AlphOptionSharesTheTableOnlyWhenTheFileOpens)
{
    // Two words, so that a table with two ids can be recognised below as this index's own.
    const std::string p = index("a", {"u0"}, {"one", "two"});
    // A shared table that cannot be opened does not stop anything: the loader is still made,
    // without a table, and the load falls back to the index's own file.
    Options missing{{"-prefix", p.c_str()}, {"-alph", (dir.path() + "/absent.alph").c_str()}};
    rux_loader *loader = make_rux_loader(missing.map, nullptr);
    EXPECT_EQ(loader->alph, nullptr);
    EXPECT_EQ(loader->serialized_alph, 0);
    rux *own = load_from_loader_rux(loader, nullptr, nullptr);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own->alph, nullptr);   // its own P.alph
    EXPECT_EQ(own->alph->nb_ids, 2u);
    rm_rux(own, 0);
    rm_rux_loader(loader, 0);

    Options present{{"-prefix", p.c_str()}, {"-alph", (p + ".alph").c_str()}};
    loader = make_rux_loader(present.map, nullptr);
    ASSERT_NE(loader->alph, nullptr);
    rux *shared = load_from_loader_rux(loader, nullptr, nullptr);
    ASSERT_NE(shared, nullptr);
    // The same pointer, not just equal content: the index uses the table the loader already holds
    // instead of reading another copy.
    EXPECT_EQ(shared->alph, loader->alph);
    rm_rux(shared, 0);
    rm_rux_loader(loader, 0);
}

TEST_F(RuxLoader, SegmentConfigurationLinesAndTheirFormatError)
{
    const std::string conf = dir.path() + "/segments";
    // The blank line is skipped. The last line lacks the colon after its number: 2 is still taken
    // as the server and all that follows it, "x/ix/c", as the path. The error is recorded, yet the
    // call returns 1 and the segment counts.
    write_file(conf, "0:/ix/a\n\n1:/ix/b\n2x/ix/c\n");
    ErrorRecorder errors;
    rux_loader *loader = init_rux_loader();
    EXPECT_EQ(set_vserver_config_rux_loader(loader, conf.c_str()), 1);
    EXPECT_EQ(loader->nb_segments, 3);
    EXPECT_EQ(strings(loader->segment_paths), (std::vector<std::string>{"/ix/a", "/ix/b", "x/ix/c"}));
    EXPECT_EQ(get_at_dl_tab(loader->segment_servers, 1), 1);
    EXPECT_EQ(get_at_dl_tab(loader->segment_servers, 2), 2);
    EXPECT_EQ(errors.last(), "wrong format configuration for virtal server");

    // A file that cannot be opened leaves the earlier configuration in place, so the three
    // segments are still there.
    EXPECT_EQ(set_vserver_config_rux_loader(loader, (dir.path() + "/absent").c_str()), 0);
    EXPECT_EQ(loader->nb_segments, 3);
    rm_rux_loader(loader, 0);
}

// ------------------------------------------------------------------ kinds

TEST_F(RuxLoader, SetOfLocalIndexesGetsTheSummedStatistics)
{
    // Different sizes, two documents and three, so that the sum of 5 cannot be mistaken for either
    // member's own count.
    const std::string a = index("a", {"u0", "u1"}), b = index("b", {"v0", "v1", "v2"});
    rux_loader *loader = init_rux_loader();
    // Blanks separate the prefixes, so a prefix in this value cannot contain one.
    ASSERT_EQ(set_multi_prefix_rux_loader(loader, ("2 " + a + " " + b).c_str()), 1);
    rux *set = load_from_loader_rux(loader, nullptr, nullptr);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->kind, RUX_SET);
    ASSERT_EQ(set->nb_components, 2u);
    EXPECT_EQ(str(set->components[0]->prefix), a);
    EXPECT_EQ(str(set->components[1]->prefix), b);
    // The total is stored in the member's own document table: 2 + 3 = 5, although this member
    // holds only two documents.
    EXPECT_EQ(set->components[0]->docs->stat_nb_docs, 5);
    // Filled in because there is more than one member; the set of one in a later test leaves it
    // null.
    EXPECT_NE(set->components[1]->global_df, nullptr);
    // The loader is left loading the last member alone.
    EXPECT_EQ(loader->kind, RUX_LOADER_SINGLE);
    EXPECT_EQ(str(loader->prefix), b);
    rm_rux(set, 0);
    rm_rux_loader(loader, 0);
}

TEST_F(RuxLoader, SetWithAMemberThatCannotLoadIsNoIndex)
{
    const std::string a = index("a", {"u0"});
    rux_loader *loader = init_rux_loader();
    // The first member exists and the second does not. The whole load must fail rather than return
    // a set that silently lacks some of its documents, and the message must name the missing
    // member.
    ASSERT_EQ(set_multi_prefix_rux_loader(loader, ("2 " + a + " " + dir.path() + "/absent").c_str()), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_from_loader_rux(loader, nullptr, nullptr), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("can't load index " + dir.path() + "/absent of the set"),
              std::string::npos);
    rm_rux_loader(loader, 0);
}

TEST_F(RuxLoader, MainWithAuxiliaryLoadsTheAuxiliaryFirstAndSharesItsWordTable)
{
    // Three words here against one in the auxiliary index, so the number of ids tells which table
    // was kept.
    const std::string main = index("main", {"u0", "u1"}, {"m1", "m2", "m3"});
    const std::string aux = index("aux", {"v0"}, {"x1"});
    rux_loader *loader = init_rux_loader();
    ASSERT_EQ(set_main_aux_prefix_rux_loader(loader, (" " + main + " " + aux).c_str()), 1);
    rux *set = load_from_loader_rux(loader, nullptr, nullptr);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->nb_components, 2u);
    EXPECT_EQ(str(set->components[0]->prefix), main);
    EXPECT_EQ(str(set->components[1]->prefix), aux);
    // The auxiliary index's table, read first, serves both.
    EXPECT_EQ(set->components[0]->alph, set->components[1]->alph);
    // One id is the auxiliary's table; the main index's own would have three.
    EXPECT_EQ(set->components[0]->alph->nb_ids, 1u);
    EXPECT_EQ(set->components[0]->docs->stat_nb_docs, 3);
    // Unlike the load of a multi-prefix set, this one leaves the loader's kind as it was.
    EXPECT_EQ(loader->kind, RUX_LOADER_MAIN_AUX);
    rm_rux(set, 0);
    rm_rux_loader(loader, 0);
}

TEST_F(RuxLoader, MainWithBuilderAndOnlyTheMainPresentIsASetOfOneWithoutUpdate)
{
    // Nothing is saved under the derived ".aux" name. A missing second index is accepted here,
    // whereas a missing member of a multi-prefix set fails the load.
    const std::string main = index("main", {"u0"});
    rux_loader *loader = init_rux_loader();
    ASSERT_EQ(set_main_builder_prefix_rux_loader_2(loader, main.c_str()), 1);
    rux *set = load_from_loader_rux(loader, nullptr, nullptr);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->nb_components, 1u);
    EXPECT_EQ(str(set->components[0]->prefix), main);
    // With a single member there is nothing to add up, so the shared term counts are not made.
    EXPECT_EQ(set->components[0]->global_df, nullptr);
    EXPECT_EQ(str(loader->alph_path), main + ".salph");
    rm_rux(set, 0);

    // The main index is the one that cannot be missing: without it the result is null, not an
    // empty set.
    ASSERT_EQ(set_main_builder_prefix_rux_loader_2(loader, (dir.path() + "/absent").c_str()), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_from_loader_rux(loader, nullptr, nullptr), nullptr);
    testing::internal::GetCapturedStderr();
    rm_rux_loader(loader, 0);
}

TEST_F(RuxLoader, RemoteKinds)
{
    const std::string conf = dir.path() + "/segments";
    // Server 1 comes before server 0 on purpose: segments must keep the order of the file, while
    // components keep the order of the server list.
    write_file(conf, "1:/ix/a\n0:/ix/b\n");
    rux_loader *loader = init_rux_loader();
    ASSERT_EQ(set_vserver_rux_loader(loader, "2 alpha 7001 beta 7002"), 1);
    ASSERT_EQ(set_vserver_config_rux_loader(loader, conf.c_str()), 1);
    rux *set = load_from_loader_rux(loader, nullptr, nullptr);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->nb_components, 2u);
    EXPECT_EQ(set->components[1]->kind, RUX_REMOTE);
    EXPECT_EQ(str(set->components[1]->host), "beta");
    EXPECT_EQ(set->components[1]->port, 7002);
    EXPECT_EQ(set->nb_segments, 2u);
    EXPECT_EQ(strings(set->segment_paths), (std::vector<std::string>{"/ix/a", "/ix/b"}));
    // The first segment, /ix/a, points to component 1, which is beta. The number is a position in
    // the component table, not a port.
    EXPECT_EQ(get_at_dl_tab(set->segment_servers, 0), 1);
    rm_rux(set, 0);

    // A segment on a server that is not listed is no index.
    const std::string wrong = dir.path() + "/wrong";
    // With two servers the valid numbers are 0 and 1, so 2 is the first one out of range. The
    // setter still accepts the file; the number is checked against the servers when loading, and
    // one bad segment fails the whole load.
    write_file(wrong, "0:/ix/a\n2:/ix/c\n");
    ASSERT_EQ(set_vserver_config_rux_loader(loader, wrong.c_str()), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_from_loader_rux(loader, nullptr, nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "segment /ix/c names server 2 of 2\n");

    clear_rux_loader(loader);
    // Set by hand because clearing has just reset it. Without servers and with the dynamic flag
    // off, the load gives a bare remote record instead of a set.
    loader->kind = RUX_LOADER_VSERVER;
    rux *alone = load_from_loader_rux(loader, nullptr, nullptr);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->kind, RUX_REMOTE);
    rm_rux(alone, 0);

    // The same loader now gives an empty set, because the load looks at the process-wide flag as
    // well as at the kind.
    set_is_dynamic_vsvr_rux(1);
    rux *dynamic = load_from_loader_rux(loader, nullptr, nullptr);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(dynamic->kind, RUX_SET);
    EXPECT_EQ(dynamic->nb_components, 0u);
    // Marks a set whose descriptor has not been read; the dynamic tests below see 0 here once a
    // descriptor has been loaded.
    EXPECT_EQ(dynamic->skip_interval, QV_NONE);
    rm_rux(dynamic, 0);

    loader->kind = RUX_LOADER_NOTHING;
    EXPECT_EQ(load_from_loader_rux(loader, nullptr, nullptr), nullptr);
    rm_rux_loader(loader, 0);
}

// ------------------------------------------------------------------ request-named indexes

struct NameCase {
    // Ends the generated test name, so it must be unique and free of punctuation.
    const char *name;
    const char *request;
    const char *resolved;   // null: refused
};

// The fixture's TearDown clears the index root that each row sets, so it does not carry over into
// other tests.
class RuxLoaderNames : public RuxLoader, public ::testing::WithParamInterface<NameCase> {};

TEST_P(RuxLoaderNames, ResolveOnlyUnderTheIndexRoot)
{
    // The trailing slash is deliberate: the resolved names below must contain a single slash where
    // root and request meet.
    set_index_root_rux("/srv/ix/");
    // A refusal must leave the caller's string as it was, so the start value has to survive.
    // Callers therefore have to look at the result, not at the string.
    std::string out = "untouched";
    testing::internal::CaptureStderr();
    const int ok = resolve_request_prefix_rux(&out, GetParam().request);
    const std::string err = testing::internal::GetCapturedStderr();
    if (GetParam().resolved == nullptr) {
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(out, "untouched");
        EXPECT_FALSE(err.empty());
    } else {
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(out, GetParam().resolved);
    }
}

// Dots inside a longer name are harmless, as "a..b/..c" shows; only a component that is exactly
// ".." is refused, wherever it stands. The adjacent literals of the last row join into one
// over-long name.
INSTANTIATE_TEST_SUITE_P(
    Names, RuxLoaderNames,
    testing::Values(NameCase{"Relative", "news/today", "/srv/ix/news/today"},
                    NameCase{"DotsInsideAName", "a..b/..c", "/srv/ix/a..b/..c"},
                    NameCase{"Absolute", "/etc/passwd", nullptr}, NameCase{"Parent", "../other", nullptr},
                    NameCase{"ParentInside", "a/../../b", nullptr}, NameCase{"ParentLast", "a/..", nullptr},
                    NameCase{"Empty", "", nullptr},
                    NameCase{"OverLong", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                             nullptr}),
    [](const testing::TestParamInfo<NameCase> &info) { return info.param.name; });

// ------------------------------------------------------------------ dynamic remote set

class RuxLoaderDynamic : public RuxLoader {
  protected:
    // The base runs first to register the kinds. The dynamic flag must be set before the load, or
    // the loader, which has no servers, would return a single remote record instead of the empty
    // set. With the scratch directory as root, a request for "news" reads news.vid in it.
    void SetUp() override
    {
        RuxLoader::SetUp();
        set_is_dynamic_vsvr_rux(1);
        set_index_root_rux(dir.path().c_str());
        engine = init_rux_engine();
        rux_loader *loader = init_rux_loader();
        loader->kind = RUX_LOADER_VSERVER;
        shared = load_from_loader_rux(loader, nullptr, nullptr);
        // The loader is needed only to make the shared record, which outlives it.
        rm_rux_loader(loader, 0);
        ASSERT_NE(engine, nullptr);
        ASSERT_NE(shared, nullptr);
    }
    void TearDown() override
    {
        // The record every worker shares is never written by a request.
        EXPECT_EQ(shared->nb_components, 0u);
        EXPECT_EQ(shared->nb_segments, 0u);
        EXPECT_EQ(str(shared->prefix), "");
        // What the engine loaded goes while the engine that holds it still exists; the shared
        // record follows, and the base class resets the flag and the root last.
        rm_on_demand_rux(engine);
        rm_rux_engine(engine, 0);
        rm_rux(shared, 0);
        RuxLoader::TearDown();
    }
    rux_engine *engine = nullptr;
    // Handed to each on-demand load as the starting record. The set that comes back must be
    // another object, since this one has to stay empty.
    rux *shared = nullptr;
};

// Components are keyed by host and the second of the two port numbers. The h1 lines differ in the
// first number, 8001 and 8002, but share 9001, so three segments give two components.
TEST_F(RuxLoaderDynamic, SegmentsOnOneHostAndPortShareOneComponent)
{
    write_file(dir.path() + "/news.vid", "segment, h1, 8001 , 9001 , /ix/s0\n"
                                         "segment, h1, 8002 , 9001 , /ix/s1\n"
                                         "segment, h2, 8003 , 9002 , /ix/s2\n");
    rux *set = load_index_on_demand_rux(engine, shared, "news");
    ASSERT_NE(set, nullptr);
    EXPECT_NE(set, shared);
    // The name as requested, not the resolved path below the root.
    EXPECT_EQ(str(set->prefix), "news");
    ASSERT_EQ(set->nb_components, 2u);
    EXPECT_EQ(set->nb_segments, 3u);
    EXPECT_EQ(set->skip_interval, 0u);
    EXPECT_EQ(str(set->components[0]->host), "h1");
    EXPECT_EQ(set->components[0]->port, 9001);
    EXPECT_EQ(str(set->components[0]->prefix), "/ix/s1");   // the later segment of a server wins
    EXPECT_EQ(str(set->components[1]->host), "h2");
    EXPECT_EQ(set->components[0]->nb_components, 2u);    // the table's capacity
    EXPECT_EQ(strings(set->segment_paths), (std::vector<std::string>{"/ix/s0", "/ix/s1", "/ix/s2"}));
    // The third segment belongs to h2, which is component 1 because the first two segments share
    // component 0.
    EXPECT_EQ(get_at_dl_tab(set->segment_servers, 2), 1);
    EXPECT_EQ(engine->on_demand, 1);

    // Read once per request: until unloaded the engine answers with the same set.
    write_file(dir.path() + "/news.vid", "segment, h9, 1 , 2 , /ix/z\n");
    // The file now names h9, but the engine still holds its set and must return the same pointer
    // without reading again.
    EXPECT_EQ(load_index_on_demand_rux(engine, shared, "news"), set);
    // Ends the hold on the loaded set, so the next request for the same name reads the rewritten
    // file and finds h9.
    unload_dynamic_vsvr_rux(engine, shared);
    EXPECT_EQ(engine->on_demand, 0);
    rux *again = load_index_on_demand_rux(engine, shared, "news");
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->nb_components, 1u);
    EXPECT_EQ(str(again->components[0]->host), "h9");
    release_on_demand_rux(engine);
    EXPECT_EQ(engine->demand_index, nullptr);
}

TEST_F(RuxLoaderDynamic, DescriptorsWithoutSegmentsAreReported)
{
    struct Case {
        std::string text;
        const char *message;
    };
    // An empty file has a message of its own; the others all count as having no segments. Those
    // are a line of another form, a port that is not a number, a port above 65535 and a host name
    // of 300 characters.
    const std::vector<Case> cases = {
        {"", "Can't load the index file 'v.vid' : Read 0 bytes.\n"},
        {"nothing here\n", "Can't load the index file 'v.vid' : Contains no segments.\n"},
        {"segment, h, x , 1 , /p\n", "Can't load the index file 'v.vid' : Contains no segments.\n"},
        {"segment, h, 1 , 70000 , /p\n", "Can't load the index file 'v.vid' : Contains no segments.\n"},
        {"segment, " + std::string(300, 'h') + ", 1 , 2 , /p\n",
         "Can't load the index file 'v.vid' : Contains no segments.\n"},
    };
    for (const Case &c : cases) {
        // Cut to 40 characters so that the long host name does not flood the trace.
        SCOPED_TRACE(c.text.substr(0, 40));
        write_file(dir.path() + "/v.vid", c.text);
        testing::internal::CaptureStderr();
        rux *set = load_index_on_demand_rux(engine, shared, "v");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        // A bad descriptor gives an empty set, not null; null is kept for names that are refused
        // or cannot be loaded.
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->nb_components, 0u);
        EXPECT_EQ(set->nb_segments, 0u);
        // All cases use the name "v". Without this release the engine would answer the next one
        // with the set it still holds and never read the new text.
        release_on_demand_rux(engine);
    }
}

TEST_F(RuxLoaderDynamic, OverLongPathLeavesItsSegmentOutAndNamesOutsideTheRootAreRefused)
{
    // The two lines differ in port, so they would be two components if both were kept. Only the
    // line with the 1100-character path is dropped; the rest of the file is still read.
    write_file(dir.path() + "/v.vid", "segment, h, 1 , 2 , /" + std::string(1100, 'p') +
                                          "\nsegment, h, 1 , 3 , /short\n");
    rux *set = load_index_on_demand_rux(engine, shared, "v");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->nb_segments, 1u);
    EXPECT_EQ(str(set->components[0]->prefix), "/short");
    release_on_demand_rux(engine);

    // A pipe in the descriptor's place is not waited on.
    ASSERT_EQ(mkfifo((dir.path() + "/pipe.vid").c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    rux *none = load_index_on_demand_rux(engine, shared, "pipe");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't load the index file 'pipe.vid' : Not a regular file.\n");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->nb_components, 0u);
    release_on_demand_rux(engine);

    // The file really exists one level above the root, so the null below comes from refusing the
    // name and not from a missing file.
    write_file(dir.path() + "/../outside.vid", "segment, h, 1 , 2 , /x\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_index_on_demand_rux(engine, shared, "../outside"), nullptr);
    // An absolute path is refused even when it leads to a descriptor inside the root.
    EXPECT_EQ(load_index_on_demand_rux(engine, shared, (dir.path() + "/v").c_str()), nullptr);
    testing::internal::GetCapturedStderr();
    // Removed by hand because it lies outside the scratch directory.
    std::remove((dir.path() + "/../outside.vid").c_str());
}

// ------------------------------------------------------------------ builder-server road

TEST_F(RuxLoader, BuilderServerLockIsWaitedForOnlySoLong)
{
    set_index_root_rux(dir.path().c_str());
    // A short wait, so that the blocked load gives up quickly.
    set_builder_lock_wait_rux(20);
    // Only this file is put there and no index files, so once the lock is free the second load
    // still finds nothing to load.
    write_file(dir.path() + "/live.bdr", "");
    d_string *lock_name = init_d_string(256);
    ASSERT_EQ(get_rux_lock_filename(lock_name, (dir.path() + "/live").c_str()), 1);
    const std::string name = get_buff_d_string(lock_name);
    free_d_string(lock_name);
    EXPECT_EQ(name, dir.path() + "/live.lock");
    // A builder server rewriting the files holds the write lock.
    file_rwlock *writer = write_lock_rux_builder_server_lock(name.c_str(), -1);
    ASSERT_NE(writer, nullptr);
    rux_engine *engine = init_rux_engine();
    testing::internal::CaptureStderr();
    // The writer's lock holds against a second holder in the same process too, which lets this one
    // thread play both the server and the reader.
    EXPECT_EQ(load_index_on_demand_rux(engine, nullptr, "live"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't take the builder-server lock of live\n");
    unlock_write_lock_rux_builder_server_lock(writer);

    // Nothing loadable: the read lock is let go again, so a builder server can write.
    {
        qv_test::ErrorRecorder errors;   // the missing image is raised to the worker's handler
        EXPECT_EQ(load_index_on_demand_rux(engine, nullptr, "live"), nullptr);
        // Named through the index's directory as opened below the root.
        const std::string tail = "/live.sidx: cannot open file\n";
        // The sizes are unsigned: with a message shorter than the tail, the subtraction below
        // would wrap around.
        ASSERT_GE(errors.last().size(), tail.size());
        EXPECT_EQ(errors.last().substr(errors.last().size() - tail.size()), tail);
    }
    EXPECT_EQ(engine->demand_index, nullptr);
    // With a wait of 0 the lock is taken at once or not at all, so a read lock left behind by the
    // failed load would show as null.
    writer = write_lock_rux_builder_server_lock(name.c_str(), 0);
    EXPECT_NE(writer, nullptr);
    unlock_write_lock_rux_builder_server_lock(writer);
    // Put back here because the fixture does not do it; later tests would otherwise run with the
    // short wait.
    set_builder_lock_wait_rux(30000);
    rm_on_demand_rux(engine);
    rm_rux_engine(engine, 0);
}

TEST_F(RuxLoader, ReadersShareTheLockAndExcludeAWriter)
{
    const std::string name = dir.path() + "/x.lock";
    file_rwlock *a = read_lock_rux_builder_server_lock(name.c_str(), 0);
    file_rwlock *b = read_lock_rux_builder_server_lock(name.c_str(), 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Two readers hold the lock together, and a writer that does not wait is turned away at once.
    EXPECT_EQ(write_lock_rux_builder_server_lock(name.c_str(), 0), nullptr);
    unlock_read_lock_rux_builder_server_lock(a);
    EXPECT_EQ(write_lock_rux_builder_server_lock(name.c_str(), 0), nullptr);   // b still reads
    unlock_read_lock_rux_builder_server_lock(b);
    // Only after the last reader has let go does the same call succeed.
    file_rwlock *w = write_lock_rux_builder_server_lock(name.c_str(), 0);
    EXPECT_NE(w, nullptr);
    // The lock file is readable and writable by its owner alone.
    EXPECT_EQ(qv_test::permission_bits(name), 0600);
    unlock_write_lock_rux_builder_server_lock(w);
}

}  // namespace

// ------------------------------------------------------------------ memory refused

TEST_F(RuxLoader, RefusedAllocationsGiveNullAndLeakNothing)
{
    // The second function undoes what the first one made, so a round that succeeds leaves nothing
    // behind.
    qv_test::run_fault_loop([] { return init_rux_loader(); }, [](rux_loader *l) { rm_rux_loader(l, 0); });

    const std::string conf = dir.path() + "/segments";
    write_file(conf, "1:/ix/a\n0:/ix/b\n");
    // Filled before the loop, so that refused allocations hit only the load. The same loader
    // serves every round, so a failed load must leave it fit for the next.
    rux_loader *loader = init_rux_loader();
    ASSERT_EQ(set_vserver_rux_loader(loader, "2 alpha 7001 beta 7002"), 1);
    ASSERT_EQ(set_vserver_config_rux_loader(loader, conf.c_str()), 1);
    qv_test::run_fault_loop([&] { return load_from_loader_rux(loader, nullptr, nullptr); },
                            [](rux *index) { rm_rux(index, 0); });
    rm_rux_loader(loader, 0);

    set_is_dynamic_vsvr_rux(1);
    set_index_root_rux(dir.path().c_str());
    write_file(dir.path() + "/news.vid", "segment, h1, 8001 , 9001 , /ix/s0\nsegment, h2, 8002 , 9002 , /ix/s1\n");
    // A plain new record stands in for the shared set: the on-demand load builds its own set and
    // needs no components here.
    rux *shared = init_rux();
    rux_engine *engine = init_rux_engine();
    // The engine holds the loaded set, so a round is undone through the engine and the returned
    // pointer is ignored. Without that release the next round would get the held set back and
    // allocate nothing.
    qv_test::run_fault_loop([&] { return load_index_on_demand_rux(engine, shared, "news"); },
                            [&](rux *) { release_on_demand_rux(engine); });
    rm_on_demand_rux(engine);
    rm_rux_engine(engine, 0);
    rm_rux(shared, 0);
}
