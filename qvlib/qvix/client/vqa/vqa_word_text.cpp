// Lower-casing and token walking for the attribute-set filters.
#include "qvix/client/vqa/vqa_word_text.h"

#include "qvcl/case_semantic_ext.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/qv_encoding.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

// Lower-cases text either through a case-semantics table or byte by byte, and walks a text's
// tokens through one token record that a reader holds from construction to destruction. A walk
// begins with first and goes on with next, both given the same text, until null comes back. The
// record is overwritten as the walk moves on, so first_byte speaks of the latest token only.
int lower_text_vqa(d_string *out, const char *text, uint64_t length, const case_semantic_ext *semantics,
                   d_string *copy, d_string *scratch)
{
    if (semantics != nullptr) {
        // The table call is given no length, so the bytes first become a terminated string of
        // their own.
        if (memcpy_d_string(copy, text, length) == 0)
            return 0;
        return tolower_enc_case_semantic_ext(out, get_buff_d_string(copy), QV_ENCODING_UTF8, semantics, scratch);
    }
    if (memcpy_d_string(out, text, length) == 0)
        return 0;
    const unsigned char *lower = get_std_tolower_tab();
    char *buff = get_buff_d_string(out);
    // The cast to unsigned char keeps bytes from 0x80 up at table indexes 128 to 255; a signed
    // char would give a negative index.
    for (uint64_t i = 0; i < length; i++)
        buff[i] = static_cast<char>(lower[static_cast<unsigned char>(buff[i])]);
    return 1;
}

vqa_token_reader::vqa_token_reader(tokenizer_o *tokenizer) : tokenizer_(tokenizer), current_(nullptr)
{
    // Without all four slots current_ stays null, and then first and next return null and
    // first_byte returns 0.
    if (tokenizer != nullptr && tokenizer->slots.getToken != nullptr && tokenizer->slots.rmToken != nullptr &&
        tokenizer->slots.first_token != nullptr && tokenizer->slots.next_token != nullptr)
        current_ = getToken_tokenizer_o(tokenizer);
}

vqa_token_reader::~vqa_token_reader()
{
    if (current_ != nullptr)
        rmToken_tokenizer_o(tokenizer_, current_, 0);
}

const char *vqa_token_reader::first(const char *text)
{
    if (current_ == nullptr || first_token_tokenizer_o(tokenizer_, current_, text) == nullptr)
        return nullptr;
    // A token without text gives "", because null already means the end of the walk.
    return current_->text != nullptr ? get_buff_d_string(current_->text) : "";
}

const char *vqa_token_reader::next(const char *text)
{
    if (current_ == nullptr || next_token_tokenizer_o(tokenizer_, current_, text) == nullptr)
        return nullptr;
    return current_->text != nullptr ? get_buff_d_string(current_->text) : "";
}

unsigned char vqa_token_reader::first_byte() const
{
    if (current_ == nullptr || current_->text == nullptr)
        return 0;
    return static_cast<unsigned char>(get_buff_d_string(current_->text)[0]);
}

int read_line_vqa(d_string *line, FILE *stream)
{
    return d_string_fgets(line, stream);
}
