// The URI object: parsing, rendering, component edits, query parameters, resolution.
#include "qvhttp/uri.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_diag.h"
#include "qvstd/str_services.h"

namespace {

// Keeps a URL as separate components plus a query list, and rebuilds its text from them.
// parse_qvuri stores a copy of the input, lets parse_start take the scheme, user information and
// host, then reads port, path, query and fragment itself. render turns the components back into
// text, and refresh stores that text in uri->current, so a setter changes its component first and
// refreshes after. A text of no listed scheme is not split but rendered from uri->input.
// resolve_qvuri joins a reference to a base without changing the base.
struct scheme_row {
    const char *prefix;
    size_t length;
    int32_t port;   // 0: the scheme has no port
};

// By code - 1, in the order prefixes are tried.
const scheme_row kSchemes[] = {
    {"http://", 7, 80}, {"https://", 8, 443}, {"ftp://", 6, 21}, {"ftps://", 7, 990}, {"mailto:", 7, 0},
    {"about:", 6, 0},
};
// Must equal the number of rows in kSchemes: qvuri_get_scheme loops up to it, and render_start
// uses it to guard its index into the table.
constexpr uint32_t kNbSchemes = 6;
constexpr int32_t kMaxPort = 65535;
const char kRedacted[] = "***";

// Relies on the codes from QVURI_HTTP to QVURI_FTPS being consecutive and matching the rows of
// kSchemes that have a port. Callers use it before comparing uri->port, which has no meaning for
// mailto: and about:.
bool has_port(uint32_t code)
{
    return code >= QVURI_HTTP && code <= QVURI_FTPS;
}

const char *text_of(const d_string *s)
{
    return get_buff_d_string(s);
}

// The view points into the string's own buffer, so it must not be used after that string is
// changed; copy it to a std::string first, as set_filename_qvuri does.
std::string_view view_of(const d_string *s)
{
    return std::string_view(get_buff_d_string(s), last_c_d_string(s));
}

// Replaces out by text; out's text.
const char *put(d_string *out, const std::string &text)
{
    memcpy_d_string(out, text.data(), text.size());
    return get_buff_d_string(out);
}

int set_text(d_string *s, const char *text)
{
    return strcpy_d_string(s, text != nullptr ? text : "");
}

// CR and LF never leave a rendering as themselves.
std::string without_line_breaks(std::string text)
{
    // An HTTP request line or header ends at a line break, so a raw one inside a URL would cut it
    // in two. "a\r\nb" becomes "a%0D%0Ab"; text without either character is returned untouched.
    if (text.find_first_of("\r\n") == std::string::npos)
        return text;
    std::string safe;
    for (char c : text) {
        if (c == '\r')
            safe += "%0D";
        else if (c == '\n')
            safe += "%0A";
        else
            safe += c;
    }
    return safe;
}

const char *param_name(const qvuri *uri, uint64_t i)
{
    // uri->params is one flat list of alternating names and values: parameter i has its name at 2
    // * i and its value at 2 * i + 1. Parameter 3 is therefore at 6 and 7.
    return get_at_d_strings(nullptr, uri->params, static_cast<uint32_t>(2 * i));
}

const char *param_value(const qvuri *uri, uint64_t i)
{
    return get_at_d_strings(nullptr, uri->params, static_cast<uint32_t>(2 * i + 1));
}

// The single comparison of parameter names: sorting, merging, lookups and insertion.
int compare_names(const char *a, const char *b)
{
    return qv_strcasecmp(a, b);
}

using param_list = std::vector<std::pair<std::string, std::string>>;

// Copies names and values out of the object, so that store_params may clear uri->params and write
// the edited list back.
param_list params_of(const qvuri *uri)
{
    param_list all;
    for (uint64_t i = 0; i < uri->nb_params; i++)
        all.emplace_back(param_name(uri, i), param_value(uri, i));
    return all;
}

// Replaces the whole list but leaves uri->sorted alone: the caller must reset it or pass a list in
// an order the flag still describes. It does not refresh uri->current either.
int store_params(qvuri *uri, const param_list &all)
{
    clear_d_strings(uri->params);
    uri->nb_params = 0;
    for (const auto &[name, value] : all) {
        if (!d_strings_add_str(uri->params, name.c_str()) || !d_strings_add_str(uri->params, value.c_str()))
            return 0;
        // Counted only once both halves are stored, so after a failure nb_params covers complete
        // pairs and a lone name at the end is not reached.
        uri->nb_params++;
    }
    return 1;
}

// Parameters of a query text (no "?") up to its end or "#": "&" ends each, the first "="
// starts the stored value; a piece with neither name nor value is skipped.
param_list read_query(std::string_view query)
{
    // Traced on "a=1&&b&c=#z": the text from "#" is cut, the empty piece is skipped, and the
    // result is ("a", "=1"), ("b", ""), ("c", "="). Keeping the "=" in the value is what lets
    // render_query tell "b" from "c=".
    param_list all;
    query = query.substr(0, query.find('#'));
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view piece = query.substr(start, end - start);
        if (!piece.empty()) {
            const size_t equals = piece.find('=');
            if (equals == std::string_view::npos)
                all.emplace_back(std::string(piece), std::string());
            else
                all.emplace_back(std::string(piece.substr(0, equals)), std::string(piece.substr(equals)));
        }
        start = end + 1;
    }
    return all;
}

std::string render_query(const qvuri *uri)
{
    std::string query;
    for (uint64_t i = 0; i < uri->nb_params; i++) {
        if (i > 0)
            query += '&';
        // No "=" is written here because the stored value already begins with one when the
        // parameter had it.
        query += param_name(uri, i);
        query += param_value(uri, i);
    }
    return query;
}

// Rendering steps 2 to 4: prefix, authority, non-default port.
std::string render_start(const qvuri *uri, bool redact, bool with_prefix = true)
{
    std::string text;
    if (with_prefix && uri->scheme >= 1 && uri->scheme <= kNbSchemes)
        text += kSchemes[uri->scheme - 1].prefix;
    // A password is rendered only along with a user name. A user name with an empty password gives
    // "name:@", which parse_start reads back as the same pair, whereas "name@" would not be taken
    // as user information.
    if (last_c_d_string(uri->username) > 0) {
        text += view_of(uri->username);
        text += ':';
        text += redact && last_c_d_string(uri->password) > 0 ? std::string_view(kRedacted) : view_of(uri->password);
        text += '@';
    }
    text += view_of(uri->host);
    if (has_port(uri->scheme) && uri->port != kSchemes[uri->scheme - 1].port)
        text += ':' + std::to_string(uri->port);
    return text;
}

enum class render_mode { wire, without_fragment, display };

std::string render(const qvuri *uri, render_mode mode)
{
    // The components of such a URI hold no useful split of the text, so the stored input is the
    // rendering, its fragment included in each mode. Component setters therefore do not show in
    // the result while the scheme stays QVURI_OTHER.
    if (uri->scheme == QVURI_OTHER) {
        if (mode != render_mode::display)
            return without_line_breaks(text_of(uri->input));
        d_string *redacted = init_d_string(last_c_d_string(uri->input) + 8);
        if (redacted == nullptr)
            return std::string();   // nothing rather than the password
        std::string text = without_line_breaks(redact_url_text_qvuri(redacted, text_of(uri->input)));
        free_d_string(redacted);
        return text;
    }
    std::string text = render_start(uri, mode == render_mode::display);
    text += view_of(uri->path);
    if (uri->nb_params > 0)
        text += '?' + render_query(uri);
    if (mode != render_mode::without_fragment && last_c_d_string(uri->fragment) > 0)
        text += '#' + std::string(view_of(uri->fragment));
    return without_line_breaks(std::move(text));
}

// Brings uri->current in line with the components. get_current_qvuri returns that text directly
// when given no out, so a change without this call would leave it handing out the old URL.
int refresh(qvuri *uri)
{
    const std::string text = render(uri, render_mode::wire);
    return memcpy_d_string(uri->current, text.data(), text.size());
}

size_t span_until(const char *p, const char *stops)
{
    return strcspn(p, stops);
}

// Steps 2 to 4 of parsing (prefix, user information, host) on a cleared parameter list.
// The position after the host, or null when the scheme ended the parse.
const char *parse_start(qvuri *uri, const char *text)
{
    uri->scheme = qvuri_get_scheme(text);
    // Everything after the prefix is the path, with "?" and "#" kept inside it:
    // "mailto:a@b?subject=x" has the path "a@b?subject=x" and no parameters. The null return tells
    // parse_qvuri to stop there.
    if (uri->scheme == QVURI_MAILTO || uri->scheme == QVURI_ABOUT) {
        set_text(uri->path, text + kSchemes[uri->scheme - 1].length);
        clear_d_string(uri->username);
        clear_d_string(uri->password);
        clear_d_string(uri->host);
        clear_d_string(uri->fragment);
        return nullptr;
    }
    if (uri->scheme == QVURI_OTHER) {
        clear_d_string(uri->username);
        clear_d_string(uri->password);
        clear_d_string(uri->host);
        clear_d_string(uri->fragment);
        strcpy_d_string(uri->path, "/");
        return nullptr;
    }
    uri->port = kSchemes[uri->scheme - 1].port;
    const char *p = text + kSchemes[uri->scheme - 1].length;

    // User information only as user:password@ with a non-empty user name.
    const size_t authority = span_until(p, "#/?");
    const char *colon = static_cast<const char *>(memchr(p, ':', authority));
    const char *at = static_cast<const char *>(memchr(p, '@', authority));
    if (colon != nullptr && at != nullptr && colon != p && colon < at) {
        strncpy_d_string(uri->username, p, static_cast<uint64_t>(colon - p));
        strncpy_d_string(uri->password, colon + 1, static_cast<uint64_t>(at - colon - 1));
        p = at + 1;
    } else {
        clear_d_string(uri->username);
        clear_d_string(uri->password);
    }
    // Stopping at ":" leaves p on the port separator, which parse_qvuri looks for next.
    const size_t host = span_until(p, "#/?:");
    strncpy_d_string(uri->host, p, host);
    return p + host;
}

// "fail to to parse url" with the input's password hidden.
void report_bad_port(const qvuri *uri)
{
    // The spare room allows for the mask being longer than the password it replaces: "x" becomes
    // "***".
    d_string *shown = init_d_string(last_c_d_string(uri->input) + 8);
    if (shown == nullptr)
        return;
    qv_diag(QV_DIAG_ERROR, "fail to to parse url %s\n", redact_url_text_qvuri(shown, text_of(uri->input)));
    free_d_string(shown);
}

// RFC 3986's removal of "." and ".." segments, whole segments only; the root is never left.
std::string remove_dot_segments(std::string_view input)
{
    std::string output;
    auto drop_last_segment = [&output] {
        // Cuts the output from its last slash on, "/a/b" to "/a". With no slash it empties the
        // output, so surplus ".." segments at the root have no further effect.
        const size_t slash = output.rfind('/');
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    while (!input.empty()) {
        // Replacements for "/./" and "/../" keep the final slash as the start of the next segment.
        // For "/a/b/../d" the output grows to "/a/b", "/../" drops it back to "/a", and "/d"
        // completes "/a/d".
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            input.remove_prefix(3);
            drop_last_segment();
        } else if (input == "/..") {
            input = "/";
            drop_last_segment();
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // The search skips a leading slash, so at least one character is moved on each pass
            // and the loop ends. Names such as "..." or ".x" arrive here and are copied as
            // ordinary segments.
            const size_t end = input.find('/', input[0] == '/' ? 1 : 0);
            const size_t n = end == std::string_view::npos ? input.size() : end;
            output += input.substr(0, n);
            input.remove_prefix(n);
        }
    }
    return output;
}

}  // namespace

qvuri *init_qvuri()
{
    auto *uri = static_cast<qvuri *>(qv_alloc0(sizeof(qvuri)));
    if (uri == nullptr)
        return nullptr;
    uri->input = init_d_string(100);
    uri->current = init_d_string(100);
    uri->host = init_d_string(16);
    uri->username = init_d_string(16);
    uri->password = init_d_string(16);
    uri->path = init_d_string(64);
    uri->fragment = init_d_string(64);
    uri->params = init_d_strings(4);
    if (uri->input == nullptr || uri->current == nullptr || uri->host == nullptr || uri->username == nullptr ||
        uri->password == nullptr || uri->path == nullptr || uri->fragment == nullptr || uri->params == nullptr) {
        // Any failed allocation ends in free_qvuri with a partly built object, so a new member
        // must be released there and added to the condition above.
        free_qvuri(uri);
        return nullptr;
    }
    return uri;
}

qvuri *init_from_string_qvuri(const char *text)
{
    qvuri *uri = init_qvuri();
    if (uri != nullptr)
        parse_qvuri(uri, text);
    return uri;
}

// Accepts null. The list is tested separately because init_qvuri may hand over an object whose
// list could not be created.
void free_qvuri(qvuri *uri)
{
    if (uri == nullptr)
        return;
    for (d_string *s : {uri->input, uri->current, uri->host, uri->username, uri->password, uri->path, uri->fragment})
        free_d_string(s);
    if (uri->params != nullptr)
        rm_d_strings(uri->params, 0);
    qv_free(uri);
}

void clear_qvuri(qvuri *uri)
{
    for (d_string *s : {uri->input, uri->host, uri->username, uri->password, uri->path, uri->fragment})
        clear_d_string(s);
    clear_d_strings(uri->params);
    uri->nb_params = 0;
    uri->sorted = 0;
    uri->scheme = QVURI_HTTP;
    uri->port = 80;
    refresh(uri);
}

void copy_qvuri(const qvuri *source, qvuri *destination)
{
    // Copying an object onto itself has nothing to do, and would otherwise pass each string as
    // both source and destination.
    if (source == destination)
        return;
    const std::pair<d_string *, const d_string *> strings[] = {
        {destination->input, source->input},       {destination->current, source->current},
        {destination->host, source->host},         {destination->username, source->username},
        {destination->password, source->password}, {destination->path, source->path},
        {destination->fragment, source->fragment},
    };
    for (const auto &[to, from] : strings)
        memcpy_d_string(to, get_buff_d_string(from), last_c_d_string(from));
    destination->scheme = source->scheme;
    destination->port = source->port;
    store_params(destination, params_of(source));
    // The parameters were copied in their existing order, so the source's sorted flag holds for
    // the copy too.
    destination->sorted = source->sorted;
}

int set_url_qvuri(qvuri *uri, const char *text)
{
    clear_qvuri(uri);
    return parse_qvuri(uri, text);
}

// Returns 1 on each path, a bad port or unknown scheme included, so the result does not tell
// whether the text was well formed; check the scheme and components for that.
int parse_qvuri(qvuri *uri, const char *text)
{
    if (text == nullptr)
        text = "";
    // Skipped when the caller passes uri->input's own buffer to parse it again, which would copy
    // the string onto itself.
    if (text != get_buff_d_string(uri->input))
        strcpy_d_string(uri->input, text);
    text = get_buff_d_string(uri->input);   // the copy: the caller's text may be one of ours
    clear_d_strings(uri->params);
    uri->nb_params = 0;
    uri->sorted = 0;

    const char *p = parse_start(uri, text);
    if (p == nullptr) {
        refresh(uri);
        return 1;
    }
    if (*p == ':') {
        p++;
        const size_t n = span_until(p, "#/?");
        bool digits = true;
        int64_t port = 0;
        for (size_t i = 0; i < n && digits; i++) {
            digits = p[i] >= '0' && p[i] <= '9';
            port = port * 10 + (p[i] - '0');
            digits = digits && port <= kMaxPort;
        }
        if (!digits) {
            report_bad_port(uri);
            strcpy_d_string(uri->path, "/");
            clear_d_string(uri->fragment);
            refresh(uri);
            return 1;
        }
        if (n > 0)
            uri->port = static_cast<int32_t>(port);
        p += n;
    }
    const size_t path = span_until(p, "#?");
    if (path == 0)
        strcpy_d_string(uri->path, "/");
    else
        strncpy_d_string(uri->path, p, path);
    p += path;
    // A "?" with nothing after it stores no parameter, and so disappears from the rendering.
    if (*p == '?') {
        const size_t query = span_until(p + 1, "#");
        store_params(uri, read_query(std::string_view(p + 1, query)));
        p += 1 + query;
    }
    if (*p == '#')
        strcpy_d_string(uri->fragment, p + 1);
    else
        clear_d_string(uri->fragment);
    refresh(uri);
    return 1;
}

uint32_t qvuri_get_scheme(const char *text)
{
    if (text == nullptr)
        return QVURI_OTHER;
    for (uint32_t i = 0; i < kNbSchemes; i++)
        if (qv_strncasecmp(text, kSchemes[i].prefix, kSchemes[i].length) == 0)
            return i + 1;
    return QVURI_OTHER;
}

const char *qvuri_get_host(d_string *out, const char *text)
{
    clear_d_string(out);
    qvuri *scratch = init_qvuri();
    if (scratch == nullptr)
        return get_buff_d_string(out);
    // Only the first parsing steps run, so a bad port is neither noticed nor reported. For
    // mailto:, about: and unknown schemes the result is null and out stays empty.
    if (parse_start(scratch, text != nullptr ? text : "") != nullptr)
        strcpy_d_string(out, get_buff_d_string(scratch->host));
    free_qvuri(scratch);
    return get_buff_d_string(out);
}

const char *get_current_qvuri(d_string *out, const qvuri *uri)
{
    // Without out the caller gets the stored text, whose content changes with the next refresh;
    // with out it gets a fresh rendering of its own.
    if (out == nullptr)
        return get_buff_d_string(uri->current);
    return put(out, render(uri, render_mode::wire));
}

const char *get_current_without_fragment_qvuri(d_string *out, const qvuri *uri)
{
    return put(out, render(uri, render_mode::without_fragment));
}

const char *get_original_qvuri(const qvuri *uri)
{
    return get_buff_d_string(uri->input);
}

const char *get_authority_qvuri(d_string *out, const qvuri *uri)
{
    // No prefix and no masking: the result may read "me:pw@h:8080". Use get_display_qvuri for text
    // meant to be shown.
    return put(out, without_line_breaks(render_start(uri, false, false)));
}

const char *get_robot_url_qvuri(d_string *out, const qvuri *uri)
{
    return put(out, without_line_breaks(render_start(uri, false) + "/robots.txt"));
}

const char *get_display_qvuri(d_string *out, const qvuri *uri)
{
    return put(out, render(uri, render_mode::display));
}

const char *redact_url_text_qvuri(d_string *out, const char *text)
{
    if (text == nullptr)
        text = "";
    const char *start = strstr(text, "://");
    if (start != nullptr) {
        start += 3;
        const size_t authority = span_until(start, "#/?");
        const char *colon = static_cast<const char *>(memchr(start, ':', authority));
        const char *at = static_cast<const char *>(memchr(start, '@', authority));
        if (colon != nullptr && at != nullptr && colon != start && colon + 1 < at) {
            // The masked text is built apart from out before put writes it, because text may lie
            // in out's own buffer.
            std::string shown(text, static_cast<size_t>(colon + 1 - text));
            shown += kRedacted;
            shown += at;
            return put(out, shown);
        }
    }
    if (text != get_buff_d_string(out))
        strcpy_d_string(out, text);
    return get_buff_d_string(out);
}

uint32_t get_scheme_qvuri(const qvuri *uri)
{
    return uri->scheme;
}

int set_scheme_qvuri(qvuri *uri, uint32_t code)
{
    if (uri->scheme == code)
        return 1;
    // The port is left as it was: http on port 80 switched to https renders with ":80" until
    // set_port_qvuri is called.
    uri->scheme = code;
    return refresh(uri);
}

// Generates a getter and a setter for a text component. The setter stores the text as given,
// without splitting it, so a ":81" written into the host does not change uri->port; null empties
// the component.
#define QV_URI_COMPONENT(field)                                                                                      \
    const char *get_##field##_qvuri(const qvuri *uri)                                                                \
    {                                                                                                                \
        return get_buff_d_string(uri->field);                                                                        \
    }                                                                                                                \
    int set_##field##_qvuri(qvuri *uri, const char *text)                                                           \
    {                                                                                                                \
        return set_text(uri->field, text) && refresh(uri);                                                           \
    }

QV_URI_COMPONENT(host)
QV_URI_COMPONENT(username)
QV_URI_COMPONENT(password)
QV_URI_COMPONENT(path)
QV_URI_COMPONENT(fragment)

int32_t get_port_qvuri(const qvuri *uri)
{
    return uri->port;
}

int set_port_qvuri(qvuri *uri, int32_t port)
{
    uri->port = port;
    return refresh(uri);
}

const char *get_filename_qvuri(const qvuri *uri)
{
    const char *path = get_buff_d_string(uri->path);
    const char *slash = strrchr(path, '/');
    // The slash is part of the result: "/a/b.html" gives "/b.html", and "/a/" gives "/".
    return slash != nullptr ? slash : path;
}

int set_filename_qvuri(qvuri *uri, const char *name)
{
    const std::string_view path = view_of(uri->path);
    const size_t slash = path.rfind('/');
    // Keeps the directory with its slash and replaces what follows: "/a/b.html" with "c" becomes
    // "/a/c". The new path is built in its own string because the view still points into
    // uri->path.
    std::string changed = slash == std::string_view::npos ? "/" : std::string(path.substr(0, slash + 1));
    changed += name != nullptr ? name : "";
    return put(uri->path, changed) != nullptr && refresh(uri);
}

const char *get_query_qvuri(d_string *out, const qvuri *uri)
{
    return put(out, without_line_breaks(render_query(uri)));
}

int set_query_qvuri(qvuri *uri, const char *text)
{
    const int stored = store_params(uri, text != nullptr ? read_query(text) : param_list());
    // The new parameters are in written order, so find_param must go back to its linear search.
    uri->sorted = 0;
    return stored && refresh(uri);
}

uint64_t get_nb_query_params_qvuri(const qvuri *uri)
{
    return uri->nb_params;
}

const char *get_nth_query_param_name_qvuri(d_string *out, const qvuri *uri, uint64_t index)
{
    if (index >= uri->nb_params)
        return nullptr;
    const char *name = param_name(uri, index);
    if (out == nullptr)
        return name;
    strcpy_d_string(out, name);
    return get_buff_d_string(out);
}

const char *get_nth_query_param_value_qvuri(d_string *out, const qvuri *uri, uint64_t index)
{
    if (index >= uri->nb_params)
        return nullptr;
    const char *value = param_value(uri, index);
    // Skips the stored "=", so "b" and "b=" both give an empty value here; render_query still
    // tells them apart.
    if (value[0] == '=')
        value++;
    if (out == nullptr)
        return value;
    strcpy_d_string(out, value);
    return get_buff_d_string(out);
}

namespace {

// The parameter of that name, or the count when absent; *place is where it would go in
// the sorted order.
uint64_t find_param(const qvuri *uri, const char *name, uint64_t *place)
{
    if (uri->sorted) {
        // Finds the first name not less than the wanted one. Among "a", "c", "e", a search for "d"
        // ends with low at 2, which is both the answer to "not there" and the place to insert it.
        uint64_t low = 0;
        uint64_t high = uri->nb_params;
        while (low < high) {
            const uint64_t middle = low + (high - low) / 2;
            if (compare_names(param_name(uri, middle), name) < 0)
                low = middle + 1;
            else
                high = middle;
        }
        *place = low;
        return low < uri->nb_params && compare_names(param_name(uri, low), name) == 0 ? low : uri->nb_params;
    }
    *place = uri->nb_params;
    // In an unsorted list the first of several equal names is found, and a new name goes at the
    // end.
    for (uint64_t i = 0; i < uri->nb_params; i++)
        if (compare_names(param_name(uri, i), name) == 0)
            return i;
    return uri->nb_params;
}

}  // namespace

const char *get_query_param_qvuri(const qvuri *uri, const char *name)
{
    if (name == nullptr)
        return nullptr;
    uint64_t place = 0;
    const uint64_t i = find_param(uri, name, &place);
    // The value comes with its stored "=", unlike the one from get_nth_query_param_value_qvuri:
    // "=1" for "a=1", an empty string for a bare "a", and null when the name is absent.
    return i < uri->nb_params ? param_value(uri, i) : nullptr;
}

int set_query_param_qvuri(qvuri *uri, const char *name, const char *value)
{
    if (name == nullptr)
        return 0;
    const std::string stored = "=" + std::string(value != nullptr ? value : "");
    uint64_t place = 0;
    const uint64_t i = find_param(uri, name, &place);
    if (i < uri->nb_params) {
        // Replacing a value leaves the names and their order alone, so the sorted flag stays true.
        return set_at_d_strings(uri->params, static_cast<uint32_t>(2 * i + 1), stored.c_str()) && refresh(uri);
    }
    param_list all = params_of(uri);
    // Inserting at the place find_param gave keeps a sorted list sorted, which is why uri->sorted
    // needs no change here.
    all.insert(all.begin() + static_cast<std::ptrdiff_t>(place), {name, stored});
    return store_params(uri, all) && refresh(uri);
}

void sort_query_params_qvuri(qvuri *uri)
{
    if (uri->nb_params < 2 || uri->sorted)
        return;
    // Ordered in n log n, so a link with a huge query cannot stall a crawl. Equal names
    // (ignoring case) merge into one: the name written first with the value written last,
    // as a later parameter overrides an earlier one.
    param_list all = params_of(uri);
    // The sort has to be stable: the merge below takes the last of equal names as the latest
    // written. "b=1&A=2&a=3" sorts to A, a, b and merges to "A=3&b=1".
    std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) {
        return compare_names(a.first.c_str(), b.first.c_str()) < 0;
    });
    param_list merged;
    for (auto &entry : all) {
        if (!merged.empty() && compare_names(merged.back().first.c_str(), entry.first.c_str()) == 0)
            merged.back().second = std::move(entry.second);
        else
            merged.push_back(std::move(entry));
    }
    store_params(uri, merged);
    // From now on find_param may use its binary search, which needs the names ordered by
    // compare_names.
    uri->sorted = 1;
    refresh(uri);
}

const char *resolve_qvuri(d_string *out, const qvuri *base, const char *reference)
{
    if (reference == nullptr)
        reference = "";
    // A reference with a known scheme is already complete, and these bases have no host or
    // directory to join to, so the reference is returned as written apart from its line breaks.
    if (qvuri_get_scheme(reference) != QVURI_OTHER || base->scheme == QVURI_OTHER ||
        base->scheme == QVURI_MAILTO || base->scheme == QVURI_ABOUT)
        return put(out, without_line_breaks(reference));
    std::string text = render_start(base, false);
    const std::string_view ref(reference);
    if (ref.starts_with('?')) {
        text += view_of(base->path);
        text += ref;
    } else if (ref.starts_with('#')) {
        text += view_of(base->path);
        // A reference that is only a fragment stays on the same document, so the base's query is
        // kept; the "?" case above replaces it instead.
        if (base->nb_params > 0)
            text += '?' + render_query(base);
        text += ref;
    } else if (ref.starts_with("//")) {
        text = base->scheme <= kNbSchemes ? kSchemes[base->scheme - 1].prefix : "";
        text += ref.substr(std::min(ref.find_first_not_of('/'), ref.size()));
    } else {
        // Only the path takes part in the dot-segment removal: a query or fragment is
        // copied as written.
        const size_t path_end = std::min(ref.find_first_of("?#"), ref.size());
        std::string merged;
        if (!ref.starts_with('/')) {
            const std::string_view base_path = view_of(base->path);
            const size_t slash = base_path.rfind('/');
            // A relative reference starts from the base's directory. With base path "/a/b/c" and
            // "../d?x=../y", merged is "/a/b/../d", the path becomes "/a/d", and the query is
            // added back unchanged as "?x=../y".
            merged = slash == std::string_view::npos ? "/" : std::string(base_path.substr(0, slash + 1));
        }
        merged += ref.substr(0, path_end);
        std::string path = remove_dot_segments(merged);
        if (!path.starts_with('/'))
            path.insert(0, 1, '/');
        text += path;
        text += ref.substr(path_end);
    }
    return put(out, without_line_breaks(std::move(text)));
}
