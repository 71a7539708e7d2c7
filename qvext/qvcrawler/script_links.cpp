// script_links: the tag skeleton and the five scans over it.
#include "qvcrawler/script_links.h"

#include <cstring>

#include "qvcrawler/link_extract.h"
#include "qvcrawler/link_text.h"
#include "qvcrawler/url_resolve.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "zade/dt_engine.h"

namespace {

// Finds links in a page's tags and scripts by reducing the page to a skeleton and scanning that
// several times. build_tag_skeleton fills context->text, inline_external_scripts replaces it with
// a version that holds fetched script code, and the four extract scans then read it and append to
// the caller's list. The steps therefore have to run in the order extract_script_links gives them.
// context->scratch holds one link at a time and is overwritten by the next, while longer-lived
// temporaries come from the context's pool and go back before each step returns. The find helpers
// answer their end bound when nothing is found, and the loops lean on that.
constexpr size_t kShortestHandlerText = 10;   // skeletons this short hold no handler worth a scan

const char *buff(const d_string *s) { return get_buff_d_string(s); }
size_t len(const d_string *s) { return static_cast<size_t>(last_c_d_string(s)); }

// The tags the HTML pass already reads, when written in lower case with white space after.
bool is_html_pass_tag(const char *t, size_t at, size_t n)
{
    // The strict n - at > m leaves one byte to test after the name. "<img src" is recognised,
    // while "<IMG src" and "<img>" are not and so stay in the skeleton. The caller must pass at no
    // greater than n, or the unsigned difference would wrap.
    static const char *const kNames[] = {"link", "base", "frame", "area", "iframe", "img"};
    for (const char *name : kNames) {
        size_t m = strlen(name);
        if (n - at > m && memcmp(t + at, name, m) == 0 && is_space_link_text(static_cast<unsigned char>(t[at + m])))
            return true;
    }
    return false;
}

// Ends an address taken as it is written.
bool ends_written_address(unsigned char c)
{
    return c == '>' || c == '\0' || c == '"' || c == '\'' || c == '\\' || c == '#' || is_space_link_text(c) ||
           is_url_unsafe_char(c);
}

bool has_unsafe_byte(const char *s, size_t n)
{
    // One such byte rejects the whole string; it is not cut short there as a written address is.
    for (size_t i = 0; i < n; i++)
        if (is_url_unsafe_char(static_cast<unsigned char>(s[i])))
            return true;
    return false;
}

// Resolves the n bytes of a script string against the page and appends a non-empty result.
bool add_resolved(link_scan_context *context, link_list *list, const char *s, size_t n, d_string *work)
{
    // The slice lies inside a larger buffer, so it is copied to work to be passed on as a string
    // of its own. False from this function tells the caller to end its scan.
    if (!memcpy_d_string(work, s, n))
        return false;
    d_string *link = context->scratch;
    // A string that does not resolve is no error: true lets the scan go on to the next one.
    if (!resolve_link(link, buff(work), buff(context->page_url)))
        return true;
    return add_link_link_list(list, buff(link), len(link)) == 1;
}

}  // namespace

link_scan_context *init_link_scan_context()
{
    auto *context = static_cast<link_scan_context *>(qv_alloc0(sizeof(link_scan_context)));
    if (context == nullptr)
        return nullptr;
    context->page_url = init_d_string(256);
    context->text = init_d_string(10000);
    context->skeleton = init_d_string(10000);
    context->scratch = init_d_string(100);
    context->pool = init_dt_engine();
    context->passes = 1;
    // The record came zeroed, so members that could not be made are null and one call can release
    // whatever was made.
    if (context->page_url == nullptr || context->text == nullptr || context->skeleton == nullptr ||
        context->scratch == nullptr || context->pool == nullptr) {
        free_link_scan_context(context);
        return nullptr;
    }
    return context;
}

void free_link_scan_context(link_scan_context *context)
{
    if (context == nullptr)
        return;
    free_d_string(context->page_url);
    free_d_string(context->text);
    free_d_string(context->skeleton);
    free_d_string(context->scratch);
    rm_dt_engine(context->pool, 0);
    qv_free(context);
}

void set_fetch_hook_link_scan_context(link_scan_context *context, script_fetch_hook hook, void *data)
{
    // The context only borrows data and does not free it; it must stay valid until the scans are
    // done.
    context->fetch = hook;
    context->fetch_data = data;
}

int is_link_like_string(const char *s, size_t n)
{
    // A bare scheme must be refused before the tests below, because it ends in '/' and would pass
    // as an address.
    if ((n == 7 && memcmp(s, "http://", 7) == 0) || (n == 8 && memcmp(s, "https://", 8) == 0))
        return 0;
    // Setting bit 0x20 folds 'A' to 'Z' onto 'a' to 'z', so one range test covers both cases. A
    // leading '/' or '.' fails here: "/a.php" answers 0, while "a.php?id=3" gets past and is
    // accepted for its ".php".
    if (n == 0 || !((s[0] >= '0' && s[0] <= '9') || ((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z')))
        return 0;
    if (s[n - 1] == '/')
        return 1;
    static const char *const kMarks[] = {".htm", "http://", "https://", ".cgi", ".asp", ".jsp", ".php", ".xhtml", ".pl"};
    for (const char *mark : kMarks) {
        size_t m = strlen(mark);
        // Written as i + m <= n because n - m would wrap for a string shorter than the mark.
        for (size_t i = 0; i + m <= n; i++)
            if (s[i] == mark[0] && memcmp(s + i, mark, m) == 0)
                return 1;
    }
    return 0;
}

void build_tag_skeleton(link_scan_context *context, const char *t, size_t n)
{
    // The skeleton is first built in context->text. Text between tags and closing tags are left
    // out: <p>Hi</p><a href="x"> becomes <p><a href="x">.
    d_string *out = context->text;
    clear_d_string(out);
    size_t i = 0;
    while (i < n) {
        size_t lt = find_byte_link_text(t, i, n, '<');
        if (lt == n)
            break;
        size_t p = lt + 1;
        if (is_html_pass_tag(t, p, n)) {
            size_t gt = find_byte_link_text(t, p, n, '>');
            if (gt == n)
                break;
            i = gt + 1;
            continue;
        }
        // Only "<!--" followed by white space is dropped here as a comment. "<!--x-->" is copied
        // like a tag, so the later scans have their own test for "<!--". The length test
        // guarantees that t[p + 3] exists.
        if (n - p > 3 && memcmp(t + p, "!--", 3) == 0 && is_space_link_text(static_cast<unsigned char>(t[p + 3]))) {
            size_t close = find_nocase_link_text(t, p + 3, n, "-->");
            if (close == n)
                break;
            i = close + 3;
            continue;
        }
        size_t gt = find_byte_link_text(t, p, n, '>');
        if (gt == n)
            break;   // a tag that never closes ends the walk
        if (p < n && t[p] == '/') {
            i = gt + 1;
            continue;
        }
        // When memory runs out, what has been copied so far stays as the skeleton and the scans
        // work with that.
        if (!memcat_d_string(out, t + lt, gt + 1 - lt))
            return;
        i = gt + 1;
        // Script code is copied whole, not walked for tags, since a '<' or '>' in it may be an
        // operator. A tag ending in "/>" has no body to copy.
        if (at_nocase_link_text(t, p, n, "script", 6) && t[gt - 1] != '/') {
            // Without a closing tag close is n: the rest of the page counts as code, and the
            // "</script>" added here still closes it. The 9 below is the length of that tag.
            size_t close = find_nocase_link_text(t, i, n, "</script>");
            if (!memcat_d_string(out, t + i, close - i) || !fast_strcat_d_string(out, "</script>"))
                return;
            i = close == n ? n : close + 9;
        }
    }
}

void inline_external_scripts(link_scan_context *context)
{
    const char *t = buff(context->text);
    size_t n = len(context->text);
    d_string *out = context->skeleton;
    clear_d_string(out);
    d_string *reply = get_ds_dt_engine(context->pool);
    // Returning before the swap leaves context->text as it was, so the later scans still run, just
    // without external code.
    if (reply == nullptr)
        return;
    size_t i = 0;
    while (i < n) {
        size_t s = find_nocase_link_text(t, i, n, "<script");
        // Copies what lies between the last script tag and this one, or the whole rest when s is
        // n.
        if (!memcat_d_string(out, t + i, s - i))
            break;
        if (s == n)
            break;
        size_t gt = find_byte_link_text(t, s, n, '>');
        size_t tag_end = gt == n ? n : gt + 1;
        // The search is bounded by the tag's end, so that a " src=" in the code or in a later tag
        // is not taken for this one's.
        size_t src = find_nocase_link_text(t, s, tag_end, " src=");
        if (src == tag_end) {
            if (!memcat_d_string(out, t + s, tag_end - s))
                break;
        }
        else {
            d_string *link = context->scratch;
            // src + 4 points at the '=' itself, the fifth byte of " src="; the meta scan below
            // hands over the text after its '='. The tag is not copied: the reply takes its place,
            // and the "</script>" behind it comes along with the next copy.
            read_link_attribute(link, t + src + 4, n - src - 4, buff(context->page_url), context->pool);
            clear_d_string(reply);
            // The spider's hook fetches as for pages; without it the script stays out.
            if (len(link) > 0 && context->fetch != nullptr && context->fetch(context->fetch_data, buff(link), reply) == 1 &&
                !memcat_d_string(out, buff(reply), len(reply)))
                break;
        }
        i = tag_end;
    }
    release_ds_dt_engine(context->pool, reply);
    // Exchanging the pointers puts the new text where the scans look and keeps the old buffer for
    // reuse. It also happens after a failed append, so the scans then see a shortened skeleton.
    d_string *swap = context->text;
    context->text = context->skeleton;
    context->skeleton = swap;
}

void extract_meta_refresh_links(link_scan_context *context, link_list *list)
{
    const char *t = buff(context->text);
    size_t n = len(context->text);
    d_string *link = context->scratch;
    size_t i = 0;
    while (i < n) {
        size_t m = find_nocase_link_text(t, i, n, "<meta");
        if (m == n)
            break;
        size_t p = m + 5;
        while (p < n && is_space_link_text(static_cast<unsigned char>(t[p])))
            p++;
        // Set before the test below, so that its continue moves past this "<meta".
        i = p;
        // Only a tag with http-equiv as its first attribute, in double quotes, counts: <meta
        // http-equiv="refresh" content="5;url=next.htm"> yields next.htm.
        if (!at_nocase_link_text(t, p, n, "http-equiv=\"refresh\"", 20))
            continue;
        size_t gt = find_byte_link_text(t, p, n, '>');
        size_t u = find_nocase_link_text(t, p, gt, "url=");
        if (u < gt) {
            // The value sits inside the content attribute: its closing quote ends it too.
            read_link_attribute_value(link, t + u + 4, n - u - 4, buff(context->page_url), context->pool, true);
            if (!add_link_link_list(list, buff(link), len(link)))
                return;
        }
        i = gt == n ? n : gt + 1;
    }
}

void extract_absolute_links(link_scan_context *context, link_list *list)
{
    const char *t = buff(context->text);
    size_t n = len(context->text);
    size_t i = 0;
    while (i < n) {
        // The one-letter test spares most positions the two longer comparisons. Tags and script
        // code are searched alike, as the skeleton is read byte by byte.
        if (lower_link_text(static_cast<unsigned char>(t[i])) != 'h' ||
            !(at_nocase_link_text(t, i, n, "http://", 7) || at_nocase_link_text(t, i, n, "https://", 8))) {
            i++;
            continue;
        }
        size_t end = i;
        while (end < n && !ends_written_address(static_cast<unsigned char>(t[end])))
            end++;
        // Appended as written, without resolving: the address already carries its scheme.
        if (!add_link_link_list(list, t + i, end - i))
            return;
        i = end;
    }
}

void extract_script_string_links(link_scan_context *context, link_list *list)
{
    const char *t = buff(context->text);
    size_t n = len(context->text);
    d_string *code = get_ds_dt_engine(context->pool);
    d_string *bare = get_ds_dt_engine(context->pool);
    d_string *work = get_ds_dt_engine(context->pool);
    // Each failure leaves through done, so that the three strings go back to the pool. The braces
    // further down keep these jumps from passing initialised locals, which C++ does not allow.
    if (code == nullptr || bare == nullptr || work == nullptr)
        goto done;
    // The script code: what lies outside comments and tags.
    for (size_t i = 0; i < n;) {
        if (t[i] != '<') {
            size_t lt = find_byte_link_text(t, i, n, '<');
            if (!memcat_d_string(code, t + i, lt - i))
                goto done;
            i = lt;
            continue;
        }
        if (n - i >= 4 && memcmp(t + i, "<!--", 4) == 0) {
            size_t close = find_nocase_link_text(t, i + 4, n, "-->");
            i = close == n ? n : close + 3;
        }
        else {
            size_t gt = find_byte_link_text(t, i, n, '>');
            i = gt == n ? n : gt + 1;
        }
    }
    {
        // Comment markers count everywhere, inside strings too.
        const char *c = buff(code);
        size_t cn = len(code);
        for (size_t i = 0; i < cn;) {
            if (c[i] == '/' && i + 1 < cn && c[i + 1] == '/') {
                size_t lf = find_byte_link_text(c, i + 2, cn, '\n');
                i = lf == cn ? cn : lf + 1;
            }
            else if (c[i] == '/' && i + 1 < cn && c[i + 1] == '*') {
                size_t close = find_nocase_link_text(c, i + 2, cn, "*/");
                i = close == cn ? cn : close + 2;
            }
            else {
                // Starting at i + 1 takes at least one byte, so a lone '/' is kept and the loop
                // moves on. "a/b" is copied as "a" and then "/b".
                size_t next = i + 1;
                while (next < cn && c[next] != '/')
                    next++;
                if (!memcat_d_string(bare, c + i, next - i))
                    goto done;
                i = next;
            }
        }
        const char *b = buff(bare);
        size_t bn = len(bare);
        for (size_t i = 0; i < bn;) {
            if (b[i] != '"' && b[i] != '\'') {
                i++;
                continue;
            }
            // A string ends at the same quote that opened it, so the other kind may appear inside:
            // "f('x')" is one string.
            size_t close = find_byte_link_text(b, i + 1, bn, b[i]);
            const char *s = b + i + 1;
            size_t sn = close - i - 1;
            if (!has_unsafe_byte(s, sn) && is_link_like_string(s, sn) && !add_resolved(context, list, s, sn, work))
                goto done;
            i = close == bn ? bn : close + 1;
        }
    }
done:
    release_ds_dt_engine(context->pool, work);
    release_ds_dt_engine(context->pool, bare);
    release_ds_dt_engine(context->pool, code);
}

void extract_event_handler_links(link_scan_context *context, link_list *list)
{
    size_t n = len(context->text);
    if (n <= kShortestHandlerText)
        return;
    d_string *lowered = get_ds_dt_engine(context->pool);
    d_string *work = get_ds_dt_engine(context->pool);
    // Lower-casing is done on a pooled copy, as context->text belongs to the context and must not
    // change here.
    if (lowered != nullptr && work != nullptr && memcpy_d_string(lowered, buff(context->text), n)) {
        char *t = get_buff_d_string(lowered);
        for (size_t i = 0; i < n; i++)
            t[i] = static_cast<char>(lower_link_text(static_cast<unsigned char>(t[i])));
        size_t i = 0;
        while (i < n) {
            size_t lt = find_byte_link_text(t, i, n, '<');
            if (lt == n)
                break;
            if (n - lt >= 4 && memcmp(t + lt, "<!--", 4) == 0) {
                size_t close = find_nocase_link_text(t, lt + 4, n, "-->");
                i = close == n ? n : close + 3;
                continue;
            }
            size_t end = find_byte_link_text(t, lt, n, '>');
            if (end == n)
                break;
            // end stands for "no handler found". A later match replaces an earlier one, so the
            // last handler in the tag is the one that gets read.
            size_t last = end;
            for (size_t k = lt; k < end; k++)
                if (at_nocase_link_text(t, k, end, "onclick", 7) || at_nocase_link_text(t, k, end, "onmouse", 7) ||
                    (at_nocase_link_text(t, k, end, "href=", 5) && k + 5 < end && (t[k + 5] == '"' || t[k + 5] == '\'') &&
                     at_nocase_link_text(t, k + 6, end, "javascript:", 11)))
                    last = k;
            // Moved past the tag already, because the checks below leave by continue.
            i = end + 1;
            if (last == end)
                continue;
            size_t eq = find_byte_link_text(t, last, end, '=');
            // Keeps the quote at eq + 1 inside the tag. It also covers a missing '=', where eq
            // equals end.
            if (eq + 2 > end)
                continue;
            char quote = t[eq + 1];
            size_t vstart = eq + 2;
            size_t vend = find_byte_link_text(t, vstart, end, quote);
            if (vend == end)
                continue;   // the value does not close inside the tag
            // Looks for strings nested in the value. In onclick="go('a.htm')" the value is
            // go('a.htm'), and its inner string a.htm is tested and added.
            for (size_t j = vstart; j < vend;) {
                if (t[j] != '"' && t[j] != '\'') {
                    j++;
                    continue;
                }
                size_t close = find_byte_link_text(t, j + 1, vend, t[j]);
                if (close == vend)
                    break;
                size_t sn = close - j - 1;
                if (sn > 0 && is_link_like_string(t + j + 1, sn) && !add_resolved(context, list, t + j + 1, sn, work))
                    goto done;
                j = close + 1;
            }
        }
    }
done:
    release_ds_dt_engine(context->pool, work);
    release_ds_dt_engine(context->pool, lowered);
}

int extract_script_links(const char *page_url, const char *text, size_t n, link_scan_context *context, link_list *list)
{
    // The scans resolve against context->page_url, so nothing is scanned without it. The answer
    // reflects the list as a whole, including links it held before the call.
    if (!strcpy_d_string(context->page_url, page_url))
        return list->count > 0 ? 1 : 0;
    build_tag_skeleton(context, text, n);
    inline_external_scripts(context);
    extract_meta_refresh_links(context, list);
    extract_absolute_links(context, list);
    extract_script_string_links(context, list);
    extract_event_handler_links(context, list);
    return list->count > 0 ? 1 : 0;
}

uint32_t append_script_links(link_list *list, const char *page_url, const char *content, size_t n,
                             script_fetch_hook hook, void *data)
{
    link_scan_context *context = init_link_scan_context();
    if (context == nullptr)
        return 0;
    set_fetch_hook_link_scan_context(context, hook, data);
    // The list may already hold links from elsewhere; as the scans only append, the difference is
    // what this call added.
    uint32_t before = list->count;
    extract_script_links(page_url, content, n, context, list);
    free_link_scan_context(context);
    return list->count - before;
}
