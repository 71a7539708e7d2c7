// multi_thesaurus: the table of thesauri by language or name, its two text configurations
// and their line parsers. Every thesaurus comes from load_extended_thesaurus; a load that
// fails releases the table built so far.
#include "qvthsrs/multi_thesaurus.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/gene.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvthsrs/thesaurus.h"
#include "qvtkzo/lingp_language.h"
#include "zade/hash_string.h"

namespace {

const char kModule[] = "qvthsrs/multi_thesaurus/multi_thesaurus";
const char kUnableToOpen[] = "Unable to open %s.";

#define MULTI_THESAURUS_RAISE(...) \
    pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, __func__, __VA_ARGS__)

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool has_path_separator(std::string_view name)
{
    return name.find_first_of("/\\") != std::string_view::npos;
}

// The directory bare names of a language list are read from, and the separator that joins
// them: the list's own "/" directory, or its "\" directory when the path looks like a
// drive ("c:...") or a share ("\\..." at the third byte); otherwise none (length 0).
struct list_directory {
    size_t length = 0;
    char separator = 0;
};

list_directory directory_of_list(const char *config_path)
{
    list_directory found;
    if (config_path == nullptr)
        return found;
    const size_t path_length = strlen(config_path);
    if (const char *slash = strrchr(config_path, '/')) {
        found.length = static_cast<size_t>(slash - config_path);
        found.separator = '/';
    } else if (const char *backslash = strrchr(config_path, '\\');
               backslash != nullptr &&
               ((path_length > 1 && config_path[1] == ':') || (path_length > 2 && config_path[2] == '\\'))) {
        found.length = static_cast<size_t>(backslash - config_path);
        found.separator = '\\';
    }
    return found;
}

// name into out, placed in the list's directory when it is bare and not empty.
bool set_list_file(d_string *out, std::string_view name, const char *config_path, const list_directory &directory)
{
    if (name.empty())
        return ncpy_d_string(out, "", 0) != 0;
    if (directory.separator == 0 || has_path_separator(name))
        return ncpy_d_string(out, name.data(), name.size()) != 0;
    return ncpy_d_string(out, config_path, directory.length) != 0 && d_string_add_char(out, directory.separator) != 0 &&
           fast_strncat_d_string(out, name.data(), name.size()) != 0;
}

// The text of a d_string, or null when it is empty (an empty name counts as none).
const char *file_or_none(const d_string *name)
{
    return last_c_d_string(name) > 0 ? get_buff_d_string(name) : nullptr;
}

// The strings one parse fills, freed together.
struct line_fields {
    d_string *name = init_d_string(64);
    d_string *thesaurus_file = init_d_string(256);
    d_string *user_file = init_d_string(256);
    line_fields() = default;
    line_fields(const line_fields &) = delete;
    line_fields &operator=(const line_fields &) = delete;
    ~line_fields()
    {
        free_d_string(name);
        free_d_string(thesaurus_file);
        free_d_string(user_file);
    }
    bool ok() const { return name != nullptr && thesaurus_file != nullptr && user_file != nullptr; }
};

// One named line into fields: 1 when it holds a name and ":" (files may still be absent), 0
// when it is to be skipped, -1 when a string could not grow. Bare or relative names are
// made relative to directory when it is not null.
int parse_named_line(line_fields &fields, const char *line, const char *directory)
{
    const char *cursor = skip_spaces_multi_thesaurus(line);
    const char *name_end = cursor;
    while (*name_end != '\0' && *name_end != ':' && !is_blank(*name_end))
        name_end++;
    const std::string_view name(cursor, static_cast<size_t>(name_end - cursor));
    cursor = skip_spaces_multi_thesaurus(name_end);
    if (*cursor != ':')
        return 0;
    // Nothing could ever find an entry without a name.
    if (name.empty())
        return 0;
    if (ncpy_d_string(fields.name, name.data(), name.size()) == 0)
        return -1;
    clear_d_string(fields.thesaurus_file);
    clear_d_string(fields.user_file);
    cursor++;
    const size_t user_length = strlen(MULTI_THESAURUS_USER_ITEM);
    while (*cursor != '\0') {
        cursor = skip_spaces_multi_thesaurus(cursor);
        if (*cursor == ',') {
            cursor++;
            continue;
        }
        const char *item_end = cursor;
        while (*item_end != '\0' && *item_end != ',' && !is_blank(*item_end))
            item_end++;
        std::string_view item(cursor, static_cast<size_t>(item_end - cursor));
        cursor = item_end;
        if (item.empty())
            continue;
        d_string *target = fields.thesaurus_file;
        if (item.substr(0, user_length) == MULTI_THESAURUS_USER_ITEM) {
            target = fields.user_file;
            item.remove_prefix(user_length);
        }
        if (ncpy_d_string(target, item.data(), item.size()) == 0)
            return -1;
        if (!item.empty() && directory != nullptr && adjust_path_local(target, directory) == 0)
            return -1;
    }
    return 1;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

multi_thesaurus *init_multi_thesaurus()
{
    auto *mt = static_cast<multi_thesaurus *>(qv_alloc0(sizeof(multi_thesaurus)));
    if (mt == nullptr)
        return nullptr;
    mt->languages = init_dl_tab(MULTI_THESAURUS_ROOM);
    mt->thesauri = init_dp_tab(MULTI_THESAURUS_ROOM);
    if (mt->languages == nullptr || mt->thesauri == nullptr) {
        free_dl_tab(mt->languages);
        free_dp_tab(mt->thesauri);
        qv_free(mt);
        return nullptr;
    }
    return mt;
}

void rm_multi_thesaurus(multi_thesaurus *mt, int32_t owner)
{
    if (mt == nullptr || owner != mt->owner)
        return;
    if (!drop_shared_use(mt->count, true))
        return;
    for (uint32_t i = 0; i < mt->nb_entries; i++)
        rm_thesaurus(static_cast<thesaurus *>(get_at_dp_tab(mt->thesauri, i)));
    free_dl_tab(mt->languages);
    free_dp_tab(mt->thesauri);
    if (mt->names != nullptr)
        free_hash_string(mt->names);
    qv_free(mt);
}

// ---------------------------------------------------------------- entries

// th at the next index (and its language); false when a table could not grow.
static bool append_entry(multi_thesaurus *mt, uint32_t language, thesaurus *th)
{
    const uint32_t index = mt->nb_entries;
    if (set_at_dl_tab(mt->languages, index, static_cast<int32_t>(language)) == nullptr)
        return false;
    if (call_set_at_dp_tab(mt->thesauri, index, th) == nullptr)
        return false;
    mt->nb_entries = index + 1;
    return true;
}

int add_key_data_multi_thesaurus(multi_thesaurus *mt, const char *name, thesaurus *th)
{
    if (QV_FAILED(mt != nullptr) || QV_FAILED(name != nullptr) || QV_FAILED(th != nullptr))
        return 0;
    if (mt->names == nullptr && (mt->names = init_hash_string(MULTI_THESAURUS_NAME_BUCKETS, 0)) == nullptr)
        return 0;
    mt->named = 1;
    const uint32_t index = mt->nb_entries;
    // The entry first: a name must never point past the entries.
    if (!append_entry(mt, 0, th))
        return 0;
    if (add_elt_hash_string(mt->names, name, index) == HASH_STRING_ADD_FAILED) {
        // The entry goes again: the caller keeps th.
        call_set_at_dp_tab(mt->thesauri, index, nullptr);
        mt->nb_entries = index;
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- look-ups

thesaurus *get_thsrs_multi_thesaurus(const multi_thesaurus *mt, uint32_t language)
{
    if (mt == nullptr || language == LINGP_UNKNOWN_LANGUAGE)
        return nullptr;
    for (uint32_t i = 0; i < mt->nb_entries; i++)
        if (static_cast<uint32_t>(get_at_dl_tab(mt->languages, i)) == language)
            return static_cast<thesaurus *>(get_at_dp_tab(mt->thesauri, i));
    return nullptr;
}

thesaurus *get_thsrs_from_name_multi_thesaurus(const multi_thesaurus *mt, const char *name)
{
    if (mt == nullptr || mt->named == 0 || mt->names == nullptr || name == nullptr)
        return nullptr;
    const uint32_t index = get_info_hash_string(name, mt->names);
    if (index == QV_NONE || index >= mt->nb_entries)
        return nullptr;
    return static_cast<thesaurus *>(get_at_dp_tab(mt->thesauri, index));
}

// ---------------------------------------------------------------- line parsing

const char *skip_spaces_multi_thesaurus(const char *cursor)
{
    while (is_blank(*cursor))
        cursor++;
    return cursor;
}

int get_language_and_files_multi_ling(d_string *language, d_string *thesaurus_file, d_string *user_file,
                                      const char *line, const char *config_path)
{
    if (QV_FAILED(language != nullptr) || QV_FAILED(thesaurus_file != nullptr) || QV_FAILED(user_file != nullptr) ||
        QV_FAILED(line != nullptr))
        return -1;
    const std::string_view text(line);
    const size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    if (ncpy_d_string(language, name.data(), name.size()) == 0)
        return -1;
    if (colon == std::string_view::npos)
        return 0;
    std::string_view rest = text.substr(colon + 1);
    const size_t comma = rest.find(',');
    const std::string_view thesaurus_name = rest.substr(0, comma);
    std::string_view user_name;
    if (comma != std::string_view::npos) {
        rest.remove_prefix(comma + 1);
        user_name = rest.substr(0, rest.find(','));
    }
    const list_directory directory = directory_of_list(config_path);
    if (!set_list_file(thesaurus_file, thesaurus_name, config_path, directory) ||
        !set_list_file(user_file, user_name, config_path, directory))
        return -1;
    return 1;
}

// ---------------------------------------------------------------- loading

namespace {

// The table of the configuration at path: each line not starting with "#" goes to add_line
// (false: the load fails). Null after "Unable to open %s.", when ready is false or memory ran
// out, or when a line failed; the table built so far then goes.
template <typename AddLine>
multi_thesaurus *load_lines(const char *path, bool ready, AddLine &&add_line)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        MULTI_THESAURUS_RAISE(kUnableToOpen, path != nullptr ? path : "(null)");
        return nullptr;
    }
    multi_thesaurus *mt = init_multi_thesaurus();
    line_fields fields;
    bool failed = !ready || mt == nullptr || !fields.ok();
    line_reader lines(file);
    while (!failed && lines.next()) {
        const char *line = lines.text();
        if (line[0] != '#')
            failed = !add_line(mt, fields, line);
    }
    p_fclose(file);
    if (failed) {
        // Whatever was loaded before the failing line goes with the table.
        rm_multi_thesaurus(mt, mt != nullptr ? mt->owner : 0);
        return nullptr;
    }
    return mt;
}

}  // namespace

multi_thesaurus *load_txt_multi_thesaurus(const char *path)
{
    return load_lines(path, true, [path](multi_thesaurus *mt, line_fields &fields, const char *line) {
        const int parsed =
            get_language_and_files_multi_ling(fields.name, fields.thesaurus_file, fields.user_file, line, path);
        if (parsed <= 0)
            return parsed == 0;
        const uint32_t language = language_str_to_id(get_buff_d_string(fields.name));
        const char *thesaurus_path = file_or_none(fields.thesaurus_file);
        const char *user_path = file_or_none(fields.user_file);
        if (language == LINGP_UNKNOWN_LANGUAGE || (thesaurus_path == nullptr && user_path == nullptr))
            return true;
        thesaurus *th = load_extended_thesaurus(thesaurus_path, user_path);
        if (th == nullptr || !append_entry(mt, language, th)) {
            rm_thesaurus(th);
            return false;
        }
        return true;
    });
}

multi_thesaurus *load_config_multi_thesaurus(const char *path)
{
    d_string *directory = init_d_string(64);
    bool ready = directory != nullptr;
    const char *base = nullptr;
    if (ready && path != nullptr && strpbrk(path, "/\\") != nullptr) {
        ready = get_path_from_file(directory, path) != nullptr;
        // adjust_path_local puts its own "/" between the directory and the name.
        const uint64_t length = last_c_d_string(directory);
        if (ready && length > 0 && get_buff_d_string(directory)[length - 1] == '/') {
            get_buff_d_string(directory)[length - 1] = '\0';
            set_last_char_pos_d_string(directory, length - 1);
        }
        base = get_buff_d_string(directory);
    }
    multi_thesaurus *mt = load_lines(path, ready, [base](multi_thesaurus *mt, line_fields &fields, const char *line) {
        const int parsed = parse_named_line(fields, line, base);
        if (parsed <= 0)
            return parsed == 0;
        const char *thesaurus_path = file_or_none(fields.thesaurus_file);
        const char *user_path = file_or_none(fields.user_file);
        if (thesaurus_path == nullptr && user_path == nullptr)
            return true;
        thesaurus *th = load_extended_thesaurus(thesaurus_path, user_path);
        if (th == nullptr || add_key_data_multi_thesaurus(mt, get_buff_d_string(fields.name), th) == 0) {
            rm_thesaurus(th);
            return false;
        }
        return true;
    });
    free_d_string(directory);
    return mt;
}
