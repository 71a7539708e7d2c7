#include "qvtcat/mcatrules/mcat_rule_set_file.h"

#include <cstring>
#include <initializer_list>

#include "qvcl/clmatcher.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/mcatrules/mcat_concept_matcher.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_numeric_matcher.h"
#include "qvtcat/mcatrules/mcat_opcodes.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/wcat/wcat.h"
#include "qvtcat/wcat/wcat_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_long.h"

namespace {

constexpr const char *kRecordName = "rule set";
constexpr int32_t kNone = static_cast<int32_t>(MCAT_RULES_NONE);

// One layout walks the record for both directions, so writer and reader cannot drift
// apart. Each step gives false on a failed write or a refused read.

struct writer {
    FILE *file;
    qv_file_sink sink;
    bool ignore_concepts;   // matchers without their embedded concept extractor
    writer(FILE *stream, bool without_extractor) : file(stream), sink(stream), ignore_concepts(without_extractor) {}

    bool value(uint32_t &v) { sink.u32(v); return sink.ok; }
    bool value(int32_t &v) { sink.i32(v); return sink.ok; }
    bool value(float &v)
    {
        uint32_t bits;
        memcpy(&bits, &v, 4);
        return value(bits);
    }
    // count entries of a 32-bit table; for a table the rule set lacks, the value the reader
    // fills one with, which a built rule set reads as "none" (zeros would name set, concept
    // or output 0).
    template <class T>
    bool table(T *&p, uint32_t count, uint32_t, T fill)
    {
        static_assert(sizeof(T) == 4);
        if (p != nullptr) {
            sink.words(reinterpret_cast<const uint32_t *>(p), count);
        } else {
            uint32_t word = 0;
            std::memcpy(&word, &fill, 4);
            for (uint32_t i = 0; i < count && sink.ok; i++)
                sink.u32(word);
        }
        return sink.ok;
    }
    template <class T>
    bool byte_table(T *&p, uint32_t count, T fill)
    {
        static_assert(sizeof(T) == 1);
        if (p != nullptr)
            sink.bytes(p, count);
        else
            for (uint32_t i = 0; i < count && sink.ok; i++)
                sink.u8(static_cast<uint8_t>(fill));
        return sink.ok;
    }
    template <class T>
    bool presence(T *&p, bool &present)
    {
        present = p != nullptr;
        sink.u32(present ? 1 : 0);
        return sink.ok;
    }
    bool field_manager(mcat_field_manager *&m) { return sink.ok && write_mcat_field_manager(file, m) == 1; }
    // The field manager's oldest form stores the default fields' slot as a named field.
    static uint32_t named_fields(const mcat_field_manager *m)
    {
        return version_for_date_mcat_field_manager(get_qv_write_time_stamp()) <= 3 ? nb_slots_mcat_field_manager(m)
                                                                                    : m->nb_fields;
    }
    bool tokenizer(sentence_tkzo *&st)
    {
        if (st == nullptr) {
            sink.i32(kNone);
            return sink.ok;
        }
        sink.i32(MCAT_RULES_TOKENIZER_TAG);
        return sink.ok && write_sentence_tkzo(file, st) == 1;
    }
    bool matcher(mcatrules *r, uint32_t slot, uint32_t, int32_t)
    {
        const mcat_matcher *m = r->matchers != nullptr ? r->matchers[slot] : nullptr;
        if (m == nullptr) {
            sink.i32(kNone);
            return sink.ok;
        }
        sink.i32(MCAT_RULES_MATCHER_TAG);
        return sink.ok && write_mcat_matcher_real(file, m, ignore_concepts ? 1 : 0) == 1;
    }
    // The stored flag, then the record: with its tokenizer up to version 16, without from 17
    // on, where the rule set gives it one when read.
    bool weighted(struct wcat *&w, uint32_t &, int32_t version)
    {
        sink.u32(w != nullptr ? 1 : 0);
        if (w == nullptr || !sink.ok)
            return sink.ok;
        return (version >= 17 ? write_wcat_without_tkzo(file, w) : write_wcat(file, w)) == 1;
    }
    // The global matcher and the tokenizer stored behind it; present reports which.
    bool concept_matcher(mcat_concept_matcher *&cm, bool &present)
    {
        present = cm != nullptr;
        if (!present) {
            sink.i32(kNone);
            return sink.ok;
        }
        if (cm->tokenizer == nullptr) {
            // Its reader expects one behind it; writing none would leave a record nothing reads.
            QV_RAISE(QV_ERR_ERROR, "Concept matcher without tokenizer cannot be written\n");
            return false;
        }
        sink.i32(MCAT_RULES_CONCEPT_TAG);
        return sink.ok && write_mcat_concept_matcher_real(file, cm, ignore_concepts ? 1 : 0) == 1 &&
               write_tokenizer_o(cm->tokenizer, file) == 1;
    }
    bool synonyms(clmatcher *&cm)
    {
        sink.u32(cm != nullptr ? 1 : 0);
        if (cm == nullptr || !sink.ok)
            return sink.ok;
        return write_clmatcher_without_tkzo(file, cm) == 1;
    }
    bool term_links(hash_long *&links, uint32_t &)
    {
        if (links == nullptr) {
            sink.i32(kNone);
            return sink.ok;
        }
        sink.u32(nb_elt_hash_long(links));
        return sink.ok && write_hash_long(file, links) == 1;
    }
};

struct reader {
    FILE *file;
    qv_file_source source;
    explicit reader(FILE *stream) : file(stream), source(stream) {}

    // A sub-record read from the stream itself moves it behind the source's count.
    void resync() { source = qv_file_source(file); }
    bool need(uint64_t n) { return source.need(n, kRecordName); }
    bool value(uint32_t &v) { return need(4) && source.u32(&v); }
    bool value(int32_t &v) { return need(4) && source.i32(&v); }
    bool value(float &v)
    {
        uint32_t bits = 0;
        if (!value(bits))
            return false;
        memcpy(&v, &bits, 4);
        return true;
    }
    // room entries (at least count) filled with fill, then count stored ones.
    template <class T>
    bool table(T *&p, uint32_t count, uint32_t room, T fill)
    {
        static_assert(sizeof(T) == 4);
        if (!need(uint64_t{count} * 4))
            return false;
        const uint64_t entries = uint64_t{room > count ? room : count} + 1;
        auto *values = static_cast<T *>(qv_alloc(entries * 4));
        if (values == nullptr)
            return false;
        for (uint64_t i = 0; i < entries; i++)
            values[i] = fill;
        qv_free(p);
        p = values;
        auto *bytes = reinterpret_cast<unsigned char *>(values);
        if (count > 0 && !source.bytes(bytes, uint64_t{count} * 4))
            return false;
        for (uint32_t i = 0; i < count; i++) {
            const auto word = static_cast<uint32_t>(qv_decode_le(bytes + 4 * uint64_t{i}, 4));
            memcpy(values + i, &word, 4);
        }
        return true;
    }
    template <class T>
    bool byte_table(T *&p, uint32_t count, T fill)
    {
        static_assert(sizeof(T) == 1);
        if (!need(count))
            return false;
        auto *values = static_cast<T *>(qv_alloc(uint64_t{count} + 1));
        if (values == nullptr)
            return false;
        memset(values, fill, uint64_t{count} + 1);
        qv_free(p);
        p = values;
        return count == 0 || source.bytes(values, count);
    }
    template <class T>
    bool presence(T *&, bool &present)
    {
        uint32_t flag = 0;
        if (!value(flag))
            return false;
        if (flag > 1)
            return corrupt();
        present = flag == 1;
        return true;
    }
    bool field_manager(mcat_field_manager *&m)
    {
        m = read_mcat_field_manager(file);
        resync();
        if (m == nullptr)
            return false;
        m->use_count++;
        return true;
    }
    static uint32_t named_fields(const mcat_field_manager *m) { return m->nb_fields; }
    // The word before an optional part: 1 when it announces the part, 0 when it says the part
    // is absent, -1 on a refused read or any other value.
    int marker(int32_t present, int32_t absent)
    {
        int32_t stored = 0;
        if (!value(stored))
            return -1;
        if (stored == present || stored == absent)
            return stored == present ? 1 : 0;
        corrupt();
        return -1;
    }
    bool tokenizer(sentence_tkzo *&st)
    {
        const int present = marker(MCAT_RULES_TOKENIZER_TAG, kNone);
        return present == 0 || (present == 1 && sub(st, read_sentence_tkzo, [](sentence_tkzo *t) { t->count++; }));
    }
    // Reads a sub-record from the stream itself and takes one use of it.
    template <class T, class Read, class Use>
    bool sub(T *&slot, Read read, Use use)
    {
        slot = read(file);
        resync();
        if (slot == nullptr)
            return false;
        use(slot);
        return true;
    }
    // The oldest layout stores a bare classifier matcher where a term matcher stands.
    bool matcher(mcatrules *r, uint32_t slot, uint32_t slots, int32_t version)
    {
        const int present = marker(MCAT_RULES_MATCHER_TAG, kNone);
        if (present != 1)
            return present == 0;
        if (r->matchers == nullptr) {
            r->matchers = static_cast<mcat_matcher **>(qv_alloc0((uint64_t{slots} + 1) * sizeof(mcat_matcher *)));
            if (r->matchers == nullptr)
                return false;
        }
        return sub(r->matchers[slot], version == 1 ? read_from_clmatcher_mcat : read_mcat_matcher,
                   [](mcat_matcher *m) { m->use_count++; });
    }
    bool weighted(struct wcat *&w, uint32_t &has, int32_t)
    {
        const int present = marker(1, 0);
        has = present == 1 ? 1 : 0;
        return present == 0 || (present == 1 && sub(w, read_wcat, [](struct wcat *m) { m->use_count++; }));
    }
    bool concept_matcher(mcat_concept_matcher *&cm, bool &present)
    {
        const int stored = marker(MCAT_RULES_CONCEPT_TAG, kNone);
        present = stored == 1;
        return stored == 0 ||
               (present && sub(cm, read_mcat_concept_matcher, [](mcat_concept_matcher *m) { m->use_count++; }) &&
                sub(cm->tokenizer, universal_read_tokenizer_o, add_count_tokenizer_o));
    }
    bool synonyms(clmatcher *&cm)
    {
        const int present = marker(1, 0);
        return present == 0 || (present == 1 && sub(cm, read_clmatcher, [](clmatcher *m) { m->count++; }));
    }
    bool term_links(hash_long *&links, uint32_t &count)
    {
        int32_t stored = 0;
        if (!value(stored))
            return false;
        if (stored == kNone)
            return true;
        links = read_hash_long(file);
        resync();
        if (links == nullptr)
            return false;
        count = static_cast<uint32_t>(stored);
        return nb_elt_hash_long(links) == count || corrupt();
    }
    static bool corrupt()
    {
        QV_RAISE(QV_ERR_ERROR, "Corrupt rule set record\n");
        return false;
    }
};

// The rule programs, their cell counts and flags, and the node weights, as far as the
// version carries them.
template <class Codec>
bool rule_block(Codec &c, mcatrules *r, int32_t version)
{
    if (!c.value(r->nb_rules) || !c.table(r->rule_program_start, r->nb_rules, 0, 0u) ||
        !c.value(r->program_length) || !c.table(r->program, r->program_length, 0, 0) ||
        !c.table(r->rule_cell_count, r->nb_rules, 0, 0u))
        return false;
    if (version >= 2 && !c.byte_table(r->rule_positional, r->nb_rules, uint8_t{0}))
        return false;
    if (version >= 3 && !c.byte_table(r->rule_only_or, r->nb_rules, uint8_t{0}))
        return false;
    if (version >= 12) {
        if (!c.value(r->nb_node_weights))
            return false;
        if (r->nb_node_weights != 0 &&
            (!c.table(r->node_weights, r->nb_node_weights, 0, 0.0f) ||
             !c.table(r->node_weight_kinds, r->nb_node_weights, 0, 0) ||
             !c.table(r->rule_node_start, r->nb_rules, 0, 0u)))
            return false;
    }
    return true;
}

// The macro levels and references; versions 3 and 4 keep only the levels and the macro
// actions.
template <class Codec>
bool macro_block(Codec &c, mcatrules *r, int32_t version)
{
    if (!c.value(r->nb_macro_levels))
        return false;
    if (r->nb_macro_levels <= 1)
        return true;
    if (!c.table(r->rule_macro_level, r->nb_rules, 0, 0u) || !c.table(r->rule_macro_actions, r->nb_rules, 0, 0u))
        return false;
    return version < 5 ||
           (c.table(r->rule_reference_start, r->nb_rules, 0, 0u) && c.value(r->reference_list_length) &&
            c.table(r->reference_list, r->reference_list_length, 0, 0u));
}

// The sentence flag and tokenizer, or for versions 2 to 4 the part of it they carry.
template <class Codec>
bool sentences(Codec &c, mcatrules *r)
{
    return c.value(r->uses_sentences) && c.tokenizer(r->sentence_tokenizer);
}

template <class Codec>
bool paragraphs(Codec &c, mcatrules *r)
{
    return c.value(r->uses_paragraphs) && c.tokenizer(r->paragraph_tokenizer);
}

// The terms' concepts, position flags and outputs, then the rules' concepts.
template <class Codec>
bool term_metadata(Codec &c, mcatrules *r)
{
    const uint32_t n = r->nb_terms;
    if (!c.table(r->term_concept_numbers, n, 0, kNone) || !c.byte_table(r->term_report_position, n, uint8_t{1}) ||
        !c.byte_table(r->term_has_output, n, uint8_t{0}) || !c.table(r->term_output_offsets, n, 0, MCAT_RULES_NONE) ||
        !c.value(r->outputs_length))
        return false;
    if (r->outputs_length != 0 && !c.byte_table(r->outputs, r->outputs_length, '\0'))
        return false;
    return c.table(r->rule_concept_numbers, r->nb_rules, 0, kNone);
}

// The global concept matcher with its tokenizer, then its per-field action rows.
template <class Codec>
bool concept_block(Codec &c, mcatrules *r)
{
    bool present = false;
    if (!c.concept_matcher(r->concept_matcher, present))
        return false;
    return !present || (c.value(r->nb_concept_field_actions) &&
                        c.table(r->concept_field_actions, r->nb_concept_field_actions, 0, 0) &&
                        c.value(r->nb_concept_actions) &&
                        c.table(r->concept_action_offsets, r->nb_concept_actions, 0, 0u));
}

template <class Codec>
bool layout(Codec &c, mcatrules *r, int32_t version)
{
    if (!c.field_manager(r->field_manager))
        return false;
    const uint32_t slots = nb_slots_mcat_field_manager(r->field_manager);
    const uint32_t named = Codec::named_fields(r->field_manager);
    const uint32_t room = slots + MCAT_RULES_SLOT_SPARE;
    // Versions before 10 know only the named fields' slots.
    const uint32_t stored_slots = version >= 10 ? slots : named;
    const uint32_t exist_slots = version >= 6 ? stored_slots : 0;
    if (!c.table(r->field_exist_actions, exist_slots, room, kNone) ||
        !c.table(r->field_not_exist_actions, exist_slots, room, kNone))
        return false;
    if (!c.value(r->nb_action_sets) || !c.table(r->action_set_starts, r->nb_action_sets, 0, 0u) ||
        !c.value(r->action_list_length) || !c.table(r->action_list, r->action_list_length, 0, 0u) ||
        !c.value(r->nb_terms) || !c.table(r->term_enabled, r->nb_terms, 0, 0) ||
        !c.table(r->term_rule, r->nb_terms, 0, 0u))
        return false;
    bool ordinals = version >= 15, quiet = version >= 9;
    if (version >= 16 && (!c.presence(r->term_ordinals, ordinals)))
        return false;
    if (ordinals && !c.table(r->term_ordinals, r->nb_terms, 0, 0))
        return false;
    if (version >= 16 && !c.presence(r->term_quiet, quiet))
        return false;
    if (quiet && !c.table(r->term_quiet, r->nb_terms, 0, 0))
        return false;
    if (!rule_block(c, r, version))
        return false;
    if (version >= 5 && !macro_block(c, r, version))
        return false;
    for (uint32_t slot = 0; slot < stored_slots; slot++)
        if (!c.matcher(r, slot, slots, version))
            return false;
    if (version < 5) {
        // The oldest layouts append their later parts after the matchers.
        return (version < 2 || sentences(c, r)) && (version < 3 || macro_block(c, r, version)) &&
               (version < 4 || paragraphs(c, r));
    }
    if (!sentences(c, r) || !paragraphs(c, r))
        return false;
    if (version >= 7 && !term_metadata(c, r))
        return false;
    if (version >= 8 && !c.value(r->relevancy_threshold))
        return false;
    if (version >= 10 && !c.weighted(r->wcat, r->has_wcat, version))
        return false;
    if (version >= 11 && !c.value(r->match_mode))
        return false;
    if (version >= 13 && !concept_block(c, r))
        return false;
    if (version >= 14 && !c.term_links(r->term_links, r->nb_term_links))
        return false;
    return version < 17 || c.synonyms(r->synonym_matcher);
}

// One rule's cells form exactly one pre-order expression: an operator cell, its number
// when it has one, its operand count (NOT has one operand and stores none), then its
// operands; a term cell is its term number plus 1000. Counts the operator nodes, each of
// which takes the next node weight entry.
bool sound_program(const int32_t *cells, uint32_t count, uint32_t nb_terms, uint32_t &operators)
{
    operators = 0;
    if (count == 0)
        return true;   // a rule left without a program holds nothing
    uint64_t pending = 1;   // operands still to come
    uint32_t at = 0;
    while (pending > 0) {
        if (at >= count)
            return false;
        const int32_t cell = cells[at++];
        pending--;
        if (cell >= MCAT_TERM_CELL_OFFSET) {
            if (static_cast<uint32_t>(cell - MCAT_TERM_CELL_OFFSET) >= nb_terms)
                return false;
            continue;
        }
        if (cell < static_cast<int32_t>(MCAT_OP_FIRST) || cell > static_cast<int32_t>(MCAT_OP_LAST))
            return false;
        const auto code = static_cast<uint32_t>(cell);
        operators++;
        if (mcat_op_has_number(code))
            at++;
        if (code == MCAT_OP_NOT) {
            pending++;
            continue;
        }
        if (at >= count || cells[at] < 0)
            return false;
        pending += static_cast<uint32_t>(cells[at++]);
    }
    return at == count;
}

// What the tables promise each other, so the evaluator never reads past one. A built rule
// set may lack the per-slot and output tables, which matching then reads as none.
bool sound_rules(const mcatrules *r)
{
    const uint32_t slots = nb_slots_mcat_field_manager(r->field_manager);
    for (uint32_t s = 0; s < slots; s++)
        for (const int32_t *table : {r->field_exist_actions, r->field_not_exist_actions})
            if (table != nullptr && table[s] != kNone && static_cast<uint32_t>(table[s]) >= r->nb_action_sets)
                return false;
    for (uint32_t i = 0; i < r->nb_action_sets; i++)
        if (r->action_set_starts[i] >= r->action_list_length)
            return false;
    if (r->action_list_length > 0 && r->action_list[r->action_list_length - 1] != MCAT_RULES_LIST_END)
        return false;
    for (uint32_t i = 0; i < r->action_list_length; i++)
        if (r->action_list[i] != MCAT_RULES_LIST_END && r->action_list[i] >= r->nb_terms)
            return false;
    for (uint32_t t = 0; t < r->nb_terms; t++) {
        if (r->term_rule[t] >= r->nb_rules)
            return false;
        const uint32_t offset = r->term_output_offsets != nullptr ? r->term_output_offsets[t] : MCAT_RULES_NONE;
        if (offset != MCAT_RULES_NONE && offset >= r->outputs_length)
            return false;
    }
    if (r->outputs_length > 0 && r->outputs[r->outputs_length - 1] != '\0')
        return false;
    for (uint32_t i = 0; i < r->nb_rules; i++) {
        const uint64_t end = uint64_t{r->rule_program_start[i]} + r->rule_cell_count[i];
        uint32_t operators = 0;
        if (end >= r->program_length || static_cast<uint32_t>(r->program[end]) != MCAT_RULES_LIST_END ||
            !sound_program(r->program + r->rule_program_start[i], r->rule_cell_count[i], r->nb_terms, operators))
            return false;
        // Weighted evaluation takes one entry per operator node from the rule's start on.
        if (r->nb_node_weights != 0 && uint64_t{r->rule_node_start[i]} + operators > r->nb_node_weights)
            return false;
        if (r->nb_macro_levels > 1 && r->rule_macro_level[i] >= r->nb_macro_levels)
            return false;
        // A matched rule applies its macro entry as an action set.
        if (r->nb_macro_levels > 1 && r->rule_macro_actions[i] != MCAT_RULES_NONE &&
            r->rule_macro_actions[i] >= r->nb_action_sets)
            return false;
        if (r->rule_reference_start != nullptr && r->rule_reference_start[i] >= r->reference_list_length)
            return false;
    }
    if (r->nb_macro_levels == 0)
        return false;
    for (uint32_t i = 0; i < r->reference_list_length; i++)
        if (r->reference_list[i] != MCAT_RULES_LIST_END && r->reference_list[i] >= r->nb_rules)
            return false;
    return r->reference_list_length == 0 || r->reference_list[r->reference_list_length - 1] == MCAT_RULES_LIST_END;
}

// A concept matcher reports name_sets - 1 as an action number below limit (0: none).
bool sound_concept_sets(const mcat_concept_matcher *cm, uint32_t limit)
{
    if (cm == nullptr)
        return true;
    for (uint32_t i = 0; i < cm->nb_names; i++)
        if (cm->name_sets[i] < 0 || static_cast<uint32_t>(cm->name_sets[i]) > limit)
            return false;
    return true;
}

// The matchers' action numbers against the tables they index.
bool sound_matchers(const mcatrules *r)
{
    const uint32_t slots = nb_slots_mcat_field_manager(r->field_manager);
    for (uint32_t s = 0; r->matchers != nullptr && s < slots; s++) {
        const mcat_matcher *m = r->matchers[s];
        if (m == nullptr)
            continue;
        if (!sound_concept_sets(m->concept_matcher, r->nb_action_sets))
            return false;
        const mcat_numeric_matcher *num = m->numeric_matcher;
        for (uint32_t i = 0; num != nullptr && i < num->nb_entries; i++)
            if (num->entry_sets[i] < 0 || static_cast<uint32_t>(num->entry_sets[i]) >= r->nb_action_sets)
                return false;
    }
    if (r->concept_matcher == nullptr)
        return true;
    // The global matcher's numbers are concept actions, each a row of per-field action sets
    // closed by LIST_END.
    if (!sound_concept_sets(r->concept_matcher, r->nb_concept_actions))
        return false;
    const uint32_t n = r->nb_concept_field_actions;
    if (n > 0 && static_cast<uint32_t>(r->concept_field_actions[n - 1]) != MCAT_RULES_LIST_END)
        return false;
    for (uint32_t i = 0; i < n; i++) {
        const auto set = static_cast<uint32_t>(r->concept_field_actions[i]);
        if (set != MCAT_RULES_NONE && set != MCAT_RULES_LIST_END && set >= r->nb_action_sets)
            return false;
    }
    for (uint32_t c = 0; c < r->nb_concept_actions; c++)
        if (r->concept_action_offsets[c] >= n)
            return false;
    return true;
}

// Matching never attaches anything: a weighted-category or synonym matcher stored without
// a tokenizer takes the term matchers' one now.
void attach_tokenizers(mcatrules *r)
{
    tokenizer_o *tk = nullptr;
    const uint32_t slots = nb_slots_mcat_field_manager(r->field_manager);
    for (uint32_t s = 0; r->matchers != nullptr && s < slots && tk == nullptr; s++)
        if (r->matchers[s] != nullptr)
            tk = r->matchers[s]->tokenizer;
    if (tk == nullptr && r->concept_matcher != nullptr)
        tk = r->concept_matcher->tokenizer;
    if (tk == nullptr)
        return;
    set_wcat_tokenizer(r->wcat, tk);
    if (r->synonym_matcher != nullptr && r->synonym_matcher->tokenizer == nullptr)
        set_tkzo_clmatcher(r->synonym_matcher, tk);
}

// Layouts without term metadata still give every term and rule its neutral values.
bool neutral_metadata(mcatrules *r)
{
    auto fill_words = [](int32_t *&table, uint32_t count, int32_t fill) {
        table = static_cast<int32_t *>(qv_alloc((uint64_t{count} + 1) * 4));
        if (table != nullptr)
            for (uint32_t i = 0; i <= count; i++)
                table[i] = fill;
        return table != nullptr;
    };
    auto fill_bytes = [](uint8_t *&table, uint32_t count, uint8_t fill) {
        table = static_cast<uint8_t *>(qv_alloc(uint64_t{count} + 1));
        if (table != nullptr)
            memset(table, fill, uint64_t{count} + 1);
        return table != nullptr;
    };
    int32_t *offsets = nullptr;
    const bool ok = fill_words(r->term_concept_numbers, r->nb_terms, kNone) &&
                    fill_bytes(r->term_report_position, r->nb_terms, 1) &&
                    fill_bytes(r->term_has_output, r->nb_terms, 0) && fill_words(offsets, r->nb_terms, kNone) &&
                    fill_words(r->rule_concept_numbers, r->nb_rules, kNone);
    r->term_output_offsets = reinterpret_cast<uint32_t *>(offsets);
    return ok;
}

// Layouts with macro levels but no reference lists: every rule refers to none, so the
// record stays whole when it is written again in a later layout.
bool empty_reference_lists(mcatrules *r)
{
    const uint64_t rules = r->nb_rules;
    r->rule_reference_start = static_cast<uint32_t *>(qv_alloc((rules + 1) * 4));
    r->reference_list = static_cast<uint32_t *>(qv_alloc((rules + 1) * 4));
    if (r->rule_reference_start == nullptr || r->reference_list == nullptr)
        return false;
    for (uint64_t i = 0; i <= rules; i++) {
        r->rule_reference_start[i] = static_cast<uint32_t>(i);
        r->reference_list[i] = MCAT_RULES_LIST_END;
    }
    r->reference_list_length = r->nb_rules;
    return true;
}

bool old_layout_defaults(mcatrules *r, int32_t version)
{
    if (version < 2 && (r->rule_positional = static_cast<uint8_t *>(qv_alloc0(uint64_t{r->nb_rules} + 1))) == nullptr)
        return false;
    if (version < 3 && (r->rule_only_or = static_cast<uint8_t *>(qv_alloc0(uint64_t{r->nb_rules} + 1))) == nullptr)
        return false;
    if (version < 3)
        r->nb_macro_levels = 1;
    if (version < 5 && r->nb_macro_levels > 1 && !empty_reference_lists(r))
        return false;
    return version >= 7 || neutral_metadata(r);
}

int write_with(FILE *file, const mcatrules *rules, int32_t version, bool ignore_concepts)
{
    if (file == nullptr || rules == nullptr || rules->field_manager == nullptr || version < MCAT_RULES_OLDEST_WRITTEN_VERSION ||
        version > MCAT_RULES_VERSION)
        return 0;
    writer w(file, ignore_concepts);
    int32_t type = MCAT_RULES_TYPE;
    if (!w.value(type) || !w.value(version))
        return 0;
    // The layout walk takes the record by mutable reference for the reader's sake; the
    // writer only reads through it.
    return layout(w, const_cast<mcatrules *>(rules), version) ? 1 : 0;
}

}  // namespace

bool sound_mcatrules(const mcatrules *rules)
{
    return sound_rules(rules) && sound_matchers(rules);
}

int32_t version_for_date_mcatrules(int32_t date)
{
    if (date == 0 || date >= 20120329)
        return 17;
    static const struct {
        int32_t from;
        int32_t version;
    } steps[] = {{20090313, 16}, {20080919, 15}, {20080703, 14}, {20080610, 13}, {20080221, 12}, {20070927, 11},
                 {20061009, 10}, {20060629, 9},  {20031204, 8},  {20031124, 7},  {20021104, 6}};
    for (const auto &step : steps)
        if (date >= step.from)
            return step.version;
    return 5;
}

int write_version_mcatrules(FILE *file, const mcatrules *rules, int32_t version)
{
    return write_with(file, rules, version, false);
}

int write_mcatrules(FILE *file, const mcatrules *rules)
{
    return write_with(file, rules, version_for_date_mcatrules(get_qv_write_time_stamp()), false);
}

int write_mcatrules_ignore_concepts(FILE *file, const mcatrules *rules)
{
    return write_with(file, rules, version_for_date_mcatrules(get_qv_write_time_stamp()), true);
}

mcatrules *read_mcatrules(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    reader in(file);
    int32_t type = 0, version = 0;
    if (!in.source.i32(&type) || type != MCAT_RULES_TYPE || !in.source.i32(&version) || version < 1 ||
        version > MCAT_RULES_VERSION)
        return nullptr;
    mcatrules *rules = init_mcatrules();
    if (rules == nullptr)
        return nullptr;
    bool ok = layout(in, rules, version) && old_layout_defaults(rules, version);
    if (ok && (!sound_rules(rules) || !sound_matchers(rules)))
        ok = reader::corrupt();
    if (ok)
        attach_tokenizers(rules);
    if (!ok) {
        rm_mcatrules(rules, 0);
        return nullptr;
    }
    return rules;
}

mcatrules *load_mcatrules(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return nullptr;
    mcatrules *rules = nullptr;
    if (read_file_type(file, nullptr) == MCAT_RULES_TYPE)
        rules = read_mcatrules(file);
    p_fclose(file);   // nested extractors register the stream for cookies
    return rules;
}

int save_mcatrules(const char *path, const mcatrules *rules)
{
    FILE *file = path != nullptr ? fopen(path, "wb") : nullptr;
    if (file == nullptr)
        return 0;
    int ok = write_file_type(file, 1, MCAT_RULES_TYPE) && write_mcatrules(file, rules);
    if (p_fclose(file) != 0)
        ok = 0;
    return ok;
}
