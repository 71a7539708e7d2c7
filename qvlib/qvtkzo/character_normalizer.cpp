// character_normalizer: the 256 replacements, their file and the process-wide normaliser.
#include "qvtkzo/character_normalizer.h"

#include <atomic>
#include <cstring>
#include <string>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"

namespace {

// Atomic only so that a read racing a (documented as forbidden) late install is not
// undefined behaviour; installation still happens before queries start.
std::atomic<character_normalizer *> global_normalizer{nullptr};

// All 256 entries present and empty: offsets of 0 name the shared empty string.
int fill_empty(d_strings *replacements)
{
    clear_d_strings(replacements);
    return set_at_d_strings(replacements, CHARACTER_NORMALIZER_ENTRIES - 1, "") == 1 ? 0 : -1;
}

}  // namespace

character_normalizer *init_character_normalizer()
{
    auto *normalizer = static_cast<character_normalizer *>(qv_alloc(sizeof(character_normalizer)));
    if (normalizer == nullptr)
        return nullptr;
    normalizer->replacements = init_d_strings(CHARACTER_NORMALIZER_ENTRIES);
    if (normalizer->replacements == nullptr || fill_empty(normalizer->replacements) != 0) {
        if (normalizer->replacements != nullptr)
            rm_d_strings(normalizer->replacements, 0);
        qv_free(normalizer);
        return nullptr;
    }
    return normalizer;
}

int free_character_normalizer(character_normalizer *normalizer)
{
    if (normalizer == nullptr)
        return -1;
    // Freeing the installed one uninstalls it: no caller finds it after the free.
    character_normalizer *installed = normalizer;
    global_normalizer.compare_exchange_strong(installed, nullptr, std::memory_order_acq_rel);
    rm_d_strings(normalizer->replacements, normalizer->replacements->owner);
    qv_free(normalizer);
    return 0;
}

int clear_character_normalizer(character_normalizer *normalizer)
{
    if (normalizer == nullptr)
        return -1;
    return fill_empty(normalizer->replacements);
}

int add_mapping_character_normalizer(character_normalizer *normalizer, uint32_t byte, const char *replacement)
{
    if (normalizer == nullptr || replacement == nullptr || byte == 0 || byte >= CHARACTER_NORMALIZER_ENTRIES)
        return -1;
    return set_at_d_strings(normalizer->replacements, byte, replacement) == 1 ? 0 : -1;
}

char *apply_character_normalizer(const character_normalizer *normalizer, const char *text, d_string *output)
{
    if (normalizer == nullptr || text == nullptr || output == nullptr)
        return nullptr;
    // Emptying the output first would erase a text that lies in its own buffer.
    std::string own_copy;
    if (output->buff != nullptr && text >= output->buff && text < output->buff + output->capacity) {
        own_copy = text;
        text = own_copy.c_str();
    }
    clear_d_string(output);
    const d_strings *replacements = normalizer->replacements;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; p++) {
        const char *replacement = get_at_d_strings(nullptr, replacements, *p);
        if (*replacement == '\0')
            continue;
        if (replacement[1] == '\0' ? !d_string_add_char(output, *replacement)
                                   : !memcat_d_string(output, replacement, strlen(replacement)))
            return nullptr;
    }
    return get_buff_d_string(output);
}

// ---------------------------------------------------------------------------------------
// File layout (little-endian):
//   int32   type code 226040706
//   int32   version 1
//   int32   256, int32 255, int32 used bytes, 256 × int32 offsets, int32 0, the used bytes
//           (the string vector as write_d_strings writes it)

int write_character_normalizer(const character_normalizer *normalizer, FILE *file)
{
    if (normalizer == nullptr || file == nullptr)
        return -1;
    const bool ok = qv_write_int32_t(file, CHARACTER_NORMALIZER_FILE_TYPE) &&
        qv_write_int32_t(file, CHARACTER_NORMALIZER_VERSION) && write_d_strings(file, normalizer->replacements) == 1;
    return ok ? 0 : -1;
}

int save_character_normalizer(const character_normalizer *normalizer, const char *path)
{
    if (normalizer == nullptr || path == nullptr)
        return -1;
    FILE *file = fopen(path, "wb");
    if (file == nullptr)
        return -1;
    const int written = write_character_normalizer(normalizer, file);
    const bool closed = p_fclose(file) == 0;
    return written == 0 && closed ? 0 : -1;
}

int read_character_normalizer(character_normalizer *normalizer, FILE *file)
{
    if (normalizer == nullptr || file == nullptr)
        return -1;
    if (clear_character_normalizer(normalizer) != 0)
        return -1;
    int32_t type = 0, version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != CHARACTER_NORMALIZER_FILE_TYPE ||
        !qv_try_read_int32_t(file, &version) || version != CHARACTER_NORMALIZER_VERSION)
        return -1;
    d_strings *replacements = normalizer->replacements;
    // Every byte value must find its own entry; a vector of another size is not ours.
    if (read_d_strings(replacements, file) == nullptr ||
        get_nb_strings_d_strings(replacements) != CHARACTER_NORMALIZER_ENTRIES) {
        fill_empty(replacements);
        return -1;
    }
    return 0;
}

int load_character_normalizer(character_normalizer *normalizer, const char *path)
{
    if (normalizer == nullptr || path == nullptr)
        return -1;
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return -1;
    const int result = read_character_normalizer(normalizer, file);
    p_fclose(file);
    return result;
}

int set_global_character_normalizer(character_normalizer *normalizer)
{
    character_normalizer *previous = global_normalizer.exchange(normalizer, std::memory_order_acq_rel);
    if (previous != nullptr && previous != normalizer)
        free_character_normalizer(previous);
    return 0;
}

character_normalizer *get_global_character_normalizer()
{
    return global_normalizer.load(std::memory_order_acquire);
}
