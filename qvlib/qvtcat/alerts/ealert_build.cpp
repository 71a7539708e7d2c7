// Applying batches of e-mail alert transactions and building alert files.
#include "qvtcat/alerts/ealert_build.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/temp_files.h"
#include "qvtcat/alerts/ealert.h"
#include "qvtcat/alerts/ealert_build_support.h"
#include "qvtcat/alerts/ealert_delta.h"
#include "qvtcat/alerts/ealert_password.h"
#include "qvtcat/alerts/ealert_trans.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_build.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "zade/hash_string.h"

namespace {

using namespace ealert_build_support;

constexpr uint32_t NEW_KEYS_HASH_SIZE = 1237;
static const char UNABLE_TO_WRITE[] = "Unable to open %s for writing.";

bool is_user_operation(int32_t op) { return op == EA_OP_ADD_USER || op == EA_OP_UPDATE_USER || op == EA_OP_DELETE_USER; }
bool is_rule_addition(int32_t op) { return op == EA_OP_ADD_RULE || op == EA_OP_ADD_ARTICLE; }
// All three need a rule that already has a number, from the set or from an addition earlier in the
// batch. Of these only a deletion later touches the set's number tables.
bool is_rule_change(int32_t op) { return op == EA_OP_UPDATE_RULE || op == EA_OP_DELETE_RULE || op == EA_OP_ENABLE_RULE; }

// The rule key "%d_" user number, rule name.
std::string rule_key(int32_t user, const d_string *name) { return std::to_string(user) + "_" + text_of(name); }

// One more holder of a set: a new set counts 0 and frees at the first release below 2, so
// every holder, the creator too, raises the count.
void hold_ealert(ealert *set) { set->count++; }

// The error code of one transaction, its numbers set on the way; 0 when it passes.
int32_t number_transaction(ealert_trans *t, const ealert *set, ealert_build_engine *engine, uint32_t *users_added,
                           uint32_t *rules_added)
{
    const char *id = text_of(t->string_id);
    if (*id == '\0')
        return EA_ERR_EMPTY_ID;
    if (t->operation == EA_OP_ADD_USER) {
        // Deleting a user leaves its id in user_index, so a deleted user's id still counts as
        // taken here. new_users catches an id added twice within one batch.
        if (get_info_hash_string(id, set->user_index) != QV_NONE || get_info_hash_string(id, engine->new_users) != QV_NONE)
            return EA_ERR_USER_EXISTS;
        // Only accepted additions take a number, so new numbers follow the set's without gaps:
        // with nb_users 10, the third accepted addition gets 12. The set itself is not changed
        // yet.
        t->user_number = static_cast<int32_t>(set->nb_users + (*users_added)++);
        add_elt_hash_string(engine->new_users, id, static_cast<uint32_t>(t->user_number));
        return 0;
    }
    // The set is searched before the batch's own additions. The registered flag keeps the two
    // apart, because user_reserved and the stored password exist only for users already in the
    // set.
    uint32_t user = get_info_hash_string(id, set->user_index);
    const bool registered = user != QV_NONE;
    if (!registered)
        user = get_info_hash_string(id, engine->new_users);
    if (user == QV_NONE || (registered && get_at_d_string(set->user_reserved, user) == EALERT_USER_DELETED))
        return EA_ERR_NO_USER;
    t->user_number = static_cast<int32_t>(user);
    // A user's own change proves itself with the password the set keeps as a hash.
    if (registered && given(t->password)) {
        // A buffer that cannot be made, or a user whose stored data cannot be found, is refused
        // like a wrong password. The lookup goes through the set's pending set first, so a
        // password changed by an unmerged earlier batch is the one compared.
        text_buffer stored = new_text_buffer();
        if (!stored || get_user_data_ealert(nullptr, nullptr, stored.get(), nullptr, user, set, nullptr) == 0 ||
            check_password_ealert(text_of(t->password), text_of(stored.get())) == 0)
            return EA_ERR_WRONG_PASSWORD;
    }
    // User additions have returned above, so this refuses new values on user deletions and on rule
    // operations.
    if (t->operation != EA_OP_UPDATE_USER && (given(t->new_email) || given(t->new_password) || given(t->new_info)))
        return EA_ERR_NEW_VALUES_REFUSED;
    if (is_rule_addition(t->operation)) {
        if (!given(t->rule_name))
            return EA_ERR_EMPTY_ID;
        // The key carries the user number, so two users may have rules of the same name: user 7's
        // rule "news" is "7_news". The digits end at the first underscore, so user 1 with "2_x"
        // ("1_2_x") cannot collide with user 12 with "x" ("12_x").
        const std::string key = rule_key(t->user_number, t->rule_name);
        if (get_info_hash_string(key.c_str(), set->rule_index) != QV_NONE ||
            get_info_hash_string(key.c_str(), engine->new_rules) != QV_NONE)
            return EA_ERR_RULE_EXISTS;
        // Counted like new users: nb_rules plus the additions accepted so far. The key goes into
        // new_rules so that later transactions of the batch can find the rule or be refused as
        // duplicates.
        t->rule_number = static_cast<int32_t>(set->nb_rules + (*rules_added)++);
        add_elt_hash_string(engine->new_rules, key.c_str(), static_cast<uint32_t>(t->rule_number));
    } else if (is_rule_change(t->operation)) {
        if (!given(t->rule_name))
            return EA_ERR_EMPTY_RULE_NAME;
        const std::string key = rule_key(t->user_number, t->rule_name);
        // Falling back to new_rules lets a batch change a rule it has itself added, provided the
        // addition comes first in the file.
        uint32_t rule = get_info_hash_string(key.c_str(), set->rule_index);
        if (rule == QV_NONE)
            rule = get_info_hash_string(key.c_str(), engine->new_rules);
        if (rule == QV_NONE)
            return EA_ERR_NO_RULE;
        t->rule_number = static_cast<int32_t>(rule);
    }
    return 0;
}

// Pairs of (number, list position) in compar_ealert_build's order: by number, list order
// kept among equal ones.
bool store_ordered(dp_tab *list, uint32_t *count, uint32_t *max, std::vector<ealert_trans *> &items, bool by_user)
{
    // std::sort does not keep equal elements in order, so the list position is the second sort
    // value. Numbers 5, 3, 5 give (3,1), (5,0), (5,2): changes to one user or rule stay in the
    // order they were submitted.
    std::vector<std::pair<int32_t, int32_t>> pairs;
    pairs.reserve(items.size());
    for (size_t i = 0; i < items.size(); i++)
        pairs.emplace_back(by_user ? items[i]->user_number : items[i]->rule_number, static_cast<int32_t>(i));
    std::sort(pairs.begin(), pairs.end(), pair_before);
    *count = 0;
    for (const auto &pair : pairs) {
        // A failed store resets the count, so a reader of the list never sees half of it.
        if (call_set_at_dp_tab(list, *count, items[static_cast<size_t>(pair.second)]) == nullptr) {
            *count = 0;
            return false;
        }
        ++*count;
    }
    *max = std::max(*max, *count);
    return true;
}

// One byte of a per-number table; the table's length covers it, as its writer requires.
bool mark_byte(d_string *bytes, uint32_t position, char value)
{
    // The old length is read before the write, since it decides whether there is a gap to fill.
    const uint64_t length = last_c_d_string(bytes);
    if (memcpy_pos_d_string(bytes, position, &value, 1) == 0)
        return false;
    // Bytes between the old end and position are zeroed so that numbers skipped over read as 0.
    // With length 3 and position 5, bytes 3 and 4 become 0, the terminator goes to 6 and the
    // length becomes 6. Writing exactly at the end clears nothing and adds one byte. The buffer is
    // fetched after the write, in case the write moved it.
    if (length <= position) {
        char *buff = get_buff_d_string(bytes);
        std::memset(buff + length, 0, position - length);
        buff[position + 1] = '\0';
        set_last_char_pos_d_string(bytes, uint64_t{position} + 1);
    }
    return true;
}

// Removes the directory made for a build, whatever it holds.
struct temp_dir_guard {
    d_string *name = init_d_string(256);
    ~temp_dir_guard()
    {
        // An empty name means no directory was made, so there is nothing to remove.
        if (name != nullptr && last_c_d_string(name) != 0)
            qv_remove_tempdir(get_buff_d_string(name));
        free_d_string(name);
    }
};

// The field list: one name a line, empty lines skipped.
d_strings *load_field_list(const char *path)
{
    // Null comes back only when the list itself cannot be made. Without a path, or with a file
    // that cannot be opened, the caller gets an empty list and the build goes on.
    d_strings *fields = init_d_strings(16);
    if (fields == nullptr || path == nullptr || *path == '\0')
        return fields;
    FILE *in = std::fopen(path, "rb");
    if (in == nullptr) {
        qv_diag(QV_DIAG_ERROR, "Can't open config file: %s\n", path);
        return fields;
    }
    line_reader lines(in);
    while (lines.next())
        if (lines.size() != 0)
            d_strings_add_str(fields, lines.text());
    std::fclose(in);
    return fields;
}

// The result points into path and lives as long as it does: "/in/june" gives "june", and a path
// without a slash is returned whole.
const char *base_name(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

}  // namespace

ealert_build_engine *init_ealert_build_engine()
{
    auto *engine = new (std::nothrow) ealert_build_engine{};
    if (engine == nullptr) {
        QV_RAISE(QV_ERR_MEMORY, "Out of memory");
        return nullptr;
    }
    engine->new_users = init_hash_string(NEW_KEYS_HASH_SIZE, 1);
    engine->new_rules = init_hash_string(NEW_KEYS_HASH_SIZE, 1);
    engine->delta = init_ealert();
    // The release function also takes a partly made engine, so one call cleans up whichever of the
    // three succeeded.
    if (engine->new_users == nullptr || engine->new_rules == nullptr || engine->delta == nullptr) {
        rm_ealert_build_engine(engine, 0);
        return nullptr;
    }
    hold_ealert(engine->delta);
    return engine;
}

// A caller with another owner tag changes nothing, and while other holders remain only the count
// drops. The delta is released with the tag it carries itself, because
// partial_update_with_ealert_transactions may have given it the set's tag.
void rm_ealert_build_engine(ealert_build_engine *engine, int32_t owner)
{
    if (engine == nullptr || engine->owner != owner)
        return;
    if (engine->count >= 2) {
        engine->count--;
        return;
    }
    free_hash_string(engine->new_users);
    free_hash_string(engine->new_rules);
    if (engine->delta != nullptr)
        rm_ealert(engine->delta, engine->delta->owner);
    delete engine;
}

// Checks the batch in file order and gives each transaction its numbers without changing the set.
// Order matters: a transaction can refer only to users and rules of the set or of earlier lines.
// Returns 1 only when no transaction failed; the count goes to nb_errors when wanted.
int update_ids_ealert_transactions(uint32_t *nb_errors, ealert_transactions *batch, const ealert *set,
                                   ealert_build_engine *engine)
{
    // The two hashes know the names of one batch only; names left from the last one would be taken
    // for additions of this one.
    clear_hash_string(engine->new_users);
    clear_hash_string(engine->new_rules);
    uint32_t users_added = 0, rules_added = 0, errors = 0;
    for (uint32_t i = 0; i < batch->nb_parsed; i++) {
        ealert_trans *t = get_parsed_ealert_transactions(batch, i);
        if (t == nullptr)
            continue;
        // -1 stands for no number. A refused transaction may still carry a user number found
        // before the refusal, so readers must go by error, not by the numbers.
        t->user_number = -1;
        t->rule_number = -1;
        t->error_code = number_transaction(t, set, engine, &users_added, &rules_added);
        t->error = t->error_code != 0 ? 1 : 0;
        errors += static_cast<uint32_t>(t->error);
    }
    if (nb_errors != nullptr)
        *nb_errors = errors;
    return errors == 0 ? 1 : 0;
}

// Splits the accepted transactions into a user list ordered by user number and a rule list ordered
// by rule number. Refused ones are left out here, so the later steps need not test for errors. If
// either list cannot be stored, both are left empty.
int sort_reduce_ealert_transactions(ealert_transactions *batch, const ealert * /*set*/, ealert_build_engine * /*engine*/)
{
    std::vector<ealert_trans *> users, rules;
    for (uint32_t i = 0; i < batch->nb_parsed; i++) {
        ealert_trans *t = get_parsed_ealert_transactions(batch, i);
        if (t == nullptr || t->error != 0)
            continue;
        if (is_user_operation(t->operation))
            users.push_back(t);
        else if (is_rule_addition(t->operation) || is_rule_change(t->operation))
            rules.push_back(t);
    }
    if (!store_ordered(batch->users, &batch->nb_users, &batch->users_max, users, true) ||
        !store_ordered(batch->rules, &batch->nb_rules, &batch->rules_max, rules, false)) {
        batch->nb_users = batch->nb_rules = 0;
        return 0;
    }
    return 1;
}

// Brings the set's number tables up to date from the two sorted lists; the texts are not handled
// here. Users go first and rules second, and the final sweep needs both done. A return of 0 does
// not undo the entries already applied.
int applies_transactions_global_variables_ealert(ealert *set, const ealert_transactions *batch)
{
    std::set<int32_t> deleted_users;
    for (uint32_t i = 0; i < batch->nb_users; i++) {
        ealert_trans *t = trans_at(batch->users, i);
        if (t->operation == EA_OP_ADD_USER) {
            // A name numbering let through twice (its batch hash full) must not take over
            // the first one's number.
            t->user_number = static_cast<int32_t>(set->nb_users);
            if (get_info_hash_string(text_of(t->string_id), set->user_index) != QV_NONE ||
                add_elt_hash_string(set->user_index, text_of(t->string_id), set->nb_users) == HASH_STRING_ADD_FAILED ||
                !mark_byte(set->user_reserved, set->nb_users, 0))
                return 0;
            // The count is raised last, once the index and the byte table hold the entry. The next
            // added user takes the new count as its number, which matches the numbering pass
            // because the list is in number order.
            set->nb_users++;
        } else if (t->operation == EA_OP_DELETE_USER) {
            // Only the mark changes: the user keeps its number, and its id stays in user_index.
            if (!mark_byte(set->user_reserved, static_cast<uint32_t>(t->user_number), EALERT_USER_DELETED))
                return 0;
            // Collected so that one pass over the rules serves all deletions of the batch.
            deleted_users.insert(t->user_number);
        }
    }
    for (uint32_t i = 0; i < batch->nb_rules; i++) {
        ealert_trans *t = trans_at(batch->rules, i);
        // Built from the number and name, exactly as the numbering pass built it, or the index
        // lookups and removals below would miss.
        const std::string key = rule_key(t->user_number, t->rule_name);
        if (is_rule_addition(t->operation)) {
            t->rule_number = static_cast<int32_t>(set->nb_rules);
            if (get_info_hash_string(key.c_str(), set->rule_index) != QV_NONE ||
                add_elt_hash_string(set->rule_index, key.c_str(), set->nb_rules) == HASH_STRING_ADD_FAILED ||
                !mark_byte(set->rule_reserved_a, set->nb_rules, EALERT_RULE_LIVE) ||
                !mark_byte(set->rule_reserved_b, set->nb_rules, 0) ||
                set_at_dl_tab(set->rule_user, set->nb_rules, t->user_number) == nullptr)
                return 0;
            // Raised only after all four tables have the rule, so that rule numbers below the
            // count have an owner and a live mark.
            set->nb_rules++;
        } else if (t->operation == EA_OP_DELETE_RULE) {
            // The name is free again; the number stays, marked, so that nothing routes it.
            rm_key_hash_string(set->rule_index, key.c_str());
            if (!mark_byte(set->rule_reserved_a, static_cast<uint32_t>(t->rule_number), 0))
                return 0;
        }
    }
    // Retires the rules of deleted users. It runs after the rule loop so that rules the same batch
    // added for such a user are covered too. Their keys stay in rule_index; the zero byte is what
    // keeps them out of the rule file.
    if (!deleted_users.empty())
        for (uint32_t r = 0; r < set->nb_rules; r++)
            if (deleted_users.count(get_at_dl_tab(set->rule_user, r)) != 0 && !mark_byte(set->rule_reserved_a, r, 0))
                return 0;
    return 1;
}

// Applies a parsed batch: number it, deal with errors, sort it, update the set's tables, build the
// delta, then attach or merge it. Without go_on the first error's text goes to message and 0 is
// returned before the set is touched. With go_on refused transactions are logged as warnings and
// the rest are applied.
int partial_update_with_ealert_transactions(d_string *message, ealert *set, ealert_transactions *batch,
                                            ealert_build_engine *engine, int go_on, int merge_now)
{
    uint32_t nb_errors = 0;
    update_ids_ealert_transactions(&nb_errors, batch, set, engine);
    if (nb_errors != 0) {
        text_buffer report = new_text_buffer(256);
        if (!report && !go_on)
            return 0;
        for (uint32_t i = 0; i < batch->nb_parsed && report; i++) {
            const ealert_trans *t = get_parsed_ealert_transactions(batch, i);
            if (t == nullptr || t->error == 0)
                continue;
            dsprint_error_ealert_trans(report.get(), t);
            if (!go_on) {
                if (message != nullptr)
                    strcpy_d_string(message, text_of(report.get()));
                return 0;
            }
            qv_diag(QV_DIAG_WARNING, "%s\n", text_of(report.get()));
        }
    }
    // The delta set of an earlier batch may now be the pending set: this batch gets its own.
    if (engine->delta == set->pending || engine->delta->count >= 2) {
        // Writing into a delta that someone else also holds would change their data. Releasing the
        // old one gives up only the engine's reference; the set's pending reference keeps it
        // alive.
        ealert *fresh = init_ealert();
        if (fresh == nullptr)
            return 0;
        hold_ealert(fresh);
        rm_ealert(engine->delta, engine->delta->owner);
        engine->delta = fresh;
    }
    // The order is fixed: applying reads the sorted lists and settles the final user and rule
    // numbers, and the delta is built from the batch with those numbers.
    if (sort_reduce_ealert_transactions(batch, set, engine) == 0 ||
        applies_transactions_global_variables_ealert(set, batch) == 0 ||
        make_aux_ealert_transactions(engine->delta, batch, set) == 0)
        return 0;
    // A set has at most one pending set. If there is one, the new delta is folded into it and its
    // local hashes are refreshed to cover the added records; otherwise the delta itself becomes
    // the pending set.
    if (set->pending != nullptr) {
        if (partial_union_ealert(set->pending, engine->delta) == 0 || update_localhash_ealert(set->pending) == 0)
            return 0;
        set->pending->state = 3;
        set->state = 4;
    } else {
        // The set releases its pending set with its own tag, and the engine with the same.
        set->pending = engine->delta;
        set->pending->owner = set->owner;
        // The engine and the set now each hold the delta, so its count goes from 1 to 2. Without
        // this the first of the two to let go would free it under the other.
        hold_ealert(set->pending);
        set->state = 5;
    }
    if (merge_now) {
        if (partial_union_ealert(set, set->pending) == 0)
            return 0;
        // Drops only the set's reference: a delta attached just above goes back from 2 to 1 and
        // the engine frees it later. With pending null, lookups read the merged tables directly.
        rm_ealert(set->pending, set->owner);
        set->pending = nullptr;
        set->state = 5;
    }
    return 1;
}

// Writes the live rules as "number:number:text" lines for the categoriser, so that its categories
// are named by rule numbers. Retired rules, rules without data and rules whose data has no text
// after the delivery time are skipped; their numbers are not reused.
int write_rule_lines_ealert(FILE *out, const ealert *set)
{
    text_buffer data = new_text_buffer(256), expression = new_text_buffer(256);
    if (!data || !expression)
        return 0;
    bool written = true;
    for (uint32_t rule = 0; rule < set->nb_rules && written; rule++) {
        if (get_at_d_string(set->rule_reserved_a, rule) == 0 ||
            get_user_rule_data_ealert(nullptr, data.get(), rule, set, nullptr) == 0)
            continue;
        const char *rule_text = rule_text_after_time_ealert(text_of(data.get()));
        if (rule_text == nullptr)
            continue;
        // Text starting with a parenthesis is one expression and stays on one line, even if it
        // contains '|'.
        if (*rule_text == '(') {
            substitute_des_tdir(expression.get(), rule_text);
            written = std::fprintf(out, "%u:%u:%s\n", rule, rule, text_of(expression.get())) > 0;
            continue;
        }
        // Other text is split at '|' into one line per alternative, all under the same rule: rule
        // 4 with "cat|dog" gives "4:4:cat" and "4:4:dog". Empty pieces are written too, so "cat|"
        // also gives "4:4:".
        for (const char *piece = rule_text;; piece++) {
            const char *bar = std::strchr(piece, '|');
            const int length = static_cast<int>(bar != nullptr ? bar - piece : std::strlen(piece));
            if (std::fprintf(out, "%u:%u:%.*s\n", rule, rule, length, piece) <= 0) {
                written = false;
                break;
            }
            if (bar == nullptr)
                break;
            // The loop's own increment then steps past the bar to the next piece.
            piece = bar;
        }
    }
    // Flushing brings out write errors that buffering would otherwise hide until the file is
    // closed.
    return written && std::fflush(out) == 0 ? 1 : 0;
}

int write_rulefile_ealert(const char *path, const ealert *set)
{
    FILE *out = std::fopen(path, "wb");
    if (out == nullptr) {
        QV_RAISE(QV_ERR_ERROR, UNABLE_TO_WRITE, path);
        return 0;
    }
    const int written = write_rule_lines_ealert(out, set);
    // Closed on its own line so that the file is closed even after a failed write; a failed close
    // also counts as failure.
    const bool closed = std::fclose(out) == 0;
    return written && closed ? 1 : 0;
}

// Copies an expression, turning the opening _des:"! into _edir:" and, inside quotes, underscores
// and commas into spaces: (_des:"!red_car,blue") becomes (_edir:"red car blue"). The marker is
// recognised only outside quotes. The output is cleared first, so one buffer can serve many rules,
// but expression must not point into it.
void substitute_des_tdir(d_string *out, const char *expression)
{
    static const char DES_MARKED[] = "_des:\"!";
    clear_d_string(out);
    bool quoted = false;
    for (const char *p = expression; *p != '\0'; p++) {
        if (!quoted && std::strncmp(p, DES_MARKED, sizeof DES_MARKED - 1) == 0) {
            fast_strcat_d_string(out, "_edir:\"");
            // The marker has 7 characters and sizeof counts its terminator, making 8. Adding 6
            // here and 1 in the loop passes it exactly. Its opening quote is skipped too, so
            // quoted is set by hand.
            p += sizeof DES_MARKED - 2;
            quoted = true;
            continue;
        }
        char c = *p;
        if (c == '"')
            quoted = !quoted;
        else if (quoted && (c == '_' || c == ','))
            c = ' ';
        d_string_add_char(out, c);
    }
}

// Applies one transactions file to the set and builds the categoriser from the resulting rules.
// Refused transactions do not stop it. Returns 1 only when a new categoriser is in place; if that
// last step fails, the set keeps the applied transactions and the categoriser it had.
int build_from_protocol_ealert(ealert *set, const char *transactions_path, const char *tokenizer_path,
                               const char *case_semantic_path, const char *doc_prefix, int articles_allowed,
                               const char *field_list_path, const char *log_directory)
{
    if (QV_FAILED(set != nullptr) || QV_FAILED(transactions_path != nullptr))
        return 0;
    d_strings *fields = load_field_list(field_list_path);
    ealert_transactions *batch = init_ealert_transactions();
    ealert_build_engine *engine = init_ealert_build_engine();
    int built = 0;
    if (fields != nullptr && batch != nullptr && engine != nullptr &&
        parse_transactions_file_ealert(batch, transactions_path, doc_prefix, articles_allowed, fields) != 0 &&
        partial_update_with_ealert_transactions(nullptr, set, batch, engine, 1, 1) != 0) {
        // The rule file lives in a directory of our own: nobody else reads or replaces it.
        temp_dir_guard work;
        const std::string rule_name = std::string(base_name(transactions_path)) + ".tmpeal1";
        const bool have_dir = work.name != nullptr && *qv_tempdir(work.name) != '\0';
        const std::string rule_file = have_dir ? std::string(get_buff_d_string(work.name)) + "/" + rule_name : "";
        if (!have_dir)
            QV_RAISE(QV_ERR_ERROR, UNABLE_TO_WRITE, rule_name.c_str());
        else if (write_rulefile_ealert(rule_file.c_str(), set) != 0) {
            // The options borrow their paths: rule_file must outlive the build call, and the
            // directory is removed only when the enclosing block ends, after the categoriser has
            // been built.
            mcatobj_build_options options;
            options.config_path = rule_file.c_str();
            options.tokenizer_path = tokenizer_path;
            options.case_semantic_path = case_semantic_path;
            options.anchor_individual_field_instances = 0;
            options.match_mode = 2;
            options.alternate_spellings = 0;
            options.log_directory = log_directory;
            if (mcatobj *categoriser = build_from_config_mcatobj(options); categoriser != nullptr) {
                // The set takes its own reference before the old categoriser is released. The new
                // one then gets the set's owner tag, since the set later releases it with that
                // tag.
                inc_refcount_mcatobj(&categoriser->count);
                rm_mcatobj(set->categoriser, set->owner);
                set->categoriser = categoriser;
                categoriser->owner = set->owner;
                set->state = 1;
                built = 1;
            }
        }
    }
    rm_ealert_build_engine(engine, 0);
    rm_ealert_transactions(batch, 0);
    rm_d_strings(fields, 0);
    return built;
}

// Reads one transactions path per line, writes each result beside it with ".eal" appended, and
// lists the files made in the output list. A failure on one file is remembered in the result while
// the remaining lines are still handled; only a set that cannot be created ends the loop.
int build_eal_files(const char *output_list_path, const char *input_list_path, const char *tokenizer_path,
                    const char *case_semantic_path, const char *doc_prefix, int articles_allowed,
                    const char *field_list_path, const char *longest_match_path, const char *log_directory)
{
    if (QV_FAILED(output_list_path != nullptr) || QV_FAILED(input_list_path != nullptr))
        return 0;
    FILE *in = std::fopen(input_list_path, "rb");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s", input_list_path);
        return 0;
    }
    FILE *out = std::fopen(output_list_path, "wb");
    if (out == nullptr) {
        std::fclose(in);
        QV_RAISE(QV_ERR_ERROR, UNABLE_TO_WRITE, output_list_path);
        return 0;
    }
    bool all_done = true;
    line_reader lines(in);
    while (lines.next()) {
        if (lines.size() == 0)
            continue;
        const std::string eal_path = std::string(lines.text()) + ".eal";
        // A fresh set for each line keeps the files independent: user and rule numbers start from
        // 0 in each.
        ealert *set = init_ealert();
        if (set == nullptr) {
            all_done = false;
            break;
        }
        hold_ealert(set);
        // The result is not tested: the set is saved even when no categoriser was built, which is
        // why the pointers are checked below.
        build_from_protocol_ealert(set, lines.text(), tokenizer_path, case_semantic_path, doc_prefix, articles_allowed,
                                   field_list_path, log_directory);
        if (set->categoriser != nullptr && set->categoriser->rules != nullptr &&
            set->categoriser->rules->field_manager != nullptr) {
            if (longest_match_path != nullptr)
                set_longest_match_config_file_mcatobj(set->categoriser, longest_match_path, 1);
            set->categoriser->rules->field_manager->has_longest_match = 1;
        }
        // The path is listed only after the save succeeded, so the output list names no file that
        // could not be written.
        if (save_ealert(eal_path.c_str(), set) == 0 || std::fprintf(out, "%s\n", eal_path.c_str()) < 0)
            all_done = false;
        // This was the only reference, so the tables and the categoriser's reference go with it
        // before the next line is read.
        rm_ealert(set, set->owner);
    }
    std::fclose(in);
    // Closing writes out what is still buffered, so a full disk may show up only here.
    if (std::fclose(out) != 0)
        all_done = false;
    return all_done ? 1 : 0;
}
