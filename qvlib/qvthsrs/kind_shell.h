// kind_shell: how the storage shells of the thesaurus (text_o, index_o, itext_o) are made
// over one of their kinds, filled by a kind's reader and released. Every shell begins with
// its use count, its kind tag, the kind's object and its slots; each kind's record begins
// with its own use count.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/shared_uses.h"

// An empty shell of the kind, its slots filled in one assignment; null when no memory.
template <class Shell, class Slots> Shell *init_kind_shell(uint32_t kind, const Slots &slots)
{
    auto *shell = static_cast<Shell *>(qv_alloc0(sizeof(Shell)));
    if (shell == nullptr)
        return nullptr;
    shell->kind = kind;
    shell->slots = slots;
    return shell;
}

// A new shell of the kind over object, whose use count rises; null when no memory.
template <class Shell, class Slots, class Object>
Shell *wrap_kind_shell(uint32_t kind, const Slots &slots, Object *object)
{
    Shell *shell = init_kind_shell<Shell>(kind, slots);
    if (shell == nullptr)
        return nullptr;
    shell->object = object;
    take_shared_use(object->count);
    return shell;
}

// A kind's read slot: the object its reader gave (null after the reader's error) becomes
// the shell's, with one use; the object, or null.
template <class Shell, class Object> void *read_into_kind_shell(Shell *shell, uint32_t kind, Object *object)
{
    if (object == nullptr)
        return nullptr;
    take_shared_use(object->count);
    shell->object = object;
    shell->kind = kind;
    return object;
}

// A kind's remove slot: with 2 uses or more the shell's count is lowered; otherwise the
// object is released through rm and the shell record freed.
template <class Shell, class Object> void drop_kind_shell(Shell *shell, void (*rm)(Object *))
{
    if (!drop_shared_use(shell->count, true))
        return;
    rm(static_cast<Object *>(shell->object));
    qv_free(shell);
}

// A call through one of the shell's slots (a member of its slot record) with the shell and
// args: the slot's answer, or 0 for a null shell or an empty slot.
template <class Shell, class Slots, class Slot, class... Args>
auto call_kind_slot(Shell *shell, Slot Slots::*slot, Args... args) -> decltype((shell->slots.*slot)(shell, args...))
{
    if (shell == nullptr || shell->slots.*slot == nullptr)
        return 0;
    return (shell->slots.*slot)(shell, args...);
}

// A shell's release: through its remove slot, when it has one. Null passes.
template <class Shell> void rm_kind_shell(Shell *shell)
{
    if (shell != nullptr && shell->slots.rmO != nullptr)
        shell->slots.rmO(shell);
}

// A shell made empty for a tag (null when no memory), filled by its kind's read slot; null,
// and the shell freed, after the reader's error.
template <class Shell> Shell *fill_kind_shell(Shell *shell, FILE *file)
{
    if (shell == nullptr)
        return nullptr;
    if (shell->slots.readO(shell, file) == nullptr) {
        qv_free(shell);
        return nullptr;
    }
    return shell;
}

// A shell's reader: the kind tag, then the process-wide hook for tags set by the program
// when it is set, else the library's own reader of tags.
template <class Shell, class Hook>
Shell *read_tagged_kind_shell(FILE *file, const std::atomic<Hook> &hook, Shell *(*internal)(FILE *, uint32_t))
{
    const auto tag = static_cast<uint32_t>(qv_read_int32_t(file));
    const Hook external = hook.load(std::memory_order_acquire);
    return external != nullptr ? external(file, tag) : internal(file, tag);
}
