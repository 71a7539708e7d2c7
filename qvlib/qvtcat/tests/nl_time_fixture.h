// Tiny day and time fact engines and their normalisation classifiers for nl_time tests.
// Words are named by light concepts (TOMORROW, WDAY, HOUR, ...) that one- and two-element
// rules turn into the predicates nl_time knows.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "qvcl/classifier.h"
#include "qvtcat/lei/lei_fst_build.h"
#include "qvtcat/nl_time/nl_time.h"
#include "qvtcat/tests/lei_d_test_support.h"
#include "qvtcat/tests/lei_extract_text_fixture.h"
#include "qvtcat/tests/lei_rules_fixture.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace nl_time_fixture {

using rule = std::vector<lei_rules_fixture::element>;

// "CONCEPT" -> argument 0 of predicate; "LEAD CONCEPT" the same after a lead word.
inline rule one(const char *concept_name, const std::string &predicate)
{
    static std::deque<std::string> outputs;   // keeps its texts in place: the rules point into them
    outputs.push_back("c_" + predicate + "|0|" + predicate);
    return {{concept_name, outputs.back().c_str(), 7, 5}};
}
inline rule two(const char *lead, const char *concept_name, const std::string &predicate)
{
    rule r = one(concept_name, predicate);
    r.insert(r.begin(), {lead, "-", 0, 0});
    return r;
}

// A fact engine over the rules, whose predicates each take one argument, and light concepts
// (name, text). Use count 0.
inline lei *fact_engine(const std::vector<rule> &rules, const std::vector<std::string> &predicates,
                        const std::vector<std::pair<const char *, const char *>> &lights)
{
    lei *e = init_lei();
    e->alphabet = new_alp_dic_d143_alph_o(100);
    add_count_alph_o(e->alphabet);
    ssem_db *db = init_ssem_db();
    for (const std::string &p : predicates) {
        const uint32_t id = add_concept_ssem_db(db, ("c_" + p).c_str());
        add_predicate_ssem_db(db, p.c_str(), 1, &id);
    }
    e->ssem_db = db;
    db->count++;
    e->fst_rules = fso_to_lei_fst_rules(lei_rules_fixture::make_rules_fso(rules), db, e->alphabet);
    if (e->fst_rules != nullptr)
        e->fst_rules->count++;
    e->tokenizer = lei_test::word_tokenizer();
    add_count_tokenizer_o(e->tokenizer);
    e->mdic = mdic_test::make_mdic({{"at", 1}}, mdic_test::code_file({"1:P"}));
    e->mdic->count++;
    e->light_concepts = lei_extract_fixture::word_light_concepts(lights);
    if (e->light_concepts != nullptr)
        e->light_concepts->count++;
    return e;
}

inline lei *day_engine()
{
    return fact_engine(
        {one("TOMORROW", "tomorrow"), one("YESTERDAY", "yesterday"), one("TODAY", "today"),
         two("NEXTMONTH", "DAYNUM", "next_Month"), one("DATE", "exact_date"), one("WDAY", "this_weekday"),
         two("NEXT", "WDAY", "next_weekday"), one("SOMEDAY", "someday")},
        {"tomorrow", "yesterday", "today", "next_Month", "exact_date", "this_weekday", "next_weekday", "someday"},
        {{"TOMORROW", "tomorrow"}, {"YESTERDAY", "yesterday"}, {"TODAY", "today"}, {"NEXTMONTH", "next month"},
         {"DAYNUM", "5th"}, {"DAYNUM", "7th"}, {"DATE", "12/25/2024"}, {"DATE", "12-25-2024"}, {"DATE", "12/25"},
         {"WDAY", "friday"}, {"WDAY", "monday"}, {"NEXT", "next"}, {"SOMEDAY", "someday"}});
}

inline lei *time_engine()
{
    return fact_engine({one("HOUR", "on_the_hour_half_day"), two("AT", "HOUR", "on_the_hour"), two("IN", "HOUR", "add_hour")},
                       {"on_the_hour_half_day", "on_the_hour", "add_hour"},
                       {{"HOUR", "2"}, {"HOUR", "4"}, {"HOUR", "5"}, {"HOUR", "12"}, {"HOUR", "9"}, {"AT", "at"}, {"IN", "in"}});
}

// "7th" is known to the rules but not to the classifier; "9" likewise for the clock.
inline const char *kDayKeys = "NUMDAY|5th,5\nWEEKDAY|friday,4\nWEEKDAY|monday,0\n";
inline const char *kTimeKeys = "2,2:00\n4,4:00\n5,5:00\n12,12:00\n2:00am,2:00\n2:00pm,14:00\n4:00am,4:00\n"
                               "4:00pm,16:00\n12:00am,0:00\n12:00pm,12:00\n";

inline classifier *norm_classifier(const qv_test::ScratchDir &dir, const char *name, const char *keys)
{
    qv_test::QuietProgress quiet;
    return build_classifier_with_exact_strings(dir.write(name, keys).c_str(), '/', ',', 0);
}

// Every part present; use count 0.
inline nl_time *full_object(const qv_test::ScratchDir &dir)
{
    nl_time *t = init_nl_time();
    t->day_lei = day_engine();
    t->day_lei->count++;
    t->time_lei = time_engine();
    t->time_lei->count++;
    t->day_norm = norm_classifier(dir, "day.txt", kDayKeys);
    inc_refcount_classifier(t->day_norm);
    t->time_norm = norm_classifier(dir, "time.txt", kTimeKeys);
    inc_refcount_classifier(t->time_norm);
    return t;
}

}  // namespace nl_time_fixture
