// The pattern tagger's rule table: the rules text file, the record's stream form and its
// release. Rule i names the grammar automaton's final states of type i + 1, so the table
// keeps file order exactly.
#include <cstdlib>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr uint32_t kStringsRoom = 10000;
constexpr uint32_t kPrioritiesRoom = 1000;

void free_rules(htag_rules *r)
{
    rm_d_strings(r->patterns, r->patterns != nullptr ? r->patterns->owner : 0);
    rm_d_strings(r->outputs, r->outputs != nullptr ? r->outputs->owner : 0);
    free_dl_tab(r->priorities);
    qv_free(r);
}

// One rule: pattern and output are the texts before and between the two '$'.
bool add_rule(htag_rules *r, const char *pattern, const char *first, const char *second)
{
    // strtol reads what atol reads, without atol's undefined result for a huge number.
    const auto priority = static_cast<int32_t>(strtol(second + 1, nullptr, 10));
    if (d_strings_add_str_with_length(r->patterns, pattern, static_cast<uint32_t>(first - pattern)) == 0 ||
        d_strings_add_str_with_length(r->outputs, first + 1, static_cast<uint32_t>(second - first - 1)) == 0 ||
        set_at_dl_tab(r->priorities, static_cast<uint32_t>(r->nb_rules), priority) == nullptr)
        return false;
    r->nb_rules++;
    return true;
}

// Every entry of a line: after an entry the scan resumes right behind its second '$', so
// the priority's digits open the next entry's pattern.
bool add_line_rules(htag_rules *r, const char *line)
{
    for (const char *scan = line;;) {
        const char *first = strchr(scan, '$');
        const char *second = first != nullptr ? strchr(first + 1, '$') : nullptr;
        if (second == nullptr)
            return true;
        if (!add_rule(r, scan, first, second))
            return false;
        scan = second + 1;
    }
}

}   // namespace

htag_rules *init_htag_rules()
{
    auto *r = static_cast<htag_rules *>(qv_alloc0(sizeof(htag_rules)));
    if (r == nullptr)
        return nullptr;
    r->patterns = init_d_strings(kStringsRoom);
    r->outputs = init_d_strings(kStringsRoom);
    r->priorities = init_dl_tab(kPrioritiesRoom);
    if (r->patterns == nullptr || r->outputs == nullptr || r->priorities == nullptr) {
        free_rules(r);
        return nullptr;
    }
    return r;
}

htag_rules *load_rules(const char *path)
{
    FILE *in = path != nullptr ? fopen(path, "r") : nullptr;
    if (in == nullptr)
        return nullptr;
    htag_rules *r = init_htag_rules();
    bool ok = r != nullptr;
    line_reader lines(in);
    while (ok && lines.next())
        ok = add_line_rules(r, lines.text());
    fclose(in);
    if (!ok && r != nullptr) {
        free_rules(r);
        return nullptr;
    }
    return r;
}

void rm_htag_rules(htag_rules *r, int32_t owner)
{
    if (release_owned_use_record(r, owner))
        free_rules(r);
}

// Stream form: the patterns and the outputs (d_strings records), then the priorities
// (a dl_tab record). The number of rules read from text is not kept.
int write_rules(FILE *file, const htag_rules *r)
{
    if (QV_FAILED(file != nullptr && r != nullptr) || r->patterns == nullptr || r->outputs == nullptr ||
        r->priorities == nullptr)
        return 0;
    return write_d_strings(file, r->patterns) == 1 && write_d_strings(file, r->outputs) == 1 &&
                   write_dl_tab(file, r->priorities) == 1
               ? 1
               : 0;
}

htag_rules *read_rules(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    auto *r = static_cast<htag_rules *>(qv_alloc0(sizeof(htag_rules)));
    if (r == nullptr)
        return nullptr;
    if ((r->patterns = read_d_strings(nullptr, file)) == nullptr ||
        (r->outputs = read_d_strings(nullptr, file)) == nullptr || (r->priorities = read_dl_tab(file)) == nullptr) {
        free_rules(r);
        return nullptr;
    }
    // Tagging reads rule r's output for every final state of type r + 1: one per pattern.
    if (get_nb_strings_d_strings(r->patterns) != get_nb_strings_d_strings(r->outputs)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt tagger record: %s\n", "rule outputs");
        free_rules(r);
        return nullptr;
    }
    return r;
}
