// The in-memory document feed and the plain tokenizer of the build's stand-in collection.
#include "qvix/rux_build_feed.h"

#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// One field document. A false opens marks a further field of the document opened before it; its
// url is then stored as an empty string and next_memory does not hand it out.
struct MemoryDoc {
    bool opens;
    std::string url, info, text;
    uint32_t date, field;
    std::vector<std::string> bool_fields, bool_values;
};

struct MemoryFeed {
    std::vector<MemoryDoc> docs;
    size_t next = 0;
    // These point into the strings held in docs, so they last only until the next opening document
    // refills them or docs is changed.
    std::vector<const char *> fields, values;   // the pointers handed out for the current document
};

MemoryFeed *memory(rux_build_feed *feed) { return static_cast<MemoryFeed *>(feed->state); }

int next_memory(rux_build_feed *feed, rux_feed_doc *doc)
{
    MemoryFeed *m = memory(feed);
    if (m->next >= m->docs.size())
        return 0;
    const MemoryDoc &d = m->docs[m->next++];
    *doc = rux_feed_doc{};
    doc->field = d.field;
    doc->text = d.text.c_str();
    // A continuing field document carries only its field and text; the reset above leaves its
    // other members at their defaults.
    if (!d.opens)
        return 1;
    doc->url = d.url.c_str();
    doc->date = d.date;
    doc->info = d.info.c_str();
    m->fields.clear();
    m->values.clear();
    for (size_t i = 0; i < d.bool_fields.size(); i++) {
        m->fields.push_back(d.bool_fields[i].c_str());
        m->values.push_back(d.bool_values[i].c_str());
    }
    doc->nb_bools = static_cast<uint32_t>(m->fields.size());
    doc->bool_fields = m->fields.data();
    doc->bool_values = m->values.data();
    return 1;
}

bool word_byte(unsigned char c)
{
    // Bytes from 0x80 up count as word bytes, which keeps multi-byte UTF-8 letters whole.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

bool context_end(const char *p)
{
    // p[1] is read only when p[0] is a newline, so the test never looks past the terminating zero.
    return *p == '.' || *p == '!' || *p == '?' || (p[0] == '\n' && p[1] == '\n');
}

}  // namespace

void rm_rux_build_feed(rux_build_feed *feed)
{
    if (feed == nullptr)
        return;
    // Runs first because the callback needs feed->state, which it reads through the feed.
    if (feed->free != nullptr)
        feed->free(feed);
    rm_tokenizer_o(feed->tokenizer, 0);
    for (uint32_t i = 0; i < feed->nb_std_fields; i++)
        qv_free(feed->std_fields[i]);
    qv_free(feed->std_fields);
    qv_free(feed);
}

rux_build_feed *init_memory_rux_build_feed(const char *const *std_fields, uint32_t nb_std_fields,
                                           int32_t wildcard_field)
{
    auto *feed = static_cast<rux_build_feed *>(qv_alloc0(sizeof(rux_build_feed)));
    if (feed == nullptr)
        return nullptr;
    // The extra slot keeps the request above zero bytes when there are no standard fields.
    feed->std_fields = static_cast<char **>(qv_alloc0(sizeof(char *) * (nb_std_fields + 1)));
    if (feed->std_fields == nullptr) {
        qv_free(feed);
        return nullptr;
    }
    for (uint32_t i = 0; i < nb_std_fields; i++) {
        const size_t n = std::strlen(std_fields[i]) + 1;
        feed->std_fields[i] = static_cast<char *>(qv_alloc(n));
        if (feed->std_fields[i] == nullptr) {
            rm_rux_build_feed(feed);
            return nullptr;
        }
        std::memcpy(feed->std_fields[i], std_fields[i], n);
        // Raised after each finished copy, so rm_rux_build_feed frees exactly the names copied if
        // a later allocation fails.
        feed->nb_std_fields = i + 1;
    }
    feed->wildcard_field = wildcard_field;
    feed->state = new MemoryFeed;
    feed->next = next_memory;
    feed->rewind = [](rux_build_feed *f) { memory(f)->next = 0; };
    feed->free = [](rux_build_feed *f) { delete memory(f); };
    return feed;
}

int add_doc_memory_rux_build_feed(rux_build_feed *feed, const char *url, uint32_t date, uint32_t field,
                                  const char *text)
{
    MemoryFeed *m = memory(feed);
    // A null url continues the previous document, so the first one added must have a url.
    if (url == nullptr && m->docs.empty())
        return 0;
    MemoryDoc d{url != nullptr, url != nullptr ? url : "", "", text, date, field, {}, {}};
    m->docs.push_back(std::move(d));
    return 1;
}

int add_bool_memory_rux_build_feed(rux_build_feed *feed, const char *field, const char *value)
{
    MemoryFeed *m = memory(feed);
    // Searches backwards for the latest opening document: after adding A with a url and then B
    // without one, the pair goes to A.
    for (auto d = m->docs.rbegin(); d != m->docs.rend(); ++d)
        if (d->opens) {
            d->bool_fields.emplace_back(field);
            d->bool_values.emplace_back(value);
            return 1;
        }
    return 0;
}

// A context is reported only when its first word arrives, so runs of marks make no empty contexts.
// "Ab c... D" gives context, "ab", "c", context, "d".
void tokenize_rux_build_feed(const char *text, void (*on_context)(void *arg),
                             void (*on_token)(void *arg, const char *word, uint32_t length), void *arg)
{
    std::string word;
    bool context_open = false;
    for (const char *p = text; *p != '\0';) {
        if (context_end(p)) {
            context_open = false;
            p++;
            continue;
        }
        if (!word_byte(static_cast<unsigned char>(*p))) {
            p++;
            continue;
        }
        word.clear();
        // Only ASCII capitals are lowered; the terminating zero is not a word byte and ends the
        // loop.
        for (; word_byte(static_cast<unsigned char>(*p)); p++)
            word += (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p - 'A' + 'a') : *p;
        if (!context_open) {
            on_context(arg);
            context_open = true;
        }
        // The word buffer is reused for the next token, so on_token must copy what it wants to
        // keep.
        on_token(arg, word.data(), static_cast<uint32_t>(word.size()));
    }
}
