// mcatobj_syntax_check: whether one categoriser configuration line, id ":" name ":" rule,
// is well formed. The quick check scans the line's characters and names the first place
// that goes wrong; the extended check then hands the rule to the grammar-driven rule
// validator. Neither keeps state: each thread brings its own message string and
// validator engine.
#pragma once

struct d_string;
struct mcat_rule_validator;
struct mcat_rule_validator_engine;

// 1 when the line passes, else 0 with the message string replaced by the reason; on
// success the message is left as it was.
int check_rule_syntax_mcatobj(d_string *message, const char *line);
// The quick check, then the validator over the rule after the second ':'; 1 when both
// pass, else 0 with the failing check's message (the validator's own, or "Syntax Error"
// when it gives none).
int extended_check_rule_syntax_mcatobj(d_string *message, const char *line, const mcat_rule_validator *validator,
                                       mcat_rule_validator_engine *engine);
