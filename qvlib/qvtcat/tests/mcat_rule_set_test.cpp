// The compiled rule set: its lifecycle, its stored record in every version a compatibility
// date picks, the oldest layouts read from bytes laid out by hand, and damaged records.
#include "qvtcat/mcatrules/mcat_rule_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_rule_set_file.h"
#include "qvcl/clmatcher.h"
#include "qvltk/fpat.h"
#include "qvtcat/mcatrules/mcat_concept_matcher.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_numeric_matcher.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/tests/mcat_rule_set_sample.h"
#include "qvtcat/wcat/wcat.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"

namespace {

// The sentinels as the signed tables hold them. The unsigned tables use the MCAT_RULES_ constants
// directly.
constexpr int32_t kRulesNone = static_cast<int32_t>(MCAT_RULES_NONE);
constexpr int32_t kRulesEnd = static_cast<int32_t>(MCAT_RULES_LIST_END);

// Copies the values into a block from qv_alloc, because the rule set owns its tables and
// rules_drop gives them back with qv_free. One element more than needed is requested, so an empty
// list still asks for a block of nonzero size; that last element is left unset.
template <class T>
T *rules_table_of(std::vector<T> values)
{
    auto *p = static_cast<T *>(qv_alloc((values.size() + 1) * sizeof(T)));
    memcpy(p, values.data(), values.size() * sizeof(T));
    return p;
}

// Takes the pointer by reference and clears it. A null table is how a rule set says that the part
// is absent, and clearing it also keeps the later rm_mcatrules from meeting a freed block.
template <class T>
void rules_drop(T *&table)
{
    qv_free(table);
    table = nullptr;
}

// Two rules over three terms in fields "title" and the default "body"; every optional part
// this build stores is present.
mcatrules *rules_sample()
{
    mcatrules *r = init_mcatrules();
    r->field_manager = init_field_manager();
    hash_string *scratch = init_hash_string(31, 0);
    in_add_field_name(r->field_manager, "title");
    in_add_default_field_name(r->field_manager, "body", scratch);
    free_hash_string(scratch);
    // A per-slot table has MCAT_RULES_SLOT_SPARE entries beyond the slots. Here slot 0 is "title"
    // and slot 1 the default fields, and whatever is not set below stays "none".
    const uint32_t room = nb_slots_mcatrules(r) + MCAT_RULES_SLOT_SPARE;
    std::vector<int32_t> exist(room, kRulesNone), not_exist(room, kRulesNone);
    // A present title selects action set 1 and a missing one set 0. The two differ, so exchanged
    // tables would show up in rules_view.
    exist[0] = 1;
    not_exist[0] = 0;
    r->field_exist_actions = rules_table_of(exist);
    r->field_not_exist_actions = rules_table_of(not_exist);
    r->nb_action_sets = 2;
    // Set 0 starts at entry 0 of action_list and reads 0, 1, end. Set 1 starts at entry 3 and
    // reads 2, end. That makes the five entries of action_list_length, end marks included.
    r->action_set_starts = rules_table_of<uint32_t>({0, 3});
    r->action_list_length = 5;
    r->action_list = rules_table_of<uint32_t>({0, 1, MCAT_RULES_LIST_END, 2, MCAT_RULES_LIST_END});
    r->nb_terms = 3;
    r->term_enabled = rules_table_of<int32_t>({1, 0, 1});
    // Terms 0 and 1 belong to rule 0, term 2 to rule 1, which agrees with the terms that the rule
    // programs name.
    r->term_rule = rules_table_of<uint32_t>({0, 0, 1});
    r->term_ordinals = rules_table_of<int32_t>({0, 1, 0});
    r->term_quiet = rules_table_of<int32_t>({0, 1, 0});
    r->nb_rules = 2;
    r->rule_program_start = rules_table_of<uint32_t>({0, 5});
    r->program_length = 7;
    // Programs are in prefix form, with term t written as 1000 + t. Rule 0 is operator 1 with two
    // operands, terms 0 and 1. Rule 1 starts at cell 5 and is term 2 alone.
    r->program = rules_table_of<int32_t>({1, 2, 1000, 1001, kRulesEnd, 1002, kRulesEnd});
    // The end mark is not counted: rule 0 starts at 0 and has 4 cells, so its end mark is at cell
    // 4; rule 1 has one cell from 5 and its end mark at 6.
    r->rule_cell_count = rules_table_of<uint32_t>({4, 1});
    r->rule_positional = rules_table_of<uint8_t>({1, 0});
    r->rule_only_or = rules_table_of<uint8_t>({0, 1});
    r->nb_node_weights = 3;
    // These weights are exact in binary floating point and print in full with six decimals, so
    // comparing the texts of rules_view loses nothing.
    r->node_weights = rules_table_of<float>({0.5f, 1.25f, -3.0f});
    r->node_weight_kinds = rules_table_of<int32_t>({1, 0, 3});
    // Rule 0 takes its node weights from index 0 and rule 1 from index 2. Rule 1 has no operator
    // node, so it uses none of them.
    r->rule_node_start = rules_table_of<uint32_t>({0, 2});
    r->nb_macro_levels = 2;
    r->rule_macro_level = rules_table_of<uint32_t>({0, 1});
    // Rule 0 has no macro actions, rule 1 those of action set 1.
    r->rule_macro_actions = rules_table_of<uint32_t>({MCAT_RULES_NONE, 1});
    r->rule_reference_start = rules_table_of<uint32_t>({0, 1});
    r->reference_list_length = 3;
    // Rule 0's list starts at entry 0, which is the end mark, so it is empty. Rule 1's starts at
    // entry 1 and holds the single entry 0 before its end mark.
    r->reference_list = rules_table_of<uint32_t>({MCAT_RULES_LIST_END, 0, MCAT_RULES_LIST_END});
    r->term_concept_numbers = rules_table_of<int32_t>({kRulesNone, 7, kRulesNone});
    r->term_report_position = rules_table_of<uint8_t>({1, 0, 1});
    r->term_has_output = rules_table_of<uint8_t>({0, 1, 1});
    // Offsets into the zero-terminated texts of outputs: term 1 has "a" at 0, term 2 has "bc" at
    // 2, and term 0 has none. Offsets must stay below outputs_length, here 5.
    r->term_output_offsets = rules_table_of<uint32_t>({MCAT_RULES_NONE, 0, 2});
    r->outputs_length = 5;
    r->outputs = rules_table_of<char>({'a', '\0', 'b', 'c', '\0'});
    r->rule_concept_numbers = rules_table_of<int32_t>({12, kRulesNone});
    // Keys 1 and 2 both lead to 4. Key 3 is left out on purpose of this table, and rules_view asks
    // for it too, so a link that appears from nowhere is seen.
    r->term_links = init_hash_long(7);
    add_elt_hash_long(r->term_links, 1, 4);
    add_elt_hash_long(r->term_links, 2, 4);
    r->nb_term_links = 2;
    r->uses_sentences = 1;
    r->uses_paragraphs = 0;
    r->relevancy_threshold = 0.375f;
    // Differs from the 2 that a new rule set starts with, so a match mode lost on the way cannot
    // pass unnoticed.
    r->match_mode = 3;
    return r;
}

// The sample as a reader of the given version sees it: what the version does not store
// falls back to a new rule set's values.
mcatrules *rules_sample_as_stored(int32_t version)
{
    // The conditions below add up as the version falls. Version 10, for instance, loses the
    // ordinals, the links, the node weights and the match mode, but keeps the quiet table and the
    // threshold.
    mcatrules *r = rules_sample();
    if (version < 15)
        rules_drop(r->term_ordinals);
    if (version < 14) {
        // The links live in a hash table with a release function of its own, so rules_drop does
        // not fit. The count goes to 0 with them because rules_view prints it even when the table
        // is null.
        free_hash_long(r->term_links);
        r->term_links = nullptr;
        r->nb_term_links = 0;
    }
    if (version < 12) {
        // The count alone empties the three node rows of rules_view, node_start included.
        r->nb_node_weights = 0;
        rules_drop(r->node_weights);
        rules_drop(r->node_weight_kinds);
        rules_drop(r->rule_node_start);
    }
    // The value init_mcatrules gives, which stays in place when the record has no match mode.
    if (version < 11)
        r->match_mode = 2;
    if (version < 9)
        rules_drop(r->term_quiet);
    if (version < 8)
        r->relevancy_threshold = 0;
    // The reader fills these tables with neutral values, while here they are simply dropped. Both
    // give the same rules_view, since a missing table that is not marked optional prints as its
    // neutral values.
    if (version < 7) {
        for (auto *t : {&r->term_concept_numbers, &r->rule_concept_numbers})
            rules_drop(*t);
        rules_drop(r->term_report_position);
        rules_drop(r->term_has_output);
        rules_drop(r->term_output_offsets);
        rules_drop(r->outputs);
        // The length has to go with the text: rules_view copies outputs_length characters, and
        // from an empty literal when outputs is null.
        r->outputs_length = 0;
    }
    // Slot 0 is the only one the sample sets, so clearing it makes both tables "none" throughout.
    if (version < 6) {
        r->field_exist_actions[0] = kRulesNone;
        r->field_not_exist_actions[0] = kRulesNone;
    }
    return r;
}

// Prints one table as " name[a,b,c]". A null table prints count times the neutral value, so null
// with count 3 and neutral 1 gives "[1,1,1]", unless optional is set, when it prints "[-]" and
// differs from a table of zeros. A table that is present must hold at least count entries.
template <class T>
std::string rules_row(const char *name, const T *table, uint32_t count, T neutral, bool optional = false)
{
    std::string out = std::string(" ") + name + "[";
    if (table == nullptr && optional)
        return out + "-]";
    for (uint32_t i = 0; i < count; i++)
        out += (i ? "," : "") + std::to_string(table != nullptr ? table[i] : neutral);
    return out + "]";
}

// Everything a matcher of the rule set reads, in one comparable text; a table a layout
// lacks reads as its neutral values.
std::string rules_view(const mcatrules *r)
{
    const uint32_t slots = nb_slots_mcatrules(r), n = r->nb_terms, k = r->nb_rules;
    std::string out = "slots " + std::to_string(slots);
    // The spare entries behind the slots are compared too, so a reader that left them unset would
    // be caught.
    out += rules_row("exist", r->field_exist_actions, slots + MCAT_RULES_SLOT_SPARE, kRulesNone);
    out += rules_row("not_exist", r->field_not_exist_actions, slots + MCAT_RULES_SLOT_SPARE, kRulesNone);
    out += rules_row("set_starts", r->action_set_starts, r->nb_action_sets, 0u);
    out += rules_row("actions", r->action_list, r->action_list_length, 0u);
    out += rules_row("enabled", r->term_enabled, n, 0);
    out += rules_row("term_rule", r->term_rule, n, 0u);
    // Ordinals and quiet flags are optional: from version 16 on the record can say that they are
    // absent, and absent must not look the same as all zero.
    out += rules_row("ordinals", r->term_ordinals, n, 0, true);
    out += rules_row("quiet", r->term_quiet, n, 0, true);
    out += rules_row("program_start", r->rule_program_start, k, 0u);
    out += rules_row("program", r->program, r->program_length, 0);
    out += rules_row("cells", r->rule_cell_count, k, 0u);
    out += rules_row("positional", r->rule_positional, k, uint8_t{0});
    out += rules_row("only_or", r->rule_only_or, k, uint8_t{0});
    out += rules_row("node_weights", r->node_weights, r->nb_node_weights, 0.0f);
    out += rules_row("node_kinds", r->node_weight_kinds, r->nb_node_weights, 0);
    // Without node weights the start of each rule's weights has no meaning, so the row is left
    // empty whatever the table holds.
    out += rules_row("node_start", r->rule_node_start, r->nb_node_weights != 0 ? k : 0, 0u);
    out += " levels " + std::to_string(r->nb_macro_levels);
    // The per-rule macro tables count only with more than one level. A rule set with a single
    // level may have them null or filled without any difference in the view.
    const uint32_t macro = r->nb_macro_levels > 1 ? k : 0;
    out += rules_row("macro_level", r->rule_macro_level, macro, 0u);
    out += rules_row("macro_actions", r->rule_macro_actions, macro, 0u);
    out += rules_row("reference_start", r->rule_reference_start, macro, 0u);
    out += rules_row("references", r->reference_list, r->reference_list_length, 0u);
    out += rules_row("term_concepts", r->term_concept_numbers, n, kRulesNone);
    out += rules_row("report", r->term_report_position, n, uint8_t{1});
    out += rules_row("has_output", r->term_has_output, n, uint8_t{0});
    out += rules_row("output_offsets", r->term_output_offsets, n, MCAT_RULES_NONE);
    // The explicit length takes the zero bytes between the texts into the view; reading up to the
    // first zero would compare only the first output.
    out += " outputs " + std::string(r->outputs != nullptr ? r->outputs : "", r->outputs_length);
    out += rules_row("rule_concepts", r->rule_concept_numbers, k, kRulesNone);
    out += " links " + std::to_string(r->nb_term_links);
    if (r->term_links != nullptr)
        for (int32_t key : {1, 2, 3})
            out += " " + std::to_string(get_info_hash_long(key, r->term_links));
    out += " sentences " + std::to_string(r->uses_sentences) + (r->sentence_tokenizer ? "+" : "-");
    out += " paragraphs " + std::to_string(r->uses_paragraphs) + (r->paragraph_tokenizer ? "+" : "-");
    out += " threshold " + std::to_string(r->relevancy_threshold) + " mode " + std::to_string(r->match_mode);
    // One sign for all matchers together, and a matchers array counts even when its slots are
    // null. matchers_view has the details.
    out += " matchers " + std::string(r->matchers || r->concept_matcher || r->wcat || r->synonym_matcher ? "+" : "-");
    return out;
}

// Holds one use of a rule set and gives it back at the end of the scope with owner 0, the value
// that rm_mcatrules acts on. It may hold null, so the result of a refused read can be put in it.
// Copying is ruled out because two holders would give back the same use twice.
struct RuleSet {
    mcatrules *r;
    explicit RuleSet(mcatrules *rules) : r(rules) {}
    ~RuleSet() { rm_mcatrules(r, 0); }
    RuleSet(const RuleSet &) = delete;
    RuleSet &operator=(const RuleSet &) = delete;
};

// Writes the rule set in the layout that belongs to date; 0 gives the newest one. The writer takes
// the date from the global write time stamp, so that is set for the call and put back afterwards.
// A failed write is reported as a test failure, not through the returned bytes.
std::string rules_stored(const mcatrules *r, int32_t date)
{
    const int32_t previous = get_qv_write_time_stamp();
    set_qv_write_time_stamp(date);
    std::string bytes = qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_mcatrules(s, r), 1); });
    set_qv_write_time_stamp(previous);
    return bytes;
}

// Reads a record from memory. The result belongs to the caller and is null when the record is
// refused.
mcatrules *read_rules(const std::string &bytes)
{
    FILE *in = qv_test::stream_of(bytes);
    mcatrules *r = read_mcatrules(in);
    p_fclose(in);
    return r;
}

// The 32-bit word at a byte offset, which needs at + 4 <= bytes.size(). Word 0 of a record is its
// type and the word at 4 its version.
int32_t rules_word_at(const std::string &bytes, size_t at)
{
    return read_int32_t_from_buffer(bytes.data() + at);
}

TEST(McatRuleSet, NewRuleSetAndOwnership)
{
    RuleSet fresh(init_mcatrules());
    EXPECT_EQ(fresh.r->nb_macro_levels, 1u);
    EXPECT_EQ(fresh.r->match_mode, 2u);
    EXPECT_EQ(fresh.r->nb_terms, 0u);
    EXPECT_EQ(fresh.r->field_manager, nullptr);

    RuleSet shared(rules_sample());
    // With three uses, a release under owner 5 changes nothing and one under owner 0 takes the
    // count from 3 to 2, leaving the contents in place.
    shared.r->use_count = 3;
    rm_mcatrules(shared.r, 5);   // not the owner: nothing
    EXPECT_EQ(shared.r->use_count, 3u);
    rm_mcatrules(shared.r, 0);
    EXPECT_EQ(shared.r->use_count, 2u);
    EXPECT_EQ(shared.r->nb_terms, 3u);
    // Back to a rule set that nobody else uses. With 2 left, the single release in the holder's
    // destructor would only count down and the rule set would stay allocated.
    shared.r->use_count = 0;
    rm_mcatrules(nullptr, 0);

    hash_string *index = init_hash_string(31, 0);
    mcat_concept_info *info = init_mcat_concept_info(index, 500);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->next_concept_number, 500u);
    EXPECT_EQ(info->concept_index, index);
    info->nb_entries = 4;
    clear_mcat_concept_info(info);
    EXPECT_EQ(info->nb_entries, 0u);
    // Two uses and three releases: the one under owner 1 is ignored, the next leaves 1, and the
    // last one frees the registry.
    info->use_count = 2;
    rm_mcat_concept_info(info, 1);
    rm_mcat_concept_info(info, 0);
    EXPECT_EQ(info->use_count, 1u);
    rm_mcat_concept_info(info, 0);
    EXPECT_EQ(nb_elt_hash_string(index), 0u);   // the index outlives the registry
    free_hash_string(index);
}

// Dates are numbers of the form yyyymmdd, and each change of version is tried on both of its
// sides: 20120329 gives 17 and 20120328 gives 16. Date 0 means the newest version. The earliest
// dates give 5, so layouts 1 to 4 can be read but not written.
TEST(McatRuleSet, VersionForDate)
{
    const struct {
        int32_t date, version;
    } cases[] = {{0, 17},        {20120329, 17}, {20120328, 16}, {20090313, 16}, {20090312, 15}, {20090101, 15},
                 {20080919, 15}, {20080918, 14}, {20080703, 14}, {20080702, 13}, {20080610, 13}, {20080609, 12},
                 {20080221, 12}, {20080220, 11}, {20070927, 11}, {20070926, 10}, {20061009, 10}, {20061008, 9},
                 {20060629, 9},  {20060628, 8},  {20031204, 8},  {20031203, 7},  {20031124, 7},  {20031123, 6},
                 {20021104, 6},  {20021103, 5},  {19990101, 5}};
    for (const auto &c : cases)
        EXPECT_EQ(version_for_date_mcatrules(c.date), c.version) << c.date;
}

// Every version a date picks: the version word, and what is read back is the sample as
// that version stores it.
TEST(McatRuleSet, RoundTripInEveryDatedVersion)
{
    qv_test::ErrorRecorder errors;
    RuleSet full(rules_sample());
    // Together the dates reach every version from 17 down to 5, with 17 and 10 reached by two
    // dates each.
    for (int32_t date : {0, 20120329, 20100101, 20090101, 20080801, 20080620, 20080301, 20071001, 20070101,
                         20061010, 20060701, 20040101, 20031130, 20030101, 20020101}) {
        SCOPED_TRACE(date);
        const int32_t version = version_for_date_mcatrules(date);
        const std::string bytes = rules_stored(full.r, date);
        // The two words read next need eight bytes.
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(rules_word_at(bytes, 0), MCAT_RULES_TYPE);
        EXPECT_EQ(rules_word_at(bytes, 4), version);
        RuleSet back(read_rules(bytes));
        ASSERT_NE(back.r, nullptr) << errors.last();
        RuleSet expected(rules_sample_as_stored(version));
        // The expected side is made from a fresh sample cut down to the version, without reading
        // or writing, so a reader and a writer that share a mistake cannot agree with each other
        // unnoticed.
        EXPECT_EQ(rules_view(back.r), rules_view(expected.r));
        // The field manager that was read has the rule set as its one holder.
        EXPECT_EQ(back.r->field_manager->use_count, 1u);
        // What is read writes the same bytes again.
        EXPECT_EQ(rules_stored(back.r, date), bytes);
    }
}

// The oldest field-manager form stores the default fields' slot as a named field "all" at
// the slot's own number; the per-slot tables must keep their order across it.
TEST(McatRuleSet, DefaultSlotBeforeNamedFieldsKeepsItsTables)
{
    // The order of slots is the reverse of the sample's: the default field is added first and
    // takes slot 0, "title" then gets slot 1.
    RuleSet r(init_mcatrules());
    r.r->field_manager = init_field_manager();
    hash_string *scratch = init_hash_string(31, 0);
    in_add_default_field_name(r.r->field_manager, "body", scratch);
    free_hash_string(scratch);
    ASSERT_EQ(in_add_field_name(r.r->field_manager, "title"), 1u);
    std::vector<int32_t> exist(2 + MCAT_RULES_SLOT_SPARE, kRulesNone);
    // The slots get different action sets, 1 and 0, so entries that changed places would show.
    exist[0] = 1;
    exist[1] = 0;
    r.r->field_exist_actions = rules_table_of(exist);
    r.r->field_not_exist_actions = rules_table_of(std::vector<int32_t>(exist.size(), kRulesNone));
    r.r->nb_action_sets = 2;
    // Both sets start at the same end mark and are empty. Only their numbers matter here, and they
    // must exist because the reader refuses action numbers past the sets.
    r.r->action_set_starts = rules_table_of<uint32_t>({0, 0});
    r.r->action_list_length = 1;
    r.r->action_list = rules_table_of<uint32_t>({MCAT_RULES_LIST_END});
    // The versions are 6, 10 and 17. Version 6 is the first that stores the per-slot tables, so no
    // older date could be tested.
    for (int32_t date : {20030101, 20061010, 0}) {
        SCOPED_TRACE(date);
        RuleSet back(read_rules(rules_stored(r.r, date)));
        ASSERT_NE(back.r, nullptr);
        EXPECT_EQ(get_field_number_mcat_field_manager("title", back.r->field_manager), 1u);
        EXPECT_EQ(back.r->field_exist_actions[0], 1);
        EXPECT_EQ(back.r->field_exist_actions[1], 0);
    }
}

TEST(McatRuleSet, AbsentPartsStayAbsent)
{
    RuleSet bare(rules_sample());
    rules_drop(bare.r->term_ordinals);
    rules_drop(bare.r->term_quiet);
    // Only the count is cleared and the arrays stay allocated. The writer must go by the count,
    // which the null node_weights of the rule set read back confirms.
    bare.r->nb_node_weights = 0;
    free_hash_long(bare.r->term_links);
    bare.r->term_links = nullptr;
    bare.r->nb_term_links = 0;
    RuleSet back(read_rules(rules_stored(bare.r, 0)));
    ASSERT_NE(back.r, nullptr);
    EXPECT_EQ(rules_view(back.r), rules_view(bare.r));
    EXPECT_EQ(back.r->term_ordinals, nullptr);
    EXPECT_EQ(back.r->term_quiet, nullptr);
    EXPECT_EQ(back.r->node_weights, nullptr);
    EXPECT_EQ(back.r->term_links, nullptr);

    // Version 15 knows no presence flags: absent tables go out as zeros, and there is no
    // synonym matcher word at the end.
    const std::string v15 = rules_stored(bare.r, 20090101);
    // Both strings store the same rule set, so their difference in size comes from the layouts
    // alone.
    const std::string v16 = rules_stored(bare.r, 20100101);
    EXPECT_EQ(rules_word_at(v15, 4), 15);
    RuleSet zeros(read_rules(v15));
    ASSERT_NE(zeros.r, nullptr);
    // Version 15 has no way to say "absent", so the tables come back allocated and full of zeros
    // instead of null.
    ASSERT_NE(zeros.r->term_ordinals, nullptr);
    ASSERT_NE(zeros.r->term_quiet, nullptr);
    for (uint32_t t = 0; t < 3; t++)
        EXPECT_EQ(zeros.r->term_ordinals[t] + zeros.r->term_quiet[t], 0);
    // 16 replaces the two tables (6 words) by two flags and adds nothing at the end.
    EXPECT_EQ(v15.size(), v16.size() + 4 * 4);
    EXPECT_EQ(rules_stored(bare.r, 0).size(), v16.size() + 4);   // 17: the synonym matcher's 0
    // The last word of the newest layout is the synonym matcher's flag, 0 for none.
    EXPECT_EQ(rules_word_at(rules_stored(bare.r, 0), rules_stored(bare.r, 0).size() - 4), 0);
}

// A built rule set may lack its per-slot, concept-number and output tables: they go out as
// "none", so the file reads back (an output offset of 0 past no outputs was refused) and
// names no action set, concept or output 0.
TEST(McatRuleSet, LackingTablesGoOutAsNone)
{
    // Starts from the full sample, so that terms, rules and slots exist for which the missing
    // tables would have had entries.
    RuleSet bare(rules_sample());
    rules_drop(bare.r->field_exist_actions);
    rules_drop(bare.r->field_not_exist_actions);
    rules_drop(bare.r->term_concept_numbers);
    rules_drop(bare.r->rule_concept_numbers);
    rules_drop(bare.r->term_has_output);
    rules_drop(bare.r->term_output_offsets);
    // The length is cleared with the text, as there is nothing left for an offset to point into.
    bare.r->outputs_length = 0;
    rules_drop(bare.r->outputs);
    RuleSet back(read_rules(rules_stored(bare.r, 0)));
    ASSERT_NE(back.r, nullptr);
    // Slot 0 had sets 1 and 0 in the sample. Here both tables must say "none" for it, because a 0
    // would name a real action set.
    for (uint32_t s = 0; s < nb_slots_mcatrules(back.r); s++) {
        EXPECT_EQ(back.r->field_exist_actions[s], static_cast<int32_t>(MCAT_RULES_NONE)) << s;
        EXPECT_EQ(back.r->field_not_exist_actions[s], static_cast<int32_t>(MCAT_RULES_NONE)) << s;
    }
    for (uint32_t t = 0; t < back.r->nb_terms; t++) {
        EXPECT_EQ(back.r->term_concept_numbers[t], static_cast<int32_t>(MCAT_RULES_NONE)) << t;
        EXPECT_EQ(back.r->term_output_offsets[t], MCAT_RULES_NONE) << t;
    }
    for (uint32_t r = 0; r < back.r->nb_rules; r++)
        EXPECT_EQ(back.r->rule_concept_numbers[r], static_cast<int32_t>(MCAT_RULES_NONE)) << r;
}

// Term metadata came with version 7, so for a version 6 record the reader supplies it: no concept,
// no output, and positions reported. The sample has 0 for term 1's report flag and 12 for rule 0's
// concept, so the values checked cannot have come from it.
TEST(McatRuleSet, VersionSixGivesNeutralTermMetadata)
{
    RuleSet full(rules_sample());
    const std::string bytes = rules_stored(full.r, 20030101);
    EXPECT_EQ(rules_word_at(bytes, 4), 6);
    RuleSet back(read_rules(bytes));
    ASSERT_NE(back.r, nullptr);
    for (uint32_t t = 0; t < back.r->nb_terms; t++) {
        EXPECT_EQ(back.r->term_concept_numbers[t], kRulesNone);
        EXPECT_EQ(back.r->term_report_position[t], 1);
        EXPECT_EQ(back.r->term_has_output[t], 0);
        EXPECT_EQ(back.r->term_output_offsets[t], MCAT_RULES_NONE);
    }
    for (uint32_t i = 0; i < back.r->nb_rules; i++)
        EXPECT_EQ(back.r->rule_concept_numbers[i], kRulesNone);
    EXPECT_EQ(back.r->field_exist_actions[0], 1);   // 6 brought the field-exist tables
}

// The read-only layouts 1 to 4, laid out word by word from their tables: one named field,
// one term of one rule, and in 3 and 4 two macro levels.
// matcher: the bytes of the named field's matcher, behind its tag; empty for none.
std::string old_rules_layout(int32_t version, const std::string &matcher = "")
{
    std::string bytes;
    // Appends four bytes with the library's own integer writer, so the layout has the byte order
    // that the reader expects.
    auto word = [&](int32_t v) {
        char b[4];
        write_int32_t_to_buffer(b, v);
        bytes.append(b, 4);
    };
    // The per-rule flags are single bytes, so everything behind them is no longer aligned to
    // words.
    auto byte = [&](char v) { bytes.push_back(v); };
    word(MCAT_RULES_TYPE);
    word(version);
    mcat_field_manager *m = init_field_manager();
    in_add_field_name(m, "title");
    // The field manager is written in its form 3, whatever the current date, because the caller
    // chooses only the rule set's version.
    bytes += qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_version_mcat_field_manager(s, m, 3), 1); });
    rm_mcat_field_manager(m, 0);
    // One action set that starts at entry 0. The list below has two entries: action 0 and the end
    // mark.
    word(1), word(0);                        // action sets and their starts
    word(2), word(0), word(kRulesEnd);            // the action list
    word(1), word(1);                        // nb_terms, term_enabled
    word(0);                                 // term_rule
    word(1), word(0);                        // nb_rules, rule_program_start
    // The program is term 0 alone, stored as 1000, then its end mark; the cell count that follows
    // is 1, since the end mark does not count.
    word(2), word(1000), word(kRulesEnd);         // the program
    word(1);                                 // rule_cell_count
    // The flags of versions 2 and 3 stand between the cell counts and the matcher, so their place
    // in this sequence matters as much as their value.
    if (version >= 2)
        byte(1);                             // rule_positional
    if (version >= 3)
        byte(1);                             // rule_only_or
    // With one named field there is exactly one matcher entry, either the "none" word or the tag
    // with the record behind it.
    if (matcher.empty())
        word(kRulesNone);                         // the field's matcher
    else
        word(MCAT_RULES_MATCHER_TAG), bytes += matcher;
    if (version >= 2)
        word(1), word(kRulesNone);                // uses_sentences, no tokenizer
    // Two levels, with the one rule on level 1 and its macro actions in set 0.
    if (version >= 3)
        word(2), word(1), word(0);           // levels, rule_macro_level, rule_macro_actions
    if (version >= 4)
        word(1), word(kRulesNone);                // uses_paragraphs, no tokenizer
    return bytes;
}

TEST(McatRuleSet, ReadsTheOldestLayouts)
{
    qv_test::ErrorRecorder errors;
    // Each version adds parts to the one before, and the conditions on version below tell a value
    // read from the record from the default that replaces it.
    for (int32_t version = 1; version <= 4; version++) {
        SCOPED_TRACE(version);
        const std::string bytes = old_rules_layout(version);
        RuleSet r(read_rules(bytes));
        ASSERT_NE(r.r, nullptr) << errors.last();
        EXPECT_EQ(r.r->field_manager->nb_fields, 1u);
        EXPECT_EQ(r.r->nb_terms, 1u);
        EXPECT_EQ(r.r->program[0], 1000);
        EXPECT_EQ(r.r->rule_positional[0], version >= 2 ? 1 : 0);
        EXPECT_EQ(r.r->rule_only_or[0], version >= 3 ? 1 : 0);
        EXPECT_EQ(r.r->uses_sentences, version >= 2 ? 1u : 0u);
        // One level is what a new rule set has. Versions 1 and 2 store no number of levels.
        EXPECT_EQ(r.r->nb_macro_levels, version >= 3 ? 2u : 1u);
        if (version >= 3) {
            EXPECT_EQ(r.r->rule_macro_level[0], 1u);
        }
        EXPECT_EQ(r.r->uses_paragraphs, version >= 4 ? 1u : 0u);
        EXPECT_EQ(r.r->field_exist_actions[0], kRulesNone);
        // With one slot, index MCAT_RULES_SLOT_SPARE is the last entry of the table, so this
        // checks that the spare entries were filled up to the end.
        EXPECT_EQ(r.r->field_not_exist_actions[MCAT_RULES_SLOT_SPARE], kRulesNone);
        EXPECT_EQ(r.r->term_concept_numbers[0], kRulesNone);
        EXPECT_EQ(r.r->term_report_position[0], 1);
        EXPECT_EQ(r.r->match_mode, 2u);
        // One byte short is refused.
        EXPECT_EQ(read_rules(bytes.substr(0, bytes.size() - 1)), nullptr);
        if (version >= 3) {
            // No reference lists were stored: each rule refers to none.
            ASSERT_NE(r.r->rule_reference_start, nullptr);
            // The rule's start leads directly to an end mark. Code that walks the list therefore
            // needs no special case for old files.
            EXPECT_EQ(r.r->reference_list[r.r->rule_reference_start[0]], kRulesEnd);
        }
        // What an old file gives is stored again in the current layout and read back.
        RuleSet again(read_rules(rules_stored(r.r, 0)));
        ASSERT_NE(again.r, nullptr) << errors.last();
        EXPECT_EQ(rules_view(again.r), rules_view(r.r));
    }
}

// Tables that the evaluator and the matcher index by each other's entries: one value of
// the sample changed, and the reader takes exactly the consistent ones.
TEST(McatRuleSet, RefusesTablesPointingPastEachOther)
{
    // Values on both sides of a limit are tried where it helps. Rule 0 has one operator node and
    // there are three node weights: a start of 2 uses the last weight and is accepted, a start of
    // 3 would need a fourth and is refused. Rule 1 has no nodes, so it may start at 3. The lambdas
    // capture nothing, which is what lets them be stored as plain function pointers.
    const struct {
        const char *what;
        void (*change)(mcatrules *);
        bool sound;
    } cases[] = {
        {"unchanged", [](mcatrules *) {}, true},
        // Rule 0 has one operator node, rule 1 none; three node weights.
        {"node weights end with rule 0", [](mcatrules *r) { r->rule_node_start[0] = 2; }, true},
        {"rule 0's node past the weights", [](mcatrules *r) { r->rule_node_start[0] = 3; }, false},
        {"a rule without nodes at the end", [](mcatrules *r) { r->rule_node_start[1] = 3; }, true},
        {"a huge node start", [](mcatrules *r) { r->rule_node_start[0] = 0xfffffff0u; }, false},
        {"macro actions of the last set", [](mcatrules *r) { r->rule_macro_actions[0] = 1; }, true},
        {"macro actions past the sets", [](mcatrules *r) { r->rule_macro_actions[0] = 2; }, false},
        {"macro level past the levels", [](mcatrules *r) { r->rule_macro_level[1] = 2; }, false},
        {"reference start past the list", [](mcatrules *r) { r->rule_reference_start[1] = 3; }, false},
        {"action set past the list", [](mcatrules *r) { r->action_set_starts[1] = 5; }, false},
        {"field action past the sets", [](mcatrules *r) { r->field_exist_actions[1] = 2; }, false},
        {"term of no rule", [](mcatrules *r) { r->term_rule[2] = 2; }, false},
        {"output past the outputs", [](mcatrules *r) { r->term_output_offsets[1] = 5; }, false},
    };
    qv_test::ErrorRecorder errors;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RuleSet r(rules_sample());
        c.change(r.r);
        // The writer stores the changed tables as they are, and rules_stored checks that it
        // succeeds, so a refusal comes from the reader.
        RuleSet back(read_rules(rules_stored(r.r, 0)));
        EXPECT_EQ(back.r != nullptr, c.sound) << errors.last();
        if (!c.sound) {
            EXPECT_EQ(errors.last(), "Corrupt rule set record\n");
        }
    }
}

TEST(McatRuleSet, RefusesWrongTypeVersionAndDamage)
{
    RuleSet full(rules_sample());
    const std::string bytes = rules_stored(full.r, 0);
    {
        // This recorder belongs to the quiet cases alone, so its count of 0 says nothing about the
        // damaged records further down.
        qv_test::ErrorRecorder errors;
        std::string other = bytes;
        write_int32_t_to_buffer(other.data(), MCAT_RULES_TYPE + 1);
        EXPECT_EQ(read_rules(other), nullptr);
        // The values lie on both sides of the known versions: 18 is one past the newest, 0 and -1
        // are below the oldest.
        for (int32_t version : {0, 18, -1}) {
            other = bytes;
            write_int32_t_to_buffer(other.data() + 4, version);
            EXPECT_EQ(read_rules(other), nullptr) << version;
        }
        EXPECT_EQ(errors.count(), 0u);   // type and version fail quietly
    }
    qv_test::ErrorRecorder errors;
    // Every proper prefix is tried, from the empty stream to the record without its last byte.
    for (size_t cut = 0; cut < bytes.size(); cut++)
        EXPECT_EQ(read_rules(bytes.substr(0, cut)), nullptr) << cut;
    EXPECT_TRUE(errors.any_starts_with("Truncated rule set"));

    // Every word past the field manager set to a huge count, to a value out of range, or
    // to a tag this build cannot read: refused or read soundly, never a crash.
    for (size_t at = 8; at + 4 <= bytes.size(); at++)
        for (int32_t value : {-1, 0x7fffffff, 3, MCAT_RULES_MATCHER_TAG, MCAT_RULES_TOKENIZER_TAG}) {
            // The offset moves by one byte at a time, so a value also lands across two
            // neighbouring words and damages both.
            std::string damaged = bytes;
            write_int32_t_to_buffer(damaged.data() + at, value);
            // Either outcome is accepted. rm_mcatrules takes null for a refused record and
            // otherwise releases what was read, so inconsistent ownership in an accepted record
            // would show up here.
            rm_mcatrules(read_rules(damaged), 0);
        }
    EXPECT_TRUE(errors.any_starts_with("Corrupt rule set record"));
}

// The second rule's program replaced; the reader takes exactly the well-formed ones.
TEST(McatRuleSet, RuleProgramsAreWholeExpressions)
{
    // An operator is followed by its operands in prefix order, and a cell of 1000 + t is term t.
    // In {1, 2, 1000, 3, 1001} operator 1 announces two operands: the first is term 0, the second
    // is the NOT, operator 3, which has no count and takes term 1. A program is sound when its
    // cells are used up exactly, and an empty one is sound too.
    const struct {
        std::vector<int32_t> cells;
        bool sound;
    } cases[] = {
        {{1002}, true},
        {{}, true},
        {{1, 2, 1000, 3, 1001}, true},                            // AND of a term and a NOT
        {{4, 2, 3, 1000, 1001, 1002}, true},                      // MIN_2: number, then count
        {{17, 0, 1, 1000}, true},                                 // PARPOS_1 stored as 0
        {{5, 3, 2, 6, 2, 1000, 1001, 7, 1, 1002}, true},          // DIST over SENT and PAR
        {{5, 1500, 1, 1000}, true},                               // a number past 1000 is no term
        {{1003}, false},                                          // term number past nb_terms
        {{0, 1, 1000}, false},                                    // no such operator
        {{21, 1, 1000}, false},
        {{1, 2, 1000}, false},                                    // an operand missing
        {{1, 1, 1000, 1001}, false},                              // a cell left over
        {{1, -1, 1000}, false},                                   // negative count
        {{3}, false},                                             // NOT without its operand
        {{4, 2}, false},                                          // cut inside the operator
    };
    qv_test::ErrorRecorder errors;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.cells));
        RuleSet r(rules_sample());
        r.r->nb_node_weights = 0;   // the programs below need no node weights
        // Rule 0 keeps its five cells, so rule 1 still starts at cell 5 and rule_program_start
        // needs no change.
        std::vector<int32_t> program = {1, 2, 1000, 1001, kRulesEnd};
        program.insert(program.end(), c.cells.begin(), c.cells.end());
        program.push_back(kRulesEnd);
        rules_drop(r.r->program);
        r.r->program = rules_table_of(program);
        // Length and cell count must follow the new program; otherwise a sound program would be
        // refused for its bookkeeping. With the five cells {1, 2, 1000, 3, 1001} the length is 5 +
        // 5 + 1 = 11 and rule 1's cell count is 5.
        r.r->program_length = static_cast<uint32_t>(program.size());
        r.r->rule_cell_count[1] = static_cast<uint32_t>(c.cells.size());
        RuleSet back(read_rules(rules_stored(r.r, 0)));
        EXPECT_EQ(back.r != nullptr, c.sound) << errors.last();
    }
}

TEST(McatRuleSet, TaggedPartsAreReadByTheirOwnReaders)
{
    // A rule set with one field and no terms, rules or action sets keeps the end of the record
    // short, so single words can be found by counting back from the last byte.
    RuleSet one(init_mcatrules());
    one.r->field_manager = init_field_manager();
    in_add_field_name(one.r->field_manager, "title");
    one.r->field_exist_actions = rules_table_of<int32_t>(std::vector<int32_t>(11, kRulesNone));
    one.r->field_not_exist_actions = rules_table_of<int32_t>(std::vector<int32_t>(11, kRulesNone));
    const std::string empty_tail = rules_stored(one.r, 0);
    // The one matcher slot follows the empty tables; 11 words follow it: the two tokenizers
    // with their flags, the empty term metadata, threshold, weighted-category flag, match
    // mode, concept block, term links, synonyms.
    std::string bytes = empty_tail;
    // The matcher word and the 11 words behind it are 12 words, so it starts 48 bytes before the
    // end. The assertion on the next line makes a changed layout fail here, before some other word
    // is overwritten.
    const size_t at = bytes.size() - 12 * 4;
    ASSERT_EQ(rules_word_at(bytes, at), kRulesNone);
    write_int32_t_to_buffer(bytes.data() + at, MCAT_RULES_MATCHER_TAG);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_rules(bytes), nullptr);   // no term matcher record behind the tag
    // The message comes from the matcher's own reader, which took the words after the tag for its
    // record and found another type.
    EXPECT_TRUE(errors.any_starts_with("Incorrect object type")) << errors.last();
    // The weighted-category and synonym flags: 1 asks for a record, anything else is damage.
    for (const size_t from_end : {5 * 4, 1 * 4}) {
        SCOPED_TRACE(from_end);
        bytes = empty_tail;
        // Counted from the end, the synonym flag is the last word and the weighted-category flag
        // the fifth last, with match mode, concept block and term links between them. Both are 0
        // in this rule set.
        ASSERT_EQ(rules_word_at(bytes, bytes.size() - from_end), 0);
        write_int32_t_to_buffer(bytes.data() + bytes.size() - from_end, 1);
        // The two kinds of record have readers with messages of their own, so after a flag of 1 it
        // is only required that some error was added.
        const size_t before = errors.count();
        EXPECT_EQ(read_rules(bytes), nullptr);
        EXPECT_GT(errors.count(), before);
        write_int32_t_to_buffer(bytes.data() + bytes.size() - from_end, 2);
        EXPECT_EQ(read_rules(bytes), nullptr);
        // With a flag of 2 no other reader is called: the rule set reader refuses the value
        // itself, hence its fixed message.
        EXPECT_EQ(errors.last(), "Corrupt rule set record\n");
    }
}

// Every write call of the record made to fail in turn, from that call on: the writer says so.
void expect_every_failed_write_reported(const mcatrules *r, std::initializer_list<int32_t> dates,
                                        int (*write)(FILE *, const mcatrules *))
{
    for (int32_t date : dates) {
        SCOPED_TRACE(date);
        // The write functions pick the layout from the global time stamp, so it is set for the
        // whole round of this date and put back after it.
        const int32_t previous = get_qv_write_time_stamp();
        set_qv_write_time_stamp(date);
        uint64_t calls = 0;
        {
            // A first pass without a fault has to succeed and tells how many write calls this
            // layout makes.
            qv_test::FailingStream sound;
            EXPECT_EQ(write(sound.file(), r), 1);
            calls = sound.write_calls();
        }
        // With no calls counted the loop below would run zero times and prove nothing.
        ASSERT_GT(calls, 0u);
        qv_test::ErrorRecorder errors;
        for (uint64_t call = 1; call <= calls; call++) {
            // Calls are numbered from 1. The stream works up to the one before call and fails from
            // there on, so each run stops the writer at a different place, and the last run spoils
            // only the final write.
            qv_test::FailingStream stream(qv_test::StreamFault{call, true});
            EXPECT_EQ(write(stream.file(), r), 0) << call;
        }
        set_qv_write_time_stamp(previous);
    }
}

TEST(McatRuleSet, WriterReportsEveryFailedWrite)
{
    RuleSet full(rules_sample());
    // The dates stand for versions 17, 15 and 6. The sample has no matchers;
    // WriterWithMatchersReportsEveryFailedWrite repeats this with them.
    expect_every_failed_write_reported(full.r, {0, 20090101, 20030101}, write_mcatrules_ignore_concepts);
}

// Sentences over words of letters.
sentence_tkzo *letter_word_sentences()
{
    return build_sentence_tkzo(charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z]")));
}

TEST(McatRuleSet, TokenizersTravelWithTheRules)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    RuleSet full(rules_sample());
    full.r->sentence_tokenizer = letter_word_sentences();
    ASSERT_NE(full.r->sentence_tokenizer, nullptr);
    full.r->paragraph_tokenizer = full.r->sentence_tokenizer;   // one tokenizer held twice
    // Two members hold the same tokenizer and each gives back one use when the rule set is
    // released, so the count has to be 2. With 1 the second release would reach a freed object.
    full.r->sentence_tokenizer->count = 2;
    for (int32_t date : {0, 20030101}) {
        SCOPED_TRACE(date);
        const std::string bytes = rules_stored(full.r, date);
        RuleSet back(read_rules(bytes));
        ASSERT_NE(back.r, nullptr);
        ASSERT_NE(back.r->sentence_tokenizer, nullptr);
        ASSERT_NE(back.r->paragraph_tokenizer, nullptr);
        // The record stores the tokenizer once for each member, and the reader builds one for
        // each: a shared one would have count 2.
        EXPECT_EQ(back.r->sentence_tokenizer->count, 1);
        EXPECT_EQ(rules_stored(back.r, date), bytes);
    }
    // The sentence tokenizer's tag (the first word that differs) turned into another value.
    qv_test::ErrorRecorder errors;
    RuleSet bare(rules_sample());
    const std::string plain = rules_stored(bare.r, 0);
    const std::string with = rules_stored(full.r, 0);
    size_t at = 0;
    // Up to the sentence tokenizer both records are the same; there the bare one has the "none"
    // word and the other the tag. The assertion below confirms that the first differing byte is
    // also the first byte of the tag.
    while (at < plain.size() && plain[at] == with[at])
        at++;
    std::string damaged = with;
    ASSERT_EQ(rules_word_at(damaged, at), MCAT_RULES_TOKENIZER_TAG) << at;
    // A value that is neither the tag nor "none" has to be refused.
    write_int32_t_to_buffer(damaged.data() + at, 5);
    EXPECT_EQ(read_rules(damaged), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt rule set record\n");
}

TEST(McatRuleSet, StandaloneFile)
{
    qv_test::ScratchDir dir;
    RuleSet full(rules_sample());
    const std::string path = dir.at("rules.mco");
    ASSERT_EQ(save_mcatrules(path.c_str(), full.r), 1);
    RuleSet back(load_mcatrules(path.c_str()));
    ASSERT_NE(back.r, nullptr);
    EXPECT_EQ(rules_view(back.r), rules_view(full.r));
    std::string other = qv_test::bytes_of_file(path);
    // The second word of the file is overwritten with a number that the loader does not accept;
    // like a missing file, this gives null.
    write_int32_t_to_buffer(other.data() + 4, 39872);
    EXPECT_EQ(load_mcatrules(dir.write("other.mco", other).c_str()), nullptr);
    EXPECT_EQ(load_mcatrules(dir.at("missing.mco").c_str()), nullptr);
}

// The sample with a term matcher in both slots, the global concept matcher, a
// weighted-category and a synonym matcher, built in a scratch folder.
struct WithMatchers {
    // dir stands before set, so it is destroyed after it and the folder outlives the matchers
    // built in it.
    qv_test::ScratchDir dir;
    RuleSet set{rules_sample()};
    WithMatchers()
    {
        const qv_test::QuietProgress quiet;
        // A constructor cannot use the ASSERT macros, which return from the function. A failed
        // build is therefore only recorded here, and a test that follows matcher pointers should
        // assert first that they are there.
        EXPECT_EQ(mcat_rules_sample::add_matchers(set.r, dir.path()), 1);
    }
};

// Categories the weighted-category matcher reports for text.
int32_t weighted_categories(const wcat *w, const char *text)
{
    // Result and engine are made for this one call and released before it returns, so calls on
    // different matchers cannot influence each other.
    mcat_result *result = init_mcat_result();
    wcat_engine *engine = init_wcat_engine();
    const int32_t n = match_wcat(result, text, 0, nullptr, w, engine, nullptr);
    rm_wcat_engine(engine, 0);
    rm_mcat_result(result, 0);
    return n;
}

std::string synonyms_replaced(const clmatcher *cm, const char *text)
{
    d_string *out = init_d_string(64);
    replace_synonyms_in_text(cm, text, out, nullptr, 0, nullptr, nullptr);
    // The text is copied out before the buffer that holds it is freed.
    std::string replaced = get_buff_d_string(out);
    free_d_string(out);
    return replaced;
}

template <class T>
const char *has(const T *p)
{
    return p != nullptr ? "+" : "-";
}

// The matchers of a rule set, member by member, with the counts that tell them apart.
std::string matchers_view(const mcatrules *r)
{
    // Counts and signs stand in for the contents, so two matchers that differ only inside a member
    // look the same here. Tests that care also run the matchers or compare the stored bytes.
    std::string out;
    for (uint32_t slot = 0; slot < nb_slots_mcatrules(r); slot++) {
        const mcat_matcher *m = r->matchers != nullptr ? r->matchers[slot] : nullptr;
        out += " slot" + std::to_string(slot) + ":";
        // A missing array and an empty slot both print as "none".
        if (m == nullptr) {
            out += "none";
            continue;
        }
        // One sign for each member in a fixed order, the tokenizer first and literal_fpat last, so
        // the place of a "-" tells which member is missing.
        out += std::string(has(m->tokenizer)) + has(m->term_clmatcher) + has(m->case_term_clmatcher) +
               has(m->term_fpat) + has(m->case_term_fpat) + has(m->quest_fpat) + has(m->case_quest_fpat) +
               has(m->literal_fpat);
        if (const mcat_concept_matcher *cm = m->concept_matcher)
            out += " concepts " + std::to_string(cm->nb_names) + has(cm->concept_extractor);
        if (const mcat_numeric_matcher *nm = m->numeric_matcher)
            out += " numbers " + std::to_string(nm->nb_entries);
    }
    if (const mcat_concept_matcher *g = r->concept_matcher) {
        out += " global " + std::to_string(g->nb_names) + has(g->concept_extractor) + has(g->tokenizer);
        // The concept action tables are printed in full, because the numbers in them refer to
        // action sets and rows, and a shift would not change any count.
        out += rules_row("offsets", r->concept_action_offsets, r->nb_concept_actions, 0u);
        out += rules_row("rows", r->concept_field_actions, r->nb_concept_field_actions, 0);
    }
    if (const wcat *w = r->wcat)
        out += " wcat " + std::to_string(w->nb_categories) + "/" + std::to_string(w->nb_terms) + " has " +
               std::to_string(r->has_wcat);
    if (const clmatcher *cm = r->synonym_matcher)
        out += std::string(" synonyms") + has(cm->tokenizer);
    return out;
}

TEST(McatRuleSet, MatchersRoundTripInEveryVersionThatStoresThem)
{
    WithMatchers built;
    const mcatrules *r = built.set.r;
    ASSERT_NE(r->matchers[0], nullptr);
    ASSERT_NE(r->matchers[1], nullptr);
    // The pointers that the loop relies on are checked first: comparing against a rule set that
    // lacked a matcher would weaken the version checks or end in a null access.
    ASSERT_NE(r->matchers[0]->numeric_matcher, nullptr);
    ASSERT_NE(r->concept_matcher, nullptr);
    ASSERT_NE(r->wcat, nullptr);
    ASSERT_NE(r->synonym_matcher, nullptr);
    const int32_t reported = weighted_categories(r->wcat, "apple pear elm");
    // Both synonym entries take part: "big apple" becomes "new york" and "fall" becomes "autumn".
    const std::string replaced = synonyms_replaced(r->synonym_matcher, "the big apple in fall");
    EXPECT_EQ(replaced, "the new york in autumn");
    // Both categories are reported: fruit with apple at 0.5 and pear at 1 against a threshold of
    // 1, and tree with elm at 2 against a threshold of 2. The second shows that reaching the
    // threshold is enough.
    EXPECT_EQ(reported, 2);
    const std::string full_view = matchers_view(r);
    qv_test::ErrorRecorder errors;
    for (int32_t date : {0, 20100101, 20090101, 20080801, 20080620, 20080301, 20071001, 20070101, 20061010, 20060701,
                         20040101, 20031130, 20030101, 20020101}) {
        SCOPED_TRACE(date);
        const int32_t version = version_for_date_mcatrules(date);
        const std::string bytes = rules_stored(r, date);
        ASSERT_EQ(rules_word_at(bytes, 4), version);
        RuleSet back(read_rules(bytes));
        ASSERT_NE(back.r, nullptr) << errors.last();
        const mcatrules *b = back.r;
        // Layouts before 10 store the named fields' matchers only, which the oldest field
        // manager form counts the default slot among; the oldest term matcher form has no
        // numeric member.
        ASSERT_NE(b->matchers, nullptr);
        ASSERT_NE(b->matchers[0], nullptr);
        // Slot 1 is the default fields' slot. Its matcher is stored from version 10 on, and also
        // with field manager forms up to 3, where that slot is written as a named field.
        EXPECT_EQ(b->matchers[1] != nullptr, version >= 10 || version_for_date_mcat_field_manager(date) <= 3);
        // The term matcher record has a version of its own that follows from the same date, and
        // the numeric member appears from form 6.
        EXPECT_EQ(b->matchers[0]->numeric_matcher != nullptr, version_for_date_mcat_matcher(date) >= 6);
        EXPECT_EQ(b->matchers[0]->use_count, 1);
        // From here on, each kind of matcher has the version that first stores it: 13 for the
        // global concept matcher, 10 for the weighted categories, 17 for the synonyms.
        EXPECT_EQ(b->concept_matcher != nullptr, version >= 13);
        EXPECT_EQ(b->wcat != nullptr, version >= 10);
        EXPECT_EQ(b->has_wcat, version >= 10 ? 1u : 0u);
        EXPECT_EQ(b->synonym_matcher != nullptr, version >= 17);
        // Only version 17 stores every kind, so only there can both views equal those of the
        // original.
        if (version == 17) {
            EXPECT_EQ(rules_view(b), rules_view(r));
            EXPECT_EQ(matchers_view(b), full_view);
            EXPECT_EQ(b->concept_matcher->use_count, 1u);
            EXPECT_EQ(b->synonym_matcher->count, 1);
            // Stored without tokenizers, both take the term matchers' one when read.
            EXPECT_EQ(b->synonym_matcher->tokenizer, b->matchers[0]->tokenizer);
            // The pointers themselves are compared: the matchers must share the one tokenizer
            // object, not hold equal copies.
            EXPECT_EQ(b->wcat->tokenizer, b->matchers[0]->tokenizer);
            EXPECT_EQ(synonyms_replaced(b->synonym_matcher, "the big apple in fall"), replaced);
        }
        if (b->wcat != nullptr) {
            // Versions 10 to 16 store the weighted-category matcher as well, and it must come back
            // able to match, with a tokenizer and the same number of categories.
            EXPECT_NE(b->wcat->tokenizer, nullptr);
            EXPECT_EQ(weighted_categories(b->wcat, "apple pear elm"), reported);
        }
        // What is read writes the same bytes again.
        EXPECT_EQ(rules_stored(b, date), bytes);
    }
}

TEST(McatRuleSet, ReleasingTheRuleSetReleasesOneUseOfEachMatcher)
{
    qv_test::ScratchDir dir;
    mcatrules *r = rules_sample();
    ASSERT_EQ(mcat_rules_sample::add_matchers(r, dir.path()), 1);
    mcat_matcher *term = r->matchers[1];
    mcat_concept_matcher *global = r->concept_matcher;
    wcat *weighted = r->wcat;
    clmatcher *synonyms = r->synonym_matcher;
    // The rule set holds one use of each matcher. The test adds a second, so the objects survive
    // rm_mcatrules and their counts can be read afterwards.
    term->use_count++;
    global->use_count++;
    weighted->use_count++;
    synonyms->count++;
    rm_mcatrules(r, 0);
    // Each still held once by its other holder.
    EXPECT_EQ(term->use_count, 1);
    EXPECT_EQ(global->use_count, 1u);
    EXPECT_EQ(weighted->use_count, 1);
    EXPECT_EQ(synonyms->count, 1);
    // Running the matcher shows more than its count does: the tokenizer it works with must also
    // have survived the release of the rule set.
    EXPECT_EQ(synonyms_replaced(synonyms, "big apple"), "new york");
    // Gives back the test's own uses, the last ones, so this is where the matchers are freed.
    rm_mcat_matcher(term, 0);
    rm_mcat_concept_matcher(global, 0);
    rm_wcat(weighted, 0);
    rm_clmatcher(synonyms, 0);
}

TEST(McatRuleSet, MatchersWithoutTheirConceptExtractor)
{
    WithMatchers built;
    const std::string full = rules_stored(built.set.r, 0);
    const std::string bare = qv_test::bytes_written_by(
        [&](FILE *s) { EXPECT_EQ(write_mcatrules_ignore_concepts(s, built.set.r), 1); });
    // The extractor's bytes must really be left out; a record of the same size would mean that the
    // flag had no effect.
    EXPECT_LT(bare.size(), full.size());
    RuleSet back(read_rules(bare));
    ASSERT_NE(back.r, nullptr);
    // Three concept matchers are concerned: one in each field slot and the global one. Each loses
    // its extractor but keeps its names, so action numbers can still be looked up by concept name.
    for (const mcat_concept_matcher *cm :
         {back.r->matchers[0]->concept_matcher, back.r->matchers[1]->concept_matcher, back.r->concept_matcher}) {
        ASSERT_NE(cm, nullptr);
        EXPECT_EQ(cm->concept_extractor, nullptr);
        EXPECT_GT(cm->nb_names, 0u);
    }
    // The global matcher's tokenizer does not depend on the extractor and must still be there.
    EXPECT_NE(back.r->concept_matcher->tokenizer, nullptr);
}

TEST(McatRuleSet, EveryCutOfARecordWithMatchersIsRefused)
{
    WithMatchers built;
    const std::string bytes = rules_stored(built.set.r, 0);
    qv_test::ErrorRecorder errors;
    // The cuts also fall inside the nested matcher records, so an error in any inner reader has to
    // travel up and make the whole read return null.
    for (size_t cut = 0; cut < bytes.size(); cut++)
        EXPECT_EQ(read_rules(bytes.substr(0, cut)), nullptr) << cut;
}

TEST(McatRuleSet, WriterWithMatchersReportsEveryFailedWrite)
{
    WithMatchers built;
    // The dates give versions 17, 15 and 10, which store different sets of matchers. The variant
    // without concepts is tried in the newest layout only.
    expect_every_failed_write_reported(built.set.r, {0, 20090101, 20061010}, write_mcatrules);
    expect_every_failed_write_reported(built.set.r, {0}, write_mcatrules_ignore_concepts);
}

// Refusals of what matchers point at: action numbers past the tables they index, and a
// global concept matcher that could not be read back.
TEST(McatRuleSet, MatcherActionsMustFitTheTables)
{
    qv_test::ErrorRecorder errors;
    {
        WithMatchers built;
        mcatrules *r = built.set.r;
        // Sets are numbered from 0, so their count is the first number out of range.
        const uint32_t sets = r->nb_action_sets;
        const auto stored_again = [&]() { return read_rules(rules_stored(r, 0)); };
        // The unchanged rule set must be readable first, otherwise each refusal below could have
        // the same unrelated cause.
        RuleSet sound(stored_again());
        ASSERT_NE(sound.r, nullptr) << errors.last();
        // One value to put into one cell of the live rule set. The cell is written in place,
        // stored, and then put back.
        struct Damage {
            const char *what;
            int32_t *cell;
            int32_t value;
        };
        // The last entry of the table is the end mark of the last row. Overwritten with 0, it
        // leaves a row that would run on past the table.
        const int32_t last_row = static_cast<int32_t>(r->nb_concept_field_actions) - 1;
        // Most values are the first one past the table concerned: a row offset equal to
        // nb_concept_field_actions starts behind the last entry. The two name_sets cells are tried
        // one higher than the count. The offset table is unsigned, and reaching its cell through
        // the signed type of the same width is allowed by the language.
        const Damage cases[] = {
            {"numeric set", &r->matchers[0]->numeric_matcher->entry_sets[0], static_cast<int32_t>(sets)},
            {"field concept set", &r->matchers[0]->concept_matcher->name_sets[0], static_cast<int32_t>(sets) + 1},
            {"global concept action", &r->concept_matcher->name_sets[0],
             static_cast<int32_t>(r->nb_concept_actions) + 1},
            {"row entry", &r->concept_field_actions[0], static_cast<int32_t>(sets)},
            {"row end", &r->concept_field_actions[last_row], 0},
            {"row offset", reinterpret_cast<int32_t *>(&r->concept_action_offsets[0]),
             static_cast<int32_t>(r->nb_concept_field_actions)},
        };
        for (const Damage &d : cases) {
            SCOPED_TRACE(d.what);
            // Kept so that the next case starts from a sound rule set, and so that the matchers
            // are released with their real values.
            const int32_t kept = *d.cell;
            *d.cell = d.value;
            EXPECT_EQ(stored_again(), nullptr);
            EXPECT_EQ(errors.last(), "Corrupt rule set record\n");
            *d.cell = kept;
        }
        // Nothing behind the global matcher could take a tokenizer from.
        tokenizer_o *tk = r->concept_matcher->tokenizer;
        r->concept_matcher->tokenizer = nullptr;
        // The writer reports 0, but some bytes are already out by then: the check happens in the
        // middle of the record, so a caller must discard the output after a failure.
        EXPECT_EQ(qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_mcatrules(s, r), 0); }).empty(), false);
        EXPECT_EQ(errors.last(), "Concept matcher without tokenizer cannot be written\n");
        // Put back so that the matcher releases its tokenizer together with the rest.
        r->concept_matcher->tokenizer = tk;
    }
}

TEST(McatRuleSet, OldestLayoutsCarryTheirMatchers)
{
    WithMatchers built;
    qv_test::ErrorRecorder errors;
    const std::string bare = qv_test::bytes_written_by(
        [&](FILE *s) { EXPECT_EQ(write_clmatcher(s, built.set.r->matchers[0]->term_clmatcher), 1); });
    // Its concept and numeric members report sets the one-set layout below lacks.
    mcat_matcher *m = built.set.r->matchers[0];
    // The two members are only detached for the time of the write and put back right after it,
    // because the matcher still owns them and releases them with the rule set.
    mcat_concept_matcher *concepts = m->concept_matcher;
    mcat_numeric_matcher *numbers = m->numeric_matcher;
    m->concept_matcher = nullptr;
    m->numeric_matcher = nullptr;
    const std::string current = qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_mcat_matcher(s, m), 1); });
    m->concept_matcher = concepts;
    m->numeric_matcher = numbers;
    for (int32_t version = 1; version <= 4; version++) {
        SCOPED_TRACE(version);
        // Version 1 has a bare term matcher behind the tag, versions 2 to 4 a whole matcher
        // record. That record carries its own version, which is why one in the current form can
        // stand inside these old layouts.
        const std::string bytes = old_rules_layout(version, version == 1 ? bare : current);
        RuleSet r(read_rules(bytes));
        ASSERT_NE(r.r, nullptr) << errors.last();
        ASSERT_NE(r.r->matchers[0], nullptr);
        EXPECT_NE(r.r->matchers[0]->term_clmatcher, nullptr);
        // A pattern member can come only from the whole record, so this shows which of the two
        // forms was read.
        EXPECT_EQ(r.r->matchers[0]->term_fpat != nullptr, version >= 2);
        EXPECT_EQ(read_rules(bytes.substr(0, bytes.size() - 1)), nullptr);
    }
}

}  // namespace
