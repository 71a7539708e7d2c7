// The categories and concepts server client's result: project and match records moving
// between the project tables and six pools, and the getters over the current project of
// each kind. Nothing is freed before free_dorlin_client_result, so strings and tables keep
// their capacity from one document to the next.
#include "qvtcat/dorlin_client/dorlin_client_result.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/text_codecs.h"

namespace {

constexpr uint32_t RESULT_ROOM = 100;       // first room of every list and table
constexpr uint64_t RESULT_TEXT_ROOM = 100;  // first capacity of every string of a record
constexpr uint64_t RESULT_DOCUMENT_ROOM = 1024;

// ---- record lists ----

bool init_list(dorlin_record_list *list)
{
    // A failed table leaves records null with count 0. free_dorlin_client_result later reads that
    // null to tell a half-made result from a whole one.
    list->records = init_dp_tab(RESULT_ROOM);
    list->count = 0;
    return list->records != nullptr;
}

// The record placed after the count table holds, the count grown only once it is in.
bool push_record(dp_tab *table, uint32_t &count, void *record)
{
    // A null return here means the table did not take the record. The count stays as it was, so
    // the record is still the caller's to give back or free.
    if (call_set_at_dp_tab(table, count, record) == nullptr)
        return false;
    count++;
    return true;
}

// Appends at the end of the list. On false the list does not hold the record, and each caller in
// this file then frees it.
bool push_list(dorlin_record_list *list, void *record)
{
    return push_record(list->records, list->count, record);
}

// Takes the last record pushed, so a pool hands out its most recently returned record first. Null
// means the list is empty, which is what ends the draining loops in free_dorlin_client_result.
void *pop_list(dorlin_record_list *list)
{
    if (list->count == 0)
        return nullptr;
    list->count--;
    void *record = get_at_dp_tab(list->records, list->count);
    // The slot is nulled so the table does not keep a pointer to a record that now belongs to the
    // caller.
    call_set_at_dp_tab(list->records, list->count, nullptr);
    return record;
}

// Bounds the index by the caller's count, not by the room of the table, so slots past the count
// are not read. With a count of 0 even index 0 gives null, and the current-project helpers rely on
// this.
template <typename Record>
Record *record_at(const dp_tab *table, uint32_t count, uint32_t index)
{
    return index < count ? static_cast<Record *>(get_at_dp_tab(table, index)) : nullptr;
}

// Takes const void pointers so that strings, lists and tables can be checked together in one
// braced list.
bool all_made(std::initializer_list<const void *> parts)
{
    for (const void *part : parts)
        if (part == nullptr)
            return false;
    return true;
}

// Gives the string's buffer itself, not a copy, so the text lasts only as long as the string is
// left unchanged.
const char *text_of(const d_string *s)
{
    return get_buff_d_string(s);
}

// ---- matching categories ----

void free_category(dorlin_matching_category *record)
{
    // Also runs on a record that make_category could not finish, so members may still be null
    // here.
    free_d_string(record->name);
    for (d_string *value : record->values)
        free_d_string(value);
    free_dl_tab(record->starts);
    free_dl_tab(record->ends);
    qv_free(record);
}

// Builds the record with its strings and both position tables, or gives back null with nothing
// left allocated. Callers go through take, which counts the new record in made.
dorlin_matching_category *make_category()
{
    // Zero-filled memory matters twice: the numbers start at 0, as in a record that empty_category
    // has reset, and members not yet made are null if free_category has to run.
    auto *record = static_cast<dorlin_matching_category *>(qv_alloc0(sizeof(dorlin_matching_category)));
    if (record == nullptr)
        return nullptr;
    record->name = init_d_string(RESULT_TEXT_ROOM);
    bool made = record->name != nullptr;
    // The reference lets the assignment reach the array slot. init_d_string stands to the left of
    // &&, so each slot is still tried after an earlier failure, and one success cannot turn made
    // back to true.
    for (d_string *&value : record->values)
        made = (value = init_d_string(RESULT_TEXT_ROOM)) != nullptr && made;
    record->starts = init_dl_tab(RESULT_ROOM);
    record->ends = init_dl_tab(RESULT_ROOM);
    if (!made || !all_made({record->starts, record->ends})) {
        free_category(record);
        return nullptr;
    }
    return record;
}

// Brings a used record back to the state of a new one while keeping its memory. A field added to
// the record must be reset here too, or the next document would see the previous one's value.
void empty_category(dorlin_matching_category *record)
{
    clear_d_string(record->name);
    for (d_string *value : record->values)
        clear_d_string(value);
    record->relevancy = 0.0f;
    // The position getters are bounded by nb_matches, so it goes to 0 together with the clearing
    // of starts and ends.
    record->nb_matches = 0;
    record->count = 0;
    clear_dl_tab(record->starts);
    clear_dl_tab(record->ends);
}

// ---- matching concepts ----

void free_concept(dorlin_matching_concept *record)
{
    // Reached from make_concept as well, when some strings could not be made, so it has to cope
    // with a partly filled record.
    free_d_string(record->type);
    free_d_string(record->phrase);
    free_d_string(record->info);
    for (d_string *value : record->values)
        free_d_string(value);
    qv_free(record);
}

// Works as make_category does: zero-filled memory, each string attempted, then a single test that
// either hands over a complete record or frees the partial one.
dorlin_matching_concept *make_concept()
{
    auto *record = static_cast<dorlin_matching_concept *>(qv_alloc0(sizeof(dorlin_matching_concept)));
    if (record == nullptr)
        return nullptr;
    record->type = init_d_string(RESULT_TEXT_ROOM);
    record->phrase = init_d_string(RESULT_TEXT_ROOM);
    record->info = init_d_string(RESULT_TEXT_ROOM);
    bool made = all_made({record->type, record->phrase, record->info});
    for (d_string *&value : record->values)
        made = (value = init_d_string(RESULT_TEXT_ROOM)) != nullptr && made;
    if (!made) {
        free_concept(record);
        return nullptr;
    }
    return record;
}

// Leaves the strings allocated and resets the numbers, so a record from the pool looks the same as
// one fresh from make_concept.
void empty_concept(dorlin_matching_concept *record)
{
    clear_d_string(record->type);
    clear_d_string(record->phrase);
    clear_d_string(record->info);
    for (d_string *value : record->values)
        clear_d_string(value);
    record->relevancy = 0.0f;
    record->start = 0;
    record->end = 0;
}

// ---- rule-language concepts and facts ----

void free_kowa(dorlin_matching_kowa *record)
{
    // The same six strings are listed in make_kowa and empty_kowa. A new string field has to be
    // added in each of these places, or it would leak, go unchecked or carry old text into the
    // next document.
    for (d_string *s : {record->type, record->type_path, record->match, record->info, record->context,
                        record->canonical_label})
        free_d_string(s);
    rm_d_strings(record->arg_types, 0);
    rm_d_strings(record->arg_strings, 0);
    qv_free(record);
}

// One record type serves both concepts and facts of a rule-language project, so both draw on the
// same pool and a concept simply leaves the fields it does not use at their empty state.
dorlin_matching_kowa *make_kowa()
{
    auto *record = static_cast<dorlin_matching_kowa *>(qv_alloc0(sizeof(dorlin_matching_kowa)));
    if (record == nullptr)
        return nullptr;
    record->type = init_d_string(RESULT_TEXT_ROOM);
    record->type_path = init_d_string(RESULT_TEXT_ROOM);
    record->match = init_d_string(RESULT_TEXT_ROOM);
    record->info = init_d_string(RESULT_TEXT_ROOM);
    record->context = init_d_string(RESULT_TEXT_ROOM);
    record->canonical_label = init_d_string(RESULT_TEXT_ROOM);
    // The two lists run in parallel: entry j of arg_types and entry j of arg_strings describe the
    // same argument, and nb_args says how many such pairs are valid.
    record->arg_types = init_d_strings(RESULT_ROOM);
    record->arg_strings = init_d_strings(RESULT_ROOM);
    // A single missing string or list rejects the whole record, so code that receives a record can
    // use its members without testing them.
    if (!all_made({record->type, record->type_path, record->match, record->info, record->context,
                   record->canonical_label, record->arg_types, record->arg_strings})) {
        free_kowa(record);
        return nullptr;
    }
    return record;
}

// Runs before a record enters the pool, so the next user, concept or fact, does not see positions
// or arguments from an earlier match.
void empty_kowa(dorlin_matching_kowa *record)
{
    for (d_string *s : {record->type, record->type_path, record->match, record->info, record->context,
                        record->canonical_label})
        clear_d_string(s);
    record->char_start = record->char_end = 0;
    record->word_start = record->word_end = 0;
    record->canonical_char_start = record->canonical_char_end = 0;
    record->canonical_word_start = record->canonical_word_end = 0;
    // The argument getters check j against nb_args, so it returns to 0 along with the two lists it
    // describes.
    record->nb_args = 0;
    clear_d_strings(record->arg_types);
    clear_d_strings(record->arg_strings);
}

// ---- project records ----

void free_mcat(dorlin_mcat_project *project)
{
    // Match records are not walked here. They must have gone back to their pool through empty_mcat
    // first; a project that make_mcat has just failed to complete has none yet.
    free_d_string(project->name);
    rm_d_strings(project->category_names, 0);
    for (d_strings *list : project->values)
        rm_d_strings(list, 0);
    free_dp_tab(project->matching);
    qv_free(project);
}

// Makes the project with one list of names and one list for each metadata field. The lists share
// an index: entry i of each one belongs to category i.
dorlin_mcat_project *make_mcat()
{
    auto *project = static_cast<dorlin_mcat_project *>(qv_alloc0(sizeof(dorlin_mcat_project)));
    if (project == nullptr)
        return nullptr;
    project->name = init_d_string(RESULT_TEXT_ROOM);
    project->category_names = init_d_strings(RESULT_ROOM);
    project->matching = init_dp_tab(RESULT_ROOM);
    bool made = all_made({project->name, project->category_names, project->matching});
    // Each list is attempted even after a failure, for the same reason as the string loop in
    // make_category, and the outcome is tested once after the loop.
    for (d_strings *&list : project->values)
        made = (list = init_d_strings(RESULT_ROOM)) != nullptr && made;
    if (!made) {
        free_mcat(project);
        return nullptr;
    }
    return project;
}

// Like free_mcat, this expects the matching records to have been moved out by empty_concepts,
// since it frees only the table that pointed to them.
void free_concepts(dorlin_concepts_project *project)
{
    free_d_string(project->name);
    rm_d_strings(project->concept_names, 0);
    for (d_strings *list : project->values)
        rm_d_strings(list, 0);
    free_d_string(project->unescaped);
    free_dp_tab(project->matching);
    qv_free(project);
}

dorlin_concepts_project *make_concepts()
{
    auto *project = static_cast<dorlin_concepts_project *>(qv_alloc0(sizeof(dorlin_concepts_project)));
    if (project == nullptr)
        return nullptr;
    project->name = init_d_string(RESULT_TEXT_ROOM);
    project->concept_names = init_d_strings(RESULT_ROOM);
    // Scratch string of the project: the getters that unescape text write into it, so it is made
    // with the project and reused from call to call.
    project->unescaped = init_d_string(RESULT_TEXT_ROOM);
    project->matching = init_dp_tab(RESULT_ROOM);
    bool made = all_made({project->name, project->concept_names, project->unescaped, project->matching});
    for (d_strings *&list : project->values)
        made = (list = init_d_strings(RESULT_ROOM)) != nullptr && made;
    if (!made) {
        free_concepts(project);
        return nullptr;
    }
    return project;
}

// Frees the two tables but does not visit their records, so empty_kowa_project has to run first on
// a project that holds any.
void free_kowa_project(dorlin_kowa_project *project)
{
    free_d_string(project->name);
    free_d_string(project->unescaped);
    free_dp_tab(project->concepts);
    free_dp_tab(project->facts);
    qv_free(project);
}

dorlin_kowa_project *make_kowa_project()
{
    auto *project = static_cast<dorlin_kowa_project *>(qv_alloc0(sizeof(dorlin_kowa_project)));
    if (project == nullptr)
        return nullptr;
    project->name = init_d_string(RESULT_TEXT_ROOM);
    project->unescaped = init_d_string(RESULT_TEXT_ROOM);
    // Concepts and facts sit in separate tables with separate counts, although their records have
    // the same type and return to the same pool.
    project->concepts = init_dp_tab(RESULT_ROOM);
    project->facts = init_dp_tab(RESULT_ROOM);
    if (!all_made({project->name, project->unescaped, project->concepts, project->facts})) {
        free_kowa_project(project);
        return nullptr;
    }
    return project;
}

// Match records go back to their pool emptied. A pool that cannot grow frees the record
// instead: it is made again when next needed.
template <typename Record>
void give_back(dorlin_client_result *result, dorlin_record_list *pool, uint32_t pool_number, Record *record,
               void (*empty)(Record *), void (*free_record)(Record *))
{
    // Emptying comes before the push so that a record found in a pool is ready for use and take
    // does not have to reset it.
    empty(record);
    if (!push_list(pool, record)) {
        free_record(record);
        // made counts the records that exist, pooled or in use, so it drops only when one is
        // freed. With 5 made and a pool that refuses the fifth, made becomes 4.
        result->made[pool_number]--;
    }
}

void empty_mcat(dorlin_client_result *result, dorlin_mcat_project *project)
{
    // Moves each match record to the category pool, then clears what remains. The order matters:
    // once the table is cleared, the project no longer knows its records and they could not be
    // given back.
    for (uint32_t i = 0; i < project->nb_matching; i++) {
        auto *record = static_cast<dorlin_matching_category *>(get_at_dp_tab(project->matching, i));
        if (record != nullptr)
            give_back(result, &result->free_categories, DORLIN_POOL_CATEGORIES, record, empty_category, free_category);
    }
    // After the loop the pointers in this table belong to the pool. Clearing it keeps a record
    // from being reachable from both the project and the pool.
    clear_dp_tab(project->matching);
    project->nb_matching = 0;
    clear_d_string(project->name);
    // The listing has its own function because it can also be cleared alone, leaving the project's
    // name and matches in place.
    clear_listing_mcat_project_dorlin_client_result(project);
}

void empty_concepts(dorlin_client_result *result, dorlin_concepts_project *project)
{
    // The same steps as empty_mcat, with the concept pool as destination. The project itself stays
    // allocated; the caller decides whether it is pooled or freed.
    for (uint32_t i = 0; i < project->nb_matching; i++) {
        auto *record = static_cast<dorlin_matching_concept *>(get_at_dp_tab(project->matching, i));
        if (record != nullptr)
            give_back(result, &result->free_matching_concepts, DORLIN_POOL_MATCHING_CONCEPTS, record, empty_concept,
                      free_concept);
    }
    clear_dp_tab(project->matching);
    project->nb_matching = 0;
    clear_d_string(project->name);
    // Text that an unescaping getter returned earlier lived in this scratch string, so such
    // pointers must not be used after the project is emptied.
    clear_d_string(project->unescaped);
    clear_listing_concepts_project_dorlin_client_result(project);
}

void empty_kowa_project(dorlin_client_result *result, dorlin_kowa_project *project)
{
    // Each pair copies a table pointer with its count, so one loop serves both tables. The copies
    // cannot change the project, which is why nb_concepts and nb_facts are reset separately after
    // the loop.
    for (auto [table, count] : {std::pair{project->concepts, project->nb_concepts},
                                std::pair{project->facts, project->nb_facts}}) {
        for (uint32_t i = 0; i < count; i++) {
            auto *record = static_cast<dorlin_matching_kowa *>(get_at_dp_tab(table, i));
            // Both kinds go to the one shared pool, so a record that held a fact in one document
            // may hold a concept in the next.
            if (record != nullptr)
                give_back(result, &result->free_matching_kowa, DORLIN_POOL_MATCHING_KOWA, record, empty_kowa,
                          free_kowa);
        }
        clear_dp_tab(table);
    }
    project->nb_concepts = 0;
    project->nb_facts = 0;
    clear_d_string(project->name);
    clear_d_string(project->unescaped);
}

// A free record of the pool, or a new one counted in made.
template <typename Record>
Record *take(dorlin_client_result *result, dorlin_record_list *pool, uint32_t pool_number, Record *(*make)())
{
    // A record from the pool was emptied on its way in, and a new one starts empty, so the caller
    // gets the same state either way. made does not move on reuse: it was counted when the record
    // was first made.
    auto *record = static_cast<Record *>(pop_list(pool));
    if (record != nullptr)
        return record;
    // Only an empty pool leads to an allocation. Null here means the allocation failed, and made
    // is then left unchanged.
    record = make();
    if (record != nullptr)
        result->made[pool_number]++;
    return record;
}

// Shared by the three kinds of project, with the functions for each kind passed in. The project
// goes onto the list only once its name is in. Names are not compared with those already listed,
// so adding one twice gives two entries.
template <typename Project>
Project *add_project(dorlin_client_result *result, dorlin_record_list *list, dorlin_record_list *pool,
                     uint32_t pool_number, Project *(*make)(), void (*empty)(dorlin_client_result *, Project *),
                     void (*free_project)(Project *), const char *name)
{
    Project *project = take(result, pool, pool_number, make);
    if (project == nullptr)
        return nullptr;
    // The name is copied first, and a failure there skips the push. In both failing cases the
    // project is therefore not on the list and can go back to the pool without being held twice.
    if (strcpy_d_string(project->name, name) == 0 || !push_list(list, project)) {
        // The name may already have been copied when the push fails, so the project is emptied
        // before it returns to the pool.
        empty(result, project);
        // If the pool cannot take it either, freeing is the only way left not to lose the project,
        // and made follows.
        if (!push_list(pool, project)) {
            free_project(project);
            result->made[pool_number]--;
        }
        return nullptr;
    }
    return project;
}

// Scans from the start and compares names exactly, case included. With projects A, B, B, asking
// for B selects index 1, the first of the two. An unknown name returns -1 and leaves the current
// project as it was.
template <typename Project>
int set_current(const dorlin_record_list *list, uint32_t *current, const char *name)
{
    for (uint32_t i = 0; i < list->count; i++) {
        auto *project = static_cast<const Project *>(get_at_dp_tab(list->records, i));
        if (strcmp(text_of(project->name), name) == 0) {
            *current = i;
            return 0;
        }
    }
    return -1;
}

// Reads a name by position in the list and has nothing to do with which project is current.
template <typename Project>
const char *project_name_at(const dorlin_record_list *list, uint32_t index)
{
    const Project *project = record_at<const Project>(list->records, list->count, index);
    return project == nullptr ? nullptr : text_of(project->name);
}

// ---- getter helpers ----

const dorlin_mcat_project *current_mcat(const dorlin_client_result *result)
{
    // The current project is kept as an index, not a pointer. It starts at 0, so the first project
    // added is current without any call to select it, while an empty list gives null because 0 is
    // not below a count of 0.
    return result == nullptr ? nullptr
                             : record_at<dorlin_mcat_project>(result->mcat.records, result->mcat.count,
                                                              result->current_mcat);
}

// Returns a project that can be written to, even from a const result, because the unescaping
// getters need its scratch string.
dorlin_concepts_project *current_concepts(const dorlin_client_result *result)
{
    return result == nullptr ? nullptr
                             : record_at<dorlin_concepts_project>(result->concepts.records, result->concepts.count,
                                                                  result->current_concepts);
}

// Follows the same index rule as current_mcat, on the rule-language list and its own current
// index. The three kinds each have a current project, and selecting one does not move the others.
dorlin_kowa_project *current_kowa(const dorlin_client_result *result)
{
    return result == nullptr ? nullptr
                             : record_at<dorlin_kowa_project>(result->kowa.records, result->kowa.count,
                                                              result->current_kowa);
}

// The limit is the number of names, not the length of the value list. That works because set_entry
// writes a value at the same index in each list whenever it succeeds.
const char *listed_value(const d_strings *names, d_strings *const values[], uint32_t field, uint32_t i)
{
    return i < get_nb_strings_d_strings(names) ? get_at_d_strings(nullptr, values[field], i) : nullptr;
}

// Category metadata is returned as stored, straight from the list. The concept counterpart,
// concepts_value, unescapes it first.
const char *category_value(const dorlin_client_result *result, uint32_t field, uint32_t i)
{
    const dorlin_mcat_project *project = current_mcat(result);
    return project == nullptr ? nullptr : listed_value(project->category_names, project->values, field, i);
}

// Here i is a position among the matches of the current project, not among its listed categories,
// so the same number usually means different things in the two groups of getters.
const dorlin_matching_category *matching_category(const dorlin_client_result *result, uint32_t i)
{
    const dorlin_mcat_project *project = current_mcat(result);
    return project == nullptr ? nullptr
                              : record_at<dorlin_matching_category>(project->matching, project->nb_matching, i);
}

// Reads the values held by the match record itself. The category listing is not consulted, so
// these getters work even if the listing is empty.
const char *matching_category_value(const dorlin_client_result *result, uint32_t field, uint32_t i)
{
    const dorlin_matching_category *record = matching_category(result, i);
    return record == nullptr ? nullptr : text_of(record->values[field]);
}

// Null is passed through before any decoding, so an index out of range reaches the caller as null.
// Otherwise the scratch string is reused, and text returned earlier from the same scratch must
// have been copied by then.
const char *unescape_into(d_string *scratch, const char *text)
{
    return text == nullptr ? nullptr : remove_c_string_escaping(text, scratch);
}

// Takes a non-const result because reading a value writes to the project's scratch string. Two
// threads calling such getters on one project would share that string.
const char *concepts_value(dorlin_client_result *result, uint32_t field, uint32_t i)
{
    dorlin_concepts_project *project = current_concepts(result);
    if (project == nullptr)
        return nullptr;
    return unescape_into(project->unescaped, listed_value(project->concept_names, project->values, field, i));
}

const dorlin_matching_concept *matching_concept(const dorlin_client_result *result, uint32_t i)
{
    const dorlin_concepts_project *project = current_concepts(result);
    return project == nullptr ? nullptr
                              : record_at<dorlin_matching_concept>(project->matching, project->nb_matching, i);
}

const char *matching_concept_value(dorlin_client_result *result, uint32_t field, uint32_t i)
{
    const dorlin_matching_concept *record = matching_concept(result, i);
    // A record was found, so a current concepts project exists and its scratch string can be
    // reached without a second null test.
    return record == nullptr ? nullptr : unescape_into(current_concepts(result)->unescaped, text_of(record->values[field]));
}

// Concepts and facts have separate lookups over separate tables, so index i of one says nothing
// about index i of the other.
const dorlin_matching_kowa *kowa_concept(const dorlin_client_result *result, uint32_t i)
{
    const dorlin_kowa_project *project = current_kowa(result);
    return project == nullptr ? nullptr : record_at<dorlin_matching_kowa>(project->concepts, project->nb_concepts, i);
}

const dorlin_matching_kowa *kowa_fact(const dorlin_client_result *result, uint32_t i)
{
    const dorlin_kowa_project *project = current_kowa(result);
    return project == nullptr ? nullptr : record_at<dorlin_matching_kowa>(project->facts, project->nb_facts, i);
}

// A text field of a record, null when there is no record.
template <auto field, class Record>
const char *field_text(const Record *record)
{
    // The field is a template argument, so one function serves text fields of different record
    // types. The text comes back as stored, without unescaping, and so leaves the scratch string
    // alone.
    return record == nullptr ? nullptr : text_of(record->*field);
}

// A field of a rule-language record, unescaped into its project's scratch string.
template <d_string *dorlin_matching_kowa::*field>
const char *kowa_unescaped(dorlin_client_result *result, const dorlin_matching_kowa *record)
{
    // The record must come from the current rule-language project, as it does from kowa_concept
    // and kowa_fact. That guarantees current_kowa is not null here and that the right scratch
    // string is used.
    return record == nullptr ? nullptr : unescape_into(current_kowa(result)->unescaped, text_of(record->*field));
}

}  // namespace

// ---- life cycle ----

dorlin_client_result *init_dorlin_client_result()
{
    // The zero fill sets the three current indexes and the made counts to 0, and leaves null any
    // pointer that is not reached, which the cleanup depends on.
    auto *result = static_cast<dorlin_client_result *>(qv_alloc0(sizeof(dorlin_client_result)));
    if (result == nullptr)
        return nullptr;
    result->document = init_d_string(RESULT_DOCUMENT_ROOM);
    result->phrase = init_d_string(RESULT_TEXT_ROOM);
    bool made = true;
    // init_list is called on the left of &&, so the remaining lists are still set up after one
    // fails. The single test below then covers the nine lists and both strings.
    for (dorlin_record_list *list : {&result->mcat, &result->concepts, &result->kowa, &result->free_mcat,
                                     &result->free_concepts, &result->free_kowa, &result->free_categories,
                                     &result->free_matching_concepts, &result->free_matching_kowa})
        made = init_list(list) && made;
    if (!made || result->document == nullptr || result->phrase == nullptr) {
        free_dorlin_client_result(result);
        return nullptr;
    }
    return result;
}

// Makes the result ready for another document. For example, two categoriser projects with 3 and 1
// matches leave 2 more projects and 4 more category records in the pools, with made unchanged as
// long as the pools can grow.
int clear_dorlin_client_result(dorlin_client_result *result)
{
    if (result == nullptr)
        return -1;
    for (uint32_t i = 0; i < result->mcat.count; i++) {
        auto *project = static_cast<dorlin_mcat_project *>(get_at_dp_tab(result->mcat.records, i));
        // Emptying comes first because it sends the match records to their own pool. If the
        // project then has to be freed, its records are not lost with it.
        empty_mcat(result, project);
        if (!push_list(&result->free_mcat, project)) {
            free_mcat(project);
            result->made[DORLIN_POOL_MCAT]--;
        }
    }
    for (uint32_t i = 0; i < result->concepts.count; i++) {
        auto *project = static_cast<dorlin_concepts_project *>(get_at_dp_tab(result->concepts.records, i));
        empty_concepts(result, project);
        if (!push_list(&result->free_concepts, project)) {
            free_concepts(project);
            result->made[DORLIN_POOL_CONCEPTS]--;
        }
    }
    // The rule-language projects follow the same path, with the records of both their tables
    // ending in one pool.
    for (uint32_t i = 0; i < result->kowa.count; i++) {
        auto *project = static_cast<dorlin_kowa_project *>(get_at_dp_tab(result->kowa.records, i));
        empty_kowa_project(result, project);
        if (!push_list(&result->free_kowa, project)) {
            free_kowa_project(project);
            result->made[DORLIN_POOL_KOWA]--;
        }
    }
    // Until this point the lists still point to projects that now sit in the pools. Table and
    // count are reset together so the same project cannot be reached through both.
    for (dorlin_record_list *list : {&result->mcat, &result->concepts, &result->kowa}) {
        clear_dp_tab(list->records);
        list->count = 0;
    }
    // Back to index 0, so the first project added for the next document becomes current. A
    // selection made by name does not survive a clear.
    result->current_mcat = result->current_concepts = result->current_kowa = 0;
    clear_d_string(result->document);
    clear_d_string(result->phrase);
    return 0;
}

int free_dorlin_client_result(dorlin_client_result *result)
{
    if (result == nullptr)
        return -1;
    // A result whose making failed half-way has some tables missing: clear only a whole one.
    bool whole = result->document != nullptr && result->phrase != nullptr;
    // Nine tables have to be present, since clearing pushes into the pools and reads the project
    // lists. A result that is not whole comes from a failed init and holds no records, so skipping
    // the block loses nothing.
    for (const dorlin_record_list *list : {&result->mcat, &result->concepts, &result->kowa, &result->free_mcat,
                                           &result->free_concepts, &result->free_kowa, &result->free_categories,
                                           &result->free_matching_concepts, &result->free_matching_kowa})
        whole = whole && list->records != nullptr;
    if (whole) {
        // Clearing moves projects and their matches into the pools, so draining the six pools
        // reaches them. A record acquired but neither appended nor released is in no table and is
        // not reached; its holder must release it before this call.
        clear_dorlin_client_result(result);
        for (void *r = pop_list(&result->free_mcat); r != nullptr; r = pop_list(&result->free_mcat))
            free_mcat(static_cast<dorlin_mcat_project *>(r));
        for (void *r = pop_list(&result->free_concepts); r != nullptr; r = pop_list(&result->free_concepts))
            free_concepts(static_cast<dorlin_concepts_project *>(r));
        for (void *r = pop_list(&result->free_kowa); r != nullptr; r = pop_list(&result->free_kowa))
            free_kowa_project(static_cast<dorlin_kowa_project *>(r));
        for (void *r = pop_list(&result->free_categories); r != nullptr; r = pop_list(&result->free_categories))
            free_category(static_cast<dorlin_matching_category *>(r));
        for (void *r = pop_list(&result->free_matching_concepts); r != nullptr;
             r = pop_list(&result->free_matching_concepts))
            free_concept(static_cast<dorlin_matching_concept *>(r));
        for (void *r = pop_list(&result->free_matching_kowa); r != nullptr; r = pop_list(&result->free_matching_kowa))
            free_kowa(static_cast<dorlin_matching_kowa *>(r));
    }
    // Runs for whole and half-made results alike, so some of these tables may be null. The
    // structure itself goes last because the lists are stored inside it.
    for (dorlin_record_list *list : {&result->mcat, &result->concepts, &result->kowa, &result->free_mcat,
                                     &result->free_concepts, &result->free_kowa, &result->free_categories,
                                     &result->free_matching_concepts, &result->free_matching_kowa})
        free_dp_tab(list->records);
    free_d_string(result->document);
    free_d_string(result->phrase);
    qv_free(result);
    return 0;
}

// ---- filling ----

int set_document_text_dorlin_client_result(dorlin_client_result *result, const char *bytes, uint64_t length)
{
    // A null pointer is accepted only with a length of 0; with any other length there would be
    // nothing to copy from.
    if (result == nullptr || (bytes == nullptr && length != 0))
        return -1;
    // A return of 0 from the copy is treated as failure and becomes -1. Match positions are
    // offsets into this text, so they have to be counted in the same units as length.
    return memcpy_d_string(result->document, bytes, length) == 0 ? -1 : 0;
}

// The returned project belongs to the result and stays valid until the result is cleared or freed.
// The caller fills it but must not free it.
dorlin_mcat_project *add_mcat_project_dorlin_client_result(dorlin_client_result *result, const char *name)
{
    if (result == nullptr || name == nullptr)
        return nullptr;
    return add_project(result, &result->mcat, &result->free_mcat, DORLIN_POOL_MCAT, make_mcat, empty_mcat, free_mcat,
                       name);
}

// On null nothing was added to the list, whether the arguments were missing, memory ran out or the
// name could not be copied.
dorlin_concepts_project *add_concepts_project_dorlin_client_result(dorlin_client_result *result, const char *name)
{
    if (result == nullptr || name == nullptr)
        return nullptr;
    return add_project(result, &result->concepts, &result->free_concepts, DORLIN_POOL_CONCEPTS, make_concepts,
                       empty_concepts, free_concepts, name);
}

// Adding does not select: the current index stays where it was, so the new project becomes current
// only if its position happens to match.
dorlin_kowa_project *add_kowa_project_dorlin_client_result(dorlin_client_result *result, const char *name)
{
    if (result == nullptr || name == nullptr)
        return nullptr;
    return add_project(result, &result->kowa, &result->free_kowa, DORLIN_POOL_KOWA, make_kowa_project,
                       empty_kowa_project, free_kowa_project, name);
}

namespace {

// Adds the names in order and stops at the first failure without taking back those already added.
// If the third of five names fails, two new projects remain and -1 is returned. An empty list of
// names succeeds and adds nothing.
template <typename Project>
int add_projects(dorlin_client_result *result, const d_strings *names,
                 Project *(*add)(dorlin_client_result *, const char *))
{
    if (result == nullptr || names == nullptr)
        return -1;
    for (uint32_t i = 0; i < get_nb_strings_d_strings(names); i++)
        if (add(result, get_at_d_strings(nullptr, names, i)) == nullptr)
            return -1;
    return 0;
}

}  // namespace

int add_mcat_projects_dorlin_client_result(dorlin_client_result *result, const d_strings *names)
{
    return add_projects(result, names, add_mcat_project_dorlin_client_result);
}

int add_concepts_projects_dorlin_client_result(dorlin_client_result *result, const d_strings *names)
{
    return add_projects(result, names, add_concepts_project_dorlin_client_result);
}

int add_kowa_projects_dorlin_client_result(dorlin_client_result *result, const d_strings *names)
{
    return add_projects(result, names, add_kowa_project_dorlin_client_result);
}

// current_mcat gives a const project for the getters. The cast gives filling code one it can write
// to, which is the form the two functions after this one get directly.
dorlin_mcat_project *current_mcat_project_dorlin_client_result(const dorlin_client_result *result)
{
    return const_cast<dorlin_mcat_project *>(current_mcat(result));
}

dorlin_concepts_project *current_concepts_project_dorlin_client_result(const dorlin_client_result *result)
{
    return current_concepts(result);
}

dorlin_kowa_project *current_kowa_project_dorlin_client_result(const dorlin_client_result *result)
{
    return current_kowa(result);
}

// In a result without projects the stored index is still 0, which would look like a valid
// position. The lookup turns that case into QV_NONE.
uint32_t get_current_mcat_index_dorlin_client_result(const dorlin_client_result *result)
{
    return current_mcat(result) == nullptr ? QV_NONE : result->current_mcat;
}

uint32_t get_current_concepts_index_dorlin_client_result(const dorlin_client_result *result)
{
    return current_concepts(result) == nullptr ? QV_NONE : result->current_concepts;
}

uint32_t get_current_kowa_index_dorlin_client_result(const dorlin_client_result *result)
{
    return current_kowa(result) == nullptr ? QV_NONE : result->current_kowa;
}

// Names and metadata lists are cleared together because they share their index. The project name
// and the matching records are left alone, so a listing can be filled again without losing
// matches.
int clear_listing_mcat_project_dorlin_client_result(dorlin_mcat_project *project)
{
    if (project == nullptr)
        return -1;
    clear_d_strings(project->category_names);
    for (d_strings *list : project->values)
        clear_d_strings(list);
    return 0;
}

// Text already unescaped into the scratch string is not touched by this; only the stored names and
// values go.
int clear_listing_concepts_project_dorlin_client_result(dorlin_concepts_project *project)
{
    if (project == nullptr)
        return -1;
    clear_d_strings(project->concept_names);
    for (d_strings *list : project->values)
        clear_d_strings(list);
    return 0;
}

// The record belongs to the caller until it is either appended to a project or released. Taking it
// from the pool or making it look the same to the caller, and null means no memory or no result.
dorlin_matching_category *acquire_matching_category_dorlin_client_result(dorlin_client_result *result)
{
    return result == nullptr ? nullptr : take(result, &result->free_categories, DORLIN_POOL_CATEGORIES, make_category);
}

dorlin_matching_concept *acquire_matching_concept_dorlin_client_result(dorlin_client_result *result)
{
    return result == nullptr ? nullptr
                             : take(result, &result->free_matching_concepts, DORLIN_POOL_MATCHING_CONCEPTS, make_concept);
}

// Used for concepts and facts alike; which one the record becomes is decided by the append
// function it is given to.
dorlin_matching_kowa *acquire_matching_kowa_dorlin_client_result(dorlin_client_result *result)
{
    return result == nullptr ? nullptr : take(result, &result->free_matching_kowa, DORLIN_POOL_MATCHING_KOWA, make_kowa);
}

// For a record that was acquired but not appended. One that sits in a project's table must not be
// released here: it would be given back again when the project is emptied. Afterwards the record
// is in the pool or freed, so the caller must drop its pointer.
int release_matching_category_dorlin_client_result(dorlin_client_result *result, dorlin_matching_category *record)
{
    if (result == nullptr || record == nullptr)
        return -1;
    give_back(result, &result->free_categories, DORLIN_POOL_CATEGORIES, record, empty_category, free_category);
    return 0;
}

int release_matching_concept_dorlin_client_result(dorlin_client_result *result, dorlin_matching_concept *record)
{
    if (result == nullptr || record == nullptr)
        return -1;
    give_back(result, &result->free_matching_concepts, DORLIN_POOL_MATCHING_CONCEPTS, record, empty_concept,
              free_concept);
    return 0;
}

// Succeeds even when the pool cannot grow, because give_back then frees the record. The caller's
// part is over in both cases.
int release_matching_kowa_dorlin_client_result(dorlin_client_result *result, dorlin_matching_kowa *record)
{
    if (result == nullptr || record == nullptr)
        return -1;
    give_back(result, &result->free_matching_kowa, DORLIN_POOL_MATCHING_KOWA, record, empty_kowa, free_kowa);
    return 0;
}

// On 0 the project holds the record and will return it to the pool when the result is cleared. On
// -1 the record is still the caller's and should be released. The whole && chain is the condition
// of the ?:.
int append_matching_category_dorlin_client_result(dorlin_mcat_project *project, dorlin_matching_category *record)
{
    return project != nullptr && record != nullptr && push_record(project->matching, project->nb_matching, record) ? 0 : -1;
}

int append_matching_concept_dorlin_client_result(dorlin_concepts_project *project, dorlin_matching_concept *record)
{
    return project != nullptr && record != nullptr && push_record(project->matching, project->nb_matching, record) ? 0 : -1;
}

// Goes to the concepts table and its count; the same record must not also be appended as a fact,
// since emptying the project would then give it back twice.
int append_kowa_concept_dorlin_client_result(dorlin_kowa_project *project, dorlin_matching_kowa *record)
{
    return project != nullptr && record != nullptr && push_record(project->concepts, project->nb_concepts, record) ? 0 : -1;
}

int append_kowa_fact_dorlin_client_result(dorlin_kowa_project *project, dorlin_matching_kowa *record)
{
    return project != nullptr && record != nullptr && push_record(project->facts, project->nb_facts, record) ? 0 : -1;
}

// Writes start and end at the same index and counts the pair only when both are in. With
// nb_matches at 2, a failure on the end leaves a start in slot 2 that no getter reads, and the
// next call overwrites it.
int add_match_position_dorlin_matching_category(dorlin_matching_category *record, uint32_t start, uint32_t end)
{
    // The tables take signed 32-bit values, and the getters cast back to unsigned. A position of
    // 3000000000 is stored as -1294967296 and read back as 3000000000.
    if (record == nullptr || set_at_dl_tab(record->starts, record->nb_matches, static_cast<int32_t>(start)) == nullptr ||
        set_at_dl_tab(record->ends, record->nb_matches, static_cast<int32_t>(end)) == nullptr)
        return -1;
    record->nb_matches++;
    return 0;
}

// Type and text go to the same index in two lists, and nb_args grows only after both succeed, so a
// failed call does not show a half-written argument to the getters.
int add_argument_dorlin_matching_kowa(dorlin_matching_kowa *record, const char *type, const char *text)
{
    if (record == nullptr || type == nullptr || text == nullptr)
        return -1;
    if (set_at_d_strings(record->arg_types, record->nb_args, type) == 0 ||
        set_at_d_strings(record->arg_strings, record->nb_args, text) == 0)
        return -1;
    record->nb_args++;
    return 0;
}

namespace {

// Writes the name and one value for each metadata field at the same index. The order of values
// must be that of the DORLIN_METADATA numbers, because the getters use those as the list position.
// The name goes in first, so a return of -1 can leave an entry partly written.
int set_entry(d_strings *names, d_strings *const lists[], uint32_t index, const char *name,
              const char *const values[DORLIN_NB_METADATA])
{
    if (name == nullptr || compact_set_at_d_strings(names, index, name) == 0)
        return -1;
    for (uint32_t k = 0; k < DORLIN_NB_METADATA; k++) {
        // Both a null array and a null element are allowed. An entry is written even then, so the
        // value lists keep the same indexes as the names, as listed_value requires.
        const char *value = values == nullptr || values[k] == nullptr ? "" : values[k];
        if (compact_set_at_d_strings(lists[k], index, value) == 0)
            return -1;
    }
    return 0;
}

}  // namespace

// The caller chooses the index, unlike the append functions, so writing to an index already filled
// replaces that entry.
int set_category_entry_dorlin_mcat_project(dorlin_mcat_project *project, uint32_t index, const char *name,
                                           const char *const values[DORLIN_NB_METADATA])
{
    return project == nullptr ? -1 : set_entry(project->category_names, project->values, index, name, values);
}

int set_concept_entry_dorlin_concepts_project(dorlin_concepts_project *project, uint32_t index, const char *name,
                                              const char *const values[DORLIN_NB_METADATA])
{
    return project == nullptr ? -1 : set_entry(project->concept_names, project->values, index, name, values);
}

// Together with the made count this tells how many records are out: 10 made and 4 free means 6 are
// in projects or held by callers.
uint32_t get_number_of_free_records_dorlin_client_result(const dorlin_client_result *result, uint32_t pool)
{
    if (result == nullptr)
        return QV_NONE;
    // The lists are separate members, so the pool number has to be mapped by hand. A new pool
    // needs a case here, a place in made and a place in each loop over the lists.
    switch (pool) {
    case DORLIN_POOL_MCAT: return result->free_mcat.count;
    case DORLIN_POOL_CONCEPTS: return result->free_concepts.count;
    case DORLIN_POOL_KOWA: return result->free_kowa.count;
    case DORLIN_POOL_CATEGORIES: return result->free_categories.count;
    case DORLIN_POOL_MATCHING_CONCEPTS: return result->free_matching_concepts.count;
    case DORLIN_POOL_MATCHING_KOWA: return result->free_matching_kowa.count;
    default: return QV_NONE;
    }
}

uint32_t get_number_of_made_records_dorlin_client_result(const dorlin_client_result *result, uint32_t pool)
{
    // The test takes DORLIN_POOL_MATCHING_KOWA as the highest pool number. A pool numbered after
    // it would be reported as QV_NONE until this limit is moved.
    return result == nullptr || pool > DORLIN_POOL_MATCHING_KOWA ? QV_NONE : result->made[pool];
}

// ---- current projects ----

int set_current_mcat_project_dorlin_client_result(dorlin_client_result *result, const char *name)
{
    // A null name is refused before the search, which hands the name to strcmp. The return is 0
    // when the project was found and -1 otherwise.
    if (result == nullptr || name == nullptr)
        return -1;
    return set_current<dorlin_mcat_project>(&result->mcat, &result->current_mcat, name);
}

int set_current_concepts_project_dorlin_client_result(dorlin_client_result *result, const char *name)
{
    if (result == nullptr || name == nullptr)
        return -1;
    return set_current<dorlin_concepts_project>(&result->concepts, &result->current_concepts, name);
}

int set_current_kowa_project_dorlin_client_result(dorlin_client_result *result, const char *name)
{
    if (result == nullptr || name == nullptr)
        return -1;
    return set_current<dorlin_kowa_project>(&result->kowa, &result->current_kowa, name);
}

const char *get_document_text_dorlin_client_result(const dorlin_client_result *result)
{
    // Returns the stored text itself. Clearing the result or setting another document makes the
    // pointer unusable.
    return result == nullptr ? nullptr : text_of(result->document);
}

// ---- categoriser projects ----

uint32_t get_number_of_mcat_projects_dorlin_client_result(const dorlin_client_result *result)
{
    // QV_NONE means there is no result at all, while 0 means a result without projects. Loops must
    // test for QV_NONE first, or they would take it for a count.
    return result == nullptr ? QV_NONE : result->mcat.count;
}

const char *get_mcat_project_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return result == nullptr ? nullptr : project_name_at<dorlin_mcat_project>(&result->mcat, i);
}

const char *get_current_mcat_project_dorlin_client_result(const dorlin_client_result *result)
{
    const dorlin_mcat_project *project = current_mcat(result);
    return project == nullptr ? nullptr : text_of(project->name);
}

// Counts the categories listed for the project, not those that matched; the matches have their own
// count.
uint32_t get_number_of_categories_dorlin_client_result(const dorlin_client_result *result)
{
    const dorlin_mcat_project *project = current_mcat(result);
    return project == nullptr ? QV_NONE : get_nb_strings_d_strings(project->category_names);
}

const char *get_category_name_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    const dorlin_mcat_project *project = current_mcat(result);
    // The index is checked here, as listed_value does for the metadata, so one past the last name
    // gives null.
    if (project == nullptr || i >= get_nb_strings_d_strings(project->category_names))
        return nullptr;
    return get_at_d_strings(nullptr, project->category_names, i);
}

// This getter and the ones after it for categories differ only in the field number. They share the
// same limits: null without a current project or with i beyond the listed names.
const char *get_category_metadata_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return category_value(result, DORLIN_METADATA, i);
}

const char *get_category_metadata_uniqueid_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return category_value(result, DORLIN_METADATA_UNIQUEID, i);
}

const char *get_category_metadata_comments_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return category_value(result, DORLIN_METADATA_COMMENTS, i);
}

const char *get_category_metadata_links_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return category_value(result, DORLIN_METADATA_LINKS, i);
}

const char *get_category_metadata_author_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return category_value(result, DORLIN_METADATA_AUTHOR, i);
}

const char *get_category_metadata_cdate_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return category_value(result, DORLIN_METADATA_CDATE, i);
}

const char *get_category_metadata_mdate_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return category_value(result, DORLIN_METADATA_MDATE, i);
}

const char *get_category_metadata_rulestatus_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return category_value(result, DORLIN_METADATA_RULESTATUS, i);
}

// ---- matching categories ----

uint32_t get_number_of_matching_categories_dorlin_client_result(const dorlin_client_result *result)
{
    const dorlin_mcat_project *project = current_mcat(result);
    // This is the upper limit for i in the matching-category getters, and it changes with the
    // current project.
    return project == nullptr ? QV_NONE : project->nb_matching;
}

const char *get_matching_category_name_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return field_text<&dorlin_matching_category::name>(matching_category(result, i));
}

const char *get_matching_category_metadata_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return matching_category_value(result, DORLIN_METADATA, i);
}

const char *get_matching_category_metadata_uniqueid_dorlin_client_result(const dorlin_client_result *result,
                                                                         uint32_t i)
{
    return matching_category_value(result, DORLIN_METADATA_UNIQUEID, i);
}

const char *get_matching_category_metadata_comments_dorlin_client_result(const dorlin_client_result *result,
                                                                         uint32_t i)
{
    return matching_category_value(result, DORLIN_METADATA_COMMENTS, i);
}

const char *get_matching_category_metadata_links_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return matching_category_value(result, DORLIN_METADATA_LINKS, i);
}

const char *get_matching_category_metadata_author_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return matching_category_value(result, DORLIN_METADATA_AUTHOR, i);
}

const char *get_matching_category_metadata_cdate_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return matching_category_value(result, DORLIN_METADATA_CDATE, i);
}

const char *get_matching_category_metadata_mdate_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return matching_category_value(result, DORLIN_METADATA_MDATE, i);
}

const char *get_matching_category_metadata_rulestatus_dorlin_client_result(const dorlin_client_result *result,
                                                                           uint32_t i)
{
    return matching_category_value(result, DORLIN_METADATA_RULESTATUS, i);
}

float get_matching_category_relevance_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    const dorlin_matching_category *record = matching_category(result, i);
    // A missing record gives 0.0, which a real match can also have, so the caller must check i
    // against the number of matches to tell them apart.
    return record == nullptr ? 0.0f : record->relevancy;
}

uint32_t get_number_of_matches_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    const dorlin_matching_category *record = matching_category(result, i);
    // The limit for j in the position getters and the phrase getter.
    return record == nullptr ? QV_NONE : record->nb_matches;
}

uint32_t get_match_start_position_dorlin_client_result(const dorlin_client_result *result, uint32_t i, uint32_t j)
{
    const dorlin_matching_category *record = matching_category(result, i);
    // Slots past nb_matches can hold a start from a failed add, so j is held to the count and not
    // to the size of the table.
    if (record == nullptr || j >= record->nb_matches)
        return QV_NONE;
    return static_cast<uint32_t>(get_at_dl_tab(record->starts, j));
}

uint32_t get_match_end_position_dorlin_client_result(const dorlin_client_result *result, uint32_t i, uint32_t j)
{
    const dorlin_matching_category *record = matching_category(result, i);
    if (record == nullptr || j >= record->nb_matches)
        return QV_NONE;
    return static_cast<uint32_t>(get_at_dl_tab(record->ends, j));
}

// Cuts the matched text out of the document. Positions count from 0 and end is included: in "The
// quick fox", start 4 and end 8 give "quick". There is one phrase string for the whole result, so
// the next call replaces the text returned by this one.
const char *get_category_match_phrase_dorlin_client_result(dorlin_client_result *result, uint32_t i, uint32_t j)
{
    uint32_t start = get_match_start_position_dorlin_client_result(result, i, j);
    uint32_t end = get_match_end_position_dorlin_client_result(result, i, j);
    // The exchange checked the pair against the document; a pair filled by hand is checked
    // again so a phrase never reads past the text.
    if (start == QV_NONE || end == QV_NONE || start > end || end >= last_c_d_string(result->document))
        return nullptr;
    // The checks above ensure start is not past end, so the unsigned length cannot wrap. The + 1
    // counts the character at end itself: 8 - 4 + 1 is 5, and equal positions give one character.
    if (memcpy_d_string(result->phrase, get_buff_d_string(result->document) + start, end - start + 1) == 0)
        return nullptr;
    return text_of(result->phrase);
}

// ---- concept projects ----

uint32_t get_number_of_concepts_projects_dorlin_client_result(const dorlin_client_result *result)
{
    return result == nullptr ? QV_NONE : result->concepts.count;
}

const char *get_concepts_project_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return result == nullptr ? nullptr : project_name_at<dorlin_concepts_project>(&result->concepts, i);
}

const char *get_current_concepts_project_dorlin_client_result(const dorlin_client_result *result)
{
    const dorlin_concepts_project *project = current_concepts(result);
    return project == nullptr ? nullptr : text_of(project->name);
}

uint32_t get_number_of_concepts_dorlin_client_result(const dorlin_client_result *result)
{
    // Counts the concepts listed for the project. Matches are counted separately and may name the
    // same concept more than once.
    const dorlin_concepts_project *project = current_concepts(result);
    return project == nullptr ? QV_NONE : get_nb_strings_d_strings(project->concept_names);
}

const char *get_concepts_name_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    const dorlin_concepts_project *project = current_concepts(result);
    if (project == nullptr || i >= get_nb_strings_d_strings(project->concept_names))
        return nullptr;
    // Names come back as stored, while the metadata getters below unescape. A name therefore stays
    // valid while metadata is read, until the listing changes.
    return get_at_d_strings(nullptr, project->concept_names, i);
}

// The concept metadata getters share the scratch string of the current project. Reading the author
// and then the links leaves only the links, so the first text must be copied before the second
// call.
const char *get_concepts_metadata_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return concepts_value(result, DORLIN_METADATA, i);
}

const char *get_concepts_metadata_uniqueid_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return concepts_value(result, DORLIN_METADATA_UNIQUEID, i);
}

const char *get_concepts_metadata_comments_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return concepts_value(result, DORLIN_METADATA_COMMENTS, i);
}

const char *get_concepts_metadata_links_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return concepts_value(result, DORLIN_METADATA_LINKS, i);
}

const char *get_concepts_metadata_author_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return concepts_value(result, DORLIN_METADATA_AUTHOR, i);
}

const char *get_concepts_metadata_cdate_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return concepts_value(result, DORLIN_METADATA_CDATE, i);
}

const char *get_concepts_metadata_mdate_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return concepts_value(result, DORLIN_METADATA_MDATE, i);
}

const char *get_concepts_metadata_rulestatus_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return concepts_value(result, DORLIN_METADATA_RULESTATUS, i);
}

// ---- matching concepts ----

uint32_t get_number_of_matching_concepts_dorlin_client_result(const dorlin_client_result *result)
{
    const dorlin_concepts_project *project = current_concepts(result);
    // Limits i for the matching-concept getters, whose records are kept in the order they were
    // appended.
    return project == nullptr ? QV_NONE : project->nb_matching;
}

const char *get_concept_type_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    // Type, phrase and info are returned without unescaping and do not use the scratch string, so
    // the three can be held at the same time.
    return field_text<&dorlin_matching_concept::type>(matching_concept(result, i));
}

const char *get_matching_concept_phrase_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return field_text<&dorlin_matching_concept::phrase>(matching_concept(result, i));
}

const char *get_matching_concept_info_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return field_text<&dorlin_matching_concept::info>(matching_concept(result, i));
}

uint32_t get_concept_start_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    const dorlin_matching_concept *record = matching_concept(result, i);
    // Read directly from the record. Unlike the phrase of a category match, nothing here compares
    // the position with the document.
    return record == nullptr ? QV_NONE : record->start;
}

uint32_t get_concept_end_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    const dorlin_matching_concept *record = matching_concept(result, i);
    return record == nullptr ? QV_NONE : record->end;
}

float get_concept_relevancy_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    const dorlin_matching_concept *record = matching_concept(result, i);
    // As with categories, 0.0 stands both for a missing record and for a real value of zero.
    return record == nullptr ? 0.0f : record->relevancy;
}

// These getters write to the same scratch string as the listed-concept metadata getters, so a call
// from either group replaces text returned by the other.
const char *get_matching_concept_metadata_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return matching_concept_value(result, DORLIN_METADATA, i);
}

const char *get_matching_concept_metadata_uniqueid_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return matching_concept_value(result, DORLIN_METADATA_UNIQUEID, i);
}

const char *get_matching_concept_metadata_comments_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return matching_concept_value(result, DORLIN_METADATA_COMMENTS, i);
}

const char *get_matching_concept_metadata_links_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return matching_concept_value(result, DORLIN_METADATA_LINKS, i);
}

const char *get_matching_concept_metadata_author_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return matching_concept_value(result, DORLIN_METADATA_AUTHOR, i);
}

const char *get_matching_concept_metadata_cdate_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return matching_concept_value(result, DORLIN_METADATA_CDATE, i);
}

const char *get_matching_concept_metadata_mdate_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return matching_concept_value(result, DORLIN_METADATA_MDATE, i);
}

const char *get_matching_concept_metadata_rulestatus_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return matching_concept_value(result, DORLIN_METADATA_RULESTATUS, i);
}

// ---- rule-language projects ----

uint32_t get_number_of_kowa_projects_dorlin_client_result(const dorlin_client_result *result)
{
    // The rule-language projects are a list of their own, with indexes unrelated to those of the
    // categoriser and concept projects.
    return result == nullptr ? QV_NONE : result->kowa.count;
}

const char *get_kowa_project_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return result == nullptr ? nullptr : project_name_at<dorlin_kowa_project>(&result->kowa, i);
}

const char *get_current_kowa_project_dorlin_client_result(const dorlin_client_result *result)
{
    const dorlin_kowa_project *project = current_kowa(result);
    return project == nullptr ? nullptr : text_of(project->name);
}

// ---- rule-language concepts ----

uint32_t get_nb_kowa_concepts_dorlin_client_result(const dorlin_client_result *result)
{
    const dorlin_kowa_project *project = current_kowa(result);
    // Covers the concepts only; facts are counted by nb_facts and read through their own getters.
    return project == nullptr ? QV_NONE : project->nb_concepts;
}

const char *get_kowa_concept_type_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    // Type and type path are returned as stored, so neither disturbs text that sits in the scratch
    // string.
    return field_text<&dorlin_matching_kowa::type>(kowa_concept(result, i));
}

const char *get_kowa_concept_type_path_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return field_text<&dorlin_matching_kowa::type_path>(kowa_concept(result, i));
}

// The match, info and canonical strings pass through one scratch string per project. Asking for
// the match and then the info of the same concept overwrites the match, so copy it in between.
const char *get_kowa_concept_match_string_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return kowa_unescaped<&dorlin_matching_kowa::match>(result, kowa_concept(result, i));
}

const char *get_kowa_concept_info_string_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return kowa_unescaped<&dorlin_matching_kowa::info>(result, kowa_concept(result, i));
}

const char *get_kowa_concept_canonical_string_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return kowa_unescaped<&dorlin_matching_kowa::canonical_label>(result, kowa_concept(result, i));
}

namespace {

// A position of a rule-language record, QV_NONE when there is no record.
template <uint32_t dorlin_matching_kowa::*field>
uint32_t kowa_position(const dorlin_matching_kowa *record)
{
    // Used for any unsigned number of the record, including the argument count of a fact, not only
    // for positions.
    return record == nullptr ? QV_NONE : record->*field;
}

}  // namespace

uint32_t get_kowa_concept_char_start_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return kowa_position<&dorlin_matching_kowa::char_start>(kowa_concept(result, i));
}

uint32_t get_kowa_concept_char_end_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return kowa_position<&dorlin_matching_kowa::char_end>(kowa_concept(result, i));
}

uint32_t get_kowa_concept_word_start_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return kowa_position<&dorlin_matching_kowa::word_start>(kowa_concept(result, i));
}

uint32_t get_kowa_concept_word_end_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return kowa_position<&dorlin_matching_kowa::word_end>(kowa_concept(result, i));
}

// A separate pair of fields from char_start and char_end. It is 0 in an emptied record, so 0 does
// not by itself prove that a canonical position was set.
uint32_t get_kowa_concept_canonical_char_start_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return kowa_position<&dorlin_matching_kowa::canonical_char_start>(kowa_concept(result, i));
}

uint32_t get_kowa_concept_canonical_char_end_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return kowa_position<&dorlin_matching_kowa::canonical_char_end>(kowa_concept(result, i));
}

// ---- rule-language facts ----

uint32_t get_nb_kowa_facts_dorlin_client_result(const dorlin_client_result *result)
{
    const dorlin_kowa_project *project = current_kowa(result);
    // The limit for i in the fact getters below. A project can have facts without concepts, or the
    // reverse.
    return project == nullptr ? QV_NONE : project->nb_facts;
}

const char *get_kowa_fact_type_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return field_text<&dorlin_matching_kowa::type>(kowa_fact(result, i));
}

const char *get_kowa_fact_type_path_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return field_text<&dorlin_matching_kowa::type_path>(kowa_fact(result, i));
}

const char *get_kowa_fact_match_string_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    // Shares its scratch string with the concept getters, not only with the other fact getters,
    // because it belongs to the project and not to the record.
    return kowa_unescaped<&dorlin_matching_kowa::match>(result, kowa_fact(result, i));
}

const char *get_kowa_fact_context_dorlin_client_result(dorlin_client_result *result, uint32_t i)
{
    return kowa_unescaped<&dorlin_matching_kowa::context>(result, kowa_fact(result, i));
}

uint32_t get_kowa_fact_char_start_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return kowa_position<&dorlin_matching_kowa::char_start>(kowa_fact(result, i));
}

uint32_t get_kowa_fact_char_end_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return kowa_position<&dorlin_matching_kowa::char_end>(kowa_fact(result, i));
}

uint32_t get_kowa_fact_word_start_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return kowa_position<&dorlin_matching_kowa::word_start>(kowa_fact(result, i));
}

uint32_t get_kowa_fact_word_end_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    return kowa_position<&dorlin_matching_kowa::word_end>(kowa_fact(result, i));
}

uint32_t get_kowa_fact_nb_args_dorlin_client_result(const dorlin_client_result *result, uint32_t i)
{
    // nb_args is the limit for j in the two argument getters. QV_NONE means there is no such fact,
    // while 0 means a fact without arguments.
    return kowa_position<&dorlin_matching_kowa::nb_args>(kowa_fact(result, i));
}

const char *get_kowa_fact_arg_type_dorlin_client_result(dorlin_client_result *result, uint32_t i, uint32_t j)
{
    const dorlin_matching_kowa *record = kowa_fact(result, i);
    // The fact is looked up first because the limit for j is its own argument count, which can
    // differ from one fact to the next.
    if (record == nullptr || j >= record->nb_args)
        return nullptr;
    return unescape_into(current_kowa(result)->unescaped, get_at_d_strings(nullptr, record->arg_types, j));
}

// Entry j here goes with entry j of the argument types. Both getters write to the same scratch
// string, so to use type and text together the first has to be copied before the second is read.
const char *get_kowa_fact_arg_str_dorlin_client_result(dorlin_client_result *result, uint32_t i, uint32_t j)
{
    const dorlin_matching_kowa *record = kowa_fact(result, i);
    if (record == nullptr || j >= record->nb_args)
        return nullptr;
    return unescape_into(current_kowa(result)->unescaped, get_at_d_strings(nullptr, record->arg_strings, j));
}
