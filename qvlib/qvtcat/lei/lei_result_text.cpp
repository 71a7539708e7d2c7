/*
 * Turns the facts of a result into text: a readable listing, XML, and caller templates with
 * argument values filled in. All three read the facts through the getters, so a position without a
 * found argument still shows its concept, with an empty string. The XML calls meet in
 * write_fact_xml and the two substitution calls in substitute, which differ only in how a value is
 * appended. The listing uses heap strings of its own, while XML and substitution borrow strings
 * from the caller's pools for the length of the call.
 */
#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/query_escape.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtcat/lei/lei_result_strings.h"
#include "qvuni/escape.h"
#include "zade/dt_engine.h"

namespace {

constexpr const char *kRule = "-----------------";   // 17

// Writes the fact's XML with concept and value strings the caller lends.
int write_fact_xml(d_string *out, uint32_t fact, const lei_result *result, const lei *engine, d_string *concept_name,
                   d_string *value)
{
    // Clearing comes before the range test, so an out-of-range fact leaves an empty out rather
    // than the XML of an earlier call.
    clear_d_string(out);
    const uint32_t nb_args = get_fact_nb_args_lei_result(fact, result);
    if (nb_args == QV_NONE)
        return 0;
    // value holds the predicate name only until it is appended; the loop below then reuses it for
    // each argument.
    get_fact_predicate_lei_result(value, fact, result, engine);
    fast_strcat_d_string(out, "<FACT predicate=\"");
    append_sgml_escaping(get_buff_d_string(value), -1, 1, out);
    fast_strcat_d_string(out, "\">\n");
    for (uint32_t position = 0; position < nb_args; position++) {
        // The return value is not needed: an argument that was not found comes back as an empty
        // string, and its ARG element is still written. With two positions and only the first
        // found, argpos 0 has text and argpos 1 is empty.
        get_fact_arg_lei_result(concept_name, value, fact, position, result, engine);
        append_sprintf_d_string(out, "<ARG argpos=\"%u\" concept=\"", position);
        append_sgml_escaping(get_buff_d_string(concept_name), -1, 1, out);
        fast_strcat_d_string(out, "\">");
        append_sgml_escaping(get_buff_d_string(value), -1, 1, out);
        fast_strcat_d_string(out, "</ARG>\n");
    }
    fast_strcat_d_string(out, "</FACT>\n");
    return 1;
}

// The name after a "$": the longest run of upper-case ASCII letters, digits, "-" and "_".
size_t name_length(const char *p)
{
    // The terminating zero is in none of the ranges, so the scan stops at the end of the text.
    // "CITY-2 x" gives 6, "City" gives 1 and "city" gives 0.
    size_t n = 0;
    while ((p[n] >= 'A' && p[n] <= 'Z') || (p[n] >= '0' && p[n] <= '9') || p[n] == '-' || p[n] == '_')
        n++;
    return n;
}

// The string of the fact's first argument of that concept into value; false when none has it.
bool argument_of(d_string *value, d_string *concept_name, const char *name, size_t length, uint32_t fact,
                 const lei_result *result, const lei *engine)
{
    const uint32_t nb_args = get_fact_nb_args_lei_result(fact, result);
    // QV_NONE means there is no such fact; it must not reach the loop as an argument count.
    if (nb_args == QV_NONE)
        return false;
    for (uint32_t position = 0; position < nb_args; position++) {
        get_fact_arg_lei_result(concept_name, value, fact, position, result, engine);
        // name points into the template and has no terminator of its own, so lengths are compared
        // first: PER does not match PERSON. The first position with the concept wins even when its
        // argument is unset, and value is then empty.
        if (last_c_d_string(concept_name) == length && std::memcmp(get_buff_d_string(concept_name), name, length) == 0)
            return true;
    }
    return false;
}

// One pass over text, copying plain stretches and replacing names. Inserted values are not scanned
// again, so a "$" inside a value stays as it is. The result of 1 does not tell whether every name
// was found; a missing one shows only as a warning.
int substitute(d_string *out, const char *text, uint32_t fact, const lei_result *result, const lei *engine,
               dt_engine *pools, bool quoted)
{
    if (QV_FAILED(out != nullptr && text != nullptr && pools != nullptr))
        return 1;
    clear_d_string(out);
    dt_lent_ds concept_name(pools);
    dt_lent_ds value(pools);
    dt_lent_ds name(pools);
    for (const char *p = text; *p != '\0';) {
        const char *dollar = std::strchr(p, '$');
        if (dollar == nullptr) {
            fast_strcat_d_string(out, p);
            break;
        }
        fast_strncat_d_string(out, p, static_cast<uint64_t>(dollar - p));
        const char *start = dollar + 1;
        const size_t length = name_length(start);
        // Moves past the name before the lookup, so the continue for a missing concept also makes
        // progress. In "$Xy" the name is "X" and copying resumes at "y".
        p = start + length;
        if (!argument_of(value.item, concept_name.item, start, length, fact, result, engine)) {
            // The warning needs a terminated string, which the name inside text is not.
            strncpy_d_string(name.item, start, length);
            QV_RAISE(QV_ERR_WARNING, "No argument of type %s in the extracted predicate", get_buff_d_string(name.item));
            continue;
        }
        if (quoted)
            append_query_phrase_literal(get_buff_d_string(value.item), out);
        else
            fast_strcat_d_string(out, get_buff_d_string(value.item));
    }
    return 1;
}

}  // namespace

void display_facts_lei_result(FILE *stream, const lei_result *result, const char *input, const lei *engine)
{
    if (stream == nullptr || result == nullptr)
        return;
    // The four strings are reused for every fact and freed by their destructors on return.
    lei_heap_string predicate, matched, concept_name, value;
    std::fprintf(stream, "INPUT: %s\n", input != nullptr ? input : "");
    std::fprintf(stream, "%d facts:\n", static_cast<int>(result->nb_facts));
    for (uint32_t fact = 0; fact < result->nb_facts; fact++) {
        uint32_t first_byte = 0, last_byte = 0, first_word = 0, last_word = 0;
        get_fact_pos_lei_result(&first_byte, &last_byte, &first_word, &last_word, fact, result, engine);
        // Without the clear, a fact whose predicate cannot be named could be printed under the
        // previous fact's name.
        if (get_fact_predicate_lei_result(predicate.s, fact, result, engine) == 0)
            clear_d_string(predicate.s);
        get_fact_matching_string_lei_result(matched.s, fact, result, engine);
        const uint32_t nb_args = get_fact_nb_args_lei_result(fact, result);
        std::fprintf(stream, "\n%s\n", kRule);
        // Each end is printed as word(byte): words 4 to 6 over bytes 17 to 31 give [4(17)-6(31)].
        std::fprintf(stream, "FACT %d: [%d(%d)-%d(%d)] /%s/: %s\n", static_cast<int>(fact),
                     static_cast<int>(first_word), static_cast<int>(first_byte), static_cast<int>(last_word),
                     static_cast<int>(last_byte), predicate.text(), matched.text());
        std::fprintf(stream, "%d ARGS:\n", static_cast<int>(nb_args));
        for (uint32_t position = 0; position < nb_args; position++) {
            get_fact_arg_lei_result(concept_name.s, value.s, fact, position, result, engine);
            std::fprintf(stream, "ARG %d [%s] : %s\n", static_cast<int>(position), concept_name.text(), value.text());
        }
        std::fprintf(stream, "\n%s\n", kRule);
    }
}

void display_facts_lei_result_std(const lei_result *result, const char *input, const lei *engine)
{
    // If the diagnostic output has no stream, the null check in the called function makes this
    // print nothing.
    display_facts_lei_result(qv_diag_stream(QV_DIAG_OUTPUT), result, input, engine);
}

int get_fact_xml_lei_result(d_string *out, uint32_t fact, const lei_result *result, const lei *engine,
                            lei_engine *scratch)
{
    if (QV_FAILED(out != nullptr && scratch != nullptr && scratch->dt_engine != nullptr))
        return 0;
    // Both strings are lent by the scratch pools and go back when the function returns, so out
    // must be the caller's own string.
    dt_lent_ds concept_name(scratch->dt_engine);
    dt_lent_ds value(scratch->dt_engine);
    return write_fact_xml(out, fact, result, engine, concept_name.item, value.item);
}

void display_facts_xml_lei_result(FILE *stream, const lei_result *result, int, const lei *engine,
                                  lei_engine *scratch)
{
    if (stream == nullptr || result == nullptr || QV_FAILED(scratch != nullptr && scratch->dt_engine != nullptr))
        return;
    // One lent string serves all facts, since each call below clears it first; the nested call
    // borrows two more from the same pools.
    dt_lent_ds xml(scratch->dt_engine);
    for (uint32_t fact = 0; fact < result->nb_facts; fact++) {
        get_fact_xml_lei_result(xml.item, fact, result, engine, scratch);
        std::fprintf(stream, "XML:\n%s\n", get_buff_d_string(xml.item));
    }
}

int substitute_args_in_string_lei(d_string *out, const char *text, uint32_t fact, const lei_result *result,
                                  const lei *engine, dt_engine *pools)
{
    // Values go in exactly as found, which suits plain text; for a query, use the quoted form.
    return substitute(out, text, fact, result, engine, pools, false);
}

int substitute_quoted_args_in_string_lei(d_string *out, const char *text, uint32_t fact,
                                         const lei_result *result, const lei *engine, dt_engine *pools)
{
    return substitute(out, text, fact, result, engine, pools, true);
}
