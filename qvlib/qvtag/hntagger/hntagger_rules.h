// hntagger_rules: the grammatical (context) rules of the rule-based tagger. A rule reads a
// sequence of symbols (tags, or words in lower case) through the words' own symbols and
// candidates and raises, per position, the candidate it prefers to the rule's weight. The
// rules live in the tagger record (rule_count, rule_weights, rule_lengths, rule_inputs,
// rule_outputs, rule_fso); matching is read-only on them and writes only the caller's records.
#pragma once

#include <cstdint>
#include <cstdio>

struct hntagger;
struct hntagger_engine;
struct hntagger_internal;
struct hntagger_result;

// Compiles a file of lines INPUTS "$" OUTPUTS "$" WEIGHT (lines without "$" are ignored)
// over the dictionary's tag alphabet into the tagger, replacing the rules it had. The input
// sequences pass through a file of a private directory made under tmp_parent (the
// environment's temporary directory when null), removed on every way out. 1 when compiled;
// 0 after "Unable to open %s." or "Unable to create the temporary file tmp.rules.txt"
// (code 0), after "Bad format for rule %s." (code 0) or "Unknown term %s in rule %s."
// (code 1), which stop the compilation, or without dictionary. A compilation that stops
// leaves the tagger with no rules (rule_count 0, rule_fso null), so tagging skips the stage.
int add_rules_hntagger(hntagger *tagger, const char *path);
int add_rules_hntagger_in(hntagger *tagger, const char *path, const char *tmp_parent);
// Gives back the tagger's rule tables and automaton; rule_count becomes 0.
void clear_rules_hntagger(hntagger *tagger);

// Raises the weights of the candidates every rule match prefers (all comparisons unsigned;
// weight 50000 matches and changes nothing). Words of a compound are read only as the
// compound's symbol and never raised. 1 (also for a tagger without rules).
int match_grammatical_rules_hntagger(hntagger_result *result, hntagger_internal *internal, const hntagger *tagger,
                                     hntagger_engine *engine);

// "RULE %d weight=%d len=%d\nOUTPUT: ", "%s/%s " per position (input, output), "\n".
void display_rule_hntagger(FILE *file, uint32_t rule, const hntagger *tagger);
