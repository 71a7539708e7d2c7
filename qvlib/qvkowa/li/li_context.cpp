// li_context: match options, their setters and the active-concept tables.
#include "qvkowa/li/li_context.h"

#include <cstring>
#include <string>
#include <string_view>

#include "qvkowa/li/li.h"
#include "qvkowa/ti/ti.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/concepts/concepts_context.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"

namespace {

// Passed to the raise macro as the place of an error; in this code only
// set_compute_coref_chains_li_context raises one.
constexpr const char *kModule = "VXQV.qvkowa.li.li_context";
// Sizes handed to the table constructors: the first for both active tables, the second for both
// root tables, the third for the ignore-fields table.
constexpr uint32_t kActiveBuckets = 11;
constexpr uint32_t kRootBuckets = 10;
constexpr uint32_t kIgnoreBuckets = 11;

// Puts tokenizer in the slot with a use of its own, so the caller still holds, and must release,
// the use it came with. A null tokenizer leaves the slot as it was; this is not a way to drop an
// override.
void install(sentence_tkzo **slot, sentence_tkzo *tokenizer)
{
    if (tokenizer == nullptr)
        return;
    add_count_sentence_tkzo(tokenizer);   // first, in case it is the one held already
    rm_sentence_tkzo(*slot, 0);
    *slot = tokenizer;
}

// Looks the name up without entering it, which keeps the rule set's alphabet unchanged. A missing
// alphabet, a null name and an unknown name all come back as QV_NONE, so callers need one test
// only.
uint32_t known_id(const li *set, const char *name)
{
    if (set->alphabet == nullptr || name == nullptr)
        return QV_NONE;
    return inString_alph_o(set->alphabet, name, nullptr);
}

// Shared by concepts and facts; table is the address of the record's field because the table is
// made on first use. Gives 1 when the name is known, also when it was active before, and 0 when it
// is unknown or memory is short.
int set_active(hash_long **table, li *set, const char *name)
{
    // The table is made before the name is looked up, so even an unknown name turns filtering on:
    // is_active accepts every id while the table is null, but only the listed ones once it exists.
    if (*table == nullptr && (*table = init_hash_long(kActiveBuckets)) == nullptr)
        return 0;
    const uint32_t id = known_id(set, name);
    if (id == QV_NONE)
        return 0;
    // The lookup first keeps a repeated name from being entered twice. The stored 1 only marks
    // presence; QV_NONE is the answer for an absent key.
    if (get_info_hash_long(static_cast<int32_t>(id), *table) == QV_NONE)
        add_elt_hash_long(*table, static_cast<int32_t>(id), 1);
    return 1;
}

// Activates each piece of the list through set_active and ignores its result, so an unknown piece
// is skipped and the rest still count. Pieces are not trimmed: "a, b" cut at "," looks up "a" and
// " b".
void add_active_list(hash_long **table, li *set, const char *list, const char *separator)
{
    // Comes before the null test on list, so a null list still leaves a table behind, and with it
    // an active filter.
    if (*table == nullptr && (*table = init_hash_long(kActiveBuckets)) == nullptr)
        return;
    if (list == nullptr)
        return;
    // An empty separator must not reach the loop: find would match it at 0 and remove_prefix would
    // take nothing off, so the loop would never end. It is replaced by a comma, as a null one is.
    const std::string_view cut = separator == nullptr || *separator == '\0' ? "," : separator;
    std::string_view rest = list;
    std::string item;
    // With "x;;y" and ";" the passes give "x", an empty piece and "y". On the last pass find
    // returns npos, substr then takes all that is left, and the loop stops after handling it.
    for (;;) {
        const size_t at = rest.find(cut);
        // Copied into a string because a view into the list has no terminating null, which the
        // name lookup needs.
        item.assign(rest.substr(0, at));
        set_active(table, set, item.c_str());
        if (at == std::string_view::npos)
            break;
        rest.remove_prefix(at + cut.size());
    }
}

// Gives 1 whether or not something was removed. Taking out the last name leaves an empty table,
// not a null one, so is_active then rejects every id.
int remove_active(hash_long *table, li *set, const char *name)
{
    if (table == nullptr || set == nullptr)
        return 1;
    const uint32_t id = known_id(set, name);
    if (id != QV_NONE)
        rm_key_hash_long(table, static_cast<int32_t>(id));
    return 1;
}

int is_active(const hash_long *table, uint32_t id)
{
    // The conditional binds last: the result is 1 when the table is null or the id is found, else
    // 0. A null table means no filter.
    return table == nullptr || get_info_hash_long(static_cast<int32_t>(id), table) != QV_NONE ? 1 : 0;
}

bool zero_or_one(int32_t value) { return value == 0 || value == 1; }

}  // namespace

// The allocation is zeroed, so tables, tokenizers and flags start out null or 0 and only the chunk
// size has to be set. Null is returned when memory is short.
li_context *init_li_context()
{
    auto *options = static_cast<li_context *>(qv_alloc0(sizeof(li_context)));
    if (options != nullptr)
        options->chunk_size = LI_CONTEXT_CHUNK_SIZE;
    return options;
}

// Gives back one use of the record. A caller with another owner tag changes nothing, not even the
// count.
void rm_li_context(li_context *options, uint32_t owner)
{
    if (options == nullptr || options->owner != owner)
        return;
    // Only a count above 1 means someone else still uses the record. A new record has count 0, so
    // 0 and 1 both go on to free it.
    if (options->count > 1) {
        options->count--;
        return;
    }
    // The tables are released under the record's owner tag, which equals the argument here; the
    // tokenizers are shared by use count, so the record only gives up its own use of each.
    rm_concepts_context(options->concepts_options, static_cast<int32_t>(owner));
    rm_hash_long(options->concept_roots, static_cast<int32_t>(owner));
    rm_hash_string(options->concept_root_names, static_cast<int32_t>(owner));
    rm_hash_string(options->ignore_fields, static_cast<int32_t>(owner));
    rm_hash_long(options->active_concepts, static_cast<int32_t>(owner));
    rm_hash_long(options->active_facts, static_cast<int32_t>(owner));
    rm_sentence_tkzo(options->sentence_tokenizer, 0);
    rm_sentence_tkzo(options->paragraph_tokenizer, 0);
    qv_free(options);
}

// Resets only the chunk size and the active tables; match types, roots, ignored fields and
// tokenizers stay. The chunk size becomes 32768, not the 8192 of a new record.
int clear_li_context(li_context *options)
{
    if (options == nullptr)
        return 0;
    options->chunk_size = LI_CONTEXT_CLEARED_CHUNK_SIZE;
    clear_active_concepts_and_facts_li_context(options);
    return 1;
}

// Copies options into an existing record. Owner, count, active tables, tokenizer overrides,
// coreference, tagger, dravik and filter settings are not touched and keep the destination's
// values.
int restore_li_context(li_context *destination, const li_context *source)
{
    if (destination == nullptr || source == nullptr)
        return 0;
    // If this allocation fails, the concept options are left out, the other fields are still
    // copied and the result is still 1.
    if (destination->concepts_options == nullptr)
        destination->concepts_options = init_concepts_context();
    if (destination->concepts_options != nullptr)
        restore_concepts_context(destination->concepts_options, source->concepts_options);
    destination->word_concordance = source->word_concordance;
    destination->char_concordance = source->char_concordance;
    destination->match_type = source->match_type;
    destination->longest_match_type = source->longest_match_type;
    destination->sort_result_type = source->sort_result_type;
    destination->remove_duplicate_predicates = source->remove_duplicate_predicates;
    destination->chunk_size = source->chunk_size;
    // Each table is copied before the old one is released, so a failed copy leaves the destination
    // with its previous table. A source without a table does not clear the destination's.
    if (source->concept_roots != nullptr) {
        hash_long *copy = copy_hash_long(source->concept_roots);
        if (copy != nullptr) {
            rm_hash_long(destination->concept_roots, static_cast<int32_t>(destination->owner));
            destination->concept_roots = copy;
        }
    }
    if (source->concept_root_names != nullptr) {
        hash_string *copy = copy_hash_string(source->concept_root_names);
        if (copy != nullptr) {
            rm_hash_string(destination->concept_root_names, static_cast<int32_t>(destination->owner));
            destination->concept_root_names = copy;
        }
    }
    destination->match_root = source->match_root;
    destination->output_canonical_label = source->output_canonical_label;
    destination->input_type = source->input_type;
    if (source->ignore_fields != nullptr) {
        hash_string *copy = copy_hash_string(source->ignore_fields);
        if (copy != nullptr) {
            rm_hash_string(destination->ignore_fields, static_cast<int32_t>(destination->owner));
            destination->ignore_fields = copy;
        }
    }
    destination->compute_original_terms = source->compute_original_terms;
    return 1;
}

// Plain setters: a null record is passed over.
#define LI_CONTEXT_PLAIN_SETTER(name, field)                                                                        \
    void set_##name##_li_context(li_context *options, int32_t value)                                                \
    {                                                                                                               \
        if (options != nullptr)                                                                                     \
            options->field = value;                                                                                 \
    }
// A null record reads as 0, which a caller cannot tell from a stored 0.
#define LI_CONTEXT_GETTER(name, field)                                                                              \
    int32_t get_##name##_li_context(const li_context *options) { return options == nullptr ? 0 : options->field; }

// Nothing is range-checked by these setters, so a negative chunk size is stored as given. Fields
// listed with a getter only have a setter written out below, because it checks or normalises the
// value.
LI_CONTEXT_PLAIN_SETTER(match_type, match_type)
LI_CONTEXT_PLAIN_SETTER(longest_match_type, longest_match_type)
LI_CONTEXT_PLAIN_SETTER(sort_result_type, sort_result_type)
LI_CONTEXT_GETTER(sort_result_type, sort_result_type)
LI_CONTEXT_PLAIN_SETTER(remove_duplicate_predicates, remove_duplicate_predicates)
LI_CONTEXT_PLAIN_SETTER(word_concordance, word_concordance)
LI_CONTEXT_PLAIN_SETTER(char_concordance, char_concordance)
LI_CONTEXT_PLAIN_SETTER(chunk_size, chunk_size)
LI_CONTEXT_GETTER(chunk_size, chunk_size)
LI_CONTEXT_PLAIN_SETTER(match_root, match_root)
LI_CONTEXT_GETTER(match_root, match_root)
LI_CONTEXT_PLAIN_SETTER(match_filter_type, match_filter_type)
LI_CONTEXT_GETTER(match_filter_type, match_filter_type)
LI_CONTEXT_PLAIN_SETTER(input_type, input_type)
LI_CONTEXT_GETTER(input_type, input_type)
LI_CONTEXT_GETTER(output_canonical_label, output_canonical_label)
LI_CONTEXT_GETTER(compute_coref_chains, compute_coref_chains)
LI_CONTEXT_GETTER(output_tagger_result, output_tagger_result)
LI_CONTEXT_GETTER(compute_original_terms, compute_original_terms)
LI_CONTEXT_GETTER(match_dravik, match_dravik)

void set_output_canonical_label_li_context(li_context *options, int32_t value)
{
    // Any nonzero value becomes 1: both 7 and -1 are stored as 1.
    if (options != nullptr)
        options->output_canonical_label = value != 0 ? 1 : 0;
}

void set_compute_coref_chains_li_context(li_context *options, int32_t value)
{
    if (options == nullptr)
        return;
    // The only checked setter that reports a bad value; the three below drop it silently. Either
    // way the field keeps what it held.
    if (!zero_or_one(value)) {
        QV_RAISE_AT(kModule, __LINE__, "set_compute_coref_chains", "invalid value %d, possible values are 0(no) or 1(yes)",
                    value);
        return;
    }
    options->compute_coref_chains = value;
}

void set_output_tagger_result_li_context(li_context *options, int32_t value)
{
    // A value such as 2 leaves the earlier setting in place; it is neither clamped nor reset to 0.
    if (options != nullptr && zero_or_one(value))
        options->output_tagger_result = value;
}

void set_compute_original_terms_li_context(li_context *options, int32_t value)
{
    if (options != nullptr && zero_or_one(value))
        options->compute_original_terms = value;
}

void set_match_dravik_li_context(li_context *options, int32_t value)
{
    if (options != nullptr && zero_or_one(value))
        options->match_dravik = value;
}

void set_sent_tkzo_li_context(li_context *options, sentence_tkzo *tokenizer)
{
    if (options != nullptr)
        install(&options->sentence_tokenizer, tokenizer);
}

void set_para_tkzo_li_context(li_context *options, sentence_tkzo *tokenizer)
{
    if (options != nullptr)
        install(&options->paragraph_tokenizer, tokenizer);
}

void set_sent_tkzo_by_fname_li_context(li_context *options, const char *path)
{
    if (options == nullptr || path == nullptr)
        return;
    // Loading comes before the slot is touched, so a file that cannot be loaded leaves the present
    // sentence tokenizer in use.
    sentence_tkzo *tokenizer = load_sentence_tkzo(path);
    if (tokenizer == nullptr)
        return;
    install(&options->sentence_tokenizer, tokenizer);
    rm_sentence_tkzo(tokenizer, 0);   // the record's use is the only one
}

void set_para_tkzo_by_fname_li_context(li_context *options, const char *path)
{
    if (options == nullptr || path == nullptr)
        return;
    // Same order as for sentences: load, install, then give back the loader's use, which the
    // slot's own use replaces.
    sentence_tkzo *tokenizer = load_sentence_tkzo(path);
    if (tokenizer == nullptr)
        return;
    install(&options->paragraph_tokenizer, tokenizer);
    rm_sentence_tkzo(tokenizer, 0);
}

sentence_tkzo *set_para_tkzo_by_config_str_li_context(li_context *options, const char *config)
{
    if (options == nullptr)
        return nullptr;
    // Unlike the setters by file name, this drops the old tokenizer before building. A null config
    // or a failed build therefore leaves the slot null, and the record no longer overrides the
    // rule set's paragraph tokenizer.
    rm_sentence_tkzo(options->paragraph_tokenizer, 0);
    options->paragraph_tokenizer = config == nullptr ? nullptr : build_from_config_str_sentence_tkzo(config, ",");
    if (options->paragraph_tokenizer != nullptr)
        add_count_sentence_tkzo(options->paragraph_tokenizer);
    return options->paragraph_tokenizer;
}

sentence_tkzo *get_sent_tkzo_li_context(const li_context *options)
{
    // The pointer is handed out without adding a use; a caller that keeps it beyond the record's
    // hold must add its own.
    return options == nullptr ? nullptr : options->sentence_tokenizer;
}

sentence_tkzo *get_para_tkzo_li_context(const li_context *options)
{
    return options == nullptr ? nullptr : options->paragraph_tokenizer;
}

int set_concept_active_concepts_li_context(li_context *options, li *set, const char *name)
{
    return options == nullptr || set == nullptr ? 0 : set_active(&options->active_concepts, set, name);
}

int set_fact_active_facts_li_context(li_context *options, li *set, const char *name)
{
    return options == nullptr || set == nullptr ? 0 : set_active(&options->active_facts, set, name);
}

int add_concepts_active_concepts_li_context(li_context *options, li *set, const char *list, const char *separator)
{
    // The result is 0 in every case, so it does not tell whether any name was known.
    if (options != nullptr && set != nullptr)
        add_active_list(&options->active_concepts, set, list, separator);
    return 0;
}

int add_facts_active_facts_li_context(li_context *options, li *set, const char *list, const char *separator)
{
    if (options != nullptr && set != nullptr)
        add_active_list(&options->active_facts, set, list, separator);
    return 0;
}

int rm_concept_active_concepts_li_context(li_context *options, li *set, const char *name)
{
    return options == nullptr ? 1 : remove_active(options->active_concepts, set, name);
}

int rm_fact_active_facts_li_context(li_context *options, li *set, const char *name)
{
    return options == nullptr ? 1 : remove_active(options->active_facts, set, name);
}

int is_active_concept_li_context(const li_context *options, uint32_t id)
{
    // Without a record nothing is filtered, so every id counts as active.
    return options == nullptr ? 1 : is_active(options->active_concepts, id);
}

int is_active_fact_li_context(const li_context *options, uint32_t id)
{
    return options == nullptr ? 1 : is_active(options->active_facts, id);
}

void clear_active_concepts_li_context(li_context *options)
{
    // The table is emptied but not freed. Since is_active tells a null table from an empty one,
    // every concept is inactive afterwards until names are added again.
    if (options != nullptr && options->active_concepts != nullptr)
        clear_hash_long(options->active_concepts);
}

void clear_active_facts_li_context(li_context *options)
{
    if (options != nullptr && options->active_facts != nullptr)
        clear_hash_long(options->active_facts);
}

void clear_active_concepts_and_facts_li_context(li_context *options)
{
    // Both calls accept a null record, so no test is needed here.
    clear_active_concepts_li_context(options);
    clear_active_facts_li_context(options);
}

// Records a root in two forms: by id for labels in the set's alphabet, and by text for labels that
// only a match will create. is_concept_root_li_context tries them in that order.
int add_concept_root_context(li *set, li_context *options, const char *name)
{
    if (name == nullptr || set == nullptr || options == nullptr)
        return 0;
    // Roots are refused when the set has neither of the two taggers.
    if (get_htagger_from_li(set) == nullptr && get_uhtagger_li(set) == nullptr)
        return 0;
    // Needed even when the name turns out to have no id: is_concept_root_li_context returns 0 at
    // once if this table is null and would never reach the names.
    if (options->concept_roots == nullptr && (options->concept_roots = init_hash_long(kRootBuckets)) == nullptr)
        return 0;
    if (set->alphabet == nullptr)
        return 0;
    if (options->concept_root_names == nullptr &&
        (options->concept_root_names = init_hash_string(kRootBuckets, 0)) == nullptr)
        return 0;
    // Entering the name into the set's alphabet would write an object every matching thread
    // reads; a name it lacks can only be a label made at match time, found by its text.
    if (get_info_hash_string(name, options->concept_root_names) == QV_NONE)
        add_elt_hash_string(options->concept_root_names, name, 1);
    // An unknown name is no failure. Its text is already kept above, so the result is still 1.
    const uint32_t id = known_id(set, name);
    if (id != QV_NONE && get_info_hash_long(static_cast<int32_t>(id), options->concept_roots) == QV_NONE)
        add_elt_hash_long(options->concept_roots, static_cast<int32_t>(id), 1);
    return 1;
}

// The cheap id lookup comes first; the text is fetched only for labels that could not have had an
// id when the root was added.
int is_concept_root_li_context(const li_context *options, const ti *lattice, uint32_t label)
{
    if (options == nullptr || options->concept_roots == nullptr || label == QV_NONE)
        return 0;
    // The label is compared as a signed 32-bit key, the same conversion used when the id was
    // stored, so both sides agree.
    if (get_info_hash_long(static_cast<int32_t>(label), options->concept_roots) != QV_NONE)
        return 1;
    // A label of the set's own alphabet was looked up by name when the root was added; only
    // labels the match itself made are looked up by text.
    if (options->concept_root_names == nullptr || lattice == nullptr || lattice->alphabet == nullptr ||
        label < lattice->alphabet_size)
        return 0;
    // A buffer for this call alone, so the shared record is only read here. It is freed on the way
    // out whether or not the text was found.
    d_string *text = init_d_string(32);
    if (text == nullptr)
        return 0;
    int found = 0;
    // If the alphabet gives no text for the label, found stays 0 and the label is not a root.
    if (getDString_alph_o(lattice->alphabet, text, label) == 1)
        found = get_info_hash_string(get_buff_d_string(text), options->concept_root_names) != QV_NONE ? 1 : 0;
    free_d_string(text);
    return found;
}

// Splits the set's comma-separated entry into the record's table. An existing table is never
// refilled or merged, even if it came from restore_li_context or another set.
void add_ignore_fields_li_context(li_context *options, const li *set, li_engine * /*engine*/)
{
    if (options == nullptr || set == nullptr || options->ignore_fields != nullptr)
        return;
    const char *entry = get_ith_fieldname_li(set->ignore_fields_index, set);
    // Without an entry the table stays null, so a later call with another set can still fill it.
    if (entry == nullptr)
        return;
    if ((options->ignore_fields = init_hash_string(kIgnoreBuckets, 0)) == nullptr)
        return;
    // Empty names stay: a field list "a,,b" names an empty field.
    std::string_view rest = entry;
    std::string name;
    // For "a,,b" the comma is found at 1, giving "a" and leaving ",b"; then at 0, giving an empty
    // name and leaving "b"; then not at all, so "b" is added and the loop ends.
    for (;;) {
        const size_t at = rest.find(',');
        name.assign(rest.substr(0, at));
        add_elt_hash_string(options->ignore_fields, name.c_str(), 1);
        if (at == std::string_view::npos)
            break;
        // Skips the piece and its comma. The break above guards this line: with npos, at + 1 would
        // wrap to 0 and the loop would repeat the last name forever.
        rest.remove_prefix(at + 1);
    }
}
