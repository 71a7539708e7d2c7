/*
 * Exercises engines in memory: who holds them, what their accessors answer, and how sets, scratch
 * engines and options are built and released. Objects here carry use counts, and a release lowers
 * the count or frees the object, so many tests compare counts before and after a call. A set wraps
 * a base engine as member 0 and adds an alphabet of its own; its partial file leaves the base out,
 * so reading needs one supplied. The failure tests repeat an operation with cut input, failed
 * writes or refused memory, and expect null together with unchanged counts.
 */
#include <gtest/gtest.h>

#include <string>

#include "qvcjk/u_htagger/u_htagger.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/file_cookies.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_fs_matches.h"
#include "qvtcat/lei/lei_rule_matches.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tests/lei_d_test_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

// Both fixtures use the inherited registration unchanged; two names keep the set tests apart from
// those of single engines.
class LeiSet : public lei_test::registered_kinds {};

class LeiRecord : public lei_test::registered_kinds {};

using lei_test::engine_holder;

// A release under another thread number leaves the count at 2. The owner's first release takes it
// to 1 and the second frees the record. Null is accepted.
TEST_F(LeiRecord, ReleaseFollowsOwnerAndUses)
{
    lei *e = init_lei();
    e->count = 2;
    set_threadid_lei(e, 7);
    rm_lei(e, 0);   // another owner: nothing
    EXPECT_EQ(e->count, 2u);
    rm_lei(e, 7);
    EXPECT_EQ(e->count, 1u);
    rm_lei(e, 7);   // freed; the sanitizer sees any leak or second free
    rm_lei(nullptr, 0);
}

// Takes away the engine's own objects one at a time to show where each accessor looks next. The
// pointers must be put back afterwards, because the holder releases the objects through them.
TEST_F(LeiRecord, AccessorsFallBackInOrder)
{
    qv_test::ScratchDir dir;
    engine_holder full(lei_test::full_engine(dir));
    lei *e = full.e;
    EXPECT_EQ(get_alph_lei(e), e->alphabet);
    EXPECT_EQ(get_tkzo_lei(e), e->tokenizer);
    EXPECT_EQ(get_sentence_tokenizer_lei(e), e->sentence_tokenizer);
    EXPECT_EQ(get_hntagger_lei(e), e->hntagger);
    EXPECT_EQ(has_taggger_lei(e), 1);
    // A plain engine ignores the member index: 5 still gives its own database.
    EXPECT_EQ(get_ssemdb_lei(e, 5), e->ssem_db);
    alph_o *bands[4] = {};
    ASSERT_EQ(get_alphs_lei(bands, e), 1);
    for (uint32_t b = 0; b < 4; b++)
        EXPECT_EQ(bands[b], getAlph_fsobject(e->fst_rules->automaton, b)) << b;
    // Without its own alphabet the engine answers with band 0 of its rule automaton.
    alph_o *own = e->alphabet;
    e->alphabet = nullptr;
    EXPECT_EQ(get_alph_lei(e), getAlph_fsobject(e->fst_rules->automaton, 0));
    e->alphabet = own;
    // Without its own tokenizer and tagger it asks the extractor's pattern data.
    tokenizer_o *tk = e->tokenizer;
    hntagger *tagger = e->hntagger;
    e->tokenizer = nullptr;
    e->hntagger = nullptr;
    EXPECT_EQ(get_tkzo_lei(e), e->concepts->tx->tokenizer);
    // The extractor supplies a tokenizer but no tagger, so the tagger questions end without an
    // answer.
    EXPECT_EQ(has_taggger_lei(e), 0);
    EXPECT_EQ(get_hntagger_lei(e), nullptr);
    EXPECT_EQ(get_uhtagger_lei(e), nullptr);
    EXPECT_EQ(get_utkzo_lei(e), nullptr);
    e->tokenizer = tk;
    e->hntagger = tagger;
    // With neither own objects nor anything to fall back on, the accessors must return null and
    // not follow a missing extractor or automaton.
    engine_holder empty(init_lei());
    EXPECT_EQ(get_tkzo_lei(empty.e), nullptr);
    EXPECT_EQ(has_taggger_lei(empty.e), 0);
    EXPECT_EQ(get_alph_lei(empty.e), nullptr);
}

TEST_F(LeiRecord, SetTokenizerGoesToTheExtractorToo)
{
    qv_test::ScratchDir dir;
    engine_holder full(lei_test::full_engine(dir));
    tokenizer_o *tk = lei_test::word_tokenizer();
    add_count_tokenizer_o(tk);   // the test's use
    // A return of 1 needs the extractor, which full_engine provides. The field and the accessor
    // are both checked, since the accessor could also answer from elsewhere.
    EXPECT_EQ(set_tkzo_lei(full.e, tk), 1);
    EXPECT_EQ(full.e->tokenizer, tk);
    EXPECT_EQ(get_tkzo_lei(full.e), tk);
    engine_holder bare(init_lei());
    EXPECT_EQ(set_tkzo_lei(bare.e, tk), 0);   // no extractor to pass it on to
    // Gives back the use added above. That use kept the tokenizer alive for the second call
    // whatever the first engine did with it.
    rm_tokenizer_o(tk, 0);
}

TEST(LeiFstRules, OutputInfoIsBoundedByTheDescribedLetters)
{
    lei_fst_rules *r = lei_test::fst_rules();
    uint32_t c = 0, p = 0, pl = 0, pid = 0;
    EXPECT_EQ(get_output_info_lei_fst_rules(&c, &p, &pl, &pid, 2, r), 1);
    // Letter 2 has concept 10 + 2 = 12 and no predicate. A missing predicate is reported as
    // QV_NONE, while the call still succeeds.
    EXPECT_EQ(c, 12u);
    EXPECT_EQ(pid, QV_NONE);
    // Letters 0 to 2 are described, so 3 is the first one out of range. The two markers must fail
    // the same bound and not be used as table indexes.
    for (uint32_t letter : {3u, 99u, QV_NONE, QV_END_OF_LIST})
        EXPECT_EQ(get_output_info_lei_fst_rules(&c, &p, &pl, &pid, letter, r), 0) << letter;
    rm_lei_fst_rules(r, 0);
}

// NHUM counts at the start or end of a longer name, as in NHUM_PRO and MYNHUM, whereas PERSON with
// a letter added is refused. Case matters. The generic history accepts COMP, which the other one
// rejects.
TEST(LeiHistory, InputConceptNames)
{
    for (const char *name : {"NHUM_PRO", "NHUM", "PERSON", "MYNHUM"})
        EXPECT_EQ(is_input_concept_lei_nh_history(name), 1) << name;
    for (const char *name : {"COMP", "nhum", "", "PERSONS"})
        EXPECT_EQ(is_input_concept_lei_nh_history(name), 0) << name;
    EXPECT_EQ(is_input_concept_lei_gen_history("COMP"), 1);
    EXPECT_EQ(is_input_concept_lei_gen_history("PERSON"), 0);
    EXPECT_EQ(is_input_concept_lei_gen_history(nullptr), 0);
}

// ------------------------------------------------------------------ engine sets

TEST_F(LeiSet, PartialSetOfAPlainEngineWritesNothing)
{
    // A plain engine has no set part. The writer must return 0 before it puts out a byte, as the
    // file position shows.
    engine_holder e(init_lei());
    FILE *f = tmpfile();
    EXPECT_EQ(write_partial_lei_set(f, e.e), 0);
    EXPECT_EQ(ftell(f), 0);
    p_fclose(f);
}

TEST_F(LeiSet, SetAnswersWithItsBaseMember)
{
    qv_test::ScratchDir dir;
    // The base gets no holder of its own. It comes with count 0, the set takes the first use, and
    // releasing the set frees it; a second holder would release it twice.
    lei *base = lei_test::full_engine(dir);
    engine_holder set(build_lei_set_from_lei(base));
    ASSERT_NE(set.e, nullptr);
    ASSERT_NE(set.e->set, nullptr);
    EXPECT_EQ(set.e->set->nb_members, 1u);
    EXPECT_EQ(base->count, 1u);
    // The set keeps no copy of the tokenizer: the field is null and the accessor goes to the base
    // member.
    EXPECT_EQ(set.e->tokenizer, nullptr);
    EXPECT_EQ(get_tkzo_lei(set.e), base->tokenizer);
    EXPECT_EQ(get_alph_lei(set.e), set.e->set->alphabet);
    EXPECT_EQ(get_object_type_alph_o(get_alph_lei(set.e)), ALPH_SET);
    alph_o *bands[4] = {};
    ASSERT_EQ(get_alphs_lei(bands, set.e), 1);
    // The set's alphabet replaces bands 0 and 1, while bands 2 and 3 still come from the base's
    // rule automaton.
    EXPECT_EQ(bands[0], set.e->set->alphabet);
    EXPECT_EQ(bands[1], set.e->set->alphabet);
    EXPECT_EQ(bands[2], getAlph_fsobject(base->fst_rules->automaton, 2));
    EXPECT_EQ(bands[3], getAlph_fsobject(base->fst_rules->automaton, 3));
    // In a set the index chooses the member. There is one member, so index 1 is past the end and
    // gives null.
    EXPECT_EQ(get_ssemdb_lei(set.e, 0), base->ssem_db);
    EXPECT_EQ(get_ssemdb_lei(set.e, 1), nullptr);
}

TEST_F(LeiSet, PartialSetRoundTripsWithoutItsBase)
{
    qv_test::ScratchDir dir;
    lei *base = lei_test::full_engine(dir);
    engine_holder set(build_lei_set_from_lei(base));
    ASSERT_NE(set.e, nullptr);
    // A second member, as a set of two engines holds it.
    lei *second = init_lei();
    second->ssem_db = lei_test::database();
    // This use belongs to the set, which holds the member from here on; no holder in the test
    // releases it.
    second->count++;
    call_set_at_dp_tab(set.e->set->members, 1, second);
    // Raised after the slot is filled, so that the count never covers an empty slot.
    set.e->set->nb_members = 2;

    FILE *f = tmpfile();
    ASSERT_EQ(write_partial_lei_set(f, set.e), 1);
    // The writer leaves the position at the end, and reading starts from the current one.
    rewind(f);
    // A base other than the one the set was built from shows that the file does not carry it:
    // member 0 must be the engine passed in, held with one use.
    lei *other_base = lei_test::full_engine(dir);
    engine_holder back(read_partial_lei_set(other_base, f));
    p_fclose(f);
    ASSERT_NE(back.e, nullptr);
    ASSERT_NE(back.e->set, nullptr);
    EXPECT_EQ(back.e->set->nb_members, 2u);
    EXPECT_EQ(get_at_dp_tab(back.e->set->members, 0), other_base);
    EXPECT_EQ(other_base->count, 1u);
    // Member 1 does come from the file, so its database is tested by content.
    ASSERT_NE(get_ssemdb_lei(back.e, 1), nullptr);
    EXPECT_EQ(get_predicate_id_ssem_db("works_for", get_ssemdb_lei(back.e, 1)), 0u);
    EXPECT_EQ(get_tkzo_lei(back.e), other_base->tokenizer);
}

// Strings the base alphabet lacks get letters of their own whose texts come back, before
// and after the set is written and read again.
TEST_F(LeiSet, SetAlphabetGivesBackTheTextsItAdds)
{
    qv_test::ScratchDir dir;
    engine_holder set(build_lei_set_from_lei(lei_test::full_engine(dir)));
    ASSERT_NE(set.e, nullptr);
    // Borrowed from the set, so it is not released here.
    alph_o *a = get_alph_lei(set.e);
    const uint32_t zorg = inAddString_alph_o(a, "zorglub-unknown");
    const uint32_t blip = inAddString_alph_o(a, "blip-unknown");
    ASSERT_NE(zorg, QV_NONE);
    ASSERT_NE(blip, zorg);
    // Adding a known string returns its letter and does not make a second one.
    EXPECT_EQ(inAddString_alph_o(a, "zorglub-unknown"), zorg);
    d_string *text = init_d_string(16);
    ASSERT_EQ(getDString_alph_o(a, text, zorg), 1);
    EXPECT_STREQ(text->buff, "zorglub-unknown");
    ASSERT_EQ(getDString_alph_o(a, text, blip), 1);
    EXPECT_STREQ(text->buff, "blip-unknown");

    FILE *f = tmpfile();
    ASSERT_EQ(write_partial_lei_set(f, set.e), 1);
    rewind(f);
    // The new base is made the same way as the first, so the added letters meet an equal base
    // alphabet.
    engine_holder back(read_partial_lei_set(lei_test::full_engine(dir), f));
    p_fclose(f);
    ASSERT_NE(back.e, nullptr);
    alph_o *b = get_alph_lei(back.e);
    // A lookup that adds nothing must find the same number as before writing, or letters kept
    // elsewhere would change their meaning.
    EXPECT_EQ(inString_alph_o(b, "blip-unknown", nullptr), blip);
    ASSERT_EQ(getDString_alph_o(b, text, blip), 1);
    EXPECT_STREQ(text->buff, "blip-unknown");
    // The alphabet that was read must still accept new strings, not only repeat the stored ones.
    const uint32_t fresh = inAddString_alph_o(b, "fresh-unknown");
    ASSERT_EQ(getDString_alph_o(b, text, fresh), 1);
    EXPECT_STREQ(text->buff, "fresh-unknown");
    free_d_string(text);
}

// A standalone identity-mapped string alphabet: dense letters from 0, texts given back.
TEST(LeiAlphabets, IdentityStringAlphabetNumbersAndGivesBack)
{
    alph_o *a = init_identity_string_alph_lei(1000);
    ASSERT_NE(a, nullptr);
    // The alphabet is counted once here, and the release at the end takes that use back.
    add_count_alph_o(a);
    EXPECT_EQ(inAddString_alph_o(a, "one"), 0u);
    EXPECT_EQ(inAddString_alph_o(a, "two"), 1u);
    EXPECT_EQ(inAddString_alph_o(a, "one"), 0u);
    // The plain lookup returns QV_NONE for an unknown string and leaves the alphabet as it is,
    // unlike inAddString_alph_o.
    EXPECT_EQ(inString_alph_o(a, "three", nullptr), QV_NONE);
    d_string *text = init_d_string(16);
    ASSERT_EQ(getDString_alph_o(a, text, 1), 1);
    EXPECT_STREQ(text->buff, "two");
    // Letters 0 and 1 exist, so 7 has no text and must not be reported as a success.
    EXPECT_NE(getDString_alph_o(a, text, 7), 1);
    free_d_string(text);
    rm_alph_o(a, 0);
}

TEST_F(LeiSet, ReaderChecksTypeAndVersion)
{
    qv_test::ScratchDir dir;
    engine_holder base(lei_test::full_engine(dir));
    // The first row has a foreign type with a good version and the second a good type with the
    // next version, so each check is met alone.
    for (auto [type, version, message] : {std::tuple{LEI_SET_TYPE + 1, 1, "Incorrect file type"},
                                          std::tuple{LEI_SET_TYPE, 2, "Unknown version"}}) {
        std::string bytes;
        // Two words, low byte first, make the 8-byte header; nothing needs to follow, since both
        // rows fail there.
        for (int32_t w : {type, version})
            for (int i = 0; i < 4; i++)
                bytes.push_back(static_cast<char>((static_cast<uint32_t>(w) >> (8 * i)) & 0xff));
        qv_test::ErrorRecorder errors;
        FILE *f = qv_test::stream_of(bytes);
        EXPECT_EQ(read_partial_lei_set(base.e, f), nullptr);
        p_fclose(f);
        EXPECT_NE(errors.last().find("] error 0.\n" + std::string(message)), std::string::npos) << errors.last();
    }
}

// A set of two: the writer reports every failed write, and every cut of what it wrote is an
// error, never a crash, with the base engine's uses as they were.
TEST_F(LeiSet, PartialSetWriterAndReaderFailCleanly)
{
    qv_test::ScratchDir dir;
    engine_holder set(build_lei_set_from_lei(lei_test::full_engine(dir)));
    ASSERT_NE(set.e, nullptr);
    // The second member brings its own database, so that the writes and cuts also pass through a
    // member's record.
    lei *second = init_lei();
    second->ssem_db = lei_test::database();
    second->count++;
    call_set_at_dp_tab(set.e->set->members, 1, second);
    set.e->set->nb_members = 2;
    const std::string whole =
        qv_test::run_write_failure_loop([&](FILE *f) { return write_partial_lei_set(f, set.e) == 1; });
    ASSERT_FALSE(whole.empty());

    engine_holder base(lei_test::full_engine(dir));
    // One use stands for an outside holder. A failed read that kept its use would show as 2, and
    // one that dropped too many would show as less than 1.
    base.e->count = 1;
    const uint32_t alphabet_uses = base.e->alphabet->count;
    // After the first 200 bytes the step is 5, which is odd, so the cuts still fall on each of the
    // four positions within a word.
    for (size_t n = 0; n < whole.size(); n += (n < 200 ? 1 : 5)) {
        qv_test::ErrorRecorder errors;
        FILE *f = qv_test::stream_of(whole.substr(0, n));
        lei *back = read_partial_lei_set(base.e, f);
        p_fclose(f);
        EXPECT_EQ(back, nullptr) << n;
        EXPECT_GT(errors.count(), 0u) << n;
        // Nothing happens for the expected null; an engine returned by mistake is released before
        // the counts are compared.
        rm_lei(back, 0);
        EXPECT_EQ(base.e->count, 1u) << n;
        EXPECT_EQ(base.e->alphabet->count, alphabet_uses) << n;
    }
    // A base no one else holds yet stays the caller's when the read fails.
    base.e->count = 0;
    qv_test::ErrorRecorder errors;
    // Only the last word is missing, so the reader has done nearly all its work and has the most
    // to undo.
    FILE *f = qv_test::stream_of(whole.substr(0, whole.size() - 4));
    EXPECT_EQ(read_partial_lei_set(base.e, f), nullptr);
    p_fclose(f);
    EXPECT_EQ(base.e->count, 0u);
    // Calling an accessor shows that the base can still be used and was not freed with the
    // unfinished set.
    EXPECT_NE(get_tkzo_lei(base.e), nullptr);
}

// Out of memory at any point of building a set, the engine stays its caller's, uses as before.
TEST_F(LeiSet, BuildingASetWithoutMemoryLeavesTheEngineAlone)
{
    qv_test::ScratchDir dir;
    engine_holder base(lei_test::full_engine(dir));
    const uint32_t alphabet_uses = base.e->alphabet->count;
    // Refuses the first allocation, then the second, and so on. The loop has no bound of its own
    // and ends with the first round in which nothing was refused.
    for (uint64_t n = 1;; n++) {
        lei *set = nullptr;
        bool failed = false;
        {
            // The inner block limits the refusal to the build, so the allocations of the
            // assertions are not counted or refused. Its result is read before the object goes
            // away.
            qv_test::FailNthAllocation refuse(n);
            set = build_lei_set_from_lei(base.e);
            failed = refuse.failed();
        }
        // Null is accepted only when an allocation was refused. The base must then have count 0,
        // the alphabet its old uses, and the accessor must still work.
        if (set == nullptr) {
            EXPECT_TRUE(failed) << n;
            EXPECT_EQ(base.e->count, 0u) << n;
            EXPECT_EQ(base.e->alphabet->count, alphabet_uses) << n;
            ASSERT_NE(get_tkzo_lei(base.e), nullptr) << n;
            continue;
        }
        EXPECT_EQ(base.e->count, 1u) << n;
        base.e->count++;   // keep the base past the set's release
        // The count goes from 2 to 1 here, and the use of the base alphabet taken for the set must
        // be returned too.
        rm_lei(set, 0);
        EXPECT_EQ(base.e->count, 1u) << n;
        EXPECT_EQ(base.e->alphabet->count, alphabet_uses) << n;
        // Back to the state full_engine delivers, so the next round or the holder starts from the
        // same count.
        base.e->count = 0;
        // A set can be returned although an allocation was refused, so success alone does not end
        // the loop.
        if (!failed)
            break;
    }
}

TEST_F(LeiSet, BaseWithoutAlphabetIsRefused)
{
    qv_test::ScratchDir dir;
    engine_holder set(build_lei_set_from_lei(lei_test::full_engine(dir)));
    ASSERT_NE(set.e, nullptr);
    FILE *f = tmpfile();
    ASSERT_EQ(write_partial_lei_set(f, set.e), 1);
    rewind(f);
    // The file is complete and correct; the missing alphabet of the base is the one reason for
    // refusal. The builder refuses the same base, and neither call may leave a use on it.
    engine_holder bare(init_lei());
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_partial_lei_set(bare.e, f), nullptr);
    p_fclose(f);
    EXPECT_TRUE(errors.any_contains("no alphabet")) << errors.last();
    EXPECT_EQ(build_lei_set_from_lei(bare.e), nullptr);
    EXPECT_EQ(bare.e->count, 0u);
}

// ------------------------------------------------------------------ scratch engine

TEST(LeiEngine, EveryMemberIsMadeWithOneUse)
{
    lei_engine *s = init_lei_engine();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 0u);
    ASSERT_NE(s->lattice, nullptr);
    ASSERT_NE(s->history_lattice, nullptr);
    // The history has a lattice of its own, so the two must be different objects.
    EXPECT_NE(s->lattice, s->history_lattice);
    EXPECT_EQ(s->lattice->count, 1u);
    EXPECT_EQ(s->uhtagger_engine->use_count, 1);
    EXPECT_EQ(s->mrph_engine->count, 1u);
    // The members have unrelated types, and the casts to a common pointer type let one loop check
    // them.
    for (const void *member : {static_cast<const void *>(s->mrph_engine), static_cast<const void *>(s->hntagger_engine),
                               static_cast<const void *>(s->ltk_engine), static_cast<const void *>(s->uhtagger_engine),
                               static_cast<const void *>(s->dt_engine), static_cast<const void *>(s->classifier_engine),
                               static_cast<const void *>(s->seen), static_cast<const void *>(s->search_tree),
                               static_cast<const void *>(s->search_stack), static_cast<const void *>(s->concepts_engine),
                               static_cast<const void *>(s->concepts_result),
                               static_cast<const void *>(s->light_concepts_engine),
                               static_cast<const void *>(s->light_concepts_results),
                               static_cast<const void *>(s->history_lei)})
        EXPECT_NE(member, nullptr);
    // The tagger results stay empty until first use.
    ASSERT_NE(s->fs_matches, nullptr);
    EXPECT_EQ(s->fs_matches->ref_count, 1u);
    ASSERT_NE(s->rule_matches, nullptr);
    EXPECT_EQ(s->rule_matches->ref_count, 1u);
    ASSERT_NE(s->history_result, nullptr);
    EXPECT_EQ(s->history_result->count, 1u);
    EXPECT_EQ(s->hntagger_result, nullptr);
    EXPECT_EQ(s->uhtagger_result, nullptr);
    // Without a tagger there is nothing to size or make a result from, so the call returns null
    // and the field stays empty.
    EXPECT_EQ(get_hntagger_result_lei_engine(s, nullptr), nullptr);
    rm_lei_engine(s, nullptr, 0);
}

TEST(LeiEngine, TaggerResultIsMadeOnceAndReleasedWithTheScratch)
{
    qv_test::ScratchDir dir;
    engine_holder full(lei_test::full_engine(dir));
    lei_engine *s = init_lei_engine();
    ASSERT_NE(s, nullptr);
    hntagger_result *r = get_hntagger_result_lei_engine(s, full.e->hntagger);
    ASSERT_NE(r, nullptr);
    // The second call must return the stored result. A new one each time would lose what the first
    // holds.
    EXPECT_EQ(get_hntagger_result_lei_engine(s, full.e->hntagger), r);
    // A second holder keeps it; the owner rule guards the release.
    s->count = 2;
    // The scratch engine's owner is the one set on its lattice. With owner 0, the release under 3
    // is ignored and the count stays 2.
    set_threadid_tei(s->lattice, 0);
    rm_lei_engine(s, full.e, 3);
    EXPECT_EQ(s->count, 2u);
    rm_lei_engine(s, full.e, 0);
    EXPECT_EQ(s->count, 1u);
    // The count is 1 before this call, so it frees the scratch engine together with the tagger
    // result.
    rm_lei_engine(s, full.e, 0);
}

// ------------------------------------------------------------------ options

TEST(LeiContext, FlagDecidesHistoryOptionsAndDefaults)
{
    lei_context *plain = init_lei_context(0);
    lei_context *inner = init_lei_context(1);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(plain->history_context, nullptr);
    EXPECT_NE(plain->default_concepts, nullptr);
    EXPECT_EQ(plain->history_context->history_context, nullptr);
    EXPECT_EQ(inner->history_context, nullptr);
    EXPECT_EQ(inner->default_concepts, nullptr);
    // Without a table of defaults there is nowhere to store the value, so setting it returns 0.
    EXPECT_EQ(set_default_concept_lei_context(inner, "CITY", "Paris"), 0);
    // The flag must not affect the concept options, so both kinds are checked alike.
    for (lei_context *o : {plain, inner}) {
        ASSERT_NE(o->concepts_context, nullptr);
        EXPECT_EQ(get_match_type_concepts_context(o->concepts_context), 0u);
        EXPECT_EQ(o->concepts_context->format, 0u);
    }
    rm_lei_context(inner, 0);
    rm_lei_context(plain, 0);
}

TEST(LeiContext, DefaultConceptsSetReadAndCleared)
{
    lei_context *o = init_lei_context(0);
    d_string *value = init_d_string(16);
    EXPECT_EQ(get_default_concept_lei_context(value, "CITY", o), 0);
    EXPECT_EQ(set_default_concept_lei_context(o, "CITY", "Paris"), 1);
    EXPECT_EQ(o->has_default_concepts, 1u);
    ASSERT_EQ(get_default_concept_lei_context(value, "CITY", o), 1);
    EXPECT_STREQ(value->buff, "Paris");
    EXPECT_EQ(get_default_concept_lei_context(value, "COUNTRY", o), 0);
    // Clearing must reset the flag and forget the value; a flag left at 1 would announce defaults
    // that are gone.
    clear_lei_context(o);
    EXPECT_EQ(o->has_default_concepts, 0u);
    EXPECT_EQ(get_default_concept_lei_context(value, "CITY", o), 0);
    free_d_string(value);
    rm_lei_context(o, 0);
}

TEST(LeiContext, FlagsAndHistoryConcepts)
{
    lei_context *a = init_lei_context(1);
    lei_context *b = init_lei_context(1);
    set_no_sentence_tk_lei_context(a, 1);
    set_do_history_lei_context(a, 1);
    // The target comes first and the source second: b takes the value from a.
    restore_lei_context(b, a);
    EXPECT_EQ(b->no_sentence_tk, 1u);
    EXPECT_EQ(b->do_history, 0u);   // only the sentence flag is restored
    for (const char *name : {"PERSON", "NHUM", "COMP"})
        EXPECT_EQ(is_history_concept_lei_context(name, a), 1) << name;
    // Names must match exactly here. NHUM_PRO is refused although is_input_concept_lei_nh_history
    // accepts it.
    for (const char *name : {"NHUM_PRO", "person", ""})
        EXPECT_EQ(is_history_concept_lei_context(name, a), 0) << name;
    rm_lei_context(b, 0);
    rm_lei_context(a, 0);
}

}  // namespace
