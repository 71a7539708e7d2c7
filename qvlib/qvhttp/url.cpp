// Transport-level URLs and the list of URL texts with statuses.
#include "qvhttp/url.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "qvhttp/uri.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/str_services.h"
#include "zade/hash_string.h"

namespace {

struct protocol_row {
    const char *prefix;
    size_t length;
    int32_t port;
};

// By protocol code; the last is rendered, never parsed.
const protocol_row kProtocols[] = {
    {"http://", 7, 80}, {"https://", 8, 443}, {"ftp://", 6, 21}, {"ftps://", 7, 990},
};
constexpr int32_t kParsedProtocols = 3;
constexpr int32_t kNbProtocols = 4;
constexpr int32_t kMaxPort = 65535;
constexpr float kListGrowth = 1.3f;

// Copies n bytes of text into s with CR and LF written as %0D and %0A.
int store_one_line(d_string *s, const char *text, size_t n)
{
    std::string safe;
    for (size_t i = 0; i < n; i++) {
        if (text[i] == '\r')
            safe += "%0D";
        else if (text[i] == '\n')
            safe += "%0A";
        else
            safe += text[i];
    }
    return memcpy_d_string(s, safe.data(), safe.size());
}

// The leading decimal digits of text as a port; a run past 65535 gives 0, a port no
// connection is made to, rather than a wrapped number that might be.
int32_t read_port(const char *text)
{
    int32_t port = 0;
    for (const char *p = text; *p >= '0' && *p <= '9'; p++) {
        port = port * 10 + (*p - '0');
        if (port > kMaxPort)
            return 0;
    }
    return port;
}

const char *status_word(uint32_t status)
{
    static const char *const kWords[] = {"PENDING", "VISITED", "URL ERROR", "UNWANTED", "NOT FOUND"};
    return status <= URL_NOT_FOUND ? kWords[status] : "UNKNOWN";
}

}  // namespace

url_http *init_url_http()
{
    auto *url = static_cast<url_http *>(qv_alloc0(sizeof(url_http)));
    if (url == nullptr)
        return nullptr;
    url->port = 80;
    url->host = init_d_string(100);
    url->path = init_d_string(100);
    bool made = url->host != nullptr && url->path != nullptr;
    for (d_string *&s : url->spare) {
        s = init_d_string(100);
        made = made && s != nullptr;
    }
    if (!made) {
        free_url_http(url);
        return nullptr;
    }
    return url;
}

void free_url_http(url_http *url)
{
    if (url == nullptr)
        return;
    free_d_string(url->host);
    free_d_string(url->path);
    for (d_string *s : url->spare)
        free_d_string(s);
    qv_free(url);
}

void clear_url_http(url_http *url)
{
    clear_d_string(url->host);
    clear_d_string(url->path);
    for (d_string *s : url->spare)
        clear_d_string(s);
    url->protocol = URL_HTTP;
    url->port = 80;
}

void copy_url_url_http(url_http *destination, const url_http *source)
{
    if (destination == source)
        return;
    destination->protocol = source->protocol;
    destination->port = source->port;
    strcpy_d_string(destination->host, get_buff_d_string(source->host));
    strcpy_d_string(destination->path, get_buff_d_string(source->path));
    for (int i = 0; i < 3; i++)
        strcpy_d_string(destination->spare[i], get_buff_d_string(source->spare[i]));
}

int parse_url_http(url_http *url, const char *text)
{
    if (url == nullptr || text == nullptr)
        return 0;
    int32_t protocol = URL_HTTP;
    const char *p = text;
    if (strstr(text, "://") != nullptr) {
        protocol = -1;
        for (int32_t i = 0; i < kParsedProtocols && protocol < 0; i++)
            if (qv_strncasecmp(text, kProtocols[i].prefix, kProtocols[i].length) == 0)
                protocol = i;
        if (protocol < 0)
            return 0;
        p += kProtocols[protocol].length;
    }
    // The text may be one of our own strings: read it from a copy.
    const std::string rest(p);
    const size_t slash = rest.find('/');
    std::string host = rest.substr(0, slash);
    url->protocol = protocol;
    url->port = kProtocols[protocol].port;
    const size_t colon = host.find(':');
    if (colon != std::string::npos) {
        url->port = read_port(host.c_str() + colon + 1);
        host.erase(colon);
    }
    store_one_line(url->host, host.data(), host.size());
    if (slash == std::string::npos)
        strcpy_d_string(url->path, "/");
    else
        store_one_line(url->path, rest.data() + slash, rest.size() - slash);
    return 1;
}

int to_string_url_http(d_string *out, const url_http *url)
{
    clear_d_string(out);
    if (url == nullptr || last_c_d_string(url->host) == 0 || last_c_d_string(url->path) == 0 || url->protocol < 0 ||
        url->protocol >= kNbProtocols)
        return 0;
    const protocol_row &row = kProtocols[url->protocol];
    std::string text = row.prefix;
    text += get_buff_d_string(url->host);
    if (url->port != row.port)
        text += ':' + std::to_string(url->port);
    text += get_buff_d_string(url->path);
    return store_one_line(out, text.data(), text.size());
}

const char *get_remote_host_url_http(const url_http *url)
{
    return get_buff_d_string(url->host);
}

int32_t get_port_url_http(const url_http *url)
{
    return url->port;
}

int32_t get_protocol_url_http(const url_http *url)
{
    return url->protocol;
}

const char *get_uri_url_http(const url_http *url)
{
    return get_buff_d_string(url->path);
}

int set_uri_url_http(url_http *url, const char *path)
{
    const std::string copy(path != nullptr ? path : "");
    return store_one_line(url->path, copy.data(), copy.size());
}

url_list_http *init_url_list_http()
{
    auto *list = static_cast<url_list_http *>(qv_alloc0(sizeof(url_list_http)));
    if (list == nullptr)
        return nullptr;
    list->texts = init_d_string(100);
    list->offsets = init_dl_tab(100);
    list->statuses = init_d_string(100);
    list->ids = init_hash_string(251, 0);
    list->scratch = init_d_string(100);
    if (list->texts == nullptr || list->offsets == nullptr || list->statuses == nullptr || list->ids == nullptr ||
        list->scratch == nullptr) {
        free_url_list_http(list);
        return nullptr;
    }
    return list;
}

void free_url_list_http(url_list_http *list)
{
    if (list == nullptr)
        return;
    free_d_string(list->texts);
    free_dl_tab(list->offsets);
    free_d_string(list->statuses);
    if (list->ids != nullptr)
        free_hash_string(list->ids);
    free_d_string(list->scratch);
    qv_free(list);
}

void clear_url_list_http(url_list_http *list)
{
    clear_d_string(list->texts);
    clear_dl_tab(list->offsets);
    clear_d_string(list->statuses);
    clear_hash_string(list->ids);
    clear_d_string(list->scratch);
    list->used = 0;
    list->count = 0;
    list->cursor = 0;
}

uint32_t add_url_list_http(url_list_http *list, const char *text)
{
    if (text == nullptr || list->count >= QV_NONE - 1)
        return QV_NONE;
    const uint64_t n = strlen(text) + 1;   // with its zero byte
    if (list->used + n + 1 > UINT32_MAX)
        return QV_NONE;
    const uint32_t id = list->count;
    // The text may lie in our own buffer, which growth moves: copy it first.
    const std::string copy(text, n - 1);
    if (!exp_adjust_size_d_string(list->texts, list->used + n + 1, kListGrowth) ||
        set_at_dl_tab(list->offsets, id, static_cast<int32_t>(list->used)) == nullptr ||
        set_at_d_string(list->statuses, id, static_cast<int>(URL_PENDING)) == nullptr ||
        (n > 1 && add_elt_hash_string(list->ids, copy.c_str(), id) == HASH_STRING_ADD_FAILED))
        return QV_NONE;
    memcpy(get_buff_d_string(list->texts) + list->used, copy.c_str(), n);
    list->used += static_cast<uint32_t>(n);
    set_last_char_pos_d_string(list->texts, list->used);
    list->count++;
    return id;
}

uint32_t get_next_url_list_http(url_list_http *list)
{
    if (list->cursor >= list->count)
        return URL_LIST_END;
    return list->cursor++;
}

uint32_t get_id_url_url_list_http(const url_list_http *list, const char *text)
{
    if (text == nullptr || text[0] == '\0') {
        // The table does not hold the empty key; look for an added empty text by hand.
        for (uint32_t id = list->count; text != nullptr && id-- > 0;)
            if (get_buff_d_string(list->texts)[get_at_dl_tab(list->offsets, id)] == '\0')
                return id;
        return QV_NONE;
    }
    return get_info_hash_string(text, list->ids);
}

int get_url_id_url_list_http(const url_list_http *list, uint32_t id, d_string *out)
{
    if (id >= list->count)
        return 0;
    return strcpy_d_string(out, get_buff_d_string(list->texts) + get_at_dl_tab(list->offsets, id));
}

uint32_t get_url_status_url_list_http(const url_list_http *list, uint32_t id)
{
    return id < list->count ? get_at_d_string(list->statuses, id) : URL_NOT_FOUND;
}

int set_url_status_url_list_http(url_list_http *list, uint32_t id, uint32_t status)
{
    if (id >= list->count || status > 255)
        return 0;
    get_buff_d_string(list->statuses)[id] = static_cast<char>(status);
    return 1;
}

uint32_t get_num_urls_url_list_http(const url_list_http *list)
{
    return list->count;
}

uint32_t print_url_list_http(d_string *out, url_list_http *list)
{
    sprintf_d_string(out, "URL_LIST contains %d URL(s):\n", static_cast<int>(list->count));
    for (uint32_t id = 0; id < list->count; id++) {
        const char *text = get_buff_d_string(list->texts) + get_at_dl_tab(list->offsets, id);
        fast_strcat_d_string(out, redact_url_text_qvuri(list->scratch, text));
        fast_strcat_d_string(out, ": ");
        fast_strcat_d_string(out, status_word(get_url_status_url_list_http(list, id)));
        fast_strcat_d_string(out, "\n");
    }
    return list->count;
}
