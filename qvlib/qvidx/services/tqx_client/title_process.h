// title_process: document titles rewritten by phrase matchers named in a configuration
// file. Keep matchers ("+:<path>" lines, in file order) reduce the title to the phrases the
// first of them finds; when none finds any, the remove matcher ("-:<path>", the last such
// line) drops the tokens it recognises. Read-only once loaded.
#pragma once

#include <cstdint>

struct clmatcher;
struct d_string;

struct title_process {
    int32_t count;           // use count
    int32_t owner;
    uint32_t nb_keep;
    clmatcher **keep;        // one use held of each
    clmatcher *remove;       // or null; one use held
};

title_process *init_title_process();   // no matchers; null when memory ran out
// "<directory>/<file_name>" (the file name alone for an empty or null directory); null when
// the file cannot be opened. Matchers that cannot be loaded are left out.
title_process *load_config_title_process(const char *directory, const char *file_name);
// Adds a keep matcher, or sets the remove matcher, taking one use of it: 1, or 0.
int add_keep_title_process(title_process *process, clmatcher *matcher);
void set_remove_title_process(title_process *process, clmatcher *matcher);
// Nothing unless owner matches; above one use one is dropped; else releases the matchers.
void rm_title_process(title_process *process, int32_t owner);
// The rewritten title into out. Without a process, or when no keep matcher matched and no
// remove matcher could be loaded, the title is copied unchanged. 1, or 0 when out could
// not grow.
int process_titles(d_string *out, const char *title, const title_process *process);
