/*
 * Reads fact XML into tables of expected facts, gives them back through getters or as XML, and
 * prints those that a fact result lacks. Loading goes from load_lei_ref through
 * load_from_string_lei_ref to ref_reader, which gathers one fact in a fact_in and copies it into
 * the tables when its closing tag comes. A fact is one row index shared by the four tables, and
 * nb_facts alone decides which rows count. The comparison loads a reference of its own, tries the
 * result's facts against each expected one until one fits, and prints an expected fact that none
 * fits.
 */
#include "qvtcat/lei/lei_ref.h"

#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/lei/lei_d_stream.h"
#include "qvtcat/lei/lei_result_strings.h"
#include "qvuni/escape.h"

namespace {

constexpr uint32_t kTableSize = 100;
// Predicates have a handful of arguments; a larger position is a damaged file, and taking it
// would make every later reader walk that many empty positions.
constexpr uint32_t kMostArgs = 1024;

// Reader and writer share these opening tags, so a change here alters both the accepted and the
// written form. The tag ends with the opening quote, so the predicate name starts right after it.
constexpr const char *kFactOpen = "<FACT predicate=\"";
constexpr const char *kArgOpen = "<ARG argpos=";
constexpr const char *kArgClose = "</ARG>";
constexpr const char *kFactClose = "</FACT>";

// Also runs on a half-built record from init_lei_ref, where some of the tables may be null.
void free_parts(lei_ref *r)
{
    rm_d_strings(r->predicates, 0);
    free_dl_tab(r->arg_counts);
    free_d2_strings(r->args);
    free_dl2_tab(r->arg_set);
    qv_free(r);
}

// strncmp stops at the NUL of p, so a tag cut off by the end of the text compares unequal without
// a read past the end.
bool starts_with(const char *p, const char *prefix) { return std::strncmp(p, prefix, std::strlen(prefix)) == 0; }

bool has_fact(const lei_ref *r, uint32_t fact) { return r != nullptr && fact < r->nb_facts; }

// One fact while it is read; stored only when its "</FACT>" comes.
struct fact_in {
    std::string predicate;
    std::vector<std::string> args;
    std::vector<bool> given;
};

struct ref_reader {
    lei_ref *ref;
    d_string *plain;   // unescaped text

    // Copies the bytes from..to into plain and decodes them there, with plain as both source and
    // target. The next call overwrites the returned text, so callers copy it into a std::string at
    // once.
    const char *unescape(const char *from, const char *to)
    {
        strncpy_d_string(plain, from, static_cast<uint64_t>(to - from));
        remove_sgml_escaping(get_buff_d_string(plain), plain);
        return get_buff_d_string(plain);
    }

    // Fills the row at nb_facts and raises the count last: when a table cannot grow, the
    // half-written row stays invisible and the next store writes over it.
    bool store(const fact_in &f)
    {
        const uint32_t i = ref->nb_facts;
        const auto count = static_cast<uint32_t>(f.args.size());
        if (compact_set_at_d_strings(ref->predicates, i, f.predicate.c_str()) == 0 ||
            set_at_dl_tab(ref->arg_counts, i, static_cast<int32_t>(count)) == nullptr)
            return false;
        // Positions that the text skipped are written too, with flag 0 and an empty string,
        // because after clear_lei_ref the row may still hold an older fact's values.
        for (uint32_t position = 0; position < count; position++) {
            if (set_at_dl2_tab(ref->arg_set, i, position, f.given[position] ? 1 : 0) == nullptr ||
                compact_set_at_d2_strings(ref->args, i, position, f.args[position].c_str()) == 0)
                return false;
        }
        ref->nb_facts = i + 1;
        return true;
    }

    // One ARG element from p (at its "<ARG argpos="); the text after its "</ARG>", or null.
    const char *argument(const char *p, fact_in &f)
    {
        p += std::strlen(kArgOpen);
        if (*p == '"')   // the result's form quotes the position; read it the same
            p++;
        uint32_t position = 0;
        for (; *p >= '0' && *p <= '9'; p++) {
            position = position * 10 + static_cast<uint32_t>(*p - '0');
            // Checked after each digit, so the number cannot overflow: it is at most 1023 before a
            // digit is added, hence at most 10239 after it. "1023" passes, "1024" is a format
            // error.
            if (position >= kMostArgs)
                return nullptr;
        }
        // Whatever else the tag holds, such as the concept attribute, is skipped up to its ">".
        const char *close = std::strchr(p, '>');
        if (close == nullptr)
            return nullptr;
        const char *start = close + 1;
        const char *end = std::strchr(start, '<');
        // The first "<" after the value must begin the closing tag, so a literal "<" inside a
        // value has to be escaped in the text.
        if (end == nullptr || !starts_with(end, kArgClose))
            return nullptr;
        // Positions may come in any order: if 2 comes first, the size becomes 3 with 0 and 1
        // marked as not given. A repeated position replaces the earlier value.
        if (f.args.size() < position + 1) {
            f.args.resize(position + 1);
            f.given.resize(position + 1, false);
        }
        f.args[position] = unescape(start, end);
        f.given[position] = true;
        return end + std::strlen(kArgClose);
    }

    int read(const char *text)
    {
        const char *p = text;
        for (;;) {
            const char *tag = std::strchr(p, '<');
            if (tag == nullptr)
                return 1;
            // A tag outside a fact is passed over by one byte, so wrapping elements and their text
            // do not matter.
            if (!starts_with(tag, kFactOpen)) {
                p = tag + 1;
                continue;
            }
            const char *name = tag + std::strlen(kFactOpen);
            const char *quote = std::strchr(name, '"');
            if (quote == nullptr)
                return 0;
            fact_in f;
            f.predicate = unescape(name, quote);
            p = quote + 1;
            // inside the fact
            for (;;) {
                if (*p == '\0')
                    return 1;   // ends where an element ended: the unfinished fact is dropped
                const char *next = std::strchr(p, '<');
                // Text after the last element without a further tag, even a single newline, is a
                // format error while the fact is open.
                if (next == nullptr)
                    return 0;
                if (starts_with(next, kArgOpen)) {
                    p = argument(next, f);
                    if (p == nullptr)
                        return 0;
                } else if (starts_with(next, kFactClose)) {
                    if (!store(f)) {
                        QV_RAISE(QV_ERR_ERROR, "No memory for reference fact %u", ref->nb_facts);
                        return 0;
                    }
                    p = next + std::strlen(kFactClose);
                    break;
                } else {
                    // Other tags inside a fact are ignored, as is the text between elements.
                    p = next + 1;
                }
            }
        }
    }
};

}  // namespace

lei_ref *init_lei_ref()
{
    auto *r = static_cast<lei_ref *>(qv_alloc0(sizeof(lei_ref)));
    if (r == nullptr)
        return nullptr;
    r->predicates = init_d_strings(kTableSize);
    r->arg_counts = init_dl_tab(kTableSize);
    r->args = init_d2_strings(kTableSize);
    r->arg_set = init_dl2_tab(kTableSize);
    if (r->predicates == nullptr || r->arg_counts == nullptr || r->args == nullptr || r->arg_set == nullptr) {
        free_parts(r);
        return nullptr;
    }
    return r;
}

void rm_lei_ref(lei_ref *reference, int32_t owner)
{
    if (last_use_lei(reference, owner))
        free_parts(reference);
}

// Resets the count alone. The tables keep their memory and old rows, which store overwrites as new
// facts arrive.
void clear_lei_ref(lei_ref *reference)
{
    if (reference != nullptr)
        reference->nb_facts = 0;
}

uint32_t get_nb_facts_lei_ref(const lei_ref *reference) { return reference != nullptr ? reference->nb_facts : 0; }

// On null, nb_args is left as it was; the caller may pass null for it when the count does not
// matter.
const char *get_fact_predicate_lei_ref(uint32_t *nb_args, uint32_t fact, const lei_ref *reference)
{
    if (!has_fact(reference, fact))
        return nullptr;
    if (nb_args != nullptr)
        *nb_args = static_cast<uint32_t>(get_at_dl_tab(reference->arg_counts, fact));
    return get_at_d_strings(nullptr, reference->predicates, fact);
}

// Null also stands for a position below the count that the text skipped, whereas an argument given
// with no text comes back as an empty string. The fact is checked first because the count is read
// from its row.
const char *get_arg_string_lei_ref(uint32_t fact, uint32_t position, const lei_ref *reference)
{
    if (!has_fact(reference, fact) || position >= static_cast<uint32_t>(get_at_dl_tab(reference->arg_counts, fact)) ||
        get_at_dl2_tab(reference->arg_set, fact, position) == 0)
        return nullptr;
    return get_at_d2_strings(reference->args, fact, position);
}

int get_fact_xml_lei_ref(d_string *out, uint32_t fact, const lei_ref *reference)
{
    if (QV_FAILED(out != nullptr))
        return 0;
    // Cleared before the lookup, so an unknown fact leaves an empty string and not the previous
    // fact's XML.
    clear_d_string(out);
    uint32_t nb_args = 0;
    const char *predicate = get_fact_predicate_lei_ref(&nb_args, fact, reference);
    if (predicate == nullptr)
        return 0;
    fast_strcat_d_string(out, kFactOpen);
    append_sgml_escaping(predicate, -1, 1, out);
    fast_strcat_d_string(out, "\">\n");
    for (uint32_t position = 0; position < nb_args; position++) {
        // A skipped position is written as an empty element to keep the numbering complete; read
        // back, it counts as given and empty. Position 0 with the value Paris gives <ARG argpos=0
        // concept="">Paris</ARG>.
        const char *value = get_arg_string_lei_ref(fact, position, reference);
        append_sprintf_d_string(out, "%s%u concept=\"\">", kArgOpen, position);
        append_sgml_escaping(value != nullptr ? value : "", -1, 1, out);
        fast_strcat_d_string(out, "</ARG>\n");
    }
    fast_strcat_d_string(out, "</FACT>\n");
    return 1;
}

int load_from_string_lei_ref(lei_ref *reference, const char *text)
{
    if (QV_FAILED(reference != nullptr && text != nullptr))
        return 0;
    // The old facts go before parsing starts, so even a failed load leaves none of them behind.
    clear_lei_ref(reference);
    ref_reader reader{reference, init_d_string(64)};
    if (reader.plain == nullptr)
        return 0;
    const int ok = reader.read(text);
    free_d_string(reader.plain);
    return ok;
}

int load_lei_ref(lei_ref *reference, const char *path)
{
    if (QV_FAILED(reference != nullptr && path != nullptr))
        return 0;
    d_string *text = init_d_string(1024);
    if (text == nullptr)
        return 0;
    // When the file cannot be loaded, the parser is not called and the reference keeps the facts
    // it had.
    const int ok = load_filename_d_string(text, path) != 0 && load_from_string_lei_ref(reference, get_buff_d_string(text));
    free_d_string(text);
    return ok;
}

namespace {

// Scratch strings made once per comparison and reused for each pair of facts.
struct result_strings {
    lei_heap_string name, concept_name, value;
    bool ok() const { return name.s != nullptr && concept_name.s != nullptr && value.s != nullptr; }
};

// Compares the argument count first, then the predicate name and then the values, all as exact
// text. The concept name is fetched but has no part in the decision.
bool matches(uint32_t ref_fact, const lei_ref *reference, uint32_t fact, const lei_result *result, const lei *engine,
             result_strings &s)
{
    uint32_t nb_args = 0;
    const char *predicate = get_fact_predicate_lei_ref(&nb_args, ref_fact, reference);
    if (get_fact_nb_args_lei_result(fact, result) != nb_args ||
        get_fact_predicate_lei_result(s.name.s, fact, result, engine) == 0 ||
        std::strcmp(s.name.text(), predicate) != 0)
        return false;
    for (uint32_t position = 0; position < nb_args; position++) {
        const char *expected = get_arg_string_lei_ref(ref_fact, position, reference);
        // An expected fact with a skipped position matches nothing, so it is reported as missing.
        if (expected == nullptr)
            return false;
        // The return value can be ignored: for an argument that was not found the value is
        // cleared, so it equals an expected empty string and never a leftover from the previous
        // pair.
        get_fact_arg_lei_result(s.concept_name.s, s.value.s, fact, position, result, engine);
        if (std::strcmp(s.value.text(), expected) != 0)
            return false;
    }
    return true;
}

}  // namespace

// The return value tells whether the reference was read, not whether facts were missing. One
// result fact may satisfy several expected ones, and surplus result facts are not reported.
int compare_with_result_lei_ref(FILE *stream, const char *path, const lei_result *result, const lei *engine)
{
    if (QV_FAILED(stream != nullptr && path != nullptr && result != nullptr))
        return 0;
    lei_ref *reference = init_lei_ref();
    result_strings s;
    d_string *xml = init_d_string(256);
    const bool ready = reference != nullptr && s.ok() && xml != nullptr;
    // After a format error the facts read before it are still compared.
    const int ok = ready && load_lei_ref(reference, path) != 0 ? 1 : 0;
    for (uint32_t ref_fact = 0; ready && ref_fact < reference->nb_facts; ref_fact++) {
        bool found = false;
        for (uint32_t fact = 0; !found && fact < result->nb_facts; fact++)
            found = matches(ref_fact, reference, fact, result, engine, s);
        if (!found) {
            get_fact_xml_lei_ref(xml, ref_fact, reference);
            std::fprintf(stream, "MISSING FACT:\nXML:\n%s\n", get_buff_d_string(xml));
        }
    }
    free_d_string(xml);
    rm_lei_ref(reference, 0);
    return ok;
}
