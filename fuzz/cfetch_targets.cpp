// The request settings' readers of URL text that comes from pages and redirects: the
// origin a credential is matched on, the cookie-free host test, the jar's lookup and a
// Set-Cookie value stored for the URL's host. The first byte picks whether the bytes are the
// URL asked about or the configured site text.
#include <string>

#include "fuzz_support.h"
#include "qvcrawler/request_settings.h"
#include "qvstd/d_string.h"

using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;

namespace {

const char *const kSites[] = {"www.example.com", "https://secure.example:8443/x", ".corp.test", "127.0.0.5:81"};
const char *const kUrls[] = {"http://www.example.com/", "https://secure.example:8443/a", "http://w.corp.test/",
                             "http://127.0.0.5:81/"};

}   // namespace

QV_FUZZ_TARGET(crawler_settings_urls)
{
    qv_fuzz::quiet_errors();
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    const std::string text(reinterpret_cast<const char *>(s.data), s.size);
    request_settings *settings = init_request_settings(nullptr);
    d_string *out = init_d_string(64);
    if (settings != nullptr && out != nullptr) {
        add_cookie_free_name_request_settings(settings, "b");
        add_cookie_request_settings(settings, "www.example.com", "/", "k", "v");
        if (s.which == 0) {
            for (const char *site : kSites)
                add_credential_request_settings(settings, site, "u", "p");
            find_credential_request_settings(settings, text.c_str(), out);
            are_cookies_disabled_request_settings(settings, text.c_str());
            cookies_for_url_request_settings(settings, text.c_str(), out);
            set_cookie_request_settings(settings, text.c_str(), "/", "a=1; Domain=.example.com");
        } else {
            add_credential_request_settings(settings, text.c_str(), "u", "p");
            add_cookie_free_name_request_settings(settings, text.c_str());
            for (const char *url : kUrls) {
                find_credential_request_settings(settings, url, out);
                are_cookies_disabled_request_settings(settings, url);
            }
            set_cookie_request_settings(settings, "www.example.com", "/", text.c_str());
        }
    }
    free_d_string(out);
    free_request_settings(settings);
    return 0;
}

QV_FUZZ_SEEDS(crawler_settings_urls)
{
    sink.add(selected(0, "http://www.example.com:80/a"));
    sink.add(selected(0, "http://user@w.corp.test:80/"));
    sink.add(selected(0, "https://SECURE.example:8443"));
    sink.add(selected(0, "http://w.a.b:99999/"));
    sink.add(selected(1, "http://www.example.com/ignored"));
    sink.add(selected(1, ".example.com"));
    sink.add(selected(1, "host:"));
}
