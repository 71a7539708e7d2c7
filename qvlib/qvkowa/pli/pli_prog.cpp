// pli_prog: release of a program record; storing and reading refuse until programs exist.
#include "qvkowa/pli/pli_prog.h"

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"

namespace {
constexpr const char *kModule = "VXQV.qvkowa.pli.pli_prog";
}

void rm_pli_prog(pli_prog *prog, int32_t owner)
{
    if (prog == nullptr || prog->owner != owner)
        return;
    if (prog->count >= 2) {
        prog->count--;
        return;
    }
    qv_free(prog);
}

int write_pli_prog(FILE * /*file*/, const pli_prog * /*prog*/)
{
    QV_RAISE_AT(kModule, __LINE__, __func__, "Rule-script programs cannot be stored\n");
    return 0;
}

pli_prog *read_pli_prog(FILE * /*file*/)
{
    QV_RAISE_AT(kModule, __LINE__, __func__, "Rule-script programs cannot be read\n");
    return nullptr;
}
