// hquery_check: the format check of a passage query's text form, run before the text is read
// into a query so that a hand-written or generated query with a broken line is refused with
// a code that says which rule it broke. The check reads only the text: no alphabet, no
// automaton, no allocation.
#pragma once

// Check codes. HQUERY_CHECK_OK: the text reached "ENDQ"; HQUERY_CHECK_NO_END: it ended
// without it. The others name the first error; codes 6 to 9 are codes 2 to 5 seen on a
// "DWEIGHT_TERMS:" line (HQUERY_CHECK_DWEIGHT_SHIFT is added).
enum hquery_check_code : int {
    HQUERY_CHECK_NO_END = 0,
    HQUERY_CHECK_OK = 1,
    HQUERY_CHECK_EMPTY_ITEM = 2,        // a leading "," or "," before an item is complete
    HQUERY_CHECK_COLON = 3,             // ":" not right after a term
    HQUERY_CHECK_WEIGHT_CHAR = 4,       // a weight character that is neither a digit nor "."
    HQUERY_CHECK_ITEM_UNFINISHED = 5,   // the line ends inside an item
    HQUERY_CHECK_DWEIGHT_SHIFT = 4,
    HQUERY_CHECK_OPEN = 10,             // "(" in a wrong place
    HQUERY_CHECK_CLOSE = 11,            // ")" in a wrong place
    HQUERY_CHECK_CLOSE_UNOPENED = 12,   // ")" without an open "("
    HQUERY_CHECK_BAR = 13,              // "|" in a wrong place
    HQUERY_CHECK_POSTFIX = 14,          // "*", "+" or "?" not right after an element
    HQUERY_CHECK_LT = 15,               // "<" in a wrong place
    HQUERY_CHECK_GT = 16,               // ">" in a wrong place
    HQUERY_CHECK_SLASH = 17,            // "/" in a wrong place (an empty name among them)
    HQUERY_CHECK_BAD_CHAR = 18,         // a character outside an element, or a bad weight or count
    HQUERY_CHECK_UNCLOSED = 19,         // the text ends (or reaches "ENDQ") inside a "("
};

// Checks a passage query's text form line by line. Lines that begin with no keyword are
// skipped, so the check always makes progress. A null text is an empty one (code 0).
int check_format_hquery(const char *text);
