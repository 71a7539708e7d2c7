// E-mail alert transactions: one text line a transaction (add, update and delete users and
// rules, article-based rules), its parser, the rule data string a rule transaction yields
// and the batch a transactions file fills. Numbering, ordering and applying a batch to an
// alert set live in ealert_build.h.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct dp_tab;
struct plmr;

// Operation codes.
constexpr int32_t EA_OP_NONE = 0;
constexpr int32_t EA_OP_ADD_USER = 1;
constexpr int32_t EA_OP_UPDATE_USER = 2;
constexpr int32_t EA_OP_ADD_RULE = 3;
constexpr int32_t EA_OP_UPDATE_RULE = 4;
constexpr int32_t EA_OP_DELETE_RULE = 5;
constexpr int32_t EA_OP_ENABLE_RULE = 6;
constexpr int32_t EA_OP_DELETE_USER = 7;
constexpr int32_t EA_OP_ADD_ARTICLE = 8;

// Error codes of the numbering step.
constexpr int32_t EA_ERR_USER_EXISTS = 1;       // EA_ADD_USER for a known string id
constexpr int32_t EA_ERR_EMPTY_ID = 2;          // empty string id, or empty rule name when adding a rule
constexpr int32_t EA_ERR_NO_USER = 3;           // string id of no user
constexpr int32_t EA_ERR_RULE_EXISTS = 4;       // adding a rule name the user already has
constexpr int32_t EA_ERR_EMPTY_RULE_NAME = 5;   // empty rule name when changing a rule
constexpr int32_t EA_ERR_NO_RULE = 6;           // rule name the user does not have
// PASSWD of a transaction for an existing user that its stored password hash does not match.
constexpr int32_t EA_ERR_WRONG_PASSWORD = 9;
// NEW_EMAIL, NEW_PASSWD or NEW_INFO given to an operation other than adding or updating a
// user, which would otherwise drop them.
constexpr int32_t EA_ERR_NEW_VALUES_REFUSED = 10;
// Why the parser refused a line (the transaction's error is then 1).
constexpr int32_t EA_ERR_BAD_KEYWORD = 20;      // no operation keyword (or articles not allowed)
constexpr int32_t EA_ERR_BAD_ITEM = 21;         // text that is no known key between the items
constexpr int32_t EA_ERR_NO_END = 22;           // the line ends before "ENDRQ"
constexpr int32_t EA_ERR_BAD_DOCUMENT = 23;     // "DOC=" refused, unreadable or without descriptors
constexpr int32_t EA_ERR_BAD_VALUE = 24;        // control characters in an id, name or time; bad address

// One transaction; its record and texts live in the pooled region of its batch.
struct ealert_trans {
    int32_t operation;     // EA_OP_*, 0 when none
    int32_t user_number;
    int32_t rule_number;
    int32_t error;         // 0 or 1
    int32_t error_code;    // EA_ERR_*, 0 when none
    int32_t event_id;
    d_string *string_id;   // the user's string id
    d_string *email;
    d_string *info;
    d_string *password;    // plain only while the batch is applied; wiped when cleared
    d_string *new_email;
    d_string *new_password;
    d_string *new_info;
    d_string *rule_string; // computed for EA_ADD_RULE and EA_ADD_ARTICLE
    d_string *rule_text;   // after the "_any:" expansion
    d_string *rule_name;
    int32_t status;
    d_string *categories;  // double-quoted items separated by ','
    d_string *plus_terms;
    d_string *minus_terms;
    d_string *descriptors; // items separated by ';'
    d_string *ptime;       // delivery time
    int32_t format;        // 1 for HTML
    // Whether the line gave STATUS= and FORMAT=: an update keeps the rule's own otherwise.
    int32_t status_given;
    int32_t format_given;
};

// A batch: the parsed list, then the user and the rule list the ordering step fills. The
// tables hold pointers into region; each list's max is its highest index allocated.
struct ealert_transactions {
    uint32_t count;        // reference count
    int32_t owner;
    uint32_t nb_parsed;
    dp_tab *parsed;
    uint32_t parsed_max;
    uint32_t nb_users;
    dp_tab *users;
    uint32_t users_max;
    uint32_t nb_rules;
    dp_tab *rules;
    uint32_t rules_max;
    plmr *region;          // blocks of EA_TRANS_BLOCK bytes
};

constexpr uint32_t EA_TRANS_BLOCK = 1000000;

// Life cycle. Constructors give null only when a memory handler returned.
ealert_trans *init_ealert_trans(plmr *region);
// Every text empty (passwords wiped first), every number 0.
void clear_ealert_trans(ealert_trans *t);
// Wipes the passwords; the memory goes with the region.
void free_ealert_trans(ealert_trans *t);
ealert_transactions *init_ealert_transactions();
// Counts 0; the transactions made stay for reuse, their passwords wiped.
void clear_ealert_transactions(ealert_transactions *b);
// Owner first: nothing unless owner matches; then frees at a count below 2, else lowers it.
void rm_ealert_transactions(ealert_transactions *b, int32_t owner);
ealert_trans *get_parsed_ealert_transactions(const ealert_transactions *b, uint32_t index);  // null past the end

// Parsing. doc_prefix is the directory "DOC=" values are read under (null or empty: the
// current directory); fields is the "_any:" field list (null or empty: no expansion).
// 1 for a valid transaction; else 0 with error 1 and error_code telling why.
int parse_ealert_trans(ealert_trans *t, const char *line, const char *doc_prefix, int articles_allowed,
                       const d_strings *fields);
// Clears the batch, then parses each non-empty line of path into the parsed list. The
// number of valid transactions; 0 after "Unable to open %s" (code 0), or after a refusal
// (code 0) of a file that is not a regular file owned by this user, or that its group or
// others may write.
uint32_t parse_transactions_file_ealert(ealert_transactions *b, const char *path, const char *doc_prefix,
                                        int articles_allowed, const d_strings *fields);
// Appends the lines between a line holding "<des>" and one holding "</des>" of the document;
// whether any text was read (0, descriptors unchanged, for a document that cannot be opened,
// is no regular file or whose block has no closing "</des>" line).
int put_topics_into_trans(d_string *descriptors, const char *document_path);
// out = rule_text with each _any:"T" replaced by (OR,_F1:"T",_F2:"T",...) over the fields.
void expand_any_field_ealert_trans(d_string *out, const char *rule_text, const d_strings *fields);
// Fills rule_string from status, format, ptime, rule_text, descriptors, categories and terms.
void compute_rule_string_eal_trans(ealert_trans *t);
// The number of descriptors a MIN group of n asks for: n below 3, else the whole part of
// n × 0.67.
int32_t descriptor_min_ealert_trans(int32_t n);

// message = a one-line report of an erroneous transaction; passwords show as "***".
void dsprint_error_ealert_trans(d_string *message, const ealert_trans *t);
