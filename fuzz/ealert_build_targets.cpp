// Transaction batches from the fuzzer's bytes applied to one alert set: the text is cut at
// lines "--" into batches, each applied going on despite errors and kept pending, the last
// one merged. Afterwards every registered user and rule must be readable, no password may
// be kept in the clear, and the rule file and the stored record must be writable and read
// back. Seeds are batches of transaction lines that add, change and delete.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/alerts/ealert.h"
#include "qvtcat/alerts/ealert_build.h"
#include "qvtcat/alerts/ealert_password.h"
#include "qvtcat/alerts/ealert_trans.h"

namespace {

// Cuts the input text into batches, feeds them one after another to a single alert set and aborts
// when the outcome breaks a rule. Each batch goes through a temporary file into one reused
// transaction list, and from there into the set by way of the build engine. Just the last update
// asks for a merge, so the checks run only when every update has succeeded. The seeds take the
// same path with users and rules that are added, changed, removed and added again.
constexpr size_t MOST_BATCHES = 4;

// Starts with one empty batch, so empty text still yields one. Each line gets its newline back,
// even a last line that had none: "a\n--\nb" gives "a\n" and "b\n".
std::vector<std::string> batches_of(const std::string &text)
{
    std::vector<std::string> batches(1);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Once there are four batches, a further "--" no longer cuts but joins the last batch as
        // an ordinary line, which bounds the updates per input.
        if (line == "--" && batches.size() < MOST_BATCHES)
            batches.emplace_back();
        else
            batches.back() += line + "\n";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return batches;
}

// What any applied set must hold, whatever the batches were.
void check_set(const ealert *set)
{
    // Meant for a set whose last update merged; one still carrying a pending part aborts here.
    if (set->pending != nullptr || set->nb_user_records != set->nb_users || set->nb_rule_records != set->nb_rules)
        abort();
    d_string *password = init_d_string(64);
    for (uint32_t u = 0; u < set->nb_users && password != nullptr; u++) {
        if (get_user_data_ealert(nullptr, nullptr, password, nullptr, u, set, nullptr) == 0)
            abort();
        // An empty password is allowed, since a user may be added without one, as u2 is in the
        // seeds; anything else must already be a hash.
        if (password->length != 0 && is_password_hash_ealert(password->buff) == 0)
            abort();
    }
    free_d_string(password);
    for (uint32_t r = 0; r < set->nb_rules; r++)
        if (get_user_rule_data_ealert(nullptr, nullptr, r, set, nullptr) == 0)
            abort();
}

}   // namespace

QV_FUZZ_TARGET(ealert_build)
{
    // The sink outlives this call, so the one in force is saved here and put back at the end.
    const qv_diag_sink previous = get_qv_diag_sink();
    if (!qv_fuzz::verbose())
        set_qv_diag_sink([](uint32_t, const char *, size_t) {});
    ealert *set = init_ealert();
    ealert_transactions *batch = init_ealert_transactions();
    ealert_build_engine *engine = init_ealert_build_engine();
    if (set != nullptr && batch != nullptr && engine != nullptr) {
        // This function's own use of the set, counted before any update gets hold of it; the
        // closing rm_ealert gives it up.
        set->count++;
        const std::vector<std::string> batches = batches_of(qv_fuzz::text_of(data, size));
        bool applied = true;
        for (size_t i = 0; i < batches.size() && applied; i++) {
            qv_fuzz::TempFile file(reinterpret_cast<const uint8_t *>(batches[i].data()), batches[i].size());
            // Without the file the last batch never merges: nothing below may be checked.
            if (!file.ok()) {
                applied = false;
                break;
            }
            // The result is not looked at, so a batch of nothing but bad lines still reaches the
            // update.
            parse_transactions_file_ealert(batch, file.path(), nullptr, 0, nullptr);
            // With three batches the last argument runs 0, 0, 1. Any result other than 1 ends the
            // loop and skips the checks below, which count on the merge having happened.
            applied = partial_update_with_ealert_transactions(nullptr, set, batch, engine, 1,
                                                              i + 1 == batches.size() ? 1 : 0) == 1;
        }
        if (applied) {
            check_set(set);
            if (FILE *rules = std::tmpfile(); rules != nullptr) {
                if (write_rule_lines_ealert(rules, set) != 1)
                    abort();
                std::fclose(rules);
            }
            if (FILE *stored = std::tmpfile(); stored != nullptr) {
                if (write_ealert(stored, set) != 1)
                    abort();
                std::rewind(stored);
                ealert *back = read_ealert(stored);
                if (back == nullptr || back->nb_users != set->nb_users || back->nb_rules != set->nb_rules)
                    abort();
                rm_ealert(back, 0);
                std::fclose(stored);
            }
        }
    }
    rm_ealert_build_engine(engine, 0);
    rm_ealert_transactions(batch, 0);
    rm_ealert(set, 0);
    set_qv_diag_sink(previous);
    return 0;
}

QV_FUZZ_SEEDS(ealert_build)
{
    const std::string users = "EA_ADD_USER: STRINGID=\"u1\" EMAIL=\"a@b.org\" PASSWD=\"pw\" INFO=\"i\" ENDRQ\n"
                              "EA_ADD_USER: STRINGID=\"u2\" ENDRQ\n"
                              "EA_ADD_RULE: STRINGID=\"u1\" RULENAME=\"r\" STATUS=1 FORMAT=\"HTML\" "
                              "PTIME=\"DAY-1200\" CAT=\"c1\",\"c2\" PTERMS=\"t\" MTERMS=\"m\" ENDRQ\n"
                              "EA_ADD_RULE: STRINGID=\"u2\" RULENAME=\"s\" RULE=\"a\"|\"b\" ENDRQ\n";
    const std::string changes = "EA_UPDATE_USER: STRINGID=\"u1\" PASSWD=\"pw\" NEW_EMAIL=\"c@d.org\" "
                                "NEW_PASSWD=\"pw2\" NEW_INFO=\"j\" ENDRQ\n"
                                "EA_UPDATE_RULE: STRINGID=\"u1\" RULENAME=\"r\" CAT=\"!x_y\" ENDRQ\n"
                                "EA_ENABLE_RULE: STRINGID=\"u2\" RULENAME=\"s\" ENDRQ\n"
                                "EA_ADD_RULE: STRINGID=\"u2\" RULENAME=\"t\" PTERMS=\"k\" ENDRQ\n"
                                "EA_UPDATE_RULE: STRINGID=\"u2\" RULENAME=\"s\" PTIME=\"WEEK-SUN\" STATUS=0 ENDRQ\n";
    const std::string deletions = "EA_DELETE_RULE: STRINGID=\"u1\" RULENAME=\"r\" ENDRQ\n"
                                  "EA_DELETE_USER: STRINGID=\"u2\" ENDRQ\n"
                                  "EA_ADD_RULE: STRINGID=\"u1\" RULENAME=\"r\" CAT=\"again\" ENDRQ\n";
    sink.add(users);
    sink.add(users + "--\n" + changes);
    sink.add(users + "--\n" + changes + "--\n" + deletions);
    // Adds both users twice in one batch, then deletes u2, then adds both again, so u1 is met as a
    // duplicate and u2 as a name freed earlier.
    sink.add(users + users + "--\n" + deletions + "--\n" + users);
}
