// Body preparation: a byte-for-byte image of the input in which markup is blanked. The
// length never changes, so every match offset is an input offset.
#include "qvtcat/concepts/concepts_body.h"

#include <cstring>
#include <string_view>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/mcatrules/mcat_text_clean.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

namespace {

constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";

// The disable-ticker region being read; regions are per document.
struct ticker_state {
    bool open = false;
    uint32_t start = 0;
};

bool in_table(const hash_string *table, const char *name)
{
    return table != nullptr && get_info_hash_string(name, table) != QV_NONE;
}

int store_zone(concepts_engine *engine, uint32_t zone, uint32_t start, uint32_t end)
{
    if (engine == nullptr || engine->zone_positions == nullptr)
        return 1;
    if (dl_tab_adapt_size(engine->zone_positions, 2 * zone + 2) == 0)
        return 0;
    set_at_dl_tab(engine->zone_positions, 2 * zone, static_cast<int32_t>(start));
    set_at_dl_tab(engine->zone_positions, 2 * zone + 1, static_cast<int32_t>(end));
    return 1;
}

int store_ticker_region(concepts_context *options, uint32_t start, uint32_t end)
{
    if (options->disable_ticker_positions == nullptr) {
        options->disable_ticker_positions = init_dl_tab(8);
        if (options->disable_ticker_positions == nullptr)
            return 0;
    }
    const uint32_t at = 2 * options->nb_disable_ticker_positions;
    if (dl_tab_adapt_size(options->disable_ticker_positions, at + 2) == 0)
        return 0;
    set_at_dl_tab(options->disable_ticker_positions, at, static_cast<int32_t>(start));
    set_at_dl_tab(options->disable_ticker_positions, at + 1, static_cast<int32_t>(end));
    options->nb_disable_ticker_positions++;
    return 1;
}

// Offset of the next "<name>" or "<name " at or after from, or npos.
size_t find_open_tag(std::string_view text, std::string_view name, size_t from)
{
    for (size_t at = text.find('<', from); at != std::string_view::npos; at = text.find('<', at + 1)) {
        const size_t after = at + 1 + name.size();
        if (after < text.size() && text.compare(at + 1, name.size(), name) == 0 &&
            (text[after] == '>' || text[after] == ' '))
            return at;
    }
    return std::string_view::npos;
}

// Offset of the next "</name>" at or after from, or npos.
size_t find_close_tag(std::string_view text, std::string_view name, size_t from)
{
    for (size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 1)) {
        const size_t after = at + 2 + name.size();
        if (after < text.size() && text.compare(at + 2, name.size(), name) == 0 && text[after] == '>')
            return at;
    }
    return std::string_view::npos;
}

// Content [start, end) of a field with its markup blanked: tags become spaces and end with
// a break (a space for formatting tags), CDATA stays as text, ticker tags open and close
// the regions in which nothing is tagged.
int copy_content_without_markup(char *body, std::string_view text, size_t start, size_t end,
                                concepts_context *options, d_string *name, ticker_state &ticker)
{
    size_t at = start;
    while (at < end) {
        if (text[at] != '<' || text.compare(at, kCdataOpen.size(), kCdataOpen) == 0) {
            body[at] = text[at];
            at++;
            continue;
        }
        const size_t close = text.find('>', at);
        if (close == std::string_view::npos || close >= end) {
            memset(body + at, CONCEPTS_BODY_BLANK, end - at);   // an unclosed tag blanks the rest of the content
            return 1;
        }
        memset(body + at, CONCEPTS_BODY_BLANK, close - at);   // an earlier field may have written here
        const bool closing = text[at + 1] == '/';
        const size_t name_start = at + 1 + (closing ? 1 : 0);
        size_t name_end = name_start;
        while (name_end < close && text[name_end] != ' ')
            name_end++;
        if (ncpy_d_string(name, text.data() + name_start, name_end - name_start) == 0)
            return 0;
        const char *tag = get_buff_d_string(name);
        char last = CONCEPTS_BODY_BREAK;
        if (options->use_disable_ticker_tags == 1 && in_table(options->disable_ticker_tags, tag)) {
            if (!ticker.open) {
                ticker.open = true;
                ticker.start = static_cast<uint32_t>(at);
            } else if (closing) {
                ticker.open = false;
                if (store_ticker_region(options, ticker.start, static_cast<uint32_t>(close)) == 0)
                    return 0;
            } else {
                ticker.start = static_cast<uint32_t>(at);
            }
        } else if (options->use_formatting_tags == 1 && in_table(options->formatting_tags, tag)) {
            last = CONCEPTS_BODY_BLANK;
        }
        body[close] = last;
        at = close + 1;
    }
    return 1;
}

// Every byte of the text from offset 0: markup blanked, closing tags as a break, CDATA
// content kept without its markers.
void copy_all_without_markup(char *body, std::string_view text)
{
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] != '<') {
            body[at] = text[at];
            at++;
            continue;
        }
        if (text.compare(at, kCdataOpen.size(), kCdataOpen) == 0) {
            const size_t content = at + kCdataOpen.size();
            const size_t close = text.find(kCdataClose, content);
            const size_t content_end = close == std::string_view::npos ? text.size() : close;
            memcpy(body + content, text.data() + content, content_end - content);
            at = close == std::string_view::npos ? text.size() : close + kCdataClose.size();
            continue;
        }
        const size_t close = text.find('>', at);
        if (close == std::string_view::npos)
            return;   // a tag left open: the rest stays blank
        if (text[at + 1] == '/')
            body[at] = CONCEPTS_BODY_BREAK;
        at = close + 1;
    }
}

int parse_xml_body(d_string *body, std::string_view text, concepts_context *options, concepts_engine *engine)
{
    if (memcpy_d_string(body, text.data(), text.size()) == 0)
        return 0;
    char *out = get_buff_d_string(body);
    memset(out, CONCEPTS_BODY_BLANK, text.size());
    concepts_scratch_string field(engine), tag(engine);
    if (field.string == nullptr || tag.string == nullptr)
        return 0;
    ticker_state ticker;
    for (uint32_t zone = 0; zone < options->nb_fields; zone++) {
        if (options->fields == nullptr || get_elt_hash_string(field.string, zone, options->fields) != 1)
            continue;
        const std::string_view name(get_buff_d_string(field.string));
        size_t open = find_open_tag(text, name, 0);
        bool first = true;
        while (open != std::string_view::npos) {
            const size_t gt = text.find('>', open);
            if (gt == std::string_view::npos)
                break;
            const size_t start = gt + 1;
            const size_t end = find_close_tag(text, name, start);
            if (end == std::string_view::npos)
                break;
            if (first && store_zone(engine, zone, static_cast<uint32_t>(start), QV_NONE) == 0)
                return 0;
            first = false;
            if (engine != nullptr && engine->zone_positions != nullptr)
                set_at_dl_tab(engine->zone_positions, 2 * zone + 1, static_cast<int32_t>(end));
            if (options->all_fields == 0) {
                if (options->ignore_html == 0)
                    memcpy(out + start, text.data() + start, end - start);
                else if (copy_content_without_markup(out, text, start, end, options, tag.string, ticker) == 0)
                    return 0;
                out[end + 1] = CONCEPTS_BODY_BREAK;
            }
            open = find_open_tag(text, name, end + 2 + name.size() + 1);
        }
    }
    if (options->all_fields == 1)
        copy_all_without_markup(out, text);
    return 1;
}

}  // namespace

concepts_scratch_string::concepts_scratch_string(concepts_engine *engine)
    : pool(engine != nullptr ? engine->pool : nullptr),
      string(pool != nullptr ? get_ds_dt_engine(pool) : init_d_string(32))
{
}

concepts_scratch_string::~concepts_scratch_string()
{
    if (pool != nullptr)
        release_ds_dt_engine(pool, string);
    else
        free_d_string(string);
}

int parse_body_for_concepts(d_string *body, const char *text, concepts_context *options, concepts_engine *engine)
{
    if (body == nullptr || options == nullptr)
        return 0;
    options->nb_disable_ticker_positions = 0;
    options->disable_ticker_cursor = 0;
    clear_d_string(body);
    // Zones of the last document must not outlive it, whatever this one's format; every
    // slot the table holds is reset, so that a field not listed reads as absent, not as 0.
    const auto held = [engine] {
        return engine != nullptr && engine->zone_positions != nullptr ? engine->zone_positions->size / 2 : 0u;
    };
    for (uint32_t zone = 0; zone == 0 || zone < options->nb_fields || zone < held(); zone++)
        if (store_zone(engine, zone, QV_NONE, QV_NONE) == 0)
            return 0;
    if (text == nullptr)
        return 1;
    const std::string_view input(text);
    switch (options->format) {
    case 0:
        return memcpy_d_string(body, input.data(), input.size());
    case 1:
        if (memcpy_d_string(body, input.data(), input.size()) == 0)
            return 0;
        cleanup_html_mcatrules(get_buff_d_string(body), 1);
        return 1;
    case 2:
        return parse_xml_body(body, input, options, engine);
    default:
        return 1;
    }
}

void get_zone_concepts_body(uint32_t *start, uint32_t *end, const concepts_engine *engine, uint32_t zone)
{
    const bool known = engine != nullptr && engine->zone_positions != nullptr &&
                       2 * zone + 1 < engine->zone_positions->size;
    if (start != nullptr)
        *start = known ? static_cast<uint32_t>(get_at_dl_tab(engine->zone_positions, 2 * zone)) : CONCEPTS_NONE;
    if (end != nullptr)
        *end = known ? static_cast<uint32_t>(get_at_dl_tab(engine->zone_positions, 2 * zone + 1)) : CONCEPTS_NONE;
}
