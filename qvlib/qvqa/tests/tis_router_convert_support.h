// Mapping data for the conversion tests: a fact engine with only a word tokenizer (it
// extracts no fact, so tests hand the conversion its fact), query strings, constraints and
// one automaton template. Header only.
#pragma once

#include <cstdio>
#include <string>

#include "qvfs/algo/fso_fsif.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvqa/tqd/tqd.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/zade_kinds.h"

namespace tis_convert_support {

// Mapping data over a fact engine with only a word tokenizer (it extracts no fact):
// capital has a query string, a constraint and an automaton; born has no automaton.
struct mapping_fixture {
    mapping_fixture(const mapping_fixture &) = delete;
    mapping_fixture &operator=(const mapping_fixture &) = delete;
    tqd *data = nullptr;
    tqd_engine *engine = init_tqd_engine();

    mapping_fixture()
    {
        static const bool registered = [] {
            register_zade_kinds();
            register_qvtkzo_kinds();
            register_qvfs_kinds();
            return true;
        }();
        (void)registered;
        lei *facts = init_lei();
        facts->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
        add_count_tokenizer_o(facts->tokenizer);
        hash_string *queries = init_hash_string(11, 1);
        add_string_elt_hash_string(queries, "capital", "(capital|CAPITAL)&$CITY");
        add_string_elt_hash_string(queries, "born", "born&($PERSON)&$YEAR");
        hash_string *limits = init_hash_string(11, 1);
        add_string_elt_hash_string(limits, "capital", "_country=^$COUNTRY^");
        add_string_elt_hash_string(limits, "born", "_person=^$PERSON^");
        FILE *in = qv_test::stream_of(std::string("#! fsif 1.0\nDIM: 3\nALPHABETS: STRING INT INT\n"
                                                  "STATE TYPE: INT\nSTATES: 2\n"
                                                  "[0,0]:- \"capital\",1,2 ->0;- \"$CITY\",0,0 ->1\n[1,5]:\n"));
        fso *automaton = read_fsif(in, nullptr);
        std::fclose(in);
        const char *names[] = {"capital"};
        fso *automata[] = {automaton};
        // The record takes its own uses of the fact engine and the automaton.
        data = build_tqd_from_components(facts, queries, limits, names, automata, 1, nullptr, 0);
        free_hash_string(queries);
        free_hash_string(limits);
        if (engine != nullptr)
            engine->trace_on = 1;
    }
    ~mapping_fixture()
    {
        rm_tqd_engine(engine, 0);
        rm_tqd(data, 0);
    }
};

}  // namespace tis_convert_support
