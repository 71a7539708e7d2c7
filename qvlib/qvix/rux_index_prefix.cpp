/*
 * Turns an index prefix into a path under the configured root, or refuses it with a reason. The
 * prefix is judged as text before any of it reaches the output, which is emptied first so that a
 * refusal leaves no old path behind.
 */
#include "qvix/rux_index_prefix.h"

#include <cstring>

#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// The reason the prefix is refused, or null when it is fine.
const char *prefix_fault(const char *prefix)
{
    if (*prefix == '\0')
        return "empty";
    if (*prefix == '/')
        return "absolute";
    if (std::strlen(prefix) > RUX_INDEX_PREFIX_MAX)
        return "too long";
    // Takes one component per turn: a/b yields a, then b. In a//b or a trailing slash as in a/ a
    // component has length 0 and is refused.
    for (const char *p = prefix;;) {
        const char *end = std::strchr(p, '/');
        const size_t length = end == nullptr ? std::strlen(p) : static_cast<size_t>(end - p);
        if (length == 0)
            return "an empty component";
        // Only whole components count, so names such as ..a or a.b pass.
        if ((length == 1 && p[0] == '.') || (length == 2 && p[0] == '.' && p[1] == '.'))
            return "a dot component";
        for (size_t i = 0; i < length; i++) {
            // Unsigned, because a signed char would make bytes from 0x80 up negative and so below
            // 0x20.
            const auto c = static_cast<unsigned char>(p[i]);
            if (c == '\\' || c < 0x20 || c == 0x7f)
                return "a forbidden character";
        }
        if (end == nullptr)
            return nullptr;
        p = end + 1;
    }
}

}  // namespace

int resolve_index_prefix_rux_builder_server(d_string *out, const char *root, const char *prefix)
{
    if (out == nullptr)
        return 0;
    strcpy_d_string(out, "");
    if (root == nullptr || root[0] != '/') {
        QV_RAISE(QV_ERR_ERROR, "no absolute index root configured");
        return 0;
    }
    if (prefix == nullptr)
        prefix = "";
    if (const char *fault = prefix_fault(prefix)) {
        QV_RAISE(QV_ERR_ERROR, "index prefix refused (%s): %.100s", fault, prefix);
        return 0;
    }
    size_t root_length = std::strlen(root);
    // Stops at length 1 to keep the root /. Thus /srv/ix// with a gives /srv/ix/a, and / with a
    // gives /a.
    while (root_length > 1 && root[root_length - 1] == '/')
        root_length--;
    const bool ok = ncpy_d_string(out, root, root_length) && (root_length == 1 || fast_strcat_d_string(out, "/")) &&
                    fast_strcat_d_string(out, prefix);
    if (!ok) {
        strcpy_d_string(out, "");
        return 0;
    }
    return 1;
}
