// Flatsite collection: the record reader, the writers of records and capture records, and
// the collection kind that parses each record into the field documents of an index build.
#include "qvix/build/flatsite_coll.h"

#include <atomic>
#include <cinttypes>
#include <cstring>
#include <new>
#include <string_view>

#include "qvix/build/coll_context.h"
#include "qvix/build/ig_doc.h"
#include "qvix/build/ig_doc_parsers.h"
#include "qvix/build/preprocessor_plugin.h"
#include "qvix/index/rux.h"
#include "qvix/build/tqx_doc.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/flatsite_text.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// One flag for the whole process: get_next_doc_flatsite loads it once per call, so a change made
// in the middle of a record takes effect with the next one.
std::atomic<int> preserve_tags{0};

// Lines the reader never takes as content (unless tags are preserved).
constexpr std::string_view kDroppedPrefixes[] = {FLATSITE_DATE, FLATSITE_CRAWLER_DATE, "DB_DOC_LEN"};

// Tags come from the configuration and may be null. A null one becomes an empty view here, so the
// comparisons further on need no null test of their own.
std::string_view tag(const char *text)
{
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// The rest of a tagged line after its start tag, less the end tag when it ends the line.
std::string_view tagged_value(std::string_view line, std::string_view start, std::string_view end)
{
    // The caller must have checked that the line begins with start, since substr throws when start
    // is longer than the line. With start "U:" and end ";", the line "U:abc;" gives "abc", and
    // "U:abc" without the end tag gives "abc" too.
    std::string_view rest = line.substr(start.size());
    if (!end.empty() && rest.size() >= end.size() && rest.substr(rest.size() - end.size()) == end)
        rest.remove_suffix(end.size());
    return rest;
}

// Each kept line gets a line feed, the last one included, so content "a", "b" is held as "a\nb\n".
bool append_line(d_string *content, std::string_view line)
{
    return memcat_d_string(content, line.data(), line.size()) && memcat_d_string(content, "\n", 1);
}

}  // namespace

void set_preserve_flatsite_tags(int value)
{
    // Relaxed order is enough because the flag stands alone: no other data is published through
    // it.
    preserve_tags.store(value, std::memory_order_relaxed);
}

int get_preserve_flatsite_tags()
{
    return preserve_tags.load(std::memory_order_relaxed);
}

int get_next_doc_flatsite(d_string *url, d_string *content, d_string *type, FILE *file, const char *doc_start,
                          const char *doc_end, const char *url_start, const char *url_end, const char *type_start,
                          const char *type_end, const char *default_type)
{
    if (QV_FAILED(url != nullptr && content != nullptr && type != nullptr && file != nullptr))
        return 0;
    // The outputs are reset before any line is read and filled as lines arrive, so after a return
    // of 0 they may hold part of an unfinished record. They count only after a return of 1.
    clear_d_string(url);
    clear_d_string(content);
    // The type always carries a leading ".". With the default "html" it starts as ".html" and
    // stays so when the record has no type line; with no default it is a lone ".".
    strcpy_d_string(type, ".");
    if (default_type != nullptr && *default_type != '\0')
        strcat_d_string(type, default_type);
    const std::string_view start = tag(doc_start), end = tag(doc_end);
    const std::string_view url_tag = tag(url_start), url_end_tag = tag(url_end);
    const std::string_view type_tag = tag(type_start), type_end_tag = tag(type_end);
    const bool preserve = get_preserve_flatsite_tags() != 0;
    // The same four tags, in the same order, as the writers' kWrittenTags. Unescaping undoes the
    // writers' escaping only when the configured tags equal the written ones.
    const flatsite_text_tags text_tags = {start, end, url_tag, type_tag};
    bool inside = false;
    // The line reader lives for this call alone, so the place between two records is carried by
    // the stream itself.
    line_reader lines(file);
    while (lines.next()) {
        const std::string_view line(lines.text(), lines.size());
        if (line == start) {
            inside = true;
            continue;
        }
        // Tested before inside, so an end line without a start line also returns 1, with url and
        // content empty. read_next_record passes over such a record because its content is empty.
        if (line == end)
            return 1;
        // Text between records is ignored, whatever it holds.
        if (!inside)
            continue;
        // An empty start tag names no line: taken literally it would swallow every line.
        if (!url_tag.empty() && line.starts_with(url_tag)) {
            // URL lines are recognised anywhere in the record, not just at its head, and a later
            // one replaces an earlier one. This is why put_text has to escape text lines that look
            // like one.
            const std::string_view value = tagged_value(line, url_tag, url_end_tag);
            memcpy_d_string(url, value.data(), value.size());
            if (preserve)
                append_line(content, line);
        } else if (!type_tag.empty() && line.starts_with(type_tag)) {
            const std::string_view value = tagged_value(line, type_tag, type_end_tag);
            // The type replaces all after the ".": a shorter one must not keep a longer one's tail.
            strcpy_d_string(type, ".");
            // With the default "html" and a type line of value "txt", the result is ".txt", not
            // ".htmltxt".
            memcat_d_string(type, value.data(), value.size());
            if (preserve)
                append_line(content, line);
        } else if (line.starts_with(kDroppedPrefixes[0]) || line.starts_with(kDroppedPrefixes[1]) ||
                   line.starts_with(kDroppedPrefixes[2])) {
            if (preserve)
                append_line(content, line);
        } else {
            // The writers gave a tag-like text line one more backslash, so it ended nothing.
            append_line(content, unescape_line_flatsite_text(line, text_tags));
        }
    }
    // End of file before an end line gives 0, even inside a record: a last record that was cut off
    // is not reported.
    return 0;
}

// ---------------------------------------------------------------- writers

namespace {

// Zero bytes succeed without touching the pointer, so a null body of length 0 may be passed. A
// short write counts as failure.
bool put(FILE *file, const void *bytes, uint64_t n)
{
    return n == 0 || fwrite(bytes, 1, n, file) == n;
}
// Needs a non-null, NUL-terminated text; callers test optional fields or put "" in their place
// first.
bool put(FILE *file, const char *text)
{
    return put(file, text, strlen(text));
}
// A tag line: tag, value and a line feed.
bool put_line(FILE *file, const char *tag_text, const char *value)
{
    // With an empty value the tag stands alone on its line, which is how the start and end lines
    // are made; the reader compares those with the whole line.
    return put(file, tag_text) && put(file, value) && put(file, "\n", 1);
}

constexpr flatsite_text_tags kWrittenTags = {FLATSITE_START, FLATSITE_END, FLATSITE_URL, FLATSITE_TYPE};

// Text, its lines as given, each that the reader would take for a boundary or tag line with
// one more leading backslash: a text line can neither end its record nor give it a URL.
bool put_text(FILE *file, const char *text, uint64_t n)
{
    // The text is taken by length, so it needs no closing NUL. "a\nb" goes out as the line "a"
    // with its feed and then "b" without one; a text ending in a line feed leaves the loop with
    // nothing more to write, as does an empty text.
    for (const char *stop = text + n; text < stop;) {
        const char *feed = static_cast<const char *>(memchr(text, '\n', static_cast<size_t>(stop - text)));
        if (feed == nullptr) {   // the last line, its line feed left to the caller
            const std::string_view line(text, static_cast<size_t>(stop - text));
            return (!is_tag_like_flatsite_text(line, kWrittenTags) || put(file, "\\", 1)) &&
                   put(file, line.data(), line.size());
        }
        // This call writes the line feed as well as the escaped line, so the loop just steps over
        // the feed in the input.
        if (write_line_flatsite_text(file, {text, static_cast<size_t>(feed - text)}, kWrittenTags) == 0)
            return false;
        text = feed + 1;
    }
    return true;
}

}  // namespace

int write_record_flatsite(FILE *file, const flatsite_record *record)
{
    if (QV_FAILED(file != nullptr && record != nullptr))
        return 0;
    const char *content = record->content != nullptr ? record->content : "";
    // A continuation is bare text and a line feed: no boundary lines are written, and the URL,
    // date, title, type and length fields are not looked at.
    if (record->continuation)
        return put_text(file, content, record->length) && put(file, "\n", 1) ? 1 : 0;
    // Once a write fails, ok stops the later ones, but what went out before stays in the file: a
    // return of 0 can leave part of a record behind.
    bool ok = put_line(file, FLATSITE_START, "");
    if (record->url != nullptr)
        ok = ok && put_line(file, FLATSITE_URL, record->url);
    // A date of 0 means none, and then the crawl time is left out as well. The day is taken in
    // UTC, with tm_year counted from 1900 and tm_mon from 0, so 86400 is written as 19700102.
    if (record->date != 0) {
        struct tm day {};
        char digits[32];
        gmtime_r(&record->date, &day);
        snprintf(digits, sizeof digits, "%04d%02d%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
        ok = ok && put_line(file, FLATSITE_DATE, digits);
        snprintf(digits, sizeof digits, "%" PRIu32, record->crawl_time);
        ok = ok && put_line(file, FLATSITE_CRAWLER_DATE, digits);
    }
    if (record->title != nullptr)
        ok = ok && put_line(file, FLATSITE_TITLE, record->title);
    if (record->type != nullptr)
        ok = ok && put_line(file, FLATSITE_TYPE, record->type);
    // The length is that of the text as given. The bytes in the file can be more: a text of 10
    // bytes with one escaped line takes 11, and the line feed before the end line makes 12.
    if (record->with_length) {
        char digits[32];
        snprintf(digits, sizeof digits, "%" PRIu64, record->length);
        ok = ok && put_line(file, FLATSITE_LENGTH, digits);
    }
    // The line feed after the text keeps the end tag on a line of its own. Without it a text "abc"
    // would run into the tag, and the reader, which matches the whole line, would miss the end.
    ok = ok && put_text(file, content, record->length) && put(file, "\n", 1) && put_line(file, FLATSITE_END, "");
    return ok ? 1 : 0;
}

int write_doc_flatsite(FILE *file, const char *url, const char *type, const char *content, uint64_t length)
{
    // Fields not set below, such as the date, title and continuation, must have defaults in
    // flatsite_record, because write_record_flatsite reads them.
    flatsite_record record;
    record.url = url;
    record.type = type;
    record.content = content;
    record.length = length;
    return write_record_flatsite(file, &record);
}

int write_text_doc_flatsite(FILE *file, const char *type, const char *url, const char *text)
{
    if (QV_FAILED(file != nullptr && type != nullptr))
        return 0;
    // The type line comes before the URL here and after it in write_record_flatsite; the reader
    // takes them in either order. Unlike there, an empty URL writes no line.
    bool ok = put_line(file, FLATSITE_START, "") && put_line(file, FLATSITE_TYPE, type);
    if (url != nullptr && *url != '\0')
        ok = ok && put_line(file, FLATSITE_URL, url);
    // A null text still leaves one empty line, so the reader returns the content "\n" and
    // read_next_record does not skip the record as empty.
    ok = ok && (text == nullptr || put_text(file, text, strlen(text))) && put(file, "\n", 1) &&
         put_line(file, FLATSITE_END, "");
    return ok ? 1 : 0;
}

int write_capture_record_crawler(FILE *file, const capture_record *record)
{
    if (QV_FAILED(file != nullptr && record != nullptr))
        return 0;
    // Preset to a bare line feed, so the QVDATE line is still closed when the time cannot be
    // converted. asctime_r needs at least 26 bytes.
    char when[64] = "\n";
    struct tm local {};
    if (localtime_r(&record->fetch_time, &local) != nullptr)
        asctime_r(&local, when);   // ends in its own line feed
    bool ok = put(file, "QVVER: 1.0\n") && put_line(file, "QVURL: ", record->url != nullptr ? record->url : "") &&
              put(file, "QVDATE: ") && put(file, when);
    // A captured request is copied byte for byte. Without one, a small header block is made up
    // from the body length and the referer and closed by an empty line: for 5 bytes and no
    // referer, "Content-Length: 5\r\nReferer: \r\n\r\n".
    if (record->request != nullptr) {
        ok = ok && put(file, record->request, record->request_length);
    } else {
        char digits[32];
        snprintf(digits, sizeof digits, "%" PRIu64, record->body_length);
        ok = ok && put(file, "Content-Length: ") && put(file, digits) && put(file, "\r\nReferer: ") &&
             put(file, record->referer != nullptr ? record->referer : "") && put(file, "\r\n\r\n");
    }
    // The response, when present, is written in place of the body, not in front of it. The bytes
    // go out unescaped, followed by two line feeds.
    if (record->response != nullptr)
        ok = ok && put(file, record->response, record->response_length);
    else
        ok = ok && put(file, record->body, record->body_length);
    return ok && put(file, "\n\n") ? 1 : 0;
}

int write_capture_record_fetchd(FILE *file, const capture_record *record, const capture_header *request_headers,
                                size_t nb_request_headers, const capture_header *response_headers,
                                size_t nb_response_headers, int continuation)
{
    if (QV_FAILED(file != nullptr && record != nullptr))
        return 0;
    bool ok = true;
    // A later piece of the same body skips the whole head and adds just its bytes and the two
    // closing line feeds. Here the date is written as a plain number, not as calendar text.
    if (!continuation) {
        char digits[32];
        snprintf(digits, sizeof digits, "%" PRIu64, static_cast<uint64_t>(record->fetch_time));
        ok = put(file, "QVVER: 1.0\n") && put_line(file, "QVURL: ", record->url != nullptr ? record->url : "") &&
             put_line(file, "QVDATE: ", digits) && put(file, "\n");
        // Captures ok by reference, so a failed write ends the loop and keeps the second list from
        // being written. An empty list still writes its closing line feed, which keeps the request
        // and response groups apart.
        auto headers = [&](const capture_header *list, size_t n) {
            for (size_t i = 0; ok && i < n; i++)
                ok = put(file, list[i].name) && put(file, ": ") && put(file, list[i].value) && put(file, "\r\n");
            ok = ok && put(file, "\n");
        };
        headers(request_headers, nb_request_headers);
        headers(response_headers, nb_response_headers);
        // QVLEN counts the body bytes handed to this call, not those of later continuation calls.
        snprintf(digits, sizeof digits, "%" PRIu64, record->body_length);
        ok = ok && put_line(file, "QVLEN: ", digits) && put(file, "\n");
    }
    ok = ok && put(file, record->body, record->body_length) && put(file, "\n\n");
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------- collection

namespace {

// The word bytes of the tokenizer a collection makes when given none: the apostrophe, the
// underscore, ASCII letters and digits, and the Latin-1 letters.
constexpr unsigned char kLatin1Letters[] = {
    0xE7, 0xF1, 0xD1, 0xC1, 0xC0, 0xC2, 0xC4, 0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xC9, 0xC8, 0xCA, 0xCB, 0xE9,
    0xE8, 0xEA, 0xEB, 0xCD, 0xCC, 0xCE, 0xCF, 0xEE, 0xED, 0xEC, 0xEF, 0xD3, 0xD2, 0xD4, 0xD6, 0xF3, 0xF2,
    0xF4, 0xF6, 0xF5, 0xF8, 0xDA, 0xD9, 0xDB, 0xDC, 0xFA, 0xF9, 0xFB, 0xFC, 0xFD, 0xFF, 0xDF, 0xE5, 0xE6};

}  // namespace

tokenizer_o *default_tokenizer_flatsite_coll()
{
    // Builds a bracketed character set. The letters are added as single bytes, so they match text
    // in Latin-1, where each takes one byte.
    std::string set = "['_A-Za-z0-9";
    for (unsigned char letter : kLatin1Letters)
        set += static_cast<char>(letter);
    set += "]";
    charset_tkize *cs = init_from_regset_charset_tkize(set.c_str());
    if (cs == nullptr)
        return nullptr;
    tokenizer_o *tokenizer = charset_tkize_to_tokenizer_o(cs);
    // The character set is still held here when the wrapping fails and has to be given back; after
    // success the tokenizer holds it.
    if (tokenizer == nullptr)
        rm_charset_tkize(cs, 0);
    return tokenizer;
}

namespace {

// The kind check guards the cast of an untyped pointer. A collection of another kind gives null,
// which the walk functions raise on and the getters pass on quietly.
flatsite_coll *coll_of(coll_o *coll)
{
    return coll != nullptr && coll->kind == QV_FLATSITE_COLL_KIND ? static_cast<flatsite_coll *>(coll->object)
                                                                  : nullptr;
}

// The walk's reader: records until one parses. A parse replaces the document's doc_xml;
// the walk takes the URL from it when the configuration names a url element.
int read_next_record(ig_doc *doc, void *arg)
{
    auto *coll = static_cast<flatsite_coll *>(arg);
    const coll_context *context = coll->context;
    for (;;) {
        // The collection's url, content and type buffers are used again for each record, so their
        // texts last until the next read. A return of 0 from the reader ends the walk.
        if (!coll->reader(coll->url, coll->content, coll->type, coll->file, context->doc_start.c_str(),
                          context->doc_end.c_str(), context->url_start.c_str(), context->url_end.c_str(),
                          context->type_start.c_str(), context->type_end.c_str(), context->default_type.c_str()))
            return 0;
        if (last_c_d_string(coll->content) == 0)
            continue;
        // The record's type, for example ".txt", selects the entry of context->extensions. A type
        // that is not configured skips the record and does not end the walk.
        int32_t index = 0;
        if (!check_file_type_coll_context(&index, nullptr, get_buff_d_string(coll->type), context))
            continue;
        const coll_extension &extension = context->extensions[static_cast<size_t>(index)];
        // The parser is stored under another function type and must be cast back to the type it
        // really has: calling it through a different one is undefined.
        const auto parser = reinterpret_cast<ig_doc_parser>(extension.parser);
        if (parser == nullptr)
            continue;
        d_string *source = coll->content;
        // The plugin writes to a second buffer, and source then points there, so the steps below
        // work on whichever text is current. A plugin that returns 0 drops the record.
        if (extension.plugin != nullptr) {
            if (apply_rux_doc_preprocessor_plugin(extension.plugin, extension.name.c_str(), coll->content,
                                                  coll->preprocessed) == 0)
                continue;
            source = coll->preprocessed;
        }
        // The parser gets a plain C string without a length, so a NUL inside the record would cut
        // the text short. Blanking therefore has to come before the parse and goes by the buffer's
        // own length.
        blank_nul_bytes_ig_doc(get_buff_d_string(source), last_c_d_string(source));
        const char *text = get_buff_d_string(source);
        if (!parser(doc, nullptr, text, static_cast<const options_xml *>(extension.parser_options)))
            continue;
        // Reached after a successful parse only, so the URL of a skipped record is not put on the
        // document.
        set_url_ig_doc(doc, get_buff_d_string(coll->url));
        return 1;
    }
}

// Dates of an ig_doc record: the info lines the builder names; no sort key.
void ig_doc_dates(ig_doc *doc, void *arg)
{
    const coll_context *context = static_cast<flatsite_coll *>(arg)->context;
    doc->date = get_number_from_info_field_ig_doc(doc, context->date_field.c_str());
    doc->to_date = 0;
    if (context->to_date != 0 && !context->to_date_field.empty()) {
        // Compared as unsigned, so values above 2147483647 keep their order. The end is never
        // before the start: from 100 and to 90 gives 100, from 100 and to 120 gives 120.
        const auto from = static_cast<uint32_t>(doc->date);
        const auto to = static_cast<uint32_t>(get_number_from_info_field_ig_doc(doc, context->to_date_field.c_str()));
        doc->to_date = static_cast<int32_t>(to > from ? to : from);
    }
    doc->int_sorter = 0;
}

// The walk hands its callbacks a single pointer, while line documents need both the collection for
// reading and dates and the tqx_doc for the line mode; this pair carries them.
struct TqxWalk {
    flatsite_coll *coll;
    tqx_doc *doc;
};

int tqx_read_next(ig_doc *doc, void *arg)
{
    return read_next_record(doc, static_cast<TqxWalk *>(arg)->coll);
}
void tqx_before_unit(ig_doc *, int32_t type, void *arg)
{
    set_line_mode_tqx_doc(static_cast<TqxWalk *>(arg)->doc, type);
}
// Line documents take the configuration's date function and no end date.
void tqx_dates(ig_doc *doc, void *arg)
{
    line_dates_ig_doc(doc, static_cast<TqxWalk *>(arg)->coll->context);
}

// The set-up both document kinds share.
bool set_up_ig_doc(ig_doc *doc, const flatsite_coll *coll)
{
    return set_up_for_collection_ig_doc(doc, coll->context, coll->alph, coll->sentence_tokenizer) != 0;
}

}  // namespace

flatsite_coll *init_flatsite_coll()
{
    // The braces null the members, so rm_flatsite_coll finds no open file or tokenizer when a
    // buffer allocation below fails.
    auto *coll = new (std::nothrow) flatsite_coll{};
    if (coll == nullptr)
        return nullptr;
    coll->reader = get_next_doc_flatsite;
    coll->url = init_d_string(100);
    coll->content = init_d_string(10000);
    coll->type = init_d_string(100);
    coll->preprocessed = init_d_string(100);
    if (coll->url == nullptr || coll->content == nullptr || coll->type == nullptr || coll->preprocessed == nullptr) {
        rm_flatsite_coll(coll, 0);
        return nullptr;
    }
    return coll;
}

void rm_flatsite_coll(flatsite_coll *coll, int32_t owner)
{
    // Other holders may remain: until the release reports the last use, nothing is freed.
    if (coll == nullptr || !release_coll_object(&coll->use_count, coll->owner, owner))
        return;
    // The tokenizer use and the stream are given back here. The context, alphabet and sentence
    // tokenizer are not, so they are borrowed and must outlive the collection.
    rm_tokenizer_o(coll->tokenizer, 0);
    if (coll->file != nullptr)
        p_fclose_rux(coll->file);
    free_d_string(coll->url);
    free_d_string(coll->content);
    free_d_string(coll->type);
    free_d_string(coll->preprocessed);
    delete coll;
}

coll_o *create_coll_o_flatsite_coll(coll_context *context, tokenizer_o *tokenizer, sentence_tkzo *sentence_tokenizer,
                                    rux_alph *alph, int32_t line_documents)
{
    if (QV_FAILED(context != nullptr))
        return nullptr;
    flatsite_coll *coll = init_flatsite_coll();
    if (coll == nullptr)
        return nullptr;
    if (tokenizer == nullptr) {
        // No use is added to a tokenizer made here: its count of 0 already stands for one holder,
        // this collection.
        tokenizer = default_tokenizer_flatsite_coll();
        if (tokenizer == nullptr) {
            rm_flatsite_coll(coll, 0);
            return nullptr;
        }
    } else {
        // A new tokenizer counts 0 for its one holder: that use is made explicit first.
        if (tokenizer->count == 0)
            add_count_tokenizer_o(tokenizer);
        // The collection's own use, given back in rm_flatsite_coll. A new tokenizer goes from 0 to
        // 1 for the caller and then to 2, so the caller's use survives the collection.
        add_count_tokenizer_o(tokenizer);
    }
    // Stored before the file is opened, so that the failure paths below give the tokenizer back
    // through rm_flatsite_coll.
    coll->tokenizer = tokenizer;
    coll->sentence_tokenizer = sentence_tokenizer;
    coll->alph = alph;
    coll->context = context;
    coll->line_documents = line_documents;
    coll->file = fopen(context->flatsite_file.c_str(), "rb");
    if (coll->file == nullptr) {
        QV_RAISE(0, "Unable to open %s.", context->flatsite_file.c_str());
        rm_flatsite_coll(coll, 0);
        return nullptr;
    }
    coll_o *object = flatsite_coll_to_coll_o(coll);
    if (object == nullptr)
        rm_flatsite_coll(coll, 0);
    return object;
}

coll_o *flatsite_coll_to_coll_o(flatsite_coll *coll)
{
    if (QV_FAILED(coll != nullptr))
        return nullptr;
    coll_o *object = init_coll_o();
    if (object == nullptr)
        return nullptr;
    // The use is taken after the wrapper exists, so a failed init_coll_o leaves the count as it
    // was. rmO_flatsite_coll releases it.
    take_coll_object(&coll->use_count, coll->owner);
    object->kind = QV_FLATSITE_COLL_KIND;
    object->object = coll;
    object->rmO = rmO_flatsite_coll;
    object->initDoc_o = initDoc_o_flatsite_coll;
    object->rmDocO = rmDocO_flatsite_coll;
    object->firstDoc = firstDoc_flatsite_coll;
    object->nextDoc = nextDoc_flatsite_coll;
    object->getTokenizer = getTokenizer_flatsite_coll;
    object->getContext = getContext_flatsite_coll;
    return object;
}

doc_o *init_doc_o_flatsite_coll(flatsite_coll *coll)
{
    if (QV_FAILED(coll != nullptr))
        return nullptr;
    if (coll->line_documents == 0) {
        ig_doc *doc = init_ig_doc(coll->tokenizer);
        // Set-up comes before wrapping, so a document that failed it never gets a doc_o. Until
        // ig_doc_to_doc_o succeeds the document belongs to this function, which removes it on
        // failure.
        doc_o *object = doc != nullptr && set_up_ig_doc(doc, coll) ? ig_doc_to_doc_o(doc) : nullptr;
        if (object == nullptr)
            rm_ig_doc(doc, 0);
        return object;
    }
    tqx_doc *doc = init_tqx_doc(coll->tokenizer);
    // A line document contains an ig_doc, and the shared set-up is applied to that inner one.
    doc_o *object = doc != nullptr && set_up_ig_doc(doc->doc, coll) ? tqx_doc_to_doc_o(doc) : nullptr;
    if (object == nullptr)
        rm_tqx_doc(doc, 0);
    return object;
}

doc_o *get_ig_doc_flatsite_coll(coll_o *coll, doc_o *doc)
{
    flatsite_coll *flatsite = coll_of(coll);
    // The kind must match before doc->object is cast: a line document is refused here, as an
    // ig_doc is in get_tqx_doc_flatsite_coll.
    if (QV_FAILED(flatsite != nullptr && doc != nullptr && doc->kind == QV_IG_DOC_KIND))
        return nullptr;
    ig_doc_source source;
    source.read_next = read_next_record;
    source.after_parse = ig_doc_dates;
    source.arg = flatsite;
    // Any result other than 1 becomes null, which tells the caller that there is no further
    // document. On success the caller's own doc is returned, refilled.
    return next_unit_ig_doc(static_cast<ig_doc *>(doc->object), flatsite->context, &source) == 1 ? doc : nullptr;
}

doc_o *get_tqx_doc_flatsite_coll(coll_o *coll, doc_o *doc)
{
    flatsite_coll *flatsite = coll_of(coll);
    if (QV_FAILED(flatsite != nullptr && doc != nullptr && doc->kind == QV_TQX_DOC_KIND))
        return nullptr;
    // walk and source live on the stack, so they are valid for this one call; each call builds
    // them anew.
    TqxWalk walk{flatsite, static_cast<tqx_doc *>(doc->object)};
    ig_doc_source source;
    source.read_next = tqx_read_next;
    source.before_unit = tqx_before_unit;
    source.after_parse = tqx_dates;
    source.arg = &walk;
    return next_unit_ig_doc(walk.doc->doc, flatsite->context, &source) == 1 ? doc : nullptr;
}

doc_o *get_doc_flatsite_coll(coll_o *coll, doc_o *doc)
{
    flatsite_coll *flatsite = coll_of(coll);
    if (QV_FAILED(flatsite != nullptr))
        return nullptr;
    return flatsite->line_documents != 0 ? get_tqx_doc_flatsite_coll(coll, doc) : get_ig_doc_flatsite_coll(coll, doc);
}

void rmO_flatsite_coll(coll_o *coll, int32_t owner)
{
    if (coll == nullptr)
        return;
    // The collection has to be released before the wrapper that points to it is freed. For a
    // wrapper of another kind coll_of gives null, and just the wrapper goes.
    rm_flatsite_coll(coll_of(coll), owner);
    free_coll_o(coll);
}

doc_o *initDoc_o_flatsite_coll(coll_o *coll)
{
    return init_doc_o_flatsite_coll(coll_of(coll));
}

void rmDocO_flatsite_coll(coll_o *coll, doc_o *doc)
{
    rmDocO_coll_o(coll, doc);
}

doc_o *firstDoc_flatsite_coll(coll_o *coll, doc_o *doc)
{
    // The same step as nextDoc_flatsite_coll. The stream is not rewound, so the first document is
    // the next one from where the stream stands.
    return get_doc_flatsite_coll(coll, doc);
}

doc_o *nextDoc_flatsite_coll(coll_o *coll, doc_o *doc)
{
    return get_doc_flatsite_coll(coll, doc);
}

tokenizer_o *getTokenizer_flatsite_coll(coll_o *coll)
{
    flatsite_coll *flatsite = coll_of(coll);
    // The tokenizer is lent without an added use; a caller that keeps it beyond the collection
    // must add its own.
    return flatsite != nullptr ? flatsite->tokenizer : nullptr;
}

coll_context *getContext_flatsite_coll(coll_o *coll)
{
    flatsite_coll *flatsite = coll_of(coll);
    return flatsite != nullptr ? flatsite->context : nullptr;
}
