// crawler_skt: connections whose resolver failures are reported.
#include "qvcrawler/crawler_skt.h"

#include "qvskt/skt.h"
#include "qvstd/pup_exception.h"

int crawler_open_with_timeout(const char *host, int port, uint32_t timeout)
{
    const int s = skt_open_with_timeout(host, port, timeout);
    if (s >= 0)
        return s;
    // qvskt gives a resolver failure as its negative getaddrinfo code, anything else as -1.
    if (s < -1 && host != nullptr)
        QV_RAISE(QV_ERR_WARNING, "Socket error: %s:%d\n", host, port);
    return -1;
}
