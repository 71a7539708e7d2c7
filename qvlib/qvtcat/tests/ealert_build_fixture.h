// An alert set, a batch and a build engine for the tests of applying transactions: lines
// parsed through a transactions file, applied, and the set read back through its lookups.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/alerts/ealert.h"
#include "qvtcat/alerts/ealert_build.h"
#include "qvtcat/alerts/ealert_trans.h"
#include "qvtest/qv_test_support.h"

namespace ealert_test {

struct UserData {
    bool found = false;
    std::string id, email, password, info;
};

struct RuleData {
    bool found = false;
    std::string name, data;
};

inline std::string text(const d_string *s) { return std::string(get_buff_d_string(s), last_c_d_string(s)); }

inline UserData user_of(const ealert *set, uint32_t user)
{
    d_string *v[4] = {init_d_string(16), init_d_string(16), init_d_string(16), init_d_string(16)};
    UserData u;
    u.found = get_user_data_ealert(v[0], v[1], v[2], v[3], user, set, nullptr) == 1;
    if (u.found)
        u = {true, text(v[0]), text(v[1]), text(v[2]), text(v[3])};
    for (d_string *s : v)
        free_d_string(s);
    return u;
}

inline RuleData rule_of(const ealert *set, uint32_t rule)
{
    d_string *name = init_d_string(16), *data = init_d_string(16);
    RuleData r;
    r.found = get_user_rule_data_ealert(name, data, rule, set, nullptr) == 1;
    if (r.found)
        r = {true, text(name), text(data)};
    free_d_string(name);
    free_d_string(data);
    return r;
}

inline std::vector<int32_t> rules_of_user(const ealert *set, uint32_t user)
{
    dl_tab *list = init_dl_tab(8);
    const uint32_t n = get_rules_for_user_ealert(list, user, set);
    std::vector<int32_t> rules(list->values, list->values + n);
    free_dl_tab(list);
    return rules;
}

inline std::vector<int32_t> numbers(const dl_tab *list, uint32_t n) { return {list->values, list->values + n}; }

// A held alert set and the batch and engine that change it, released together.
struct SetBatchEngine {
    ealert *set = init_ealert();
    ealert_transactions *batch = init_ealert_transactions();
    ealert_build_engine *engine = init_ealert_build_engine();

    SetBatchEngine() { set->count++; }
    ~SetBatchEngine()
    {
        rm_ealert_build_engine(engine, 0);
        rm_ealert_transactions(batch, 0);
        rm_ealert(set, 0);
    }
    SetBatchEngine(const SetBatchEngine &) = delete;
    SetBatchEngine &operator=(const SetBatchEngine &) = delete;
};

class AlertBatch : public ::testing::Test, protected SetBatchEngine {
  protected:
    qv_test::ScratchDir dir;
    // The lines as a transactions file parsed into the batch; the valid count.
    uint32_t parse(const std::string &lines)
    {
        const std::string path = dir.write("batch.txt", lines);
        return parse_transactions_file_ealert(batch, path.c_str(), nullptr, 0, nullptr);
    }
    // Parsed and applied, going on despite errors unless told.
    int apply(const std::string &lines, int merge_now = 1, int go_on = 1, d_string *message = nullptr)
    {
        parse(lines);
        return partial_update_with_ealert_transactions(message, set, batch, engine, go_on, merge_now);
    }
    ealert_trans *parsed(uint32_t i) const { return get_parsed_ealert_transactions(batch, i); }
};

// u1 (password "pw1") with rules r1 and r2, u2 (no password) with rule r3, merged.
inline const char *const kTwoUsers =
    "EA_ADD_USER: STRINGID=\"u1\" EMAIL=\"u1@x.org\" PASSWD=\"pw1\" INFO=\"first\" ENDRQ\n"
    "EA_ADD_USER: STRINGID=\"u2\" EMAIL=\"u2@x.org\" INFO=\"second\" ENDRQ\n"
    "EA_ADD_RULE: STRINGID=\"u1\" RULENAME=\"r1\" STATUS=1 PTIME=\"IMMEDIATE\" CAT=\"c1\" ENDRQ\n"
    "EA_ADD_RULE: STRINGID=\"u1\" RULENAME=\"r2\" STATUS=1 PTIME=\"DAY-0800\" PTERMS=\"t\" ENDRQ\n"
    "EA_ADD_RULE: STRINGID=\"u2\" RULENAME=\"r3\" STATUS=0 FORMAT=\"HTML\" CAT=\"c3\" ENDRQ\n";

}  // namespace ealert_test
