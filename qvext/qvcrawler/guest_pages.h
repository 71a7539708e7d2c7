// guest_pages: the per-seed page limits of a crawl. A seed with a limit L lets L + 1
// documents of its host be stored; the count is kept per seed under the crawler lock, and
// a host whose count is full is blocked in the frontier so its queue drains. Hosts are the
// URL's text between "http://" or "https://" and the next "/".
#pragma once

struct crawler;

// 1 when the document may be stored (and is counted), 0 when its seed host's limit is
// full. URLs of hosts without a limited seed always answer 1.
int count_guest_page_crawler(const char *url, crawler *crawler);
// 1 when the URL's seed host has reached its limit, else 0.
int is_guest_quota_exceeded_crawler(const char *url, crawler *crawler);
