// concepts_tagged: the top-tag pass, the header, the top-tag block and the inline pass over
// one document, and the options' tag, zone and disable-ticker operations they call.
#include "qvtcat/concepts/concepts_tagged.h"

#include <cstring>

#include "qvstd/d2_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_relations.h"
#include "qvtcat/concepts/concepts_result.h"
#include "zade/jeepsort.h"

namespace {

// A text shorter than the prefix is harmless: strncmp stops at its terminator and reports a
// difference.
bool has_prefix(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// The terminating null does not count as blank, so the forward scans over blanks in this file stop
// at the end of the document without a length check.
bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A table that was not configured counts as an empty one, so callers need no null check of their
// own.
bool in_table(const hash_string *table, const char *key)
{
    return table != nullptr && get_info_hash_string(key, table) != QV_NONE;
}

// The slot's callback of a type, or null.
void *type_callback(const concepts_context *options, const char *type, const dp_tab *slots)
{
    if (options->callback_names == nullptr || slots == nullptr)
        return nullptr;
    // The number stored for the type in callback_names is its index in slots. The same numbering
    // therefore has to serve the top and the inline callback tables.
    const uint32_t slot = get_info_hash_string(type, options->callback_names);
    return slot == QV_NONE ? nullptr : get_at_dp_tab(slots, slot);
}

// Where the header ends: the document up to there is copied before the top tags.
size_t header_end(const char *document, uint32_t format)
{
    // A null argument passes through as null, so searches can be chained below and a miss at any
    // step ends in the fallback.
    auto after_gt = [&](const char *from) -> const char * {
        const char *gt = from != nullptr ? strchr(from, '>') : nullptr;
        return gt != nullptr ? gt + 1 : nullptr;
    };
    const char *h = nullptr;
    if (format == 0)
        return 0;
    // The bracket is left open in the search so that a start tag with attributes matches too. Only
    // all-lower and all-upper spellings are looked for; a mixed one goes to the fallback.
    if (format == 1) {
        const char *tag = strstr(document, "<html");
        h = after_gt(tag != nullptr ? tag : strstr(document, "<HTML"));
    } else if (format == 2) {
        const char *tag = strstr(document, "<xml");
        if (tag == nullptr)
            tag = strstr(document, "<XML");
        if (tag != nullptr) {
            // A declaration alone is not the whole header: the element opened after it belongs to
            // it as well. For "<?xml version="1.0"?><doc><p>" the first '>' closes the
            // declaration, the next '<' opens doc, and the header ends right behind "<doc>".
            h = after_gt(tag);
        } else if (strstr(document, "<?xml") != nullptr || strstr(document, "<?XML") != nullptr) {
            const char *first = after_gt(document);
            const char *lt = first != nullptr ? strchr(first, '<') : nullptr;
            h = after_gt(lt);
        }
    }
    // Without the expected tag the header ends after the first '>' of a document that has a '<'.
    // With no such pair the result is 0, and the top tags go before all of the text.
    if (h == nullptr) {
        const char *gt = strchr(document, '<') != nullptr ? after_gt(document) : nullptr;
        h = gt != nullptr ? gt : document;
    }
    return static_cast<size_t>(h - document);
}

// The header, then a passed carriage return is kept and a passed line feed replaced by one
// line feed: the position the rest of the document continues from.
size_t write_header(d_string *out, const char *document, uint32_t format)
{
    size_t h = header_end(document, format);
    memcpy_d_string(out, document, h);
    // "\r\n" comes out as "\r\n" and a lone "\n" as "\n", while a header followed directly by text
    // gains a line feed. The top tags thus start on a fresh line, and the returned position lies
    // past the line end, so it is not copied twice.
    if (document[h] == '\r')
        d_string_add_char(out, document[h++]);
    if (document[h] == '\n')
        h++;
    d_string_add_char(out, '\n');
    return h;
}

// The working state of one call, lent by the engine's pool.
struct tag_pass {
    const concepts *extractor;
    concepts_context *options;
    concepts_engine *engine;
    const concepts_result *result;
    const char *document;
    // Lent by the engine rather than owned. Numbers are handed out in order of first use, which is
    // also the order the blocks are written in.
    dd_string *names;          // top-tag number k: name at 2k, value text at 2k + 1
    // Maps the name as written in the tag, after any renaming, to its number k.
    hash_string *name_numbers;
    hash_string *values_taken; // (top-tag number, value key)
    uint32_t nb_names = 0;
    d_string *tag;
    d_string *relation_name;
    // Names and values are parallel lists in which each string ends with a null character; the tag
    // writers step through both with strlen plus one.
    d_string *arg_names;
    d_string *arg_values;
};

// Gives the stored string itself, not a copy, so that appending to it extends the entry in place.
// The entry has to exist already, which top_tag_step ensures by setting an empty text when it
// assigns the number.
d_string *value_text(const tag_pass &pass, uint32_t number)
{
    return static_cast<d_string *>(get_at_dp_tab(pass.names->entries, 2 * number + 1));
}

// Relation data of concept i into the pass's strings; the number of values.
uint32_t fetch_relation(tag_pass &pass, uint32_t i, int *is_relation)
{
    // Cleared before the test, or a concept that is no relation would hand the arguments of an
    // earlier one to its tag callback.
    clear_d_string(pass.arg_names);
    clear_d_string(pass.arg_values);
    *is_relation = is_relation_concepts_result(i, pass.extractor, pass.engine, pass.result);
    if (*is_relation == 0)
        return 0;
    return get_relation_concepts_result(pass.relation_name, pass.arg_names, pass.arg_values, i, pass.extractor,
                                        pass.engine, pass.result);
}

// Adds one concept under one type to the text gathered for its top tag. Nothing goes to the output
// here; the text waits in pass.names until all concepts have been seen. The caller may run it
// several times for one concept, with wider types.
void top_tag_step(tag_pass &pass, uint32_t i, const char *type, const char *string, const char *info,
                  uint32_t relevancy, d_string *name)
{
    const concepts_context *options = pass.options;
    // Unless all types are wanted, the type must be listed with the value 1; being present with
    // another number is not enough.
    if (options->meta_top_all == 0 &&
        (options->meta_top_concepts == nullptr || get_info_hash_string(type, options->meta_top_concepts) != 1))
        return;
    // A type without an entry in the map keeps its own name. Two types mapped to one name share a
    // number, and so one block and one set of values already taken.
    if (options->map_meta_top == 0 || options->meta_top_map == nullptr ||
        get_string_hash_string(name, type, options->meta_top_map) == QV_NONE)
        strcpy_d_string(name, type);
    uint32_t number = get_info_hash_string(get_buff_d_string(name), pass.name_numbers);
    if (number == QV_NONE) {
        number = pass.nb_names++;
        add_elt_hash_string(pass.name_numbers, get_buff_d_string(name), number);
        set_at_dd_string(pass.names, 2 * number, get_buff_d_string(name));
        set_at_dd_string(pass.names, 2 * number + 1, "");
    }
    // For the types in tagging_types the matched string decides what is a duplicate, for the
    // others the info. Two spellings with the same info therefore give one value in the second
    // case and two in the first.
    const char *key = in_table(options->tagging_types, type) ? string : info;
    if (get_info_set_hash_string(number, key, pass.values_taken) != QV_NONE)
        return;
    // Recorded before the tag is built, so a value whose callback writes nothing is not offered
    // again under this name.
    add_elt_set_hash_string(pass.values_taken, number, key, 1);
    int is_relation = 0;
    const uint32_t nb_args = fetch_relation(pass, i, &is_relation);
    clear_d_string(pass.tag);
    get_top_tag_concepts_context(pass.tag, type, string, info, relevancy, is_relation, nb_args,
                                 get_buff_d_string(pass.arg_names), get_buff_d_string(pass.arg_values),
                                 pass.document, options);
    const uint64_t n = last_c_d_string(pass.tag);
    if (n == 0)
        return;
    d_string *text = value_text(pass, number);
    // The separator stands between values, not before the first one, and is left out when the new
    // tag brings its own line end. "red" and then "blue" give "red; blue".
    if (last_c_d_string(text) != 0 && get_buff_d_string(pass.tag)[n - 1] != '\n')
        fast_strcat_d_string(text, "; ");
    fast_strncat_d_string(text, get_buff_d_string(pass.tag), n);
}

uint32_t concept_relevancy(const concepts_context *options, uint32_t i, const concepts_result *result)
{
    if (options->compute_frequency == 0)
        return 0;
    const float r = get_relevancy_concepts_result(i, result);
    // The fraction is dropped, so 2.9 becomes 2. Negative values and a NaN fail the comparison and
    // give 0, which keeps them out of the unsigned conversion.
    return r > 0 ? static_cast<uint32_t>(r) : 0;
}

// I of a concept as both passes take it: the condition's answer for "__COND:", the string for
// an empty one. 0 when the condition failed.
int resolve_info(d_string *info, d_string *scratch, const tag_pass &pass, const char *type, const char *string,
                 uint32_t relevancy, uint32_t start, uint32_t end)
{
    if (has_prefix(get_buff_d_string(info), CONCEPTS_COND_PREFIX)) {
        // The answer goes to scratch because info is still being read as the condition's input. An
        // answer that is itself empty stays empty, since the string replaces only an info that was
        // empty from the start.
        if (get_conditional_info_concepts_context(scratch, type, string, get_buff_d_string(info), pass.document,
                                                  relevancy, start, end, pass.options) == 0)
            return 0;
        strcpy_d_string(info, get_buff_d_string(scratch));
    } else if (last_c_d_string(info) == 0) {
        strcpy_d_string(info, string);
    }
    return 1;
}

// "a|b|c" keeps "a|b": the person without the polarity.
void cut_at_second_bar(d_string *info)
{
    char *text = get_buff_d_string(info);
    char *bar = strchr(text, '|');
    char *second = bar != nullptr ? strchr(bar + 1, '|') : nullptr;
    if (second == nullptr)
        return;
    *second = '\0';
    // The d_string keeps its length apart from the terminator, so both must be moved. For "a|b|c"
    // the second bar is at offset 3, which becomes the new length.
    set_last_char_pos_d_string(info, static_cast<uint64_t>(second - text));
}

}  // namespace

// Top tags stand before the text but depend on every concept, so a first loop gathers them and a
// second one writes the tagged text. Both resolve the info afresh, so a condition callback can be
// asked twice about a concept. The result is the number of top-tag names, including names whose
// text stayed empty and got no block.
uint32_t text_process_concepts_result(d_string *out, const char *document, const concepts *extractor,
                                      concepts_context *options, concepts_engine *engine,
                                      const concepts_result *result)
{
    if (QV_FAILED(out != nullptr && document != nullptr && options != nullptr && engine != nullptr &&
                  result != nullptr))
        return 0;
    // The inline loop moves forward through the document and compares each concept with the start
    // of the next, which makes sense only in order of position.
    if (result->ordered_by_relevancy != 0)
        QV_RAISE(0, "text_process_concept_result: Inline tags will not be inserted correctly if results are "
                    "ordered by relevancy.\nCall extract_file_concepts or do not compute relevancy.\n");
    dt_engine *pool = engine->pool;
    dt_lent_hs name_numbers(pool), values_taken(pool), tagged(pool);
    dt_lent_ds type(pool), info(pool), string(pool), name(pool), tag(pool), scratch(pool), relation_name(pool),
        arg_names(pool), arg_values(pool);
    dt_lent_dl ranges(pool), index(pool);
    // Checked as a whole before anything is touched: if one loan failed, the output and the names
    // table are left as they were.
    if (engine->names_table == nullptr || name_numbers.item == nullptr || values_taken.item == nullptr ||
        tagged.item == nullptr || type.item == nullptr || info.item == nullptr || string.item == nullptr ||
        name.item == nullptr || tag.item == nullptr || scratch.item == nullptr || relation_name.item == nullptr ||
        arg_names.item == nullptr || arg_values.item == nullptr || ranges.item == nullptr || index.item == nullptr)
        return 0;
    clear_hash_string(name_numbers.item);
    clear_hash_string(values_taken.item);
    clear_hash_string(tagged.item);
    // This table belongs to the engine and is used again by the next call, so old names must go
    // before numbering restarts at 0. Two calls must not share one engine at the same time.
    clear_dd_string(engine->names_table);
    tag_pass pass{extractor, options, engine, result, document, engine->names_table, name_numbers.item,
                  values_taken.item, 0, tag.item, relation_name.item, arg_names.item, arg_values.item};

    const uint32_t n = nb_concepts_result(result);
    uint32_t start = 0, end = 0;
    for (uint32_t i = 0; i < n; i++) {
        get_type_concepts_result(type.item, i, extractor, result);
        get_info_concepts_result(info.item, i, result);
        get_string_concepts_result(string.item, i, result);
        get_pos_concepts_result(&start, &end, i, result);
        const uint32_t relevancy = concept_relevancy(options, i, result);
        if (resolve_info(info.item, scratch.item, pass, get_buff_d_string(type.item), get_buff_d_string(string.item),
                         relevancy, start, end) == 0)
            continue;
        // A concept that arrives with this type is listed by its matched string. One that gets the
        // type by widening in the loop below keeps its info, because this test is made once,
        // before the loop.
        if (strcmp(get_buff_d_string(type.item), "pqd_per_all") == 0)
            strcpy_d_string(info.item, get_buff_d_string(string.item));
        // Offers the concept under its own type and then under wider ones. A pqd_per_pol with info
        // "a|b|c" is taken as such, then as pqd_per with "a|b", then as pqd_per_all with "a|b". No
        // widening leads back to an earlier type, so the loop ends. The type is read again in each
        // round because the copy may have moved its buffer.
        for (;;) {
            top_tag_step(pass, i, get_buff_d_string(type.item), get_buff_d_string(string.item),
                         get_buff_d_string(info.item), relevancy, name.item);
            const char *t = get_buff_d_string(type.item);
            if (strcmp(t, "pqd_org") == 0) {
                strcpy_d_string(type.item, "pqd_org_all");
            } else if (strcmp(t, "pqd_per") == 0) {
                strcpy_d_string(type.item, "pqd_per_all");
            } else if (strcmp(t, "pqd_per_pol") == 0) {
                strcpy_d_string(type.item, "pqd_per");
                cut_at_second_bar(info.item);
            } else {
                break;
            }
        }
    }

    clear_d_string(out);
    // From here on, copy is the document offset up to which the text has been dealt with. It never
    // moves back, and whatever lies behind it must not be written again.
    size_t copy = write_header(out, document, options->format);
    for (uint32_t k = 0; k < pass.nb_names; k++) {
        d_string *text = value_text(pass, k);
        const uint64_t length = last_c_d_string(text);
        if (length == 0)
            continue;
        const char *top_name = get_at_dd_string(pass.names, 2 * k);
        append_sprintf_d_string(out, "<%s>", top_name);
        // Text made of whole lines starts on a line of its own: "x\n" under T gives "<T>", a line
        // end, "x", a line end and "</T>".
        if (get_buff_d_string(text)[length - 1] == '\n')
            d_string_add_char(out, '\n');
        fast_strncat_d_string(out, get_buff_d_string(text), length);
        append_sprintf_d_string(out, "</%s>\n", top_name);
    }

    // Worked out once per document, since the zone positions do not change while the inline tags
    // are placed.
    get_inline_ranges_concepts_context(ranges.item, index.item, engine->zone_positions, options);
    // is_in_disable_ticker_pos walks the regions with a cursor that does not go back, so they must
    // be in order of start. The sort rearranges the table held by the options, not a copy.
    if (options->disable_ticker_positions != nullptr && options->nb_disable_ticker_positions > 1)
        jeepsort(options->nb_disable_ticker_positions, compare_disable_ticker_pos_callback,
                 exchange_disable_ticker_pos_callback, options->disable_ticker_positions);

    const size_t length = strlen(document);
    bool previous_tagged = false;
    // -1 before the first concept and after one that a concept at 0 follows: nothing consumed
    int64_t previous_end = -1;
    for (uint32_t i = 0; i < n && copy < length; i++) {
        get_type_concepts_result(type.item, i, extractor, result);
        get_info_concepts_result(info.item, i, result);
        get_string_concepts_result(string.item, i, result);
        get_pos_concepts_result(&start, &end, i, result);
        // The next start limits how far an untagged concept may write, which leaves a nested
        // concept its chance to be tagged. After the last concept there is no such limit.
        uint32_t next_start = QV_NONE, next_end = 0;
        if (i + 1 < n)
            get_pos_concepts_result(&next_start, &next_end, i + 1, result);
        const char *t = get_buff_d_string(type.item);
        const char *s = get_buff_d_string(string.item);
        const uint32_t relevancy = concept_relevancy(options, i, result);
        // A refused concept is not skipped here, unlike in the first loop: its text still has to
        // reach the output through the untagged branch.
        const bool allowed = resolve_info(info.item, scratch.item, pass, t, s, relevancy, start, end) != 0;
        size_t from = start, to = end;
        // Starts are ascending, so no later concept can lie inside the text either.
        if (from >= length)
            break;
        // Ends are inclusive, so the last valid one is length - 1.
        if (to >= length)
            to = length - 1;
        if (to < from)   // a span without characters has nothing to tag or replace
            continue;
        // A span starting in text already written (inside an earlier tagged span that a nested
        // concept followed) is treated as overlapping too, or its text would be written twice.
        const size_t concept_from = from, concept_to = to;
        const bool overlaps_tag = (previous_tagged && static_cast<int64_t>(from) <= previous_end) || from < copy;
        // A concept that fills a listed formatting element is tagged around the whole element. For
        // "<b>red</b>" with the concept at 3 to 5, the start moves to 0 and the end to 9, so the
        // new tag encloses the old pair and does not sit inside it. Text already dealt with is out
        // of reach, hence the test against copy.
        if (options->use_formatting_tags != 0 && options->formatting_tags != nullptr && from > copy) {
            size_t k = from;
            while (k > copy && is_blank(document[k - 1]))
                k--;
            // The shortest tag, such as "<b>", takes three characters; the test also keeps the
            // subtraction below from going under zero.
            if (k > copy && document[k - 1] == '>' && k >= 3) {
                const size_t gt = k - 1;
                // The loop steps back before it looks, so the first character tested is two before
                // the '>', which leaves room for a name of at least one character.
                size_t lt = gt - 2 + 1;
                bool found = false;
                while (lt > copy) {
                    lt--;
                    if (document[lt] == '<') {
                        found = true;
                        break;
                    }
                }
                if (found) {
                    // The whole text between the brackets is looked up, so a tag with attributes
                    // matches only an entry that contains them too.
                    const size_t tag_length = gt - lt - 1;
                    strncpy_d_string(name.item, document + lt + 1, tag_length);
                    if (get_info_hash_string(get_buff_d_string(name.item), options->formatting_tags) != QV_NONE) {
                        size_t e = to + 1;
                        while (e < length && is_blank(document[e]))
                            e++;
                        // The tests run from left to right and stop at the first mismatch, so the
                        // document's terminator ends them before anything past it is read.
                        if (document[e] == '<' && document[e + 1] == '/' &&
                            strncmp(document + e + 2, document + lt + 1, tag_length) == 0 &&
                            document[e + 2 + tag_length] == '>') {
                            from = lt;
                            to = e + 2 + tag_length;
                        }
                    }
                }
            }
        }
        // Same choice of key as in top_tag_step, so both passes agree on what counts as the same
        // thing.
        const char *key = in_table(options->tagging_types, t) ? s : get_buff_d_string(info.item);
        // A key is tagged at its first suitable occurrence and left plain afterwards. The order of
        // the tests matters: the disable-ticker test moves a cursor in the options, so it comes
        // last and runs only for concepts that passed all the others.
        const bool tag_it = !overlaps_tag && get_info_hash_string(key, tagged.item) == QV_NONE && allowed &&
                            (options->meta_inline_all != 0 ||
                             is_within_inline_ranges_concepts_context(t, static_cast<uint32_t>(from),
                                                                      static_cast<uint32_t>(to), ranges.item,
                                                                      index.item, options) != 0) &&
                            is_in_disable_ticker_pos(static_cast<uint32_t>(from), static_cast<uint32_t>(to),
                                                     options) == 0;
        if (!tag_it) {   // the element around an untagged concept stays as it is
            from = concept_from;
            to = concept_to;
        }
        if (from > copy) {
            memcat_d_string(out, document + copy, from - copy);
            copy = from;
        }
        if (tag_it) {
            // An empty key is not recorded, so it does not block later concepts that have an empty
            // key too.
            if (*key != '\0')
                add_elt_hash_string(tagged.item, key, 1);
            // A possessive ending is drawn into the tag. With "red" at 0 to 2 in "red's", the
            // apostrophe moves the end to 3 and the s moves it to 4. Reading one past the end is
            // fine because the terminator is there.
            if (document[to + 1] == '\'') {
                to++;
                if (document[to + 1] == 's')
                    to++;
            }
            int is_relation = 0;
            const uint32_t nb_args = fetch_relation(pass, i, &is_relation);
            // Taken from the document and not from the concept's string, so that a surrounding
            // formatting element and a possessive ending are kept.
            strncpy_d_string(scratch.item, document + from, to - from + 1);
            clear_d_string(tag.item);
            get_inline_tag_concepts_context(tag.item, t, get_buff_d_string(scratch.item), get_buff_d_string(info.item),
                                            relevancy, static_cast<uint32_t>(from), static_cast<uint32_t>(to),
                                            is_relation, nb_args, get_buff_d_string(arg_names.item),
                                            get_buff_d_string(arg_values.item), document, options);
            fast_strncat_d_string(out, get_buff_d_string(tag.item), last_c_d_string(tag.item));
            copy = to + 1;
            previous_end = static_cast<int64_t>(to);
        } else {
            // An untagged concept is written as its string in place of the document's characters.
            // Skip is the part of it that earlier output already covers: with a previous end of 7
            // and a start of 5 the first 3 characters are left out. If copy reaches further than
            // the previous end, the larger overlap counts.
            size_t skip =
                previous_end >= static_cast<int64_t>(from) ? static_cast<size_t>(previous_end + 1) - from : 0;
            if (copy > from && copy - from > skip)
                skip = copy - from;
            const size_t string_length = strlen(s);
            size_t k = skip;
            // Stops where the next concept starts, so that one can still write or tag its own
            // text.
            while (k < string_length && from + k < next_start) {
                d_string_add_char(out, s[k]);
                k++;
            }
            if (from + k > copy)
                copy = from + k;
            // The span counts as dealt with even if the string is shorter. For a span from 10 to
            // 19 and a string of 6 characters, copy becomes 20, not 16, unless the next concept
            // starts earlier; then copy stops at that start.
            size_t past = to + 1 < next_start ? to + 1 : next_start;
            if (past > copy)
                copy = past;
            // Cut back to just before a nested concept, so that it is not taken as already
            // covered. An end of 19 with the next start at 12 gives 11.
            previous_end = to >= next_start ? static_cast<int64_t>(next_start) - 1 : static_cast<int64_t>(to);
        }
        previous_tagged = tag_it;
    }
    if (copy < length)
        memcat_d_string(out, document + copy, length - copy);
    return pass.nb_names;
}

// A plainer pass without conditions, renaming, widening or callbacks. Only concepts that belong to
// one of the pattern matches are used, and every suitable occurrence is tagged inline, not just
// the first for each value. Format 1 or 2 without its expected tag raises an error and returns 0
// with the output empty.
uint32_t text_process_concepts_result_old(d_string *out, const char *document, const concepts *extractor,
                                          concepts_context *options, concepts_engine *engine,
                                          const concepts_result *result)
{
    if (QV_FAILED(out != nullptr && document != nullptr && options != nullptr && engine != nullptr &&
                  result != nullptr))
        return 0;
    clear_d_string(out);
    size_t header = 0;
    size_t body_end = 0;   // XML: the body start tag and the blanks after it follow the top tags
    if (options->format == 1 || options->format == 2) {
        // Searched with the closing bracket, so a tag with attributes is not found. Both tags are
        // 6 characters long, which is what the addition to header below relies on.
        const char *tag = options->format == 1 ? strstr(document, "<html>") : strstr(document, "<body>");
        if (tag == nullptr)
            tag = options->format == 1 ? strstr(document, "<HTML>") : strstr(document, "<BODY>");
        if (tag == nullptr) {
            QV_RAISE(0, "Improper format set in context.\n");
            return 0;
        }
        header = static_cast<size_t>(tag - document);
        body_end = header + 6;
        // For HTML the top tags follow the html tag; for XML they go before the body tag. In
        // "<doc><body> Red" the header ends at 5 and body_end at 12, so "<body> " is written after
        // the top tags.
        if (options->format == 1)
            header = body_end;
        else
            while (is_blank(document[body_end]))
                body_end++;
    }
    if (options->format != 2)
        body_end = header;
    dt_engine *pool = engine->pool;
    dt_lent_hs name_numbers(pool), values_taken(pool);
    dt_lent_ds type(pool), value(pool), name(pool), relation_name(pool), arg_names(pool), arg_values(pool);
    if (engine->names_table == nullptr || name_numbers.item == nullptr || values_taken.item == nullptr ||
        type.item == nullptr || value.item == nullptr || name.item == nullptr || relation_name.item == nullptr ||
        arg_names.item == nullptr || arg_values.item == nullptr)
        return 0;
    clear_hash_string(name_numbers.item);
    clear_hash_string(values_taken.item);
    clear_dd_string(engine->names_table);
    dd_string *names = engine->names_table;
    uint32_t nb_names = 0;
    const uint32_t n = nb_concepts_result(result);
    for (uint32_t i = 0; i < n; i++) {
        if (concept_match_concepts_result(result, i) >= result->nb_pattern_matches)
            continue;
        get_type_concepts_result(type.item, i, extractor, result);
        const char *t = get_buff_d_string(type.item);
        if (options->meta_top_all == 0 &&
            (options->meta_top_concepts == nullptr || get_info_hash_string(t, options->meta_top_concepts) != 1))
            continue;
        // This one type is listed by its info; the others are listed by the matched string.
        if (strcmp(t, "JOB_CATEGORY") == 0)
            get_info_concepts_result(value.item, i, result);
        else
            get_string_concepts_result(value.item, i, result);
        // The name gets its number before the value is checked, so a type whose values are all
        // empty is still counted and written as an empty pair of tags.
        uint32_t number = get_info_hash_string(t, name_numbers.item);
        if (number == QV_NONE) {
            number = nb_names++;
            add_elt_hash_string(name_numbers.item, t, number);
            set_at_dd_string(names, 2 * number, t);
            set_at_dd_string(names, 2 * number + 1, "");
        }
        const char *v = get_buff_d_string(value.item);
        if (get_info_set_hash_string(number, v, values_taken.item) != QV_NONE || *v == '\0')
            continue;
        add_elt_set_hash_string(values_taken.item, number, v, 1);
        auto *text = static_cast<d_string *>(get_at_dp_tab(names->entries, 2 * number + 1));
        if (last_c_d_string(text) != 0)
            fast_strcat_d_string(text, "; ");
        fast_strcat_d_string(text, v);
        // A relation's arguments follow its value in brackets, as in "red (a=1 b=2)". A repeated
        // value was dropped above, so the arguments of its first occurrence are the ones shown.
        if (is_relation_concepts_result(i, extractor, engine, result) == 0)
            continue;
        const uint32_t nb_args = get_relation_concepts_result(relation_name.item, arg_names.item, arg_values.item, i,
                                                              extractor, engine, result);
        fast_strcat_d_string(text, " (");
        const char *arg_name = get_buff_d_string(arg_names.item);
        const char *arg_value = get_buff_d_string(arg_values.item);
        for (uint32_t k = 0; k < nb_args; k++) {
            append_sprintf_d_string(text, "%s%s=%s", k == 0 ? "" : " ", arg_name, arg_value);
            arg_name += strlen(arg_name) + 1;
            arg_value += strlen(arg_value) + 1;
        }
        fast_strcat_d_string(text, ")");
    }
    memcat_d_string(out, document, header);
    for (uint32_t k = 0; k < nb_names; k++) {
        const char *top_name = get_at_dd_string(names, 2 * k);
        append_sprintf_d_string(out, "<%s>%s</%s>\n", top_name, get_at_dd_string(names, 2 * k + 1), top_name);
    }
    size_t copy = header;
    if (body_end > copy) {
        memcat_d_string(out, document + copy, body_end - copy);
        copy = body_end;
    }
    const size_t length = strlen(document);
    for (uint32_t i = 0; i < n; i++) {
        if (concept_match_concepts_result(result, i) >= result->nb_pattern_matches)
            continue;
        uint32_t start = 0, end = 0;
        get_pos_concepts_result(&start, &end, i, result);
        // The first of two overlapping concepts wins: one that starts before copy is dropped
        // whole. This also drops concepts inside the header, which has been written by now.
        if (start < copy || start >= length || end < start)
            continue;
        get_type_concepts_result(type.item, i, extractor, result);
        const char *t = get_buff_d_string(type.item);
        if (options->meta_inline_all == 0 &&
            (options->meta_body_concepts == nullptr || get_info_hash_string(t, options->meta_body_concepts) != 1))
            continue;
        // The end is inclusive and clipped to the last character. For "red" at 2 to 4 in "a red
        // b", 3 characters go between the tags and copy becomes 5.
        const size_t to = end < length ? end : length - 1;
        memcat_d_string(out, document + copy, start - copy);
        append_sprintf_d_string(out, "<%s>", t);
        memcat_d_string(out, document + start, to - start + 1);
        append_sprintf_d_string(out, "</%s>", t);
        copy = to + 1;
    }
    if (copy < length)
        memcat_d_string(out, document + copy, length - copy);
    return nb_names;
}

// The unnamed parameters keep the signature equal to that of a configured callback, so that
// get_inline_tag_concepts_context can call either through one pointer.
void get_default_inline_tag_concepts_context(d_string *out, const char *type, const char *text, const char *,
                                             uint32_t, uint32_t, uint32_t, int, uint32_t, const char *,
                                             const char *, const char *, uint64_t)
{
    sprintf_d_string(out, "<%s>%s</%s>", type, text, type);
}

// Writes the info, followed by the arguments if there are any: "red" with the names a and b and
// the values 1 and 2 gives "red (a=1 b=2)". Both lists must hold nb_args strings, each with its
// own terminator. A list that starts with an empty string counts as having no arguments.
void get_default_top_tag_concepts_context(d_string *out, const char *, const char *, const char *info, uint32_t,
                                          int, uint32_t nb_args, const char *arg_names, const char *arg_values,
                                          const char *, uint64_t)
{
    strcpy_d_string(out, info);
    if (nb_args == 0 || arg_names == nullptr || arg_values == nullptr || *arg_names == '\0' || *arg_values == '\0')
        return;
    fast_strcat_d_string(out, " (");
    for (uint32_t k = 0; k < nb_args; k++) {
        append_sprintf_d_string(out, "%s%s=%s", k == 0 ? "" : " ", arg_names, arg_values);
        arg_names += strlen(arg_names) + 1;
        arg_values += strlen(arg_values) + 1;
    }
    fast_strcat_d_string(out, ")");
}

void get_top_tag_concepts_context(d_string *out, const char *type, const char *string, const char *info,
                                  uint32_t relevancy, int is_relation, uint32_t nb_args, const char *arg_names,
                                  const char *arg_values, const char *document, const concepts_context *options)
{
    // The table holds untyped pointers, so the compiler cannot check this cast: whatever is stored
    // for a type must have exactly the signature of a top-tag callback.
    auto callback = reinterpret_cast<concepts_top_tag_callback>(type_callback(options, type, options->top_callbacks));
    if (callback == nullptr)
        callback = options->default_top_callback;
    // The order is the type's own callback, then the options' default, then the built-in form. The
    // built-in one has no use for user data and gets 0.
    if (callback == nullptr) {
        get_default_top_tag_concepts_context(out, type, string, info, relevancy, is_relation, nb_args, arg_names,
                                             arg_values, document, 0);
        return;
    }
    callback(out, type, string, info, relevancy, is_relation, nb_args, arg_names, arg_values, document,
             options->user_data);
}

void get_inline_tag_concepts_context(d_string *out, const char *type, const char *text, const char *info,
                                     uint32_t relevancy, uint32_t start, uint32_t end, int is_relation,
                                     uint32_t nb_args, const char *arg_names, const char *arg_values,
                                     const char *document, const concepts_context *options)
{
    auto callback =
        reinterpret_cast<concepts_inline_tag_callback>(type_callback(options, type, options->inline_callbacks));
    if (callback == nullptr)
        callback = options->default_inline_callback;
    // With the built-in function as the last choice the pointer is never null at the call.
    if (callback == nullptr)
        callback = get_default_inline_tag_concepts_context;
    callback(out, type, text, info, relevancy, start, end, is_relation, nb_args, arg_names, arg_values, document,
             options->user_data);
}

int get_conditional_info_concepts_context(d_string *out, const char *type, const char *string, const char *info,
                                          const char *document, uint32_t relevancy, uint32_t start, uint32_t end,
                                          const concepts_context *options)
{
    // Emptied first, so that a caller does not find an earlier answer when there is no callback.
    // The 0 returned in that case refuses the concept in both passes.
    clear_d_string(out);
    if (options->conditional_callback == nullptr)
        return 0;
    // The callback takes the document after the positions, unlike this function, which takes it
    // before the relevancy.
    return options->conditional_callback(out, type, string, info, relevancy, start, end, document,
                                         options->user_data);
}

// Lays the allowed ranges of all inline concepts end to end as (start, end) pairs. Those of
// concept j are the pairs from index[j] up to, but not including, index[j + 1]. With two zones for
// the first concept, none for the second and one for the third, index holds 0, 2, 2, 3.
void get_inline_ranges_concepts_context(dl_tab *ranges, dl_tab *index, const dl_tab *zone_positions,
                                        const concepts_context *options)
{
    clear_dl_tab(ranges);
    clear_dl_tab(index);
    if (options->nb_inline_concepts == 0 || options->inline_zones == nullptr) {
        // no zones known: the first pair is (0, 0) and holds nothing but a span at 0
        set_at_dl_tab(ranges, 0, zone_positions != nullptr ? get_at_dl_tab(zone_positions, 0) : 0);
        set_at_dl_tab(ranges, 1, zone_positions != nullptr ? get_at_dl_tab(zone_positions, 1) : 0);
        set_at_dl_tab(index, 0, 0);
        set_at_dl_tab(index, 1, 2);
        return;
    }
    uint32_t nb_pairs = 0;
    for (uint32_t j = 0; j < options->nb_inline_concepts; j++) {
        set_at_dl_tab(index, j, static_cast<int32_t>(nb_pairs));
        const auto *zones = static_cast<const d_strings *>(get_at_dp_tab(options->inline_zones, j));
        const uint32_t nb_zones = zones != nullptr ? get_nb_strings_d_strings(zones) : 0;
        for (uint32_t z = 0; z < nb_zones; z++) {
            const char *zone = get_at_d_strings(nullptr, zones, z);
            const uint32_t number =
                zone != nullptr && options->fields != nullptr ? get_info_hash_string(zone, options->fields) : QV_NONE;
            // A zone name that is not among the fields adds no pair, and neither does one without
            // a position in this document. A concept left without pairs is not tagged inline
            // anywhere.
            if (number == QV_NONE || zone_positions == nullptr)
                continue;
            const auto zone_start = static_cast<uint32_t>(get_at_dl_tab(zone_positions, 2 * number));
            const auto zone_end = static_cast<uint32_t>(get_at_dl_tab(zone_positions, 2 * number + 1));
            if (zone_start == QV_NONE || zone_end == QV_NONE)
                continue;
            set_at_dl_tab(ranges, 2 * nb_pairs, static_cast<int32_t>(zone_start));
            set_at_dl_tab(ranges, 2 * nb_pairs + 1, static_cast<int32_t>(zone_end));
            nb_pairs++;
        }
        // Written even if no pair was added, since the lookup reads both index[j] and index[j + 1]
        // to find an empty stretch.
        set_at_dl_tab(index, j + 1, static_cast<int32_t>(nb_pairs));
    }
}

// Tells whether a span may be tagged inline for its type. It relies on ranges and index as filled
// by get_inline_ranges_concepts_context with the same options.
int is_within_inline_ranges_concepts_context(const char *type, uint32_t start, uint32_t end, const dl_tab *ranges,
                                             const dl_tab *index, const concepts_context *options)
{
    auto range = [&](uint32_t k) { return static_cast<uint32_t>(get_at_dl_tab(ranges, k)); };
    if (options->nb_inline_concepts == 0 || options->inline_concepts == nullptr) {
        if (options->meta_body_concepts == nullptr) return 0;
        const uint32_t body = get_info_hash_string(type, options->meta_body_concepts);
        // Without per-concept zones only the first pair counts, and the type must be listed with a
        // number other than 0.
        return body != 0 && body != QV_NONE && start >= range(0) && end <= range(1) ? 1 : 0;
    }
    const uint32_t j = get_info_hash_string(type, options->inline_concepts);
    if (j == QV_NONE)
        return 0;
    const auto first = static_cast<uint32_t>(get_at_dl_tab(index, j));
    const auto last = static_cast<uint32_t>(get_at_dl_tab(index, j + 1));
    // The span has to fit into a single range, both ends included; two adjoining ranges are not
    // joined. In a range from 10 to 50, the span 12 to 50 passes and 48 to 51 does not.
    for (uint32_t k = first; k < last; k++)
        if (start >= range(2 * k) && end <= range(2 * k + 1))
            return 1;
    return 0;
}

// Tells whether a span lies wholly inside a disabled region. The cursor in the options remembers
// where the last search stopped, so a run over a document passes each region once. This needs
// regions sorted by start and spans asked for in ascending order.
int is_in_disable_ticker_pos(uint32_t start, uint32_t end, concepts_context *options)
{
    const uint32_t nb = options->nb_disable_ticker_positions;
    const dl_tab *regions = options->disable_ticker_positions;
    if (regions == nullptr || nb == 0 || options->disable_ticker_cursor >= nb)
        return 0;
    for (uint32_t k = options->disable_ticker_cursor; k < nb; k++) {
        const auto region_start = static_cast<uint32_t>(get_at_dl_tab(regions, 2 * k));
        const auto region_end = static_cast<uint32_t>(get_at_dl_tab(regions, 2 * k + 1));
        // The regions are sorted, so a span that ends before this one cannot lie in a later one.
        // The cursor stays here because the next span may reach this region.
        if (start < region_start && end < region_start) {
            options->disable_ticker_cursor = k;
            return 0;
        }
        if (start >= region_start && end <= region_end) {
            options->disable_ticker_cursor = k;
            return 1;
        }
    }
    // Every region has been passed, so later calls return at once. With regions 5 to 9 and 20 to
    // 30, the span 22 to 25 leaves the cursor at 1 and a following 40 to 42 sets it to 2.
    options->disable_ticker_cursor = nb;
    return 0;
}

// The arguments are region numbers, not table slots: region i has its start at 2i and its end at
// 2i + 1. Only starts are compared, and equal ones give -1, never 0.
int compare_disable_ticker_pos_callback(uint32_t i, uint32_t j, void *positions)
{
    const auto *regions = static_cast<const dl_tab *>(positions);
    return get_at_dl_tab(regions, 2 * i) > get_at_dl_tab(regions, 2 * j) ? 1 : -1;
}

void exchange_disable_ticker_pos_callback(uint32_t i, uint32_t j, void *positions)
{
    auto *regions = static_cast<dl_tab *>(positions);
    // Both slots have to move together, or a start would be paired with the end of another region.
    for (uint32_t k = 0; k < 2; k++) {
        const int32_t at_i = get_at_dl_tab(regions, 2 * i + k);
        set_at_dl_tab(regions, 2 * i + k, get_at_dl_tab(regions, 2 * j + k));
        set_at_dl_tab(regions, 2 * j + k, at_i);
    }
}
