// xml_item_store: documents as XML items sent to the pipeline server.
#include "qvcrawler/xml_item_store.h"

#include <cstring>
#include <string_view>

#include "qvcrawler/pipeline_connection.h"
#include "qvcrawler/url_escape.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/text_codecs.h"

namespace {

xml_item_store *state_of(url_hold *store) { return static_cast<xml_item_store *>(store->object); }

bool cat(d_string *out, std::string_view text) { return memcat_d_string(out, text.data(), text.size()) == 1; }

// The bytes inside a CDATA section: each "]]>" ends one section and opens the next.
bool cat_cdata(d_string *out, std::string_view text)
{
    static constexpr std::string_view kEnd = "]]>";
    for (;;) {
        const size_t at = text.find(kEnd);
        if (at == std::string_view::npos)
            return cat(out, text);
        if (!cat(out, text.substr(0, at)) || !cat(out, "]]]]><![CDATA[>"))
            return false;
        text.remove_prefix(at + kEnd.size());
    }
}

int store_document_xml_item(url_hold *store, const char *url, const char *type_name, const char *, int64_t,
                            const char *content, int32_t length)
{
    xml_item_store *xs = state_of(store);
    if (url == nullptr || content == nullptr || length <= 0)
        return 0;
    if (build_item_xml_item_store(xs->item, xs->scratch, url, type_name, content, length, xs->raw) != 1)
        return 0;
    // The id the server files the item under is the URL as the item names it.
    if (escape_url_control_bytes(xs->scratch, url, strlen(url)) != 1)
        return 0;
    return send_item_pipeline_connection(xs->connection, get_buff_d_string(xs->scratch), get_buff_d_string(xs->item));
}

int write_xml_item(url_hold *store, FILE *stream)
{
    xml_item_store *xs = state_of(store);
    return qv_write_int32_t(stream, 1) == 1 && write_d_string(stream, xs->host) == 1 &&
                   qv_write_int32_t(stream, xs->port) == 1
               ? 1
               : 0;
}

void free_xml_item(url_hold *store)
{
    xml_item_store *xs = state_of(store);
    if (xs == nullptr)
        return;
    free_pipeline_connection(xs->connection);
    free_d_string(xs->host);
    free_d_string(xs->item);
    free_d_string(xs->scratch);
    qv_free(xs);
}

const url_hold_slots xml_item_slots = {
    .free = free_xml_item,
    .store_document = store_document_xml_item,
    .write = write_xml_item,
};

}  // namespace

int build_item_xml_item_store(d_string *out, d_string *scratch, const char *url, const char *type_name,
                              const char *content, int32_t length, int32_t raw)
{
    if (QV_FAILED(out != nullptr && scratch != nullptr && url != nullptr && content != nullptr && length >= 0))
        return 0;
    clear_d_string(out);
    if (escape_url_control_bytes(scratch, url, strlen(url)) != 1)
        return 0;
    bool ok = cat(out, "<item>\n<id><![CDATA[") &&
              cat_cdata(out, std::string_view(get_buff_d_string(scratch), last_c_d_string(scratch))) &&
              cat(out, "]]></id>\n");
    const std::string_view body(content, static_cast<size_t>(length));
    if (raw) {
        ok = ok && qv_base64_encode(content, static_cast<uint64_t>(length), scratch) != nullptr;
        ok = ok && cat(out, "<raw>") &&
             cat(out, std::string_view(get_buff_d_string(scratch), last_c_d_string(scratch))) &&
             cat(out, "</raw>\n<mimetype>") && cat(out, type_name != nullptr ? type_name : "") &&
             cat(out, "</mimetype>\n");
    } else
        ok = ok && cat(out, "<body><![CDATA[") && cat_cdata(out, body) && cat(out, "]]></body>\n");
    ok = ok && cat(out, "</item>\n");
    return ok ? 1 : 0;
}

url_hold *init_xml_item_url_hold(const char *host, int32_t port, int32_t raw, crawler_log *log)
{
    if (QV_FAILED(host != nullptr))
        return nullptr;
    xml_item_store *xs = static_cast<xml_item_store *>(qv_alloc0(sizeof(xml_item_store)));
    if (xs == nullptr)
        return nullptr;
    xs->port = port;
    xs->raw = raw ? 1 : 0;
    xs->log = log;
    xs->host = strdup_d_string(host);
    xs->item = init_d_string(4096);
    xs->scratch = init_d_string(4096);
    xs->connection = init_pipeline_connection();
    url_hold *store = nullptr;
    if (xs->host != nullptr && xs->item != nullptr && xs->scratch != nullptr && xs->connection != nullptr) {
        set_address_pipeline_connection(xs->connection, host, port);
        set_timeout_pipeline_connection(xs->connection, XML_ITEM_STORE_TIMEOUT);
        store = init_url_hold(T_XML_ITEM_URL_HOLD_OBJ, xs, &xml_item_slots);
    }
    if (store == nullptr) {
        url_hold shell{};
        shell.object = xs;
        free_xml_item(&shell);
    }
    return store;
}
