// Writing, checking and rebuilding the word block of the list-automaton images.
#include "qvfs/repr/list_image.h"

namespace {

// Lays out the rho lists of a list automaton as 32-bit words, checks a stored block and rebuilds
// the lists from it. Lists are flattened by band, then state: a table of running starts, then the
// letters. emit_rho_list_image, relocate_list_image and fill_rho_list_image all rely on that order
// and on the sizes in fixed_words_list_image, so a layout change must reach all of them. A block
// has to pass relocate_list_image before fill_rho_list_image indexes by its starts.
uint64_t rho_length(const l_list *l)
{
    uint64_t n = 0;
    for (; l != nullptr; l = l->next)
        n++;
    return n;
}

// Starts that must rise from 0 to last.
bool starts_rise(const uint32_t *starts, uint64_t count, uint64_t last)
{
    // Reads count + 1 entries. Equal neighbours are allowed and mean an empty range.
    if (starts[0] != 0 || starts[count] != last)
        return false;
    for (uint64_t i = 0; i < count; i++)
        if (starts[i] > starts[i + 1])
            return false;
    return true;
}

}   // namespace

uint64_t fixed_words_list_image(uint64_t states, uint64_t bands, uint64_t cells, uint64_t cell_words)
{
    // Both start tables carry one extra entry for the end of the last range. 3 states, 1 band and
    // 2 cells of 2 words take 3 + 4 + 4 + 4 = 15 words.
    return states + (states + 1) + cells * cell_words + bands * states + 1;
}

uint64_t rho_letters_list_image(l_list **const *rho, uint32_t bands, uint32_t states)
{
    uint64_t letters = 0;
    for (uint32_t b = 0; b < bands; b++)
        for (uint32_t s = 0; s < states; s++)
            letters += rho_length(rho[b][s]);
    return letters;
}

void put_word_list_image(image_sink &sink, uint64_t word)
{
    const auto w = static_cast<uint32_t>(word);
    sink.put(&w, 4);
}

void emit_rho_list_image(image_sink &sink, l_list **const *rho, uint32_t bands, uint32_t states)
{
    uint64_t start = 0;
    put_word_list_image(sink, 0);
    for (uint32_t b = 0; b < bands; b++)
        for (uint32_t s = 0; s < states; s++) {
            // Lists of 2, 0 and 3 letters give the starts 0, 2, 2, 5; the last is the letter
            // total.
            start += rho_length(rho[b][s]);
            put_word_list_image(sink, start);
        }
    for (uint32_t b = 0; b < bands; b++)
        for (uint32_t s = 0; s < states; s++)
            for (const l_list *l = rho[b][s]; l != nullptr; l = l->next)
                put_word_list_image(sink, static_cast<uint32_t>(l->value));
    sink.align();
}

int relocate_list_image(const image_extent *extent, const void *stored, uint64_t states, uint64_t bands,
                        uint64_t cells, uint64_t cell_words, cell_check_list_image cell_sound,
                        const uint32_t **words)
{
    const uint64_t fixed = fixed_words_list_image(states, bands, cells, cell_words);
    const void *at = nullptr;
    // Only the fixed part is placed at first, because the letter count stands in its last word.
    if (!image_place_bytes(extent, stored, 4 * fixed, 8, &at))
        return 0;
    if (at == nullptr)
        return image_corrupt(extent);
    const auto *w = static_cast<const uint32_t *>(at);
    const uint32_t *starts = w + states;
    const uint32_t *cell = starts + states + 1;
    const uint32_t *rho = cell + cells * cell_words;
    if (!starts_rise(starts, states, cells))
        return image_corrupt(extent);
    for (uint64_t i = 0; i < cells; i++)
        if (!cell_sound(cell + i * cell_words, cell_words, states))
            return image_corrupt(extent);
    if (!starts_rise(rho, bands * states, rho[bands * states]))
        return image_corrupt(extent);
    // Placed again at full length, which bounds the last rho start; the check above only compared
    // it with itself.
    if (!image_place_bytes(extent, stored, 4 * (fixed + rho[bands * states]), 8, &at))
        return 0;
    *words = static_cast<const uint32_t *>(at);
    return 1;
}

bool fill_rho_list_image(plmr *pool, l_list **const *rho, const uint32_t *words, uint32_t bands, uint32_t states,
                         uint32_t cells, uint64_t cell_words)
{
    const uint32_t *starts = words + 2 * uint64_t{states} + 1 + uint64_t{cells} * cell_words;
    const uint32_t *letters = starts + uint64_t{bands} * states + 1;
    for (uint32_t b = 0; b < bands; b++)
        for (uint32_t s = 0; s < states; s++) {
            const uint64_t at = uint64_t{b} * states + s;
            // An empty range writes nothing, so the caller must hand in lists already set to null.
            l_list **tail = &rho[b][s];
            for (uint32_t i = starts[at]; i < starts[at + 1]; i++) {
                auto *node = static_cast<l_list *>(plmr_alloc(pool, sizeof(l_list)));
                if (node == nullptr)
                    return false;
                node->value = static_cast<int32_t>(letters[i]);
                // Ended before it is linked, so the list stays well formed if the pool runs out at
                // the next node.
                node->next = nullptr;
                *tail = node;
                tail = &node->next;
            }
        }
    return true;
}
