// url_host: the host part the spiders group URLs by: the text between "http://" or
// "https://" and the next "/" (a port kept). The robots manager keys its sites on it and
// the seed page limits their hosts.
#pragma once

struct d_string;

// out becomes the URL's host text: 1, or 0 (out emptied) when the URL begins with neither
// scheme or out could not grow. The host may be empty ("http:///x").
int get_host_url_host(d_string *out, const char *url);
