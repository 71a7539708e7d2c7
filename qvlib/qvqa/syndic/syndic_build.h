// Building a synonym dictionary from its entry file (KEY;CANONICAL;KEY TYPE;TRANSFORMATION;INFO
// lines) and a noise-word list, and the key automaton over its packed entries.
#pragma once

struct concepts;
struct syndic;

// A new dictionary over the extractor (one use taken): words, noise flags, canonical forms,
// packed entries and the key automaton. Null after "NOT SUPPORTED:lkfjas;dfjwopaesdk" (an
// extractor without tokenizer), "Unable to open %s." (the entry file), or a failed step.
// Without a noise path no word is noise.
syndic *build_syndic(concepts *extractor, const char *entry_path, const char *noise_path);
// The keys of the packed entries as a trie in entry order (a key met again keeps its first
// entry; an empty key is left out), final state type = entry number + 1, made compact with
// direct transition access. 1, or 0 when a step failed (the automaton is then null).
int build_fso_for_syndic(syndic *dic);
