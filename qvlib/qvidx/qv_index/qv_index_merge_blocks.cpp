// Block records of the chunk merge: loading and walking one chunk's blocks.
#include "qvidx/qv_index/qv_index_merge_blocks.h"

#include <new>
#include <string>

#include "qvidx/qv_index/qv_index_chunk.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"

namespace {
// Walks one chunk of the merge term by term. load_qvic_global attaches the chunk's word list,
// load_first_block_record loads block 0, and next_word_block_record steps through the loaded block
// and then loads the following one. Each block must continue the word list at next_global, so the
// blocks of a chunk have to be read in order and once each. The current word lands in
// global_term_id, by which compare_block_records ranks the records of several chunks. A 0 stands
// both for the ordinary end and for a raised fault.
const char kModule[] = "qvidx/qv_index/qv_index_build_containers";
constexpr uint32_t kNoTerm = 100000000;

std::string block_path(const char *prefix, int32_t chunk, int32_t block)
{
    return std::string(prefix) + ".chunk." + std::to_string(chunk) + ".block." + std::to_string(block);
}

int corrupt(const char *function, const char *path, const char *what)
{
    QV_RAISE_AT(kModule, __LINE__, function, "Corrupt chunk file %s: %s.\n", path, what);
    return 0;
}

// Table entries are signed; read as unsigned, a negative one becomes a huge number and fails the
// range check instead of slipping under it.
uint32_t word_at(const dl_tab *table, uint32_t i)
{
    return static_cast<uint32_t>(get_at_dl_tab(table, i));
}

// The loaded block's lists must each lie in its td, in order, and hold at least a posting;
// its terms must be the chunk's next global ones.
const char *block_fault(const qvic_record *record)
{
    const qv_index_chunk *b = record->block;
    const qv_index_chunk *g = record->global;
    const auto n = static_cast<uint32_t>(b->nb_terms);
    if (b->chunk_id != record->chunk_id)
        return "block of another chunk";
    // The sum is taken in 64 bits so that it cannot wrap. A record without a global list is
    // refused here too, before the loop below reads it.
    if (g == nullptr || static_cast<uint64_t>(record->next_global) + n > static_cast<uint32_t>(g->nb_terms))
        return "more terms than its global file";
    for (uint32_t i = 0; i < n; ++i)
        if (word_at(b->global_terms, i) != word_at(g->global_terms, record->next_global + i))
            return "terms not those of its global file";
    const auto length = static_cast<uint32_t>(b->length_td);
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t start = get_at_dl_tab(b->tdpos, i);
        // A list ends where the next one starts, and the last ends at length_td: tdpos 0, 5 with
        // length_td 9 gives bytes 0 to 4 and 5 to 8. add_pterm_partial_container turns these
        // offsets into pointers unchecked, so both ends must be proved here.
        const uint32_t stop = i + 1 < n ? static_cast<uint32_t>(get_at_dl_tab(b->tdpos, i + 1)) : length;
        if (start < 0 || static_cast<uint32_t>(start) > stop || stop > length || get_at_dl_tab(b->ft, i) <= 0 ||
            get_at_dl_tab(b->fct, i) < 0)
            return "bad term list";
    }
    return nullptr;
}

// Makes term t of the loaded block current.
void take_term(qvic_record *record, int32_t t)
{
    record->chunk_term_id = t;
    record->current_term_pos = t;
    record->global_term_id = get_at_dl_tab(record->block->global_terms, static_cast<uint32_t>(t));
}
}  // namespace

qvic_record *init_qvic_record()
{
    auto *record = new (std::nothrow) qvic_record();
    if (record == nullptr)
        return nullptr;
    if ((record->block = init_qv_index_chunk()) == nullptr) {
        delete record;
        return nullptr;
    }
    return record;
}

void rm_qvic_record(qvic_record *record)
{
    if (record == nullptr)
        return;
    free_qv_index_chunk(record->block);
    rm_qv_index_chunk(record->global);
    delete record;
}

int check_qvic_global(const qv_index_chunk *global, uint32_t word_limit, const char *path)
{
    const auto n = static_cast<uint32_t>(global->nb_terms);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t word = word_at(global->global_terms, i);
        // A word the word table cannot number would grow the index's tables to its number.
        if (word >= word_limit || word >= kNoTerm)
            return corrupt("load_qv_index_chunk_global", path, "word number out of range");
        // Equal neighbours fail as well: 3, 7, 7 is refused, so a word occurs at most once in a
        // chunk.
        if (i > 0 && word <= word_at(global->global_terms, i - 1))
            return corrupt("load_qv_index_chunk_global", path, "word numbers out of order");
    }
    return 1;
}

int load_qvic_global(qvic_record *record, int32_t chunk_id, const char *prefix, uint32_t word_limit)
{
    qv_index_chunk *global = load_qv_index_chunk_global(prefix, chunk_id);
    if (global == nullptr)
        return 0;
    const std::string path = std::string(prefix) + ".chunk." + std::to_string(chunk_id) + ".global";
    // The new list is checked before the old one is released, so a refused file leaves the record
    // as it was.
    if (!check_qvic_global(global, word_limit, path.c_str())) {
        rm_qv_index_chunk(global);
        return 0;
    }
    rm_qv_index_chunk(record->global);
    record->global = global;
    record->next_global = 0;
    record->nb_blocks = global->nb_word_blocks;
    record->chunk_id = chunk_id;
    return 1;
}

int read_qvic_block(qvic_record *record, FILE *file, const char *path)
{
    // Cleared before the read and set again only when a term is current, so a failed or empty
    // block leaves the record inactive.
    record->active = 0;
    if (read_qv_index_chunk_buff(record->block, file) == 0)
        return corrupt("load_block_record", path, "unreadable block");
    if (const char *fault = block_fault(record))
        return corrupt("load_block_record", path, fault);
    // The block of a chunk without terms (an empty collection) holds nothing to merge.
    if (record->block->nb_terms == 0)
        return 0;
    // Moves on only after the block has matched. With five global words and blocks of 3 and 2
    // terms it goes 0, 3, 5; one more term would then exceed the list.
    record->next_global += static_cast<uint32_t>(record->block->nb_terms);
    take_term(record, 0);
    record->active = 1;
    return 1;
}

int load_block_record(qvic_record *record, int32_t chunk_id, int32_t block, const char *prefix)
{
    // nb_blocks is the last block's number, not a count: with 2, blocks 0, 1 and 2 load and 3 ends
    // the chunk without a message.
    if (block > record->nb_blocks)
        return 0;
    const std::string path = block_path(prefix, chunk_id, block);
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "load_block_record", "Unable to open %s.\n", path.c_str());
        record->active = 0;
        return 0;
    }
    record->chunk_id = chunk_id;
    record->path = path;
    const int loaded = read_qvic_block(record, file, path.c_str());
    p_fclose(file);
    if (!loaded)
        return 0;
    record->block_id = block;
    return 1;
}

int load_first_block_record(qvic_record *record, int32_t chunk_id, const char *prefix)
{
    // Block 0 is compared from the first global word; a position left from an earlier walk would
    // make its terms look foreign.
    record->next_global = 0;
    return load_block_record(record, chunk_id, 0, prefix);
}

int next_word_block_record(qvic_record *record, const char *prefix)
{
    const int32_t next = record->chunk_term_id + 1;
    if (next < record->block->nb_terms) {
        take_term(record, next);
        return 1;
    }
    return load_block_record(record, record->chunk_id, record->block_id + 1, prefix);
}

// Ties on the word go to the lower chunk id: (7, chunk 2) comes before (7, chunk 3), and both
// before (9, chunk 0). The container needs this grouping, because all lists of a word must reach
// it one after the other.
int compare_block_records(const qvic_record *a, const qvic_record *b)
{
    const uint32_t ta = static_cast<uint32_t>(a->global_term_id), tb = static_cast<uint32_t>(b->global_term_id);
    if (ta != tb)
        return ta < tb ? -1 : 1;
    const uint32_t ca = static_cast<uint32_t>(a->chunk_id), cb = static_cast<uint32_t>(b->chunk_id);
    if (ca != cb)
        return ca < cb ? -1 : 1;
    return 0;
}
