/*
 * Writes the input text with inline tags around spans, and prints the two info values of a
 * rule-tree node. Tagging runs in two passes: spans in entry order become numbered records, one
 * per start character, so that a REF can name a record by its number. A sorted copy of the records
 * is then written out with one read position that moves forward through the text.
 */
#include "qvkowa/li/li_result_text.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "qvstd/d_string.h"
#include "zade/dt_tree.h"

namespace {

constexpr int32_t NO_ENTRY = -1;

struct span_record {
    uint32_t start;
    uint32_t end;
    int32_t concept_place;   // NO_ENTRY: only an export points here
    int32_t reference;       // record number of the antecedent, or NO_ENTRY
    int32_t number;          // order of making, printed as ID
};

// Frees the string on early returns too. s is null when the string could not be made, so it is
// tested before use.
struct string_holder {
    d_string *s = init_d_string(16);
    ~string_holder() { free_d_string(s); }
};

// Copies text[from .. to] (inclusive, clipped to the text) and moves the read position
// past it; nothing when the position is already past.
int copy_upto(d_string *out, const char *text, uint64_t length, uint64_t &position, uint64_t to)
{
    // The sum is made in 64 bits, so an end of 4294967295 does not wrap to 0. With length 10 and
    // to 20, stop is 10.
    uint64_t stop = std::min<uint64_t>(to + 1, length);
    if (position >= stop) return 1;
    if (!memcat_d_string(out, text + position, stop - position)) return 0;
    position = stop;
    return 1;
}

}  // namespace

void display_dt_tree_node_li_result(FILE *stream, dt_tree_node *node)
{
    if (!node || !stream) return;
    string_holder term, id;
    if (!term.s || !id.s) return;
    if (!get_info_dt_tree_node(term.s, "RULE_TERM", node)) clear_d_string(term.s);
    if (!get_info_dt_tree_node(id.s, "RULE_ID", node)) clear_d_string(id.s);
    fprintf(stream, "RULE_TERM:%s, ", get_buff_d_string(term.s));
    fprintf(stream, "RULE_ID:%s", get_buff_d_string(id.s));
}

int inline_tags_from_spans_li_result(d_string *out, const char *text, uint64_t length,
                                     const li_inline_span *spans, uint32_t nb_spans)
{
    std::vector<span_record> records;
    std::unordered_map<uint32_t, int32_t> by_start;   // start character -> record number
    records.reserve(nb_spans);
    auto make = [&](uint32_t start, uint32_t end, int32_t place, int32_t reference) {
        // The number is also the index in records, which is how by_start leads back to a record.
        auto number = static_cast<int32_t>(records.size());
        records.push_back({start, end, place, reference, number});
        by_start.emplace(start, number);
        return number;
    };
    for (uint32_t i = 0; i < nb_spans; ++i) {
        const li_inline_span &span = spans[i];
        int32_t reference = NO_ENTRY;
        if (span.has_export) {
            auto known = by_start.find(span.export_start);
            reference = known != by_start.end()
                            ? known->second
                            : make(span.export_start, span.export_end, NO_ENTRY, NO_ENTRY);
        }
        auto known = by_start.find(span.start);
        if (known == by_start.end()) {
            make(span.start, span.end, static_cast<int32_t>(i), reference);
            continue;
        }
        // Taken after the antecedent was made: push_back can move the records, since a span can
        // add two and room is reserved for one.
        span_record &record = records[known->second];
        // The first concept at a start gives the name, but the record keeps the end it was made
        // with. An antecedent 5..8 met later as a concept starting at 5 takes that concept's name
        // and still ends at 8.
        if (record.concept_place == NO_ENTRY) record.concept_place = static_cast<int32_t>(i);
        if (record.reference == NO_ENTRY) record.reference = reference;
    }
    std::vector<span_record> ordered = records;
    std::stable_sort(ordered.begin(), ordered.end(), [](const span_record &a, const span_record &b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });

    uint64_t position = 0;
    for (const span_record &record : ordered) {
        const char *name = record.concept_place == NO_ENTRY ? nullptr : spans[record.concept_place].name;
        if (!name || !*name) name = "COREF";
        if (record.start > 0 && !copy_upto(out, text, length, position, record.start - 1uLL)) return 0;
        bool ok = record.reference == NO_ENTRY
                      ? append_sprintf_d_string(out, "<%s ID=\"%d\">", name, record.number) != 0
                      : append_sprintf_d_string(out, "<%s ID=\"%d\"  REF=\"%d\">", name, record.number,
                                                record.reference) != 0;
        // A span overlapping text already written wraps what is left of it: after 0..9, a span
        // 5..12 gets characters 10..12 between its tags.
        if (!ok || !copy_upto(out, text, length, position, record.end)) return 0;
        if (!append_sprintf_d_string(out, "</%s>", name)) return 0;
    }
    if (position < length && !memcat_d_string(out, text + position, length - position)) return 0;
    return 1;
}
