// Language-package expansion options from outside lines. Seeds are option lines of each
// form the reader knows (long tag names, empty items, blanks, CR, unknown languages). Every
// entry's prefixes must lie inside the stored tables, each stored prefix must pass the tag test
// of its language's current entry, and options written back as lines must read again into
// the same prefix lists.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtkzo/lingp_language.h"
#include "zade/hash_long.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

struct entry_view {
    int32_t language;
    std::vector<std::string> prefixes;
};

// The entries as stored; traps when an entry points outside the tables.
std::vector<entry_view> entries_of(const language_pkg_context *c)
{
    std::vector<entry_view> entries;
    const uint64_t length = last_c_d_string(c->prefixes);
    uint32_t next = 0;
    for (int32_t i = 0; i < c->nb_languages; i++) {
        const auto entry = static_cast<uint32_t>(i);
        const auto first = static_cast<uint32_t>(get_at_dl_tab(c->first_prefix, entry));
        const auto count = static_cast<uint32_t>(get_at_dl_tab(c->nb_prefixes, entry));
        if (first != next || count == 0)
            __builtin_trap();
        entry_view view{get_at_dl_tab(c->languages, entry), {}};
        for (uint32_t k = 0; k < count; k++) {
            const auto offset = static_cast<uint64_t>(get_at_dl_tab(c->prefix_offsets, first + k));
            if (offset >= length)
                __builtin_trap();
            view.prefixes.emplace_back(get_buff_d_string(c->prefixes) + offset);
        }
        next = first + count;
        entries.push_back(std::move(view));
    }
    return entries;
}

}  // namespace

QV_FUZZ_TARGET(language_pkg_context)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    language_pkg_context *c = read_txt_language_pkg_context(in.get());
    if (c == nullptr)
        return 0;
    const std::vector<entry_view> entries = entries_of(c);
    std::string lines;
    bool rewritable = true;
    d_string *name = init_d_string(64);
    for (size_t i = 0; i < entries.size(); i++) {
        const entry_view &e = entries[i];
        if (get_info_hash_long(e.language, c->language_index) == i)
            for (const std::string &prefix : e.prefixes)
                if (should_expand_tag_language_pkg_context(prefix.c_str(), e.language, c) != 1)
                    __builtin_trap();
        // Names read back under another language's number, and a CR ending a line's last
        // item is taken as its line end: such options are not written back.
        const char *text = name != nullptr ? id_to_str_lingp_language(name, static_cast<uint32_t>(e.language)) : nullptr;
        if (text == nullptr || language_str_to_id(text) != static_cast<uint32_t>(e.language) ||
            e.prefixes.back().ends_with('\r'))
            rewritable = false;
        else
            lines += std::string(text) + ":";
        for (size_t k = 0; k < e.prefixes.size(); k++)
            lines += (k > 0 ? "," : "") + e.prefixes[k];
        lines += "\n";
    }
    free_d_string(name);
    c->use_tag_initial = 1;
    c->tag_initial = 'N';
    (void)should_expand_tag_language_pkg_context("Npl", 2, c);
    (void)bytes_written([&](FILE *f) {
        display_language_pkg_context(f, c);
        return true;
    });
    if (rewritable) {
        MemFile again_in(reinterpret_cast<const uint8_t *>(lines.data()), lines.size());
        language_pkg_context *again = read_txt_language_pkg_context(again_in.get());
        if (again != nullptr) {
            const std::vector<entry_view> reread = entries_of(again);
            if (reread.size() != entries.size())
                __builtin_trap();
            for (size_t i = 0; i < entries.size(); i++)
                if (reread[i].language != entries[i].language || reread[i].prefixes != entries[i].prefixes)
                    __builtin_trap();
            rm_language_pkg_context(again, 0);
        }
    }
    rm_language_pkg_context(c, 0);
    return 0;
}

QV_FUZZ_SEEDS(language_pkg_context)
{
    sink.add("ENGLISH: Nouns, Verbs, Adjectives\n");
    sink.add("ENGLISH : N\nfr:\t Det,Pro, Noun,,x y\r\nde:\n");
    sink.add("KLINGON: N\nno colon\n\nUTF8_ENGLISH: Adj, a:b,\nen:N\nen: V");
}
