// Language packages by language or by key, and their two text loaders.
#include "qvtcat/tlp/multi_language_pkg.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/gene.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtkzo/lingp_language.h"
#include "zade/hash_string.h"

namespace {

constexpr char kUnableToOpen[] = "Unable to open %s.";

// Strings of one loader, freed on every way out.
struct d_string_holder {
    d_string *s = init_d_string(256);
    d_string_holder() = default;
    d_string_holder(const d_string_holder &) = delete;
    d_string_holder &operator=(const d_string_holder &) = delete;
    ~d_string_holder() { free_d_string(s); }
    const char *text() const { return get_buff_d_string(s); }
};

FILE *open_list_file(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
        QV_RAISE(QV_ERR_ERROR, kUnableToOpen, path != nullptr ? path : "");
    return file;
}

// Appends at the next index; the language slot keeps indexes of both tables in step.
int append_multi_language_pkg(multi_language_pkg *collection, int32_t language, language_pkg *package)
{
    const uint32_t index = collection->nb_packages;
    if (set_at_dl_tab(collection->languages, index, language) == nullptr ||
        call_set_at_dp_tab(collection->packages, index, package) == nullptr)
        return 0;
    collection->nb_packages = index + 1;
    return 1;
}

// Closes the file; the whole collection, or nothing once one line failed. The line reader
// also stops on a line it could not hold or read, short of the end: a failure as well, not
// a collection that lacks the rest.
multi_language_pkg *finish_load(FILE *file, multi_language_pkg *collection, bool failed)
{
    failed = failed || feof(file) == 0;
    fclose(file);
    if (failed) {
        rm_multi_language_pkg(collection, 0);
        return nullptr;
    }
    return collection;
}

bool is_item_separator(char c) { return c == ',' || c == '\t' || c == ' '; }

// One key line taken apart: the last item of each kind wins.
struct key_line {
    std::string key;
    std::string package_path;
    std::string user_path;
    std::string tags;
    bool has_tags = false;
};

// False for a line to skip: a comment, no key, or a key without a colon after it.
bool parse_key_line(const char *line, key_line *out)
{
    if (line[0] == '#')
        return false;
    const char *p = line;
    skip_spaces_multi_language_pkg(&p);
    const char *key = p;
    while (*p != '\0' && *p != ':' && *p != '\t' && *p != ' ')
        p++;
    out->key.assign(key, static_cast<size_t>(p - key));
    skip_spaces_multi_language_pkg(&p);
    if (*p != ':' || out->key.empty())   // an empty key could never be found again
        return false;
    p++;
    while (*p != '\0') {
        while (is_item_separator(*p))
            p++;
        const char *item = p;
        while (*p != '\0' && !is_item_separator(*p))
            p++;
        const std::string text(item, static_cast<size_t>(p - item));
        if (text.empty())
            continue;
        if (text.compare(0, 5, "USER=") == 0) {
            out->user_path = text.substr(5);
        } else if (text.compare(0, 5, "TAGS=") == 0) {
            out->tags = text.substr(5);
            for (char &c : out->tags)
                if (c == ':')
                    c = ',';
            out->has_tags = true;
        } else {
            out->package_path = text;
        }
    }
    return true;
}

// A bare name placed in the configuration's directory (none: unchanged). 1, or 0 without memory.
int local_path(d_string *out, const std::string &name, const char *directory)
{
    if (strcpy_d_string(out, name.c_str()) == 0)
        return 0;
    return directory == nullptr || adjust_path_local(out, directory);
}

// The package of one key line, or null after the failing operation's message; *none is
// set for a line that names neither a package nor a user file.
language_pkg *package_of_key_line(const key_line &line, const char *directory, d_string *scratch, bool *none)
{
    *none = false;
    language_pkg *pkg = nullptr;
    if (!line.package_path.empty()) {
        if (local_path(scratch, line.package_path, directory) == 0)
            return nullptr;
        pkg = load_language_pkg(get_buff_d_string(scratch));
    } else if (!line.user_path.empty()) {
        pkg = init_language_pkg();
    } else {
        *none = true;
        return nullptr;
    }
    if (pkg == nullptr)
        return nullptr;
    if (!line.user_path.empty() &&
        (local_path(scratch, line.user_path, directory) == 0 || add_user_language_pkg(pkg, get_buff_d_string(scratch)) == 0)) {
        rm_language_pkg(pkg, pkg->owner);
        return nullptr;
    }
    // A package made only for user equivalents keeps no tag prefixes.
    if (!line.package_path.empty())
        add_tags_language_pkg(pkg, line.has_tags ? line.tags.c_str() : MULTI_LANGUAGE_PKG_DEFAULT_TAGS);
    return pkg;
}

}  // namespace

multi_language_pkg *init_multi_language_pkg()
{
    auto *collection = static_cast<multi_language_pkg *>(qv_alloc0(sizeof(multi_language_pkg)));
    if (collection == nullptr)
        return nullptr;
    collection->languages = init_dl_tab(MULTI_LANGUAGE_PKG_TABLE_SIZE);
    collection->packages = init_dp_tab(MULTI_LANGUAGE_PKG_TABLE_SIZE);
    if (collection->languages == nullptr || collection->packages == nullptr) {
        rm_multi_language_pkg(collection, 0);
        return nullptr;
    }
    return collection;
}

void rm_multi_language_pkg(multi_language_pkg *collection, int32_t owner)
{
    if (collection == nullptr || collection->owner != owner)
        return;
    if (collection->ref_count >= 2) {
        collection->ref_count--;
        return;
    }
    free_dl_tab(collection->languages);
    for (uint32_t i = 0; i < collection->nb_packages; i++)
        rm_language_pkg(static_cast<language_pkg *>(get_at_dp_tab(collection->packages, i)), owner);
    free_dp_tab(collection->packages);
    free_hash_string(collection->keys);
    qv_free(collection);
}

language_pkg *get_tlp_multi_language_pkg(const multi_language_pkg *collection, uint32_t language)
{
    // Past the int32 range no language was added; the keyed slot is one of those numbers.
    if (collection == nullptr || language > static_cast<uint32_t>(INT32_MAX))
        return nullptr;
    for (uint32_t i = 0; i < collection->nb_packages; i++)
        if (get_at_dl_tab(collection->languages, i) == static_cast<int32_t>(language))
            return static_cast<language_pkg *>(get_at_dp_tab(collection->packages, i));
    return nullptr;
}

language_pkg *get_tlp_from_name_multi_language_pkg(const multi_language_pkg *collection, const char *key)
{
    if (collection == nullptr || collection->keyed == 0 || collection->keys == nullptr || key == nullptr)
        return nullptr;
    const uint32_t index = get_info_hash_string(key, collection->keys);
    if (index == QV_NONE)
        return nullptr;
    return static_cast<language_pkg *>(get_at_dp_tab(collection->packages, index));
}

int add_language_data_multi_language_pkg(multi_language_pkg *collection, uint32_t language, language_pkg *package)
{
    if (QV_FAILED(collection != nullptr) || QV_FAILED(package != nullptr))
        return 0;
    if (language > static_cast<uint32_t>(INT32_MAX))
        return 0;
    return append_multi_language_pkg(collection, static_cast<int32_t>(language), package);
}

int add_key_data_multi_language_pkg(multi_language_pkg *collection, const char *key, language_pkg *package)
{
    if (QV_FAILED(collection != nullptr) || QV_FAILED(key != nullptr) || QV_FAILED(package != nullptr))
        return 0;
    if (collection->keys == nullptr) {
        collection->keys = init_hash_string(MULTI_LANGUAGE_PKG_KEY_BUCKETS, 0);
        if (collection->keys == nullptr)
            return 0;
    }
    // The package first: taking it back is a count, whereas the key may already name an
    // earlier package that a failed addition must leave in place.
    const uint32_t index = collection->nb_packages;
    if (append_multi_language_pkg(collection, MULTI_LANGUAGE_PKG_NO_LANGUAGE, package) == 0)
        return 0;
    if (add_elt_hash_string(collection->keys, key, index) == HASH_STRING_ADD_FAILED) {
        collection->nb_packages = index;
        return 0;
    }
    collection->keyed = 1;
    return 1;
}

void skip_spaces_multi_language_pkg(const char **text)
{
    if (text == nullptr || *text == nullptr)
        return;
    while (**text == '\t' || **text == ' ')
        (*text)++;
}

multi_language_pkg *load_txt_multi_language_pkg(const char *path)
{
    FILE *file = open_list_file(path);
    if (file == nullptr)
        return nullptr;
    multi_language_pkg *collection = init_multi_language_pkg();
    d_string_holder line, language, package_path;
    bool failed = collection == nullptr || line.s == nullptr || language.s == nullptr || package_path.s == nullptr;
    const bool ready = !failed;
    // Every line is read even after a failure, so each bad line reports its own error.
    while (ready && d_string_fgets(line.s, file) != 0) {
        const char *text = line.text();
        if (text[0] == '#' || strchr(text, ':') == nullptr)
            continue;
        if (get_language_and_file_multi_ling(language.s, package_path.s, text, path) == 0) {
            failed = true;
            continue;
        }
        const uint32_t number = language_str_to_id(language.text());
        if (number == LINGP_UNKNOWN_LANGUAGE) {
            failed = true;
            continue;
        }
        language_pkg *pkg = load_language_pkg(package_path.text());
        if (pkg == nullptr) {
            failed = true;
            continue;
        }
        if (failed || add_language_data_multi_language_pkg(collection, number, pkg) == 0) {
            rm_language_pkg(pkg, pkg->owner);
            failed = true;
        }
    }
    return finish_load(file, collection, failed);
}

multi_language_pkg *load_config_multi_language_pkg(const char *path)
{
    FILE *file = open_list_file(path);
    if (file == nullptr)
        return nullptr;
    multi_language_pkg *collection = init_multi_language_pkg();
    d_string_holder line, directory, scratch;
    bool failed = collection == nullptr || line.s == nullptr || directory.s == nullptr || scratch.s == nullptr;
    // Bare names are relative to the configuration's own directory, when its path has one.
    const char *local = nullptr;
    if (!failed && (strchr(path, '/') != nullptr || strchr(path, '\\') != nullptr)) {
        if (get_path_from_file(directory.s, path) == nullptr) {
            failed = true;
        } else {
            // adjust_path_local adds the '/' itself.
            char *dir = get_buff_d_string(directory.s);
            const size_t length = strlen(dir);
            if (length > 0 && dir[length - 1] == '/')
                dir[length - 1] = '\0';
            local = dir;
        }
    }
    key_line parsed;
    while (!failed && d_string_fgets(line.s, file) != 0) {
        parsed = key_line{};
        if (!parse_key_line(line.text(), &parsed))
            continue;
        bool none = false;
        language_pkg *pkg = package_of_key_line(parsed, local, scratch.s, &none);
        if (none)
            continue;
        if (pkg == nullptr || add_key_data_multi_language_pkg(collection, parsed.key.c_str(), pkg) == 0) {
            if (pkg != nullptr)
                rm_language_pkg(pkg, pkg->owner);
            failed = true;
        }
    }
    return finish_load(file, collection, failed);
}
