// crawler_conf_read: the two readers of a crawlers file. One entry reader, written once over
// a small tree view, walks either parser's tree, so both readers accept the same elements
// and give the same record. Files are read whole under a size cap before either parser
// sees them.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "qvcrawler/crawler_conf.h"
#include "qvcrawler/url_host.h"
#include "qvltk/nxml.h"
#include "qvltk/nxml_parse.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/dt_ntree.h"
#include "zade/hash_string.h"

namespace {

const char kNotParsed[] = "Document not parsed successfully.\n";
const char kEmpty[] = "Empty document.\n";
const char kNotLoaded[] = "Couldn't load configuration file '%s'\n";
const char kNoProfile[] = "Failed to find crawler profile named '%s'\n";
const char kNoCrawler[] = "Failed to find any suitable crawler\n";
const char kNoQueues[] = "frontier's nb_queues should be > 0.\n";

// Blank text between elements is dropped; no network, no entity substitution, no DTD
// loading, and nothing printed by libxml2 itself.
constexpr int kLibxmlOptions = XML_PARSE_NOBLANKS | XML_PARSE_NODICT | XML_PARSE_NONET | XML_PARSE_NOERROR |
                               XML_PARSE_NOWARNING;

bool is_xml_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A decimal int32, blanks around it allowed; anything else, an overflow included, reads 0.
int32_t read_number(const char *text)
{
    while (is_xml_blank(*text))
        text++;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    if (*text < '0' || *text > '9')
        return 0;
    int64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text++ - '0');
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            return 0;
    }
    while (is_xml_blank(*text))
        text++;
    if (*text != '\0')
        return 0;
    value = negative ? -value : value;
    return value > INT32_MAX ? 0 : static_cast<int32_t>(value);
}

bool read_bool(const char *text)
{
    return strcmp(text, "true") == 0 || strcmp(text, "1") == 0 || strcmp(text, "yes") == 0 || strcmp(text, "on") == 0;
}

// Namespaces are ignored: an element is known by its local name.
const char *local_name(const char *name)
{
    const char *colon = strrchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

// libxml2's tree. Attribute values are the joined text of their text nodes: predefined and
// character references are already replaced there, and a reference to a declared entity
// is never expanded.
struct libxml_view {
    using node = const xmlNode *;

    bool name(node n, d_string *out) const
    {
        return n->name != nullptr && strcpy_d_string(out, reinterpret_cast<const char *>(n->name)) != 0;
    }
    // 1 present (value in out), 0 absent, -1 when out could not grow.
    int attribute(node n, const char *name, d_string *out) const
    {
        for (const xmlAttr *a = n->properties; a != nullptr; a = a->next) {
            if (a->name == nullptr || strcmp(reinterpret_cast<const char *>(a->name), name) != 0)
                continue;
            clear_d_string(out);
            for (const xmlNode *piece = a->children; piece != nullptr; piece = piece->next)
                if (piece->type == XML_TEXT_NODE && piece->content != nullptr &&
                    fast_strcat_d_string(out, reinterpret_cast<const char *>(piece->content)) == 0)
                    return -1;
            return 1;
        }
        return 0;
    }
    // Calls f on each element child in document order while it answers true.
    template <class F> bool children(node n, F f) const
    {
        for (const xmlNode *child = n->children; child != nullptr; child = child->next)
            if (child->type == XML_ELEMENT_NODE && !f(static_cast<node>(child)))
                return false;
        return true;
    }
};

// The character a reference names after "&" (at text, before end): its length up to and
// with ";" and its code point, or 0 for what is no reference; numeric ones only name the
// characters XML allows.
size_t reference_at(const char *text, const char *end, uint32_t *code)
{
    static const struct {
        const char *name;
        uint32_t code;
    } kNamed[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    const size_t left = static_cast<size_t>(end - text);
    for (const auto &named : kNamed) {
        const size_t n = strlen(named.name);
        if (n <= left && memcmp(text, named.name, n) == 0) {
            *code = named.code;
            return n;
        }
    }
    if (left < 3 || text[0] != '#')
        return 0;
    const bool hex = text[1] == 'x';
    size_t i = hex ? 2 : 1;
    uint32_t value = 0;
    const size_t first_digit = i;
    for (; i < left && text[i] != ';'; i++) {
        const char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return 0;
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0x10FFFF)
            return 0;
    }
    if (i == first_digit || i == left)
        return 0;
    const bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
        (value >= 0xE000 && value <= 0xFFFD) || value >= 0x10000;
    if (!allowed)
        return 0;
    *code = value;
    return i + 1;
}

// Writes code as UTF-8 at out: its byte count.
size_t put_utf8(uint32_t code, char *out)
{
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | code >> 6);
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | code >> 12);
        out[1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | code >> 18);
    out[1] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

// Normalises value in place as an XML parser does an attribute: a literal line end (CR LF
// counted once) or tab is a blank, a reference its character; anything else is kept. A
// character is never longer than the reference naming it.
void normalise_attribute(d_string *value)
{
    char *text = get_buff_d_string(value);
    const char *end = text + last_c_d_string(value);
    char *out = text;
    for (const char *in = text; in < end;) {
        if (*in == '\t' || *in == '\n' || *in == '\r') {
            in += *in == '\r' && in + 1 < end && in[1] == '\n' ? 2 : 1;
            *out++ = ' ';
            continue;
        }
        uint32_t code = 0;
        const size_t n = *in == '&' ? reference_at(in + 1, end, &code) : 0;
        if (n == 0) {
            *out++ = *in++;
            continue;
        }
        out += put_utf8(code, out);
        in += 1 + n;
    }
    *out = '\0';
    set_last_char_pos_d_string(value, static_cast<uint64_t>(out - text));
}

// The system's own tree. Its attribute values come raw: they are normalised here, as
// libxml2 does.
struct nxml_view {
    using node = const dt_ntree_node *;
    const nxml_doc *doc;

    bool name(node n, d_string *out) const { return get_element_name_nxml_element(out, n) != 0; }
    int attribute(node n, const char *name, d_string *out) const
    {
        if (get_attribute_value_by_name_nxml_element(out, n, name) == 0)
            return 0;
        if (strpbrk(get_buff_d_string(out), "&\t\n\r") != nullptr)
            normalise_attribute(out);
        return 1;
    }
    template <class F> bool children(node n, F f) const
    {
        const uint32_t count = get_nb_child_elts_nxml_element(doc, n);
        for (uint32_t i = 0; i < count; i++) {
            const dt_ntree_node *child = get_child_elt_by_absolute_number_nxml_element(doc, n, i);
            if (child != nullptr && !f(child))
                return false;
        }
        return true;
    }
};

// Reads one entry into a record made with every default. Scratch strings hold the values
// of the element being read; a failure is raised before ok becomes false.
template <class View> struct entry_reader {
    using node = typename View::node;
    const View &view;
    crawler_config *c;
    d_string *value[4];   // attribute values of one element, by position
    d_string *host;           // a seed's host
    d_string *element_name;
    bool ok = true;

    // The attribute into value[k]: its text, or null when absent (or out of memory).
    const char *get(node n, const char *name, int k = 0)
    {
        const int found = view.attribute(n, name, value[k]);
        if (found < 0)
            ok = false;
        return found > 0 ? get_buff_d_string(value[k]) : nullptr;
    }
    void number(node n, const char *name, int32_t *field)
    {
        if (const char *v = get(n, name))
            *field = read_number(v);
    }
    void positive(node n, const char *name, int32_t *field)
    {
        if (const char *v = get(n, name))
            if (const int32_t x = read_number(v); x > 0)
                *field = x;
    }
    void flag(node n, const char *name, int32_t *field)
    {
        if (const char *v = get(n, name))
            *field = read_bool(v) ? 1 : 0;
    }
    void text(node n, const char *name, d_string *field)
    {
        if (const char *v = get(n, name))
            keep(strcpy_d_string(field, v));
    }
    // Absent reads as empty: these never keep an earlier element's value.
    void text_or_empty(node n, const char *name, d_string *field)
    {
        if (const char *v = get(n, name))
            keep(strcpy_d_string(field, v));
        else
            clear_d_string(field);
    }
    void keep(int result)
    {
        if (result == 0)
            ok = false;
    }
    void set(d_strings *list, uint32_t i, const char *text) { keep(set_at_d_strings(list, i, text)); }

    // A list: the children carrying attr, stored from the list's first item on.
    void list(node n, const char *attr, d_strings *list)
    {
        uint32_t i = 0;
        view.children(n, [&](node child) {
            if (const char *v = get(child, attr))
                set(list, i++, v);
            return ok;
        });
    }

    // Seeds keep their limits by position among the named children, so a child without a
    // name cannot give its limit to the next seed.
    void seeds(node n)
    {
        uint32_t i = 0;
        view.children(n, [&](node child) {
            const char *url = get(child, "name", 0);
            if (url == nullptr)
                return ok;
            set(c->seeds, i, url);
            uint32_t limit = 0;
            if (const char *v = get(child, "max-guest-pages", 1)) {
                const int32_t pages = read_number(v);
                limit = pages < 1 ? CRAWLER_CONF_NO_PAGE_LIMIT : static_cast<uint32_t>(pages - 1);
            }
            if (ok && set_at_dl_tab(c->seed_page_limits, i, static_cast<int32_t>(limit)) == nullptr)
                ok = false;
            if (const char *v = get(child, "site_max_num", 1)) {
                const int32_t most = read_number(v);
                // The table holds values below QV_NONE only; this one has no effect anyway.
                if (most >= 0 && static_cast<uint32_t>(most) < QV_NONE && get_host_url_host(host, url) != 0 &&
                    last_c_d_string(host) != 0 &&
                    add_elt_hash_string(c->site_max_num, get_buff_d_string(host), static_cast<uint32_t>(most)) ==
                        HASH_STRING_ADD_FAILED)
                    ok = false;
            }
            i++;
            return ok;
        });
    }

    // Children carrying every attribute of names (count of them), stored by position in
    // the parallel lists; optional[k], when given, is the value of an absent attribute k.
    void parallel(node n, const char *const *names, d_strings *const *lists, const char *const *optional, int count)
    {
        uint32_t i = 0;
        view.children(n, [&](node child) {
            const char *v[4] = {};
            for (int k = 0; k < count; k++) {
                v[k] = get(child, names[k], k);
                if (v[k] == nullptr && optional != nullptr)
                    v[k] = optional[k];
                if (v[k] == nullptr)
                    return ok;
            }
            for (int k = 0; k < count; k++)
                set(lists[k], i, v[k]);
            i++;
            return ok;
        });
    }

    void log(node n)
    {
        text_or_empty(n, "name", c->log_name);
        flag(n, "append", &c->log_append);
        if (const char *filter = get(n, "filter")) {
            if (strstr(filter, "none") != nullptr)
                c->log_mask = 0;
            else if (strstr(filter, "default") == nullptr)
                c->log_mask = (strstr(filter, "status") != nullptr ? 1 : 0) +
                              (strstr(filter, "warning") != nullptr ? 2 : 0) +
                              (strstr(filter, "error") != nullptr ? 4 : 0);
        }
    }

    void frontier(node n)
    {
        number(n, "sleep_mode", &c->frontier_sleep_mode);
        number(n, "mode", &c->frontier_mode);
        number(n, "sleep_interval", &c->frontier_sleep_interval);
        number(n, "queue_buffer_size", &c->queue_buffer_size);
        if (const char *v = get(n, "nb_queues")) {
            c->nb_queues = read_number(v);
            // The message asks for more than 0: a negative count would be taken as a huge one.
            if (c->nb_queues <= 0) {
                QV_RAISE(QV_ERR_ERROR, "%s", kNoQueues);
                ok = false;
            }
        }
    }

    void store(node n)
    {
        text_or_empty(n, "name", c->store_name);
        text_or_empty(n, "temp_data_path", c->temp_data_path);
        text_or_empty(n, "status_file_path", c->status_file_path);
        text_or_empty(n, "link_file_path", c->link_file_path);
        positive(n, "mbytes", &c->store_mbytes);
        positive(n, "files", &c->store_files);
    }

    void element(node n, const char *name)
    {
        static const char *const credential[] = {"site", "user", "pass"};
        static const char *const substitution[] = {"src-pattern", "dst-pattern"};
        static const char *const cookie[] = {"domain", "name", "data", "path"};
        static const char *const cookie_defaults[] = {nullptr, nullptr, nullptr, "/"};
        if (strcmp(name, "seed-urls") == 0)
            seeds(n);
        else if (strcmp(name, "restricted-urls") == 0)
            list(n, "name", c->restricted_urls);
        else if (strcmp(name, "excluded-urls") == 0)
            list(n, "name", c->excluded_urls);
        else if (strcmp(name, "restricted-extensions") == 0)
            list(n, "name", c->restricted_extensions);
        else if (strcmp(name, "excluded-extensions") == 0)
            list(n, "name", c->excluded_extensions);
        else if (strcmp(name, "restricted-regexes") == 0)
            list(n, "expr", c->restricted_regexes);
        else if (strcmp(name, "excluded-regexes") == 0)
            list(n, "expr", c->excluded_regexes);
        else if (strcmp(name, "credentials") == 0) {
            d_strings *const lists[] = {c->credential_sites, c->credential_users, c->credential_passwords};
            parallel(n, credential, lists, nullptr, 3);
        }
        else if (strcmp(name, "url-substitutions") == 0) {
            d_strings *const lists[] = {c->substitution_sources, c->substitution_targets};
            parallel(n, substitution, lists, nullptr, 2);
        }
        else if (strcmp(name, "cookies") == 0) {
            d_strings *const lists[] = {c->cookie_domains, c->cookie_names, c->cookie_values, c->cookie_paths};
            parallel(n, cookie, lists, cookie_defaults, 4);
        }
        else if (strcmp(name, "disable-all-cookies") == 0)
            number(n, "mode", &c->disable_all_cookies);
        else if (strcmp(name, "disable-cookies") == 0)
            list(n, "name", c->cookie_free_names);
        else if (strcmp(name, "log") == 0)
            log(n);
        else if (strcmp(name, "frontier") == 0)
            frontier(n);
        else if (strcmp(name, "due") == 0)
            number(n, "disk_cache_size", &c->disk_cache_size);
        else if (strcmp(name, "portal-list") == 0)
            text(n, "url", c->portal_url);
        else if (strcmp(name, "http-proxy") == 0)
            text(n, "server", c->http_proxy);
        else if (strcmp(name, "nbthreads") == 0)
            number(n, "nb", &c->nb_spiders);
        else if (strcmp(name, "parse-javascript-flash") == 0)
            number(n, "enable", &c->script_links);
        else if (strcmp(name, "hyperlink-extraction") == 0)
            number(n, "disable", &c->link_extraction_disabled);
        else if (strcmp(name, "news-pipeline-mode") == 0) {
            number(n, "enable", &c->news_pipeline);
            text(n, "hostname", c->pipeline_host);
            number(n, "port", &c->pipeline_port);
            number(n, "raw", &c->pipeline_raw);
        }
        else if (strcmp(name, "store") == 0)
            store(n);
        else if (strcmp(name, "quota") == 0) {
            positive(n, "mbytes", &c->quota_mbytes);
            positive(n, "files", &c->quota_files);
        }
        else if (strcmp(name, "timeout") == 0)
            number(n, "wait", &c->timeout);
        else if (strcmp(name, "retries") == 0) {
            number(n, "num", &c->retries);
            number(n, "wait", &c->retry_wait);
        }
        else if (strcmp(name, "search-mode") == 0)
            flag(n, "depth-first", &c->depth_first);
        else if (strcmp(name, "robot") == 0)
            flag(n, "honor", &c->honor_robots);
        else if (strcmp(name, "user-agent") == 0)
            text_or_empty(n, "name", c->user_agent);
        else if (strcmp(name, "checkpoint") == 0) {
            text_or_empty(n, "dir", c->checkpoint_dir);
            number(n, "interval", &c->checkpoint_interval);
        }
    }

    void entry(node n)
    {
        text(n, "name", c->name);
        number(n, "nb-spiders", &c->nb_spiders);
        text(n, "type", c->type);
        flag(n, "convert-content", &c->convert_content);
        number(n, "admin-port", &c->admin_port);
        number(n, "forever-mode", &c->forever_mode);
        number(n, "admin-thread-sleep-time", &c->admin_thread_sleep_time);
        flag(n, "stop-when-empty", &c->stop_when_empty);
        view.children(n, [&](node child) {
            if (!ok)
                return false;
            if (view.name(child, element_name))
                element(child, local_name(get_buff_d_string(element_name)));
            return ok;
        });
        if (!ok)
            return;
        if (c->frontier_mode == CRAWLER_CONF_FIXED_QUEUES_MODE) {
            c->nb_queues = CRAWLER_CONF_DEFAULT_NB_QUEUES;
            c->queue_buffer_size = CRAWLER_CONF_DEFAULT_QUEUE_BUFFER_SIZE;
        }
        if (last_c_d_string(c->temp_data_path) == 0)
            keep(strcpy_d_string(c->temp_data_path, get_buff_d_string(c->store_name)));
    }
};

// The entry named name among the root's element children (the first one without a name),
// read into a new record; null after raising why.
template <class View> crawler_config *select_and_read(const View &view, typename View::node root, const char *name)
{
    using node = typename View::node;
    const bool named = name != nullptr && name[0] != '\0';
    d_string *scratch = init_d_string(100);
    if (scratch == nullptr)
        return nullptr;
    node first = nullptr;
    node chosen = nullptr;
    bool failed = false;
    view.children(root, [&](node child) {
        if (first == nullptr)
            first = child;
        if (!named)
            return false;
        const int found = view.attribute(child, "name", scratch);
        failed = found < 0;
        if (found > 0 && strcmp(get_buff_d_string(scratch), name) == 0)
            chosen = child;
        return chosen == nullptr && !failed;
    });
    free_d_string(scratch);
    if (failed)
        return nullptr;
    if (!named)
        chosen = first;
    if (chosen == nullptr) {
        // An unknown name is an error: taking another entry would crawl with settings
        // nobody asked for.
        if (named)
            QV_RAISE(QV_ERR_ERROR, kNoProfile, name);
        else
            QV_RAISE(QV_ERR_ERROR, "%s", kNoCrawler);
        return nullptr;
    }
    crawler_config *c = init_crawler_config();
    if (c == nullptr)
        return nullptr;
    entry_reader<View> reader{view, c, {}, nullptr, nullptr};
    bool ready = (reader.host = init_d_string(100)) != nullptr && (reader.element_name = init_d_string(100)) != nullptr;
    for (d_string *&v : reader.value)
        ready = ready && (v = init_d_string(100)) != nullptr;
    if (ready)
        reader.entry(chosen);
    free_d_string(reader.host);
    free_d_string(reader.element_name);
    for (d_string *v : reader.value)
        free_d_string(v);
    if (!ready || !reader.ok) {
        free_crawler_config(c);
        return nullptr;
    }
    return c;
}

// The whole file into out when it is a regular file of at most the cap: 1, else 0.
int load_conf_file(const char *path, d_string *out)
{
    if (path == nullptr)
        return 0;
    // Non-blocking: a FIFO named by mistake must not hang the open; it is refused below.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct stat status {};
    int ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
             static_cast<uint64_t>(status.st_size) <= CRAWLER_CONF_MAX_FILE_SIZE;
    ok = ok && d_string_adjust_size(out, static_cast<uint64_t>(status.st_size) + 1) != 0;
    if (ok)
        clear_d_string(out);
    char buffer[65536];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // The file may grow while it is read: the cap holds for what is read.
        ok = last_c_d_string(out) + static_cast<uint64_t>(n) <= CRAWLER_CONF_MAX_FILE_SIZE &&
             memcat_d_string(out, buffer, static_cast<uint64_t>(n)) != 0;
    }
    close(fd);
    return ok;
}

template <class Read> crawler_config *read_file(const char *path, const char *name, Read read_text)
{
    d_string *text = init_d_string(0);
    if (text == nullptr)
        return nullptr;
    crawler_config *c = nullptr;
    if (load_conf_file(path, text) != 0)
        c = read_text(get_buff_d_string(text), last_c_d_string(text), name);
    else
        c = read_text(nullptr, 0, name);
    free_d_string(text);
    return c;
}

crawler_config *read_libxml(const char *text, uint64_t length, const char *name)
{
    if (text == nullptr || length > CRAWLER_CONF_MAX_FILE_SIZE) {
        QV_RAISE(QV_ERR_ERROR, "%s", kNotParsed);
        return nullptr;
    }
    xmlDoc *doc = xmlReadMemory(text, static_cast<int>(length), nullptr, nullptr, kLibxmlOptions);
    if (doc == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", kNotParsed);
        return nullptr;
    }
    crawler_config *c = nullptr;
    if (const xmlNode *root = xmlDocGetRootElement(doc); root == nullptr)
        QV_RAISE(QV_ERR_ERROR, "%s", kEmpty);
    else
        c = select_and_read(libxml_view{}, root, name);
    xmlFreeDoc(doc);
    return c;
}

// path names the file in the message; null for text that did not come from a file.
crawler_config *read_nxml(const char *text, uint64_t length, const char *name, const char *path)
{
    const char *shown = path != nullptr ? path : "";
    // The parser reads up to a NUL: a text holding one would be read only in part.
    if (text == nullptr || length > CRAWLER_CONF_MAX_FILE_SIZE || memchr(text, '\0', length) != nullptr ||
        text[length] != '\0') {
        QV_RAISE(QV_ERR_ERROR, kNotLoaded, shown);
        return nullptr;
    }
    nxml_doc *doc = init_nxml_doc();
    nxml_engine *engine = init_nxml_engine();
    crawler_config *c = nullptr;
    if (doc != nullptr && engine != nullptr) {
        const dt_ntree_node *root = nullptr;
        if (parse_doc_nxml(doc, text, engine) == 0 || (root = get_top_element_nxml_doc(doc)) == nullptr)
            QV_RAISE(QV_ERR_ERROR, kNotLoaded, shown);
        else
            c = select_and_read(nxml_view{doc}, root, name);
    }
    rm_nxml_doc(doc, 0);
    rm_nxml_engine(engine, 0);
    return c;
}

}  // namespace

crawler_config *read_crawler_config_libxml_text(const char *text, uint64_t length, const char *name)
{
    return read_libxml(text, length, name);
}

crawler_config *read_crawler_config_text(const char *text, uint64_t length, const char *name)
{
    if (text == nullptr)
        return read_nxml(nullptr, 0, name, nullptr);
    // The parser wants a terminated text; a caller's bytes need not be.
    d_string *copy = init_d_string(0);
    if (copy == nullptr || (length > 0 && memcpy_d_string(copy, text, length) == 0)) {
        free_d_string(copy);
        return nullptr;
    }
    crawler_config *c = read_nxml(get_buff_d_string(copy), length, name, nullptr);
    free_d_string(copy);
    return c;
}

crawler_config *read_crawler_config_libxml(const char *path, const char *name)
{
    return read_file(path, name, [](const char *text, uint64_t length, const char *entry) {
        return read_libxml(text, length, entry);
    });
}

crawler_config *read_crawler_config(const char *path, const char *name)
{
    return read_file(path, name, [path](const char *text, uint64_t length, const char *entry) {
        return read_nxml(text, length, entry, path != nullptr ? path : "");
    });
}
