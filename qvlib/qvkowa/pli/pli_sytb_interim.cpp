// pli_sytb_interim: a symbol table holding only module names, enough for programs to be
// frozen, stored and read until the full table takes over these names. Its record is
// int32 70134701, int32 1, int32 module count M, then M > 0: a static string table.
#include "qvkowa/pli/pli_sytb_interim.h"

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvstd/static_d_strings.h"

struct pli_dyn_sytb {
    uint32_t nb_modules;
    d_strings *modules;
};

struct pli_sytb {
    uint32_t nb_modules;
    static_d_strings *modules;   // null when nb_modules is 0
};

namespace {
constexpr const char *kModule = "VXQV.qvkowa.pli.pli_sytb_interim";
}

pli_dyn_sytb *init_pli_dyn_sytb()
{
    auto *table = static_cast<pli_dyn_sytb *>(qv_alloc0(sizeof(pli_dyn_sytb)));
    if (table != nullptr && (table->modules = init_d_strings(20)) == nullptr) {
        qv_free(table);
        return nullptr;
    }
    return table;
}

void free_pli_dyn_sytb(pli_dyn_sytb *table)
{
    if (table == nullptr)
        return;
    rm_d_strings(table->modules, 0);
    qv_free(table);
}

void free_pli_sytb(pli_sytb *table)
{
    if (table == nullptr)
        return;
    rm_static_d_strings(table->modules, 0);
    qv_free(table);
}

pli_sytb *make_static_pli_dyn_sytb(const pli_dyn_sytb *table)
{
    auto *frozen = static_cast<pli_sytb *>(qv_alloc0(sizeof(pli_sytb)));
    if (frozen == nullptr)
        return nullptr;
    frozen->nb_modules = table->nb_modules;
    if (table->nb_modules > 0 &&
        (frozen->modules = d_strings_to_static_d_strings(table->nb_modules, table->modules)) == nullptr) {
        qv_free(frozen);
        return nullptr;
    }
    return frozen;
}

const char *get_module_name_pli_dyn_sytb(const pli_dyn_sytb * /*table*/, uint32_t /*index*/) { return nullptr; }

int write_pli_sytb(FILE *file, const pli_sytb *table)
{
    bool ok = qv_write_int32_t(file, PLI_SYTB_TYPE) == 1 && qv_write_int32_t(file, PLI_SYTB_VERSION) == 1 &&
              qv_write_int32_t(file, static_cast<int32_t>(table->nb_modules)) == 1;
    if (ok && table->nb_modules > 0)
        ok = write_static_d_strings(file, table->modules) == 1;
    return ok ? 1 : 0;
}

pli_sytb *read_pli_sytb(FILE *file)
{
    int32_t type = 0;
    int32_t version = 0;
    int32_t modules = 0;
    if (qv_try_read_int32_t(file, &type) != 1 || qv_try_read_int32_t(file, &version) != 1 ||
        qv_try_read_int32_t(file, &modules) != 1) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Truncated rule-script symbol table: the stream ends inside it.\n");
        return nullptr;
    }
    if (type != PLI_SYTB_TYPE) {
        pup_exeption(0, "Incorrect file type");
        return nullptr;
    }
    if (version != PLI_SYTB_VERSION) {
        pup_exeption(0, "Unknown version");
        return nullptr;
    }
    if (modules < 0) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Corrupt rule-script symbol table: negative module count.\n");
        return nullptr;
    }
    auto *table = static_cast<pli_sytb *>(qv_alloc0(sizeof(pli_sytb)));
    if (table == nullptr)
        return nullptr;
    table->nb_modules = static_cast<uint32_t>(modules);
    if (modules > 0) {
        table->modules = read_static_d_strings(file);
        if (table->modules == nullptr || table->modules->nb_strings != table->nb_modules) {
            if (table->modules != nullptr)
                QV_RAISE_AT(kModule, __LINE__, __func__, "Corrupt rule-script symbol table: module count.\n");
            free_pli_sytb(table);
            return nullptr;
        }
    }
    return table;
}
