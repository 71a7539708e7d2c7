// rspeller_config: the dictionary speller's one-line configuration. The line names the data
// (a dictionary speller file or a thread speller file) and the lists that steer its
// corrections; every one of them must load, or the line fails whole and names itself in
// the error, so that a query speller never runs with half its dictionary.

#include <cstring>

#include "qvcl/classifier.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/gene.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "zade/hash_string.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/rspeller/rspeller_image.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_tokenizer.h"
#include "zedaziz/speller/speller_user_dics.h"

#define RSPELLER_RAISE(...)                                                                                         \
    pup_throw_exception_format(QV_ERR_ERROR, "zedaziz/rspeller/rspeller_build", __LINE__, __func__, __VA_ARGS__)

namespace {

const char kCannotOpen[] = "%s: cannot open file\n";
const char kCannotLoad[] = "Cannot load %s for the dictionary speller line. %.*s";

// The keys with a path value, in the order items are compared with them.
enum path_key : int {
    EXCLUDED_WORDS,
    BLACKLISTED_SUGG,
    USER_DIC,
    SIMPLE_FREQ,
    COMPOUND_FREQ,
    PREDEFINED,
    VARIATIONS,
    USER_VARIATIONS,
    USER_PHRASES,
    COMP_PREDEFINED,
    USER_SIMPLE_FREQ,
    USER_COMPOUND_FREQ,
    PATH_KEYS
};

const char *const kKeyTexts[PATH_KEYS] = {
    "EXCLUDED_WORDS=", "BLACKLISTED_SUGG=", "USER_DIC=",        "SIMPLE_FREQ=",
    "COMPOUND_FREQ=",  "PREDEFINED=",       "VARIATIONS=",      "USER_VARIATIONS=",
    "USER_PHRASES=",   "COMP_PREDEFINED=",  "USER_SIMPLE_FREQ=", "USER_COMPOUND_FREQ=",
};
const char kRestrictKey[] = "RESTRICT_WHITESPACE_TO_COMPOUND=";
const char kHyphensKey[] = "HYPHENATED_WORDS";

// A list named with this is a classifier file; any other name is compiled from its text.
const char kClassifierMark[] = ".cl";
const char kRspellerMark[] = ".rs";
const char kImageMark[] = ".srs";

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_line(char c) { return c == '\0' || c == '\n' || c == '\r'; }

// What a line names: a value per path key (null when absent) and the data path.
struct line_items {
    d_string *values[PATH_KEYS] = {};
    d_string *data_path = nullptr;
    bool restrict_given = false;
    uint32_t restrict_whitespace = 0;

    line_items() = default;
    line_items(const line_items &) = delete;
    line_items &operator=(const line_items &) = delete;
    ~line_items()
    {
        for (d_string *value : values)
            free_d_string(value);
        free_d_string(data_path);
    }
    const char *get(path_key key) const { return values[key] != nullptr ? get_buff_d_string(values[key]) : nullptr; }
};

// The value into *slot (made when missing), completed with the directory when it is a bare
// name. False when memory ran out.
bool set_value(d_string **slot, const char *value, size_t length, const char *directory)
{
    if (*slot == nullptr && (*slot = init_d_string(length + 1)) == nullptr)
        return false;
    d_string *s = *slot;
    if (directory == nullptr || directory[0] == '\0' || memchr(value, '/', length) != nullptr ||
        memchr(value, '\\', length) != nullptr)
        return ncpy_d_string(s, value, length) != 0;
    const size_t dir_length = strlen(directory);
    const char last = directory[dir_length - 1];
    const bool joined = last == '/' || last == '\\';
    return ncpy_d_string(s, directory, dir_length) != 0 && (joined || d_string_add_char(s, '/') != 0) &&
           strncat_d_string(s, value, length) != 0;
}

// The items after the ':' of the line into items. False when memory ran out.
bool read_items(line_items *items, const char *p, const char *directory)
{
    while (true) {
        while (is_blank(*p))
            ++p;
        if (ends_line(*p))
            return true;
        const char *value = p;
        d_string **slot = nullptr;
        for (int key = 0; key < PATH_KEYS && slot == nullptr; key++) {
            const size_t n = strlen(kKeyTexts[key]);
            if (strncmp(p, kKeyTexts[key], n) == 0) {
                slot = &items->values[key];
                value = p + n;
            }
        }
        if (slot == nullptr && strncmp(p, kRestrictKey, sizeof kRestrictKey - 1) == 0) {
            p += sizeof kRestrictKey - 1;
            items->restrict_given = true;
            items->restrict_whitespace = *p == '1' ? 1 : 0;
            if (!ends_line(*p))
                ++p;   // exactly one character is the value
        } else if (slot == nullptr && strncmp(p, kHyphensKey, sizeof kHyphensKey - 1) == 0) {
            p += sizeof kHyphensKey - 1;
            set_keep_hyphens();
        } else {
            const char *end = value;
            while (*end != ',' && !ends_line(*end))
                ++end;
            // An empty item (",,") names nothing.
            if (slot == nullptr && end == value) {
                p = end;
            } else {
                if (!set_value(slot != nullptr ? slot : &items->data_path, value, static_cast<size_t>(end - value),
                               directory))
                    return false;
                p = end;
            }
        }
        if (*p == ',')
            ++p;
    }
}

// The line up to its end, for messages.
int line_length(const char *line)
{
    size_t n = 0;
    while (!ends_line(line[n]))
        ++n;
    return static_cast<int>(n);
}

// A classifier file, or for a text list (text_allowed) one compiled from it; null after
// the loader's error.
classifier *load_list(const char *path, bool text_allowed)
{
    if (!text_allowed || strstr(qv_file_name_of_path(path), kClassifierMark) != nullptr)
        return load_classifier(path);
    return build_classifier_with_exact_strings(path, '/', ',', 1);
}

// The list in its slot, with the record's use; an earlier one (read from a file) is given back.
void store_list(classifier **slot, classifier *cl)
{
    if (*slot != nullptr)
        rm_classifier(*slot, (*slot)->top.owner);
    inc_refcount_classifier(cl);
    *slot = cl;
}

// The record the data path names; null after the loader's error.
rspeller *load_data(const char *path)
{
    if (strstr(qv_file_name_of_path(path), kImageMark) != nullptr)
        return get_mmap_rspeller(path);
    if (strstr(qv_file_name_of_path(path), kRspellerMark) != nullptr)
        return load_rspeller(path);
    thread_speller *ts = load_thread_speller(path, 0);
    if (ts == nullptr)
        return nullptr;
    rspeller *rs = init_rspeller();
    if (rs == nullptr) {
        rm_thread_speller(ts, ts->owner);
        return nullptr;
    }
    take_shared_use(ts->count);
    rs->ts = ts;
    return rs;
}

// The user dictionary's words: a dictionary of the speller, active for good, and accepted
// words. False after an error.
bool load_user_dic(rspeller *rs, const char *path)
{
    speller *sp = rs->ts->sp;
    if (sp == nullptr) {
        RSPELLER_RAISE("A user dictionary needs a finite-state speller: %s", path);
        return false;
    }
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        RSPELLER_RAISE(kCannotOpen, path);
        return false;
    }
    const uint32_t index = load_user_dic_speller(sp, file);
    p_fclose(file);
    if (index == QV_NONE || hardwire_activate_user_dic_speller(sp, index) == 0)
        return false;
    if (rs->ts->accepted != nullptr)
        return add_from_file_hash_string(rs->ts->accepted, path) != 0;
    rs->ts->accepted = build_membership_from_file_hash_string(path);
    return rs->ts->accepted != nullptr;
}

// Every list the line names into the record, in the order of the configuration's
// description. The path that failed through *failed, or null when all loaded.
const char *load_lists(rspeller *rs, const line_items &items)
{
    if (const char *path = items.get(EXCLUDED_WORDS)) {
        hash_string *accepted = build_membership_from_file_hash_string(path);
        if (accepted == nullptr)
            return path;
        if (rs->ts->accepted != nullptr)
            rm_hash_string(rs->ts->accepted, rs->ts->accepted->owner);
        rs->ts->accepted = accepted;
    }
    struct list_step {
        path_key key;
        classifier *rspeller::*slot;
        bool text_allowed;
        bool quiet_build;   // builder tracing off before it
    };
    static const list_step kBeforeUserDic[] = {
        {BLACKLISTED_SUGG, &rspeller::blacklist, false, false},
        {SIMPLE_FREQ, &rspeller::simple_freq, false, false},
        {USER_SIMPLE_FREQ, &rspeller::user_simple_freq, true, true},
        {COMPOUND_FREQ, &rspeller::compound_freq, false, true},
        {USER_COMPOUND_FREQ, &rspeller::user_compound_freq, true, false},
    };
    for (const list_step &step : kBeforeUserDic) {
        const char *path = items.get(step.key);
        if (path == nullptr)
            continue;
        if (step.quiet_build)
            set_trace_build_classifier(0);
        classifier *cl = load_list(path, step.text_allowed);
        if (cl == nullptr)
            return path;
        store_list(&(rs->*step.slot), cl);
        if (step.key == BLACKLISTED_SUGG)
            rs->has_blacklist = 1;
    }
    if (items.restrict_given)
        rs->restrict_whitespace = items.restrict_whitespace;
    if (const char *path = items.get(USER_DIC); path != nullptr && !load_user_dic(rs, path))
        return path;
    if (const char *path = items.get(VARIATIONS)) {
        classifier *cl = load_classifier(path);
        if (cl == nullptr)
            return path;
        store_list(&rs->variations, cl);
    }
    if (const char *path = items.get(PREDEFINED)) {
        set_trace_build_classifier(0);
        classifier *cl = load_list(path, true);
        if (cl == nullptr)
            return path;
        store_list(&rs->ts->phrases, cl);
    }
    if (const char *path = items.get(COMP_PREDEFINED)) {
        set_trace_build_classifier(0);
        classifier *cl = load_list(path, true);
        if (cl == nullptr)
            return path;
        store_list(&rs->compound_predefined, cl);
    }
    return nullptr;
}

}   // namespace

rspeller *load_from_line_rspeller(const char *line, const char *directory)
{
    if (QV_FAILED(line != nullptr))
        return nullptr;
    const int shown = line_length(line);
    const char *p = line;
    while (is_blank(*p))
        ++p;
    while (*p != ':' && !is_blank(*p) && !ends_line(*p))
        ++p;
    while (is_blank(*p))
        ++p;
    if (*p != ':') {
        pup_throw_exception_format(QV_ERR_WARNING, "zedaziz/rspeller/rspeller_build", __LINE__, __func__,
                                   "Ignoring invalid line in config file. %.*s", shown, line);
        return nullptr;
    }
    line_items items;
    if (!read_items(&items, p + 1, directory))
        return nullptr;   // memory error already raised
    if (items.data_path == nullptr) {
        RSPELLER_RAISE("No data path in the dictionary speller line. %.*s", shown, line);
        return nullptr;
    }
    const char *data_path = get_buff_d_string(items.data_path);
    rspeller *rs = load_data(data_path);
    if (rs == nullptr) {
        RSPELLER_RAISE(kCannotLoad, data_path, shown, line);
        return nullptr;
    }
    if (rs->ts == nullptr) {
        RSPELLER_RAISE(kCannotLoad, data_path, shown, line);
        rm_rspeller(rs, rs->owner);
        return nullptr;
    }
    if (const char *failed = load_lists(rs, items)) {
        RSPELLER_RAISE(kCannotLoad, failed, shown, line);
        rm_rspeller(rs, rs->owner);
        return nullptr;
    }
    return rs;
}

rspeller *load_config_rspeller(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        RSPELLER_RAISE(kCannotOpen, path);
        return nullptr;
    }
    // Only the first line counts; an empty or unreadable file gives an empty, invalid line.
    line_reader lines(file);
    const char *line = lines.next() ? lines.text() : "";
    bool ok = true;
    p_fclose(file);
    // The directory without its last separator; "/" for a file at the root.
    d_string *directory = nullptr;
    const char *slash = strrchr(path, '/');
    if (slash == nullptr)
        slash = strrchr(path, '\\');
    if (ok && slash != nullptr) {
        directory = init_d_string(static_cast<uint64_t>(slash - path) + 1);
        ok = directory != nullptr && ncpy_d_string(directory, path, slash == path ? 1 : slash - path) != 0;
    }
    rspeller *rs =
        ok ? load_from_line_rspeller(line, directory != nullptr ? get_buff_d_string(directory) : nullptr) : nullptr;
    free_d_string(directory);
    return rs;
}
