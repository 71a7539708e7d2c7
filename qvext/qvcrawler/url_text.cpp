// url_text: the boxed URL and its site root.
#include "qvcrawler/url_text.h"

#include <string_view>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"

url_text *init_url_text(const char *url)
{
    auto *boxed = static_cast<url_text *>(qv_alloc(sizeof(url_text)));
    if (boxed == nullptr)
        return nullptr;
    boxed->text = strdup_d_string(url == nullptr ? "" : url);
    if (boxed->text == nullptr) {
        qv_free(boxed);
        return nullptr;
    }
    return boxed;
}

void free_url_text(url_text *url)
{
    if (url == nullptr)
        return;
    free_d_string(url->text);
    qv_free(url);
}

int get_site_root_url_text(d_string *out, const url_text *url)
{
    if (out == nullptr || url == nullptr || url->text == nullptr)
        return -1;
    const std::string_view text(get_buff_d_string(url->text), last_c_d_string(url->text));
    static constexpr std::string_view kSchemes[] = {"http://", "https://", "ftp://"};
    size_t scheme = 0;
    for (std::string_view prefix : kSchemes)
        if (text.starts_with(prefix))
            scheme = prefix.size();
    if (scheme == 0 || text.size() <= 9)
        return -1;
    // The search starts past the host's first character, so a one-letter ftp host
    // ("ftp://a/x") still ends at its own slash.
    size_t end = text.find('/', scheme + 1);
    if (end == std::string_view::npos)
        end = text.size();
    if (end > URL_TEXT_MAX_SITE_ROOT)
        end = URL_TEXT_MAX_SITE_ROOT;
    ncpy_d_string(out, text.data(), end);
    return 0;
}
