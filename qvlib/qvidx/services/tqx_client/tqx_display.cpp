// Annotated lines: matches as markers among the words of their text.
#include "qvidx/services/tqx_client/tqx_display.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "qvkowa/li/li.h"
#include "qvkowa/li/li_result.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_result.h"

namespace {

bool before(const tqx_span &a, const tqx_span &b)
{
    return compare_tqx(&a, &b) < 0;
}

// One line of input without its line end (LF, and a CR before it) into line; false at the end.
bool next_line(d_string *line, FILE *input)
{
    clear_d_string(line);
    int c = 0;
    bool any = false;
    while ((c = fgetc(input)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (d_string_add_char(line, c) == 0)
            return false;
    }
    uint64_t n = last_c_d_string(line);
    if (n > 0 && get_buff_d_string(line)[n - 1] == '\r') {
        get_buff_d_string(line)[n - 1] = '\0';
        set_last_char_pos_d_string(line, n - 1);
    }
    return any;
}

bool put_line(FILE *stream, const char *text, uint64_t n)
{
    return fwrite(text, 1, n, stream) == n && fputc('\n', stream) != EOF;
}

// Scratch of one run, released at its end.
struct run_lines {
    d_string *line = init_d_string(256);
    d_string *shown = init_d_string(256);
    d_string *section = init_d_string(256);
    run_lines() = default;
    run_lines(const run_lines &) = delete;
    run_lines &operator=(const run_lines &) = delete;
    ~run_lines()
    {
        free_d_string(line);
        free_d_string(shown);
        free_d_string(section);
    }
    bool ok() const { return line != nullptr && shown != nullptr && section != nullptr; }
};

// Gives step(run, line) each input line in turn: the number of lines, or -1 when the
// buffers cannot be had or at the first step that fails (a failed write).
template <typename Step>
int64_t each_line(FILE *stream, FILE *input, Step step)
{
    run_lines run;
    if (stream == nullptr || input == nullptr || !run.ok())
        return -1;
    int64_t lines = 0;
    while (next_line(run.line, input)) {
        lines++;
        if (!step(run, get_buff_d_string(run.line)))
            return -1;
    }
    return lines;
}

// The line of n matches, each given by fill (first word, last word, name): the tables the
// core reads, filled once here for every kind of result.
template <typename Fill>
int display_matches(d_string *out, const char *text, uint32_t n, tokenizer_o *tokenizer, Fill fill)
{
    dl_tab *starts = init_dl_tab(n + 1);
    dl_tab *ends = init_dl_tab(n + 1);
    d_strings *names = init_d_strings(64);
    d_string *name = init_d_string(32);
    int ok = starts != nullptr && ends != nullptr && names != nullptr && name != nullptr;
    for (uint32_t i = 0; ok && i < n; i++) {
        int32_t first = 0, last = 0;
        clear_d_string(name);
        fill(i, &first, &last, name);
        ok = set_at_dl_tab(starts, i, first) != nullptr && set_at_dl_tab(ends, i, last) != nullptr &&
             set_at_d_strings(names, i, get_buff_d_string(name)) != 0;
    }
    if (ok)
        ok = tqx_ds_display(out, text, n, starts, ends, names, tokenizer);
    free_dl_tab(starts);
    free_dl_tab(ends);
    rm_d_strings(names, 0);
    free_d_string(name);
    return ok;
}

}  // namespace

int compare_tqx(const void *a, const void *b)
{
    const auto *x = static_cast<const tqx_span *>(a);
    const auto *y = static_cast<const tqx_span *>(b);
    auto order = [](uint32_t p, uint32_t q) { return p < q ? -1 : p > q ? 1 : 0; };
    if (int c = order(static_cast<uint32_t>(x->first), static_cast<uint32_t>(y->first)); c != 0)
        return c;
    if (int c = order(static_cast<uint32_t>(x->last), static_cast<uint32_t>(y->last)); c != 0)
        return c;
    return order(x->index, y->index);
}

int tqx_ds_display(d_string *out, const char *text, uint32_t match_count, const dl_tab *starts, const dl_tab *ends,
                   const d_strings *names, tokenizer_o *tokenizer)
{
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    if (text == nullptr || tokenizer == nullptr)
        return 1;   // nothing cuts the text into words
    sent_info *si = init_sent_info();
    d_string *name = init_d_string(32);
    d_string *last_name = init_d_string(32);
    if (si == nullptr || name == nullptr || last_name == nullptr) {
        rm_sent_info(si, tokenizer, 0);
        free_d_string(name);
        free_d_string(last_name);
        return 0;
    }
    uint32_t nb_words = tokenize_to_sent_info(si, text, tokenizer);
    std::vector<tqx_span> spans;
    spans.reserve(match_count);
    for (uint32_t i = 0; i < match_count; i++)
        spans.push_back({get_at_dl_tab(starts, i), get_at_dl_tab(ends, i), i});
    std::sort(spans.begin(), spans.end(), before);
    // A match's items: its words, and two for each marker of a later match starting inside
    // it. Later matches start no earlier, so the first one starting past it ends the count.
    std::vector<uint64_t> span(spans.size());
    for (size_t j = 0; j < spans.size(); j++) {
        const uint32_t last = static_cast<uint32_t>(spans[j].last);
        span[j] = static_cast<uint64_t>(last) + 1;
        for (size_t l = j + 1; l < spans.size() && static_cast<uint32_t>(spans[l].first) <= last; l++)
            span[j] += 2;
    }
    size_t j = 0;
    int ok = 1;
    for (uint32_t p = 0; p < nb_words && ok; p++) {
        if (p > 0)
            ok &= d_string_add_char(out, '/') != 0;
        while (j < spans.size() && static_cast<uint32_t>(spans[j].first) < p)
            j++;   // matches starting before the first word
        int64_t last_k = -1;
        for (; j < spans.size() && static_cast<uint32_t>(spans[j].first) == p; j++) {
            const int64_t k = static_cast<int64_t>(span[j]) - p;
            get_at_d_strings(name, names, spans[j].index);
            const char *n = get_buff_d_string(name);
            if (k == last_k && strcmp(get_buff_d_string(last_name), n) == 0)
                continue;
            append_sprintf_d_string(out, "SKIP%lld/%s_/", static_cast<long long>(k), n);
            last_k = k;
            strcpy_d_string(last_name, n);
        }
        ok &= fast_strcat_d_string(out, si_word(si, p)) != 0;
    }
    rm_sent_info(si, tokenizer, 0);
    free_d_string(name);
    free_d_string(last_name);
    return ok;
}

int tqx_ds_display_tx_result(d_string *out, const char *text, const tx_result *result, const tx_context *context,
                             const tx_data *data)
{
    (void)context;
    if (out == nullptr || result == nullptr || data == nullptr)
        return 0;
    return display_matches(out, text, get_nb_matches_tx_result(result), data->tokenizer,
                           [&](uint32_t i, int32_t *first, int32_t *last, d_string *name) {
                               get_pattern_names_tx_result(name, i, result, data);
                               *first = get_word_start_tx_result(i, result);
                               *last = get_word_end_tx_result(i, result);
                           });
}

int tqx_ds_display_concepts_result(d_string *out, const char *text, const concepts_result *result,
                                   const concepts *extractor)
{
    if (out == nullptr || result == nullptr || extractor == nullptr)
        return 0;
    const tx_data *data = get_tx_concepts(extractor);
    return display_matches(out, text, nb_concepts_result(result), data != nullptr ? data->tokenizer : nullptr,
                           [&](uint32_t i, int32_t *first, int32_t *last, d_string *name) {
                               uint32_t f = 0, l = 0;
                               get_word_pos_concepts_result(&f, &l, i, result);
                               get_type_concepts_result(name, i, extractor, result);
                               *first = static_cast<int32_t>(f);
                               *last = static_cast<int32_t>(l);
                           });
}

int tqx_ds_display_li_result(d_string *out, const char *text, const li_result *result, const li *rules)
{
    if (out == nullptr || result == nullptr || rules == nullptr)
        return 0;
    return display_matches(out, text, get_nb_concepts_li_result(result), get_tkzo_li(rules),
                           [&](uint32_t i, int32_t *first, int32_t *last, d_string *name) {
                               uint32_t start_char = 0, end_char = 0, start = 0, end = 0;
                               get_concept_pos_li_result(&start_char, &end_char, &start, &end, i, result, rules);
                               get_concept_li_result(name, i, result);
                               *first = static_cast<int32_t>(start);
                               // The end is one past the last word; an empty span keeps its
                               // first word rather than wrapping to a last word before it.
                               *last = static_cast<int32_t>(end > start ? end - 1 : start);
                           });
}

int tqx_display_tx_result(FILE *stream, const char *text, const tx_result *result, const tx_context *context,
                          const tx_data *data)
{
    if (stream == nullptr)
        return 0;
    d_string *line = init_d_string(256);
    int ok = line != nullptr && tqx_ds_display_tx_result(line, text, result, context, data) != 0 &&
             fwrite(get_buff_d_string(line), 1, last_c_d_string(line), stream) == last_c_d_string(line) &&
             fputc('\n', stream) != EOF;
    free_d_string(line);
    return ok;
}

int64_t tqx_match_stream_tx(FILE *stream, FILE *input, tx_result *result, const tx_data *data,
                            const tx_context *context, tx_engine *engine)
{
    return each_line(stream, input, [&](run_lines &run, const char *text) {
        match_analyze_tx_new(result, text, data, context, engine, nullptr);
        return tqx_ds_display_tx_result(run.shown, text, result, context, data) != 0 &&
               put_line(stream, get_buff_d_string(run.shown), last_c_d_string(run.shown));
    });
}

int64_t tqx_match_flatstream_tx(FILE *stream, FILE *input, tx_result *result, const tx_data *data,
                                const tx_context *context, tx_engine *engine)
{
    bool in_text = false;
    return each_line(stream, input, [&](run_lines &run, const char *text) {
        if (strncmp(text, "__TEXT", 6) == 0) {
            in_text = true;
            clear_d_string(run.section);
            return put_line(stream, "__TEXT", 6);
        }
        if (strncmp(text, "__ENDTEXT", 9) == 0) {
            in_text = false;
            const bool written = put_line(stream, "__ENDTEXT", 9) && put_line(stream, "__TXTEXT", 8) &&
                                 put_line(stream, get_buff_d_string(run.section), last_c_d_string(run.section)) &&
                                 put_line(stream, "__ENDTXTEXT", 11);
            clear_d_string(run.section);
            return written;
        }
        if (!put_line(stream, text, last_c_d_string(run.line)))
            return false;
        if (!in_text)
            return true;
        match_analyze_tx_new(result, text, data, context, engine, nullptr);
        return tqx_ds_display_tx_result(run.shown, text, result, context, data) != 0 &&
               memcat_d_string(run.section, get_buff_d_string(run.shown), last_c_d_string(run.shown)) != 0;
    });
}

int64_t tqx_match_file_tx(FILE *stream, void *ignored, tx_result *result, const tx_data *data,
                          const tx_context *context, tx_engine *engine)
{
    (void)ignored;
    return tqx_match_stream_tx(stream, stdin, result, data, context, engine);
}

int64_t tqx_match_flatfile_tx(FILE *stream, void *ignored, tx_result *result, const tx_data *data,
                              const tx_context *context, tx_engine *engine)
{
    (void)ignored;
    return tqx_match_flatstream_tx(stream, stdin, result, data, context, engine);
}
