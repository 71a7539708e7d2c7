// Delta sets of e-mail alerts and their union with a pending or a full alert set.
#include "qvtcat/alerts/ealert_delta.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/alerts/ealert.h"
#include "qvtcat/alerts/ealert_build_support.h"
#include "qvtcat/alerts/ealert_password.h"
#include "qvtcat/alerts/ealert_trans.h"
#include "zade/hash_long.h"

namespace {

using namespace ealert_build_support;

struct free_dl_tab_deleter {
    void operator()(dl_tab *t) const { free_dl_tab(t); }
};
using number_list = std::unique_ptr<dl_tab, free_dl_tab_deleter>;

// A user's record in memory, detached from the set's tables. rules is filled by rule_list_at for a
// union; make_aux_ealert_transactions leaves it empty, since a delta set's lists are built
// afterwards from the rule owners.
struct user_record {
    std::string id, email, password, info;
    std::vector<int32_t> rules;
};

// data is the whole rule data string: pairs of digits (status, then format), the delivery time in
// double quotes, then the rule text.
struct rule_record {
    std::string name, data;
};

std::string text_at(const ealert_texts &texts, uint32_t record)
{
    const char *text = get_text_ealert(&texts, record);
    return text != nullptr ? text : "";
}

// A rule the set has not marked deleted: registration gives each rule the byte 1.
bool rule_live(const ealert *set, int32_t rule)
{
    return rule >= 0 && static_cast<uint32_t>(rule) < set->nb_rules && get_at_d_string(set->rule_reserved_a, rule) != 0;
}

// A record is a position in the text tables. In a full set it is also the user or rule number; in
// a delta set the number stands in delta_users or delta_rules at that position. With delta_users
// holding 4 and 9, record 1 is user 9.
uint32_t nb_user_entries(const ealert *s) { return s->is_delta ? s->nb_delta_users : s->nb_user_records; }
uint32_t nb_rule_entries(const ealert *s) { return s->is_delta ? s->nb_delta_rules : s->nb_rule_records; }
int32_t user_number_at(const ealert *s, uint32_t record)
{
    return s->is_delta ? get_at_dl_tab(s->delta_users, record) : static_cast<int32_t>(record);
}
int32_t rule_number_at(const ealert *s, uint32_t record)
{
    return s->is_delta ? get_at_dl_tab(s->delta_rules, record) : static_cast<int32_t>(record);
}

// The record's own list in user_rules, read cell by cell to its end mark and never past
// the stored cells.
std::vector<int32_t> rule_list_at(const ealert *s, uint32_t record)
{
    std::vector<int32_t> rules;
    const int32_t start = get_at_dl_tab(s->user_rule_start, record);
    // A negative start means that the record has no list; the cast to unsigned below relies on
    // this test.
    if (start < 0)
        return rules;
    for (uint32_t cell = static_cast<uint32_t>(start); cell < s->nb_user_rule_cells; cell++) {
        const int32_t rule = get_at_dl_tab(s->user_rules, cell);
        if (rule == EALERT_END_OF_RULES)
            break;
        rules.push_back(rule);
    }
    return rules;
}

// Copies the texts and lists out of the set, so the result stays usable after store_records has
// cleared the tables they came from. The map puts them in number order, and a number found twice
// keeps its later record.
std::map<int32_t, user_record> users_of(const ealert *s)
{
    std::map<int32_t, user_record> users;
    const uint32_t n = nb_user_entries(s);
    for (uint32_t i = 0; i < n; i++)
        users[user_number_at(s, i)] = {text_at(s->user_ids, i), text_at(s->user_emails, i),
                                       text_at(s->user_passwords, i), text_at(s->user_infos, i), rule_list_at(s, i)};
    return users;
}

std::map<int32_t, rule_record> rules_of(const ealert *s)
{
    std::map<int32_t, rule_record> rules;
    const uint32_t n = nb_rule_entries(s);
    for (uint32_t i = 0; i < n; i++)
        rules[rule_number_at(s, i)] = {text_at(s->rule_names, i), text_at(s->rule_data, i)};
    return rules;
}

// Replaces the set's user and rule tables by the records given, in number order; with
// lists, each user's rules become its list in user_rules. The delta lists follow in a delta
// set. false when memory ran out.
bool store_records(ealert *s, const std::map<int32_t, user_record> &users, const std::map<int32_t, rule_record> &rules,
                   bool with_lists)
{
    // Clearing comes first, so the records passed in must not point into this set's own tables;
    // the callers pass maps of copied strings.
    ealert_texts *user_tables[4] = {&s->user_ids, &s->user_emails, &s->user_passwords, &s->user_infos};
    for (ealert_texts *t : user_tables)
        clear_texts_ealert(t);
    clear_texts_ealert(&s->rule_names);
    clear_texts_ealert(&s->rule_data);
    if (s->is_delta) {
        clear_dl_tab(s->delta_users);
        clear_dl_tab(s->delta_rules);
    }
    // Without lists the old cells stay as they are, and the caller has to rebuild them, because
    // record positions may have changed.
    if (with_lists) {
        clear_dl_tab(s->user_rule_start);
        clear_dl_tab(s->user_rules);
        s->nb_user_rule_cells = 0;
    }
    uint32_t record = 0;
    for (const auto &[number, u] : users) {
        // The four texts of a user are added together, an empty one included, so that one record
        // index serves all four tables.
        const std::string *values[4] = {&u.id, &u.email, &u.password, &u.info};
        for (int k = 0; k < 4; k++)
            if (add_text_ealert(user_tables[k], values[k]->c_str()) < 0)
                return false;
        if (s->is_delta && set_at_dl_tab(s->delta_users, record, number) == nullptr)
            return false;
        if (with_lists) {
            // The list starts at the next free cell. It is closed by an end mark even when the
            // user has no rules, so rule_list_at finds an empty list and does not run on into the
            // next user's.
            if (set_at_dl_tab(s->user_rule_start, record, static_cast<int32_t>(s->nb_user_rule_cells)) == nullptr)
                return false;
            for (int32_t rule : u.rules)
                if (set_at_dl_tab(s->user_rules, s->nb_user_rule_cells++, rule) == nullptr)
                    return false;
            if (set_at_dl_tab(s->user_rules, s->nb_user_rule_cells++, EALERT_END_OF_RULES) == nullptr)
                return false;
        }
        record++;
    }
    s->nb_user_records = record;
    record = 0;
    for (const auto &[number, r] : rules) {
        if (add_text_ealert(&s->rule_names, r.name.c_str()) < 0 || add_text_ealert(&s->rule_data, r.data.c_str()) < 0)
            return false;
        if (s->is_delta && set_at_dl_tab(s->delta_rules, record, number) == nullptr)
            return false;
        record++;
    }
    s->nb_rule_records = record;
    // In a delta set the two pairs of counts have to agree: nb_user_entries and nb_rule_entries
    // read the delta counts here, but the record counts in a full set.
    if (s->is_delta) {
        s->nb_delta_users = s->nb_user_records;
        s->nb_delta_rules = s->nb_rule_records;
    }
    return true;
}

// The user's current values, looked up through the set's pending set.
bool current_user(const ealert *set, int32_t user, user_record *out)
{
    text_buffer id = new_text_buffer(), email = new_text_buffer(), password = new_text_buffer(),
                info = new_text_buffer();
    // The sign is tested before the cast, because -1 would become a huge unsigned number. A failed
    // lookup and a lack of memory both give false, and out is then unchanged.
    if (!id || !email || !password || !info || user < 0 ||
        get_user_data_ealert(id.get(), email.get(), password.get(), info.get(), static_cast<uint32_t>(user), set,
                             nullptr) == 0)
        return false;
    *out = {text_of(id.get()), text_of(email.get()), text_of(password.get()), text_of(info.get()), {}};
    return true;
}

bool current_rule(const ealert *set, int32_t rule, rule_record *out)
{
    text_buffer name = new_text_buffer(), data = new_text_buffer();
    if (!name || !data || rule < 0 ||
        get_user_rule_data_ealert(name.get(), data.get(), static_cast<uint32_t>(rule), set, nullptr) == 0)
        return false;
    *out = {text_of(name.get()), text_of(data.get())};
    return true;
}

// A password given in the clear enters the record as its salted hash.
bool hashed(const char *password, std::string *out)
{
    // out is written only on success, so a failure leaves the record's former password in place.
    text_buffer hash = new_text_buffer();
    if (!hash || hash_password_ealert(hash.get(), password) == 0)
        return false;
    *out = text_of(hash.get());
    return true;
}

// added: the user's record began with its addition in this batch.
bool apply_user_transaction(const ealert_trans *t, user_record *u, bool added)
{
    // Returns before the NEW_ fields are looked at, so a deletion changes nothing but the
    // password; id, email and info stay in the record.
    if (t->operation == EA_OP_DELETE_USER) {
        u->password.clear();   // nobody signs in as a deleted user
        return true;
    }
    if (t->operation == EA_OP_UPDATE_USER) {
        if (given(t->email))
            u->email = text_of(t->email);
        if (given(t->info))
            u->info = text_of(t->info);
        // An existing user's PASSWD only proves the change (numbering checked it); were it
        // set here, it would undo a NEW_PASSWD given earlier in the batch.
        if (added && given(t->password) && !hashed(text_of(t->password), &u->password))
            return false;
    }
    // Runs for additions as well as updates, and after the plain fields: when a transaction gives
    // both an email and a new email, the new one is kept.
    if (given(t->new_email))
        u->email = text_of(t->new_email);
    if (given(t->new_info))
        u->info = text_of(t->new_info);
    if (given(t->new_password) && !hashed(text_of(t->new_password), &u->password))
        return false;
    return true;
}

// One of these fields is enough to count as a new body. The rule text is then taken whole from the
// transaction's computed string, not merged term by term with the old one.
bool gives_rule_content(const ealert_trans *t)
{
    return given(t->rule_text) || given(t->categories) || given(t->plus_terms) || given(t->minus_terms) ||
           given(t->descriptors);
}

// A rule data string cut into its digit pairs, its delivery time and its rule text; false
// when it has no quoted delivery time after its digits.
bool split_rule_data(const std::string &data, std::string *digits, std::string *ptime, std::string *rule_text)
{
    const char *time_quote = nullptr;
    const char *text = rule_text_after_time_ealert(data.c_str(), &time_quote);
    if (text == nullptr)
        return false;
    // time_quote points at the opening quote and text just after the closing one, so the time is
    // copied without its quotes. For 10"8"abc the parts are 10, 8 and abc.
    digits->assign(data.c_str(), time_quote);
    ptime->assign(time_quote + 1, text - 1);
    rule_text->assign(text);
    return true;
}

// An update changes only what it gives: a new body, STATUS, FORMAT or PTIME; the rest of
// the rule stays, so that changing a rule's terms does not also switch it off.
void update_rule_data(ealert_trans *t, std::string *data)
{
    const bool body = gives_rule_content(t);
    if (!body && t->status_given == 0 && t->format_given == 0 && !given(t->ptime))
        return;
    std::string digits, ptime, rule_text;
    if (body)
        compute_rule_string_eal_trans(t);
    // Stored data without a quoted time cannot be changed piece by piece: a new body replaces it
    // whole, and without one it stays as it is.
    if (!split_rule_data(*data, &digits, &ptime, &rule_text)) {
        if (body)
            *data = text_of(t->rule_string);
        return;
    }
    if (body) {
        // Only the rule text is taken from the computed string. Its digits and time are dropped,
        // so the stored ones hold unless the transaction gives STATUS, FORMAT or PTIME below.
        std::string computed_digits, computed_ptime;
        split_rule_data(text_of(t->rule_string), &computed_digits, &computed_ptime, &rule_text);
    }
    // Each pair is status then format, and a given value goes to all the pairs. With status 0
    // given and no format, 1011 becomes 0001: both status digits change, both format digits stay.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        if (t->status_given != 0)
            digits[i] = t->status == 1 ? '1' : '0';
        if (t->format_given != 0)
            digits[i + 1] = t->format == 1 ? '1' : '0';
    }
    if (given(t->ptime))
        ptime = text_of(t->ptime);
    *data = digits + '"' + ptime + '"' + rule_text;
}

void apply_rule_transaction(ealert_trans *t, rule_record *r)
{
    switch (t->operation) {
    case EA_OP_UPDATE_RULE:
        if (given(t->rule_name))
            r->name = text_of(t->rule_name);
        update_rule_data(t, &r->data);
        break;
    case EA_OP_DELETE_RULE:
        // The rule keeps its name and text; only its status digits go to 0.
        set_status_rule_data_ealert(r->data.data(), '0');
        break;
    case EA_OP_ENABLE_RULE:
        set_status_rule_data_ealert(r->data.data(), '1');
        break;
    // Additions need nothing here: make_aux_ealert_transactions has already filled the record from
    // the transaction's name and rule string.
    default:
        break;
    }
}

}  // namespace

// Sets the first digit of each leading pair and stops at the first place that is not two digits,
// which is normally the quote before the delivery time. With digit 0, 1011"8" becomes 0001"8". An
// empty string is left alone, as the end byte fails the first test before the second byte is read.
void set_status_rule_data_ealert(char *data, char digit)
{
    for (char *p = data; p[0] >= '0' && p[0] <= '9' && p[1] >= '0' && p[1] <= '9'; p += 2)
        p[0] = digit;
}

// Builds the delta set in three stages: user and rule records gathered in maps, the records stored
// in number order, then the number maps and rule lists made from them. The batch must already be
// numbered and registered in set, because rule owners and deletion marks are read from there. 0
// means that a lookup, a hash or a store failed; delta may then be partly filled and its state is
// not set to 3.
int make_aux_ealert_transactions(ealert *delta, const ealert_transactions *batch, const ealert *set)
{
    std::map<int32_t, user_record> users;
    std::set<int32_t> deleted_users, added_users;
    for (uint32_t i = 0; i < batch->nb_users; i++) {
        const ealert_trans *t = trans_at(batch->users, i);
        // The first transaction for a user creates the record, from the addition itself or from
        // the set's current values. Later ones change that same record, so the effects of a batch
        // add up in list order.
        auto found = users.find(t->user_number);
        if (found == users.end()) {
            user_record u;
            if (t->operation == EA_OP_ADD_USER) {
                u = {text_of(t->string_id), text_of(t->email), "", text_of(t->info), {}};
                // The record starts with an empty password and gets the hash here; the clear text
                // is not stored in it.
                if (given(t->password) && !hashed(text_of(t->password), &u.password))
                    return 0;
                added_users.insert(t->user_number);
            } else if (!current_user(set, t->user_number, &u)) {
                return 0;
            }
            found = users.emplace(t->user_number, std::move(u)).first;
        }
        if (!apply_user_transaction(t, &found->second, added_users.count(t->user_number) != 0))
            return 0;
        if (t->operation == EA_OP_DELETE_USER)
            deleted_users.insert(t->user_number);
    }

    std::map<int32_t, rule_record> rules;
    for (uint32_t i = 0; i < batch->nb_rules; i++) {
        ealert_trans *t = trans_at(batch->rules, i);
        auto found = rules.find(t->rule_number);
        if (found == rules.end()) {
            rule_record r;
            // An added rule starts from the transaction's own rule string, which must have been
            // computed by now; only an update computes it on the way, in update_rule_data.
            if (t->operation == EA_OP_ADD_RULE || t->operation == EA_OP_ADD_ARTICLE)
                r = {text_of(t->rule_name), text_of(t->rule_string)};
            else if (!current_rule(set, t->rule_number, &r))
                return 0;
            found = rules.emplace(t->rule_number, std::move(r)).first;
        }
        apply_rule_transaction(t, &found->second);
    }
    // A deleted user's rules go with it, inactive so that no stale categoriser sends them.
    if (!deleted_users.empty())
        for (uint32_t r = 0; r < set->nb_rules; r++) {
            const int32_t owner = get_at_dl_tab(set->rule_user, r);
            rule_record current;
            // Rules the batch has already touched are skipped, so their changed records are not
            // replaced by the set's current values.
            if (deleted_users.count(owner) != 0 && rules.count(static_cast<int32_t>(r)) == 0 &&
                current_rule(set, static_cast<int32_t>(r), &current))
                rules.emplace(static_cast<int32_t>(r), std::move(current));
        }
    for (auto &[number, r] : rules) {
        // Checked after all transactions are applied, so deletion wins: a rule enabled in the
        // batch whose user is also deleted there ends with status 0.
        if (!rule_live(set, number))
            set_status_rule_data_ealert(r.data.data(), '0');
        // The owner of each changed rule needs a user record too, even when the batch does not
        // touch that user; otherwise build_user_to_rules_ealert finds no record to hang the rule
        // on.
        const int32_t owner = get_at_dl_tab(set->rule_user, static_cast<uint32_t>(number));
        user_record u;
        if (users.count(owner) == 0 && current_user(set, owner, &u))
            users.emplace(owner, std::move(u));
    }

    // Must be set before store_records, which fills delta_users, delta_rules and their counts only
    // for a delta set.
    delta->is_delta = 1;
    if (!store_records(delta, users, rules, false))
        return 0;
    // The order matters: the rule lists are built through delta_user_map, which
    // update_localhash_ealert has just filled.
    if (update_localhash_ealert(delta) == 0 || build_user_to_rules_ealert(delta, set) == 0)
        return 0;
    delta->state = 3;
    return 1;
}

// Maps each user and rule number to its record position in the delta set. Positions shift when
// store_records rewrites the set with more records, so the maps are cleared and filled anew, and
// must be again after a union into a delta set before numbers are looked up through them.
int update_localhash_ealert(ealert *delta)
{
    clear_hash_long(delta->delta_user_map);
    for (uint32_t i = 0; i < delta->nb_delta_users; i++)
        if (add_elt_hash_long(delta->delta_user_map, get_at_dl_tab(delta->delta_users, i), i) == 0)
            return 0;
    clear_hash_long(delta->delta_rule_map);
    for (uint32_t i = 0; i < delta->nb_delta_rules; i++)
        if (add_elt_hash_long(delta->delta_rule_map, get_at_dl_tab(delta->delta_rules, i), i) == 0)
            return 0;
    return 1;
}

int build_user_to_rules_ealert(ealert *delta, const ealert *set)
{
    // Pairs (user record, rule), keyed by the record so that the lookups through
    // delta_user_map find each list.
    std::vector<std::pair<int32_t, int32_t>> pairs;
    number_list scratch(init_dl_tab(16));
    if (!scratch)
        return 0;
    // First source: the rules the set already lists for the user. Those marked deleted are
    // dropped, which is how a deleted rule leaves its user's list.
    for (uint32_t i = 0; i < delta->nb_delta_users; i++) {
        const int32_t user = get_at_dl_tab(delta->delta_users, i);
        const uint32_t n = user < 0 ? 0 : get_rules_for_user_ealert(scratch.get(), static_cast<uint32_t>(user), set);
        for (uint32_t k = 0; k < n; k++) {
            const int32_t rule = get_at_dl_tab(scratch.get(), k);
            if (rule_live(set, rule))
                pairs.emplace_back(static_cast<int32_t>(i), rule);
        }
    }
    // Second source: the delta set's own rules, placed by their owner. This brings in newly added
    // rules that the set's lists do not hold yet.
    for (uint32_t i = 0; i < delta->nb_delta_rules; i++) {
        const int32_t rule = get_at_dl_tab(delta->delta_rules, i);
        if (!rule_live(set, rule))
            continue;
        const uint32_t record = get_info_hash_long(get_at_dl_tab(set->rule_user, static_cast<uint32_t>(rule)),
                                                   delta->delta_user_map);
        // A rule whose owner has no record in the delta set goes into no list.
        if (record != QV_NONE)
            pairs.emplace_back(static_cast<int32_t>(record), rule);
    }
    // A changed rule that its user already had comes from both sources. Sorting puts the equal
    // pairs side by side for unique to drop one, and groups the pairs by record as the single pass
    // below needs.
    std::sort(pairs.begin(), pairs.end(), pair_before);
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());

    clear_dl_tab(delta->user_rule_start);
    clear_dl_tab(delta->user_rules);
    uint32_t cells = 0;
    size_t next = 0;
    // One pass writes all the lists. For three users and the pairs (0,4), (0,7), (2,5), the starts
    // are 0, 3 and 4 and the cells are 4, 7, end, end, 5, end, six in all; user record 1 has just
    // its end mark.
    for (uint32_t i = 0; i < delta->nb_delta_users; i++) {
        if (set_at_dl_tab(delta->user_rule_start, i, static_cast<int32_t>(cells)) == nullptr)
            return 0;
        for (; next < pairs.size() && pairs[next].first == static_cast<int32_t>(i); next++)
            if (set_at_dl_tab(delta->user_rules, cells++, pairs[next].second) == nullptr)
                return 0;
        if (set_at_dl_tab(delta->user_rules, cells++, EALERT_END_OF_RULES) == nullptr)
            return 0;
    }
    delta->nb_user_rule_cells = cells;
    return 1;
}

// Works on copies of both sets: a number present in both takes the delta's whole record, rule list
// included, and the others keep their own. set may be a full set or a pending delta set; delta
// itself is not changed.
int partial_union_ealert(ealert *set, const ealert *delta)
{
    std::map<int32_t, user_record> users = users_of(set);
    for (auto &[number, u] : users_of(delta))
        users[number] = std::move(u);
    std::map<int32_t, rule_record> rules = rules_of(set);
    for (auto &[number, r] : rules_of(delta))
        rules[number] = std::move(r);
    if (!set->is_delta) {
        // Record i is number i in a full set: every registered number gets its record, and
        // a number the set never registered has none.
        const int32_t nb_users = static_cast<int32_t>(std::max(set->nb_users, set->nb_user_records));
        // The larger of the two counts is used, since registration can have raised nb_rules before
        // any record was stored for the new numbers.
        const int32_t nb_rules = static_cast<int32_t>(std::max(set->nb_rules, set->nb_rule_records));
        std::erase_if(users, [&](const auto &entry) { return entry.first < 0 || entry.first >= nb_users; });
        std::erase_if(rules, [&](const auto &entry) { return entry.first < 0 || entry.first >= nb_rules; });
        // Fills the gaps with empty records, leaving existing ones alone. With nb_users 5 and
        // records for 0, 1, 2 and 4, user 3 gets an empty one; without it user 4 would be stored
        // as record 3 and read back as user 3.
        for (int32_t n = 0; n < nb_users; n++)
            users.try_emplace(n);
        for (int32_t n = 0; n < nb_rules; n++)
            rules.try_emplace(n);
    }
    // The lists are rewritten along with the records, because the start cells are held by record
    // position and a union can shift both.
    if (!store_records(set, users, rules, true))
        return 0;
    if (!set->is_delta) {
        set->nb_users = set->nb_user_records;
        set->nb_rules = set->nb_rule_records;
    }
    return 1;
}
