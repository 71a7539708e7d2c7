// pli_prog: the least form of a rule-script program, enough for compiled rule sets to carry
// a program count. Programs themselves are not built yet: writing or reading one fails with
// a clear error, so a rule set with programs is refused rather than stored without them.
#pragma once

#include <cstdint>
#include <cstdio>

struct pli_prog {
    int32_t count;   // use count
    int32_t owner;   // owner tag
};

void rm_pli_prog(pli_prog *prog, int32_t owner);           // nothing unless owner matches; null passes
int write_pli_prog(FILE *file, const pli_prog *prog);      // 0 after "Rule-script programs cannot be stored"
pli_prog *read_pli_prog(FILE *file);                        // null after "Rule-script programs cannot be read"
