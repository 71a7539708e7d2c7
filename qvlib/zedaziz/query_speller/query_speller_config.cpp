// query_speller_config: the configuration file of a binary query speller: which components
// to load and how the special spellers are triggered.

#include "zedaziz/query_speller/query_speller_config.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_thread.h"

// A macro, so that the line and function reported are those of the failing place and not of a
// shared helper. Raising is followed by a false or null return wherever it is used, and that
// return is what stops the load.
#define CONFIG_RAISE(...)                                                                                           \
    pup_throw_exception_format(QV_ERR_ERROR, "zedaziz/query_speller/query_speller", __LINE__, __func__, __VA_ARGS__)
// Warnings leave the result alone: read_line still returns true after one and the load goes on.
#define CONFIG_WARN(...)                                                                                            \
    pup_throw_exception_format(QV_ERR_WARNING, "zedaziz/query_speller/query_speller", __LINE__, __func__,         \
                               __VA_ARGS__)

namespace {

// Settings of one special speller, kept as text until the whole file has passed its checks. An
// empty string means that the line was absent or had no value.
struct special_entry {
    uint32_t max_query_words = QUERY_SPELLER_CONFIG_MAX_WORDS;
    std::string speller;
    std::string first_trigger;
    std::string next_trigger;
};

// Everything the file says, collected before any component is loaded, so the order of lines
// matters only for those that apply to the selected special speller.
struct config_lines {
    int64_t nb_special = 0;
    uint32_t max_words_trigger = QUERY_SPELLER_MAX_WORDS_TRIGGER;
    std::vector<special_entry> special;
    int64_t selected = -1;   // none selected
    std::string multi_speller;
    std::string tokenizer;
    std::string case_semantic;
    std::string default_context;
};

// The match is anchored at the start of the line, so "MULTI_SPELLER:x" is not taken for
// "SPELLER:". The result points into the line and keeps blanks as they are.
const char *value_of(const char *line, const char *key)
{
    const size_t n = strlen(key);
    return strncmp(line, key, n) == 0 ? line + n : nullptr;
}

// A number that must lie in [0, QUERY_SPELLER_CONFIG_MAX_SPECIAL).
bool special_number(const char *text, const char *line, int64_t *number)
{
    // Parsing stops at the first character that is no digit, so "SPECIAL_SPELLER_3:" gives 3 and
    // the colon is left unread. Text without digits leaves end at the start and is refused, and so
    // is 10000, for the count as well as for an index.
    char *end = nullptr;
    const long n = strtol(text, &end, 10);
    if (end == text || n < 0 || n >= static_cast<long>(QUERY_SPELLER_CONFIG_MAX_SPECIAL)) {
        CONFIG_RAISE("Invalid special speller number in line: %s\n", line);
        return false;
    }
    *number = n;
    return true;
}

// One line into the collected settings; false after an error.
bool read_line(config_lines *c, const char *line)
{
    const char *v = nullptr;
    // Looked up again for each line from the stored index, because growing the vector below may
    // move its entries and leave an older pointer dangling.
    special_entry *entry = c->selected >= 0 ? &c->special[static_cast<size_t>(c->selected)] : nullptr;
    if ((v = value_of(line, "NB_SPECIAL_SPELLERS:")) != nullptr)
        return special_number(v, line, &c->nb_special);
    if ((v = value_of(line, "SPECIAL_SPELLER_")) != nullptr) {
        int64_t n = 0;
        if (!special_number(v, line, &n))
            return false;
        // Numbers may come in any order: 4 as the first one makes five entries, of which 0 to 3
        // stay empty until their own lines arrive.
        if (c->special.size() <= static_cast<size_t>(n))
            c->special.resize(static_cast<size_t>(n) + 1);
        // Selecting a number a second time starts it afresh, dropping what its earlier lines had
        // set.
        c->special[static_cast<size_t>(n)] = special_entry();
        c->selected = n;
        return true;
    }
    if ((v = value_of(line, "MAX_QUERY_WORDS:")) != nullptr) {
        // Without a selected speller the line has no entry to go to and is passed over; the same
        // holds for the next three keys.
        if (entry != nullptr)
            entry->max_query_words = static_cast<uint32_t>(atol(v));
    } else if ((v = value_of(line, "SPELLER:")) != nullptr) {
        if (entry != nullptr)
            entry->speller = v;
    } else if ((v = value_of(line, "FIRST_WORDS_TRIGGER:")) != nullptr) {
        if (entry != nullptr)
            entry->first_trigger = v;
    } else if ((v = value_of(line, "NEXT_WORDS_TRIGGER:")) != nullptr) {
        if (entry != nullptr)
            entry->next_trigger = v;
    } else if ((v = value_of(line, "MAX_WORDS_TRIGGER:")) != nullptr) {
        c->max_words_trigger = static_cast<uint32_t>(atol(v));
    } else if ((v = value_of(line, "MULTI_SPELLER:")) != nullptr) {
        c->multi_speller = v;
    } else if ((v = value_of(line, "TOKENIZER:")) != nullptr) {
        c->tokenizer = v;
    } else if ((v = value_of(line, "CASE_SEMANTIC:")) != nullptr) {
        c->case_semantic = v;
    } else if ((v = value_of(line, "DEFAULT_CONTEXT:")) != nullptr) {
        // Lines that match no key and do not begin with a capital letter, such as blank ones, are
        // skipped without a warning.
        c->default_context = v;
    } else if (line[0] >= 'A' && line[0] <= 'Z') {
        CONFIG_WARN("Unknown command \"%s\"\n", line);
    }
    return true;
}

// Every special speller up to the count needs its speller and at least one trigger.
bool check_special(const config_lines &c)
{
    // Runs after the whole file is read, so the count may stand before or after the entries.
    // Entries numbered at or past the count are neither checked nor loaded; with a count of 2,
    // SPECIAL_SPELLER_2 is ignored.
    for (int64_t i = 0; i < c.nb_special; i++) {
        const special_entry *e = static_cast<size_t>(i) < c.special.size() ? &c.special[static_cast<size_t>(i)] : nullptr;
        if (e == nullptr || e->speller.empty()) {
            CONFIG_RAISE("No speller was specified for SPECIAL_SPELLER_%d\n", static_cast<int>(i));
            return false;
        }
        if (e->first_trigger.empty() && e->next_trigger.empty()) {
            CONFIG_RAISE("No FIRST and NEXT_WORDS_TRIGGER were specified for SPECIAL_SPELLER_%d\n",
                         static_cast<int>(i));
            return false;
        }
    }
    return true;
}

bool load_trigger(const std::string &path, fso **slot)
{
    // An absent trigger is no error; the slot keeps the null it got from the zero-filled array.
    if (path.empty())
        return true;
    fso *f = load_fsobject(path.c_str());
    if (f == nullptr) {
        CONFIG_RAISE("Cannot load the trigger automaton %s\n", path.c_str());
        return false;
    }
    take_shared_use(f->count);
    *slot = f;
    return true;
}

// The record from the checked settings; false after a component's error (the record holds
// what was loaded, for its release).
bool build(query_speller *qs, const config_lines &c)
{
    // Optional, unlike the multi speller, tokenizer and case semantics, which the caller has
    // already found to be named.
    if (!c.default_context.empty()) {
        qs->default_context = load_from_config_file_query_speller_context(c.default_context.c_str());
        if (qs->default_context == nullptr)
            return false;
        take_shared_use(qs->default_context->count);
    }
    qs->max_words_trigger = c.max_words_trigger;
    if (allocate_special_query_speller(qs, static_cast<uint32_t>(c.nb_special)) == 0)
        return false;
    for (int64_t i = 0; i < c.nb_special; i++) {
        const special_entry &e = c.special[static_cast<size_t>(i)];
        // Raised before the parts of speller i load, so that after a failure the count covers this
        // slot too and its loaded parts can be released. Parts not reached are still null.
        qs->nb_special = static_cast<uint32_t>(i) + 1;
        qs->max_query_words[i] = e.max_query_words;
        thread_speller *ts = load_thread_speller(e.speller.c_str(), 0);
        if (ts == nullptr) {
            CONFIG_RAISE("Cannot load the speller %s for SPECIAL_SPELLER_%d\n", e.speller.c_str(), static_cast<int>(i));
            return false;
        }
        // The record owns one use of each component, which its release gives back. It is taken as
        // soon as the load succeeds, before another step can fail.
        take_shared_use(ts->count);
        qs->special[i] = ts;
        if (!load_trigger(e.first_trigger, &qs->first_triggers[i]) || !load_trigger(e.next_trigger, &qs->next_triggers[i]))
            return false;
    }
    // The result goes straight into the record, so a failed load leaves null there and the release
    // finds nothing to give back.
    if ((qs->ms = load_multi_speller(c.multi_speller.c_str(), 0)) == nullptr) {
        CONFIG_RAISE("Cannot load the multi speller %s\n", c.multi_speller.c_str());
        return false;
    }
    take_shared_use(qs->ms->count);
    if ((qs->tokenizer = load_tokenizer_o(c.tokenizer.c_str())) == nullptr) {
        CONFIG_RAISE("Cannot load the tokenizer %s\n", c.tokenizer.c_str());
        return false;
    }
    take_shared_use(qs->tokenizer->count);
    if ((qs->cs = load_from_txt_file_case_semantic(c.case_semantic.c_str())) == nullptr) {
        CONFIG_RAISE("Cannot load the case semantic %s\n", c.case_semantic.c_str());
        return false;
    }
    take_shared_use(qs->cs->count);
    return true;
}

}   // namespace

query_speller *load_from_config_file_query_speller(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        CONFIG_RAISE("%s: cannot open file\n", path);
        return nullptr;
    }
    config_lines c;
    bool ok = true;
    {
        // The inner scope ends the reader before the file it reads from is closed.
        line_reader lines(file);
        while (ok && lines.next())
            ok = read_line(&c, lines.text());
    }
    p_fclose(file);
    if (!ok)
        return nullptr;
    // All checks on the settings come before the first load, so a faulty configuration is refused
    // without reading any large component.
    if (c.multi_speller.empty()) {
        CONFIG_RAISE("No MULTI_SPELLER was specified\n");
        return nullptr;
    }
    if (c.tokenizer.empty()) {
        CONFIG_RAISE("No TOKENIZER was specified\n");
        return nullptr;
    }
    if (c.case_semantic.empty()) {
        CONFIG_RAISE("No CASE_SEMANTIC was specified\n");
        return nullptr;
    }
    if (!check_special(c))
        return nullptr;
    query_speller *qs = init_query_speller();
    if (qs == nullptr)
        return nullptr;
    if (!build(qs, c)) {
        // Passing the record's own owner satisfies the owner test of the release, which then gives
        // back whatever build had loaded.
        rm_query_speller(qs, qs->owner);
        return nullptr;
    }
    return qs;
}
