// The matcher shell: generic operations, $1 template substitution, and whole files matched
// block by block with marks or replacements.
#include "qvtkzo/matcher_o.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

static const char no_match_text[] = "Matcher kind %d cannot match.";
static const char read_error_text[] = "Cannot read the text to match.";
static const char write_error_text[] = "Cannot write the matched text.";

constexpr uint64_t MATCHER_OUTPUT_ROOM = 2 * MATCHER_BLOCK;   // replacements of one block
constexpr uint32_t MATCHER_MATCH_ROOM = 2 * MATCHER_BLOCK;    // match pairs of one block
constexpr uint32_t MATCHER_OFFSET_ROOM = MATCHER_BLOCK;       // replacement starts of one block

matcher_o *init_matcher_o()
{
    return static_cast<matcher_o *>(qv_alloc0(sizeof(matcher_o)));
}

void rm_matcher_o(matcher_o *m, int32_t owner)
{
    if (m != nullptr && m->slots.rm != nullptr)
        m->slots.rm(m, owner);
}

int32_t getMatcherType_matcher_o(matcher_o *m)
{
    return m->slots.getMatcherType != nullptr ? m->slots.getMatcherType(m) : 0;
}

int32_t matchLargeStr_matcher_o(matcher_o *m, dl_tab *matches, const char *text, void *argument, int flag)
{
    if (m->slots.matchLargeStr == nullptr) {
        QV_RAISE(QV_ERR_ERROR, no_match_text, getMatcherType_matcher_o(m));
        return 0;
    }
    return std::max(m->slots.matchLargeStr(m, matches, text, argument, static_cast<uint8_t>(flag)), 0);
}

// Appends the template to output, the length bytes at matched in place of each $1; false
// when memory ran out (the error already raised).
static bool append_substitute_local(d_string *output, const char *matched, uint64_t length, const char *templ)
{
    for (const char *p = templ; *p != '\0'; p++) {
        const bool marker = p[0] == '$' && p[1] == '1';
        if (!(marker ? memcat_d_string(output, matched, length) : d_string_add_char(output, *p)))
            return false;
        if (marker)
            p++;
    }
    return true;
}

char *substitute_local(d_string *output, const char *matched, const char *templ)
{
    clear_d_string(output);
    return append_substitute_local(output, matched, strlen(matched), templ) ? get_buff_d_string(output) : nullptr;
}

// Match j's bounds in a text of length bytes, kept inside it: a kind's offsets are not
// trusted to lie there.
struct match_span {
    uint64_t start;
    uint64_t end;
};
static match_span span_of(const dl_tab *matches, uint32_t j, uint64_t length)
{
    const int64_t start = get_at_dl_tab(matches, 2 * j), end = get_at_dl_tab(matches, 2 * j + 1);
    const auto s = static_cast<uint64_t>(std::clamp<int64_t>(start, 0, static_cast<int64_t>(length)));
    const auto e = static_cast<uint64_t>(std::clamp<int64_t>(end, 0, static_cast<int64_t>(length)));
    return {s, std::max(s, e)};
}

int32_t matchSubstituteLargeStr_matcher_o(matcher_o *m, dl_tab *matches, d_string *replacements, dl_tab *offsets,
                                          const char *text, void *argument, const char *templ, int flag)
{
    if (m->slots.matchSubstituteLargeStr != nullptr)
        return std::max(m->slots.matchSubstituteLargeStr(m, matches, replacements, offsets, text, argument, templ,
                                                         static_cast<uint8_t>(flag)),
                        0);
    // Pairs past the table's end were never filled: a kind's count alone must not set the work.
    const int32_t found = matchLargeStr_matcher_o(m, matches, text, argument, flag);   // grows the table
    const auto n = static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(found), matches->size / 2));
    clear_d_string(replacements);
    bool ok = true;
    const uint64_t length = strlen(text);
    // Each replacement is built in place at the end of the others, NUL after it: no copy of
    // the match or of the replacement on the way.
    for (int32_t j = 0; ok && j < n; j++) {
        const match_span span = span_of(matches, static_cast<uint32_t>(j), length);
        ok = set_at_dl_tab(offsets, static_cast<uint32_t>(j), static_cast<int32_t>(last_c_d_string(replacements))) &&
             append_substitute_local(replacements, text + span.start, span.end - span.start, templ) &&
             memcat_d_string(replacements, "", 1);
    }
    return ok ? n : 0;
}

// ---------------------------------------------------------------------------------------
// Files.

// What one block needs: its bytes, the match pairs and the replacements of its matches.
struct block_work {
    d_string *block = init_d_string(MATCHER_BLOCK);
    dl_tab *matches = init_dl_tab(MATCHER_MATCH_ROOM);
    d_string *replacements = init_d_string(MATCHER_OUTPUT_ROOM);
    dl_tab *offsets = init_dl_tab(MATCHER_OFFSET_ROOM);
    block_work() = default;
    ~block_work()
    {
        free_d_string(block);
        free_dl_tab(matches);
        free_d_string(replacements);
        free_dl_tab(offsets);
    }
    block_work(const block_work &) = delete;
    block_work &operator=(const block_work &) = delete;
    bool ok() const { return block != nullptr && matches != nullptr && replacements != nullptr && offsets != nullptr; }
};

// The replacement text at offset within the replacements, or "" for an offset outside them.
static std::pair<const char *, uint64_t> replacement_at(const d_string *replacements, int32_t offset)
{
    const uint64_t length = last_c_d_string(replacements);
    if (offset < 0 || static_cast<uint64_t>(offset) >= length)
        return {"", 0};
    const char *text = get_buff_d_string(replacements) + offset;
    return {text, strnlen(text, length - static_cast<uint64_t>(offset))};
}

// Writes the block with each usable match marked or replaced; every byte once, in order.
static void write_block(FILE *output, const block_work &w, int32_t n, bool substitute)
{
    const char *bytes = get_buff_d_string(w.block);
    const uint64_t length = last_c_d_string(w.block);
    const uint64_t pairs = std::min<uint64_t>(static_cast<uint64_t>(n), w.matches->size / 2);
    uint64_t written = 0;
    for (uint64_t j = 0; j < pairs; j++) {
        const int64_t start = get_at_dl_tab(w.matches, static_cast<uint32_t>(2 * j));
        const int64_t end = get_at_dl_tab(w.matches, static_cast<uint32_t>(2 * j + 1));
        // A match out of order, overlapping the one before or outside the block is passed over.
        if (start < static_cast<int64_t>(written) || end < start || end > static_cast<int64_t>(length))
            continue;
        fwrite(bytes + written, 1, static_cast<uint64_t>(start) - written, output);
        if (substitute) {
            const auto [text, size] =
                replacement_at(w.replacements, get_at_dl_tab(w.offsets, static_cast<uint32_t>(j)));
            fwrite(text, 1, size, output);
        } else {
            fputs("<<", output);
            fwrite(bytes + start, 1, static_cast<uint64_t>(end - start), output);
            fputs(">>", output);
        }
        written = static_cast<uint64_t>(end);
    }
    fwrite(bytes + written, 1, length - written, output);
}

// Where a full block ends so that nothing is split: just after its last line end, else
// before a UTF-8 sequence its end would cut; what follows waits for the next block.
static uint64_t block_cut(const char *bytes, uint64_t length)
{
    if (const size_t line_end = std::string_view(bytes, length).rfind('\n'); line_end != std::string_view::npos)
        return line_end + 1;
    for (uint64_t back = 1; back <= 4 && back < length; back++) {
        const auto b = static_cast<unsigned char>(bytes[length - back]);
        if ((b & 0xC0) == 0x80)
            continue;   // a continuation byte: its lead is further back
        const uint64_t need = b >= 0xF8 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return need > back ? length - back : length;
    }
    return length;   // no lead byte near the end: not UTF-8, cut where it stands
}

template <class Match>
static int match_blocks(FILE *output, FILE *input, bool substitute, Match match)
{
    block_work w;
    if (!w.ok())
        return 0;   // memory error already raised
    char *buffer = get_buff_d_string(w.block);   // room MATCHER_BLOCK + 1, never grown
    // A kind's 0 that hides a memory failure must not pass for a block without matches.
    const uint64_t refused = qv_refused_allocations();
    uint64_t held = 0;   // bytes after the last block's cut, kept at the buffer's start
    bool at_end = false;
    while (!ferror(output)) {
        const size_t n = at_end ? 0 : fread(buffer + held, 1, MATCHER_BLOCK - held, input);
        at_end = at_end || held + n < MATCHER_BLOCK;   // fread is short only at the end or an error
        const uint64_t length = held + n;
        if (length == 0)
            break;
        const uint64_t cut = at_end ? length : block_cut(buffer, length);
        const char first_held = buffer[cut];
        buffer[cut] = '\0';
        set_last_char_pos_d_string(w.block, cut);
        const int32_t found = match(w, buffer);
        if (qv_refused_allocations() != refused)
            return 0;   // memory error already raised
        write_block(output, w, found, substitute);
        buffer[cut] = first_held;
        held = length - cut;
        memmove(buffer, buffer + cut, held);
    }
    if (ferror(input)) {
        QV_RAISE(QV_ERR_ERROR, "%s", read_error_text);
        return 0;
    }
    if (fflush(output) != 0 || ferror(output)) {
        QV_RAISE(QV_ERR_ERROR, "%s", write_error_text);
        return 0;
    }
    return 1;
}

int match_file_matcher_o(FILE *output, FILE *input, matcher_o *m, void *argument)
{
    if (m->slots.matchLargeStr == nullptr) {
        QV_RAISE(QV_ERR_ERROR, no_match_text, getMatcherType_matcher_o(m));
        return 0;
    }
    return match_blocks(output, input, false, [&](block_work &w, const char *text) {
        clear_dl_tab(w.matches);
        return matchLargeStr_matcher_o(m, w.matches, text, argument, 0);
    });
}

int match_substitute_file_matcher_o(FILE *output, FILE *input, matcher_o *m, void *argument, const char *templ,
                                    int flag)
{
    if (m->slots.matchLargeStr == nullptr && m->slots.matchSubstituteLargeStr == nullptr) {
        QV_RAISE(QV_ERR_ERROR, no_match_text, getMatcherType_matcher_o(m));
        return 0;
    }
    return match_blocks(output, input, true, [&](block_work &w, const char *text) {
        clear_dl_tab(w.matches);
        clear_dl_tab(w.offsets);
        return matchSubstituteLargeStr_matcher_o(m, w.matches, w.replacements, w.offsets, text, argument, templ, flag);
    });
}
