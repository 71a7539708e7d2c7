// Checks on the outside values of e-mail alerts: addresses, ids, rule names and paths at
// registration, and the rule number a matched category names. Values that pass can be
// written into the line-based send records and mail headers without changing their shape.
#pragma once

#include <cstdint>

// 1 for a non-empty address holding no control character (CR and LF among them) and none
// of '<', '>', ',' and ';'; 0 otherwise.
int check_address_ealert(const char *address);
// 1 for a non-empty text without control characters (an id, a rule name or a path); 0 otherwise.
int check_plain_text_ealert(const char *text);
// The rule number a category string id holds: decimal digits only, below nb_rules; -1
// for anything else (empty, signs, trailing text, too large).
int32_t rule_number_from_category_ealert(const char *string_id, uint32_t nb_rules);
