// The identification model's diagnostics: word counts per language of a file, and the
// white-space squeezing of a text.
#include "qvcharlang/chlangid/chlangid_diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "qvcharlang/chlangid/chlangid.h"
#include "qvltk/language_id/language_id.h"
#include "qvltk/language_id/language_id_identify.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/sys_calls.h"
#include "qvtkzo/lingp_language.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr uint32_t kWordstatTokens = 1000;   // tokens of a file that are looked up

// The whole file at path (qv_alloc), followed by two zero bytes; null when it does not open,
// does not read whole (a file that shrinks while it is read, a directory, a read error) or no
// memory was had (the allocator raised).
char *read_whole_file(const char *path)
{
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    char *bytes = nullptr;
    qv_sys_stat_result status{};
    if (qv_sys_fstat(descriptor, &status) == 0 && status.size >= 0 &&
        (bytes = static_cast<char *>(qv_alloc(static_cast<uint64_t>(status.size) + 2))) != nullptr) {
        const auto size = static_cast<size_t>(status.size);
        size_t got = 0;
        while (got < size) {
            const ssize_t n = read(descriptor, bytes + got, size - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        if (got == size) {
            bytes[size] = 0;
            bytes[size + 1] = 0;
        } else {
            qv_free(bytes);
            bytes = nullptr;
        }
    }
    close(descriptor);
    return bytes;
}

// Counts per language number of the words of text, over its first tokens.
void count_words(std::array<int32_t, LANGUAGE_ID_COUNTERS> &counts, const char *text, const language_id *lid,
                 tokenizer_o *tk)
{
    // Sized from the identifier's largest set: a word may belong to every language of it.
    // Through the allocator, which raises, so no exception crosses the library's interface.
    const uint32_t room = lid->longest_set > 0 ? lid->longest_set : 1;
    auto *languages = static_cast<int32_t *>(qv_alloc(sizeof(int32_t) * room));
    if (languages == nullptr)
        return;
    held_token held(tk);
    token *t = held.get();
    uint32_t taken = 0;
    for (token *got = t != nullptr ? first_token_tokenizer_o(tk, t, text) : nullptr;
         got != nullptr && taken < kWordstatTokens; got = next_token_tokenizer_o(tk, t, text), taken++) {
        const uint32_t n = identify_word_language_id(languages, got->text->buff, lid, nullptr);
        for (uint32_t i = 0; i < n; i++)
            if (languages[i] >= 0 && languages[i] < static_cast<int32_t>(LANGUAGE_ID_COUNTERS))
                counts[static_cast<size_t>(languages[i])]++;
    }
    qv_free(languages);
}

}  // namespace

int test_wordstat_file_chlangid(FILE *out, const char *path, const chlangid *model)
{
    if (out == nullptr || path == nullptr || model == nullptr || model->eulid == nullptr)
        return 1;
    char *text = read_whole_file(path);
    if (text == nullptr)
        return 1;
    const language_id *lid = model->eulid;
    std::array<int32_t, LANGUAGE_ID_COUNTERS> counts{};
    if (model->tokenizer != nullptr)
        count_words(counts, text, lid, model->tokenizer);
    qv_free(text);
    d_string *name = init_d_string(32);
    if (name == nullptr)
        return 1;
    for (uint32_t i = 0; i < lid->nb_languages; i++) {
        const int32_t number = lid->language_numbers[i];
        const bool counted = number >= 0 && number < static_cast<int32_t>(LANGUAGE_ID_COUNTERS);
        id_to_str_lingp_language(name, counted ? static_cast<uint32_t>(number) : LINGP_UNKNOWN_LANGUAGE);
        fprintf(out, "LANGUAGE %s: %d\n", get_buff_d_string(name), counted ? counts[static_cast<size_t>(number)] : 0);
    }
    free_d_string(name);
    return 1;
}

void preformat_stat_lang(char *destination, const char *source)
{
    if (destination == nullptr)
        return;
    memset(destination, 0, PREFORMAT_STAT_LANG_BYTES);
    if (source == nullptr)
        return;
    size_t written = 0;
    bool after_space = false;
    for (const char *at = source; *at != 0 && written < PREFORMAT_STAT_LANG_BYTES - 1; at++) {
        const bool space = isspace(static_cast<unsigned char>(*at)) != 0;
        if (space && after_space)
            continue;
        destination[written++] = *at;
        after_space = space;
    }
}
