// multi_phrase_matcher: the tables of phrase matchers by language and by name, look-ups,
// and the two list loaders.
#include "qvcl/multi_phrase_matcher.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "qvcl/huf_hash_string.h"
#include "qvcl/phrase_matcher.h"
#include "qvcl/text_lines.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/gene.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/lingp_language.h"
#include "zade/hash_string.h"

namespace {

// Makes room for n entries, at least doubling so that a run of appends seldom reallocates: with
// room for 100, asking for 101 gives 200. nb is left alone, and on failure so are the old table
// and its room.
bool grow_to(multi_phrase_matcher *multi, uint32_t n)
{
    if (n <= multi->room)
        return true;
    const uint64_t room = std::max<uint64_t>(n, 2ULL * multi->room);
    // Bounds the byte count, so that the new room fits its 32-bit field and the multiplication
    // below cannot overflow.
    if (room > UINT32_MAX / sizeof(phrase_matcher *))
        return false;
    // Kept apart from multi->matchers until it is known not to be null, so a failure does not
    // overwrite the only pointer to the table in use.
    auto *grown = static_cast<phrase_matcher **>(qv_realloc(multi->matchers, room * sizeof(phrase_matcher *)));
    if (grown == nullptr)
        return false;
    multi->matchers = grown;
    multi->room = static_cast<uint32_t>(room);
    return true;
}

// The language number and the pointer share the index nb, which moves only once both tables can
// take the entry. After a failure nb is unchanged and pm is still the caller's to release.
bool append(multi_phrase_matcher *multi, uint32_t language, phrase_matcher *pm)
{
    if (!grow_to(multi, multi->nb + 1) ||
        set_at_dl_tab(multi->language_ids, multi->nb, static_cast<int32_t>(language)) == nullptr)
        return false;
    multi->matchers[multi->nb++] = pm;
    return true;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// One configuration line's name and its last phrase-matcher and user items; false for a
// line without ':' (or without a name), which is skipped.
struct ConfigLine {
    std::string name, file, user;
    bool has_file = false, has_user = false;
};

// "en : a.pm x, USER=b.txt" gives the name "en", the file "a.pm" and the user file "b.txt"; the
// stray "x" is dropped. The name ends at the first blank, so "my list: a.pm" is refused: after the
// blank comes 'l', not ':'.
bool parse_config_line(const char *line, ConfigLine &out)
{
    const char *p = skip_spaces_multi_phrase_matcher(line);
    const char *name = p;
    while (*p != 0 && *p != ':' && !is_blank(*p))
        p++;
    out.name.assign(name, static_cast<size_t>(p - name));
    p = skip_spaces_multi_phrase_matcher(p);
    if (*p != ':' || out.name.empty())
        return false;
    p++;
    // Each turn consumes one item and its comma. An empty item, as between the commas of "a,,b",
    // sets neither flag.
    while (*p != 0) {
        p = skip_spaces_multi_phrase_matcher(p);
        const char *item = p;
        while (*p != 0 && *p != ',' && !is_blank(*p))
            p++;
        const std::string text(item, static_cast<size_t>(p - item));
        // Whatever follows the item up to the next ',' belongs to no item.
        while (*p != 0 && *p != ',')
            p++;
        if (*p == ',')
            p++;
        // The prefix is matched exactly and only at the start of the item, so "user=b.txt" is
        // taken as a phrase-matcher file.
        if (text.rfind("USER=", 0) == 0) {
            out.user = text.substr(5);
            out.has_user = true;
        } else if (!text.empty()) {
            out.file = text;
            out.has_file = true;
        }
    }
    return true;
}

// The name as a file of the configuration's directory when it is bare; false when the
// string could not grow.
bool local_path(d_string *scratch, const std::string &name, const std::string &directory, std::string &out)
{
    out = name;
    // The directory is empty when the configuration itself was named without one; names are then
    // used as written.
    if (directory.empty())
        return true;
    if (strcpy_d_string(scratch, name.c_str()) == 0 || adjust_path_local(scratch, directory.c_str()) == 0)
        return false;
    out = get_buff_d_string(scratch);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

multi_phrase_matcher *init_multi_phrase_matcher()
{
    auto *multi = static_cast<multi_phrase_matcher *>(qv_alloc0(sizeof(multi_phrase_matcher)));
    if (multi == nullptr)
        return nullptr;
    multi->language_ids = init_dl_tab(MULTI_PHRASE_MATCHER_ROOM);
    multi->matchers =
        static_cast<phrase_matcher **>(qv_alloc0(MULTI_PHRASE_MATCHER_ROOM * sizeof(phrase_matcher *)));
    multi->room = MULTI_PHRASE_MATCHER_ROOM;
    if (multi->language_ids == nullptr || multi->matchers == nullptr) {
        // The record was zeroed, so its owner is 0 and a table that could not be made is null; the
        // release tests matchers before walking it.
        rm_multi_phrase_matcher(multi, multi->owner);
        return nullptr;
    }
    return multi;
}

void rm_multi_phrase_matcher(multi_phrase_matcher *multi, int32_t owner)
{
    if (multi == nullptr || owner != multi->owner)
        return;
    // The count is 0 as made, so both 0 and 1 mean the last holder; only from 2 up does a release
    // just drop a reference.
    if (multi->count > 1) {
        multi->count--;
        return;
    }
    free_dl_tab(multi->language_ids);
    for (uint32_t i = 0; multi->matchers != nullptr && i < multi->nb; i++)
        rm_phrase_matcher(multi->matchers[i], owner);
    qv_free(multi->matchers);
    rm_hash_string(multi->names, 0);
    qv_free(multi);
}

// LINGP_UNKNOWN_LANGUAGE is accepted here, but the look-up by language refuses it, so an entry
// added under it cannot be found that way.
int add_language_multi_phrase_matcher(multi_phrase_matcher *multi, uint32_t language, phrase_matcher *pm)
{
    return multi != nullptr && pm != nullptr && append(multi, language, pm);
}

// Room is secured first, then the name is bound to index nb, and the append fills exactly that
// index; a change of nb between these steps would tie the name to another matcher. A matcher added
// earlier under the same name stays held until the whole table is released.
int add_key_data_multi_phrase_matcher(multi_phrase_matcher *multi, const char *name, phrase_matcher *pm)
{
    if (multi == nullptr || name == nullptr || name[0] == 0 || pm == nullptr)
        return 0;
    if (multi->names == nullptr && (multi->names = init_hash_string(MULTI_PHRASE_MATCHER_BUCKETS, 0)) == nullptr)
        return 0;
    // An existing name only gets the new index.
    if (!grow_to(multi, multi->nb + 1) ||
        add_elt_hash_string(multi->names, name, multi->nb) == HASH_STRING_ADD_FAILED ||
        !append(multi, LINGP_UNKNOWN_LANGUAGE, pm))
        return 0;
    multi->names_flag = 1;
    return 1;
}

// ---------------------------------------------------------------- look-ups

phrase_matcher *get_phm_multi_phrase_matcher(const multi_phrase_matcher *multi, uint32_t language)
{
    // Named entries are stored under LINGP_UNKNOWN_LANGUAGE, so without this refusal the scan
    // would return the first of them.
    if (multi == nullptr || language == LINGP_UNKNOWN_LANGUAGE)
        return nullptr;
    for (uint32_t i = 0; i < multi->nb; i++)
        if (static_cast<uint32_t>(get_at_dl_tab(multi->language_ids, i)) == language)
            return multi->matchers[i];
    return nullptr;
}

phrase_matcher *get_phm_from_name_multi_phrase_matcher(const multi_phrase_matcher *multi, const char *name)
{
    if (multi == nullptr || name == nullptr)
        return nullptr;
    // Names come before languages: a configuration named like a language wins over the matcher
    // added for that language. The index is checked against nb so that it cannot reach past the
    // filled entries.
    if (multi->names_flag && multi->names != nullptr) {
        const uint32_t index = get_info_hash_string(name, multi->names);
        if (index != QV_NONE && index < multi->nb)
            return multi->matchers[index];
    }
    return get_phm_multi_phrase_matcher(multi, language_str_to_id(name));
}

const char *skip_spaces_multi_phrase_matcher(const char *cursor)
{
    while (cursor != nullptr && is_blank(*cursor))
        cursor++;
    return cursor;
}

// ---------------------------------------------------------------- lists

multi_phrase_matcher *load_txt_multi_phrase_matcher(const char *path)
{
    FILE *list = path != nullptr ? fopen(path, "rb") : nullptr;
    if (list == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path != nullptr ? path : "(null)");
        return nullptr;
    }
    multi_phrase_matcher *multi = init_multi_phrase_matcher();
    d_string *language = init_d_string(32), *file = init_d_string(256);
    // A failed allocation keeps the loop from running, yet the code after it still closes the list
    // and releases what was made.
    bool failed = multi == nullptr || language == nullptr || file == nullptr;
    // A bad line marks the list as failed; the lines after it are still read, each
    // reporting its own fault, and the list is released at the end.
    qvcl_detail::Lines lines(list);
    while (multi != nullptr && language != nullptr && file != nullptr && lines.next()) {
        if (lines.line[0] == '#' || !get_language_and_file_multi_ling(language, file, lines.line, path))
            continue;
        const uint32_t id = language_str_to_id(get_buff_d_string(language));
        if (id == LINGP_UNKNOWN_LANGUAGE) {
            QV_RAISE(QV_ERR_ERROR, "Unknown language %s.", get_buff_d_string(language));
            failed = true;
            continue;
        }
        phrase_matcher *pm = load_phrase_matcher(get_buff_d_string(file));
        if (pm == nullptr || !append(multi, id, pm)) {
            // The table did not take pm, so it is released here. A failed load gets here too with
            // a null pm, hence the test before its owner is read.
            rm_phrase_matcher(pm, pm != nullptr ? pm->owner : 0);
            failed = true;
        }
    }
    fclose(list);
    free_d_string(language);
    free_d_string(file);
    if (failed) {
        rm_multi_phrase_matcher(multi, 0);
        return nullptr;
    }
    return multi;
}

multi_phrase_matcher *load_config_multi_phrase_matcher(const char *path)
{
    // The flag belongs to the builder as a whole, so progress messages stay off after this
    // function returns, even when the file does not open.
    set_trace_build_classifier(0);
    FILE *config = path != nullptr ? fopen(path, "rb") : nullptr;
    if (config == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path != nullptr ? path : "(null)");
        return nullptr;
    }
    // Files named in the configuration are taken in its directory.
    std::string directory;
    if (strchr(path, '/') != nullptr || strchr(path, '\\') != nullptr) {
        // "conf/list.txt" gives "conf". "/list.txt" would give an empty string, which local_path
        // reads as no directory, so the root is put back.
        directory = path;
        directory.erase(directory.find_last_of("/\\"));
        if (directory.empty())
            directory = "/";
    }
    multi_phrase_matcher *multi = init_multi_phrase_matcher();
    d_string *scratch = init_d_string(256);
    bool failed = multi == nullptr || scratch == nullptr;
    qvcl_detail::Lines lines(config);
    while (!failed && lines.next()) {
        ConfigLine line;
        if (lines.line[0] == '#' || !parse_config_line(lines.line, line) || (!line.has_file && !line.has_user))
            continue;
        std::string file, user;
        if (!local_path(scratch, line.file, directory, file) || !local_path(scratch, line.user, directory, user)) {
            failed = true;
            break;
        }
        // A line with only a USER item starts from an empty phrase matcher and adds the user
        // phrases to it.
        phrase_matcher *pm = line.has_file ? load_phrase_matcher(file.c_str()) : init_phrase_matcher();
        if (pm != nullptr && line.has_user && !add_user_phrase_matcher(pm, user.c_str())) {
            rm_phrase_matcher(pm, pm->owner);
            pm = nullptr;
        }
        // Until this add succeeds pm belongs to the loop, so each step that fails releases it and
        // leaves null, which the last statement of the loop turns into a failure.
        if (pm != nullptr && !add_key_data_multi_phrase_matcher(multi, line.name.c_str(), pm)) {
            rm_phrase_matcher(pm, pm->owner);
            pm = nullptr;
        }
        // The first failing line ends the loop, unlike in the text list, where the later lines are
        // still read.
        failed = pm == nullptr;
    }
    fclose(config);
    free_d_string(scratch);
    if (failed) {
        rm_multi_phrase_matcher(multi, 0);
        return nullptr;
    }
    return multi;
}
