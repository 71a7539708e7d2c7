// The index rewrites under an error trap, as the builder server runs them: damaged or
// inconsistent stored data met by a union, a deletion, a patch or the global update gives
// the call's failure with the error's text, and the process goes on.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/maint/rux_delete.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_patch.h"
#include "qvix/maint/rux_patch_apply.h"
#include "qvix/index/rux_router.h"
#include "qvix/maint/rux_sort.h"
#include "qvix/maint/rux_union.h"
#include "qvix/maint/rux_update_bool.h"
#include "qvix/tests/rux_rewrite_fixture.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"

namespace {

using builder_test::sample_docs;
using rewrite_test::Index;

// An error trap on this thread for the scope, as a server sets one around a command, with
// the text of every error it catches.
struct Trapped {
    qv_error_trap trap{};
    Trapped()
    {
        texts().clear();
        trap.report = [](uint32_t, const char *text) { texts().push_back(text); };
        set_qv_error_trap(&trap);
    }
    ~Trapped() { unset_qv_error_trap(&trap); }
    Trapped(const Trapped &) = delete;
    Trapped &operator=(const Trapped &) = delete;
    static std::vector<std::string> &texts()
    {
        static std::vector<std::string> all;
        return all;
    }
    bool caught(const std::string &start) const
    {
        for (const std::string &text : texts())
            if (text.rfind(start, 0) == 0)
                return true;
        return false;
    }
};

class RuxMaintenanceFault : public rewrite_test::RewriteTest {
  public:
    using RewriteTest::file;
    using RewriteTest::prefix;
    // Overwrites every byte of name's posting file: its length and term tables still agree,
    // so it loads, but no posting in it reads.
    void scramble_postings(const std::string &name)
    {
        const std::string path = prefix(name) + ".toc";
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        ASSERT_GT(st.st_size, 2);
        file(name + ".toc", std::string(static_cast<size_t>(st.st_size), '\xff'));
    }
    bool any_temporary(const std::string &name) const
    {
        for (const char *ext : {".del_doc.tmp.idx", ".del_doc.tmp.toc", ".update_bool.tmp", ".del_doc.tmp"})
            if (access((prefix(name) + ext).c_str(), F_OK) == 0)
                return true;
        return false;
    }
};

struct FaultCase {
    const char *name;
    const char *error;   // what the trap's first error starts with
    // Makes the damage and runs the call under the trap; true when the call gave its failure.
    std::function<bool(RuxMaintenanceFault *)> run;
};

void PrintTo(const FaultCase &c, std::ostream *out)
{
    *out << c.name;
}

class RuxMaintenanceFaults : public RuxMaintenanceFault, public testing::WithParamInterface<FaultCase> {};

TEST_P(RuxMaintenanceFaults, FailTheCallUnderATrapAndTheProcessGoesOn)
{
    build("a", sample_docs(0, 4));
    build("b", sample_docs(4, 8));
    Trapped trapped;
    EXPECT_TRUE(GetParam().run(this));
    EXPECT_TRUE(trapped.caught(GetParam().error))
        << trapped.trap.nb_errors << " errors, the first: " << trapped.trap.first;
}

// Loads a and b, damages them in memory, unites them: whether the union gave null.
bool unite_fails(RuxMaintenanceFault *t, const std::function<void(rux *, rux *)> &damage, int merge)
{
    Index first(t->prefix("a")), second(t->prefix("b"));
    if (first.index == nullptr || second.index == nullptr) {
        ADD_FAILURE() << "does not load";
        return false;
    }
    damage(first.index, second.index);
    rux *u = union_rux(first.index, second.index, t->prefix("u").c_str(), merge, nullptr);
    rm_rux(u, 0);
    return u == nullptr;
}

const FaultCase kFaults[] = {
    {"UnionOfDifferentConfigurations", "can't merge two index with different configruation",
     [](RuxMaintenanceFault *t) {
         // The second stored with to-dates, the first without: the document tables do not join.
         return unite_fails(t, [](rux *, rux *second) { second->docs->has_to_dates = 1; }, 1);
     }},
    {"UnionOverScrambledPostings", "index corrupted: can't union it",
     [](RuxMaintenanceFault *t) {
         t->scramble_postings("b");
         return unite_fails(t, [](rux *, rux *) {}, 1);
     }},
    {"UnionWithoutMergeOverScrambledPostings", "index corrupted: can't union it",
     [](RuxMaintenanceFault *t) {
         t->scramble_postings("b");   // the first's postings are copied as bytes, unread
         return unite_fails(t, [](rux *, rux *) {}, 0);
     }},
    {"UnionWithPostingsPastTheirTable", "index corrupted: can't union it",
     [](RuxMaintenanceFault *t) {
         // A document frequency larger than the term's postings: the walk runs off their end.
         return unite_fails(t, [](rux *, rux *second) { second->term_df[1] += 1000; }, 1);
     }},
    {"DeleteOverScrambledPostings", "index corrupted: can't rewrite it",
     [](RuxMaintenanceFault *t) {
         t->scramble_postings("a");
         const std::string list = t->file("list.txt", "http://example.org/1\n");
         Index in(t->prefix("a"));
         return in.index != nullptr &&
                mem_optimized_delete_document_from_file_list_rux(in.index, list.c_str(), t->prefix("a.del").c_str()) ==
                    0;
     }},
    {"DeleteIntoADirectoryThatIsNotThere", "can't write concordance",
     [](RuxMaintenanceFault *t) {
         const std::string list = t->file("list.txt", "http://example.org/1\n");
         Index in(t->prefix("a"));
         return in.index != nullptr && mem_optimized_delete_vdocs_rux(in.index, nullptr, 0,
                                                                      t->prefix("no/such/dir/x").c_str(), 1) == 0;
     }},
    {"PatchAppliedOverScrambledPostings", "index corrupted: can't rewrite it",
     [](RuxMaintenanceFault *t) {
         const char *urls[] = {"http://example.org/2"};
         rux_patch *patch = update_delete_patch_from_url_lists_rux_patch(urls, 1, t->prefix("a").c_str(), nullptr);
         const bool saved = patch != nullptr && save_rux_patch(patch, t->prefix("a.pch").c_str()) == 1;
         rm_rux_patch(patch, 0);
         t->scramble_postings("a");
         Index in(t->prefix("a"));
         if (!saved || in.index == nullptr || in.index->patch == nullptr)
             return false;
         const bool failed = mem_optimized_apply_patch_rux_patch(in.release(), t->prefix("p").c_str(), nullptr) == 0;
         return failed && !t->any_temporary("p");
     }},
    {"PatchBuiltFromAMalformedLine", "wrong update format",
     [](RuxMaintenanceFault *t) {
         const std::string updates = t->file("bool.txt", "http://example.org/1 <== lang\n");
         Index in(t->prefix("a"));
         return in.index != nullptr && build_rux_patch(in.index, nullptr, updates.c_str(), nullptr) == nullptr;
     }},
    {"DeletionsAddedToADamagedPatchFile", "Truncated or corrupt patch file",
     [](RuxMaintenanceFault *t) {
         // Started again empty, the patch would bring back what it had deleted.
         t->file("a.pch", "not a patch");
         const char *urls[] = {"http://example.org/2"};
         return update_delete_patch_from_url_lists_rux_patch(urls, 1, t->prefix("a").c_str(), nullptr) == nullptr;
     }},
    {"GlobalUpdateOfALocalIndex", "I can only update a set of index",
     [](RuxMaintenanceFault *t) {
         Index in(t->prefix("a"));
         return in.index != nullptr && global_update_multi_rux(in.index, nullptr) == 0;
     }},
    {"GlobalUpdateOfAMemberThatDoesNotLoad", "can't load index",
     [](RuxMaintenanceFault *t) {
         rux_loader *loader = init_rux_loader();
         loader->kind = RUX_LOADER_MULTI;
         if (loader->multi_prefixes == nullptr)
             loader->multi_prefixes = init_d_strings(10);
         d_strings_add_str(loader->multi_prefixes, t->prefix("a").c_str());
         d_strings_add_str(loader->multi_prefixes, t->prefix("absent").c_str());
         const int status = global_update_rux(loader);
         rm_rux_loader(loader, 0);
         return status == 1;
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, RuxMaintenanceFaults, testing::ValuesIn(kFaults),
                         [](const auto &info) { return std::string(info.param.name); });

// A rewrite writes its new files while the old ones are mapped: a new prefix naming the old
// files (the same prefix, or a link to one of its files) would cut them under the mapping. Each
// rewrite refuses it with an error, and the old files stay whole.
TEST_F(RuxMaintenanceFault, RewritesRefuseANewPrefixNamingTheirOwnFiles)
{
    build("a", sample_docs(0, 4));
    const std::string list = file("list.txt", "http://example.org/1\n");
    const std::string updates = file("bool.txt", "http://example.org/1 <== lang:fr\n");
    ASSERT_EQ(symlink(prefix("a.ctx").c_str(), prefix("linked.ctx").c_str()), 0);
    ASSERT_EQ(link(prefix("a.idx").c_str(), prefix("hard.idx").c_str()), 0);
    const std::string toc = qv_test::bytes_of_file(prefix("a.toc")), ctx = qv_test::bytes_of_file(prefix("a.ctx"));
    const struct {
        const char *name;
        std::function<bool(rux *, const char *)> refused;   // runs the rewrite into to
    } rewrites[] = {
        {"delete", [&](rux *in, const char *to) { return delete_document_from_file_list_rux(in, list.c_str(), to) == nullptr; }},
        {"delete in place", [&](rux *in, const char *to) {
             const uint32_t first = 0;
             return mem_optimized_delete_vdocs_rux(in, &first, 1, to, 1) == 0;
         }},
        {"Boolean update", [&](rux *in, const char *to) {
             rux *out = update_boolean_terms_rux(in, updates.c_str(), to, nullptr);
             rm_rux(out, 0);
             return out == nullptr;
         }},
        {"Boolean update in place", [&](rux *in, const char *to) {
             in->mmap_level = 0;
             return mem_optimized_update_boolean_terms_rux(in, updates.c_str(), to, nullptr) == 0;
         }},
        {"sort", [&](rux *in, const char *to) { return sort_rux(in, to) == nullptr; }},
        {"patch applied", [&](rux *in, const char *to) {
             rux_patch patch{};
             in->patch = &patch;   // only its presence counts before the refusal
             rux *out = apply_patch_rux_patch(in, to, nullptr);
             in->patch = nullptr;
             if (out != nullptr && out != in)
                 rm_rux(out, 0);
             return out == nullptr;
         }},
    };
    for (const auto &r : rewrites)
        for (const char *to : {"a", "linked", "hard"}) {
            SCOPED_TRACE(std::string(r.name) + " into " + to);
            Index in(prefix("a"));
            ASSERT_NE(in.index, nullptr);
            Trapped trapped;
            testing::internal::CaptureStderr();
            const bool refused = r.refused(in.index, prefix(to).c_str());
            const std::string log = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(refused);
            EXPECT_TRUE(trapped.caught("can't rewrite an index into its own files") ||
                        trapped.caught("can't sort an index into its own files") ||
                        log.find("into its own files") != std::string::npos)
                << log;
            EXPECT_EQ(qv_test::bytes_of_file(prefix("a.toc")), toc);
            EXPECT_EQ(qv_test::bytes_of_file(prefix("a.ctx")), ctx);
        }
}

// Without a trap nothing changes: the same damage still ends the process with its message.
using RuxMaintenanceFaultDeath = RuxMaintenanceFault;

TEST_F(RuxMaintenanceFaultDeath, WithoutATrapTheDamageStillEndsTheProcess)
{
    build("a", sample_docs(0, 4));
    build("b", sample_docs(4, 8));
    scramble_postings("b");
    EXPECT_EXIT(unite_fails(this, [](rux *, rux *) {}, 1), testing::ExitedWithCode(1),
                "index corrupted: can't union it");
    EXPECT_EXIT(unite_fails(this, [](rux *, rux *second) { second->docs->has_to_dates = 1; }, 1),
                testing::ExitedWithCode(1), "can't merge two index with different configruation");
}

}  // namespace

namespace {

// A union that meets no memory somewhere fails, or answers as if nothing had failed: a word
// the merged table refused must not leave the union with its postings dropped and an OK, and
// a failure once must not fail the unions after it.
TEST_F(RuxMaintenanceFault, AUnionShortOfMemoryFailsOrIsWhole)
{
    build("a", sample_docs(0, 4));
    build("b", sample_docs(4, 8));
    uint64_t failures_met = 0;
    for (uint64_t nth = 1;; nth++) {
        bool refused, answered;
        uint32_t errors;
        {
            Index first(prefix("a")), second(prefix("b"));   // a failed union may leave its inputs changed
            ASSERT_NE(first.index, nullptr);
            ASSERT_NE(second.index, nullptr);
            Trapped trapped;
            qv_test::FailNthAllocation failing(nth);
            const std::string out = prefix("u" + std::to_string(nth));   // each try writes anew
            rux *u = union_rux(first.index, second.index, out.c_str(), 1, nullptr);
            refused = failing.failed();
            answered = u != nullptr;
            errors = trapped.trap.nb_errors;
            rm_rux(u, 0);
        }
        if (!refused) {
            EXPECT_TRUE(answered) << "no allocation refused at " << nth;
            break;   // every allocation passed: the sweep is over
        }
        failures_met++;
        EXPECT_TRUE(!answered || errors == 0) << "allocation " << nth << " refused: an answer with " << errors
                                              << " errors raised";
        ASSERT_LT(nth, 200000u);
    }
    EXPECT_GT(failures_met, 0u);
}

}  // namespace
