// lex_regex: a regular expression whose symbols are lexical items (words such as "went",
// bracketed items such as "<went;go:V:past>"), compiled into an automaton over the internal
// labels of a lexical syntax: the per-call pattern of the lexical matcher.
//
// Items are separated by blanks; "(", ")", "|", "*", "+", "?" and "{m,n}" group and repeat
// items as in the toolkit's regular expressions (groups do not capture). An item is a
// bracketed item, from "<" to the next ">", or a run of other bytes; "\" makes the next
// byte part of the item. So "the (big|small)? dog" names four words.
#pragma once

struct fso;

// Distinct items one expression may name: each stands for one byte of the toolkit's compiler.
constexpr unsigned LEX_REGEX_MAX_ITEMS = 248;

// A new automaton over syntax's band-0 alphabet (items it lacks are added to it), or null
// when the expression does not compile (an unclosed "<", a trailing "\", a toolkit syntax
// error) or names too many items ("Too many lexical items in pattern (at most %u): %s").
fso *regex_to_internal(const char *expression, fso *syntax);
