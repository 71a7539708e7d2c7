// kind_registry: the table of one shell's kinds (alphabets, codes ...) by the 32-bit tag that
// files and images carry. A row names a kind, the function that reads it from a stream, the
// one that rebuilds it over a mapped image (either may be null) and the shell's own facts
// about the kind, so that the shell asks its rows and keeps no list of tags. Each library adds its
// rows through one registration call made at program start-up, before any thread starts,
// and look-ups afterwards take no lock. Static initialisers are not used for this: the
// linker drops a static library's object file that nothing references, initialiser and all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "qvstd/pup_exception.h"

struct kind_no_facts {};   // a shell that needs nothing more of its kinds

template <typename Reader, typename Relocator, typename Facts = kind_no_facts>
struct kind_row {
    uint32_t tag;          // kind tag stored in files and images
    const char *name;      // the kind's name, for messages and listings; kept, not copied
    Reader reader;         // rebuilds the kind from a stream; null when it is never read
    Relocator relocator;   // rebuilds the kind over a mapped image; null when it has no image
    [[no_unique_address]] Facts facts = {};   // what the shell needs to know of the kind
};

// The texts a registry raises (code 0), the shell's own.
struct kind_registry_texts {
    const char *unknown;     // a tag of no kind, or of a kind without the column asked for; raised as it is
    const char *duplicate;   // a tag already registered with another row; a format taking the tag (%u)
    const char *full;        // no room for another row; raised as it is
};

constexpr size_t KIND_REGISTRY_CAPACITY = 32;   // rows of one shell, every library's together

// Constant-initialised (constinit), so a registry is whole before any code runs.
template <typename Reader, typename Relocator, size_t Capacity = KIND_REGISTRY_CAPACITY,
          typename Facts = kind_no_facts>
class kind_registry {
public:
    using row = kind_row<Reader, Relocator, Facts>;

    constexpr explicit kind_registry(const kind_registry_texts &texts) : texts_(texts) {}

    // Start-up only, before threads: adds the row. 1, also when the same row (same reader
    // and relocator) is already there, so a library's registration call may run twice; 0
    // after the duplicate error (the tag has another row, which stays) or the full error.
    int add(const row &kind)
    {
        if (const row *known = find(kind.tag)) {
            if (known->reader == kind.reader && known->relocator == kind.relocator)
                return 1;
            QV_RAISE(QV_ERR_ERROR, texts_.duplicate, kind.tag);
            return 0;
        }
        if (count_ == Capacity) {
            QV_RAISE(QV_ERR_ERROR, "%s", texts_.full);
            return 0;
        }
        rows_[count_] = kind;
        rows_[count_].name = kind.name != nullptr ? kind.name : "";
        count_++;
        return 1;
    }

    // The row of the tag (borrowed, never freed), or null; raises nothing.
    const row *find(uint32_t tag) const
    {
        for (size_t i = 0; i < count_; i++)
            if (rows_[i].tag == tag)
                return &rows_[i];
        return nullptr;
    }

    // The row of the tag when it has a reader (relocator), else null after the unknown error.
    const row *find_reader(uint32_t tag) const { return found_or_raise(find(tag), &row::reader); }
    const row *find_relocator(uint32_t tag) const { return found_or_raise(find(tag), &row::relocator); }

    std::span<const row> rows() const { return {rows_, count_}; }   // in order of registration

private:
    // The one place a shell reports a tag it cannot serve.
    template <typename Column>
    const row *found_or_raise(const row *kind, Column row::*column) const
    {
        if (kind == nullptr || kind->*column == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "%s", texts_.unknown);
            return nullptr;
        }
        return kind;
    }

    kind_registry_texts texts_;
    row rows_[Capacity] = {};
    size_t count_ = 0;
};
