// The build passes over small collections: the file set they write loads back and passes
// every index check, chunking never changes P.toc, chunk-only runs finish into the same
// index, and a file that cannot be written or a damaged chunk stops the build with its name.
#include "qvix/build/rux_build.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_state.h"
#include "qvix/build/rux_doc.h"
#include "qvix/maint/rux_check.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_posting.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/list_set.h"
#include "qvstd/qv_defs.h"
#include "qvstd/spaced_primes.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/character_normalizer.h"
#include "zade/hash_long.h"

namespace {

using builder_test::Builder;
using builder_test::Doc;
using builder_test::Loader;
using builder_test::sample_docs;
using builder_test::Source;
using builder_test::xml_doc;
using qv_test::bytes_of_file;
using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

class RuxBuild : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        set_global_character_normalizer(nullptr);
    }
    void TearDown() override { set_global_character_normalizer(nullptr); }

    std::string prefix(const std::string &name) const { return dir.path() + "/" + name; }

    // A builder for name reading the documents through the callback collection.
    Builder builder(const std::string &name, Source *source, uint32_t budget = 0, int32_t context_level = 2,
                    int32_t concordance_level = 1, int32_t chunk_only = 0)
    {
        Builder b = builder_test::make_builder(prefix(name), budget, context_level, concordance_level, chunk_only);
        set_callback_coll_callback_rux_builder(b.get(), Source::serve, source);
        return b;
    }

    // Builds the documents under name and saves P.idx; false when the build gave no index.
    // nb_chunks, when given, takes the number of chunk files the build wrote.
    bool build(const std::string &name, const std::vector<Doc> &docs, uint32_t budget = 0, int32_t context_level = 2,
               int32_t concordance_level = 1, uint32_t *nb_chunks = nullptr)
    {
        Source source{docs};
        Builder b = builder(name, &source, budget, context_level, concordance_level);
        rux *index = build_rux(b.get(), nullptr);
        if (nb_chunks != nullptr)
            *nb_chunks = b->columns->nb_chunks;
        if (index == nullptr)
            return false;
        EXPECT_EQ(save_rux(prefix(name).c_str(), index), 0);
        rm_rux(index, 0);
        return true;
    }

    bool exists(const std::string &path) const
    {
        struct stat status {};
        return stat(path.c_str(), &status) == 0;
    }

    ScratchDir dir;
};

// What the check against the context file finds, its progress left out.
std::string context_check_findings(const rux *index)
{
    testing::internal::CaptureStderr();
    const std::string found = qv_test::bytes_written_by([&](FILE *out) { EXPECT_EQ(check_to_rux(out, index), 1); });
    testing::internal::GetCapturedStderr();
    return found;
}

// The checks of the index run modes, on the index loaded back from its files.
void expect_sound(const std::string &prefix)
{
    Loader loader(prefix);
    rux *index = loader.load();
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *out) { EXPECT_EQ(check_without_context_to_rux(out, index), 1); }),
              "");
    d_string *url = init_d_string(100);
    uint32_t date = 0;
    EXPECT_EQ(is_date_sorted_rux(url, &date, index), 1);
    free_d_string(url);
    EXPECT_EQ(inclusive_check_rux(index, index, nullptr), 1);
    rm_rux(index, 0);
}

// The postings of word in a loaded index: (document, positions).
std::vector<std::pair<uint32_t, std::vector<uint32_t>>> postings_of(const rux *index, const char *word, int contexts)
{
    std::string w(word);
    const uint32_t term = get_id_rux_alph(index->alph, w.data(), 0, 0, 0, nullptr);
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> out;
    if (term == QV_NONE)
        return out;
    const unsigned char *p = index->toc + index->term_toc_offset[term];
    const unsigned char *end = index->toc + index->toc_length;
    uint32_t doc = 0;
    for (uint32_t i = 0; i < index->term_df[term]; i++) {
        rux_posting posting{};
        const char *reason = nullptr;
        EXPECT_NE(read_posting_rux(&posting, p, end, contexts, &reason), 0u) << reason;
        doc += posting.delta;
        std::vector<uint32_t> positions(posting.tf);
        read_differences_rux(posting.positions, posting.tf, positions.data());
        out.push_back({doc, positions});
        p = posting.end;
    }
    return out;
}

struct LevelCase {
    int32_t context_level;
    int32_t concordance_level;
};

class RuxBuildLevels : public RuxBuild, public testing::WithParamInterface<LevelCase> {};

TEST_P(RuxBuildLevels, FileSetLoadsBackAndPassesEveryCheck)
{
    const LevelCase c = GetParam();
    ASSERT_TRUE(build("ix", sample_docs(0, 250), 0, c.context_level, c.concordance_level));
    for (const char *extension : {".idx", ".toc", ".alph", ".expt", ".expo"})
        EXPECT_TRUE(exists(prefix("ix") + extension)) << extension;
    EXPECT_FALSE(exists(prefix("ix.0.cnk")));   // merged into P.toc
    EXPECT_EQ(exists(prefix("ix.ctx")), c.context_level >= 2);
    EXPECT_EQ(exists(prefix("ix.ccd")), c.concordance_level != 0);
    expect_sound(prefix("ix"));

    Loader loader(prefix("ix"));
    rux *index = loader.load();
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(get_nb_docs_rux(index), 500u);
    EXPECT_EQ(get_nb_vdocs_rux(index), 250u);
    EXPECT_STREQ(general_get_url_rux(index, 3), "http://example.org/3");
    EXPECT_EQ(postings_of(index, "common", c.context_level >= 1).size(), 250u);
    if (c.concordance_level != 0) {
        d_string *text = init_d_string(100);
        get_text_rux_concordance(text, index->concordance, 3, nullptr);
        EXPECT_STREQ(get_buff_d_string(text), "The common word. A sentence number 1! Words w1 and common again? ");   // each value ends with a blank
        free_d_string(text);
    }
    rm_rux(index, 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, RuxBuildLevels,
                         testing::Values(LevelCase{0, 0}, LevelCase{1, 0}, LevelCase{2, 1}, LevelCase{0, 1}));

// Every report of a build in order, with the chunk files pass 1 wrote (counted as pass 2
// starts, before any merge round).
struct Reports {
    rux_builder *builder = nullptr;
    std::vector<rux_build_report> all;
    uint32_t chunks_written = 0;
    static void hook(const rux_build_report *report, void *user)
    {
        auto *r = static_cast<Reports *>(user);
        if (report->phase != RUX_BUILD_READING && r->chunks_written == 0)
            r->chunks_written = r->builder->columns->nb_chunks;
        r->all.push_back(*report);
        r->all.back().skips = nullptr;   // borrowed for the call only
    }
    void attach(rux_builder *b)
    {
        builder = b;
        b->report = hook;
        b->report_user = this;
    }
};

// Many tiny chunks merge into the very bytes one chunk gives, skip pairs of "common" included,
// whether they are read at once or merged first in rounds of 2, 3 or 7 files; no chunk file
// or merge output is left.
TEST_F(RuxBuild, ChunkingAndMergeRoundsNeverChangeThePostingFile)
{
    uint32_t one_chunks = 0;
    ASSERT_TRUE(build("one", sample_docs(0, 250), 0, 2, 1, &one_chunks));
    EXPECT_EQ(one_chunks, 1u);
    EXPECT_FALSE(exists(prefix("one.0.cnk")));
    for (uint32_t fan_in : {2u, 3u, 7u, RUX_MERGE_FAN_IN_MAX}) {
        const std::string name = "many" + std::to_string(fan_in);
        SCOPED_TRACE(name);
        Source source{sample_docs(0, 250)};
        Builder b = builder(name, &source, 64);
        b->columns->fan_in = fan_in;
        Reports reports;
        reports.attach(b.get());
        rux *index = build_rux(b.get(), nullptr);
        ASSERT_NE(index, nullptr);
        ASSERT_EQ(save_rux(prefix(name).c_str(), index), 0);
        rm_rux(index, 0);
        EXPECT_GT(reports.chunks_written, 40u);
        for (uint32_t n = 0; n <= reports.chunks_written; n++) {
            EXPECT_FALSE(exists(prefix(name + "." + std::to_string(n) + ".cnk"))) << n;
            EXPECT_FALSE(exists(prefix(name + "." + std::to_string(n) + ".mrg"))) << n;
        }
        EXPECT_EQ(bytes_of_file(prefix("one.toc")), bytes_of_file(prefix(name + ".toc")));
        EXPECT_EQ(bytes_of_file(prefix("one.idx")), bytes_of_file(prefix(name + ".idx")));
    }
    expect_sound(prefix("many2"));
}

// At context level 1 a parsed document's tokens go to the postings as the sentences are cut;
// at level 2 they are read back from each sentence's token table, which P.ctx needs. Both
// give the same postings, context numbers and positions carried from sentence to sentence.
TEST_F(RuxBuild, TokensPostedAsCutGiveThePostingsOfTheTokenTable)
{
    const std::vector<Doc> docs = sample_docs(0, 40);
    ASSERT_TRUE(build("cut", docs, 0, 1));
    ASSERT_TRUE(build("table", docs, 0, 2));
    EXPECT_FALSE(bytes_of_file(prefix("cut.toc")).empty());
    EXPECT_EQ(bytes_of_file(prefix("cut.toc")), bytes_of_file(prefix("table.toc")));
    EXPECT_FALSE(exists(prefix("cut.ctx")));
    expect_sound(prefix("cut"));
}

// Under an open-file limit far below the chunk files a build writes (the limit of a child
// process), the build still finishes, into the index a single chunk gives.
TEST_F(RuxBuild, ABuildUnderALowOpenFileLimitFinishes)
{
    ASSERT_TRUE(build("one", sample_docs(0, 250)));
    fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 32;   // a merge may hold 8 chunk files; pass 1 writes hundreds
        const bool built = setrlimit(RLIMIT_NOFILE, &limit) == 0 && build("low", sample_docs(0, 250), 64);
        _exit(built ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(bytes_of_file(prefix("one.toc")), bytes_of_file(prefix("low.toc")));
    EXPECT_EQ(bytes_of_file(prefix("one.idx")), bytes_of_file(prefix("low.idx")));
    EXPECT_FALSE(exists(prefix("low.0.cnk")));
}

// The hook sees the phases in order: reading (at its start and every 10 field documents),
// the collection read, the merge rounds, writing, and last the figures of the whole build.
// A chunk-only run is done once it has read its collection.
// A fresh build's term map (term id to local index) is not needed by pass 2 nor by the index
// it gives: it is held neither beside the merge nor after the build, but owed; entered, or
// written with the builder's state, the map and the local terms name each other again, as a
// builder that takes more documents needs.
TEST_F(RuxBuild, AFreshBuildOwesItsTermMapUntilItIsAskedFor)
{
    struct Watch {
        rux_builder *builder = nullptr;
        int32_t mapped_while_writing = -1;
        static void hook(const rux_build_report *report, void *user)
        {
            auto *w = static_cast<Watch *>(user);
            if (report->phase == RUX_BUILD_WRITING && w->mapped_while_writing < 0)
                w->mapped_while_writing = static_cast<int32_t>(nb_elt_hash_long(w->builder->local_of_term));
        }
    } watch;
    const auto file_bytes = [](const std::string &path) {
        std::string bytes;
        if (FILE *file = fopen(path.c_str(), "rb")) {
            for (int c; (c = fgetc(file)) != EOF;)
                bytes += static_cast<char>(c);
            fclose(file);
        }
        return bytes;
    };
    Source source{sample_docs(0, 40)};
    Builder b = builder("ix", &source, 64);
    watch.builder = b.get();
    b->report = Watch::hook;
    b->report_user = &watch;
    rux *index = build_rux(b.get(), nullptr);
    ASSERT_NE(index, nullptr);
    rm_rux(index, 0);
    EXPECT_EQ(watch.mapped_while_writing, 0);
    ASSERT_GT(b->nb_local_terms, 20);
    EXPECT_EQ(nb_elt_hash_long(b->local_of_term), 0u);
    EXPECT_EQ(b->term_map_owed, 1);
    // The state written now holds the whole map, as the map entered would write it.
    hash_long *full = full_term_map_rux_builder(b.get());
    ASSERT_NE(full, nullptr);
    const std::string owed = prefix("owed.state"), entered = prefix("entered.state");
    ASSERT_EQ(save_rux_builder(b.get(), owed.c_str()), 0);
    ASSERT_EQ(map_terms_rux_builder(b.get()), 1);
    EXPECT_EQ(b->term_map_owed, 0);
    ASSERT_EQ(save_rux_builder(b.get(), entered.c_str()), 0);
    EXPECT_TRUE(file_bytes(owed) == file_bytes(entered));
    EXPECT_EQ(nb_elt_hash_long(b->local_of_term), static_cast<uint32_t>(b->nb_local_terms));
    EXPECT_EQ(nb_elt_hash_long(full), static_cast<uint32_t>(b->nb_local_terms));
    // The map is made at its full size only when entered, as the state holds it.
    EXPECT_EQ(get_size_tab_hash_long(b->local_of_term), qv_spaced_primes_closest(100000));
    EXPECT_EQ(get_size_tab_hash_long(full), qv_spaced_primes_closest(100000));
    for_each_local_term_rux_builder(b.get(), [&](uint32_t l, uint32_t t) {
        ASSERT_EQ(get_info_hash_long(static_cast<int32_t>(t), b->local_of_term), l);
        ASSERT_EQ(get_info_hash_long(static_cast<int32_t>(t), full), l);
    });
    free_hash_long(full);
}

FILE *refused_term_tables_file()
{
    return nullptr;
}

// Opens, and every write then fails: a full disk.
FILE *full_term_tables_file()
{
    return fopen("/dev/full", "w+b");
}

// Pass 2 puts the builder's last-document and posting-count tables away once the index holds
// them, in a temporary file or, when none can be made or written, at 16 bits in memory: the
// state written from either form is the one the full tables write, and they come back with
// the index's values.
TEST_F(RuxBuild, PerTermTablesPackedAfterPassTwoComeBackWhole)
{
    const struct {
        const char *name;
        FILE *(*open)();
        bool spilled;
    } cases[] = {
        {"temporary", nullptr, true},
        {"refused", refused_term_tables_file, false},
        {"full", full_term_tables_file, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Source source{sample_docs(0, 40)};
        Builder b = builder(c.name, &source, 64);
        b->open_term_tables_file = c.open;
        rux *index = build_rux(b.get(), nullptr);
        ASSERT_NE(index, nullptr);
        ASSERT_GT(b->nb_local_terms, 20);
        EXPECT_EQ(b->spilled_term_tables != nullptr, c.spilled);
        EXPECT_EQ(b->packed_term_tables != nullptr, !c.spilled);
        EXPECT_EQ(term_tables_packed_rux_builder(b.get()), 1);
        EXPECT_EQ(b->last_field_doc, nullptr);
        EXPECT_EQ(b->nb_flushed, nullptr);
        const std::string packed = prefix(std::string(c.name) + ".packed.state");
        const std::string whole = prefix(std::string(c.name) + ".whole.state");
        ASSERT_EQ(save_rux_builder(b.get(), packed.c_str()), 0);
        ASSERT_EQ(unpack_term_tables_rux_builder(b.get()), 1);
        EXPECT_EQ(term_tables_packed_rux_builder(b.get()), 0);
        EXPECT_EQ(b->spilled_term_tables, nullptr);
        EXPECT_EQ(b->packed_term_tables, nullptr);
        ASSERT_NE(b->last_field_doc, nullptr);
        ASSERT_NE(b->nb_flushed, nullptr);
        ASSERT_EQ(save_rux_builder(b.get(), whole.c_str()), 0);
        EXPECT_FALSE(bytes_of_file(whole).empty());
        EXPECT_TRUE(bytes_of_file(packed) == bytes_of_file(whole));
        ASSERT_EQ(whole_local_terms_rux_builder(b.get()), 1);
        for (int32_t l = 0; l < b->nb_local_terms; l++) {
            const auto t = static_cast<uint32_t>(b->term_of_local->values[l]);
            ASSERT_LT(t, index->nb_terms);
            ASSERT_EQ(static_cast<uint32_t>(b->last_field_doc->values[l]), index->term_last_doc[t]);
            ASSERT_EQ(static_cast<uint32_t>(b->nb_flushed->values[l]), index->term_df[t]);
        }
        // Packed again and read back by the builder's next user, the live view.
        ASSERT_EQ(pack_term_tables_rux_builder(b.get()), 1);
        ASSERT_EQ(unpack_term_tables_rux_builder(b.get()), 1);
        EXPECT_EQ(unpack_term_tables_rux_builder(b.get()), 1);   // nothing left to do
        ASSERT_EQ(save_rux_builder(b.get(), whole.c_str()), 0);
        EXPECT_TRUE(bytes_of_file(packed) == bytes_of_file(whole));
        rm_rux(index, 0);
    }
}

// The temporary file cut short behind the builder's back: neither the state writer nor the
// next user takes what is missing for values, and the tables stay put away.
TEST_F(RuxBuild, PerTermTablesCutShortInTheirFileAreRefused)
{
    Source source{sample_docs(0, 40)};
    Builder b = builder("ix", &source, 64);
    rux *index = build_rux(b.get(), nullptr);
    ASSERT_NE(index, nullptr);
    ASSERT_NE(b->spilled_term_tables, nullptr);
    const auto L = static_cast<off_t>(b->nb_local_terms);
    ASSERT_EQ(ftruncate(fileno(b->spilled_term_tables), (2 * L - 1) * 4), 0);
    ErrorRecorder errors;
    EXPECT_EQ(copy_term_table_rux_builder(b.get(), 1), nullptr);
    EXPECT_EQ(errors.last(), "cannot read back the per-term tables of the builder");
    EXPECT_NE(save_rux_builder(b.get(), prefix("short.state").c_str()), 0);
    EXPECT_EQ(unpack_term_tables_rux_builder(b.get()), 0);
    EXPECT_EQ(term_tables_packed_rux_builder(b.get()), 1);
    EXPECT_EQ(b->last_field_doc, nullptr);
    EXPECT_EQ(b->nb_flushed, nullptr);
    dl_tab *first = copy_term_table_rux_builder(b.get(), 0);   // still whole
    ASSERT_NE(first, nullptr);
    free_dl_tab(first);
    rm_rux(index, 0);
}

// The URLs, infos and Boolean runs of a builder's documents, as its live readers give them.
std::vector<std::string> documents_of(const rux_builder *b)
{
    std::vector<std::string> out;
    for (uint32_t v = 0; v < static_cast<uint32_t>(b->nb_vdocs); v++) {
        const int32_t *ids = nullptr;
        const uint32_t n = get_bool_terms_rux_builder(&ids, b, v);
        out.push_back(std::string(get_url_rux_builder(b, v)) + "|" + get_info_rux_builder(b, v) + "|" +
                      std::to_string(n) + (n != 0 ? ":" + std::to_string(ids[0]) : ""));
    }
    return out;
}

// Once the index holds its copy, the builder's per-document tables wait in a temporary file
// (or stay, when none can be had): every reader after it, the live readers, a saved state,
// the view, the deletion marks, finds them as they were.
TEST_F(RuxBuild, PerDocumentTablesPutAwayAfterPassTwoComeBackTheSame)
{
    const struct {
        const char *name;
        FILE *(*open)();
        bool put_away;
    } cases[] = {{"temporary", nullptr, true}, {"refused", refused_term_tables_file, false},
                 {"full", full_term_tables_file, false}};
    std::vector<std::string> first_state;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Builder b = builder_test::make_builder(prefix(c.name), 0, 2, 1);
        b->open_term_tables_file = c.open;
        rux_doc *doc = init_rux_doc(b->configuration);
        const auto add = [&](const std::string &url, const char *lang) {
            clear_rux_doc(doc);
            ASSERT_EQ(set_url_rux_doc(doc, url.c_str()), 1);
            ASSERT_EQ(append_regular_token_rux_doc(doc, "body", ("word " + url).c_str()), 1);
            ASSERT_EQ(set_info_rux_doc(doc, ("n=" + url).c_str()), 1);
            ASSERT_EQ(append_boolean_token_rux_doc(doc, "lang", lang), 1);
            ASSERT_EQ(add_rux_doc_rux_builder(b.get(), doc, nullptr), 1);
        };
        testing::internal::CaptureStdout();
        start_index_rux_builder(b.get());
        for (int i = 0; i < 30; i++)
            add("http://a/" + std::to_string(i), i % 3 == 0 ? "en" : "fr");
        rux *index = finish_index_rux_builder(b.get());
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(b->spilled_doc_tables != nullptr, c.put_away);
        EXPECT_EQ(b->urls == nullptr, c.put_away);
        EXPECT_EQ(b->vdoc_of_field_doc == nullptr, c.put_away);
        EXPECT_STREQ(general_get_url_rux(index, 29), "http://a/29");   // the index answers at once

        const std::string away = prefix(std::string(c.name) + ".away.state");
        const std::string back = prefix(std::string(c.name) + ".back.state");
        ASSERT_EQ(save_rux_builder(b.get(), away.c_str()), 0);
        EXPECT_EQ(b->spilled_doc_tables, nullptr);
        ASSERT_EQ(save_rux_builder(b.get(), back.c_str()), 0);
        EXPECT_TRUE(bytes_of_file(away) == bytes_of_file(back));
        if (first_state.empty())
            first_state = {bytes_of_file(away)};
        else
            EXPECT_TRUE(bytes_of_file(away) == first_state[0]);

        const std::vector<std::string> held = documents_of(b.get());
        ASSERT_EQ(held.size(), 30u);
        EXPECT_EQ(put_away_doc_tables_rux_builder(b.get()), c.put_away ? 1 : 0);
        EXPECT_TRUE(documents_of(b.get()) == held);
        for (uint32_t v = 0; v < 30; v++)
            ASSERT_STREQ(get_url_rux_builder(b.get(), v), general_get_url_rux(index, v));

        // The view lends the tables out: they stay while it is made.
        ASSERT_EQ(put_away_doc_tables_rux_builder(b.get()), c.put_away ? 1 : 0);
        ASSERT_EQ(make_view_rux_builder(b.get()), 1);
        EXPECT_EQ(put_away_doc_tables_rux_builder(b.get()), 0);
        ASSERT_EQ(b->docs->nb_vdocs, 30u);
        EXPECT_STREQ(get_url_rux_docs(b->docs, 7), "http://a/7");
        free_view_rux_builder(b.get());

        ASSERT_EQ(put_away_doc_tables_rux_builder(b.get()), c.put_away ? 1 : 0);
        const char *gone[] = {"http://a/4"};
        delete_document_from_url_lists_rux_builder(b.get(), gone, 1, nullptr);
        EXPECT_EQ(b->delete_marks_length, 5);
        ASSERT_EQ(put_away_doc_tables_rux_builder(b.get()), c.put_away ? 1 : 0);
        const std::string list = prefix(std::string(c.name) + ".deleted");
        create_delete_document_file_list_rux_builder(b.get(), list.c_str());
        EXPECT_EQ(bytes_of_file(list), "http://a/4\n");

        testing::internal::GetCapturedStdout();
        // The state saved while they were away gives a builder with the same documents.
        Builder loaded{load_rux_builder(away.c_str())};
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(documents_of(loaded.get()) == held);
        rm_rux(index, 0);
        rm_rux_doc(doc, 0);
    }
}

// The file cut short behind the builder's back: no reader takes what is missing for values,
// and the tables stay put away.
TEST_F(RuxBuild, PerDocumentTablesCutShortInTheirFileAreRefused)
{
    Source source{sample_docs(0, 40)};
    Builder b = builder("ix", &source, 64);
    rux *index = build_rux(b.get(), nullptr);
    ASSERT_NE(index, nullptr);
    ASSERT_NE(b->spilled_doc_tables, nullptr);
    FILE *file = b->spilled_doc_tables;
    ASSERT_EQ(fseeko(file, 0, SEEK_END), 0);
    ASSERT_EQ(ftruncate(fileno(file), ftello(file) - 1), 0);
    ErrorRecorder errors;
    EXPECT_STREQ(get_url_rux_builder(b.get(), 3), "");
    EXPECT_EQ(errors.last(), "cannot read back the per-document tables of the builder");
    EXPECT_NE(save_rux_builder(b.get(), prefix("short.state").c_str()), 0);
    EXPECT_EQ(unpack_term_tables_rux_builder(b.get()), 0);
    EXPECT_EQ(make_view_rux_builder(b.get()), 0);
    EXPECT_EQ(b->spilled_doc_tables, file);
    EXPECT_EQ(b->urls, nullptr);
    EXPECT_EQ(b->url_offsets, nullptr);
    EXPECT_STREQ(general_get_url_rux(index, 3), "http://example.org/3");
    rm_rux(index, 0);
}

// A table's count damaged in the file: each is refused for the bytes that are left, before
// any room is asked for it, and the file is read whole once the count is mended.
TEST_F(RuxBuild, PerDocumentTablesWithADamagedCountAreRefused)
{
    Source source{sample_docs(0, 40)};
    Builder b = builder("ix", &source, 64);
    rux *index = build_rux(b.get(), nullptr);
    ASSERT_NE(index, nullptr);
    ASSERT_NE(b->spilled_doc_tables, nullptr);
    FILE *file = b->spilled_doc_tables;
    // Where each table's count lies: 11 of int32 values, 5 of uint64, 3 of float, 3 strings.
    std::vector<off_t> counts;
    off_t at = 0;
    for (const uint64_t width : {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 8, 8, 8, 8, 8, 4, 4, 4, 1, 1, 1}) {
        uint64_t n;
        ASSERT_EQ(pread(fileno(file), &n, sizeof n, at), static_cast<ssize_t>(sizeof n));
        counts.push_back(at);
        at += static_cast<off_t>(sizeof n + n * width);
    }
    ASSERT_EQ(fseeko(file, 0, SEEK_END), 0);
    ASSERT_EQ(ftello(file), at);
    // Through the stream, so that what it has buffered is not read in place of the change.
    const auto put_count = [file](off_t where, uint64_t n) {
        ASSERT_EQ(fseeko(file, where, SEEK_SET), 0);
        ASSERT_EQ(fwrite(&n, sizeof n, 1, file), 1u);
        ASSERT_EQ(fflush(file), 0);
    };
    for (const off_t count : counts) {
        for (const uint64_t damaged : {uint64_t{1} << 59, uint64_t{UINT32_MAX}, static_cast<uint64_t>(at)}) {
            SCOPED_TRACE(testing::Message() << "count at " << count << " made " << damaged);
            uint64_t kept;
            ASSERT_EQ(pread(fileno(file), &kept, sizeof kept, count), static_cast<ssize_t>(sizeof kept));
            put_count(count, damaged);
            ErrorRecorder errors;
            EXPECT_EQ(bring_back_doc_tables_rux_builder(b.get()), 0);
            EXPECT_EQ(errors.last(), "cannot read back the per-document tables of the builder");
            EXPECT_EQ(b->spilled_doc_tables, file);
            EXPECT_EQ(b->urls, nullptr);
            put_count(count, kept);
        }
    }
    ASSERT_EQ(bring_back_doc_tables_rux_builder(b.get()), 1);
    EXPECT_STREQ(get_url_rux_builder(b.get(), 3), "http://example.org/3");
    rm_rux(index, 0);
}

// A fresh build holds its local terms as one bit per term id: the state it writes is the one
// the whole table writes, and a term out of order brings the table back with every term.
TEST_F(RuxBuild, LocalTermsHeldRisingWriteTheSameStateAndComeBackWhole)
{
    Source source{sample_docs(0, 40)};
    Builder b = builder("ix", &source, 64);
    rux *index = build_rux(b.get(), nullptr);
    ASSERT_NE(index, nullptr);
    rm_rux(index, 0);
    const auto L = static_cast<uint32_t>(b->nb_local_terms);
    ASSERT_GT(L, 20u);
    ASSERT_NE(b->rising_terms, nullptr);
    EXPECT_EQ(b->term_of_local, nullptr);
    std::vector<uint32_t> terms;
    for_each_local_term_rux_builder(b.get(), [&](uint32_t l, uint32_t t) {
        EXPECT_EQ(l, terms.size());
        EXPECT_TRUE(terms.empty() || t > terms.back());
        terms.push_back(t);
    });
    ASSERT_EQ(terms.size(), L);
    const std::string rising = prefix("rising.state"), whole = prefix("whole.state");
    ASSERT_EQ(save_rux_builder(b.get(), rising.c_str()), 0);
    ASSERT_EQ(whole_local_terms_rux_builder(b.get()), 1);
    EXPECT_EQ(b->rising_terms, nullptr);
    ASSERT_NE(b->term_of_local, nullptr);
    for (uint32_t l = 0; l < L; l++)
        ASSERT_EQ(static_cast<uint32_t>(b->term_of_local->values[l]), terms[l]);
    ASSERT_EQ(save_rux_builder(b.get(), whole.c_str()), 0);
    EXPECT_FALSE(bytes_of_file(whole).empty());
    EXPECT_TRUE(bytes_of_file(rising) == bytes_of_file(whole));

    // Held rising again by hand (no local terms yet): ids far apart grow the bits, an id
    // below the last turns the form back into the table, in local order.
    Builder fresh = builder("ix2", &source, 64);
    ASSERT_EQ(hold_rising_terms_rux_builder(fresh.get()), 1);
    const std::vector<uint32_t> added = {3, 64, 65, 200000, 7, 9};
    for (uint32_t t : added) {
        ASSERT_EQ(add_local_term_rux_builder(fresh.get(), t), 1);
        fresh->nb_local_terms++;
        EXPECT_EQ(fresh->rising_terms == nullptr, t == 7 || t == 9);
    }
    std::vector<uint32_t> seen;
    for_each_local_term_rux_builder(fresh.get(), [&](uint32_t, uint32_t t) { seen.push_back(t); });
    EXPECT_EQ(seen, added);
    EXPECT_EQ(hold_rising_terms_rux_builder(fresh.get()), 0);   // it has local terms now
}

// A fresh pass finds its terms' local indexes by their rank among the rising ids; a word
// table that numbered words before the build makes the first document's terms break the
// order, and the term map takes over: every word keeps the postings of a build without it.
TEST_F(RuxBuild, LocalTermsFoundByRankSurviveABreakOfTheRisingOrder)
{
    std::vector<Doc> docs = sample_docs(0, 40);
    docs.push_back(xml_doc("http://example.org/late", "Zebra", "apple mango zebra common", "en"));
    Source plain_source{docs}, broken_source{docs};
    Builder plain = builder("plain", &plain_source, 64);
    Builder broken = builder("broken", &broken_source, 64);
    for (const char *word : {"zebra", "common", "apple", "title", "mango"}) {
        std::string w(word);
        ASSERT_NE(get_id_rux_alph(broken->alph, w.data(), 1, 1, 1, nullptr), QV_NONE);
    }
    for (auto *b : {plain.get(), broken.get()}) {
        rux *index = build_rux(b, nullptr);
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(save_rux(get_prefix_rux_builder(b), index), 0);
        rm_rux(index, 0);
    }
    EXPECT_NE(plain->rising_terms, nullptr);
    EXPECT_EQ(broken->rising_terms, nullptr);
    EXPECT_EQ(broken->term_map_owed, 0);
    EXPECT_EQ(nb_elt_hash_long(broken->local_of_term), static_cast<uint32_t>(broken->nb_local_terms));
    EXPECT_EQ(broken->nb_local_terms, plain->nb_local_terms);

    Loader plain_loader(prefix("plain")), broken_loader(prefix("broken"));
    rux *expected = plain_loader.load(), *got = broken_loader.load();
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(got, nullptr);
    uint32_t compared = 0;
    for (uint32_t t = 0; t < expected->nb_terms; t++) {
        if (expected->term_df[t] == 0)
            continue;
        const char *word = get_string_rux_alph(expected->alph, t);
        ASSERT_NE(word, nullptr);
        std::string w(word);
        const uint32_t u = get_id_rux_alph(got->alph, w.data(), 0, 0, 0, nullptr);
        ASSERT_NE(u, QV_NONE) << word;
        EXPECT_EQ(got->term_df[u], expected->term_df[t]) << word;
        EXPECT_EQ(got->term_last_doc[u], expected->term_last_doc[t]) << word;
        EXPECT_EQ(postings_of(got, word, 1), postings_of(expected, word, 1)) << word;
        compared++;
    }
    EXPECT_GT(compared, 20u);
    rm_rux(got, 0);
    rm_rux(expected, 0);
}

TEST_F(RuxBuild, TheReportHookFollowsTheBuild)
{
    const std::vector<Doc> docs = sample_docs(0, 30);
    uint64_t bytes = 0;
    for (const Doc &d : docs)
        bytes += d.content.size();
    Source source{docs};
    Builder b = builder("ix", &source, 64);
    b->columns->fan_in = 4;
    b->report_every_docs = 10;
    Reports reports;
    reports.attach(b.get());
    rux *index = build_rux(b.get(), nullptr);
    ASSERT_NE(index, nullptr);
    const uint32_t nb_terms = index->nb_terms;
    rm_rux(index, 0);
    std::vector<std::pair<int32_t, int32_t>> steps;   // (event, phase), repeats folded
    uint32_t reading = 0;
    double seconds = 0;
    for (const rux_build_report &r : reports.all) {
        if (steps.empty() || steps.back() != std::pair{r.event, r.phase})
            steps.push_back({r.event, r.phase});
        reading += r.event == RUX_BUILD_PROGRESS && r.phase == RUX_BUILD_READING ? 1 : 0;
        EXPECT_GE(r.seconds, seconds);
        seconds = r.seconds;
    }
    EXPECT_EQ(steps, (std::vector<std::pair<int32_t, int32_t>>{{RUX_BUILD_PROGRESS, RUX_BUILD_READING},
                                                               {RUX_BUILD_READ, RUX_BUILD_READING},
                                                               {RUX_BUILD_PROGRESS, RUX_BUILD_MERGING},
                                                               {RUX_BUILD_PROGRESS, RUX_BUILD_WRITING},
                                                               {RUX_BUILD_DONE, RUX_BUILD_WRITING}}));
    EXPECT_EQ(reading, 1u + 60u / 10u);
    const rux_build_report &done = reports.all.back();
    EXPECT_EQ(done.field_docs, 60u);
    EXPECT_EQ(done.source_docs, 30u);
    EXPECT_EQ(done.bytes, bytes);
    EXPECT_GT(done.words, 30u * 10u);
    const rux_build_report &writing = reports.all[reports.all.size() - 2];
    EXPECT_EQ(writing.total, nb_terms);
    uint64_t to_merge = 0;   // each round reads what the one before left
    for (uint64_t n = reports.chunks_written; n > 4; n = (n + 3) / 4)
        to_merge += n;
    for (const rux_build_report &r : reports.all)
        EXPECT_TRUE(r.phase != RUX_BUILD_MERGING || r.total == to_merge) << r.total << " of " << to_merge;

    Source again{sample_docs(0, 3)};
    Builder kept = builder("kept", &again, 0, 2, 1, 1);
    Reports chunk_only;
    chunk_only.attach(kept.get());
    EXPECT_EQ(build_rux(kept.get(), nullptr), nullptr);
    EXPECT_EQ(kept->failed, 0);
    ASSERT_FALSE(chunk_only.all.empty());
    EXPECT_EQ(chunk_only.all.back().event, RUX_BUILD_DONE);
    EXPECT_EQ(chunk_only.all.back().phase, RUX_BUILD_READING);
    EXPECT_EQ(chunk_only.all.back().source_docs, 3u);
}

// A collection that takes a chunk file away as it ends: pass 2 cannot open it.
struct VanishingChunk : Source {
    std::string chunk;
    static int serve(d_string *url, d_string *type, d_string *content, void *user)
    {
        auto *s = static_cast<VanishingChunk *>(user);
        if (s->next >= s->docs.size())
            std::remove(s->chunk.c_str());
        return Source::serve(url, type, content, user);
    }
};

// A failed build leaves nothing that passes for an index: a fresh build over an earlier
// index takes that index's files away too, and its chunk files; a chunk-only run that fails
// keeps its files, which are its state, and says it failed.
TEST_F(RuxBuild, AFailedBuildLeavesNoFilesThatPassForAnIndex)
{
    ASSERT_TRUE(build("ix", sample_docs(0, 40)));
    ASSERT_TRUE(exists(prefix("ix.idx")));
    VanishingChunk source;
    source.docs = sample_docs(0, 40);
    source.chunk = prefix("ix.0.cnk");
    Builder b = builder("ix", &source, 64);
    set_callback_coll_callback_rux_builder(b.get(), VanishingChunk::serve, &source);
    {
        ErrorRecorder errors;
        EXPECT_EQ(build_rux(b.get(), nullptr), nullptr);
        EXPECT_TRUE(errors.any_contains("can't open chunk file")) << errors.last();
    }
    EXPECT_EQ(b->failed, 1);
    for (const char *extension : {".idx", ".toc", ".alph", ".ccd", ".ctx", ".expt", ".expo", ".0.cnk", ".1.cnk"})
        EXPECT_FALSE(exists(prefix("ix") + extension)) << extension;

    Source more{sample_docs(0, 10)};
    Builder kept = builder("kept", &more, 0, 2, 1, 1);
    ASSERT_EQ(mkdir(prefix("kept.alph").c_str(), 0755), 0);
    {
        ErrorRecorder errors;
        EXPECT_EQ(build_rux(kept.get(), nullptr), nullptr);
    }
    EXPECT_EQ(kept->failed, 1);
    for (const char *extension : {".0.cnk", ".ccd", ".ctx", ".alph"})
        EXPECT_TRUE(exists(prefix("kept") + extension)) << extension;
}

// Chunk-only runs append to one chunk file and the side files; finishing gives the index a
// single build of all the documents gives.
TEST_F(RuxBuild, ChunkOnlyRunsFinishIntoTheSameIndex)
{
    ASSERT_TRUE(build("whole", sample_docs(0, 120)));

    Source first{sample_docs(0, 70)}, second{sample_docs(70, 120)};
    Builder b = builder("part", &first, 0, 2, 1, 1);
    EXPECT_EQ(build_rux(b.get(), nullptr), nullptr);
    const uint64_t after_first = bytes_of_file(prefix("part.0.cnk")).size();
    set_callback_coll_callback_rux_builder(b.get(), Source::serve, &second);
    EXPECT_EQ(build_rux(b.get(), nullptr), nullptr);
    EXPECT_GT(bytes_of_file(prefix("part.0.cnk")).size(), after_first);
    for (const char *extension : {".toc", ".idx", ".expo", ".1.cnk"})
        EXPECT_FALSE(exists(prefix("part") + extension)) << extension;

    b->chunk_only = 0;
    b->no_source = 1;
    rux *index = build_rux(b.get(), nullptr);
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(save_rux(prefix("part").c_str(), index), 0);
    rm_rux(index, 0);
    EXPECT_TRUE(exists(prefix("part.0.cnk")));   // the chunk-only build's state, kept
    EXPECT_EQ(bytes_of_file(prefix("whole.toc")), bytes_of_file(prefix("part.toc")));
    EXPECT_EQ(bytes_of_file(prefix("whole.ctx")), bytes_of_file(prefix("part.ctx")));
    EXPECT_EQ(bytes_of_file(prefix("whole.ccd")), bytes_of_file(prefix("part.ccd")));
    expect_sound(prefix("part"));
}

// The first token of a context shares the last position of the one before; Boolean terms
// are listed per virtual document and never posted; short wildcard words are left out. The
// Boolean term alone makes the title's field document; the body follows it.
TEST_F(RuxBuild, PositionsBooleanTermsAndWildcardWords)
{
    Source source{{xml_doc("u", "", "a b. c d\n\ne ABC xy", "news")}};
    Builder b = builder("ix", &source, 0, 1, 1);
    b->save_nb_doc_terms = 1;
    rux *built = build_rux(b.get(), nullptr);
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(save_rux(prefix("ix").c_str(), built), 0);
    rm_rux(built, 0);
    EXPECT_EQ(bytes_of_file(prefix("ix.expt")), "abc\n");

    Loader loader(prefix("ix"));
    rux *index = loader.load();
    ASSERT_NE(index, nullptr);
    using P = std::vector<std::pair<uint32_t, std::vector<uint32_t>>>;
    const struct {
        const char *word;
        uint32_t position;
    } expected[] = {{"a", 0}, {"b", 1}, {"c", 1}, {"d", 2}, {"e", 3}, {"abc", 4}, {"xy", 5}};
    for (const auto &e : expected)
        EXPECT_EQ(postings_of(index, e.word, 1), (P{{1, {e.position}}})) << e.word;
    const uint32_t *ids = nullptr;
    ASSERT_EQ(general_get_bool_terms_rux(&ids, index, 0), 1u);
    EXPECT_EQ(index->term_df[ids[0]], 0u);
    d_string *terms = init_d_string(100);
    general_get_bool_strings_rux(terms, index, 0);
    EXPECT_NE(std::string(get_buff_d_string(terms)).find("lang:news"), std::string::npos);
    free_d_string(terms);
    ASSERT_EQ(index->docs->has_term_counts, 1);
    EXPECT_EQ(index->docs->term_counts[0], 7);   // Boolean terms are not counted
    rm_rux(index, 0);
}

// Every token's term id in P.ctx is an occurrence at its place: in one-context documents,
// where the skip pairs of a term of 300 postings spread over many chunks are followed too,
// and in documents of several sentences (a context's first token shares the position of
// the one before) whose titles end with a Boolean term, which has no posting.
TEST_F(RuxBuild, ContextFileAgreesWithThePostings)
{
    std::vector<Doc> docs;
    for (int i = 0; i < 300; i++)
        docs.push_back(xml_doc("u" + std::to_string(i), "shared words w" + std::to_string(i % 11) + " shared", "", ""));
    ASSERT_TRUE(build("one", docs, 200));
    ASSERT_TRUE(build("several", sample_docs(0, 40)));
    for (const char *name : {"one", "several"}) {
        SCOPED_TRACE(name);
        Loader loader(prefix(name));
        rux *index = loader.load();
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(context_check_findings(index), "");
        rm_rux(index, 0);
    }
}

// With a log level, progress goes to <log prefix>.log (created by pass 1, appended to by
// pass 2) and a log that cannot be opened stops the build.
TEST_F(RuxBuild, LogLevelWritesTheBuildLog)
{
    Source source{sample_docs(0, 30)};
    Builder b = builder("ix", &source, 0, 0, 0);
    b->log_level = 1;
    strcpy_d_string(b->log_prefix, prefix("build").c_str());
    rux *index = build_rux(b.get(), nullptr);
    ASSERT_NE(index, nullptr);
    rm_rux(index, 0);
    const std::string log = bytes_of_file(prefix("build.log"));
    EXPECT_NE(log.find("FIELDS=0 DOCS=0 TERMS="), std::string::npos) << log;
    EXPECT_NE(log.find("FIELDS=60 DOCS=30 TERMS="), std::string::npos) << log;
    EXPECT_NE(log.find("TERM: 0\n"), std::string::npos) << log;

    Source again{sample_docs(0, 30)};
    Builder blocked = builder("ix2", &again, 0, 0, 0);
    blocked->log_level = 1;
    strcpy_d_string(blocked->log_prefix, prefix("no/such/dir/build").c_str());
    ErrorRecorder errors;
    EXPECT_EQ(build_rux(blocked.get(), nullptr), nullptr);
    EXPECT_EQ(errors.last(), "can't open log file");
}

// Documents with bytes that are not UTF-8 are counted once each, in one line of the build's
// summary on standard output, or of its log with a log level.
TEST_F(RuxBuild, DocumentsWithBytesThatAreNotUtf8AreCountedOnce)
{
    std::vector<Doc> docs = sample_docs(0, 4);
    docs[1] = xml_doc("http://example.org/latin1", "Caf\xE9 titles", "na\xEFve \xAB words \xBB", "en");
    docs[3] = xml_doc("http://example.org/cut", "", "a sequence cut short \xE4\xB8", "fr");
    const std::string line = "2 documents held bytes that are not UTF-8: each such byte ended a word\n";
    for (int32_t log_level : {0, 1}) {
        SCOPED_TRACE(log_level);
        const std::string name = "ix" + std::to_string(log_level);
        Source source{docs};
        Builder b = builder(name, &source);
        b->log_level = log_level;
        testing::internal::CaptureStdout();
        rux *index = build_rux(b.get(), nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(index, nullptr);
        rm_rux(index, 0);
        const std::string log = log_level != 0 ? bytes_of_file(prefix(name + ".log")) : out;
        const size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
        if (log_level != 0) {
            EXPECT_EQ(out.find("UTF-8"), std::string::npos) << out;
        }
    }
    Source clean{sample_docs(0, 4)};
    Builder b = builder("clean", &clean);
    testing::internal::CaptureStdout();
    rux *index = build_rux(b.get(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("UTF-8"), std::string::npos);
    ASSERT_NE(index, nullptr);
    rm_rux(index, 0);
}

// Reading the collection again finds every token's id in P.ctx; an id changed in the
// context file is reported with its term and document.
TEST_F(RuxBuild, CheckAgainstTheCollectionFindsChangedContexts)
{
    Source source{sample_docs(0, 12)};
    Builder b = builder("ix", &source);
    rux *built = build_rux(b.get(), nullptr);
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(save_rux(prefix("ix").c_str(), built), 0);
    rm_rux(built, 0);
    auto run_check = [&] {
        Loader loader(prefix("ix"));
        rux *index = loader.load();
        EXPECT_NE(index, nullptr);
        source.next = 0;   // the collection read again from its start
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(check_build_rux(b.get(), index, nullptr), 1);
        const std::string progress = testing::internal::GetCapturedStderr();
        const std::string found = testing::internal::GetCapturedStdout();
        EXPECT_EQ(progress, "0\n10\n20\n");
        rm_rux(index, 0);
        return found;
    };
    EXPECT_EQ(run_check(), "");
    // The first context of document 0 is "Title 0 of ABC": its first id is "title"'s.
    std::string ctx = bytes_of_file(prefix("ix.ctx"));
    ASSERT_GT(ctx.size(), 5u);
    const char stored = ctx[4];
    ctx[4] = static_cast<char>(stored + 1);
    FILE *file = fopen(prefix("ix.ctx").c_str(), "wb");
    fwrite(ctx.data(), 1, ctx.size(), file);
    fclose(file);
    EXPECT_EQ(run_check(), "term " + std::to_string(static_cast<unsigned char>(stored)) + " in doc 0 does not match\n");
}

// A first field document without concordance text (a Boolean term alone) trains the code on
// every byte value counted once; later texts still code and decode.
TEST_F(RuxBuild, EmptyFirstConcordanceTextGivesTheDefaultCode)
{
    ASSERT_TRUE(build("ix", {xml_doc("u0", "", "", "en"), xml_doc("u1", "Zebra ~ text", "", "")}));
    Loader loader(prefix("ix"));
    rux *index = loader.load();
    ASSERT_NE(index, nullptr);
    d_string *text = init_d_string(100);
    get_text_rux_concordance(text, index->concordance, 1, nullptr);
    EXPECT_STREQ(get_buff_d_string(text), "Zebra ~ text ");
    EXPECT_EQ(get_text_rux_concordance(text, index->concordance, 0, nullptr), 0u);
    free_d_string(text);
    rm_rux(index, 0);
}

// A posting larger than the whole budget flushes what is pending (an empty chunk when
// nothing is) and then sits alone in the next chunk.
TEST_F(RuxBuild, PostingLargerThanTheBudgetStartsAChunk)
{
    Source none;
    Builder b = builder("ix", &none, 10, 0, 0);
    const unsigned char big[20] = {0, 18, 1, 0};
    ASSERT_NE(add_elt_hash_long(b->local_of_term, 0, 0), 0u);
    b->nb_local_terms = 1;
    rux_col_list *list = b->columns;
    ASSERT_EQ(push_rux_coll_list(list, big, sizeof big, 0, b.get()), 1);
    EXPECT_EQ(list->nb_chunks, 1u);
    EXPECT_EQ(bytes_of_file(prefix("ix.0.cnk")), "");
    ASSERT_EQ(push_rux_coll_list(list, big, 5, 0, b.get()), 1);
    EXPECT_EQ(list->nb_chunks, 2u);
    const std::string chunk = bytes_of_file(prefix("ix.1.cnk"));
    ASSERT_EQ(chunk.size(), 12u + 20u);
    EXPECT_EQ(chunk.substr(0, 12), std::string("\0\0\0\0\1\0\0\0\x14\0\0\0", 12));
    EXPECT_EQ(get_at_dl_tab(b->nb_flushed, 0), 1);

    ErrorRecorder errors;
    EXPECT_EQ(push_rux_coll_list(list, big, 4, 0, b.get()), 0);
    EXPECT_EQ(errors.last(), "ERROR: cell_size=4, cell_size<5\n");
}

// A file of the build that cannot be created or written stops it, naming the file.
TEST_F(RuxBuild, UnwritableFilesStopTheBuildNamingThem)
{
    const struct {
        const char *file;
        bool full_device;   // a link to /dev/full: opens, then every write fails
    } cases[] = {{"toc", false}, {"toc", true}, {"1.cnk", false}, {"1.cnk", true}, {"ctx", false},
                 {"ctx", true}, {"ccd", true}, {"alph", false}};
    for (const auto &c : cases) {
        const std::string name = std::string("ix_") + c.file + (c.full_device ? "_full" : "");
        const std::string path = prefix(name) + "." + c.file;
        if (c.full_device)
            ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
        else
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        ErrorRecorder errors;
        EXPECT_FALSE(build(name, sample_docs(0, 30), 64)) << path;
        EXPECT_TRUE(errors.any_contains(path)) << path << ": " << errors.last();
    }
}

// The files whose paths start with dir that the process holds open.
std::vector<std::string> open_files_under(const std::string &dir)
{
    std::vector<std::string> open;
    if (DIR *fds = opendir("/proc/self/fd")) {
        while (const dirent *fd = readdir(fds)) {
            char target[4096];
            const ssize_t n = readlink(("/proc/self/fd/" + std::string(fd->d_name)).c_str(), target, sizeof target);
            if (n > 0 && std::string(target, static_cast<size_t>(n)).starts_with(dir))
                open.emplace_back(target, static_cast<size_t>(n));
        }
        closedir(fds);
    }
    return open;
}

// A program's report hook that throws leaves the build at once. The files written through
// buffers of the build's own (P.toc, P.ccd, P.ctx) are closed before those buffers go, so
// that no later flush writes from freed memory, and nothing is raised while the build unwinds, even for a file
// whose last bytes cannot be written (an error raised then could end the program). Run in a
// child: the tables of a build left so are not freed.
TEST_F(RuxBuild, AReportHookThatThrowsLeavesNoIndexFileOpen)
{
    struct Stop {
        int32_t event, phase;
    };
    const struct {
        const char *name;
        Stop at;
        const char *full;   // a file linked to /dev/full, or null
    } cases[] = {{"read", {RUX_BUILD_READ, RUX_BUILD_READING}, "ccd"},
                 {"writing", {RUX_BUILD_PROGRESS, RUX_BUILD_WRITING}, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("stopped_") + c.name;
        if (c.full != nullptr) {
            ASSERT_EQ(symlink("/dev/full", (prefix(name) + "." + c.full).c_str()), 0);
        }
        Source source{sample_docs(0, 30)};
        Builder b = builder(name, &source, 64);
        Stop at = c.at;
        b->report = [](const rux_build_report *report, void *user) {
            const auto *stop = static_cast<const Stop *>(user);
            if (report->event == stop->event && report->phase == stop->phase)
                throw *stop;
        };
        b->report_user = &at;
        fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            qv_test::ErrorRecorder errors;
            try {
                build_rux(b.get(), nullptr);
                failures |= 1;   // not stopped
            } catch (const Stop &) {
            }
            if (errors.any_contains(name))
                failures |= 2;
            for (const std::string &file : open_files_under(prefix(name)))
                if (file.ends_with(".toc") || file.ends_with(".ccd") || file.ends_with(".ctx"))
                    failures |= 4;
            _exit(failures);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not stopped, 2: raised while unwinding, 4: a file left open";
    }
}

// Damaged chunk files are refused with the fault, never read past their end.
TEST_F(RuxBuild, DamagedChunkRecordsAreRefused)
{
    const std::string posting("\0\3\1\0\3", 5);
    auto record = [](int32_t term, int32_t n, int32_t count, const std::string &bytes) {
        std::string r;
        for (int32_t v : {term, n, count})
            for (int i = 0; i < 4; i++)
                r += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i) & 0xFF);
        return r + bytes;
    };
    const struct {
        const char *what;
        std::string file;
        const char *error;
    } cases[] = {
        {"cut header", record(0, 1, 5, posting).substr(0, 7), "the chunk end prematually"},
        {"cut postings", record(0, 1, 5, posting).substr(0, 15), "the chunk end prematually"},
        {"byte count past the file", record(0, 1, 1 << 30, posting), "the chunk end prematually"},
        {"fewer than 5 bytes a posting", record(0, 2, 5, posting), "corrupt data in chunk"},
        {"negative term", record(-1, 1, 5, posting), "corrupt data in chunk"},
        {"terms not increasing", record(1, 1, 5, posting) + record(1, 1, 5, posting), "corrupt data in chunk"},
    };
    for (const auto &c : cases) {
        FILE *file = fopen(prefix("bad.0.cnk").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(c.file.data(), 1, c.file.size(), file);
        fclose(file);
        Builder b(init_rux_builder(0));
        rux_col_list_dchunk *reader = init_rux_col_list_dchunk(prefix("bad").c_str(), 0);
        ASSERT_NE(reader, nullptr);
        ErrorRecorder errors;
        int loaded;
        while ((loaded = load_next_term_rux_col_list_dchunk(reader, b.get())) == 1) {
        }
        EXPECT_EQ(loaded, -1) << c.what;
        EXPECT_TRUE(errors.any_contains(c.error)) << c.what << ": " << errors.last();
        rm_rux_col_list_dchunk(reader);
    }
}

// A chunk file cut at any length ends cleanly at a record boundary or is refused.
TEST_F(RuxBuild, ChunkCutAtEveryLengthEndsOrIsRefused)
{
    Source source{sample_docs(0, 6)};
    Builder kept = builder("ix", &source, 0, 2, 1, 1);   // chunk-only: the chunk file stays
    ASSERT_EQ(build_rux(kept.get(), nullptr), nullptr);
    const std::string whole = bytes_of_file(prefix("ix.0.cnk"));
    ASSERT_GT(whole.size(), 100u);
    Builder b(init_rux_builder(0));
    for (size_t length = 0; length <= whole.size(); length++) {
        FILE *file = fopen(prefix("cut.0.cnk").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(whole.data(), 1, length, file);
        fclose(file);
        rux_col_list_dchunk *reader = init_rux_col_list_dchunk(prefix("cut").c_str(), 0);
        ASSERT_NE(reader, nullptr);
        ErrorRecorder errors;
        uint64_t read = 0;
        int loaded;
        while ((loaded = load_next_term_rux_col_list_dchunk(reader, b.get())) == 1)
            read += 12 + last_c_d_string(reader->bytes);
        if (loaded == 0)
            EXPECT_EQ(read, length) << length;   // only a cut between records reads to the end
        else
            EXPECT_TRUE(errors.any_contains("the chunk end prematually")) << length << ": " << errors.last();
        rm_rux_col_list_dchunk(reader);
    }
}

// Pass 2 stops on a chunk whose postings do not fill their record, and on a missing chunk.
TEST_F(RuxBuild, PassTwoStopsOnBadOrMissingChunks)
{
    Source source{sample_docs(0, 40)};
    Builder b = builder("ix", &source, 0, 0, 0, 1);
    ASSERT_EQ(build_rux(b.get(), nullptr), nullptr);
    std::string chunk = bytes_of_file(prefix("ix.0.cnk"));
    chunk[12 + 1] = static_cast<char>(0x7F);   // the first posting's length runs past its record
    FILE *file = fopen(prefix("ix.0.cnk").c_str(), "wb");
    fwrite(chunk.data(), 1, chunk.size(), file);
    fclose(file);
    b->chunk_only = 0;
    ErrorRecorder errors;
    EXPECT_EQ(pass2_build_rux(b.get()), nullptr);
    EXPECT_TRUE(errors.any_contains("corrupt data in chunk")) << errors.last();

    rm_rux_col_list(b->columns);
    b->columns = init_rux_col_list(RUX_CHUNK_BUDGET, prefix("ix").c_str());
    b->columns->nb_chunks = 2;
    EXPECT_EQ(pass2_build_rux(b.get()), nullptr);
    EXPECT_TRUE(errors.any_contains("can't open chunk file")) << errors.last();
}

// Finishing reads by recorded places: one pointing at another term's record is refused.
TEST_F(RuxBuild, FinishingRefusesAnOffsetOfAnotherTerm)
{
    Source source{sample_docs(0, 10)};
    Builder b = builder("ix", &source, 0, 0, 0, 1);
    ASSERT_EQ(build_rux(b.get(), nullptr), nullptr);
    std::vector<uint32_t> posted;   // Boolean terms have ids but no records
    for (uint32_t t = 0; t < b->chunk_records->nb_lists; t++)
        if (get_at_dl_tab(b->chunk_records->counts, t) != 0)
            posted.push_back(t);
    ASSERT_GE(posted.size(), 2u);
    dl_tab *places = init_dl_tab(10);
    ASSERT_EQ(dump_list_long_list_set(places, posted[0], b->chunk_records), 1u);
    ASSERT_EQ(forward_push_cell_long_list_set(b->chunk_records, posted[1], get_at_dl_tab(places, 0)), 1);
    free_dl_tab(places);
    b->chunk_only = 0;
    b->no_source = 1;
    ErrorRecorder errors;
    EXPECT_EQ(build_rux(b.get(), nullptr), nullptr);
    EXPECT_TRUE(errors.any_contains("the term chunk offset is not correct")) << errors.last();
}

// Occurrences come back per term in push order whatever runs they were chained over, with
// their contexts when they had them; a term some of whose occurrences had none cannot be
// coded with contexts. Clearing keeps one page of the store, and the next document finds
// its terms in fresh entries.
TEST(RuxDocList, GathersEachTermsOccurrencesInPushOrder)
{
    std::unique_ptr<rux_doc_list, void (*)(rux_doc_list *)> list(init_rux_doc_list(), rm_rux_doc_list);
    ASSERT_NE(list, nullptr);
    // Interleaved, so that the runs of the three terms alternate in the store; term 7 grows
    // past several store pages.
    for (uint32_t p = 0; p < 200000; p++) {
        ASSERT_EQ(push_rux_doc_list(list.get(), 7, p, p + 1, 2 * p), 1);
        if (p % 1000 == 0) {
            ASSERT_EQ(push_rux_doc_list(list.get(), 9000, p, RUX_NO_CONTEXT, RUX_NO_CONTEXT), 1);
        }
        if (p == 5) {
            ASSERT_EQ(push_rux_doc_list(list.get(), 70000, p, 1, 1), 1);
        }
    }
    ASSERT_EQ(push_rux_doc_list(list.get(), 70000, 9, RUX_NO_CONTEXT, RUX_NO_CONTEXT), 1);
    ASSERT_EQ(list->nb_entries, 3u);
    EXPECT_GT(list->store.size(), 2u);   // term 7's runs span pages
    ASSERT_EQ(gather_rux_doc_list(list.get(), 0, 1), 1);
    ASSERT_EQ(list->positions.size(), 200000u);
    bool in_order = true;
    for (uint32_t p = 0; p < 200000; p++)
        in_order = in_order && list->positions[p] == p && list->numbers[p] == p + 1 && list->values[p] == 2 * p;
    EXPECT_TRUE(in_order);
    ASSERT_EQ(gather_rux_doc_list(list.get(), 1, 0), 1);
    std::vector<uint32_t> expected;
    for (uint32_t p = 0; p < 200000; p += 1000)
        expected.push_back(p);
    EXPECT_EQ(list->positions, expected);
    EXPECT_EQ(gather_rux_doc_list(list.get(), 1, 1), 0);   // no contexts
    EXPECT_EQ(gather_rux_doc_list(list.get(), 2, 1), 0);   // some without
    ASSERT_EQ(gather_rux_doc_list(list.get(), 2, 0), 1);
    EXPECT_EQ(list->positions, (std::vector<uint32_t>{5, 9}));
    // A document that places its own tokens may go back; the largest values come back too.
    const std::vector<uint32_t> placed = {5, 3, 3, UINT32_MAX, 0, 1u << 31};
    for (uint32_t p : placed)
        ASSERT_EQ(push_rux_doc_list(list.get(), 123, p, UINT32_MAX - 1, RUX_NO_CONTEXT), 1);
    ASSERT_EQ(gather_rux_doc_list(list.get(), 3, 1), 1);
    EXPECT_EQ(list->positions, placed);
    EXPECT_EQ(list->numbers, std::vector<uint32_t>(placed.size(), UINT32_MAX - 1));
    EXPECT_EQ(list->values, std::vector<uint32_t>(placed.size(), RUX_NO_CONTEXT));
    ErrorRecorder errors;
    std::unique_ptr<d_string, void (*)(d_string *)> out(init_d_string(16), free_d_string),
        scratch(init_d_string(16), free_d_string);
    EXPECT_EQ(flush_rux_doc_list(out.get(), list.get(), 2, 1, 1, scratch.get()), 0u);
    EXPECT_TRUE(errors.any_contains("para and hoc does not match")) << errors.last();

    clear_rux_doc_list(list.get());
    EXPECT_EQ(list->nb_entries, 0u);
    EXPECT_EQ(list->store.size(), 1u);
    ASSERT_EQ(push_rux_doc_list(list.get(), 9000, 5, RUX_NO_CONTEXT, RUX_NO_CONTEXT), 1);
    ASSERT_EQ(list->nb_entries, 1u);
    EXPECT_EQ(entry_rux_doc_list(list.get(), 0).term, 9000u);
    ASSERT_EQ(gather_rux_doc_list(list.get(), 0, 0), 1);
    EXPECT_EQ(list->positions, std::vector<uint32_t>{5});
}

// Without contexts a term's steps are coded in the token loop when they are short and there
// is room in its run, and out of line otherwise: steps at each coding width's edges, steps
// back and wrapping, and runs that fill up in either way all come back as pushed.
TEST(RuxDocList, StepsOfEveryLengthComeBackInOrder)
{
    std::unique_ptr<rux_doc_list, void (*)(rux_doc_list *)> list(init_rux_doc_list(), rm_rux_doc_list);
    ASSERT_NE(list, nullptr);
    const uint32_t steps[] = {1, 0x7e, 0x7f, 0x80, 0x3ffe, 0x3fff, 0x4000, 0x1fffff, 0, 1, 1, 1};
    std::vector<uint32_t> spread, dense;
    uint32_t position = 0;
    for (int round = 0; round < 40; round++)
        for (uint32_t step : steps) {
            position += step;
            spread.push_back(position);
            dense.push_back(static_cast<uint32_t>(dense.size()));
            ASSERT_EQ(push_rux_doc_list(list.get(), 11, spread.back(), RUX_NO_CONTEXT, RUX_NO_CONTEXT), 1);
            ASSERT_EQ(push_rux_doc_list(list.get(), 5000, dense.back(), RUX_NO_CONTEXT, RUX_NO_CONTEXT), 1);
        }
    for (uint32_t p : {position - 1, 0u, UINT32_MAX, 7u, 6u, 0x80u + 6u}) {
        spread.push_back(p);
        ASSERT_EQ(push_rux_doc_list(list.get(), 11, p, RUX_NO_CONTEXT, RUX_NO_CONTEXT), 1);
    }
    ASSERT_EQ(list->nb_entries, 2u);
    EXPECT_EQ(entry_rux_doc_list(list.get(), 0).tf, spread.size());
    ASSERT_EQ(gather_rux_doc_list(list.get(), 0, 0), 1);
    EXPECT_EQ(list->positions, spread);
    ASSERT_EQ(gather_rux_doc_list(list.get(), 1, 0), 1);
    EXPECT_EQ(list->positions, dense);
    EXPECT_EQ(list->nb_pushed, spread.size() + dense.size());
}

}  // namespace
