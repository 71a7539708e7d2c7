// What the fetcher asks the shared request settings before every request: the credentials
// of the URL's origin, whether its host is cookie-free, and the Cookie value from the jar,
// each against settings of growing size (lookups per second).
#include <benchmark/benchmark.h>

#include <string>

#include "qvcrawler/request_settings.h"
#include "qvstd/d_string.h"

namespace {

request_settings *settings_with(int n)
{
    request_settings *settings = init_request_settings(nullptr);
    for (int i = 0; i < n; i++) {
        const std::string host = "host" + std::to_string(i) + ".example.com";
        add_credential_request_settings(settings, host.c_str(), "user", "password");
        add_cookie_free_name_request_settings(settings, ("free" + std::to_string(i) + ".test").c_str());
        add_cookie_request_settings(settings, host.c_str(), "/", "session", "0123456789abcdef");
    }
    return settings;
}

// Half the URLs find their entry last, half find none.
const char *const kUrls[] = {"http://host0.example.com/a/b.html", "http://www.elsewhere.org/index.html"};

}   // namespace

static void BM_FindCredential(benchmark::State &state)
{
    request_settings *settings = settings_with(static_cast<int>(state.range(0)));
    d_string *out = init_d_string(64);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(find_credential_request_settings(settings, kUrls[i++ & 1], out));
    state.SetItemsProcessed(state.iterations());
    free_d_string(out);
    free_request_settings(settings);
}
BENCHMARK(BM_FindCredential)->Arg(1)->Arg(16)->Arg(256);

static void BM_CookiesDisabled(benchmark::State &state)
{
    request_settings *settings = settings_with(static_cast<int>(state.range(0)));
    const char *urls[] = {"http://www.a.b.free7.test/x.html", "http://www.deep.sub.domain.example.org/x.html"};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(are_cookies_disabled_request_settings(settings, urls[i++ & 1]));
    state.SetItemsProcessed(state.iterations());
    free_request_settings(settings);
}
BENCHMARK(BM_CookiesDisabled)->Arg(16)->Arg(1024);

static void BM_CookiesForUrl(benchmark::State &state)
{
    request_settings *settings = settings_with(static_cast<int>(state.range(0)));
    d_string *out = init_d_string(64);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cookies_for_url_request_settings(settings, kUrls[i++ & 1], out));
    state.SetItemsProcessed(state.iterations());
    free_d_string(out);
    free_request_settings(settings);
}
BENCHMARK(BM_CookiesForUrl)->Arg(16)->Arg(1024);
