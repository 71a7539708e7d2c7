// Term walks over damaged postings and patch lists under a request's error trap: the walk
// raises its error once, ends as if the term had no more documents, and the process goes
// on; without a trap the same walk still ends the process with its line.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qvix/index/rux_patch.h"
#include "qvix/tests/vterm_fixture.h"
#include "qvix/query/vterm.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

using vterm_test::TestIndex;
using vterm_test::Vdoc;

std::vector<Vdoc> small_docs()
{
    return {
        {20200101, {{"new york is big"}, {"york new"}}},
        {20200102, {{"apple"}}},
        {20200103, {{"new big york", 1}, {"new york new york | york", 2}}},
        {0, {{"solo"}}},
    };
}

// Owns an iterator of one kind parsed against the index's table.
struct Term {
    vterm *v;
    Term(TestIndex &index, const char *text, int32_t kind)
    {
        v = init_vterm(0);
        EXPECT_EQ(parse_vterm(v, text, kind, nullptr, index.router(), nullptr), 1);
    }
    ~Term() { rm_vterm(v, 0); }
    Term(const Term &) = delete;
    Term &operator=(const Term &) = delete;
};

// One byte of the postings replaced: offset from the term's first posting, or from the
// end of all postings when negative.
void set_toc_byte(TestIndex &index, const char *word, int64_t at, unsigned char value)
{
    std::string bytes = index.toc();
    const uint64_t begin = index.get()->term_toc_offset[index.id(word)];
    bytes[at >= 0 ? begin + at : bytes.size() + at] = static_cast<char>(value);
    index.set_toc(bytes);
}

// York's postings replaced by a patch list of the given entries (the end mark added).
void patch_york(TestIndex &index, const std::vector<int32_t> &entries)
{
    rux_patch *patch = init_rux_patch();
    index.get()->patch = patch;
    const uint32_t york = index.id("york");
    patch->term_states = static_cast<unsigned char *>(qv_alloc0(64));
    patch->nb_term_states = 64;
    patch->term_states[york] = RUX_PATCH_REPLACED;
    uint32_t at = 1;
    for (int32_t entry : entries)
        set_at_dl_tab(patch->doc_lists, at++, entry);
    set_at_dl_tab(patch->doc_lists, at++, static_cast<int32_t>(QV_NONE));
    patch->nb_doc_lists = at;
    set_at_dl_tab(patch->term_starts, york, 1);
    patch->nb_term_starts = york + 1;
}

enum class Walk { forward, backward, matches };

// Every doc the walk gives, then one more step after the end, to see that the walk stays
// ended.
std::vector<uint32_t> run_walk(vterm *v, rux *index, Walk walk)
{
    std::vector<uint32_t> docs;
    uint32_t vdoc = 0;
    if (walk == Walk::forward) {
        docs = vterm_test::walk_forward(v, index);
        EXPECT_EQ(next_doc_min_vterm(&vdoc, v, index, 0, 0, nullptr), QV_NONE);
    } else if (walk == Walk::backward) {
        docs = vterm_test::walk_backward(v, index);
        if (docs.empty() || docs.front() != 0) {   // a walk that reached doc 0 stays on it
            EXPECT_EQ(next_doc_max_vterm(&vdoc, v, index, get_nb_docs_rux(index), 0, nullptr), QV_NONE);
        }
    } else {
        initiate_vterm(v, index, nullptr);
        match_pos start{}, match{};
        const match_flags flags{0, 1, 0, 0, 1};
        for (int steps = 0;
             steps < 100 && next_min_match_vterm(&match, v, index, &start, &flags, 0, nullptr) != QV_NONE; steps++) {
            docs.push_back(match.doc);
            start = match;
            start.pos++;
        }
        EXPECT_EQ(next_min_match_vterm(&match, v, index, &start, &flags, 0, nullptr), QV_NONE);
    }
    return docs;
}

struct DamageCase {
    const char *what;
    const char *text;
    int32_t kind;
    std::function<void(TestIndex &)> damage;
    Walk walk;
    const char *error;   // the start of the raised text (the line the process ends with)
};

const DamageCase kCases[] = {
    {"a delta that runs the doc number past the documents", "solo", VTERM_WORD,
     [](TestIndex &i) { set_toc_byte(i, "solo", 0, 0x7F); }, Walk::forward,
     "Data corrupted error, please contact Corvane to report this error"},
    {"a delta that runs the doc number back below the first doc", "solo", VTERM_WORD,
     [](TestIndex &i) { set_toc_byte(i, "solo", 0, 0x7F); }, Walk::backward, "index corrupted. v->prev_doc<del_doc"},
    {"a rest length past the term's bytes", "solo", VTERM_WORD,
     [](TestIndex &i) { set_toc_byte(i, "solo", 1, 0x7F); }, Walk::forward,
     "index corrupted. a posting runs past its term's end"},
    {"a back length claiming more bytes than there are", "solo", VTERM_WORD,
     [](TestIndex &i) { set_toc_byte(i, "solo", -1, 0x7F); }, Walk::backward,
     "index corrupted. v->tocpos<size_back_size+back_size"},
    {"a list cut after its first number", "york", VTERM_WORD,
     [](TestIndex &i) {
         const uint32_t york = i.id("york");
         ASSERT_LT(york + 1, i.get()->nb_terms);
         i.get()->term_toc_offset[york + 1] = i.get()->term_toc_offset[york] + 1;
     },
     Walk::forward, "index corrupted. a posting runs past its term's end"},
    {"a count of occurrences running past the term's end", "solo", VTERM_WORD,
     [](TestIndex &i) { set_toc_byte(i, "solo", 2, 0x7F); }, Walk::matches,
     "index corrupted. a posting runs past its term's end"},
    {"a patch list naming a doc past the documents, forward", "york", VTERM_WORD,
     [](TestIndex &i) { patch_york(i, {1, 99}); }, Walk::forward, "error in patch"},
    {"a patch list naming a doc past the documents, backward", "york", VTERM_WORD,
     [](TestIndex &i) { patch_york(i, {1, 99}); }, Walk::backward, "error in patch"},
    {"an empty patch list", "york", VTERM_WORD, [](TestIndex &i) { patch_york(i, {}); }, Walk::backward,
     "error in patch"},
    {"a phrase word's rest length past its bytes", "new york", VTERM_PHRASE,
     [](TestIndex &i) { set_toc_byte(i, "york", 1, 0x7F); }, Walk::forward,
     "index corrupted. a posting runs past its term's end"},
    {"a phrase word's delta past the documents", "york", VTERM_PHRASE,
     [](TestIndex &i) { set_toc_byte(i, "york", 0, 0x7F); }, Walk::forward,
     "Data corrupted error, please contact Corvane to report this error"},
    {"a phrase word's back length claiming more bytes than there are", "solo", VTERM_PHRASE,
     [](TestIndex &i) { set_toc_byte(i, "solo", -1, 0x7F); }, Walk::backward,
     "index corrupted. v->dl_tocpos->buff[i]<size_back_size+back_size"},
};

// Skipped when the fixture puts solo anywhere but last: the back length cases count on it.
bool solo_is_last(TestIndex &index)
{
    return index.id("solo") + 1 == index.get()->nb_terms;
}

using VtermDamagedPostingsDeathTest = ::testing::Test;

TEST(VtermDamagedPostingsDeathTest, UnderATrapTheWalkRaisesOnceAndEndsElseTheProcessEnds)
{
    for (const DamageCase &c : kCases) {
        SCOPED_TRACE(c.what);
        TestIndex index(small_docs());
        ASSERT_TRUE(solo_is_last(index));
        c.damage(index);
        Term term(index, c.text, c.kind);
        qv_error_trap trap{};
        set_qv_error_trap(&trap);
        const std::vector<uint32_t> docs = run_walk(term.v, index.get(), c.walk);
        unset_qv_error_trap(&trap);
        EXPECT_EQ(trap.nb_errors, 1u);
        EXPECT_EQ(std::string(trap.first).rfind(c.error, 0), 0u) << trap.first;
        EXPECT_LE(docs.size(), 2u);
        // Without a trap the process ends with the same line, as before.
        Term again(index, c.text, c.kind);
        std::string pattern;
        for (const char *p = c.error; *p != '\0'; p++) {
            if (std::string("[]+.()\\").find(*p) != std::string::npos)
                pattern += '\\';
            pattern += *p;
        }
        EXPECT_EXIT(run_walk(again.v, index.get(), c.walk), ::testing::ExitedWithCode(1), pattern);
    }
}

// A sound walk under a trap raises nothing and gives every doc: the checks cost the fast
// path nothing it did not do before.
TEST(VtermDamagedPostings, ASoundWalkUnderATrapGivesEveryDocAndNoError)
{
    TestIndex index(small_docs());
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    for (Walk walk : {Walk::forward, Walk::backward}) {
        Term word(index, "york", VTERM_WORD);
        EXPECT_EQ(run_walk(word.v, index.get(), walk), index.docs_of("york"));
        Term phrase(index, "new york", VTERM_PHRASE);
        EXPECT_EQ(run_walk(phrase.v, index.get(), walk), (std::vector<uint32_t>{0, 4}));
    }
    unset_qv_error_trap(&trap);
    EXPECT_EQ(trap.nb_errors, 0u);
}

}  // namespace
