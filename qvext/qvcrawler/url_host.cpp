// url_host: the host text of an http or https URL.
#include "qvcrawler/url_host.h"

#include <cstring>

#include "qvstd/d_string.h"

int get_host_url_host(d_string *out, const char *url)
{
    clear_d_string(out);
    if (url == nullptr)
        return 0;
    const char *host;
    if (strncmp(url, "http://", 7) == 0)
        host = url + 7;
    else if (strncmp(url, "https://", 8) == 0)
        host = url + 8;
    else
        return 0;
    return ncpy_d_string(out, host, strcspn(host, "/"));
}
