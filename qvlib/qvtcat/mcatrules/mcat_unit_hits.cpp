// The unit step of a rule-set match and the field-existence terms. Every table it writes is
// an engine or store member kept from call to call; hit and concept numbers come from the
// same rule set, but each lookup is still bounded so a stray number adds nothing.
#include "qvtcat/mcatrules/mcat_unit_hits.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_internal.h"
#include "qvtcat/mcatrules/mcat_node.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/mcatrules/mcat_rule_set_lookup.h"
#include "qvtcat/mcatrules/mcat_term_match.h"
#include "qvtcat/mcatrules/mcat_text_clean.h"
#include "zade/hash_long.h"
#include "zade/static_hash_string.h"

namespace {

// Calls add(t) for every term of action set s, in order.
template <class Add>
void for_each_action(const mcatrules *rules, uint32_t set, Add add)
{
    if (rules->action_set_starts == nullptr || set >= rules->nb_action_sets)
        return;
    for (uint32_t i = rules->action_set_starts[set];
         i < rules->action_list_length && rules->action_list[i] != MCAT_RULES_LIST_END; i++)
        add(static_cast<int32_t>(rules->action_list[i]));
}

// The action set of a concept action in field column c, or none. A row holds one entry per
// field up to the highest the build used, then its end mark: a shorter row has no entry for
// c, and reading on would take the next row's.
uint32_t concept_row_set(const mcatrules *rules, uint32_t concept_action, uint32_t column)
{
    if (rules->concept_action_offsets == nullptr || rules->concept_field_actions == nullptr ||
        concept_action >= rules->nb_concept_actions)
        return MCAT_RULES_NONE;
    const uint64_t start = rules->concept_action_offsets[concept_action];
    for (uint64_t cell = start; cell < rules->nb_concept_field_actions; cell++) {
        const auto value = static_cast<uint32_t>(rules->concept_field_actions[cell]);
        if (value == MCAT_RULES_LIST_END)
            return MCAT_RULES_NONE;
        if (cell == start + column)
            return value;
    }
    return MCAT_RULES_NONE;
}

int32_t at_or(const std::vector<int32_t> &table, int64_t index, int32_t fallback)
{
    return index >= 0 && static_cast<uint64_t>(index) < table.size() ? table[static_cast<size_t>(index)] : fallback;
}

void put_at(std::vector<int32_t> &table, int64_t index, int32_t value)
{
    if (index < 0)
        return;
    if (table.size() <= static_cast<uint64_t>(index))
        table.resize(static_cast<size_t>(index) + 1, 0);
    table[static_cast<size_t>(index)] = value;
}

// What one unit call shares between its term hits and its concept hits.
struct unit_call {
    mcat_internal *store;
    mcat_engine *engine;
    const mcatrules *rules;
    const mcatrules_context *options;
    const static_hash_string *term_normalization;
    const char *text;
    int64_t length;
    int32_t unit_offset;
    int32_t record[MCAT_RECORD_INTS];   // every cell but term, words and value set once

    // Words w of the unit (0-based) at word position F: its first and last character from
    // the token offsets, which number the unit's tokens from 1.
    void put_word_chars(int32_t position, int32_t word) const
    {
        const auto token = static_cast<uint32_t>(word + 1);
        put_at(store->word_to_chars, 2 * static_cast<int64_t>(position),
               get_at_dl_tab(engine->token_offsets, 2 * token) + unit_offset);
        put_at(store->word_to_chars, 2 * static_cast<int64_t>(position) + 1,
               get_at_dl_tab(engine->token_offsets, 2 * token + 1) + unit_offset);
    }

    // Phrase and term-table value of the unit's bytes first to last (inclusive).
    int32_t note_text(int64_t first, int64_t last) const
    {
        if (first < 0 || last < first || last >= length)
            return 1;
        const char *from = text + first;
        const auto count = static_cast<size_t>(last - first + 1);
        if (options != nullptr && options->matching_phrases != 0 && memchr(from, ' ', count) != nullptr) {
            for (size_t i = 0; i < count; i++)
                if (from[i] != ' ')
                    store->phrases.push_back(from[i]);
            store->phrases.push_back('\0');
            store->nb_phrases++;
        }
        if (options == nullptr || options->weight_mode != 3 || term_normalization == nullptr)
            return 1;
        std::string &lowered = engine->unit.lowered;
        lowered.assign(from, count);
        for (char &c : lowered)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        const uint32_t value = get_info_static_hash_string(lowered.c_str(), term_normalization);
        return value == QV_NONE ? 1 : static_cast<int32_t>(value);
    }

    void store_record(int32_t term, const int32_t *cells) const
    {
        add_action_mcat_internal(store, term, 1, cells, options, rules);
    }

    void fill(int32_t term, int32_t first, int32_t last, int32_t value)
    {
        record[MCAT_REC_TERM] = term;
        record[1] = first;
        record[2] = last;
        record[6] = value;
        record[MCAT_REC_TERM_AGAIN] = term;
    }
};

// The row of a linked term in this field text, found through the term index rather than a
// walk over the rows: a field text may meet many linked terms. The index grows to the rule
// set's terms once per engine and is reset row by row, so a warm engine does not allocate.
mcat_linked_term &linked_term_row(mcat_unit_scratch &u, int32_t term, uint32_t nb_terms)
{
    const auto index = static_cast<uint32_t>(term);   // a term of the set
    if (u.linked_row_of_term.size() <= index)
        u.linked_row_of_term.resize(std::max<size_t>(nb_terms, size_t{index} + 1), 0);
    if (const uint32_t at = u.linked_row_of_term[index]; at != 0)
        return u.linked_terms[at - 1];
    if (u.linked_terms.size() <= u.nb_linked_terms)
        u.linked_terms.emplace_back();
    u.linked_row_of_term[index] = u.nb_linked_terms + 1;
    mcat_linked_term &row = u.linked_terms[u.nb_linked_terms++];
    row.term = term;
    row.nb_distinct = 0;
    row.held.clear();
    return row;
}

// A record of a linked term from a concept hit over input bytes a..b: held until the term
// has come with `link` distinct texts in this field text, then stored with what it held.
void store_linked_record(unit_call &call, const mcat_input *input, int32_t term, int32_t link, int64_t a, int64_t b)
{
    // The store keeps nothing of a term outside the set, and its texts are keyed by the term,
    // so such a hit changes nothing and needs no row.
    if (!is_term_mcatrules(call.rules, term))
        return;
    mcat_unit_scratch &u = call.engine->unit;
    std::string &key = u.key;
    key.clear();
    if (input != nullptr && a >= 0 && b >= a && static_cast<uint64_t>(a) < input->text.size())
        key.assign(input->text, static_cast<size_t>(a), static_cast<size_t>(b - a + 1));
    key.push_back('#');
    key.append(std::to_string(term));
    mcat_linked_term &row = linked_term_row(u, term, call.rules->nb_terms);
    const bool known = u.linked_keys.count(key) != 0;
    const int32_t d = row.nb_distinct;
    if (d + 1 < link) {
        if (!known) {
            u.linked_keys.insert(key);
            row.nb_distinct++;
        }
        row.held.insert(row.held.end(), call.record, call.record + MCAT_RECORD_INTS);
    } else if (d + 1 == link && known) {
        row.held.insert(row.held.end(), call.record, call.record + MCAT_RECORD_INTS);
    } else {
        if (d + 1 == link) {
            for (size_t at = 0; at + MCAT_RECORD_INTS <= row.held.size(); at += MCAT_RECORD_INTS)
                call.store_record(row.held[at], row.held.data() + at);
            row.held.clear();
            row.nb_distinct = link;
        }
        call.store_record(term, call.record);
    }
}

}  // namespace

const mcat_matcher *get_matcher_mcatrules(const mcatrules *rules, uint32_t field)
{
    if (rules == nullptr || rules->matchers == nullptr || rules->field_manager == nullptr)
        return nullptr;
    const mcat_field_manager *m = rules->field_manager;
    const uint64_t limit = static_cast<uint64_t>(m->nb_fields) + (m->nb_default_fields != 0 ? 1 : 0);
    return field < limit ? rules->matchers[field] : nullptr;
}

int add_actions_for_field_mcatrules(mcat_internal *store, uint32_t slot, int exists, const mcatrules *rules,
                                    const mcatrules_context *options, mcat_engine *)
{
    const int32_t *sets = exists != 0 ? rules->field_exist_actions : rules->field_not_exist_actions;
    // The spare entries past the slots hold no action set, and an image has none.
    if (sets == nullptr || slot >= nb_slots_mcatrules(rules))
        return 1;
    const auto set = static_cast<uint32_t>(sets[slot]);
    if (set == MCAT_RULES_NONE)
        return 1;
    for_each_action(rules, set, [&](int32_t t) {
        const int32_t record[MCAT_RECORD_INTS] = {t, 0, 0, 0, 0, static_cast<int32_t>(slot), 1, t, MCAT_NONE, 0};
        add_action_mcat_internal(store, t, 1, record, options, rules);
    });
    return 1;
}

void start_field_text_mcatrules(mcat_engine *engine)
{
    mcat_unit_scratch &u = engine->unit;
    for (uint32_t i = 0; i < u.nb_linked_terms; i++)
        u.linked_row_of_term[static_cast<uint32_t>(u.linked_terms[i].term)] = 0;
    u.nb_linked_terms = 0;
    u.linked_keys.clear();
}

uint32_t add_cm_actions_from_text_mcatrules(
    mcat_internal *store, int32_t *field_words, int32_t earlier_words, const char *text, const char *raw_text,
    int first_unit, int last_unit, int32_t unit_offset, int32_t sentence, int32_t paragraph_id,
    int32_t paragraph_number, int32_t field, const mcat_matcher *matcher, const mcatrules *rules,
    const mcatrules_context *options, mcat_engine *engine, const case_mapping *cases, int concept_flag,
    int32_t /*paragraph_token_offset*/, const uni_punc_mapping *punctuation,
    const static_hash_string *term_normalization, void * /*unused*/, int32_t field_weight, int default_field,
    int concept_pass, uint32_t nb_concept_hits, uint32_t *concept_cursor, uint32_t *concept_info_offset,
    const mcat_input *input)
{
    if (matcher == nullptr || text == nullptr)
        return 0;
    // The store and scratch tables grow by the standard containers: no exception leaves.
    try {
        const mcat_field_manager *fields = rules->field_manager;
        int match_type = 0;
        if (options != nullptr && options->use_longest_match != 0)
            match_type = 1;
        else if (fields != nullptr && fields->has_longest_match != 0 && fields->longest_match != nullptr && field >= 0)
            match_type = get_at_dl_tab(fields->longest_match, static_cast<uint32_t>(field));
        uint32_t n = 0;
        int32_t content = 0;
        const uint32_t hits =
            match_string_mcat_matcher(engine->hit_words, engine->hit_offsets, engine->hit_infos, &n, text, raw_text,
                                      first_unit, last_unit, match_type, matcher, engine, cases, concept_flag, options,
                                      punctuation, &content, nullptr, concept_pass);
        const int32_t base = earlier_words + *field_words;
        const bool xml = store->is_xml != 0;
        unit_call call{store, engine, rules, options, term_normalization, text,
                       static_cast<int64_t>(strlen(text)), unit_offset, {}};
        call.record[3] = sentence;
        call.record[4] = paragraph_id;
        call.record[5] = field;
        call.record[MCAT_REC_FIELD_WEIGHT] = field_weight;
        call.record[9] = paragraph_number;
        const std::vector<int32_t> &field_positions = engine->unit.field_char_positions;

        // Part A: the field's own terms.
        const char *info = get_buff_d_string(engine->hit_infos);
        const char *infos_end = info + last_c_d_string(engine->hit_infos);
        for (uint32_t k = 0; k < hits && info < infos_end; k++, info += strlen(info) + 1) {
            const int32_t f = get_at_dl_tab(engine->hit_words, 2 * k), l = get_at_dl_tab(engine->hit_words, 2 * k + 1);
            const int32_t cs = get_at_dl_tab(engine->hit_offsets, 2 * k);
            const int32_t ce = get_at_dl_tab(engine->hit_offsets, 2 * k + 1);
            const int32_t first = base + f, last = base + l;
            if (!xml) {
                call.put_word_chars(first, f);
                call.put_word_chars(last, l);
            } else {
                put_at(store->word_to_chars, 2 * static_cast<int64_t>(first),
                       at_or(field_positions, static_cast<int64_t>(cs) + unit_offset, cs + unit_offset));
                put_at(store->word_to_chars, 2 * static_cast<int64_t>(last) + 1,
                       at_or(field_positions, static_cast<int64_t>(ce) + unit_offset, ce + unit_offset));
            }
            const int32_t value = call.note_text(cs, ce);
            const auto set = static_cast<uint32_t>(strtoul(info, nullptr, 10));
            for_each_action(rules, set, [&](int32_t t) {
                call.fill(t, first, last, value);
                call.store_record(t, call.record);
            });
        }

        // Part B: the document's concept-pass hits that lie whole within this unit.
        if (nb_concept_hits != 0 && concept_cursor != nullptr && concept_info_offset != nullptr && call.length > 0) {
            mcat_unit_scratch &u = engine->unit;
            int64_t start = unit_offset, end = unit_offset + call.length - 1;
            if (xml) {
                start = at_or(field_positions, unit_offset, unit_offset);
                end = at_or(field_positions, end, end);
                for (int64_t p = 0; p < call.length; p++)
                    put_at(u.unit_positions, at_or(field_positions, unit_offset + p, -1), static_cast<int32_t>(p));
            }
            // A document offset lies in the unit when the unit byte it names maps back to it.
            auto unit_position = [&](int64_t offset) -> int64_t {
                const int32_t p = at_or(u.unit_positions, offset, -1);
                return p >= 0 && p < call.length &&
                               at_or(field_positions, unit_offset + static_cast<int64_t>(p), -1) == offset
                           ? p
                           : -1;
            };
            const uint64_t infos_length = u.concept_infos.size();
            uint32_t j = *concept_cursor;
            uint64_t info_at = *concept_info_offset;
            const char *infos = u.concept_infos.c_str();
            for (; j < nb_concept_hits && info_at < infos_length; j++, info_at += strlen(infos + info_at) + 1) {
                int64_t a = at_or(u.concept_hit_offsets, 2 * static_cast<int64_t>(j), -1);
                int64_t b = at_or(u.concept_hit_offsets, 2 * static_cast<int64_t>(j) + 1, -1);
                if (xml) {
                    a = at_or(u.concept_char_positions, a, -1);
                    b = at_or(u.concept_char_positions, b, -1);
                }
                if (a < start) {
                    if (b > end)
                        break;
                    continue;
                }
                if (b > end)
                    break;
                int64_t pa = a - start, pb = b - start;
                if (xml) {
                    pa = unit_position(a);
                    pb = unit_position(b);
                    if (pa < 0 || pb < 0)
                        continue;
                }
                const int32_t wa = get_at_dl_tab(engine->word_of_char, static_cast<uint32_t>(pa));
                const int32_t wb = get_at_dl_tab(engine->word_of_char, static_cast<uint32_t>(pb));
                const int32_t first = base + wa, last = base + wb;
                const auto concept_action = static_cast<uint32_t>(strtoul(infos + info_at, nullptr, 10));
                if (rules->concept_action_offsets == nullptr || concept_action >= rules->nb_concept_actions)
                    continue;
                const uint32_t column = default_field != 0 && fields != nullptr ? fields->default_field
                                                                                 : static_cast<uint32_t>(field);
                const uint32_t set = concept_row_set(rules, concept_action, column);
                if (set == MCAT_RULES_NONE)
                    continue;
                if (!xml) {
                    call.put_word_chars(first, wa);
                    call.put_word_chars(last, wb);
                } else {
                    put_at(store->word_to_chars, 2 * static_cast<int64_t>(first), static_cast<int32_t>(a));
                    put_at(store->word_to_chars, 2 * static_cast<int64_t>(last) + 1, static_cast<int32_t>(b));
                }
                const int32_t value = call.note_text(pa, pb);
                for_each_action(rules, set, [&](int32_t t) {
                    call.fill(t, first, last, value);
                    const uint32_t link =
                        rules->term_links == nullptr ? QV_NONE : get_info_hash_long(t, rules->term_links);
                    if (link == QV_NONE)
                        call.store_record(t, call.record);
                    else
                        store_linked_record(call, input, t, static_cast<int32_t>(link), a, b);
                });
            }
            *concept_cursor = j;
            *concept_info_offset = static_cast<uint32_t>(info_at);
        }
        *field_words += static_cast<int32_t>(n);
        return n;
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "%s", "Out of memory while matching a unit\n");
    }
    return 0;
}
