// HTML blanking and XML character removal before rule matching. One pass each; the HTML
// pass writes only the buffer it is given, so concept extraction may share it.
#include "qvtcat/mcatrules/mcat_text_clean.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"

namespace {

// The spellings the cleaner knows; no other case forms.
bool begins_with_any(const char *at, std::initializer_list<const char *> words)
{
    for (const char *word : words)
        if (strncmp(at, word, strlen(word)) == 0)
            return true;
    return false;
}

void blank_bytes(char *at, size_t count)
{
    // Never past the terminating NUL: a word is only blanked once it matched in full.
    for (size_t i = 0; i < count && at[i] != '\0'; i++)
        at[i] = ' ';
}

bool at_script_end(const char *p)
{
    return *p == '<' && begins_with_any(p, {"</script>", "</SCRIPT>", "</Script>"});
}

// A meta tag from its "meta": blanks everything but the content value of a keywords or
// description tag. Returns where the byte after the closing '>' (or the NUL) is. Inside a
// script the script's end tag also ends the tag (left for the caller): a "meta" in script
// code must not swallow the end tag and blank the text after the script.
char *blank_meta_tag(char *p, bool in_script)
{
    blank_bytes(p, 4);
    p += 4;
    bool named = false;
    while (*p != '\0') {
        if (in_script && at_script_end(p))
            break;
        if (begins_with_any(p, {"name=\"", "NAME=\"", "Name=\""})) {
            blank_bytes(p, 6);
            p += 6;
            if (begins_with_any(p, {"keywords", "KEYWORDS", "Keywords", "KeyWords"})) {
                blank_bytes(p, 8);
                p += 8;
                named = true;
            } else if (begins_with_any(p, {"description", "DESCRIPTION", "Description"})) {
                blank_bytes(p, 11);
                p += 11;
                named = true;
            }
            if (*p != '\0')
                *p++ = ' ';   // as a rule the closing quote
            continue;
        }
        if (named && begins_with_any(p, {"content=\"", "CONTENT=\"", "Content=\""})) {
            blank_bytes(p, 9);
            p += 9;
            while (*p != '\0' && *p != '"' && !(in_script && at_script_end(p)))
                p++;   // the value stays
            if (*p == '"')
                *p++ = ' ';
            named = false;
            continue;
        }
        const bool end = *p == '>';
        *p++ = ' ';
        if (end)
            break;
    }
    return p;
}

enum class html_state { text, tag, script };

}  // namespace

void cleanup_html_mcatrules(char *text, int keep_meta)
{
    if (text == nullptr)
        return;
    html_state state = html_state::text;
    char *p = text;
    while (*p != '\0') {
        if (state == html_state::text) {
            if (*p == '<') {
                *p++ = ' ';
                if (begins_with_any(p, {"script", "SCRIPT", "Script"})) {
                    state = html_state::script;
                } else if (*p == '>') {
                    *p++ = ' ';
                } else {
                    state = html_state::tag;
                }
            } else if (*p == '&' && strncmp(p, "&nbsp;", 6) == 0) {
                blank_bytes(p, 6);
                p += 6;
            } else if (*p == '&' && strncmp(p, "&amp;", 5) == 0) {
                blank_bytes(p, 5);
                p += 5;
            } else {
                p++;
            }
            continue;
        }
        if (state == html_state::script && at_script_end(p)) {
            blank_bytes(p, 9);
            p += 9;
            state = html_state::text;
            continue;
        }
        if (keep_meta != 0 && (*p == 'm' || *p == 'M') && begins_with_any(p, {"meta", "META", "Meta"})) {
            p = blank_meta_tag(p, state == html_state::script);
            if (state == html_state::tag)
                state = html_state::text;
            continue;
        }
        const bool end = *p == '>';
        *p++ = ' ';
        if (end && state == html_state::tag)
            state = html_state::text;
    }
}

int remove_special_xml_characters(d_string *out, const char *text, int keep, dl_tab *positions)
{
    clear_d_string(out);
    if (text == nullptr)
        return 1;
    const size_t length = strlen(text);
    if (length >= INT32_MAX)
        return 0;   // offsets are int32
    // Output never outgrows the input, so one growth covers the pass.
    if (d_string_adapt_size(out, length + 1) == 0 ||
        dl_tab_adapt_size(positions, static_cast<uint32_t>(length + 1)) == 0)
        return 0;
    char *buffer = get_buff_d_string(out);
    int32_t *map = get_pointer_dl_tab(positions);   // grown to the text above
    size_t o = 0;
    auto put = [&](char byte, size_t from) {
        buffer[o] = byte;
        map[o] = static_cast<int32_t>(from);
        o++;
    };
    for (size_t i = 0; i < length;) {
        const char b = text[i];
        if (static_cast<unsigned char>(b) == 0xC2 && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
            put(' ', i);
            put(' ', i + 1);
            i += 2;
        } else if (b == ',' || b == '/') {
            put(' ', i++);
        } else if (b == '\'') {
            put(keep != 0 ? '\'' : ' ', i++);
        } else if (b == '?') {
            put(keep != 0 ? '?' : '.', i++);
        } else if (b == '&' && strncmp(text + i, "&amp;", 5) == 0) {
            put('&', i);
            i += 5;
        } else if (b == '&' && strncmp(text + i, "&apos;", 6) == 0) {
            put(keep != 0 ? '\'' : ' ', i);
            i += 6;
        } else if (b == '&' && strncmp(text + i, "&lt;", 4) == 0) {
            put('<', i);
            i += 4;
        } else if (b == '&' && strncmp(text + i, "&gt;", 4) == 0) {
            put('>', i);
            i += 4;
        } else if (b == '&' && strncmp(text + i, "&quot;", 6) == 0) {
            put('"', i);
            i += 6;
        } else {
            put(b, i++);
        }
    }
    buffer[o] = '\0';
    set_last_char_pos_d_string(out, o);
    return 1;
}

int32_t is_empty_sentence_mcatrules(const char *text)
{
    if (text == nullptr)
        return 1;
    for (const char *p = text; *p != '\0'; p++)
        if (strchr(" \t\n\v\f\r", *p) == nullptr)
            return 0;
    return 1;
}

int normalize_term_mcatrules(const char *text, d_string *string)
{
    const size_t length = text == nullptr ? 0 : strlen(text);
    const uint64_t start = last_c_d_string(string);
    if (d_string_adapt_size(string, start + length + 1) == 0)
        return 0;
    char *buffer = get_buff_d_string(string);
    for (size_t i = 0; i < length; i++) {
        const char b = text[i];
        buffer[start + i] = b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b;
    }
    buffer[start + length] = '\0';
    set_last_char_pos_d_string(string, start + length);
    return 1;
}
