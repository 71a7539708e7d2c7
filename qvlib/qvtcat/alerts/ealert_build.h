// Applying batches of e-mail alert transactions to an alert set: numbering and checking
// the transactions, ordering them, registering new users and rules, keeping the batch's
// delta set pending or merging it, and building the alert set's categoriser from its rules
// (the rule file) and ".eal" files from transactions files. The delta set itself and the
// union live in ealert_delta.h; parsing transactions in ealert_trans.h.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct ealert;
struct ealert_transactions;
struct hash_string;

// Marks of the alert set's reserved bytes.
constexpr char EALERT_RULE_LIVE = 1;      // rule_reserved_a of a registered rule; 0 once deleted
constexpr char EALERT_USER_DELETED = 1;   // user_reserved of a deleted user; 0 while registered

// Scratch of one batch: the string ids and rule keys it adds, and its delta set.
struct ealert_build_engine {
    uint32_t count;           // reference count
    int32_t owner;            // owner tag
    hash_string *new_users;   // string id -> user number, for the users the batch adds
    hash_string *new_rules;   // rule key -> rule number, for the rules the batch adds
    ealert *delta;            // the batch's delta set; counted reference
};

// Life cycle. Null only when memory ran out (reported).
ealert_build_engine *init_ealert_build_engine();
// Owner first: nothing unless owner matches; lowers a count of 2 or more, else releases the
// hashes, its reference of the delta set (same owner tag) and the record. Null passes.
void rm_ealert_build_engine(ealert_build_engine *engine, int32_t owner);

// The steps of a batch, in the order partial_update_with_ealert_transactions runs them.
// Gives each parsed transaction its user and rule number or its error code (ealert_trans.h,
// EA_ERR_WRONG_PASSWORD, EA_ERR_NEW_VALUES_REFUSED); a deleted user is no user (3), a deleted
// rule no rule (6). The erroneous count goes to nb_errors (may be null). 1 when there is none.
int update_ids_ealert_transactions(uint32_t *nb_errors, ealert_transactions *batch, const ealert *set,
                                   ealert_build_engine *engine);
// The transactions without error into the batch's user list (add, update, delete a user) and
// rule list (the rest), ordered by user and rule number, list order kept among equal
// numbers. 1, or 0 when memory ran out (the lists are then empty).
int sort_reduce_ealert_transactions(ealert_transactions *batch, const ealert *set, ealert_build_engine *engine);
// Registers the ordered lists in set: new users and rules take the next numbers; a deleted
// rule leaves rule_index and gets rule_reserved_a 0; a deleted user gets user_reserved 1 and
// all its rules are marked deleted. 1, or 0 when memory ran out or a new string id or rule
// key is registered already (it keeps its number).
int applies_transactions_global_variables_ealert(ealert *set, const ealert_transactions *batch);

// The whole application of a batch: numbering; with errors and go_on 0, message (may be
// null) gets the report of the first erroneous transaction and 0 is returned, nothing
// changed. Otherwise the erroneous transactions are left out (each reported as a warning
// through qv_diag, passwords masked), the rest ordered and registered, and the delta set
// made; it extends set's pending set (state 4) or becomes it (state 5). With merge_now the
// pending set is then united into set and dropped (state 5). 1, or 0 when memory ran out.
int partial_update_with_ealert_transactions(d_string *message, ealert *set, ealert_transactions *batch,
                                            ealert_build_engine *engine, int go_on, int merge_now);

// Rule files for the categoriser build: one line "%d:%d:%s\n" per expression, rule number
// twice. A rule text starting with '(' is one expression (rewritten by substitute_des_tdir),
// any other is split at '|' into expressions written as they are; deleted rules and rule
// data strings without their delivery-time quotes give nothing. 1, or 0 when a write failed.
int write_rule_lines_ealert(FILE *out, const ealert *set);
// The same into a new file at path; 0 after "Unable to open %s for writing." (code 0).
int write_rulefile_ealert(const char *path, const ealert *set);
// out = expression with each _des:"! turned into _edir:" and every '_' and ',' inside a
// double-quoted text turned into a space.
void substitute_des_tdir(d_string *out, const char *expression);

// Builds. field_list_path names the "_any:" fields (null: none; "Can't open config file:
// %s\n" through qv_diag when it cannot be read); doc_prefix the directory of "DOC=" values;
// log_directory where the categoriser build writes its parse log (null: the current one).
// Parses the transactions file, applies its valid transactions (going on despite errors,
// merging now) and, when there were any, builds the categoriser from the rule file, written
// in a private temporary directory removed afterwards. 1 when a categoriser was built and
// attached (state 1, the old one released), else 0. A transactions file that is not this
// user's own regular file, or that group or others may write, is refused whole by its reader
// (parse_transactions_file_ealert): its lines act for every user.
int build_from_protocol_ealert(ealert *set, const char *transactions_path, const char *tokenizer_path,
                               const char *case_semantic_path, const char *doc_prefix, int articles_allowed,
                               const char *field_list_path, const char *log_directory = nullptr);
// For each non-empty line L of input_list_path: a new alert set built from L, its rule set's
// fields given the longest-match list (longest_match_path, may be null) and its flag set,
// saved owner-only as L ".eal" (a set without categoriser is saved as it is), and that name
// written as a line of output_list_path. 1; 0 after "Unable to open %s" (code 0) for the
// input list, "Unable to open %s for writing." for the output list, or a file that could not
// be saved or listed (the rest is still done).
int build_eal_files(const char *output_list_path, const char *input_list_path, const char *tokenizer_path,
                    const char *case_semantic_path, const char *doc_prefix, int articles_allowed,
                    const char *field_list_path, const char *longest_match_path, const char *log_directory = nullptr);
