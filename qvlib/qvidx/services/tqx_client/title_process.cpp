// Title processing: keep matchers reduce a title to their phrases, else a remove matcher
// drops the tokens it knows.
#include "qvidx/services/tqx_client/title_process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qvcl/clmatcher.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"

namespace {

// The per-call matching scratch.
struct match_scratch {
    dl_tab *words = init_dl_tab(16);
    dl_tab *chars = init_dl_tab(16);
    d_string *infos = init_d_string(64);
    match_scratch() = default;
    match_scratch(const match_scratch &) = delete;
    match_scratch &operator=(const match_scratch &) = delete;
    ~match_scratch()
    {
        free_dl_tab(words);
        free_dl_tab(chars);
        free_d_string(infos);
    }
    bool ok() const { return words != nullptr && chars != nullptr && infos != nullptr; }
    uint32_t match(const char *text, const clmatcher *cm)
    {
        return match_string_clmatcher(words, chars, infos, text, 1, cm);
    }
};

clmatcher *load_used(const char *path)
{
    clmatcher *cm = load_clmatcher(path);
    if (cm != nullptr)
        inc_refcount_clmatcher(cm);
    return cm;
}

}  // namespace

title_process *init_title_process()
{
    return new (std::nothrow) title_process{};
}

int add_keep_title_process(title_process *process, clmatcher *matcher)
{
    if (process == nullptr || matcher == nullptr)
        return 0;
    auto **grown = static_cast<clmatcher **>(realloc(process->keep, (process->nb_keep + 1) * sizeof(clmatcher *)));
    if (grown == nullptr)
        return 0;
    process->keep = grown;
    process->keep[process->nb_keep++] = matcher;
    return 1;
}

void set_remove_title_process(title_process *process, clmatcher *matcher)
{
    if (process == nullptr)
        return;
    if (process->remove != nullptr)
        rm_clmatcher(process->remove, process->owner);
    process->remove = matcher;
}

title_process *load_config_title_process(const char *directory, const char *file_name)
{
    if (file_name == nullptr)
        return nullptr;
    d_string *path = directory != nullptr && *directory != '\0' ? init_sprintf_d_string("%s/%s", directory, file_name)
                                                                 : strdup_d_string(file_name);
    FILE *file = path == nullptr ? nullptr : fopen(get_buff_d_string(path), "r");
    free_d_string(path);
    if (file == nullptr)
        return nullptr;
    title_process *process = init_title_process();
    d_string *line = init_d_string(256);
    int c = 0;
    while (process != nullptr && line != nullptr && c != EOF) {
        clear_d_string(line);
        while ((c = fgetc(file)) != EOF && c != '\n')
            d_string_add_char(line, c);
        uint64_t n = last_c_d_string(line);
        while (n > 0 && get_buff_d_string(line)[n - 1] == '\r')
            n--;
        get_buff_d_string(line)[n] = '\0';
        set_last_char_pos_d_string(line, n);
        const char *text = get_buff_d_string(line);
        if (strncmp(text, "+:", 2) == 0) {
            clmatcher *cm = load_used(text + 2);
            if (cm != nullptr && add_keep_title_process(process, cm) == 0)
                rm_clmatcher(cm, 0);
        } else if (strncmp(text, "-:", 2) == 0) {
            set_remove_title_process(process, load_used(text + 2));
        }
    }
    free_d_string(line);
    fclose(file);
    return process;
}

void rm_title_process(title_process *process, int32_t owner)
{
    if (process == nullptr || process->owner != owner)
        return;
    if (process->count >= 2) {
        process->count--;
        return;
    }
    for (uint32_t i = 0; i < process->nb_keep; i++)
        rm_clmatcher(process->keep[i], owner);
    free(process->keep);
    rm_clmatcher(process->remove, owner);
    delete process;
}

int process_titles(d_string *out, const char *title, const title_process *process)
{
    if (out == nullptr)
        return 0;
    if (title == nullptr)
        title = "";
    if (process == nullptr)
        return strcpy_d_string(out, title);
    clear_d_string(out);
    match_scratch scratch;
    if (!scratch.ok())
        return 0;
    for (uint32_t m = 0; m < process->nb_keep; m++) {
        const uint32_t found = scratch.match(title, process->keep[m]);
        if (found == 0)
            continue;
        const size_t length = strlen(title);
        for (uint32_t i = 0; i < found; i++) {
            const int32_t first = get_at_dl_tab(scratch.chars, 2 * i);
            const int32_t last = get_at_dl_tab(scratch.chars, 2 * i + 1);
            if (first < 0 || last < first || static_cast<size_t>(last) >= length)
                continue;
            if (last_c_d_string(out) > 0)
                d_string_add_char(out, ' ');
            fast_strncat_d_string(out, title + first, static_cast<uint64_t>(last - first + 1));
        }
        return 1;
    }
    // Without a remove matcher the token pass has no tokenizer: the title stays as it is.
    const clmatcher *remove = process->remove;
    if (remove == nullptr || remove->tokenizer == nullptr)
        return strcpy_d_string(out, title);
    sent_info *si = init_sent_info();
    if (si == nullptr)
        return 0;
    const uint32_t n = tokenize_to_sent_info(si, title, remove->tokenizer);
    int written = 0;
    for (uint32_t i = 0; i < n; i++) {
        const char *word = si_word(si, i);
        if (scratch.match(word, remove) > 0)
            continue;
        if (written++ > 0)
            d_string_add_char(out, ' ');
        fast_strcat_d_string(out, word);
    }
    rm_sent_info(si, remove->tokenizer, 0);
    return 1;
}
