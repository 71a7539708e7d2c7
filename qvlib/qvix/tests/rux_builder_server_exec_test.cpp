// Builder-server commands run against index prefixes under a scratch index root: the files
// each command leaves, what a query over the published index (main and auxiliary, loaded as
// the query server loads it) finds, the full marks, the refused prefixes, and a process
// killed at every step of adding and merging.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/build/qvix_kinds.h"
#include "qvix/build/rux_build.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_state.h"
#include "qvix/build/rux_builder_server_command.h"
#include "qvix/bserver/rux_builder_server_exec.h"
#include "qvix/maint/rux_check.h"
#include "qvix/serve/rux_client_query_result.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/index/rux_loader.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/index/rux_router.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvthread/file_rwlock.h"
#include "qvtest/qv_test_support.h"
#include "rux_builder_fixture.h"

namespace {

using namespace builder_test;

bool exists(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Every name in the directory with its size and modification time, to see that nothing changed.
std::set<std::string> listing(const std::string &directory)
{
    std::set<std::string> names;
    DIR *dir = opendir(directory.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent *entry = readdir(dir)) {
        struct stat st {};
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && stat((directory + "/" + name).c_str(), &st) == 0)
            names.insert(name + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                         std::to_string(st.st_mtim.tv_nsec));
    }
    closedir(dir);
    return names;
}

Doc doc(const std::string &url, const std::string &body)
{
    return xml_doc(url, "Title", body, "en");
}

std::string search_line(const std::string &word, const std::string &extra = "")
{
    return "FSEARCH " + extra + "FROM=0 TO=99 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"body\" QUERY=\"" +
           word + "\" ENDTYPE ENDRQ";
}

struct Server {
    qv_test::ScratchDir dir;
    Builder shared;
    rux_engine *engine = nullptr;
    rux_builder_server_command *command = nullptr;

    Server()
    {
        init_file_rwlock();
        EXPECT_EQ(register_qvltk_kinds(), 1);
        set_silent_pcatch();
        EXPECT_EQ(set_index_root_rux_builder_server(dir.path().c_str()), 1);
        clear_full_marks_rux_builder_server();
        shared = make_builder(dir.at("unused"), 0, 2, 1, 0);
        engine = init_rux_engine();
        command = init_rux_builder_server_command();
    }
    ~Server()
    {
        free_rux_builder_server_command(command);
        rm_rux_engine(engine, 0);
        set_crash_hook_rux_builder_server(nullptr);
        unset_pcatch();
    }

    std::string at(const std::string &prefix) const { return dir.at(prefix); }

    int run(int32_t kind, const std::string &prefix, const std::vector<Doc> &docs = {}, const std::string &query = "")
    {
        clear_rux_builder_server_command(command);
        set_command_rux_builder_server_command(command, kind);
        set_index_prefix_rux_builder_server_command(command, prefix.c_str());
        for (const Doc &d : docs) {
            d_strings_add_str(command->urls, d.url.c_str());
            d_strings_add_str(command->types, d.type.c_str());
            d_strings_add_str(command->contents, d.content.c_str());
        }
        command->nb_docs = static_cast<uint32_t>(docs.size());
        strcpy_d_string(command->query, query.c_str());
        return do_rux_builder_server_command(command, shared.get(), engine);
    }
    int add(const std::string &prefix, const std::vector<Doc> &docs) { return run(RUX_BSC_ADD_DOCS, prefix, docs); }
    int del(const std::string &prefix, const std::vector<std::string> &urls)
    {
        std::vector<Doc> docs;
        for (const std::string &u : urls)
            docs.push_back({u, "", ""});
        return run(RUX_BSC_DEL_DOCS, prefix, docs);
    }
};

// Made once for the whole program: building the request grammar is costly.
rux_protocol_o *shared_protocol()
{
    static rux_protocol_o *protocol = get_protocol_o_rux_protocol();
    return protocol;
}

// The index of prefix as the query server loads it on demand: the main index mapped, the
// auxiliary build beside it. Null when there is nothing to load.
struct Published {
    rux_loader *loader = init_rux_loader();
    plmr *records = init_plmr(100);
    plmr *tables = init_plmr(100);
    rux *index = nullptr;
    explicit Published(const std::string &path)
    {
        EXPECT_EQ(register_qvix_kinds(), 1);   // a live builder's kinds, as the query program registers them
        set_main_builder_prefix_rux_loader_2(loader, path.c_str());
        set_mmap_level_rux_loader(loader, 2);
        index = load_from_loader_rux(loader, records, tables);
    }
    ~Published()
    {
        rm_rux(index, 0);
        rm_rux_loader(loader, 0);
        free_plmr(records);
        free_plmr(tables);
    }
    // The URLs a search for word returns.
    std::set<std::string> find(const std::string &word, rux_engine *engine) const
    {
        std::set<std::string> urls;
        if (index == nullptr)
            return urls;
        rux_protocol_o *protocol = shared_protocol();
        rux_client_query_result *result = init_rux_client_query_result();
        rux_router *router = get_router_rux(index);
        d_string *url = init_d_string(64);
        const int n = in_memory_query_or_raw_query_rux_client_query(result, nullptr, search_line(word).c_str(), protocol,
                                                                    router, nullptr, index, engine, 1);
        for (int i = 0; i < n; i++)
            if (get_info_field_value_rux_client_query_result(result, i, "url", url) == 1)
                urls.insert(get_buff_d_string(url));
        free_d_string(url);
        rm_rux_router(router, 0);
        rm_rux_client_query_result(result, 0);
        return urls;
    }
};

std::set<std::string> found(const Server &s, const std::string &prefix, const std::string &word)
{
    Published p(s.at(prefix));
    return p.find(word, s.engine);
}

// What the structural check of the main index reports ("" when sound).
std::string check_report(const std::string &path)
{
    Loader loader(path);
    rux *index = loader.load();
    if (index == nullptr)
        return "<does not load>";
    FILE *out = tmpfile();
    check_without_context_to_rux(out, index);
    rm_rux(index, 0);
    std::string text;
    rewind(out);
    for (int c; (c = fgetc(out)) != EOF;)
        text += static_cast<char>(c);
    fclose(out);
    return text;
}

using Urls = std::set<std::string>;

}  // namespace

namespace {

std::string watched_prefix;
std::set<std::string> seen_before_merge;

// Which work and auxiliary files exist when the merged index is about to be switched in.
void note_files_before_merge(const char *point)
{
    if (std::string(point) != "union:committed")
        return;
    for (const char *ext : {".work.bdr", ".work.0.cnk", ".work.alph", ".aux.bdr", ".aux.0.cnk", ".aux.alph"})
        if (exists(watched_prefix + ext))
            seen_before_merge.insert(ext);
}

}  // namespace

TEST(RuxBuilderServerExec, FirstAddMakesTheMainIndexAndLeavesNoWorkFiles)
{
    Server s;
    watched_prefix = s.at("ix/a");
    seen_before_merge.clear();
    set_crash_hook_rux_builder_server(note_files_before_merge);
    ASSERT_EQ(s.add("ix/a", {doc("u1", "cats and dogs"), doc("u2", "only dogs")}), 1);
    set_crash_hook_rux_builder_server(nullptr);
    // The documents went through the work build and the auxiliary index first.
    EXPECT_EQ(seen_before_merge.size(), 6u);
    const std::string p = s.at("ix/a");
    for (const char *ext : {".idx", ".alph", ".toc", ".sidx", ".salph", ".tkzo"})
        EXPECT_TRUE(exists(p + ext)) << ext;
    for (const char *ext : {".work.bdr", ".work.0.cnk", ".work.alph", ".aux.bdr", ".aux.0.cnk", ".aux.alph",
                            ".union.idx", ".next.bdr", ".aux2.bdr", ".lockdir", ".union.commit"})
        EXPECT_FALSE(exists(p + ext)) << ext;
    EXPECT_EQ(check_report(p), "");
    EXPECT_EQ(found(s, "ix/a", "cats"), Urls({"u1"}));
    EXPECT_EQ(found(s, "ix/a", "dogs"), Urls({"u1", "u2"}));
}

TEST(RuxBuilderServerExec, LaterAddsArePublishedAsTheAuxiliaryIndex)
{
    Server s;
    ASSERT_EQ(s.add("a", {doc("u1", "cats")}), 1);
    ASSERT_EQ(s.add("a", {doc("u2", "cats zebras")}), 1);
    ASSERT_EQ(s.add("a", {doc("u3", "zebras")}), 1);
    EXPECT_TRUE(exists(s.at("a.aux.bdr")));
    EXPECT_TRUE(exists(s.at("a.work.bdr")));
    EXPECT_EQ(found(s, "a", "cats"), Urls({"u1", "u2"}));
    EXPECT_EQ(found(s, "a", "zebras"), Urls({"u2", "u3"}));
}

// The auxiliary build numbers its words after those of the main index's word-table image:
// with the image damaged, neither index can name its terms, and nothing of it is served.
TEST(RuxBuilderServerExec, WithoutItsWordTableImageNeitherIndexIsServed)
{
    Server s;
    ASSERT_EQ(s.add("a", {doc("u1", "cats")}), 1);
    ASSERT_EQ(s.add("a", {doc("u2", "cats zebras")}), 1);
    ASSERT_TRUE(exists(s.at("a.aux.bdr")));
    {
        FILE *image = fopen(s.at("a.salph").c_str(), "wb");
        ASSERT_NE(image, nullptr);
        fputs("not an image", image);
        fclose(image);
    }
    testing::internal::CaptureStderr();
    Published p(s.at("a"));
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.index, nullptr);
    EXPECT_NE(reported.find("without its word table image " + s.at("a.salph")), std::string::npos) << reported;
    EXPECT_NE(reported.find("its word table"), std::string::npos) << reported;
}

namespace {

std::string contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool same_inode(const std::string &a, const std::string &b)
{
    struct stat first {}, second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_ino == second.st_ino &&
           first.st_dev == second.st_dev;
}

int64_t file_size(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

}  // namespace

// The auxiliary index shares the work build's files instead of copying them, and what a query
// server has open is never written in place: the chunk file only grows past the records the
// published state names, every other file is replaced by a new one.
TEST(RuxBuilderServerExec, PublishedFilesAreSharedAndNeverRewrittenInPlace)
{
    Server s;
    ASSERT_EQ(s.add("a", {doc("u1", "cats")}), 1);
    ASSERT_EQ(s.add("a", {doc("u2", "cats zebras")}), 1);
    const std::string p = s.at("a");
    for (const char *ext : {".bdr", ".alph", ".0.cnk"})
        EXPECT_TRUE(same_inode(p + ".work" + ext, p + ".aux" + ext)) << ext;
    // What a reader holds open: the published files under names of our own.
    const std::vector<std::string> exts = {".bdr", ".alph", ".0.cnk", ".ccd", ".ctx"};
    std::vector<std::string> held(exts.size()), before(exts.size());
    for (size_t i = 0; i < exts.size(); i++) {
        held[i] = s.at("held" + exts[i]);
        if (exists(p + ".aux" + exts[i])) {
            ASSERT_EQ(link((p + ".aux" + exts[i]).c_str(), held[i].c_str()), 0);
            before[i] = contents(held[i]);
        }
    }
    ASSERT_EQ(s.add("a", {doc("u3", "zebras lions")}), 1);
    ASSERT_EQ(s.del("a", {"u1"}), 1);
    ASSERT_EQ(s.add("a", {doc("u4", "lions")}), 1);
    for (size_t i = 0; i < exts.size(); i++) {
        if (before[i].empty())
            continue;
        const std::string now = contents(held[i]);
        if (exts[i] != ".0.cnk")
            EXPECT_EQ(now, before[i]) << exts[i];
        else
            EXPECT_EQ(now.substr(0, before[i].size()), before[i]) << exts[i];
    }
    EXPECT_EQ(found(s, "a", "cats"), Urls({"u2"}));
    EXPECT_EQ(found(s, "a", "zebras"), Urls({"u2", "u3"}));
    EXPECT_EQ(found(s, "a", "lions"), Urls({"u3", "u4"}));
    for (const char *ext : {".next.bdr", ".next.0.cnk", ".aux2.bdr", ".aux2.0.cnk", ".next.commit", ".aux2.commit"})
        EXPECT_FALSE(exists(p + ext)) << ext;
}

// A build killed before its commit leaves bytes past the committed records of the chunk file
// (shared with the published index): readers pass over them, the next add cuts them off and
// goes on, and a merge ignores them.
TEST(RuxBuilderServerExec, TailOfAnUncommittedBuildIsCutOff)
{
    for (const int next : {0, 1, 2}) {
        const bool merge_next = next == 1;
        SCOPED_TRACE(next == 0 ? "added to next" : next == 1 ? "merged next" : "published again next");
        Server s;
        ASSERT_EQ(s.add("a", {doc("u1", "cats")}), 1);
        ASSERT_EQ(s.add("a", {doc("u2", "cats zebras")}), 1);
        const std::string p = s.at("a");
        rux_builder *state = load_rux_builder((p + ".work.bdr").c_str());
        ASSERT_NE(state, nullptr);
        const int64_t chunk_length = static_cast<uint32_t>(state->chunk_file_size);
        rm_rux_builder(state, 0);
        ASSERT_EQ(file_size(p + ".work.0.cnk"), chunk_length);
        std::ofstream(p + ".work.0.cnk", std::ios::binary | std::ios::app) << std::string(37, '\x7f');
        if (next == 2) {
            // A deletion of nothing publishes the work build again, tail and all.
            ASSERT_EQ(s.del("a", {"none"}), 1);
            EXPECT_EQ(found(s, "a", "cats"), Urls({"u1", "u2"}));
            ASSERT_EQ(s.add("a", {doc("u3", "zebras")}), 1);
        } else if (merge_next) {
            ASSERT_EQ(s.run(RUX_BSC_UNION, "a"), 1);
            EXPECT_EQ(check_report(p), "");
        } else {
            ASSERT_EQ(s.add("a", {doc("u3", "zebras")}), 1);
            state = load_rux_builder((p + ".work.bdr").c_str());
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(file_size(p + ".work.0.cnk"), static_cast<uint32_t>(state->chunk_file_size));
            rm_rux_builder(state, 0);
        }
        EXPECT_EQ(found(s, "a", "cats"), Urls({"u1", "u2"}));
        EXPECT_EQ(found(s, "a", "zebras"), merge_next ? Urls({"u2"}) : Urls({"u2", "u3"}));
        ASSERT_EQ(s.run(RUX_BSC_UNION, "a"), 1);
        EXPECT_EQ(found(s, "a", "zebras"), merge_next ? Urls({"u2"}) : Urls({"u2", "u3"}));
        EXPECT_EQ(check_report(p), "");
    }
}

// A chunk file shorter than its state records is damage: the add is refused, nothing is lost.
TEST(RuxBuilderServerExec, ChunkFileShorterThanItsStateIsRefused)
{
    Server s;
    ASSERT_EQ(s.add("a", {doc("u1", "cats")}), 1);
    ASSERT_EQ(s.add("a", {doc("u2", "cats zebras")}), 1);
    const std::string p = s.at("a");
    ASSERT_EQ(truncate((p + ".work.0.cnk").c_str(), 0), 0);
    EXPECT_EQ(s.add("a", {doc("u3", "zebras")}), 0);
    EXPECT_FALSE(exists(p + ".next.bdr"));
    EXPECT_EQ(found(s, "a", "cats"), Urls({"u1"}));   // u2's postings were in the cut chunk
}

TEST(RuxBuilderServerExec, RefusedPrefixesTouchNothing)
{
    Server s;
    const std::set<std::string> before = listing(s.dir.path());
    for (const char *prefix : {"../escape", "/tmp/abs", "a//b", "a/./b", "a/../../b"}) {
        EXPECT_EQ(s.add(prefix, {doc("u", "x")}), 0) << prefix;
        EXPECT_EQ(s.run(RUX_BSC_DEL_INDEX, prefix), 0) << prefix;
    }
    EXPECT_EQ(listing(s.dir.path()), before);
    EXPECT_FALSE(exists(s.dir.path() + "/../escape.idx"));
    // No index named: a merge of nothing; an addition has nowhere to go.
    EXPECT_EQ(s.run(RUX_BSC_UNION, ""), 1);
    EXPECT_EQ(s.add("", {doc("u", "x")}), 0);
    EXPECT_EQ(s.run(RUX_BSC_STOP, ""), -1);
    EXPECT_EQ(s.run(RUX_BSC_NONE, "a"), 0);
}

// A link inside the root is never followed: not as a directory on the way to the index, not
// as one of the index's own names. Nothing outside is written or removed, and the index
// reached without links goes on being served.
TEST(RuxBuilderServerExec, LinksInsideTheRootAreNotFollowed)
{
    Server s;
    qv_test::ScratchDir outside;
    const std::string victim = outside.write("a.idx", "precious");
    ASSERT_EQ(symlink(outside.path().c_str(), s.at("out").c_str()), 0);
    ASSERT_EQ(s.add("ix/a", {doc("u1", "alpha")}), 1);
    ASSERT_EQ(symlink(victim.c_str(), s.at("ix/b.work.bdr").c_str()), 0);
    const std::set<std::string> before = listing(outside.path());
    for (const char *prefix : {"out/a", "out/new/a", "ix/b"}) {
        SCOPED_TRACE(prefix);
        EXPECT_EQ(s.add(prefix, {doc("u2", "beta")}), 0);
        EXPECT_EQ(s.run(RUX_BSC_DEL_INDEX, prefix), 0);
        EXPECT_EQ(s.run(RUX_BSC_UNION, prefix), 0);
        EXPECT_EQ(s.del(prefix, {"u2"}), 0);
    }
    EXPECT_EQ(listing(outside.path()), before);
    EXPECT_EQ(contents(victim), "precious");
    EXPECT_EQ(found(s, "ix/a", "alpha"), Urls({"u1"}));
    ASSERT_EQ(s.add("ix/a", {doc("u3", "alpha")}), 1);
    EXPECT_EQ(found(s, "ix/a", "alpha"), Urls({"u1", "u3"}));
}

TEST(RuxBuilderServerExec, FullByFieldDocumentCountBuildsNothing)
{
    Server s;
    s.shared->max_index_size_docs = 10;
    ASSERT_EQ(s.add("a", {doc("u0", "first")}), 1);
    std::vector<Doc> six;
    for (int i = 1; i <= 6; i++)
        six.push_back(doc("u" + std::to_string(i), "many"));
    ASSERT_EQ(s.add("a", six), 1);   // 12 field documents now wait in the work build
    const std::set<std::string> before = listing(s.dir.path());
    EXPECT_EQ(s.add("a", {doc("u7", "refused")}), 2);
    EXPECT_EQ(listing(s.dir.path()), before);
    EXPECT_EQ(found(s, "a", "refused"), Urls());
}

TEST(RuxBuilderServerExec, ByteCountFullMarkHoldsUntilAMergeAndUpdatesStillAdd)
{
    Server s;
    s.shared->max_index_size_bytes = 1;
    ASSERT_EQ(s.add("a", {doc("u1", "first")}), 1);   // measured before the first merge: empty
    EXPECT_EQ(is_marked_full_rux_builder_server(s.at("a").c_str()), 1);   // the merge measured again
    EXPECT_EQ(s.add("a", {doc("u2", "second")}), 2);
    EXPECT_EQ(s.add("a", {doc("u3", "third")}), 2);
    EXPECT_EQ(s.run(RUX_BSC_UPDATE_DOCS, "a", {doc("u4", "updated")}), 1);
    EXPECT_EQ(found(s, "a", "updated"), Urls({"u4"}));
    EXPECT_EQ(found(s, "a", "second"), Urls());
    // A merge measures again: with room made, additions go in again.
    s.shared->max_index_size_bytes = 1 << 30;
    ASSERT_EQ(s.run(RUX_BSC_UNION, "a"), 1);
    EXPECT_EQ(is_marked_full_rux_builder_server(s.at("a").c_str()), 0);
    EXPECT_EQ(s.add("a", {doc("u5", "fifth")}), 1);
    EXPECT_EQ(found(s, "a", "fifth"), Urls({"u5"}));
}

TEST(RuxBuilderServerExec, NothingToDoChangesNoFile)
{
    Server s;
    ASSERT_EQ(s.add("a", {doc("u1", "cats")}), 1);
    const std::set<std::string> before = listing(s.dir.path());
    EXPECT_EQ(s.run(RUX_BSC_UNION, "a"), 1);
    EXPECT_EQ(listing(s.dir.path()), before);
    EXPECT_EQ(s.run(RUX_BSC_DEL_DOCS_BY_QUERY, "a", {}, search_line("absent")), 1);
    EXPECT_EQ(listing(s.dir.path()), before);
    // An index with no files at all: merging it, querying it or deleting it is an error,
    // deleting documents from it has nothing to do; none leaves a file or a directory.
    EXPECT_EQ(s.run(RUX_BSC_DEL_DOCS_BY_QUERY, "none", {}, search_line("cats")), 0);
    for (const char *prefix : {"none", "nodir/none"}) {
        SCOPED_TRACE(prefix);
        EXPECT_EQ(s.run(RUX_BSC_UNION, prefix), 0);
        EXPECT_EQ(s.run(RUX_BSC_DEL_INDEX, prefix), 0);
        EXPECT_EQ(s.run(RUX_BSC_DEL_DOCS_BY_QUERY, prefix, {}, search_line("cats")), 0);
        EXPECT_EQ(s.del(prefix, {"u1"}), 1);
    }
    EXPECT_EQ(listing(s.dir.path()), before);
}

TEST(RuxBuilderServerExec, DeletionsInTheWorkBuildWaitForTheMergeWithoutAPatch)
{
    Server s;
    // A work build with no main index yet, as a server killed before its first merge leaves it.
    {
        Builder b = make_builder(s.at("w.work"), 0, 2, 1, 1);
        set_command(b.get(), {doc("u1", "cats"), doc("u2", "cats dogs")});
        ASSERT_EQ(build_rux(b.get(), nullptr), nullptr);
        ASSERT_EQ(save_rux_builder(b.get(), s.at("w.work.bdr").c_str()), 0);
    }
    ASSERT_EQ(s.del("w", {"u1"}), 1);
    EXPECT_FALSE(exists(s.at("w.pch")));
    EXPECT_FALSE(exists(s.at("w.sidx")));
    ASSERT_EQ(s.run(RUX_BSC_UNION, "w"), 1);
    EXPECT_EQ(found(s, "w", "cats"), Urls({"u2"}));
    EXPECT_EQ(check_report(s.at("w")), "");
}

TEST(RuxBuilderServerExec, DeletedDocumentsAreHiddenBeforeAndAfterAMerge)
{
    Server s;
    ASSERT_EQ(s.add("a", {doc("u1", "cats"), doc("u2", "cats")}), 1);
    ASSERT_EQ(s.add("a", {doc("u3", "cats"), doc("u4", "cats")}), 1);
    ASSERT_EQ(s.del("a", {"u1", "u3"}), 1);
    // The main index's document is hidden by the patch at once; the work build keeps a mark
    // that the merge applies.
    EXPECT_TRUE(exists(s.at("a.pch")));
    EXPECT_EQ(found(s, "a", "cats"), Urls({"u2", "u3", "u4"}));
    ASSERT_EQ(s.run(RUX_BSC_UNION, "a"), 1);
    EXPECT_FALSE(exists(s.at("a.pch")));
    EXPECT_FALSE(exists(s.at("a.aux.bdr")));
    EXPECT_EQ(found(s, "a", "cats"), Urls({"u2", "u4"}));
    ASSERT_EQ(s.del("a", {"u2"}), 1);
    EXPECT_EQ(found(s, "a", "cats"), Urls({"u4"}));
    EXPECT_EQ(check_report(s.at("a")), "");
}

TEST(RuxBuilderServerExec, DocumentsOfSeveralAddsAndAMergeAreAllFound)
{
    Server s;
    std::vector<std::string> all;
    for (int batch = 0; batch < 3; batch++) {
        std::vector<Doc> docs;
        for (int i = 0; i < 4; i++) {
            const std::string url = "u" + std::to_string(batch) + "-" + std::to_string(i);
            docs.push_back(doc(url, "common batch" + std::to_string(batch)));
            all.push_back(url);
        }
        ASSERT_EQ(s.add("a", docs), 1);
    }
    EXPECT_EQ(found(s, "a", "common"), Urls(all.begin(), all.end()));
    ASSERT_EQ(s.run(RUX_BSC_UNION, "a"), 1);
    EXPECT_EQ(found(s, "a", "common"), Urls(all.begin(), all.end()));
    EXPECT_EQ(found(s, "a", "batch2").size(), 4u);
    EXPECT_EQ(check_report(s.at("a")), "");
    // The virtual-document limit merges by itself.
    s.shared->max_vdocs = 2;
    ASSERT_EQ(s.add("a", {doc("v1", "common"), doc("v2", "common")}), 1);
    EXPECT_FALSE(exists(s.at("a.work.bdr")));
    EXPECT_EQ(found(s, "a", "common").size(), all.size() + 2);
}

// A shared configuration without the xml type learns it at the first add; the parser
// options it then holds must outlive that command's work builder, which later adds reuse.
TEST(RuxBuilderServerExec, TheXmlTypeLearnedAtAnAddServesTheLaterAdds)
{
    Server s;
    s.shared = make_builder(s.dir.at("unused"), 0, 2, 1, 0, false);
    for (int batch = 0; batch < 3; batch++)
        ASSERT_EQ(s.add("a", {doc("x" + std::to_string(batch), "learned batch" + std::to_string(batch))}), 1);
    EXPECT_EQ(found(s, "a", "learned").size(), 3u);
    EXPECT_EQ(found(s, "a", "batch2"), Urls({"x2"}));
}

TEST(RuxBuilderServerExec, UpdateOfADocumentAddedSinceTheMergeKeepsTheNewText)
{
    Server s;
    ASSERT_EQ(s.add("a", {doc("u1", "stable")}), 1);
    ASSERT_EQ(s.add("a", {doc("u2", "oldtext")}), 1);
    ASSERT_EQ(s.run(RUX_BSC_UPDATE_DOCS, "a", {doc("u2", "newtext")}), 1);
    EXPECT_EQ(found(s, "a", "newtext"), Urls({"u2"}));
    ASSERT_EQ(s.run(RUX_BSC_UNION, "a"), 1);
    EXPECT_EQ(found(s, "a", "oldtext"), Urls());
    EXPECT_EQ(found(s, "a", "newtext"), Urls({"u2"}));
    // And once more after the merge: the main index's version goes through the patch.
    ASSERT_EQ(s.run(RUX_BSC_UPDATE_DOCS, "a", {doc("u2", "thirdtext")}), 1);
    EXPECT_EQ(found(s, "a", "newtext"), Urls());
    EXPECT_EQ(found(s, "a", "thirdtext"), Urls({"u2"}));
}

TEST(RuxBuilderServerExec, DeleteByQueryRunsOnlyAgainstTheCommandsIndex)
{
    Server s;
    ASSERT_EQ(s.add("a", {doc("u1", "cats"), doc("u2", "dogs")}), 1);
    ASSERT_EQ(s.add("b", {doc("w1", "cats")}), 1);
    // The line names index b: the command's index a is searched all the same.
    ASSERT_EQ(s.run(RUX_BSC_DEL_DOCS_BY_QUERY, "a", {}, search_line("cats", "INDEX_PREFIX=\"b\" ")), 1);
    EXPECT_EQ(found(s, "a", "cats"), Urls());
    EXPECT_EQ(found(s, "a", "dogs"), Urls({"u2"}));
    EXPECT_EQ(found(s, "b", "cats"), Urls({"w1"}));
    ASSERT_EQ(s.run(RUX_BSC_DEL_DOCS_BY_QUERY, "a", {}, search_line("dogs")), 1);
    EXPECT_EQ(found(s, "a", "dogs"), Urls());
}

TEST(RuxBuilderServerExec, DeleteIndexRemovesOnlyItsFilesAndTheDirectoryItCreated)
{
    Server s;
    s.shared->cleanup_index_dirs = 1;
    ASSERT_EQ(s.add("ix/a", {doc("u1", "cats")}), 1);
    ASSERT_EQ(s.add("ix/a", {doc("u2", "cats")}), 1);
    ASSERT_EQ(s.run(RUX_BSC_DEL_INDEX, "ix/a"), 1);
    EXPECT_FALSE(exists(s.at("ix")));

    // Another index's file in the directory keeps it, and that file.
    ASSERT_EQ(s.add("iy/a", {doc("u1", "cats")}), 1);
    ASSERT_EQ(s.add("iy/b", {doc("u1", "cats")}), 1);
    ASSERT_EQ(s.run(RUX_BSC_DEL_INDEX, "iy/a"), 1);
    EXPECT_FALSE(exists(s.at("iy/a.idx")));
    EXPECT_FALSE(exists(s.at("iy/a.sidx")));
    EXPECT_TRUE(exists(s.at("iy/b.sidx")));
    EXPECT_EQ(found(s, "iy/b", "cats"), Urls({"u1"}));

    // A directory the server did not make stays, even when empty of everything else.
    ASSERT_EQ(mkdir(s.at("own").c_str(), 0700), 0);
    ASSERT_EQ(s.add("own/a", {doc("u1", "cats")}), 1);
    for (const char *lock : {"own/a.qs.lock", "own/a.bs.lock"})
        std::ofstream(s.at(lock)) << "";
    ASSERT_EQ(s.run(RUX_BSC_DEL_INDEX, "own/a"), 1);
    EXPECT_TRUE(exists(s.at("own")));
    for (const char *gone : {"own/a.idx", "own/a.sidx", "own/a.qs.lock", "own/a.bs.lock"})
        EXPECT_FALSE(exists(s.at(gone))) << gone;

    // Without the flag the directory stays.
    s.shared->cleanup_index_dirs = 0;
    ASSERT_EQ(s.add("iz/a", {doc("u1", "cats")}), 1);
    ASSERT_EQ(s.run(RUX_BSC_DEL_INDEX, "iz/a"), 1);
    EXPECT_TRUE(exists(s.at("iz")));
}

TEST(RuxBuilderServerExec, ClientResultReadsTheReplyGrammar)
{
    rux_client_query_result *r = init_rux_client_query_result();
    const std::string reply = "NB_DOC=2\nurl=a\nrel=1.0\n\nurl=b\ncnt=3\nALERT=BOOLEAN\n5,lang:en\nEND_ALERT\nOK\n";
    EXPECT_EQ(parse_lines_rux_client_query_result(r, reply.data(), reply.size()), 1);
    EXPECT_EQ(get_total_nb_results_rux_client_query_result(r), 2);
    ASSERT_EQ(get_nb_results_rux_client_query_result(r), 2);
    EXPECT_EQ(r->documents[0], "url=a\nrel=1.0\n");
    EXPECT_EQ(r->documents[1], "url=b\ncnt=3\n");
    EXPECT_EQ(r->nb_alerts, 1);
    EXPECT_EQ(r->alert_texts[0], "5,lang:en\n");
    d_string *v = init_d_string(16);
    EXPECT_EQ(get_info_field_value_rux_client_query_result(r, 1, "cnt", v), 1);
    EXPECT_STREQ(get_buff_d_string(v), "3");
    EXPECT_EQ(get_info_field_value_rux_client_query_result(r, 0, "ur", v), 0);   // a prefix of a name is no name
    EXPECT_EQ(get_info_field_value_rux_client_query_result(r, 5, "url", v), 0);
    free_d_string(v);
    const std::string cut = "NB_DOC=1\nurl=c\n";
    EXPECT_EQ(parse_lines_rux_client_query_result(r, cut.data(), cut.size()), 0);
    EXPECT_EQ(get_nb_results_rux_client_query_result(r), 3);   // added after the others
    rm_rux_client_query_result(r, 0);
}

namespace {

std::vector<std::string> crash_points;
int crash_at = -1;
int crash_seen = 0;

void record_crash_point(const char *point)
{
    crash_points.emplace_back(point);
}

void kill_at_crash_point(const char *)
{
    if (crash_seen++ == crash_at)
        raise(SIGKILL);
}

// Adds to a new index (its first merge), adds again (published as the auxiliary index),
// deletes a document of the main index (published with the patch), merges. Each answered
// command appends its URLs to answered, "+" added or "-" deleted, one a line; "?" marks a
// deletion about to be asked for.
void crash_scenario(Server &s, const std::string &answered)
{
    // The third add extends the work build the second made: its files are cut back, linked
    // and appended to in place.
    const std::vector<std::vector<Doc>> adds = {
        {doc("u1", "alpha"), doc("u2", "alpha")}, {doc("u3", "alpha")}, {doc("u4", "alpha beta")}};
    for (const std::vector<Doc> &docs : adds) {
        if (s.add("ix/a", docs) != 1)
            return;
        std::ofstream out(answered, std::ios::app);
        for (const Doc &d : docs)
            out << "+" << d.url << "\n";
    }
    std::ofstream(answered, std::ios::app) << "?u1\n";
    if (s.del("ix/a", {"u1"}) != 1)
        return;
    std::ofstream(answered, std::ios::app) << "-u1\n";
    s.run(RUX_BSC_UNION, "ix/a");
}

}  // namespace

// A server killed at any step of adding, publishing or merging leaves an index that the next
// command recovers: it loads, passes the check, holds every document answered "OK" and none
// whose deletion was answered.
TEST(RuxBuilderServerExec, KilledAtAnyStepLosesNoAnsweredDocument)
{
    {
        Server dry;
        crash_points.clear();
        set_crash_hook_rux_builder_server(record_crash_point);
        crash_scenario(dry, dry.dir.at("answered"));
        set_crash_hook_rux_builder_server(nullptr);
    }
    const std::vector<std::string> points = crash_points;
    ASSERT_GT(points.size(), 25u);
    ASSERT_EQ(points.back(), "union:moved");
    // The extending add's own steps are among them: cut back, staged, appended unanswered.
    for (const char *step : {"add:cut", "add:staged", "add:built"})
        ASSERT_NE(std::find(points.begin(), points.end(), step), points.end()) << step;
    for (size_t k = 0; k < points.size(); k++) {
        SCOPED_TRACE("killed at " + std::to_string(k) + ": " + points[k]);
        Server s;
        const std::string answered = s.dir.at("answered");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            crash_at = static_cast<int>(k);
            crash_seen = 0;
            set_crash_hook_rux_builder_server(kill_at_crash_point);
            crash_scenario(s, answered);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // "?": a deletion was asked for, and may have been done without its answer.
        std::set<std::string> expected, asked, deleted;
        std::ifstream in(answered);
        for (std::string line; std::getline(in, line);)
            (line[0] == '+' ? expected : line[0] == '?' ? asked : deleted).insert(line.substr(1));
        for (const std::string &url : asked)
            expected.erase(url);
        // The next command takes the dead server's lock directory and finishes or undoes its
        // step; a deletion of nothing changes no document.
        ASSERT_EQ(s.del("ix/a", {"none"}), 1);
        // A document whose command was cut off before its answer may be there or not.
        const Urls all = {"u1", "u2", "u3", "u4", "u9"};
        auto holds = [&](const Urls &got) {
            for (const std::string &url : deleted)
                if (got.count(url) != 0)
                    return false;
            return std::includes(got.begin(), got.end(), expected.begin(), expected.end()) &&
                   std::includes(all.begin(), all.end(), got.begin(), got.end());
        };
        if (!expected.empty()) {
            EXPECT_EQ(check_report(s.at("ix/a")), "");
            const Urls got = found(s, "ix/a", "alpha");
            EXPECT_TRUE(holds(got)) << got.size();
        }
        // And the index goes on taking documents (merged at once when the main index was
        // never made).
        ASSERT_EQ(s.add("ix/a", {doc("u9", "alpha")}), 1);
        expected.insert("u9");
        const Urls got = found(s, "ix/a", "alpha");
        EXPECT_TRUE(holds(got)) << got.size();
        EXPECT_EQ(check_report(s.at("ix/a")), "");
    }
}

// What a command killed while writing leaves under temporary names goes with the next command
// on the index, and only that: an index whose prefix begins with the same letters keeps its own.
TEST(RuxBuilderServerExec, TemporariesOfAKilledCommandGoWithTheNextOne)
{
    Server s;
    ASSERT_EQ(s.add("ix/a", {doc("u1", "alpha")}), 1);
    ASSERT_EQ(s.add("ix/a.x", {doc("w1", "alpha")}), 1);
    const std::vector<std::string> left = {"ix/a.work.bdr.4242.0.tmp", "ix/a.next.alph.tmp", "ix/a.union.commit.tmp",
                                           "ix/a.pch.del_doc.tmp", "ix/a.aux2.0.cnk.tmp", "ix/a.idx.tmp"};
    const std::vector<std::string> foreign = {"ix/a.x.work.bdr.4242.0.tmp", "ix/a.x.idx.tmp", "ix/ab.idx.tmp"};
    for (const std::vector<std::string> *names : {&left, &foreign})
        for (const std::string &name : *names)
            std::ofstream(s.at(name)) << "partial";
    ASSERT_EQ(s.run(RUX_BSC_UNION, "ix/a"), 1);
    for (const std::string &name : left)
        EXPECT_FALSE(exists(s.at(name))) << name;
    for (const std::string &name : foreign)
        EXPECT_TRUE(exists(s.at(name))) << name;
    EXPECT_EQ(found(s, "ix/a", "alpha"), Urls({"u1"}));
    EXPECT_EQ(found(s, "ix/a.x", "alpha"), Urls({"w1"}));
}

namespace {

// Every file under dir (names relative to it) with its bytes; lock files and lock
// directories, which come and go with any command, left out.
std::map<std::string, std::string> file_bytes(const std::string &dir, const std::string &under = "")
{
    std::map<std::string, std::string> files;
    DIR *d = opendir((dir + "/" + under).c_str());
    if (d == nullptr)
        return files;
    while (const dirent *entry = readdir(d)) {
        const std::string name = entry->d_name;
        const std::string relative = under.empty() ? name : under + "/" + name;
        struct stat st {};
        if (name == "." || name == ".." || lstat((dir + "/" + relative).c_str(), &st) != 0 ||
            name.find(".lock") != std::string::npos)
            continue;
        if (S_ISDIR(st.st_mode)) {
            files[relative + "/"] = "";
            const auto inner = file_bytes(dir, relative);
            files.insert(inner.begin(), inner.end());
        } else {
            files[relative] = contents(dir + "/" + relative);
        }
    }
    closedir(d);
    return files;
}

struct DiskCase {
    const char *name;
    std::function<void(Server &)> prepare;   // commands that succeed before the disk fills
    std::function<int(Server &)> command;    // the command under test
    std::string word;                        // searched before and after
    Urls before, after;                      // what the search finds
};

}  // namespace

// A disk that fills at any write of a command (each file of the process limited in turn to
// 0, 1, 2 ... bytes): the command answers OK and is done, found after the next command has
// finished what it left, or answers ERROR and has left no trace: every file as it was, the
// same answers, no directory made for it.
TEST(RuxBuilderServerExec, AFullDiskEndsACommandWhollyDoneOrWithoutATrace)
{
    const std::vector<DiskCase> cases = {
        {"first add of a new index", [](Server &) {},
         [](Server &s) { return s.add("new/a", {doc("u1", "alpha"), doc("u2", "alpha")}); }, "alpha", {},
         {"u1", "u2"}},
        {"add published beside the main index", [](Server &s) { s.add("new/a", {doc("u1", "alpha")}); },
         [](Server &s) { return s.add("new/a", {doc("u2", "alpha beta")}); }, "alpha", {"u1"}, {"u1", "u2"}},
        {"add that extends the work build and merges",
         [](Server &s) {
             s.add("new/a", {doc("u1", "alpha")});
             s.add("new/a", {doc("u2", "alpha")});
             s.shared->max_vdocs = 2;
         },
         [](Server &s) { return s.add("new/a", {doc("u3", "alpha")}); }, "alpha", {"u1", "u2"}, {"u1", "u2", "u3"}},
        {"deletion from the main index and the work build",
         [](Server &s) {
             s.add("new/a", {doc("u1", "alpha"), doc("u2", "alpha")});
             s.add("new/a", {doc("u3", "alpha")});
         },
         [](Server &s) { return s.del("new/a", {"u1", "u3"}); }, "alpha", {"u1", "u2", "u3"}, {"u2"}},
        {"update", [](Server &s) { s.add("new/a", {doc("u1", "alpha"), doc("u2", "alpha")}); },
         [](Server &s) { return s.run(RUX_BSC_UPDATE_DOCS, "new/a", {doc("u1", "beta")}); }, "alpha", {"u1", "u2"},
         {"u2"}},
        {"merge",
         [](Server &s) {
             s.add("new/a", {doc("u1", "alpha")});
             s.add("new/a", {doc("u2", "alpha")});
             s.del("new/a", {"u1"});
         },
         [](Server &s) { return s.run(RUX_BSC_UNION, "new/a"); }, "alpha", {"u2"}, {"u2"}},
        {"deletion of the index",
         [](Server &s) {
             s.add("new/a", {doc("u1", "alpha")});
             s.add("new/a", {doc("u2", "alpha")});
         },
         [](Server &s) { return s.run(RUX_BSC_DEL_INDEX, "new/a"); }, "alpha", {"u1", "u2"}, {}},
    };
    for (const DiskCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The largest file the command writes bounds the limits worth trying.
        uint64_t largest = 0;
        {
            Server s;
            c.prepare(s);
            const auto before = file_bytes(s.dir.path());
            ASSERT_EQ(c.command(s), 1);
            for (const auto &[name, bytes] : file_bytes(s.dir.path()))
                if (before.count(name) == 0 || before.at(name) != bytes)
                    largest = std::max<uint64_t>(largest, bytes.size());
            s.run(RUX_BSC_UNION, "new/a");   // as below: deletions from the work build wait for it
            EXPECT_EQ(found(s, "new/a", c.word), c.after);
        }
        int failed = 0;
        for (uint64_t limit : qv_test::failure_points(largest + 1, 10)) {
            SCOPED_TRACE("files limited to " + std::to_string(limit) + " bytes");
            Server s;
            c.prepare(s);
            const auto before = file_bytes(s.dir.path());
            ASSERT_EQ(found(s, "new/a", c.word), c.before);
            int result;
            {
                qv_test::FileSizeLimit full(limit);
                result = c.command(s);
            }
            if (result == 0) {
                failed++;
                EXPECT_EQ(file_bytes(s.dir.path()), before);
                EXPECT_EQ(found(s, "new/a", c.word), c.before);
                continue;
            }
            ASSERT_EQ(result, 1);
            // What the command left for the next one is finished by it.
            s.run(RUX_BSC_UNION, "new/a");
            EXPECT_EQ(found(s, "new/a", c.word), c.after);
            if (!c.after.empty()) {
                EXPECT_EQ(check_report(s.at("new/a")), "");
            }
        }
        EXPECT_GT(failed, 0);
    }
}
