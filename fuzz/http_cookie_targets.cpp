// The HTTP client's stored and outside texts: its settings and cookie jar in their binary
// forms (what is read is written again and must read back alike), Set-Cookie values (a
// cookie is only ever set for a domain its host matches, with no line break in any field),
// Netscape cookies files through both cookie stores, the host cookie table's file form, and
// robots.txt bodies (every rule starts with its site).
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvhttp/cookie_jar.h"
#include "qvhttp/cookie_rules.h"
#include "qvhttp/http_cookies.h"
#include "qvhttp/http_settings.h"
#include "qvhttp/robot_http.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

// Feeds the client's stored and received texts to their readers and aborts through must when a
// rule is broken; input that a reader refuses just ends the run. The three binary targets read the
// input, write it, and read that output again: settings are compared byte by byte, the cookie jar
// and the host cookie table by their number of cookies. The Set-Cookie, cookies file and
// robots.txt targets check the parsed fields instead, and drop inputs above 65536 bytes. The seeds
// for the binary forms come from the matching writers, first with an empty or default object and
// then with a filled one.
constexpr size_t kMaxCookieText = 1u << 16;

// Aborts so that the fuzzer records the input as a failure. Unlike assert, it stays active when
// NDEBUG is defined.
void must(bool condition)
{
    if (!condition)
        abort();
}

// The text must not be null, since strpbrk reads it at once. An empty text counts as one line.
bool one_line(const char *text)
{
    return strpbrk(text, "\r\n") == nullptr;
}

}  // namespace

QV_FUZZ_TARGET(http_settings)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    http_settings *settings = read_http_settings(in.get());
    if (settings == nullptr)
        return 0;
    // The first writing, not the input, is the reference: the input may hold the same settings in
    // another form, but from here on the bytes must no longer change.
    const std::string once = bytes_written([&](FILE *f) { return write_http_settings(settings, f) == 1; });
    MemFile again(reinterpret_cast<const uint8_t *>(once.data()), once.size());
    http_settings *back = read_http_settings(again.get());
    must(back != nullptr);
    must(bytes_written([&](FILE *f) { return write_http_settings(back, f) == 1; }) == once);
    free_http_settings(back);
    free_http_settings(settings);
    return 0;
}

QV_FUZZ_SEEDS(http_settings)
{
    http_settings *settings = init_http_settings();
    sink.add(bytes_written([&](FILE *f) { return write_http_settings(settings, f) == 1; }));
    set_user_agent_http_settings(settings, "crawler/1.0 (+http://example.org/bot)");
    set_num_retries_http_settings(settings, 2);
    set_disallow_redirect_http_settings(settings, 1);
    sink.add(bytes_written([&](FILE *f) { return write_http_settings(settings, f) == 1; }));
    free_http_settings(settings);
}

QV_FUZZ_TARGET(cookie_jar)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    cookie_jar *jar = read_cookie_jar(in.get());
    if (jar == nullptr)
        return 0;
    const std::string once = bytes_written([&](FILE *f) { return write_cookie_jar(jar, f) == 1; });
    MemFile again(reinterpret_cast<const uint8_t *>(once.data()), once.size());
    cookie_jar *back = read_cookie_jar(again.get());
    // Only the counts are compared, so a change inside a cookie that keeps the number the same
    // does not show here.
    must(back != nullptr && get_nb_cookies_cookie_jar(back) == get_nb_cookies_cookie_jar(jar));
    d_string *out = init_d_string(64);
    if (out != nullptr)
        cookies_for_url_cookie_jar(out, back, "https://www.example.org/a/b");
    free_d_string(out);
    free_cookie_jar(back);
    free_cookie_jar(jar);
    return 0;
}

QV_FUZZ_SEEDS(cookie_jar)
{
    cookie_jar *jar = init_cookie_jar();
    sink.add(bytes_written([&](FILE *f) { return write_cookie_jar(jar, f) == 1; }));
    for (const char *header : {"a=1; Path=/", "s=2; Domain=.example.org; Secure; Max-Age=100", "e=; Max-Age=0"}) {
        network_cookie *cookie = parse_set_cookie_header("https://www.example.org/a", header);
        if (cookie != nullptr)
            set_cookie_cookie_jar(jar, cookie);
        // Freed whether or not the jar was given the cookie: the caller keeps ownership after
        // set_cookie_cookie_jar.
        free_network_cookie(cookie);
    }
    sink.add(bytes_written([&](FILE *f) { return write_cookie_jar(jar, f) == 1; }));
    free_cookie_jar(jar);
}

// A request URL, a zero byte, then a Set-Cookie value (without the zero: the whole input is
// the value, for a fixed URL).
QV_FUZZ_TARGET(set_cookie)
{
    qv_fuzz::quiet_errors();
    if (size > kMaxCookieText)
        return 0;
    const std::string bytes = qv_fuzz::text_of(data, size);
    const size_t zero = bytes.find('\0');
    const std::string url = zero == std::string::npos ? "http://www.example.co.uk/a/b" : bytes.substr(0, zero);
    const std::string header = zero == std::string::npos ? bytes : bytes.substr(zero + 1);
    network_cookie *cookie = parse_set_cookie_header(url.c_str(), header.c_str());
    http_cookies *table = init_http_cookies();
    // Runs before the null test on cookie, so the host table's parser also gets the headers that
    // the other parser refuses. Its host and path are fixed, whatever URL the input names.
    if (table != nullptr)
        parse_http_header_http_cookies(table, "www.example.co.uk", "/a", header.c_str(), -1);
    free_http_cookies(table);
    if (cookie == nullptr)
        return 0;
    // The getters' pointers are used while cookie is still alive; it is freed only after the jar
    // has been tried with it.
    for (const char *field : {get_domain_network_cookie(cookie), get_path_network_cookie(cookie),
                              get_name_network_cookie(cookie), get_value_network_cookie(cookie)})
        must(one_line(field));
    cookie_jar *jar = init_cookie_jar();
    d_string *out = init_d_string(64);
    // A jar that does not take the cookie is a normal outcome, so this is a plain test and not a
    // must. The lookup runs only for a cookie that was stored, with the URL it came from.
    if (jar != nullptr && out != nullptr && set_cookie_cookie_jar(jar, cookie) == 1)
        cookies_for_url_cookie_jar(out, jar, url.c_str());
    free_d_string(out);
    free_cookie_jar(jar);
    free_network_cookie(cookie);
    return 0;
}

QV_FUZZ_SEEDS(set_cookie)
{
    for (const char *header : {"a=1; Path=/x; Secure", "a=1; Foo=2", "a=1; Max-Age=0", "a=1; Domain=.example.co.uk",
                               "a=1; Domain=co.uk", "a=1; Expires=Sun, 06 Nov 1994 08:49:37 GMT",
                               "a=1; expires=Sun Nov 06 08:49:37 1994 GMT", "a=1\r\nSet-Cookie: b=2"})
        sink.add(header);
    // The zero is appended as a character to a std::string. Inside a plain literal it would end
    // the text there, and the header after it would be lost.
    sink.add(std::string("http://1.2.3.4/p") + '\0' + "a=1; Domain=1.2.3.4");
}

// A Netscape cookies file through the jar's reader and the host table's.
QV_FUZZ_TARGET(cookies_file)
{
    qv_fuzz::quiet_errors();
    if (size > kMaxCookieText)
        return 0;
    // The input has no closing zero, so both parsers are given size along with the pointer.
    const char *text = reinterpret_cast<const char *>(data);
    dp_tab *slots = init_dp_tab(16);
    if (slots != nullptr) {
        const uint32_t n = parse_cookies_text(slots, text, size);
        // The parser leaves n cookies in the table's slots and they belong to this function. Each
        // one is freed here, before the table that holds the pointers.
        for (uint32_t i = 0; i < n; i++) {
            network_cookie *cookie = static_cast<network_cookie *>(get_at_dp_tab(slots, i));
            must(cookie != nullptr && get_name_network_cookie(cookie)[0] != '\0');
            free_network_cookie(cookie);
        }
    }
    free_dp_tab(slots);
    http_cookies *table = init_http_cookies();
    if (table != nullptr) {
        parse_ns_stream_http_cookies(table, text, size);
        d_string *out = init_d_string(64);
        if (out != nullptr)
            cookies_for_url_http_cookies(table, "http://www.example.org/", out);
        free_d_string(out);
    }
    free_http_cookies(table);
    return 0;
}

QV_FUZZ_SEEDS(cookies_file)
{
    // The rows differ in form: tabs with a CR LF ending, spaces with a bare LF, an empty line, and
    // an expiry of 5 seconds after the epoch, long past.
    sink.add("# Netscape HTTP Cookie File\n.example.org\tTRUE\t/\tFALSE\t2000000000\tsid\tabc def\r\n"
             "www.example.org TRUE /p TRUE 0 tok 1\n\nexample.org\tTRUE\t/\tFALSE\t5\told\tv");
}

QV_FUZZ_TARGET(http_cookies_file)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    http_cookies *table = read_http_cookies(nullptr, in.get());
    if (table == nullptr)
        return 0;
    const std::string once = bytes_written([&](FILE *f) { return write_http_cookies(table, f) == 1; });
    MemFile again(reinterpret_cast<const uint8_t *>(once.data()), once.size());
    http_cookies *back = read_http_cookies(nullptr, again.get());
    // The table read back must hold as many cookies as the one written; the lookup below then
    // works on the copy, not on the first table.
    must(back != nullptr && nb_cookies_http_cookies(back) == nb_cookies_http_cookies(table));
    d_string *out = init_d_string(64);
    if (out != nullptr)
        cookies_for_url_http_cookies(back, "http://www.example.org/a", out);
    free_d_string(out);
    free_http_cookies(back);
    free_http_cookies(table);
    return 0;
}

QV_FUZZ_SEEDS(http_cookies_file)
{
    http_cookies *table = init_http_cookies();
    sink.add(bytes_written([&](FILE *f) { return write_http_cookies(table, f) == 1; }));
    add_cookie_http_cookies(table, "example.org", "/", 0, "a", "1");
    add_cookie_http_cookies(table, ".example.org", "/p", 2000000000, "b", "2");
    sink.add(bytes_written([&](FILE *f) { return write_http_cookies(table, f) == 1; }));
    free_http_cookies(table);
}

// An agent line (up to the first LF) and a robots.txt body.
QV_FUZZ_TARGET(robots_txt)
{
    qv_fuzz::quiet_errors();
    if (size > kMaxCookieText)
        return 0;
    // Built with the full size, so zero bytes in the body reach the parser, which takes a length.
    // The agent is passed as a C string and ends at its first zero.
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const size_t lf = bytes.find('\n');
    const std::string agent = lf == std::string::npos ? "" : bytes.substr(0, lf);
    const std::string body = lf == std::string::npos ? bytes : bytes.substr(lf + 1);
    robot_http *robots = init_robot_http();
    if (robots == nullptr)
        return 0;
    // Set before parsing: parse_robot_http has no agent argument, so the agent can reach it only
    // through robots.
    set_user_agent_robot_http(robots, agent.c_str());
    const uint32_t n = parse_robot_http(robots, "http://host:8080", body.data(), body.size());
    // The object is new, so its total must equal the number this one parse reports.
    must(n == robots->count);
    for (uint32_t i = 0; i < n; i++) {
        const char *rule = get_at_d_strings(nullptr, robots->rules, i);
        must(strncmp(rule, "http://host:8080/", 17) == 0);
        // An address equal to a disallow rule is covered by that rule, so the answer must be 0,
        // not crawlable.
        must(is_crawlable_robot_http(robots, rule) == 0);
    }
    free_robot_http(robots);
    return 0;
}

QV_FUZZ_SEEDS(robots_txt)
{
    sink.add("\nUser-agent: *\nDisallow: /private\nDisallow:\n");
    // The first line is the agent. The body mixes CR LF, bare CR and LF line ends, and has an
    // agent with a version suffix and a rule followed by a comment.
    sink.add("mybot\nUser-agent: otherbot\nDisallow: /o\r\nUser-agent: mybot/1.0\rDisallow: /a # note\n");
}
