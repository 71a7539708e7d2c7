// vietnamese_build: compiles a dictionary (word,tag lines; a word may have several), a
// template list and a regular-expression list, each line cut at its last ',', into one
// vietnamese_tkzo. Every distinct info string gets the next number; a word's tags joined by
// ',' are numbered too, after its single tags. The fixed intermediate names
// ("tmp.sort.txt", "tmp.combined.txt", "tmp.combined.sort.txt") live only in the caller's
// working directory, or in a private one removed after the build when none is given.
#pragma once

#include <string>
#include <vector>

struct fso;
struct vietnamese_tkzo;

// A new tokenizer (use count 0, prepared), or null. Each list may be null; a template or
// regular-expression file that cannot be opened is skipped. A line without ',' or with an
// empty key raises (code 0) "can't parse the line in dictionary: %s\n" (template, regex) and
// ends the build; so does "can't open tmp.combined.txt", and an expression that does not
// compile (its line named in the regex message). A template whose key is a dictionary word is
// dropped.
vietnamese_tkzo *build_vietnamese_tkzo(const char *dictionary_path, const char *template_path,
                                       const char *regex_path, const char *work_dir);
// A new prepared tokenizer over automaton (taken, also on failure; may be null) whose info
// strings are infos, numbered in their order; null when it cannot be made or prepared.
vietnamese_tkzo *assemble_vietnamese_tkzo(fso *automaton, const std::vector<std::string> &infos);
