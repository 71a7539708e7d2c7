// Translation of categorisation rules into the KOWA predicate-rule language. The rule parser
// checks each rule as for a build; a second pass over the checked text writes the KOWA form,
// replaces what KOWA lacks by its nearest construct with a warning, drops what it cannot
// express, and collects the later operands of NOTIN as NO_BREAK definitions.
#pragma once

struct d_string;
struct d_strings;

// Translates every "number:name:expression" line of the rule file into output (set to the
// header first), then appends the NO_BREAK lines; rules with errors or warnings are logged
// to "parse_error_log" in the current directory. 1, or 0 after raising "cannot open file".
int translate_to_kowa_mcatrules(const char *rule_file, d_string *output);

// One rule expression (no rule number) into output as "PREDICATE_RULE:" name "(term):" ...;
// error and warnings receive the parser's message and the translation's warnings, and the
// NO_BREAK definitions go to definitions. 1 when neither an error nor a warning arose.
int translate_string_to_kowa_mcatrules(const char *expression, const char *name, d_string *output, d_string *error,
                                       d_string *warnings, d_strings *definitions);

// Rewrites term in place for KOWA (scratch: working space); *quoted is set to 1 when the
// term carried "_Q". macro_mark: the term named a macro, whose last path part is kept.
void convert_term_to_kowa(d_string *term, d_string *scratch, int macro_mark, int *quoted, d_string *warnings);

// Appends "NO_BREAK:NOTIN_NOBREAK:" definition "\n" for each definition; output's text.
const char *create_nobreak_rule_mcatrules(const d_strings *definitions, d_string *output);
