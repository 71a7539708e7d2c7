// li_repository: the record, the process-wide reference and the writer.
#include "qvkowa/li_build/li_repository.h"

#include "qvltk/tlex.h"
#include "qvltk/ty.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"

namespace {

// Keeps one process-wide pointer to the record holding the two lexers and two grammars, and writes
// that record to a file. Installing only swaps the pointer and hands back the old record, while
// deleting clears it and releases the record under owner 0. The getters read the same pointer
// without taking a use, so what they return lasts only as long as the record does.
constexpr const char *kModule = "VXQV.qvkowa.li_build.li_repository";

li_repository *g_current = nullptr;

// Both writers test this first, so a partly filled record never puts a byte in the file.
bool complete(const li_repository *r)
{
    return r->lexer != nullptr && r->check_lexer != nullptr && r->grammar != nullptr && r->check_grammar != nullptr;
}

}  // namespace

li_repository *init_li_repository() { return new li_repository{}; }

void rm_li_repository(li_repository *r, uint32_t owner)
{
    if (r == nullptr || r->owner != owner)
        return;
    // Counts 0 and 1 both mean the last use, so a fresh record is freed by its first release.
    if (r->count >= 2) {
        r->count--;
        return;
    }
    // Members are released under the record's own tag, and the grammars go before the lexers they
    // refer to.
    const auto tag = static_cast<int32_t>(owner);
    if (r->grammar != nullptr)
        rm_ty(r->grammar, tag);
    if (r->check_grammar != nullptr)
        rm_ty(r->check_grammar, tag);
    if (r->lexer != nullptr)
        rm_tlex(r->lexer, tag);
    if (r->check_lexer != nullptr)
        rm_tlex(r->check_lexer, tag);
    delete r;
}

li_repository *install_li_repository(li_repository *r)
{
    li_repository *previous = g_current;
    g_current = r;
    return previous;
}

int delete_li_repository()
{
    li_repository *r = g_current;
    if (r == nullptr)
        return 0;
    // The pointer is cleared first, so no getter can return a record that is being freed.
    g_current = nullptr;
    rm_li_repository(r, 0);
    return 1;
}

li_repository *get_li_repository() { return g_current; }

ty *get_ty_rule_li_repository() { return g_current != nullptr ? g_current->grammar : nullptr; }

ty *get_parsable_ty_rule_li_repository() { return g_current != nullptr ? g_current->check_grammar : nullptr; }

// Each grammar refers to a lexer written before it, which the stream's file cookies turn
// into a reference.
int write_li_repository(FILE *file, const li_repository *r)
{
    if (file == nullptr || r == nullptr || !complete(r))
        return 0;
    // The && chain fixes the order on file and stops at the first failed write, which may leave a
    // partial object behind.
    return qv_write_int32_t(file, LI_REPOSITORY_TYPE) != 0 && qv_write_int32_t(file, LI_REPOSITORY_VERSION) != 0 &&
                   write_tlex(file, r->lexer) != 0 && write_tlex(file, r->check_lexer) != 0 &&
                   write_ty(file, r->grammar) != 0 && write_ty(file, r->check_grammar) != 0
               ? 1
               : 0;
}

int write_rep_li_repository(FILE *file)
{
    if (file == nullptr)
        return 0;
    li_repository *current = g_current;
    if (current == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "write_rep_ty_li_repository", "Non existant li repository");
        return 0;
    }
    if (!complete(current))
        return 0;
    // The header takes version then type, while the object that follows starts with its own type
    // then version; the loader checks both pairs.
    return write_file_type(file, LI_REPOSITORY_VERSION, LI_REPOSITORY_TYPE) != 0 &&
                   write_li_repository(file, current) != 0
               ? 1
               : 0;
}
