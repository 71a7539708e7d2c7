// The loader record: its life, its setters, filling it from the option map, the remote
// segment configuration, and the process-wide settings of request-named indexes.
#include "qvix/index/rux_loader.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_image.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "zade/at_val.h"

namespace {

// Starting room passed to each string and table the loader creates; it is a first size, not a
// limit the setters check.
constexpr uint32_t kInitialSize = 100;

// Process-wide flag, 0 until an option map with -dynamic_vsvr is read or the setter is called;
// atomic, so reading it needs no lock.
std::atomic<int32_t> dynamic_vsvr{0};

// Set while the options are read; workers read it per request.
std::mutex root_mutex;
// Guarded by root_mutex and kept without trailing slashes, except for the root "/" itself. Empty
// means that request names are used as they stand.
std::string index_root;

// The words of a several-word option value after its first word, split at single blanks.
std::vector<std::string> words_after_first(const char *value)
{
    // Both "2 a b" and " a b" give {"a", "b"}: the first word, be it a count or empty, is dropped.
    // Two blanks in a row yield an empty word between them, and a value of one word yields an
    // empty list, as null does.
    std::vector<std::string> words;
    if (value == nullptr)
        return words;
    std::string word;
    bool first = true;
    for (const char *p = value;; p++) {
        // The terminating zero is handled like a blank so that the last word is stored too; the
        // loop ends only after that.
        if (*p == ' ' || *p == '\0') {
            if (!first)
                words.push_back(word);
            first = false;
            word.clear();
            if (*p == '\0')
                break;
        } else {
            word += *p;
        }
    }
    return words;
}

int set_string(d_string *target, const char *text)
{
    // Null text gives 0 and leaves the target as it was, so a setter called without a value keeps
    // the earlier string.
    return text != nullptr && strcpy_d_string(target, text) != 0 ? 1 : 0;
}

// A decimal port in 0..65535, whole word.
bool parse_port(const std::string &word, int32_t *port)
{
    // At most five digits reach strtol, so the conversion cannot overflow; signs, blanks and an
    // empty word are refused here.
    if (word.empty() || word.size() > 5 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long value = std::strtol(word.c_str(), nullptr, 10);
    // Five digits can still be too large: "70000" passes the length test and is refused here. On
    // refusal *port is left untouched.
    if (value > 65535)
        return false;
    *port = static_cast<int32_t>(value);
    return true;
}

}  // namespace

// ------------------------------------------------------------------ life cycle

rux_loader *init_rux_loader()
{
    // The record starts zeroed, so counts are 0 and alph is null. The failure path below depends
    // on this, because it hands a partly filled record to rm_rux_loader.
    auto *loader = static_cast<rux_loader *>(qv_alloc0(sizeof(rux_loader)));
    if (loader == nullptr)
        return nullptr;
    loader->prefix = init_d_string(kInitialSize);
    loader->main_prefix = init_d_string(kInitialSize);
    loader->aux_prefix = init_d_string(kInitialSize);
    loader->multi_prefixes = init_d_strings(kInitialSize);
    loader->vserver_hosts = init_d_strings(kInitialSize);
    loader->vserver_ports = init_dl_tab(kInitialSize);
    loader->segment_servers = init_dl_tab(kInitialSize);
    loader->segment_paths = init_d_strings(kInitialSize);
    loader->alph_path = init_d_string(kInitialSize);
    loader->speller_config = init_d_string(kInitialSize);
    loader->kind = RUX_LOADER_SINGLE;
    loader->load_toc = loader->load_concordance = loader->load_wildcard_expander = 1;
    // The allocations are checked together after the last one, so a single exit releases whatever
    // was obtained.
    if (loader->prefix == nullptr || loader->main_prefix == nullptr || loader->aux_prefix == nullptr ||
        loader->multi_prefixes == nullptr || loader->vserver_hosts == nullptr || loader->vserver_ports == nullptr ||
        loader->segment_servers == nullptr || loader->segment_paths == nullptr || loader->alph_path == nullptr ||
        loader->speller_config == nullptr) {
        rm_rux_loader(loader, 0);
        return nullptr;
    }
    return loader;
}

// Keeps the record and its containers for another load, where rm_rux_loader gives them up. The
// process-wide settings, which live outside the loader, are not touched.
void clear_rux_loader(rux_loader *loader)
{
    clear_d_string(loader->prefix);
    clear_d_string(loader->main_prefix);
    clear_d_string(loader->aux_prefix);
    clear_d_strings(loader->multi_prefixes);
    clear_d_strings(loader->vserver_hosts);
    clear_dl_tab(loader->vserver_ports);
    clear_dl_tab(loader->segment_servers);
    clear_d_strings(loader->segment_paths);
    clear_d_string(loader->alph_path);
    clear_d_string(loader->speller_config);
    loader->kind = 0;
    loader->mmap_level = 0;
    // These counts must fall together with the tables: nb_vservers and nb_segments are also the
    // next slot written in vserver_ports and segment_servers.
    loader->nb_multi_prefixes = loader->nb_vservers = loader->nb_segments = 0;
    loader->serialized_alph = 0;
    loader->load_toc = loader->load_concordance = loader->load_wildcard_expander = 1;
    rm_rux_alph(loader->alph, 0);
    // The pointer must go to null with the hold, or a later set_salph_rux_loader or rm_rux_loader
    // would release the same table again.
    loader->alph = nullptr;
}

// init_rux_loader also calls this when memory runs out, so some of the fields released here may
// still be null. owner is handed on to the string lists and to the shared word table.
void rm_rux_loader(rux_loader *loader, int32_t owner)
{
    if (loader == nullptr)
        return;
    free_d_string(loader->prefix);
    free_d_string(loader->main_prefix);
    free_d_string(loader->aux_prefix);
    rm_d_strings(loader->multi_prefixes, owner);
    rm_d_strings(loader->vserver_hosts, owner);
    free_dl_tab(loader->vserver_ports);
    free_dl_tab(loader->segment_servers);
    rm_d_strings(loader->segment_paths, owner);
    free_d_string(loader->alph_path);
    free_d_string(loader->speller_config);
    rm_rux_alph(loader->alph, owner);
    qv_free(loader);
}

// ------------------------------------------------------------------ setters

int set_prefix_rux_loader(rux_loader *loader, const char *prefix)
{
    loader->kind = RUX_LOADER_SINGLE;
    return set_string(loader->prefix, prefix);
}

int set_builder_prefix_rux_loader(rux_loader *loader, const char *prefix)
{
    loader->kind = RUX_LOADER_BUILDER;
    return set_string(loader->prefix, prefix);
}

// Shared by the two kinds that pair a main index with an auxiliary one. The value "2 base extra"
// gives main prefix "base" and auxiliary prefix "extra"; words after the second are ignored. The
// kind is set even when the value is refused.
static int set_two_prefixes(rux_loader *loader, const char *value, int32_t kind)
{
    loader->kind = kind;
    const std::vector<std::string> words = words_after_first(value);
    if (words.size() < 2) {
        QV_RAISE(0, "two prefixes expected, main and auxiliary: \"%s\"\n", value == nullptr ? "" : value);
        return 0;
    }
    // The single & evaluates both sides, so the auxiliary prefix is stored even if storing the
    // main one failed; the result is 1 only when both succeeded.
    return set_string(loader->main_prefix, words[0].c_str()) & set_string(loader->aux_prefix, words[1].c_str());
}

int set_main_aux_prefix_rux_loader(rux_loader *loader, const char *value)
{
    return set_two_prefixes(loader, value, RUX_LOADER_MAIN_AUX);
}

int set_main_builder_prefix_rux_loader(rux_loader *loader, const char *value)
{
    return set_two_prefixes(loader, value, RUX_LOADER_MAIN_BUILDER);
}

// Derives the auxiliary prefix from the main one: "data/p" gives main "data/p" and auxiliary
// "data/p.aux".
int set_main_builder_prefix_rux_loader_2(rux_loader *loader, const char *prefix)
{
    loader->kind = RUX_LOADER_MAIN_BUILDER;
    if (set_string(loader->main_prefix, prefix) == 0 || set_string(loader->aux_prefix, prefix) == 0)
        return 0;
    return strcat_d_string(loader->aux_prefix, ".aux") != 0 ? 1 : 0;
}

// Leaves the kind alone, as set_aux_prefix_rux_loader does; a caller that sets the two prefixes
// separately chooses the kind with set_type_rux_loader.
int set_main_prefix_rux_loader(rux_loader *loader, const char *prefix)
{
    return set_string(loader->main_prefix, prefix);
}

int set_aux_prefix_rux_loader(rux_loader *loader, const char *prefix)
{
    return set_string(loader->aux_prefix, prefix);
}

// Appends without changing the kind. The count goes up only after the string is stored, so a
// failed call does not announce a prefix that is missing.
int add_multi_prefix_rux_loader(rux_loader *loader, const char *prefix)
{
    if (prefix == nullptr || d_strings_add_str(loader->multi_prefixes, prefix) == 0)
        return 0;
    loader->nb_multi_prefixes++;
    return 1;
}

// The count comes first; fewer words than it announces is a malformed value.
int set_multi_prefix_rux_loader(rux_loader *loader, const char *value)
{
    loader->kind = RUX_LOADER_MULTI;
    const std::vector<std::string> words = words_after_first(value);
    const long count = value == nullptr ? 0 : std::strtol(value, nullptr, 10);
    // The sign is tested before the cast to size_t, where a negative count would turn into a huge
    // one. Words beyond the count are ignored: "1 a b" adds only "a".
    if (count < 0 || static_cast<size_t>(count) > words.size()) {
        QV_RAISE(0, "fewer prefixes than announced: \"%s\"\n", value == nullptr ? "" : value);
        return 0;
    }
    for (long i = 0; i < count; i++)
        if (add_multi_prefix_rux_loader(loader, words[static_cast<size_t>(i)].c_str()) == 0)
            return 0;
    return 1;
}

// Host i and port i describe the same server; nb_vservers is the slot for the new port and is
// raised once both are stored.
int add_vserver_rux_loader(rux_loader *loader, const char *host, int32_t port)
{
    if (host == nullptr || d_strings_add_str(loader->vserver_hosts, host) == 0)
        return 0;
    if (set_at_dl_tab(loader->vserver_ports, static_cast<uint32_t>(loader->nb_vservers), port) == nullptr)
        return 0;
    loader->nb_vservers++;
    return 1;
}

int set_vserver_rux_loader(rux_loader *loader, const char *value)
{
    loader->kind = RUX_LOADER_VSERVER;
    const std::vector<std::string> words = words_after_first(value);
    const long count = value == nullptr ? 0 : std::strtol(value, nullptr, 10);
    // Each server takes two words, host then port, hence the division: "2 h1 80 h2 81" leaves four
    // words after the count, enough for two servers, while "2 h1 80 h2" leaves three and is
    // refused.
    if (count < 0 || static_cast<size_t>(count) > words.size() / 2) {
        QV_RAISE(0, "fewer servers than announced: \"%s\"\n", value == nullptr ? "" : value);
        return 0;
    }
    for (size_t i = 0; i < static_cast<size_t>(count); i++) {
        int32_t port = 0;
        // The port is checked before its host is added, so a malformed pair adds nothing; pairs
        // accepted earlier in the same value stay in the loader.
        if (!parse_port(words[2 * i + 1], &port)) {
            QV_RAISE(0, "wrong port for server %s: \"%s\"\n", words[2 * i].c_str(), words[2 * i + 1].c_str());
            return 0;
        }
        if (add_vserver_rux_loader(loader, words[2 * i].c_str(), port) == 0)
            return 0;
    }
    return 1;
}

int set_vserver_config_rux_loader(rux_loader *loader, const char *path)
{
    FILE *file = path != nullptr ? std::fopen(path, "r") : nullptr;
    if (file == nullptr)
        return 0;
    std::string line;
    int ok = 1;
    // c is an int so that EOF stays distinct from every byte value. A last line without a newline
    // is still handled, since the end is tested only after the line's text has been processed.
    for (int c = 0; c != EOF;) {
        line.clear();
        while ((c = std::fgetc(file)) != EOF && c != '\n')
            line += static_cast<char>(c);
        if (line.empty())
            continue;
        const size_t digits = line.find_first_not_of("0123456789");
        // The leading digits are the server number: "3:/data/s1" gives server 3 and path
        // "/data/s1". With no leading digit the substring is empty and the number is 0.
        const int32_t server = static_cast<int32_t>(std::strtol(line.substr(0, digits).c_str(), nullptr, 10));
        std::string segment;
        if (digits != std::string::npos && line[digits] == ':') {
            segment = line.substr(digits + 1);
        } else {
            // The line is still recorded after the report: "12 x" gives server 12 with path " x",
            // and a line of digits alone gives an empty path.
            QV_RAISE(0, "wrong format configuration for virtal server");
            if (digits != std::string::npos)
                segment = line.substr(digits);
        }
        // Server number and path of one segment share an index, nb_segments, which moves on only
        // when both are stored.
        if (set_at_dl_tab(loader->segment_servers, static_cast<uint32_t>(loader->nb_segments), server) == nullptr ||
            d_strings_add_str(loader->segment_paths, segment.c_str()) == 0) {
            ok = 0;
            break;
        }
        loader->nb_segments++;
    }
    std::fclose(file);
    return ok;
}

void set_mmap_level_rux_loader(rux_loader *loader, int32_t level)
{
    loader->mmap_level = level;
}

int32_t get_mmap_level_rux_loader(const rux_loader *loader)
{
    return loader->mmap_level;
}

void set_load_toc_rux_loader(rux_loader *loader, int32_t load)
{
    loader->load_toc = load;
}

void set_load_concordance_rux_loader(rux_loader *loader, int32_t load)
{
    loader->load_concordance = load;
}

void set_load_wildcard_expander_rux_loader(rux_loader *loader, int32_t load)
{
    loader->load_wildcard_expander = load;
}

int set_speller_config_rux_loader(rux_loader *loader, const char *path)
{
    return set_string(loader->speller_config, path);
}

int set_salph_rux_loader(rux_loader *loader, const char *path, plmr *pool)
{
    loader->serialized_alph = 1;
    if (set_string(loader->alph_path, path) == 0)
        return 0;
    // The old table is released just before the pointer is overwritten with the new result, so
    // even a failed mapping leaves null here and no stale table. If storing the path fails, the
    // earlier table stays.
    rm_rux_alph(loader->alph, 0);
    // A file that cannot be opened or is no word-table image raises its own error.
    loader->alph = get_mmap_rux_alph_with_plmr(path, pool);
    return loader->alph != nullptr ? 1 : 0;
}

// Changes the kind only; prefixes, servers and counts already in the loader are kept.
void set_type_rux_loader(rux_loader *loader, int32_t kind)
{
    loader->kind = kind;
}

// ------------------------------------------------------------------ from the options

rux_loader *make_rux_loader(const at_val *options, plmr *alph_pool)
{
    // Null from here means that memory ran out at creation. Results of the setters below are not
    // passed on, so a refused option value still yields a loader, with the kind that option chose.
    rux_loader *loader = init_rux_loader();
    if (loader == nullptr)
        return nullptr;
    auto value = [&](const char *name) { return get_info_value_at_val(name, options); };
    const char *v = nullptr;
    // The order of this chain decides which option wins when several are given: with both -prefix
    // and -vsvr, only -prefix is read.
    if ((v = value("-prefix")) != nullptr) {
        set_prefix_rux_loader(loader, v);
    } else if ((v = value("-builder_prefix")) != nullptr) {
        set_builder_prefix_rux_loader(loader, v);
    } else if ((v = value("-main_aux_prefix")) != nullptr) {
        set_main_aux_prefix_rux_loader(loader, v);
    } else if ((v = value("-main_builder_prefix")) != nullptr) {
        set_main_builder_prefix_rux_loader(loader, v);
    } else if ((v = value("-multi_prefix")) != nullptr) {
        set_multi_prefix_rux_loader(loader, v);
    } else if (value("-dynamic_vsvr") != nullptr) {
        // Only the option's presence counts. No server is listed here: the flag tells the rest of
        // the program that the set is configured per request.
        set_is_dynamic_vsvr_rux(1);
        loader->kind = RUX_LOADER_VSERVER;
    } else if ((v = value("-vsvr")) != nullptr) {
        set_vserver_rux_loader(loader, v);
    } else {
        loader->kind = RUX_LOADER_NOTHING;
    }
    if ((v = value("-vsvr_conf")) != nullptr)
        set_vserver_config_rux_loader(loader, v);
    if ((v = value("-mmap")) != nullptr)
        loader->mmap_level = static_cast<int32_t>(std::strtol(v, nullptr, 10));
    if ((v = value("-speller_config")) != nullptr)
        set_speller_config_rux_loader(loader, v);
    // -alph wins over -salph when both are present. The table becomes the loader's shared one,
    // released through clear_rux_loader or rm_rux_loader.
    if ((v = value("-alph")) != nullptr) {
        loader->serialized_alph = 0;
        set_string(loader->alph_path, v);
        loader->alph = load_rux_alph(v);   // null when it does not open: each index reads its own
    } else if ((v = value("-salph")) != nullptr) {
        set_salph_rux_loader(loader, v, alph_pool);
    }
    if ((v = value("-load_ccd")) != nullptr)
        loader->load_concordance = static_cast<int32_t>(std::strtol(v, nullptr, 10));
    if ((v = value("-index_root")) != nullptr)
        set_index_root_rux(v);
    return loader;
}

// ------------------------------------------------------------------ process-wide settings

void set_is_dynamic_vsvr_rux(int32_t dynamic)
{
    dynamic_vsvr.store(dynamic);
}

int32_t get_is_dynamic_vsvr_rux()
{
    return dynamic_vsvr.load();
}

void set_index_root_rux(const char *root)
{
    std::lock_guard<std::mutex> hold(root_mutex);
    index_root = root != nullptr ? root : "";
    // "/srv/idx//" becomes "/srv/idx"; the size test keeps a lone "/" from being reduced to the
    // empty string, which would mean the working directory.
    while (index_root.size() > 1 && index_root.back() == '/')
        index_root.pop_back();
}

std::string get_index_root_rux()
{
    // The copy is made under the lock, so the caller's string does not change if the root is set
    // later.
    std::lock_guard<std::mutex> hold(root_mutex);
    return index_root;
}

int resolve_request_prefix_rux(std::string *out, const char *name)
{
    // Room for the longest name formed from a prefix: P.aux.salph and the like.
    constexpr size_t kLongestExtension = 16;
    if (name == nullptr || *name == '\0') {
        write_to_error_log_rux("no index named in the request\n");
        return 0;
    }
    if (name[0] == '/') {
        write_to_error_log_rux("index name must be relative to the index root: %s\n", name);
        return 0;
    }
    // Walks the name one component at a time and compares whole components: "a/../b" is refused,
    // while "a..b" and "..." pass. Doubled slashes give an empty component, which is stepped over.
    for (const char *p = name; *p != '\0';) {
        const char *end = std::strchr(p, '/');
        const size_t length = end == nullptr ? std::strlen(p) : static_cast<size_t>(end - p);
        if (length == 2 && p[0] == '.' && p[1] == '.') {
            write_to_error_log_rux("index name must stay under the index root: %s\n", name);
            return 0;
        }
        p += length;
        if (*p == '/')
            p++;
    }
    const std::string root = get_index_root_rux();
    // A root of "/" already ends in the separator, so none is added: root "/" and name "a" give
    // "/a", root "/srv" gives "/srv/a".
    std::string path = root.empty() ? std::string(name) : root + (root == "/" ? "" : "/") + name;
    // The longest path accepted has RUX_PATH_MAX - 17 characters, which leaves room for a
    // 16-character extension and the terminating zero. *out is written only after this last test,
    // so a refusal leaves it unchanged.
    if (path.size() + kLongestExtension >= RUX_PATH_MAX) {
        write_to_error_log_rux("index name too long: %.100s...\n", name);
        return 0;
    }
    *out = std::move(path);
    return 1;
}
