// Concept extraction options: defaults and setters, per-type inline zones, the field
// configuration file, the hierarchy and branch activation, the string mapping, copies,
// saved options, restore and the three binary versions.
#include "qvtcat/concepts/concepts_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

// Checks the extraction options record from its setters to its files. options_holder owns a new
// record per test; fill gives it values that differ from the defaults, and bytes_of and read_bytes
// carry it through the binary form, which copy_concepts_context uses as well. Which of the three
// versions is written depends on the write time stamp, a global that write_date sets and puts
// back. hierarchy_case loads a tree with activity off, so that keys_in_order can show which
// concepts a branch call reached and in what order.
struct options_holder {
    concepts_context *o = init_concepts_context();
    ~options_holder() { rm_concepts_context(o, 0); }
};

// previous is initialised before the constructor body runs, so the destructor restores the old
// stamp even when a test sets the stamp again in between.
struct write_date {
    int32_t previous = get_qv_write_time_stamp();
    explicit write_date(int32_t date) { set_qv_write_time_stamp(date); }
    ~write_date() { set_qv_write_time_stamp(previous); }
};

std::string bytes_of(const concepts_context *o)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_concepts_context(f, o), 1); });
}

// The caller owns the record that comes back, or gets null after a failed read.
concepts_context *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, read_concepts_context);
}

// The body is empty because the tests compare the address of the function and do not call it.
void inline_callback(d_string *, const char *, const char *, const char *, uint32_t, uint32_t, uint32_t, int, uint32_t,
                     const char *, const char *, const char *, uint64_t)
{
}

void top_callback(d_string *, const char *, const char *, const char *, uint32_t, int, uint32_t, const char *,
                  const char *, const char *, uint64_t)
{
}

// Keys of a table with id mapping in the order they were added.
std::vector<std::string> keys_in_order(const hash_string *table)
{
    std::vector<std::string> keys;
    d_string *key = init_d_string(16);
    // Needs id mapping on the table. Ids run from 0 without gaps, so the first id that is not
    // found ends the list.
    for (uint32_t id = 0; get_elt_hash_string(key, id, table) == 1; id++)
        keys.emplace_back(get_buff_d_string(key));
    free_d_string(key);
    return keys;
}

// A record with something in every field the binary form holds.
void fill(concepts_context *o)
{
    set_format_concepts_context(o, "html");
    set_compute_frequency_concepts_context(o, 1);
    set_sort_by_relevancy_concepts_context(o, 0);
    // Default off and PERSON on, the opposite of a new record, so a field lost on the way shows
    // up.
    activate_all_concepts_context(o, 0);
    activate_concepts_context(o, "PERSON", 1);
    set_meta_body_concepts_context(o, "PLACE", 3);
    set_meta_top_concepts_context(o, "PERSON", 1);
    set_priority_concepts_context(o, "PERSON", 7);
    set_default_priority_concepts_context(o, 2);
    // title becomes field 0 and body field 1, numbers the later tests rely on.
    set_field_concepts_context(o, "title");
    set_field_concepts_context(o, "body");
    set_tagging_type_concepts_context(o, "PLACE", 1);
    set_case_insensitive_concepts_context(o, 1);
    set_ignore_html_concepts_context(o, 1);
    // Comes after set_compute_frequency, which has set the type to 1; the type 2 stays and the
    // frequency flag goes back to 0.
    set_relevancy_type_concepts_context(o, 2);
    set_relevancy_cutoff_concepts_context(o, "PERSON", 2.5f);
    set_default_relevancy_cutoff_concepts_context(o, 1.5f);
    o->reserved_string = strdup_d_string("kept");
}

TEST(ConceptsContext, NewRecordAndItsMatchOptions)
{
    options_holder h;
    ASSERT_NE(h.o, nullptr);
    const concepts_context *o = h.o;
    EXPECT_EQ(o->ref_count, 1u);
    EXPECT_EQ(o->match_type, 1u);
    EXPECT_EQ(o->sort_by_relevancy, 1);
    EXPECT_EQ(o->default_active, 1u);
    EXPECT_EQ(o->meta_inline_all, 1);
    EXPECT_EQ(o->meta_top_all, 1);
    EXPECT_EQ(o->all_fields, 1);
    EXPECT_EQ(o->use_meta_inline, 1);
    // The cut-off and ticker tables are null until a setter first needs them.
    EXPECT_EQ(o->relevancy_cutoff_ids, nullptr);
    EXPECT_EQ(o->disable_ticker_tags, nullptr);
    const tx_context *tx = o->tx_options;
    EXPECT_EQ(tx->longest_match, 0);
    EXPECT_EQ(tx->match_type, 1);
    EXPECT_EQ(tx->nonoverlapping, 0);
    EXPECT_EQ(tx->tagging, 1);
    EXPECT_EQ(tx->analysis, 0);
    EXPECT_EQ(tx->showanalysis, 0);
    EXPECT_EQ(tx->conditional, 1);
}

// Types 0, 2 and 4 also set the match type of the tx options, while 1 and 5 leave it alone. Type 4
// gives 0 here and 1 there; 3 and 6 are refused and change neither value.
TEST(ConceptsContext, MatchTypes)
{
    struct row {
        uint32_t type;
        int done;
        uint32_t match_type;
        int32_t tx_match_type;
    };
    // tx starts at 2 so that a value left alone shows.
    const row rows[] = {{0, 1, 0, 0}, {1, 1, 1, 2}, {2, 1, 2, 0}, {4, 1, 0, 1},
                        {5, 1, 1, 2}, {3, 0, 7, 2}, {6, 0, 7, 2}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.type);
        options_holder h;
        // 7 is no result of an accepted type, so it must survive a refused one and vanish after an
        // accepted one.
        h.o->match_type = 7;
        h.o->tx_options->match_type = 2;
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(set_match_type_concepts_context(h.o, r.type), r.done);
        EXPECT_EQ(get_match_type_concepts_context(h.o), r.match_type);
        EXPECT_EQ(h.o->tx_options->match_type, r.tx_match_type);
        EXPECT_EQ(errors.last(), r.done ? "" : "Improper match_type parameter (" + std::to_string(r.type) + ")\n");
    }
}

TEST(ConceptsContext, FormatsByCaseInsensitivePrefix)
{
    // The argument has to begin with TEXT, TXT, HTML or XML in either case, so Texture counts as
    // text and XMLish as XML.
    const std::pair<const char *, uint32_t> rows[] = {{"TEXT", 0}, {"TXT", 0}, {"Texture", 0}, {"html", 1},
                                                      {"HTML5", 1}, {"xml", 2},  {"XMLish", 2}};
    options_holder h;
    for (const auto &[format, value] : rows) {
        // Reset to a value outside 0 to 2, so a call that writes nothing is noticed.
        h.o->format = 9;
        EXPECT_EQ(set_format_concepts_context(h.o, format), 1) << format;
        EXPECT_EQ(h.o->format, value) << format;
    }
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(set_format_concepts_context(h.o, "tex"), 0);
    EXPECT_EQ(errors.last(), "Illegal format \"tex\"\n");
    // Still the 2 from the last row: the refused tex, too short for TEXT, changes nothing.
    EXPECT_EQ(h.o->format, 2u);
}

TEST(ConceptsContext, FrequencyAndRelevancyTypeFollowEachOther)
{
    options_holder h;
    set_compute_frequency_concepts_context(h.o, 1);
    EXPECT_EQ(h.o->relevancy_type, 1u);
    set_relevancy_type_concepts_context(h.o, 2);
    EXPECT_EQ(h.o->compute_frequency, 0u);
    set_relevancy_type_concepts_context(h.o, 1);
    EXPECT_EQ(h.o->compute_frequency, 1u);
    // The link is one-way here: turning the frequency off leaves the type at 1.
    set_compute_frequency_concepts_context(h.o, 0);
    EXPECT_EQ(h.o->relevancy_type, 1u);
}

TEST(ConceptsContext, ActivityAndPriorities)
{
    options_holder h;
    EXPECT_EQ(is_concept_active_concepts_context(h.o, "PERSON"), 1u);
    activate_all_concepts_context(h.o, 0);
    EXPECT_EQ(is_concept_active_concepts_context(h.o, "PERSON"), 0u);
    activate_individual_concepts_context(h.o, "PERSON", 1);
    activate_concepts_context(h.o, "PLACE", 1);
    activate_concepts_context(h.o, "PLACE", 0);
    EXPECT_EQ(is_concept_active_concepts_context(h.o, "PERSON"), 1u);
    EXPECT_EQ(is_concept_active_concepts_context(h.o, "PLACE"), 0u);
    // Dropping the individual entries also brings the default back to 1, which is why PLACE is
    // active afterwards although activate_all had set 0.
    clear_all_individual_concepts_context(h.o);
    EXPECT_EQ(is_concept_active_concepts_context(h.o, "PLACE"), 1u);
    EXPECT_EQ(nb_elt_hash_string(h.o->active_concepts), 0u);
    set_priority_concepts_context(h.o, "PERSON", 3);
    set_priority_concepts_context(h.o, "PERSON", 5);
    EXPECT_EQ(get_info_hash_string("PERSON", h.o->priorities), 5u);
}

TEST(ConceptsContext, FieldTwiceKeepsOneZoneNumber)
{
    options_holder h;
    EXPECT_EQ(set_field_concepts_context(h.o, "title"), 1);
    EXPECT_EQ(h.o->all_fields, 0);
    // Set back by hand to show that naming a known field clears the flag too, although no new
    // number is given.
    h.o->all_fields = 1;
    EXPECT_EQ(set_field_concepts_context(h.o, "title"), 1);
    EXPECT_EQ(h.o->all_fields, 0);
    set_field_concepts_context(h.o, "body");
    EXPECT_EQ(h.o->nb_fields, 2u);
    EXPECT_EQ(get_info_hash_string("title", h.o->fields), 0u);
    EXPECT_EQ(get_info_hash_string("body", h.o->fields), 1u);
    clear_fields_concepts_context(h.o);
    EXPECT_EQ(h.o->nb_fields, 0u);
    EXPECT_EQ(h.o->all_fields, 1);
    EXPECT_EQ(get_info_hash_string("title", h.o->fields), QV_NONE);
}

TEST(ConceptsContext, PerTypeInlineZonesNumberTheirFields)
{
    options_holder h;
    set_field_concepts_context(h.o, "title");
    // PERSON takes zone slot 0 and PLACE slot 1. Their fields share the numbering of the plain
    // fields: title has 0 already, body gets 1 and foot gets 2, so three fields are counted for
    // four calls.
    ASSERT_EQ(set_meta_inline_concepts_context(h.o, "PERSON", "body"), 1);
    ASSERT_EQ(set_meta_inline_concepts_context(h.o, "PERSON", "title"), 1);
    ASSERT_EQ(set_meta_inline_concepts_context(h.o, "PLACE", "foot"), 1);
    EXPECT_EQ(h.o->meta_inline_all, 0);
    EXPECT_EQ(h.o->nb_inline_concepts, 2u);
    EXPECT_EQ(get_info_hash_string("PLACE", h.o->inline_concepts), 1u);
    auto *person = static_cast<d_strings *>(get_at_dp_tab(h.o->inline_zones, 0));
    ASSERT_NE(person, nullptr);
    ASSERT_EQ(get_nb_strings_d_strings(person), 2u);
    EXPECT_STREQ(get_at_d_strings(nullptr, person, 1), "title");
    EXPECT_EQ(h.o->nb_fields, 3u);
    EXPECT_EQ(get_info_hash_string("body", h.o->fields), 1u);
    EXPECT_EQ(get_info_hash_string("foot", h.o->fields), 2u);
    // Switching to all types drops the lists and the count, while the names keep their slot
    // numbers.
    set_meta_inline_all_concepts_context(h.o, 1);
    EXPECT_EQ(h.o->nb_inline_concepts, 0u);
    EXPECT_EQ(get_at_dp_tab(h.o->inline_zones, 0), nullptr);
    EXPECT_EQ(get_info_hash_string("PLACE", h.o->inline_concepts), 1u);
}

TEST(ConceptsContext, TopTagsTaggingTypesAndCallbacks)
{
    options_holder h;
    set_meta_top_concepts_context(h.o, "PERSON", 1);
    EXPECT_EQ(h.o->meta_top_all, 0);
    set_meta_top_all_concepts_context(h.o, 1);
    EXPECT_EQ(nb_elt_hash_string(h.o->meta_top_concepts), 0u);
    ASSERT_EQ(map_meta_top_concepts_context(h.o, "PERSON", "people"), 1);
    EXPECT_EQ(h.o->map_meta_top, 1u);
    d_string *name = init_d_string(16);
    get_string_hash_string(name, "PERSON", h.o->meta_top_map);
    EXPECT_STREQ(get_buff_d_string(name), "people");
    free_d_string(name);
    clear_meta_top_map_concepts_context(h.o);
    EXPECT_EQ(h.o->map_meta_top, 0u);
    // An entry for one type switches meta_inline_all off, and the call for all types clears the
    // table of entries.
    set_meta_body_concepts_context(h.o, "PLACE", 1);
    EXPECT_EQ(h.o->meta_inline_all, 0);
    set_meta_body_all_concepts_context(h.o, 1);
    EXPECT_EQ(nb_elt_hash_string(h.o->meta_body_concepts), 0u);

    // One slot per type serves both tables.
    set_top_callback_concepts_context(h.o, "PLACE", top_callback);
    // PLACE has slot 0 from the top callback and PERSON takes slot 1. The next call finds PLACE
    // again, so two names serve three callbacks and top slot 1 stays null.
    set_inline_callback_concepts_context(h.o, "PERSON", inline_callback);
    set_inline_callback_concepts_context(h.o, "PLACE", inline_callback);
    EXPECT_EQ(h.o->nb_callback_names, 2u);
    EXPECT_EQ(get_at_dp_tab(h.o->top_callbacks, 0), reinterpret_cast<void *>(top_callback));
    EXPECT_EQ(get_at_dp_tab(h.o->inline_callbacks, 0), reinterpret_cast<void *>(inline_callback));
    EXPECT_EQ(get_at_dp_tab(h.o->top_callbacks, 1), nullptr);
}

TEST(ConceptsContext, OptionalTagTablesAndCutoffs)
{
    options_holder h;
    add_formatting_tag_concepts_context(h.o, "b");
    add_formatting_tag_concepts_context(h.o, "b");
    EXPECT_EQ(h.o->use_formatting_tags, 1u);
    EXPECT_EQ(nb_elt_hash_string(h.o->formatting_tags), 1u);
    clear_formatting_tag_concepts_context(h.o);
    EXPECT_EQ(h.o->use_formatting_tags, 0u);
    add_disable_ticker_tag_concepts_context(h.o, "a");
    ASSERT_NE(h.o->disable_ticker_positions, nullptr);
    // Filled by hand so that the clear has positions and a cursor to reset along with the tags.
    h.o->nb_disable_ticker_positions = 3;
    h.o->disable_ticker_cursor = 1;
    clear_disable_ticker_tag_concepts_context(h.o);
    EXPECT_EQ(h.o->nb_disable_ticker_positions, 0u);
    EXPECT_EQ(h.o->disable_ticker_cursor, 0u);
    EXPECT_EQ(nb_elt_hash_string(h.o->disable_ticker_tags), 0u);

    set_relevancy_cutoff_concepts_context(h.o, "PERSON", 2.0f);
    set_relevancy_cutoff_concepts_context(h.o, "PLACE", 4.0f);
    // PERSON already has slot 0, so 3.0 overwrites 2.0 there and PLACE keeps 4.0 in slot 1.
    set_relevancy_cutoff_concepts_context(h.o, "PERSON", 3.0f);
    EXPECT_EQ(h.o->has_relevancy_cutoffs, 1u);
    EXPECT_EQ(*get_at_df_tab(h.o->relevancy_cutoffs, 0), 3.0f);
    EXPECT_EQ(*get_at_df_tab(h.o->relevancy_cutoffs, 1), 4.0f);

    set_omit_concept_concepts_context(h.o, "all");
    EXPECT_EQ(h.o->omit_concept, 1u);
    EXPECT_STREQ(get_buff_d_string(h.o->omitted_concept), "all");
    clear_omit_concept_concepts_context(h.o);
    EXPECT_EQ(h.o->omit_concept, 0u);
}

TEST(ConceptsContext, OriginalTermsFlag)
{
    // Null options are accepted: the getter gives 0 and the setter simply returns.
    EXPECT_EQ(get_compute_original_terms_concepts_context(nullptr), 0u);
    set_compute_original_terms_concepts_context(nullptr, 1);
    options_holder h;
    set_compute_original_terms_concepts_context(h.o, 1);
    set_compute_original_terms_concepts_context(h.o, 2);
    EXPECT_EQ(get_compute_original_terms_concepts_context(h.o), 1u);
    set_compute_original_terms_concepts_context(h.o, 0);
    EXPECT_EQ(get_compute_original_terms_concepts_context(h.o), 0u);
}

TEST(ConceptsContext, DefaultResetsSelectedFields)
{
    options_holder h;
    fill(h.o);
    set_meta_inline_concepts_context(h.o, "PERSON", "body");
    set_omit_concept_concepts_context(h.o, "PERSON");
    // Also sets the tx match type to 0, which the reset keeps, while match_type itself goes back
    // to 1.
    set_match_type_concepts_context(h.o, 2);
    h.o->tx_options->longest_match = 1;
    ASSERT_EQ(get_default_concepts_context(h.o), h.o);
    // Not the state of a new record, where tagging is 1.
    EXPECT_EQ(h.o->tx_options->tagging, 0);
    EXPECT_EQ(h.o->tx_options->longest_match, 0);
    EXPECT_EQ(h.o->match_type, 1u);
    EXPECT_EQ(h.o->all_fields, 1);
    EXPECT_EQ(h.o->nb_fields, 0u);
    EXPECT_EQ(h.o->default_active, 1u);
    EXPECT_EQ(h.o->default_priority, 0u);
    EXPECT_EQ(get_at_dp_tab(h.o->inline_zones, 0), nullptr);
    EXPECT_EQ(h.o->omit_concept, 0u);
    EXPECT_EQ(h.o->format, 1u);                   // kept
    EXPECT_EQ(nb_elt_hash_string(h.o->tagging_types), 1u);
    EXPECT_EQ(h.o->meta_inline_all, 1);
    EXPECT_EQ(h.o->meta_top_all, 1);
    EXPECT_EQ(h.o->nb_inline_concepts, 0u);
    // Resetting the counts alone would not do: old names left in a table would still be found
    // under their old numbers.
    for (const hash_string *emptied : {h.o->active_concepts, h.o->meta_body_concepts, h.o->meta_top_concepts,
                                       h.o->priorities, h.o->fields, h.o->inline_concepts})
        EXPECT_EQ(nb_elt_hash_string(emptied), 0u);
    // The rest keeps its value, the match options' match type included.
    EXPECT_EQ(h.o->tx_options->match_type, 0);
    EXPECT_EQ(h.o->tx_options->case_insensitive, 1);
    EXPECT_EQ(h.o->relevancy_type, 2u);
    EXPECT_EQ(h.o->sort_by_relevancy, 0);
    EXPECT_EQ(h.o->ignore_html, 1u);
    EXPECT_EQ(h.o->has_relevancy_cutoffs, 1u);
    EXPECT_EQ(get_info_hash_string("PERSON", h.o->relevancy_cutoff_ids), 0u);
    // Fields numbered again from 0 still name their zones.
    set_field_concepts_context(h.o, "head");
    EXPECT_EQ(keys_in_order(h.o->fields), (std::vector<std::string>{"head"}));
}

TEST(ConceptsContext, ConfigurationFileNamesFields)
{
    qv_test::ScratchDir dir;
    // The names count when the line has a colon and FIELDS= after it, so x and y are passed over.
    // The repeated body keeps number 1, and summary gets 2 without the carriage return.
    const std::string path = dir.write("fields.cfg", "zone:FIELDS=title,body,:rest\n"
                                                     "no colon FIELDS=x,\n"
                                                     "other:NAMES=y,\n"
                                                     "again:FIELDS=body,summary\r\n");
    options_holder h;
    ASSERT_EQ(set_config_concepts_context(h.o, path.c_str()), 1);
    EXPECT_EQ(get_info_hash_string("title", h.o->fields), 0u);
    EXPECT_EQ(get_info_hash_string("body", h.o->fields), 1u);
    EXPECT_EQ(get_info_hash_string("summary", h.o->fields), 2u);
    EXPECT_EQ(get_info_hash_string("x", h.o->fields), QV_NONE);
    EXPECT_EQ(get_info_hash_string("y", h.o->fields), QV_NONE);
    // The file gives names their numbers but selects nothing, so nb_fields stays 0 and reading
    // stays on all fields.
    EXPECT_EQ(h.o->nb_fields, 0u);
    EXPECT_EQ(h.o->all_fields, 1);
    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("none.cfg");
    EXPECT_EQ(set_config_concepts_context(h.o, missing.c_str()), 0);
    EXPECT_EQ(errors.last(), missing + ": cannot open configuration file\n");
}

// Loads a hierarchy from the given lines and turns activity off, so that a concept counts as
// active only after a branch call has switched it on. The directory lives as long as the case, for
// tests that write a second file.
struct hierarchy_case {
    options_holder h;
    qv_test::ScratchDir dir;
    explicit hierarchy_case(const std::string &lines)
    {
        const std::string path = dir.write("tree.txt", lines);
        EXPECT_EQ(set_hierarchy_concepts_context(h.o, path.c_str()), 1);
        activate_all_concepts_context(h.o, 0);
        set_id_mapping_hash_string(h.o->active_concepts);   // records the activation order
    }
};

TEST(ConceptsContext, BranchActivationDepthFirstInOrder)
{
    // b is first a child of a and later gets a line of its own. The walk finishes b with its child
    // d before it goes on to c, which gives a, b, d, c.
    hierarchy_case c("# comment\nNODE=a:b,c\nother line\nNODE=b:d\n");
    EXPECT_EQ(get_info_hash_string("b", c.h.o->hierarchy_nodes), 1u);   // a node now, not a leaf
    ASSERT_EQ(activate_branch_concepts_context(c.h.o, "a", 1), 1);
    EXPECT_EQ(keys_in_order(c.h.o->active_concepts), (std::vector<std::string>{"a", "b", "d", "c"}));
    // Switching off stores a 0 and removes no entry, hence the count of 4 further down; the
    // unknown name adds none.
    activate_branch_concepts_context(c.h.o, "b", 0);
    EXPECT_EQ(is_concept_active_concepts_context(c.h.o, "d"), 0u);
    EXPECT_EQ(is_concept_active_concepts_context(c.h.o, "c"), 1u);
    activate_branch_concepts_context(c.h.o, "nowhere", 1);
    EXPECT_EQ(nb_elt_hash_string(c.h.o->active_concepts), 4u);
}

TEST(ConceptsContext, BranchActivationEndsOnCycles)
{
    for (const char *lines : {"NODE=a:b\nNODE=b:a\n", "NODE=a:a\n", "NODE=a:b,c\nNODE=c:a,b\nNODE=b:c\n"}) {
        SCOPED_TRACE(lines);
        hierarchy_case c(lines);
        // The walk meets a again below itself, so it must stop at nodes already handled or it
        // would not return.
        ASSERT_EQ(activate_branch_concepts_context(c.h.o, "a", 1), 1);
        EXPECT_EQ(is_concept_active_concepts_context(c.h.o, "a"), 1u);
        EXPECT_EQ(is_concept_active_concepts_context(c.h.o, "b"), std::string(lines) == "NODE=a:a\n" ? 0u : 1u);
    }
}

// The hierarchy travels in the binary form: a copy, and a copy of the copy, still walks it.
TEST(ConceptsContext, HierarchySurvivesCopies)
{
    hierarchy_case c("NODE=a:b,c\nNODE=b:d\n");
    concepts_context *copy = copy_concepts_context(c.h.o);
    concepts_context *second = copy_concepts_context(copy);
    for (concepts_context *o : {copy, second}) {
        ASSERT_NE(o, nullptr);
        // Brings the copy to the same start as hierarchy_case: activity off and the order
        // recorded.
        activate_all_concepts_context(o, 0);
        set_id_mapping_hash_string(o->active_concepts);
        ASSERT_EQ(activate_branch_concepts_context(o, "a", 1), 1);
        EXPECT_EQ(keys_in_order(o->active_concepts), (std::vector<std::string>{"a", "b", "d", "c"}));
    }
    rm_concepts_context(second, 0);
    rm_concepts_context(copy, 0);
}

TEST(ConceptsContext, HierarchyReloadAndOddLines)
{
    // a is given twice and the second line wins with count 2. Its children start at offset 1,
    // since the empty child of the first line still takes its terminator; lonely has no colon and
    // becomes node 1 without children.
    hierarchy_case c("NODE=a:\nNODE=lonely\nNODE=a:x,y\n");
    EXPECT_EQ(get_at_dl_tab(c.h.o->hierarchy_child_counts, 0), 2);
    EXPECT_EQ(get_at_dl_tab(c.h.o->hierarchy_child_offsets, 0), 1);   // after the empty child
    EXPECT_EQ(get_at_dl_tab(c.h.o->hierarchy_child_counts, 1), 0);
    activate_branch_concepts_context(c.h.o, "a", 1);
    EXPECT_EQ(keys_in_order(c.h.o->active_concepts), (std::vector<std::string>{"a", "x", "y"}));
    const std::string again = c.dir.write("again.txt", "NODE=z:w\n");
    // A reload replaces the old hierarchy, so z gets number 0 again.
    ASSERT_EQ(set_hierarchy_concepts_context(c.h.o, again.c_str()), 1);
    EXPECT_EQ(get_info_hash_string("a", c.h.o->hierarchy_nodes), QV_NONE);
    EXPECT_EQ(get_info_hash_string("z", c.h.o->hierarchy_nodes), 0u);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(set_hierarchy_concepts_context(c.h.o, c.dir.at("none").c_str()), 0);
    EXPECT_EQ(errors.last(), c.dir.at("none") + ": cannot open file\n");
    EXPECT_EQ(get_info_hash_string("z", c.h.o->hierarchy_nodes), 0u);
}

struct engine_holder {
    concepts_engine e{};
    // The rest of the engine stays zeroed; string mapping gets by with the pool.
    engine_holder() { e.pool = init_dt_engine(); }
    ~engine_holder() { rm_dt_engine(e.pool, 0); }
};

TEST(ConceptsContext, StringMappingWithPositions)
{
    ASSERT_EQ(register_qvtkzo_kinds(), 1);   // the stored tokenizer's kind
    qv_test::ScratchDir dir;
    const std::string saved = dir.at("mapping.clm");
    {
        const qv_test::QuietProgress quiet;
        tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
        d_string *message = init_d_string(100);
        clmatcher *cm = build_synonym_list(dir.write("map.txt", "big apple,NYC\nla,los angeles\n").c_str(), 1, tk,
                                           message);
        ASSERT_NE(cm, nullptr) << get_buff_d_string(message);
        // Saved and released here, so the mapping used below comes from the file and not from
        // memory.
        ASSERT_EQ(save_clmatcher(saved.c_str(), cm), 1);
        free_d_string(message);
        rm_clmatcher(cm, 0);
    }
    options_holder h;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(set_string_mapping_concepts_context(h.o, dir.at("none").c_str()), 0);
    EXPECT_EQ(errors.last(), dir.at("none") + ": cannot load string mapping file\n");
    EXPECT_EQ(h.o->string_mapping, nullptr);
    ASSERT_EQ(set_string_mapping_concepts_context(h.o, saved.c_str()), 1);

    engine_holder engine;
    d_string *out = init_d_string(10);
    dl_tab *positions = init_dl_tab(10);
    const char text[] = "a big apple in la.";
    // Returns the number of replacements: big apple becomes NYC and la becomes los angeles.
    ASSERT_EQ(map_string_concepts_context(out, positions, text, h.o, &engine.e), 2u);
    EXPECT_STREQ(get_buff_d_string(out), "a NYC in los angeles.");
    // One text position per output character. The first character of a replacement points to the
    // start of its match, the others just past it: N gives 2, Y and C give 11, where big apple
    // ends; l gives 15 and the rest of los angeles gives 17.
    const std::vector<int32_t> expected = {0, 1, 2, 11, 11, 11, 12, 13, 14, 15, 17, 17, 17,
                                           17, 17, 17, 17, 17, 17, 17, 17, 19};
    std::vector<int32_t> got;
    for (uint32_t i = 0; i < expected.size(); i++)
        got.push_back(get_at_dl_tab(positions, i));
    EXPECT_EQ(got, expected);
    // A warm call takes its scratch from the engine: it allocates only what the phrase
    // matcher itself does.
    uint64_t matcher_calls = 0;
    {
        dl_tab *words = init_dl_tab(10), *chars = init_dl_tab(10);
        d_string *infos = init_d_string(100);
        // A first run before counting, so that allocations made just once do not count.
        match_string_clmatcher(words, chars, infos, text, 1, h.o->string_mapping);
        {
            qv_test::FailNthAllocation counting(0);
            match_string_clmatcher(words, chars, infos, text, 1, h.o->string_mapping);
            // Kept as the measure for the mapping call: an equal count there means that no
            // allocation of its own was made.
            matcher_calls = qv_test::alloc_calls();
        }
        free_dl_tab(words);
        free_dl_tab(chars);
        free_d_string(infos);
    }
    {
        qv_test::FailNthAllocation counting(0);
        map_string_concepts_context(out, positions, text, h.o, &engine.e);
        EXPECT_EQ(qv_test::alloc_calls(), matcher_calls);
    }
    // A marker: without a match the text is copied to out but the positions are not touched, so a
    // caller must look at the returned 0 before using them.
    set_at_dl_tab(positions, 0, 77);
    EXPECT_EQ(map_string_concepts_context(out, positions, "nothing here", h.o, &engine.e), 0u);
    EXPECT_STREQ(get_buff_d_string(out), "nothing here");
    EXPECT_EQ(get_at_dl_tab(positions, 0), 77);

    // The mapping travels in the binary form.
    concepts_context *copy = copy_concepts_context(h.o);
    ASSERT_NE(copy->string_mapping, nullptr);
    EXPECT_EQ(map_string_concepts_context(out, positions, text, copy, &engine.e), 2u);
    EXPECT_STREQ(get_buff_d_string(out), "a NYC in los angeles.");
    rm_concepts_context(copy, 0);
    free_d_string(out);
    free_dl_tab(positions);
}

TEST(ConceptsContext, CopyHoldsWhatTheBinaryFormHolds)
{
    options_holder h;
    fill(h.o);
    // From here on the record gets values that the binary form leaves out, apart from the flag of
    // the renames, so that their absence in the copy is a real test. The field body is known
    // already and adds no number.
    set_inline_callback_concepts_context(h.o, "PERSON", inline_callback);
    set_inline_default_callback_concepts_context(h.o, inline_callback);
    set_top_default_callback_concepts_context(h.o, top_callback);
    set_user_data_concepts_context(h.o, 99);
    set_meta_inline_concepts_context(h.o, "PERSON", "body");
    add_formatting_tag_concepts_context(h.o, "b");
    set_compute_original_terms_concepts_context(h.o, 1);
    use_relevancy_cutoff_concepts_context(h.o, 1);
    map_meta_top_concepts_context(h.o, "PERSON", "people");
    concepts_context *copy = copy_concepts_context(h.o);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ref_count, 1u);
    // The renames' texts are not in the binary form: the copy has none, and takes new ones.
    EXPECT_EQ(copy->map_meta_top, 1u);
    EXPECT_EQ(get_info_hash_string("PERSON", copy->meta_top_map), QV_NONE);
    EXPECT_EQ(map_meta_top_concepts_context(copy, "PLACE", "places"), 1);
    EXPECT_EQ(copy->default_inline_callback, nullptr);
    EXPECT_EQ(copy->default_top_callback, nullptr);
    EXPECT_EQ(copy->nb_callback_names, 0u);
    EXPECT_EQ(get_at_dp_tab(copy->inline_callbacks, 0), nullptr);
    EXPECT_EQ(copy->user_data, 0u);
    EXPECT_EQ(copy->nb_inline_concepts, 0u);
    EXPECT_EQ(copy->formatting_tags, nullptr);
    EXPECT_EQ(copy->compute_original_terms, 0u);
    EXPECT_EQ(copy->use_relevancy_cutoff, 0u);
    EXPECT_EQ(copy->use_meta_inline, 0);
    EXPECT_EQ(copy->format, 1u);
    EXPECT_EQ(copy->nb_fields, 2u);
    EXPECT_EQ(copy->sort_by_relevancy, 0);
    EXPECT_EQ(copy->tx_options->case_insensitive, 1);
    rm_concepts_context(copy, 0);
}

// What each version keeps of the filled record.
TEST(ConceptsContext, RoundTripOfEachVersion)
{
    struct row {
        int32_t date;
        int32_t version;
        int32_t sort_by_relevancy;
        int32_t all_fields;
        uint32_t relevancy_type;
        uint32_t has_cutoffs;
    };
    // The dates lie on both sides of each boundary, where one day less gives the older version; 0
    // selects version 3. Version 1 loses the relevancy type and the cut-offs.
    const row rows[] = {{0, 3, 0, 0, 2, 1}, {20080131, 3, 0, 0, 2, 1}, {20080130, 2, 0, 0, 2, 1},
                        {20060613, 2, 0, 0, 2, 1}, {20060612, 1, 0, 0, 0, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.date);
        options_holder h;
        fill(h.o);
        h.o->sort_by_relevancy = 0;
        std::string bytes;
        {
            // The stamp is limited to the writing. The read below runs under the old stamp, so the
            // version must come from the bytes.
            write_date date(r.date);
            bytes = bytes_of(h.o);
        }
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(CONCEPTS_CONTEXT_TYPE) + qv_test::le32(r.version));
        concepts_context *o = read_bytes(bytes);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->format, 1u);
        EXPECT_EQ(o->default_active, 0u);
        EXPECT_EQ(is_concept_active_concepts_context(o, "PERSON"), 1u);
        EXPECT_EQ(get_info_hash_string("PLACE", o->meta_body_concepts), 3u);
        EXPECT_EQ(get_info_hash_string("PERSON", o->priorities), 7u);
        EXPECT_EQ(o->default_priority, 2u);
        EXPECT_EQ(o->nb_fields, 2u);
        EXPECT_EQ(get_info_hash_string("body", o->fields), 1u);
        EXPECT_EQ(o->ignore_html, 1u);
        EXPECT_STREQ(get_buff_d_string(o->reserved_string), "kept");
        EXPECT_EQ(o->sort_by_relevancy, r.sort_by_relevancy);
        EXPECT_EQ(o->all_fields, r.all_fields);
        EXPECT_EQ(o->relevancy_type, r.relevancy_type);
        EXPECT_EQ(o->has_relevancy_cutoffs, r.has_cutoffs);
        // Versions 2 and 3 bring the cut-offs back with their slots; version 1 leaves the table
        // null, as in a new record.
        if (r.has_cutoffs) {
            EXPECT_EQ(o->default_relevancy_cutoff, 1.5f);
            EXPECT_EQ(get_info_hash_string("PERSON", o->relevancy_cutoff_ids), 0u);
            EXPECT_EQ(*get_at_df_tab(o->relevancy_cutoffs, 0), 2.5f);
        } else {
            EXPECT_EQ(o->relevancy_cutoff_ids, nullptr);
        }
        // Written again under the same date, it reads back alike.
        std::string again;
        {
            write_date date(r.date);
            again = bytes_of(o);
        }
        concepts_context *reread = read_bytes(again);
        ASSERT_NE(reread, nullptr);
        EXPECT_EQ(reread->nb_fields, 2u);
        EXPECT_EQ(reread->default_active, 0u);
        rm_concepts_context(reread, 0);
        rm_concepts_context(o, 0);
    }
}

TEST(ConceptsContext, OldVersionsDeriveFlags)
{
    options_holder h;
    write_date date(20070101);
    // The copy goes through the binary form, so the stamp decides what it keeps. Version 2 takes
    // an empty field list to mean all fields; version 1 gives 0, and neither brings back
    // sort_by_relevancy, which is 1 in the source.
    concepts_context *copy = copy_concepts_context(h.o);   // no field: every field read
    EXPECT_EQ(copy->all_fields, 1);
    EXPECT_EQ(copy->default_active, 1u);
    EXPECT_EQ(copy->sort_by_relevancy, 0);
    rm_concepts_context(copy, 0);
    // Set directly, without a second write_date: date still puts the first stamp back at the end.
    set_qv_write_time_stamp(20050101);
    copy = copy_concepts_context(h.o);
    EXPECT_EQ(copy->all_fields, 0);
    EXPECT_EQ(copy->sort_by_relevancy, 0);
    rm_concepts_context(copy, 0);
}

TEST(ConceptsContext, ReaderRefusesWrongTypeAndVersion)
{
    qv_test::ErrorRecorder errors;
    // The type is checked before the version: 1234 is refused although 3 is a valid version.
    EXPECT_EQ(read_bytes(qv_test::le32(1234) + qv_test::le32(3)), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type (1234)\n");
    for (int32_t version : {0, 4}) {
        EXPECT_EQ(read_bytes(qv_test::le32(CONCEPTS_CONTEXT_TYPE) + qv_test::le32(version)), nullptr);
        EXPECT_EQ(errors.last(), "Unknown version (" + std::to_string(version) + ")\n");
    }
    // A presence flag other than 0 or 1 is damage, not a string to read.
    EXPECT_EQ(read_bytes(qv_test::le32(CONCEPTS_CONTEXT_TYPE) + qv_test::le32(3) + qv_test::le32(1) +
                         qv_test::le32(0) + qv_test::le32(7)),
              nullptr);
    // The 7 stands after type, version, match type and format, where the flag for the string
    // belongs.
    EXPECT_EQ(errors.last(), "Corrupt concept extraction options\n");
}

TEST(ConceptsContext, ReaderRefusesMoreFieldsThanNames)
{
    options_holder h;
    for (const char *field : {"a", "b", "c", "d", "e"})
        set_field_concepts_context(h.o, field);
    std::string bytes = bytes_of(h.o);
    // The field count stands right before the table of field names. Searching from the end for the
    // pair finds this 5 even if the same bytes occur earlier.
    const size_t at = bytes.rfind(qv_test::le32(5) + qv_test::le32(HASH_STRING_FILE_TYPE));
    ASSERT_NE(at, std::string::npos);
    // The untouched bytes must read well first, so the refusal below comes from the changed count
    // alone.
    concepts_context *same = read_bytes(bytes);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->nb_fields, 5u);
    rm_concepts_context(same, 0);
    bytes.replace(at, 4, qv_test::le32(0x7FFFFFFF));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_bytes(bytes), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt concept extraction options\n");
}

TEST(ConceptsContext, EveryCutGivesNullAndAnError)
{
    // The three stamps write versions 3, 2 and 1, so the reader is cut short in each of the three
    // layouts.
    for (int32_t date : {0, 20070101, 20050101}) {
        SCOPED_TRACE(date);
        options_holder h;
        fill(h.o);
        std::string bytes;
        {
            write_date d(date);
            bytes = bytes_of(h.o);
        }
        // Runs from an empty file to one byte short of the whole.
        for (size_t cut = 0; cut < bytes.size(); cut++) {
            qv_test::ErrorRecorder errors;
            concepts_context *o = read_bytes(bytes.substr(0, cut));
            EXPECT_EQ(o, nullptr) << cut;
            EXPECT_GE(errors.count(), 1u) << cut;
            rm_concepts_context(o, 0);
        }
    }
}

TEST(ConceptsContext, WriterReportsDeviceFailures)
{
    options_holder h;
    fill(h.o);
    // The writer has to give something other than 1 when the device fails. The bytes from the loop
    // must equal a plain write, so failed attempts may not change the record.
    const std::string whole =
        qv_test::run_write_failure_loop([&](FILE *f) { return write_concepts_context(f, h.o) == 1; });
    EXPECT_EQ(whole, bytes_of(h.o));
}

TEST(ConceptsContext, SavedOptionsAreSharedAndHandedOutAsCopies)
{
    // Zeroed, so it starts without saved options; a copy asked from it is then a new record.
    concepts extractor{};
    concepts_context *fresh = get_saved_concepts_context(nullptr);   // a new record
    ASSERT_NE(fresh, nullptr);
    rm_concepts_context(fresh, 0);
    fresh = get_saved_concepts_context(&extractor);
    EXPECT_EQ(fresh->match_type, 1u);
    rm_concepts_context(fresh, 0);
    options_holder h;
    set_format_concepts_context(h.o, "xml");
    ASSERT_EQ(set_saved_concepts_context(&extractor, h.o), 1);
    // One use for the holder and one for the extractor, which shares the record and does not copy
    // it.
    EXPECT_EQ(h.o->ref_count, 2u);
    // The getter hands out a copy, so the caller can change and release it without touching the
    // saved options.
    concepts_context *copy = get_saved_concepts_context(&extractor);
    EXPECT_NE(copy, h.o);
    EXPECT_EQ(copy->format, 2u);
    rm_concepts_context(copy, 0);
    set_saved_concepts_context(&extractor, h.o);   // saved again: still alive, one use for the extractor
    EXPECT_EQ(h.o->ref_count, 2u);
    EXPECT_EQ(extractor.saved_context->format, 2u);
    // Null gives back the use of the extractor, so the holder's release at the end is the last
    // one.
    set_saved_concepts_context(&extractor, nullptr);
    EXPECT_EQ(h.o->ref_count, 1u);
    EXPECT_EQ(extractor.saved_context, nullptr);
}

TEST(ConceptsContext, RestoreCopiesSelectionAndZones)
{
    options_holder source, destination;
    fill(source.o);
    set_meta_inline_concepts_context(source.o, "PERSON", "body");
    set_compute_original_terms_concepts_context(source.o, 1);
    // The destination gets a zone of its own, which the restore must replace: foot disappears and
    // PLACE gives way to PERSON in slot 0.
    set_meta_inline_concepts_context(destination.o, "PLACE", "foot");
    restore_concepts_context(destination.o, source.o);
    concepts_context *d = destination.o;
    EXPECT_EQ(d->default_active, 0u);
    EXPECT_EQ(is_concept_active_concepts_context(d, "PERSON"), 1u);
    EXPECT_EQ(d->meta_inline_all, 0);
    EXPECT_EQ(d->nb_fields, 2u);
    EXPECT_EQ(get_info_hash_string("foot", d->fields), QV_NONE);
    EXPECT_EQ(d->nb_inline_concepts, 1u);
    auto *zones = static_cast<d_strings *>(get_at_dp_tab(d->inline_zones, 0));
    ASSERT_NE(zones, nullptr);
    // The lists must be separate objects, since both records release their own.
    EXPECT_NE(zones, get_at_dp_tab(source.o->inline_zones, 0));
    EXPECT_STREQ(get_at_d_strings(nullptr, zones, 0), "body");
    EXPECT_EQ(d->compute_original_terms, 1u);
    // Cut-offs arrive with their names although the destination never had any.
    EXPECT_EQ(d->has_relevancy_cutoffs, 1u);
    ASSERT_NE(d->relevancy_cutoff_ids, nullptr);
    EXPECT_EQ(get_info_hash_string("PERSON", d->relevancy_cutoff_ids), 0u);
    EXPECT_EQ(*get_at_df_tab(d->relevancy_cutoffs, 0), 2.5f);
    EXPECT_NE(d->relevancy_cutoffs, source.o->relevancy_cutoffs);
}

// Zone numbers turn back into names through the fields' id mapping; a restore must keep
// the two in step whatever order the source's buckets hold the names in.
TEST(ConceptsContext, RestoreKeepsZoneNumbersAndNamesTogether)
{
    options_holder source, destination;
    // The names are in no sorted order, so a restore that follows another order than the numbers
    // would be noticed.
    const std::vector<std::string> names{"zeta", "alpha", "body", "head", "foot", "title", "m", "b2"};
    for (const std::string &name : names)
        set_field_concepts_context(source.o, name.c_str());
    restore_concepts_context(destination.o, source.o);
    EXPECT_EQ(keys_in_order(destination.o->fields), names);
    for (uint32_t i = 0; i < names.size(); i++)
        EXPECT_EQ(get_info_hash_string(names[i].c_str(), destination.o->fields), i) << names[i];
    // The next number is 8, one past the restored 0 to 7, so counting goes on where the source
    // stopped.
    set_field_concepts_context(destination.o, "new");
    EXPECT_EQ(get_info_hash_string("new", destination.o->fields), names.size());
    EXPECT_EQ(keys_in_order(destination.o->fields).back(), "new");
}

// Restoring a record from itself leaves it as it was.
TEST(ConceptsContext, RestoreFromItselfKeepsEverything)
{
    options_holder h;
    fill(h.o);
    set_meta_inline_concepts_context(h.o, "PERSON", "body");
    // A restore that emptied the destination before reading the source would lose the lists here,
    // since both are one record.
    restore_concepts_context(h.o, h.o);
    auto *zones = static_cast<d_strings *>(get_at_dp_tab(h.o->inline_zones, 0));
    ASSERT_NE(zones, nullptr);
    EXPECT_STREQ(get_at_d_strings(nullptr, zones, 0), "body");
    ASSERT_NE(h.o->relevancy_cutoffs, nullptr);
    EXPECT_EQ(*get_at_df_tab(h.o->relevancy_cutoffs, 0), 2.5f);
    EXPECT_EQ(keys_in_order(h.o->fields), (std::vector<std::string>{"title", "body"}));
}

TEST(ConceptsContext, ReleaseHonoursOwnerAndUses)
{
    concepts_context *o = init_concepts_context();
    // With owner 5, a release in the name of 0 does nothing. With two uses, the release for 5
    // lowers the count to 1, and the next one frees the record.
    o->owner = 5;
    rm_concepts_context(o, 0);   // not its owner: nothing
    o->ref_count = 2;
    rm_concepts_context(o, 5);
    EXPECT_EQ(o->ref_count, 1u);
    rm_concepts_context(o, 5);   // freed; the sanitizer sees a leak otherwise
}

// A stored record may carry offsets and counts that its children string cannot hold.
TEST(ConceptsContext, StoredHierarchyOutsideItsChildrenEndsTheBranch)
{
    hierarchy_case c("NODE=a:b,c\n");
    // The children string holds b and c, so a walk that relied on the count of 1000000 would run
    // past its end; it has to stop after c.
    set_at_dl_tab(c.h.o->hierarchy_child_counts, 0, 1000000);
    ASSERT_EQ(activate_branch_concepts_context(c.h.o, "a", 1), 1);
    EXPECT_EQ(keys_in_order(c.h.o->active_concepts), (std::vector<std::string>{"a", "b", "c"}));
    // With an offset of 2 to the power of 30 no child can be read: a itself is switched off and b
    // keeps its 1.
    set_at_dl_tab(c.h.o->hierarchy_child_offsets, 0, 1 << 30);
    activate_branch_concepts_context(c.h.o, "a", 0);
    EXPECT_EQ(is_concept_active_concepts_context(c.h.o, "a"), 0u);
    EXPECT_EQ(is_concept_active_concepts_context(c.h.o, "b"), 1u);
    chg_info_hash_string(c.h.o->hierarchy_nodes, "a", 77777);   // a number past every table
    EXPECT_EQ(activate_branch_concepts_context(c.h.o, "a", 1), 1);
}

// The leading items in the order each version puts them, for a new record.
TEST(ConceptsContext, LeadingItemsOfVersionsThreeAndTwo)
{
    options_holder h;
    using qv_test::le32;
    const std::string head = le32(CONCEPTS_CONTEXT_TYPE);
    const std::string common = le32(1) + le32(0) + le32(0) + le32(0);   // match type, format, no string, frequency
    const std::string v3 = bytes_of(h.o);
    // Eight 4-byte numbers make 32 bytes: type, version, the four common ones, default_active as
    // 1, and the type of the table that follows.
    EXPECT_EQ(v3.substr(0, 32), head + le32(3) + common + le32(1) + le32(HASH_STRING_FILE_TYPE));
    std::string v2;
    {
        write_date date(20070101);
        v2 = bytes_of(h.o);
    }
    // The table of a new record is empty, so this size is the distance between the items that
    // follow in version 2.
    const size_t hash = file_size_hash_string(h.o->active_concepts);
    const size_t at = 24;   // after the frequency
    ASSERT_GT(v2.size(), at + 2 * hash + 8);
    EXPECT_EQ(v2.substr(0, at), head + le32(2) + common);
    EXPECT_EQ(v2.substr(at, 4), le32(HASH_STRING_FILE_TYPE));
    EXPECT_EQ(v2.substr(at + hash, 4), le32(0));
    // Version 2 has a second table after a 0; both are empty here, so their bytes agree.
    EXPECT_EQ(v2.substr(at + hash + 4, hash), v2.substr(at, hash));
    EXPECT_EQ(v2.substr(at + 2 * hash + 4, 4), le32(0));   // default_active 1 stored as "not inactive"
}

}  // namespace
