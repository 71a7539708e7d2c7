// The document bundle over outside bytes as its file 0: every key the load found must read
// back, a torn tail must be cut so that a record added next reads back after a reload, and
// the records must keep their count. The bundle collection's event scan over outside
// records: every field lies inside the record and no line end reaches the URL or type.
// Seeds: files written by the bundle's own writer, and DB_CMD-shaped events.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

#include "fuzz_support.h"
#include "qvidx/bundle_collection/bundle_collection.h"
#include "qvidx/bundle_collection/doc_bundle.h"
#include "qvstd/d_string.h"

namespace {

// The bundle files under a fresh temporary prefix, removed with the holder.
class BundlePrefix {
  public:
    BundlePrefix() : file_(nullptr, 0) {}
    ~BundlePrefix()
    {
        for (int n = 0; n < 64; n++)
            unlink(name(n).c_str());
    }
    BundlePrefix(const BundlePrefix &) = delete;
    BundlePrefix &operator=(const BundlePrefix &) = delete;
    bool ok() const { return file_.ok(); }
    const char *prefix() const { return file_.path(); }
    std::string name(int n) const { return std::string(file_.path()) + "." + std::to_string(n) + ".bdl"; }

  private:
    qv_fuzz::TempFile file_;
};

}   // namespace

QV_FUZZ_TARGET(doc_bundle_load)
{
    qv_fuzz::quiet_errors();
    BundlePrefix dir;
    if (!dir.ok() || !qv_fuzz::write_file_bytes(dir.name(0), qv_fuzz::text_of(data, size)))
        return 0;
    doc_bundle *bundle = load_doc_bundle(dir.prefix(), 0);
    if (bundle == nullptr)
        return 0;
    if (bundle->nb_docs != static_cast<int32_t>(bundle->offsets.size()))
        __builtin_trap();
    d_string *out = init_d_string(16);
    if (out == nullptr) {
        free_doc_bundle(bundle);
        return 0;
    }
    for (const auto &[key, record] : bundle->keys)
        if (get_doc_doc_bundle(out, bundle, key.c_str()) == nullptr)
            __builtin_trap();
    // A key deleted stays deleted after a reload, whatever older records it had.
    std::string deleted;
    if (!bundle->keys.empty()) {
        deleted = bundle->keys.begin()->first;
        if (delete_doc_doc_bundle(bundle, deleted.c_str()) != 1)
            deleted.clear();
    }
    const int32_t before = bundle->nb_docs;
    const bool added = add_doc_doc_bundle(bundle, "fuzz-key", "fuzz text") == 1;
    free_doc_bundle(bundle);
    bundle = load_doc_bundle(dir.prefix(), 0);
    if (added && (bundle == nullptr || bundle->nb_docs != before + 1 ||
                  get_doc_doc_bundle(out, bundle, "fuzz-key") == nullptr ||
                  strcmp(get_buff_d_string(out), "fuzz text") != 0))
        __builtin_trap();
    if (bundle != nullptr && !deleted.empty() && deleted != "fuzz-key" &&
        get_doc_doc_bundle(out, bundle, deleted.c_str()) != nullptr)
        __builtin_trap();
    free_doc_bundle(bundle);
    free_d_string(out);
    return 0;
}

QV_FUZZ_SEEDS(doc_bundle_load)
{
    const struct {
        const char *key, *text;
    } records[] = {{"0", "DB_CMD=ADD_DOC\nDB_DOC_URL=u\n"}, {"1", ""}, {"", "no key"}, {"0", "again"}, {"0", "third"}};
    BundlePrefix dir;
    if (!dir.ok())
        return;
    doc_bundle *bundle = init_doc_bundle(dir.prefix(), 0);
    if (bundle == nullptr)
        return;
    std::string bytes;
    for (const auto &r : records) {
        add_doc_doc_bundle(bundle, r.key, r.text);
        FILE *in = fopen(dir.name(0).c_str(), "rb");
        if (in == nullptr)
            break;
        bytes.clear();
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;)
            bytes.append(buffer, n);
        fclose(in);
        sink.add(bytes);
    }
    delete_doc_doc_bundle(bundle, "1");
    free_doc_bundle(bundle);
    sink.add(bytes.substr(0, bytes.size() - 3));   // a torn last record
}

QV_FUZZ_TARGET(doc_bundle_event_scan)
{
    const char *record = reinterpret_cast<const char *>(data);
    const doc_bundle_event event = scan_event_doc_bundle_collection(record, size);
    auto inside = [&](const char *p, size_t n) {
        return n == 0 || (p >= record && n <= size && static_cast<size_t>(p - record) <= size - n);
    };
    if (!inside(event.url, event.url_length) || !inside(event.type, event.type_length) ||
        !inside(event.content, event.content_length) || event.id < 0 ||
        memchr(event.url, '\n', event.url_length) != nullptr || memchr(event.type, '\r', event.type_length) != nullptr)
        __builtin_trap();
    // Dropping escapes only ever removes bytes, and keeps every line feed.
    d_string *text = init_d_string(16);
    if (text == nullptr)
        return 0;
    if (unescape_content_doc_bundle_collection(text, event.content, event.content_length) == 1) {
        const std::string_view in(event.content, event.content_length), got(get_buff_d_string(text), last_c_d_string(text));
        if (got.size() > in.size() || std::count(got.begin(), got.end(), '\n') != std::count(in.begin(), in.end(), '\n'))
            __builtin_trap();
    }
    free_d_string(text);
    return 0;
}

QV_FUZZ_SEEDS(doc_bundle_event_scan)
{
    sink.add("DB_CMD=ADD_DOC\nDB_DOC_URL=http://h/p\nDB_DOC_TYPE=html\nDB_DOC_ID=42\nDB_DOC_TEXT\n<body>x</body>\n"
             "\nDB_END_DOC_TEXT\n");
    sink.add("DB_CMD=ADD_DOC\r\nDB_DOC_URL=u\r\nDB_DOC_TEXT\r\nline\r\nDB_END_DOC_TEXTX\r\nDB_END_DOC_TEXT");
    sink.add("DB_DOC_TEXT");
    sink.add("DB_DOC_TEXT\n\\DB_END_DOC_TEXT\n\\\\IPDB_x\n\\plain\nDB_END_DOC_TEXT\n");
    sink.add("x DB_DOC_URL=no\nDB_DOC_ID=99999999999\n");
}
