// The reader of simple rule files: the fuzzer's bytes as a rule file, read rule by rule
// through the reader record, each automaton handed out walked to its last transition so that
// a half-built one would show.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_rule_file.h"
#include "qvmemd/mem.h"

using qv_fuzz::MemFile;

namespace {

constexpr int MAX_RULES = 10000;

void walk(fso *f)
{
    if (f == nullptr)
        return;
    const uint32_t dim = f->slots.spaceDim(f);
    uint32_t L[3] = {0, 0, 0};
    if (dim > 3)
        return;
    fso_trans_iterator it(f);
    for (uint32_t s = 0; s < f->nb_states && it.ok(); s++) {
        (void)f->slots.stateType(f, s);
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            f->slots.labelsX(f, L, it.get());
            (void)f->slots.arrStateX(f, it.get());
        }
    }
}

}   // namespace

QV_FUZZ_TARGET(rule_file)
{
    MemFile in(data, size);
    if (in.get() == nullptr)
        return 0;
    LOC_RS *reader = simple_file_to_LOC_RS(in.get());
    if (reader == nullptr)
        return 0;
    fso *rule = nullptr, *left = nullptr, *right = nullptr;
    for (int n = 0; n < MAX_RULES && reader->next_rule(reader, &rule, &left, &right) == 1; n++) {
        walk(rule);
        walk(left);
        walk(right);
    }
    reader->free_rules(reader);
    qv_free(reader);
    return 0;
}

QV_FUZZ_SEEDS(rule_file)
{
    sink.add("~t a tag line\n"
             "~a an alphabet line\n"
             "ab -> xyz\n"
             "abc -> x / c _ d\n"
             "a -> b / _ dd\n"
             "a -> b / cc\n");
    sink.add("a -> b W 3 / c _ d\n"
             "ab -> c\r\n"
             "b -> W 0\n");
}
