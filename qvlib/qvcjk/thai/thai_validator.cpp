// The Thai word validator: flags per Thai character, their file form and the joint tests.
#include "qvcjk/thai/thai_validator.h"

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"

namespace {

// This range is wider than what judged() covers: U+0E3B to U+0E3E can collect flags, but the start
// and end tests return 1 for them without reading those flags.
constexpr uint16_t kFirstMarked = 0x0E01;
constexpr uint16_t kLastMarked = 0x0E5B;

bool marked(uint16_t c)
{
    return c >= kFirstMarked && c <= kLastMarked;
}

// The characters the validator judges; the rest (U+0E3B .. U+0E3E among them) always pass.
bool judged(uint16_t c)
{
    return (c >= 0x0E01 && c <= 0x0E3A) || (c >= 0x0E3F && c <= 0x0E5B);
}

}  // namespace

thai_validator *init_thai_validator()
{
    return static_cast<thai_validator *>(qv_alloc0(sizeof(thai_validator)));
}

void rm_thai_validator(thai_validator *validator)
{
    qv_free(validator);
}

int write_thai_validator(const thai_validator *validator, FILE *file)
{
    // A null argument counts as a failed write, so the caller gets 0 and the file gets nothing.
    if (validator == nullptr || file == nullptr)
        return 0;
    for (uint32_t flag : validator->flags)
        if (qv_write_int32_t(file, static_cast<int32_t>(flag)) != 1)
            return 0;
    return 1;
}

thai_validator *read_thai_validator(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    thai_validator *validator = init_thai_validator();
    if (validator == nullptr)
        return nullptr;
    // The words are read in the order write_thai_validator stores them; the position alone ties a
    // flag word to its character.
    for (uint32_t &flag : validator->flags) {
        int32_t value = 0;
        if (qv_try_read_int32_t(file, &value) == 0) {
            QV_RAISE(QV_ERR_ERROR, "Truncated Thai validator.\n");
            // A partly filled validator is never handed out.
            rm_thai_validator(validator);
            return nullptr;
        }
        flag = static_cast<uint32_t>(value);
    }
    return validator;
}

void add_valid_word_thai_validator(thai_validator *validator, const uint16_t *word)
{
    if (validator == nullptr || word == nullptr || word[0] == 0)
        return;
    // The check above ensures word[0] is not 0, so reading word[last + 1] stays within the
    // terminated string.
    uint32_t last = 0;
    while (word[last + 1] != 0)
        last++;
    for (uint32_t i = 0; i <= last; i++) {
        const uint16_t c = word[i];
        if (!marked(c))
            continue;
        uint32_t bits = 0;
        if (i == 0)
            bits |= THAI_VALID_START;
        if (i == last)
            bits |= THAI_VALID_END;
        if (i != 0 && i != last)
            bits |= THAI_VALID_INSIDE;
        // Flags are OR-ed in, so words may be added in any order, and repeats change nothing. For
        // U+0E01 U+0E02 U+0E03, last is 2 and flags[1], flags[2] and flags[3] gain 1, 2 and 4.
        validator->flags[c - THAI_VALIDATOR_BASE] |= bits;
    }
}

int is_valid_word_start_block_thai_validator(const thai_validator *validator, uint16_t c)
{
    if (!judged(c))
        return 1;
    // Without a validator a judged character fails, while the others have already passed above.
    return validator != nullptr && (validator->flags[c - THAI_VALIDATOR_BASE] & THAI_VALID_START) != 0 ? 1 : 0;
}

int is_valid_word_end_block_thai_validator(const thai_validator *validator, uint16_t c)
{
    if (!judged(c))
        return 1;
    return validator != nullptr && (validator->flags[c - THAI_VALIDATOR_BASE] & THAI_VALID_END) != 0 ? 1 : 0;
}
