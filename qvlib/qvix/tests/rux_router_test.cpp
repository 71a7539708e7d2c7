// The router and P.rtr, the global update of a set (at load and as the run mode over saved
// members), the term statistics a lone member falls back to, and URL listing.
#include "qvix/index/rux_router.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qvix/index/field_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_source.h"
#include "qvix/build/rux_builder_state.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_patch.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"

using qv_test::ScratchDir;

namespace {

// Returns the whole file as raw bytes. A file that cannot be opened gives an empty string, just as
// an empty file does, so a comparison with expected bytes fails instead of crashing.
std::string file_bytes(const std::string &path)
{
    std::string bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    char chunk[4096];
    // The length of each piece comes from fread, so NUL bytes inside the file are kept. A read of
    // 0 ends the loop, at the end of the file as well as on a read error.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.append(chunk, n);
    p_fclose(f);
    return bytes;
}

template <class T>
T *heap_copy(const std::vector<T> &values)
{
    // At least one element is allocated, so an empty vector, such as the skip table in make_index,
    // does not turn into a request for zero bytes. The array goes to a rux or its docs, and the
    // tests release it only through rm_rux.
    auto *array = static_cast<T *>(qv_alloc(sizeof(T) * std::max<size_t>(values.size(), 1)));
    std::copy(values.begin(), values.end(), array);
    return array;
}

// n single-document virtual documents with URLs u0, u1, ...
rux_docs *make_docs(uint32_t n)
{
    rux_docs *docs = init_rux_docs();
    docs->nb_docs = docs->nb_vdocs = n;
    docs->sorted_until = static_cast<int32_t>(n);
    docs->min_date = static_cast<int32_t>(QV_NONE);
    std::vector<uint32_t> ids(n), zeros(n, 0), url_offsets;
    std::vector<uint64_t> info_offsets(n, 0);
    // The URL pool opens with a NUL, so no URL sits at offset 0. For n = 2 the pool is NUL, "u0"
    // NUL, "u1" NUL: the offsets are 1 and 4 and urls_size is 7.
    std::string urls(1, '\0');
    for (uint32_t i = 0; i < n; i++) {
        ids[i] = i;
        // The offset must be taken before the URL is appended, while the pool's size is still the
        // place where the URL will begin.
        url_offsets.push_back(static_cast<uint32_t>(urls.size()));
        urls += "u" + std::to_string(i) + '\0';
    }
    // Each document is its own virtual document, so the map from document to virtual document and
    // the map back to the first document are the same identity list.
    docs->vdoc_of_doc = heap_copy(ids);
    docs->first_doc = heap_copy(ids);
    docs->field_of_doc = heap_copy(zeros);
    docs->bool_starts = heap_copy(zeros);
    docs->dates = heap_copy(zeros);
    docs->url_offsets = heap_copy(url_offsets);
    docs->urls = heap_copy(std::vector<char>(urls.begin(), urls.end()));
    docs->urls_size = static_cast<uint32_t>(urls.size());
    // The info pool is a single NUL, and every info offset is 0, so each document's info is the
    // empty string.
    docs->infos = heap_copy(std::vector<char>(1, '\0'));
    docs->infos_size = 1;
    docs->info_offsets = heap_copy(info_offsets);
    return docs;
}

// Adds the words w0, w1, ... in number order to an empty table, so that word number and id agree;
// the P.rtr test relies on this when it expects id 2 for "w2".
rux_alph *make_alph(uint32_t nb_words)
{
    rux_alph *alph = init_rux_alph();
    for (uint32_t i = 0; i < nb_words; i++) {
        std::string word = "w" + std::to_string(i);
        get_id_rux_alph(alph, word.data(), 1, 0, 1, nullptr);
    }
    return alph;
}

// A local index of n documents whose terms have the given document frequencies, with a
// word table of as many words, a field mapping and a grammar tokenizer.
rux *make_index(uint32_t nb_docs, const std::vector<uint32_t> &df)
{
    rux *index = init_rux();
    const auto t = static_cast<uint32_t>(df.size());
    index->nb_terms = t;
    index->term_df = heap_copy(df);
    // The terms get a document frequency but no postings: last document, toc offset and first skip
    // are all zero. Such an index serves for comparing figures and members, not for reading a
    // term.
    index->term_last_doc = heap_copy(std::vector<uint32_t>(t, 0));
    index->term_toc_offset = heap_copy(std::vector<uint64_t>(t, 0));
    index->term_first_skip = heap_copy(std::vector<uint32_t>(t, 0));
    index->skip = heap_copy(std::vector<uint64_t>{});
    index->skip_interval = 100;
    index->docs = make_docs(nb_docs);
    index->alph = make_alph(t);
    index->tokenizer = gram_tokenizer_to_tokenizer_o(init_gram_tokenizer());
    index->tokenizer->count++;   // the index holds it, as a loaded one does
    index->fields = init_field_mapping();
    add_std_field_field_mapping(index->fields, "title");
    // "price" is the second field added but the first integer field, which is why the P.rtr test
    // expects it to have integer field id 0.
    add_int_field_field_mapping(index->fields, "price");
    return index;
}

// Builds a set over existing indexes. The pointers are copied, not the indexes, and the set takes
// them over: a test that has made a set releases the set alone, not its components.
rux *make_set(std::vector<rux *> components)
{
    rux *set = init_rux();
    set->kind = RUX_SET;
    set->nb_components = static_cast<uint32_t>(components.size());
    set->components = heap_copy(components);
    return set;
}

class RuxRouter : public ::testing::Test {
  protected:
    // Runs before each test, so within one process the registration is repeated and has to answer
    // 1 every time.
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }

    // Saves an index of n documents under name, with its P.toc and P.alph.
    std::string save_member(const std::string &name, uint32_t nb_docs)
    {
        const std::string p = dir.path() + "/" + name;
        rux *index = make_index(nb_docs, {1, 2});
        // The two savers report success differently: save_rux answers 0, save_rux_alph answers 1.
        EXPECT_EQ(save_rux(p.c_str(), index), 0);
        EXPECT_EQ(save_rux_alph(index->alph, (p + ".alph").c_str()), 1);
        // The index in memory is gone before the path is returned, so whatever a test reads later
        // under this prefix comes from the files.
        rm_rux(index, 0);
        FILE *toc = std::fopen((p + ".toc").c_str(), "wb");
        EXPECT_NE(toc, nullptr);
        std::fwrite("\0\0\0\0\0\0\0\0", 1, 8, toc);
        p_fclose(toc);
        return p;
    }

    // Loads one saved member through a loader of its own, with no set around it, so the caller
    // sees exactly what the member's files hold. The result may be null, and the caller releases
    // it.
    rux *load_alone(const std::string &prefix)
    {
        rux_loader loader{};
        loader.prefix = strdup_d_string(prefix.c_str());
        loader.speller_config = init_d_string(10);
        rux *index = load_single_from_loader_rux(&loader, nullptr, nullptr);
        free_d_string(loader.prefix);
        free_d_string(loader.speller_config);
        // The loader is left with a word table to give up after the load; the index goes on being
        // used by the caller after this.
        rm_rux_alph(loader.alph, 0);
        return index;
    }

    ScratchDir dir;
};

// ------------------------------------------------------------------ P.rtr

TEST_F(RuxRouter, FileHoldsWordTableFieldsAndTokenizerInOrderAndReadsBack)
{
    rux *index = make_index(3, {1, 1, 1});
    const std::string path = dir.path() + "/ix.rtr";
    ASSERT_EQ(build_from_rux_rux_router(path.c_str(), index), 1);
    // The expected bytes come from the three member writers run one after another on a single
    // stream. Changing their order here would change the file format the test demands.
    const std::string expected = qv_test::bytes_written_by([&](FILE *f) {
        EXPECT_EQ(write_rux_alph(index->alph, f), 1);
        EXPECT_EQ(write_field_mapping(f, index->fields), 1);
        EXPECT_EQ(write_tokenizer_o(index->tokenizer, f), 1);
    });
    // A plain truth check keeps two binary strings out of the failure message.
    EXPECT_TRUE(file_bytes(path) == expected);

    rux_router *router = load_rux_router(path.c_str());
    ASSERT_NE(router, nullptr);
    char word[] = "w2";
    EXPECT_EQ(get_id_rux_alph(router->alph, word, 0, 0, 0, nullptr), 2u);
    EXPECT_EQ(get_int_field_id_field_mapping("price", router->fields), 0u);
    EXPECT_EQ(router->tokenizer->kind, index->tokenizer->kind);
    rm_rux_router(router, 0);
    rm_rux(index, 0);
}

TEST_F(RuxRouter, UnreadableFileGivesNoRouter)
{
    EXPECT_EQ(load_rux_router((dir.path() + "/absent.rtr").c_str()), nullptr);
    rux *index = make_index(2, {1});
    const std::string path = dir.path() + "/ix.rtr";
    ASSERT_EQ(build_from_rux_rux_router(path.c_str(), index), 1);
    rm_rux(index, 0);
    const std::string whole = file_bytes(path);
    // Every cut falls inside one of the three members; none may be half taken.
    for (size_t cut = 0; cut < whole.size(); cut += std::max<size_t>(1, whole.size() / 97)) {
        // Only one stderr capture may be open at a time, so each round has to close its own with
        // GetCapturedStderr before the next begins.
        testing::internal::CaptureStderr();
        qv_test::ErrorRecorder errors;
        FILE *f = qv_test::stream_of(whole.substr(0, cut));
        EXPECT_EQ(read_rux_router(f), nullptr) << "cut at " << cut;
        p_fclose(f);
        testing::internal::GetCapturedStderr();
    }
}

// A refused allocation anywhere in the three readers gives no router and leaks nothing.
TEST_F(RuxRouter, ReaderGivesNoRouterWhenMemoryRunsOut)
{
    rux *index = make_index(2, {1, 1});
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) {
        EXPECT_EQ(write_rux_alph(index->alph, f), 1);
        EXPECT_EQ(write_field_mapping(f, index->fields), 1);
        EXPECT_EQ(write_tokenizer_o(index->tokenizer, f), 1);
    });
    rm_rux(index, 0);
    qv_test::ErrorRecorder errors;
    // Round nth refuses the nth allocation of the read. The rounds go on until one ends with
    // nothing refused, which means nth has passed the last allocation and the read must have
    // succeeded.
    for (uint64_t nth = 1;; nth++) {
        FILE *f = qv_test::stream_of(bytes);
        rux_router *router = nullptr;
        bool refused = false;
        {
            // The scope covers the read alone, so opening and closing the stream are not refused,
            // and failed() is asked while the object still exists.
            qv_test::FailNthAllocation failing(nth);
            router = read_rux_router(f);
            refused = failing.failed();
        }
        p_fclose(f);
        if (!refused) {
            ASSERT_NE(router, nullptr);
            EXPECT_GT(nth, 1u);   // the loop reached the readers at all
            rm_rux_router(router, 0);
            break;
        }
        EXPECT_EQ(router, nullptr) << "allocation " << nth;
        // Normally the pointer is null here. If the expectation above failed, the loop continues,
        // and this keeps the unexpected router from leaking.
        rm_rux_router(router, 0);
    }
}

TEST_F(RuxRouter, OnlyALocalIndexBuildsTheFile)
{
    rux *remote = init_rux();
    remote->kind = RUX_REMOTE;
    const std::string path = dir.path() + "/r.rtr";
    testing::internal::CaptureStderr();
    EXPECT_EQ(build_from_rux_rux_router(path.c_str(), remote), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "router can only build from local rux\n");
    // The refusal must come before the output is opened: not even an empty file may be left at the
    // path.
    EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
    rm_rux(remote, 0);

    rux *index = make_index(1, {1});
    // A local index is accepted, but the directory does not exist, so the failure to open the file
    // has to come back as 0.
    EXPECT_EQ(build_from_rux_rux_router((dir.path() + "/no/such/dir.rtr").c_str(), index), 0);
    rm_rux(index, 0);
}

// ------------------------------------------------------------------ router of a loaded index

// Router and index release in either order; ASan sees any member freed under the other.
TEST_F(RuxRouter, LocalIndexSharesItsMembers)
{
    for (bool router_first : {true, false}) {
        rux *index = make_index(2, {1, 1});
        rux_router *router = get_router_rux(index);
        ASSERT_NE(router, nullptr);
        // Equal pointers show that the router holds the index's own members and not copies, so
        // each member has to survive whichever of the two is released first.
        EXPECT_EQ(router->alph, index->alph);
        EXPECT_EQ(router->fields, index->fields);
        EXPECT_EQ(router->tokenizer, index->tokenizer);
        if (router_first) {
            rm_rux_router(router, 0);
            rm_rux(index, 0);
        } else {
            rm_rux(index, 0);
            rm_rux_router(router, 0);
        }
    }
}

TEST_F(RuxRouter, SetTakesTheWordTableOfTheComponentWithMostTerms)
{
    // The term counts are 100, 250 and 250. The word table comes from the first component that
    // reaches the highest count, so a later equal count does not replace it, whereas fields and
    // tokenizer come from the last component.
    rux *small = make_index(1, std::vector<uint32_t>(100, 1));
    rux *large = make_index(1, std::vector<uint32_t>(250, 1));
    rux *tie = make_index(1, std::vector<uint32_t>(250, 1));
    rux *set = make_set({small, large, tie});
    rux_router *router = get_router_rux(set);
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(router->alph, large->alph);
    EXPECT_EQ(router->fields, tie->fields);        // the last found
    EXPECT_EQ(router->tokenizer, tie->tokenizer);
    // The set goes first, so the router's members from two different components must still be
    // valid when it is released afterwards.
    rm_rux(set, 0);
    rm_rux_router(router, 0);
}

TEST_F(RuxRouter, NoRouterWithoutEveryMember)
{
    EXPECT_EQ(get_router_rux(nullptr), nullptr);
    rux *remote = init_rux();
    remote->kind = RUX_REMOTE;
    EXPECT_EQ(get_router_rux(remote), nullptr);
    rm_rux(remote, 0);

    rux *bare = make_index(1, {1});
    rm_field_mapping(bare->fields, 0);
    // The pointer is cleared after the mapping is released, since rm_rux would otherwise meet a
    // freed mapping when the set is removed.
    bare->fields = nullptr;
    EXPECT_EQ(get_router_rux(bare), nullptr);
    rux *set = make_set({bare});
    EXPECT_EQ(get_router_rux(set), nullptr);
    // This component has fields, a tokenizer and a word table without words, but no terms, and the
    // set still yields no router.
    rux *empty = make_set({make_index(1, {})});
    EXPECT_EQ(get_router_rux(empty), nullptr);
    rm_rux(set, 0);
    rm_rux(empty, 0);
}

// ------------------------------------------------------------------ global statistics

TEST_F(RuxRouter, SetLoadSumsFrequenciesIntoEveryComponent)
{
    // Expected sums: term 0 has 3 + 4 = 7, term 1 has 1 + 0 = 1, term 2 exists only in b and has
    // 5. The documents sum to 10 + 20 = 30. The shared table is as long as the longest
    // component's, so a gets three entries although it has two terms.
    rux *a = make_index(10, {3, 1});
    rux *b = make_index(20, {4, 0, 5});
    rux *set = make_set({a, b});
    global_update_multi_rux(set, nullptr);
    for (rux *c : {a, b}) {
        ASSERT_EQ(c->nb_global_df, 3u);
        EXPECT_EQ(c->global_df[0], 7u);
        EXPECT_EQ(c->global_df[1], 1u);
        EXPECT_EQ(c->global_df[2], 5u);
        EXPECT_EQ(c->docs->stat_nb_docs, 30);
        uint32_t nb_docs = 0, df = 0;
        // The index's own figures for term 0 would be 10 documents and 3 for a, or 20 and 4 for b,
        // so 30 and 7 can only come from the sums.
        get_term_statistics_rux(&nb_docs, &df, c, 0);
        EXPECT_EQ(nb_docs, 30u);
        EXPECT_EQ(df, 7u);
    }
    // A second load computes afresh rather than adding onto the first sums.
    global_update_multi_rux(set, nullptr);
    EXPECT_EQ(a->global_df[0], 7u);
    rm_rux(set, 0);
}

// A builder-only member counts its documents and its terms' postings in the set's figures,
// and its term iterators read the set's figures too.
TEST_F(RuxRouter, SetLoadCountsALiveBuildersTerms)
{
    rux *a = make_index(10, {3, 1});
    rux *live = init_rux();
    set_builder_source_rux(live, init_rux_builder(RUX_BUILDER_CHUNK_SIZE));
    rux_builder *b = live->builder;
    b->nb_field_docs = b->nb_vdocs = 4;
    for (int32_t d = 0; d < 4; d++) {
        set_at_dl_tab(b->vdoc_of_field_doc, static_cast<uint32_t>(d), d);
        set_at_dl_tab(b->first_field_docs, static_cast<uint32_t>(d), d);
    }
    b->term_id_bound = 3;
    b->nb_local_terms = 2;
    // The builder numbers its terms locally: local 0 is term 2 with 4 postings, local 1 is term 0
    // with 2. Added to a's {3, 1} this gives 5, 1 and 4, and the documents give 10 + 4 = 14.
    // Indexing by local number would give 7, 3 and 0.
    set_at_dl_tab(b->term_of_local, 0, 2);
    set_at_dl_tab(b->nb_flushed, 0, 4);
    set_at_dl_tab(b->term_of_local, 1, 0);
    set_at_dl_tab(b->nb_flushed, 1, 2);
    // Both views are made after the builder's tables are filled and before the set is updated, so
    // the update meets complete figures.
    ASSERT_EQ(make_view_rux_builder(b), 1);
    ASSERT_EQ(make_term_view_rux_builder(b), 1);
    rux *set = make_set({a, live});
    global_update_multi_rux(set, nullptr);
    ASSERT_EQ(a->nb_global_df, 3u);
    EXPECT_EQ(a->global_df[0], 5u);
    EXPECT_EQ(a->global_df[1], 1u);
    EXPECT_EQ(a->global_df[2], 4u);
    EXPECT_EQ(a->docs->stat_nb_docs, 14);
    // Pointer equality: builder and index share one array of sums.
    EXPECT_EQ(b->global_df, live->global_df);
    EXPECT_EQ(b->global_df[2], 4u);
    EXPECT_EQ(b->stat_nb_docs, 14u);
    rm_rux(set, 0);
}

using RuxRouterDeath = RuxRouter;

TEST_F(RuxRouterDeath, UpdateOfAnythingButASetOfLocalsEndsTheProcess)
{
    // EXPECT_EXIT runs its statement in a child process, so local is still intact here and can
    // become a component of the set below.
    rux *local = make_index(1, {1});
    EXPECT_EXIT(global_update_multi_rux(local, nullptr), testing::ExitedWithCode(1),
                "I can only update a set of index\n");
    rux *remote = init_rux();
    remote->kind = RUX_REMOTE;
    rux *set = make_set({local, remote});
    EXPECT_EXIT(global_update_multi_rux(set, nullptr), testing::ExitedWithCode(1),
                "can't apply global update on non-local index\n");
    rux_loader loader{};
    loader.kind = RUX_LOADER_SINGLE;
    EXPECT_EXIT(global_update_rux(&loader), testing::ExitedWithCode(1), "I can only update a set of local index\n");
    rm_rux(set, 0);
}

TEST_F(RuxRouter, RunModeSavesTheSummedCountIntoEveryMember)
{
    std::vector<std::string> prefixes = {save_member("a", 10), save_member("b", 20), save_member("c", 30)};
    rux_loader loader{};
    loader.kind = RUX_LOADER_MULTI;
    loader.prefix = strdup_d_string("own");
    loader.speller_config = init_d_string(10);
    loader.multi_prefixes = init_d_strings(100);
    for (const auto &p : prefixes)
        d_strings_add_str(loader.multi_prefixes, p.c_str());
    loader.nb_multi_prefixes = 3;
    // Success is 0 here, since the run mode answers with a process exit status.
    EXPECT_EQ(global_update_rux(&loader), 0);
    // The run leaves kind changed to SINGLE, but the caller's prefix reads as before and is still
    // the caller's to free.
    EXPECT_EQ(loader.kind, RUX_LOADER_SINGLE);
    EXPECT_STREQ(loader.prefix->buff, "own");
    free_d_string(loader.prefix);
    free_d_string(loader.speller_config);
    rm_d_strings(loader.multi_prefixes, 0);

    for (size_t i = 0; i < prefixes.size(); i++) {
        rux *index = load_alone(prefixes[i]);
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(index->docs->stat_nb_docs, 60);
        // Loaded alone it has the stored count but no sums: it weighs with its own figures.
        uint32_t nb_docs = 0, df = 0;
        get_term_statistics_rux(&nb_docs, &df, index, 1);
        EXPECT_EQ(nb_docs, 10u * (i + 1));
        EXPECT_EQ(df, 2u);
        // Term 9 lies beyond the member's two terms and must give a frequency of 0 rather than a
        // read outside the table.
        get_term_statistics_rux(&nb_docs, &df, index, 9);
        EXPECT_EQ(df, 0u);
        rm_rux(index, 0);
    }
}

TEST_F(RuxRouterDeath, RunModeEndsWhenAMemberCannotBeLoaded)
{
    rux_loader loader{};
    loader.kind = RUX_LOADER_MULTI;
    loader.speller_config = init_d_string(10);
    loader.multi_prefixes = init_d_strings(100);
    d_strings_add_str(loader.multi_prefixes, (dir.path() + "/absent").c_str());
    // The pattern leaves room for the scratch directory between the fixed text and the member's
    // name.
    EXPECT_EXIT(global_update_rux(&loader), testing::ExitedWithCode(1), "can't load index .*absent");
    free_d_string(loader.speller_config);
    rm_d_strings(loader.multi_prefixes, 0);
}

// ------------------------------------------------------------------ URL listing

TEST_F(RuxRouter, UrlsOfASetInOrderWithoutThoseThePatchDeleted)
{
    rux *a = make_index(3, {1});
    rux *b = make_index(2, {1});
    // A deletion is entered in three places, the hash set, the list and the count, and they have
    // to agree.
    a->patch = init_rux_patch();
    add_elt_hash_string(a->patch->deleted_set, "u1", 1);
    d_strings_add_str(a->patch->deleted_list, "u1");
    a->patch->nb_deleted = 1;
    rux *set = make_set({a, b});
    const std::string listed = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(list_urls_rux(f, set), 1); });
    // The patch belongs to a, so only a's u1 is dropped; b has a document with the same URL and it
    // stays. The components follow each other in set order.
    EXPECT_EQ(listed, "u0\nu2\nu0\nu1\n");
    // The first write to the stream fails, and the listing has to report that with 0.
    qv_test::FailingStream failing({.fail_call = 1});
    EXPECT_EQ(list_urls_rux(failing.file(), b), 0);
    rm_rux(set, 0);
}

}  // namespace
