// HTML to text. The 8-bit converter is one forward pass over a bounded input with a
// state per markup construct; text runs are copied straight into out's buffer, which is
// sized once (the text is never longer than the input). Entities go through a dispatch
// on the byte after "&" into the names that begin with it. The UCS-2 routines walk a
// d_ustring by its length.
#include "qvuni/html_to_text.h"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/pup_exception.h"
#include "qvuni/utf_convert.h"

namespace {

// The entity names in code-point order: four markup characters, then 160 (nbsp) to 255
// (yuml), one per code point.
constexpr std::array<std::string_view, 100> kEntityNames = {
    "quot",   "amp",    "lt",     "gt",     "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",
    "brvbar", "sect",   "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
    "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",
    "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute",
    "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",
    "igrave", "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde",
    "ouml",   "divide", "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

constexpr unsigned entity_value(size_t index)
{
    constexpr unsigned kMarkup[] = {'"', '&', '<', '>'};
    return index < 4 ? kMarkup[index] : static_cast<unsigned>(160 + index - 4);
}

// The forms with ";" are tried before those without. With no name a prefix of another,
// at most one name matches at a position, so matching the name and then taking one ";"
// after it gives the same result.
constexpr bool no_name_is_prefix_of_another()
{
    for (size_t i = 0; i < kEntityNames.size(); i++)
        for (size_t j = 0; j < kEntityNames.size(); j++)
            if (i != j && kEntityNames[j].substr(0, kEntityNames[i].size()) == kEntityNames[i])
                return false;
    return true;
}
static_assert(no_name_is_prefix_of_another());

struct EntityGroups {
    // Names beginning with byte b are order[first[b]] .. order[first[b + 1] - 1].
    std::array<uint8_t, 257> first{};
    std::array<uint8_t, 100> order{};
};

constexpr EntityGroups make_entity_groups()
{
    EntityGroups groups;
    size_t n = 0;
    for (unsigned b = 0; b < 256; b++) {
        groups.first[b] = static_cast<uint8_t>(n);
        for (size_t i = 0; i < kEntityNames.size(); i++)
            if (static_cast<unsigned char>(kEntityNames[i][0]) == b)
                groups.order[n++] = static_cast<uint8_t>(i);
    }
    groups.first[256] = static_cast<uint8_t>(n);
    return groups;
}
constexpr EntityGroups kEntityGroups = make_entity_groups();

constexpr size_t kAgrave = 36;   // "Agrave;" and "Aacute;" ignore the control table
constexpr size_t kAacute = 37;
static_assert(kEntityNames[kAgrave] == "Agrave" && entity_value(kAgrave) == 192);
static_assert(kEntityNames[kAacute] == "Aacute" && entity_value(kAacute) == 193);

enum class HighValues { detect, latin1, utf8 };

// Whether the input is UTF-8 text: at least one well-formed multi-byte sequence (two to
// four bytes, no overlong forms or surrogates) and no other byte of 0x80 or more.
bool is_utf8_text(const unsigned char *p, const unsigned char *end)
{
    bool multi_byte = false;
    while (p < end) {
        // Skip ASCII eight bytes at a time.
        while (end - p >= 8) {
            uint64_t word;
            memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ULL) != 0)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned b0 = *p;
        if (b0 < 0x80) {
            p++;
            continue;
        }
        size_t width;
        unsigned low = 0x80, high = 0xBF;   // bounds of the second byte
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            width = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            width = 3;
            if (b0 == 0xE0)
                low = 0xA0;
            else if (b0 == 0xED)
                high = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            width = 4;
            if (b0 == 0xF0)
                low = 0x90;
            else if (b0 == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (static_cast<size_t>(end - p) < width || p[1] < low || p[1] > high)
            return false;
        for (size_t k = 2; k < width; k++)
            if ((p[k] & 0xC0) != 0x80)
                return false;
        multi_byte = true;
        p += width;
    }
    return multi_byte;
}

bool starts_with(const unsigned char *p, const unsigned char *end, std::string_view pattern)
{
    return static_cast<size_t>(end - p) >= pattern.size() && memcmp(p, pattern.data(), pattern.size()) == 0;
}

// The first "</script>" or "</SCRIPT>" at or after p: the position just past it, or end.
const unsigned char *skip_script(const unsigned char *p, const unsigned char *end)
{
    while (p < end) {
        const void *lt = memchr(p, '<', static_cast<size_t>(end - p));
        if (lt == nullptr)
            return end;
        p = static_cast<const unsigned char *>(lt);
        if (starts_with(p, end, "</script>") || starts_with(p, end, "</SCRIPT>"))
            return p + 9;
        p++;
    }
    return end;
}

const unsigned char *skip_past(const unsigned char *p, const unsigned char *end, std::string_view pattern)
{
    const void *at = memmem(p, static_cast<size_t>(end - p), pattern.data(), pattern.size());
    return at == nullptr ? end : static_cast<const unsigned char *>(at) + pattern.size();
}

// Bytes that end a run of plain text.
constexpr std::array<bool, 256> make_markup_bytes()
{
    std::array<bool, 256> markup{};
    markup['<'] = true;
    markup['&'] = true;
    return markup;
}
constexpr std::array<bool, 256> kMarkupByte = make_markup_bytes();

class Converter {
  public:
    Converter(const unsigned char *begin, const unsigned char *end, const unsigned char *control, HighValues high,
              unsigned char *out)
        : begin_(begin), end_(end), control_(control), high_(high), out_(out), w_(out)
    {
    }

    // Bytes written.
    uint64_t run()
    {
        const unsigned char *p = begin_;
        while (p < end_) {
            // Plain text eight bytes at a time: the word is stored whole (w_ never passes
            // p, so out has room) and the pointers advance up to its first markup byte.
            while (end_ - p >= 8) {
                uint64_t word;
                memcpy(&word, p, 8);
                memcpy(w_, &word, 8);
                const uint64_t found = byte_mask(word, '<') | byte_mask(word, '&');
                if (found == 0) {
                    p += 8;
                    w_ += 8;
                    continue;
                }
                const int skip = std::endian::native == std::endian::little ? std::countr_zero(found) / 8
                                                                             : std::countl_zero(found) / 8;
                p += skip;
                w_ += skip;
                break;
            }
            while (p < end_ && !kMarkupByte[*p])
                *w_++ = *p++;
            if (p == end_)
                break;
            p = *p == '<' ? markup(p) : entity(p);
        }
        return static_cast<uint64_t>(w_ - out_);
    }

  private:
    // At "<": drops the script, comment or tag that starts here; where the text resumes.
    const unsigned char *markup(const unsigned char *p)
    {
        const unsigned next = p + 1 < end_ ? p[1] : 0;
        if ((next == 's' || next == 'S') && (starts_with(p, end_, "<script") || starts_with(p, end_, "<SCRIPT")))
            return skip_script(p + 7, end_);
        if (next == '!' && starts_with(p, end_, "<!--"))
            return skip_past(p + 4, end_, "-->");
        const void *gt = memchr(p + 1, '>', static_cast<size_t>(end_ - p - 1));
        return gt == nullptr ? end_ : static_cast<const unsigned char *>(gt) + 1;
    }

    // At "&": writes the entity that starts here, or the "&" alone; where the text resumes.
    const unsigned char *entity(const unsigned char *p)
    {
        const size_t left = static_cast<size_t>(end_ - p);
        if (left >= 2 && p[1] == '#') {
            if (left >= 6 && is_digit(p[2]) && is_digit(p[3]) && is_digit(p[4]) && p[5] == ';') {
                const unsigned value = (p[2] - '0') * 100u + (p[3] - '0') * 10u + (p[4] - '0');
                if (value == 9 || value == 10 || value == 13 || (value >= 32 && value <= 255)) {
                    put_value(value, true);
                    return p + 6;
                }
            }
        } else if (left >= 2) {
            const unsigned first = p[1];
            for (unsigned k = kEntityGroups.first[first]; k < kEntityGroups.first[first + 1]; k++) {
                const size_t index = kEntityGroups.order[k];
                const std::string_view name = kEntityNames[index];
                if (left - 1 < name.size() || memcmp(p + 1, name.data(), name.size()) != 0)
                    continue;
                const unsigned char *after = p + 1 + name.size();
                const bool semicolon = after < end_ && *after == ';';
                put_value(entity_value(index), !(semicolon && (index == kAgrave || index == kAacute)));
                return semicolon ? after + 1 : after;
            }
        }
        *w_++ = '&';
        return p + 1;
    }

    // The top bit of exactly each byte of word that equals byte (no carry crosses bytes).
    static uint64_t byte_mask(uint64_t word, unsigned char byte)
    {
        constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
        const uint64_t x = word ^ (0x0101010101010101ULL * byte);
        return ~(((x & kLow7) + kLow7) | x | kLow7);
    }

    static bool is_digit(unsigned byte) { return byte >= '0' && byte <= '9'; }

    void put_value(unsigned value, bool consult_table)
    {
        if (consult_table && control_[value] != 0) {
            *w_++ = ' ';
            return;
        }
        if (value < 0x80) {
            *w_++ = static_cast<unsigned char>(value);
            return;
        }
        if (high_ == HighValues::detect)
            high_ = is_utf8_text(begin_, end_) ? HighValues::utf8 : HighValues::latin1;
        if (high_ == HighValues::utf8) {
            // Every entity is at least four bytes long, so two bytes never overtake the input.
            *w_++ = static_cast<unsigned char>(0xC0 | value >> 6);
            *w_++ = static_cast<unsigned char>(0x80 | (value & 0x3F));
        } else {
            *w_++ = static_cast<unsigned char>(value);
        }
    }

    const unsigned char *begin_;
    const unsigned char *end_;
    const unsigned char *control_;
    HighValues high_;
    unsigned char *out_;
    unsigned char *w_;
};

char *convert(d_string *out, const char *html, uint64_t length, const unsigned char *control, HighValues high)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(html != nullptr) || QV_FAILED(control != nullptr))
        return nullptr;
    if (out->capacity < length + 1000 && d_string_adjust_size(out, length + 1000) == 0)
        return nullptr;
    const auto *begin = reinterpret_cast<const unsigned char *>(html);
    auto *buffer = reinterpret_cast<unsigned char *>(get_buff_d_string(out));
    Converter converter(begin, begin + length, control, high, buffer);
    const uint64_t written = converter.run();
    buffer[written] = 0;
    set_last_char_pos_d_string(out, written);
    return get_buff_d_string(out);
}

// Output of the UCS-2 routines: emptied, with room for the whole input and its 0 unit.
bool start_output(d_ustring *out, uint32_t length)
{
    const uint64_t room = static_cast<uint64_t>(length) + 1;
    if (room > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Text too long (%u units)", length);
        return false;
    }
    if (out->capacity < room && d_ustring_adjust_size(out, static_cast<uint32_t>(room)) == 0)
        return false;
    out->length = 0;
    out->buff[0] = 0;
    return true;
}

void finish_output(d_ustring *out, uint32_t written)
{
    out->length = written;
    out->buff[written] = 0;
}

bool units_start_with(const uint16_t *p, const uint16_t *end, std::string_view ascii)
{
    if (static_cast<size_t>(end - p) < ascii.size())
        return false;
    for (size_t i = 0; i < ascii.size(); i++)
        if (p[i] != static_cast<unsigned char>(ascii[i]))
            return false;
    return true;
}

// Just past the first of the two closing forms at or after p, or null when neither follows.
const uint16_t *units_skip_past(const uint16_t *p, const uint16_t *end, std::string_view lower,
                                std::string_view upper)
{
    for (; p < end; p++)
        if (*p == static_cast<unsigned char>(lower[0]) &&
            (units_start_with(p, end, lower) || units_start_with(p, end, upper)))
            return p + lower.size();
    return nullptr;
}

}   // namespace

unsigned char *create_control_char_loc()
{
    auto *table = static_cast<unsigned char *>(qv_alloc0(HTML_CONTROL_CHAR_TABLE_SIZE));
    if (table != nullptr)
        table[160] = 1;
    return table;
}

char *fast_html_to_text_loc(d_string *out, const char *html, int, const unsigned char *control)
{
    if (QV_FAILED(html != nullptr))
        return nullptr;
    return convert(out, html, strlen(html), control, HighValues::detect);
}

char *fast_html_to_text_loc_with_len(d_string *out, const char *html, uint64_t length, int,
                                     const unsigned char *control)
{
    return convert(out, html, length, control, HighValues::detect);
}

char *fast_html_to_text_utf8_loc_with_len(d_string *out, const char *html, uint64_t length,
                                          const unsigned char *control)
{
    return convert(out, html, length, control, HighValues::utf8);
}

uint16_t *fast_unihtml_to_txt(d_ustring *out, const uint16_t *units, int)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(units != nullptr))
        return nullptr;
    static const unsigned char kNoControl[HTML_CONTROL_CHAR_TABLE_SIZE] = {};
    d_string *utf8 = init_d_string(100);
    d_string *text = init_d_string(100);
    uint16_t *result = nullptr;
    if (utf8 != nullptr && text != nullptr && ucs2_to_utf8_d_string(utf8, units) != nullptr &&
        fast_html_to_text_utf8_loc_with_len(text, get_buff_d_string(utf8), last_c_d_string(utf8), kNoControl) !=
            nullptr) {
        // The text holds no 0 byte, so converting up to its terminator converts it all.
        result = utf8_to_ucs2_d_ustring(out, get_buff_d_string(text));
    }
    free_d_string(utf8);
    free_d_string(text);
    return result;
}

uint16_t *clear_tag_unihtml(d_ustring *out, const d_ustring *in)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(in != nullptr) || QV_FAILED(out != in))
        return nullptr;
    if (!start_output(out, in->length))
        return nullptr;
    const uint16_t *p = in->buff;
    const uint16_t *end = in->buff + in->length;
    uint16_t *w = out->buff;
    while (p < end) {
        if (*p != '<') {
            *w++ = *p++;
            continue;
        }
        if (units_start_with(p, end, "<script") || units_start_with(p, end, "<SCRIPT"))
            p = units_skip_past(p + 7, end, "</script>", "</SCRIPT>");
        else if (units_start_with(p, end, "<style") || units_start_with(p, end, "<STYLE"))
            p = units_skip_past(p + 6, end, "</style>", "</STYLE>");
        else if (units_start_with(p, end, "<!--"))
            p = units_skip_past(p + 4, end, "-->", "-->");
        else
            p = units_skip_past(p + 1, end, ">", ">");
        if (p == nullptr)
            break;
    }
    finish_output(out, static_cast<uint32_t>(w - out->buff));
    return out->buff;
}

uint16_t *replace_special_char_unihtml(d_ustring *out, const d_ustring *in)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(in != nullptr) || QV_FAILED(out != in))
        return nullptr;
    if (!start_output(out, in->length))
        return nullptr;
    static constexpr std::string_view kDropped[] = {"&nbsp", "&lt", "&gt", "&amp", "&quot", "&copy"};
    const uint16_t *p = in->buff;
    const uint16_t *end = in->buff + in->length;
    uint16_t *w = out->buff;
    while (p < end) {
        if (*p != '&') {
            *w++ = *p++;
            continue;
        }
        const uint16_t *after = nullptr;
        for (std::string_view prefix : kDropped)
            if (units_start_with(p, end, prefix)) {
                after = p + prefix.size();
                break;
            }
        if (after == nullptr) {
            *w++ = *p++;
            continue;
        }
        p = after < end && *after == ';' ? after + 1 : after;
    }
    finish_output(out, static_cast<uint32_t>(w - out->buff));
    return out->buff;
}

int d_ustring_ncompare(const uint16_t *units, const char *bytes, uint64_t n)
{
    for (uint64_t i = 0; i < n; i++) {
        const uint16_t byte = static_cast<unsigned char>(bytes[i]);
        if (units[i] != byte)
            return 0;
        if (byte == 0)
            return 1;
    }
    return 1;
}
