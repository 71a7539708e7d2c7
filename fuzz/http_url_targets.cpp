// Addresses and parameters as the HTTP client and the small server meet them: URI texts
// (parsed, rendered, sorted, and resolved against a base), transport URLs with the URL
// list, and CGI query texts through both decoders and the encoder. Each target checks what
// must always hold: renderings carry no line break, a parsed object renders to a text that
// parses back to the same rendering, sorted parameters are ordered, distinct and found, and
// encoded parameters decode to what was encoded.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvhttp/cgi.h"
#include "qvhttp/uri.h"
#include "qvhttp/url.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvstd/str_services.h"

namespace {

// Parses addresses and parameters, renders them and parses the rendering again, aborting through
// must when the two disagree. Comparisons start from the first rendering and not from the input,
// since parsing may normalize: different inputs may share one rendering, but a rendering must
// reproduce itself. The URI target goes on to sort the query and resolve a reference, the
// transport URL target also sends its text through the URL list, and the parameter target compares
// decoded sets. Text that a parser refuses is no failure.
constexpr size_t kMaxText = 1u << 14;   // the sort is quadratic in the parameters

void must(bool condition)
{
    if (!condition)
        abort();
}

// Null counts as a failure, so a check on a getter's result also proves that it returned a text.
bool one_line(const char *text)
{
    return text != nullptr && strpbrk(text, "\r\n") == nullptr;
}

// Gives an empty string when the text does not parse, so a caller comparing it with a rendering
// that is not empty sees a mismatch. The text is copied before the URI is freed.
std::string rendering_of(const char *text)
{
    qvuri *uri = init_from_string_qvuri(text);
    if (uri == nullptr)
        return std::string();
    std::string rendered = get_current_qvuri(nullptr, uri);
    free_qvuri(uri);
    return rendered;
}

// Changes the URI: its query stays sorted for the caller. One strict comparison of neighbours,
// ignoring case, proves both order and uniqueness: from b=2&a=1&A=3, the names a and A may not
// both remain, since they compare as equal.
void check_sorted(qvuri *uri, d_string *out)
{
    sort_query_params_qvuri(uri);
    const uint64_t n = get_nb_query_params_qvuri(uri);
    for (uint64_t i = 0; i < n; i++) {
        // Copied, because the same getter is called again for the next name before this one is
        // last used.
        const std::string name = get_nth_query_param_name_qvuri(nullptr, uri, i);
        if (i + 1 < n)
            must(qv_strcasecmp(name.c_str(), get_nth_query_param_name_qvuri(nullptr, uri, i + 1)) < 0);
        must(get_query_param_qvuri(uri, name.c_str()) != nullptr);
    }
    // Rendering into a caller's string and rendering with null must give the same text.
    must(strcmp(get_current_qvuri(out, uri), get_current_qvuri(nullptr, uri)) == 0);
}

// Has every part a reference can inherit or replace: user, password, host, port, a path of three
// segments, query and fragment.
const char kDefaultBase[] = "http://u:p@h:8080/a/b/c?q=1#f";

// Flattens a set into each name followed by its values, so a name x with the values 1 and 2 gives
// x, 1, 2. Comparing two such lists therefore also compares the order of names and values.
std::vector<std::string> names_and_values(const cgi_params *set)
{
    std::vector<std::string> all;
    for (uint32_t i = 0; i < get_number_of_params_cgi_params(set); i++) {
        const char *name = get_param_name_cgi_params(set, i);
        all.push_back(name);
        for (uint32_t j = 0; j < get_param_number_of_values_cgi_params(set, name); j++)
            all.push_back(get_param_value_cgi_params(set, name, j, CGI_EMPTY_TEXT));
    }
    return all;
}

// Callback for the pair splitter; data must point to a uint32_t. A pair without a value must still
// arrive with a text, not null.
void count_pair(const char *name, const char *value, void *data)
{
    must(name != nullptr && value != nullptr);
    ++*static_cast<uint32_t *>(data);
}

}  // namespace

// A URI text, or a base and a reference separated by a zero byte.
QV_FUZZ_TARGET(qvuri)
{
    qv_fuzz::quiet_errors();
    if (size > kMaxText)
        return 0;
    const std::string bytes = qv_fuzz::text_of(data, size);
    const size_t zero = bytes.find('\0');
    // Without a zero byte, zero is npos and substr takes the whole input.
    const std::string text = bytes.substr(0, zero);
    qvuri *uri = init_from_string_qvuri(text.c_str());
    d_string *out = init_d_string(64);
    if (uri == nullptr || out == nullptr) {
        free_qvuri(uri);
        free_d_string(out);
        return 0;
    }
    const std::string rendered = get_current_qvuri(nullptr, uri);
    must(one_line(rendered.c_str()));
    must(rendering_of(rendered.c_str()) == rendered);
    must(one_line(get_display_qvuri(out, uri)));
    must(one_line(get_robot_url_qvuri(out, uri)));
    // A username with a line break is left out: the display form must be one line, so it could not
    // contain that name unchanged.
    if (last_c_d_string(uri->password) > 0 && last_c_d_string(uri->username) > 0 &&
        one_line(get_username_qvuri(uri))) {
        // For user u with password p, the display form must contain "u:***@".
        const std::string hidden = std::string(get_username_qvuri(uri)) + ":***@";
        must(strstr(get_display_qvuri(out, uri), hidden.c_str()) != nullptr);
    }
    // Comes after the checks on the rendering, because sorting may reorder the query.
    check_sorted(uri, out);

    const std::string reference = zero == std::string::npos ? text : bytes.substr(zero + 1);
    // With a zero byte, base is the same object as uri, and the comparison further down keeps it
    // from being freed twice.
    qvuri *base = uri;
    if (zero == std::string::npos)
        base = init_from_string_qvuri(kDefaultBase);
    if (base != nullptr) {
        const char *resolved = resolve_qvuri(out, base, reference.c_str());
        must(one_line(resolved));
        const uint32_t code = get_scheme_qvuri(base);
        // The range test relies on the order of the scheme constants from QVURI_HTTP to
        // QVURI_FTPS. A reference that names no known scheme, such as "?y", must keep the base's.
        if (code >= QVURI_HTTP && code <= QVURI_FTPS && qvuri_get_scheme(reference.c_str()) == QVURI_OTHER)
            must(qvuri_get_scheme(resolved) == code);
    }
    if (base != uri)
        free_qvuri(base);
    free_qvuri(uri);
    free_d_string(out);
    return 0;
}

QV_FUZZ_SEEDS(qvuri)
{
    for (const char *text : {"HTTP://Host:80/a?x=1&y&z=#f", "http://u:p@h:8080", "https://h:/x", "http://h:8a/x",
                             "news:x", "mailto:someone", "about:blank", "http://u@h/", "ftps://h:21/f?b=2&a=1&A=3",
                             "http://h/p?&&=x&a=b=c#", "http://h/a\r\nSet-Cookie: x=1?k=v\n#f\r"})
        sink.add(text);
    const std::string rfc_base = "http://a/b/c/d;p?q";
    // The empty reference puts the zero at the very end of the seed, so the target's substr starts
    // at the end and gives an empty text.
    for (const char *reference : {"g:h", "../../../g", "g?y/../x", "#s", "//g", "?y", "", "./g/.", "g;x=1/../y",
                                  "x?u=../y", "javascript:f()", "a./b"})
        sink.add(rfc_base + std::string(1, '\0') + reference);
}

QV_FUZZ_TARGET(url_http)
{
    qv_fuzz::quiet_errors();
    const std::string text = qv_fuzz::text_of(data, size);
    url_http *url = init_url_http();
    url_http *again = init_url_http();
    url_list_http *list = init_url_list_http();
    d_string *out = init_d_string(64);
    d_string *second = init_d_string(64);
    if (url != nullptr && again != nullptr && list != nullptr && out != nullptr && second != nullptr) {
        if (parse_url_http(url, text.c_str())) {
            must(one_line(get_remote_host_url_http(url)) && one_line(get_uri_url_http(url)));
            must(get_port_url_http(url) >= 0 && get_port_url_http(url) <= 65535);
            if (to_string_url_http(out, url)) {
                must(parse_url_http(again, get_buff_d_string(out)) == 1);
                must(to_string_url_http(second, again) == 1);
                must(strcmp(get_buff_d_string(out), get_buff_d_string(second)) == 0);
            }
        }
        // Outside the parse test: the list gets every text, even one that is no valid URL. An id
        // must lead back to exactly the text that was added.
        const uint32_t id = add_url_list_http(list, text.c_str());
        if (id != QV_NONE) {
            must(get_id_url_url_list_http(list, text.c_str()) == id);
            must(get_url_id_url_list_http(list, id, out) == 1 && strcmp(get_buff_d_string(out), text.c_str()) == 0);
            print_url_list_http(out, list);
        }
    }
    free_url_http(url);
    free_url_http(again);
    free_url_list_http(list);
    free_d_string(out);
    free_d_string(second);
    return 0;
}

QV_FUZZ_SEEDS(url_http)
{
    for (const char *text : {"HTTPS://Example:8443/a?b#c", "example/x", "http://h:80", "gopher://h/", "ftp://h:21/f",
                             "http://h:99999999999/", "http://u:secret@b/", "http://h/a\r\nHost: evil"})
        sink.add(text);
}

// A query or form text through the set decoder, the encoder and the pair splitter.
QV_FUZZ_TARGET(cgi_params)
{
    qv_fuzz::quiet_errors();
    const std::string text = qv_fuzz::text_of(data, size);
    cgi_params *set = init_cgi_params();
    cgi_params *back = init_cgi_params();
    d_string *out = init_d_string(64);
    if (set != nullptr && back != nullptr && out != nullptr) {
        parse_cgi_params(set, text.c_str(), 0);
        to_string_cgi_params(set, out, 0);
        parse_cgi_params(back, get_buff_d_string(out), 0);
        // Sets are compared, not texts, because several encodings can mean the same: %41 and A
        // both decode to A.
        must(names_and_values(set) == names_and_values(back));
        uint32_t pairs = 0;
        must(parse_cgi_arguments(text.c_str(), count_pair, &pairs) == pairs);
        cgi_escape_param(out, text.c_str());
        // Requires each byte to become a percent sign and two digits, so "a+b" takes 9 characters.
        // strlen matches what the encoder was given, the text up to its first zero.
        must(last_c_d_string(out) == 3 * strlen(text.c_str()));
    }
    free_cgi_params(set);
    free_cgi_params(back);
    free_d_string(out);
    return 0;
}

QV_FUZZ_SEEDS(cgi_params)
{
    for (const char *text : {"a=1&b=&=3&c", "x=1&x=2", "a=b=c", "a%2", "?q=a+b%26c%3d", "n=%zz&m=%4", "k=%41%4a%4A",
                             "/p?a=1;b=%41+c", "?&&;flag&x=1=2", "?a=%2B+%2b&%zz=%4"})
        sink.add(text);
}
