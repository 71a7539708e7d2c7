// unq_context: the detection context and result, the stored signature text, and the
// segments of a unique index.
#include "qvix/client/unq_context.h"

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string_view>
#include <thread>
#include <chrono>

#include "qvcl/near_dup.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/c_numbers.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_diag.h"
#include "qvstd/text_codecs.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr char kSignatureError[] = "Error in document signature\n";
constexpr std::string_view kLink = "link=";
constexpr std::string_view kSortedBody = "sortedbody=";
constexpr char kSortedBodyTag[] = "<sortedbody>";
constexpr size_t kNameTail = 6;   // the characters a segment number goes before

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

int signature_error()
{
    // Returns 0 so that a decoder can report and fail in one return statement.
    qv_diag_text(QV_DIAG_ERROR, kSignatureError);
    return 0;
}

int64_t size_of(const std::string &path)
{
    // A file that cannot be examined counts as empty, so a segment's size is the sum of the files
    // that are there.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

}  // namespace

unq_context *init_unq_context()
{
    auto *context = static_cast<unq_context *>(qv_alloc0(sizeof(unq_context)));
    if (context == nullptr)
        return nullptr;
    context->page_size = UNQ_DEFAULT_PAGE_SIZE;
    context->retry_pause = UNQ_DEFAULT_RETRY_PAUSE;
    // The zeroed block already gives null tokenizers and segment 0. The clock seed differs from
    // run to run; set a fixed seed afterwards for a repeatable sequence.
    set_random_seed_unq_context(context, static_cast<uint64_t>(time(nullptr)));
    return context;
}

void rm_unq_context(unq_context *context)
{
    if (context == nullptr)
        return;
    // Setting both to null releases the tokenizers the context still owns before its block goes.
    set_tokenizers_unq_context(context, nullptr, nullptr);
    qv_free(context);
}

unq_result *init_unq_result()
{
    return static_cast<unq_result *>(qv_alloc0(sizeof(unq_result)));
}

void rm_unq_result(unq_result *result)
{
    qv_free(result);
}

// The context takes over both objects and releases the ones they replace. Passing the current
// pointer again keeps it, so one of the two can be changed alone; passing null releases it.
void set_tokenizers_unq_context(unq_context *context, tokenizer_o *tokenizer, sentence_tkzo *sentences)
{
    if (context->tokenizer != nullptr && context->tokenizer != tokenizer)
        rm_tokenizer_o(context->tokenizer, 0);
    if (context->sentences != nullptr && context->sentences != sentences)
        rm_sentence_tkzo(context->sentences, 0);
    context->tokenizer = tokenizer;
    context->sentences = sentences;
}

void set_random_seed_unq_context(unq_context *context, uint64_t seed)
{
    context->random_state = seed;
}

uint32_t next_random_unq_context(unq_context *context)
{
    // splitmix64: a context of its own needs no process-wide generator or lock.
    uint64_t z = (context->random_state += 0x9E3779B97F4A7C15ull);
    // The multiplications wrap modulo 2^64 by design. Only the upper half of the mixed value is
    // returned, while random_state moves on by the fixed step alone.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

dupdoc_signature *text_to_unique_signature(const char *text, unq_context *context, ltk_engine *engine, FILE *trace,
                                           dupdoc_signature *sig)
{
    // Negative settings are refused because the casts below would turn them into huge unsigned
    // values. A missing sentence tokenizer is no error here and is passed on as null.
    if (context == nullptr || context->tokenizer == nullptr || text == nullptr || context->min_words < 0 ||
        context->atom_size < 0 || context->modulus < 0)
        return nullptr;
    return text_to_dupdoc_signature(text, context->tokenizer, context->sentences, nullptr, engine,
                                    static_cast<uint32_t>(context->min_words),
                                    static_cast<uint32_t>(context->atom_size), context->sim_hash, trace,
                                    static_cast<uint32_t>(context->modulus), sig);
}

// The text is a flag character, a hexadecimal count directly after it, blanks, that many base64
// characters, a space and the atom sizes. In "18 QUJDRA== " the flag is 1 and the count 8; the 8
// characters decode to 4 bytes, which passes the multiple-of-4 check.
int decode_stored_signature_unq(const char *text, d_string *work, dupdoc_signature *sig)
{
    // An info field comes back with its line ends as blanks: the text may start with one.
    const char *p = text;
    while (is_blank(*p))
        p++;
    if (*p == '\0')
        return signature_error();
    const char flag = *p++;
    uint64_t count = 0;
    const char *digits = p;
    for (int d; (d = hex_digit_value(static_cast<unsigned char>(*p))) >= 0; p++) {
        // Tested after each digit, so count never exceeds 32 bits before the next multiplication
        // and the 64-bit value cannot wrap, however many digits follow.
        count = count * 16 + static_cast<uint64_t>(d);
        if (count > UINT32_MAX)
            return signature_error();
    }
    if (p == digits || !is_blank(*p))
        return signature_error();
    while (is_blank(*p))
        p++;
    // The counted characters must all be there, and a blank must follow them.
    if (strnlen(p, count + 1) < count + 1 || p[count] != ' ')
        return signature_error();
    const uint64_t bytes = qv_base64_decode(p, count, work);
    if (bytes % 4 != 0 || last_c_d_string(work) != bytes)
        return signature_error();
    if (set_dupdoc_atoms_from_d_string(work, sig, flag != '0') == 0)
        return signature_error();
    parse_dupdoc_atom_sizes(p + count + 1, sig);
    return 1;
}

// Returns 1 only when a sortedbody line was decoded: a block with just a link line sets the file
// name and still gives 0. A signature that fails to decode ends the scan at once.
int rux_info_to_dupdoc_signature(const char *block, d_string *work, dupdoc_signature *sig)
{
    clear_dupdoc_signature(sig);
    if (block == nullptr)
        return 0;
    int decoded = 0;
    std::string line;
    for (const char *at = block; *at != '\0';) {
        const char *end = strchr(at, '\n');
        const size_t length = end != nullptr ? static_cast<size_t>(end - at) : strlen(at);
        const std::string_view view(at, length);
        at += length + (end != nullptr ? 1 : 0);
        if (view.substr(0, kLink.size()) == kLink) {
            line.assign(view.substr(kLink.size()));
            set_filename_dupdoc_signature(sig, line.c_str());
        } else if (view.substr(0, kSortedBody.size()) == kSortedBody) {
            // The copy gives the line its own terminator; decoding straight from the block would
            // let the atom sizes run on into the following lines.
            line.assign(view.substr(kSortedBody.size()));
            if (decode_stored_signature_unq(line.c_str(), work, sig) == 0)
                return 0;
            decoded = 1;
        }
    }
    return decoded;
}

// The signature is expected on the line after the one starting with the tag; text behind the tag
// on its own line is not read. When the file cannot be opened, sig is left untouched.
int xml_file_to_dupdoc_signature(const char *path, d_string *work, dupdoc_signature *sig)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        // A file being written by another process may appear a moment later.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        file = fopen(path, "rb");
    }
    if (file == nullptr) {
        qv_diag(QV_DIAG_ERROR, "Error opening %s\n", path);
        return 0;
    }
    clear_dupdoc_signature(sig);
    // 0 means no signature seen, 1 decoded and -1 failed. Failure leaves by break, so the buffer
    // and the file are released in one place.
    int decoded = 0;
    bool next_is_signature = false;
    char *buffer = nullptr;
    size_t room = 0;
    for (ssize_t got; (got = getline(&buffer, &room, file)) >= 0;) {
        std::string line(buffer, static_cast<size_t>(got));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (next_is_signature) {
            next_is_signature = false;
            if (decode_stored_signature_unq(line.c_str(), work, sig) == 0) {
                decoded = -1;
                break;
            }
            decoded = 1;
        }
        if (line.compare(0, sizeof kSortedBodyTag - 1, kSortedBodyTag) == 0)
            next_is_signature = true;
    }
    // getline allocates this buffer and enlarges it as needed, so one free after the loop covers
    // all lines.
    free(buffer);
    fclose(file);
    if (decoded != 1)
        return 0;
    set_filename_dupdoc_signature(sig, path);
    return 1;
}

// Number 2 turns "docs_index" into "docs_2_index", the insertion falling 6 characters before the
// end; the shorter "abc" becomes "abc_2". Segment 0 keeps the prefix unchanged.
void get_index_name(int32_t number, const char *prefix, std::string &name)
{
    name.assign(prefix != nullptr ? prefix : "");
    if (number <= 0)
        return;
    const size_t at = name.size() >= kNameTail ? name.size() - kNameTail : name.size();
    name.insert(at, "_" + std::to_string(number));
}

// The .idx file decides whether the segment exists: without it the size is 0, even if other files
// remain.
int64_t get_segment_size_unq(const std::string &name)
{
    struct stat st {};
    if (stat((name + ".idx").c_str(), &st) != 0)
        return 0;
    int64_t size = 0;
    for (const char *extension : {".idx", ".sidx", ".toc", ".alph", ".salph"})
        size += size_of(name + extension);
    return size;
}

// Keeps the current segment while it is below the maximum, else takes the lowest-numbered one at
// no more than half of it. With a maximum of 100 and sizes 120, 60 and 40, segment 0 gives way to
// segment 2.
int32_t set_current_unique_index(unq_context *context, const char *prefix)
{
    std::string name;
    get_index_name(context->current_segment, prefix, name);
    const int64_t limit = context->max_segment_size;
    // No segment fits under a negative maximum, not even a missing one: the walk would not end.
    if (limit < 0 || get_segment_size_unq(name) < limit)
        return context->current_segment;
    // A segment that does not exist has size 0, so the walk ends at the first gap.
    for (int32_t k = 0; k < INT32_MAX; k++) {
        get_index_name(k, prefix, name);
        // Asking for half leaves the chosen segment room to grow, so the choice does not change
        // again after a few documents. A maximum of 0 accepts only a segment of size 0.
        if (get_segment_size_unq(name) <= limit / 2) {
            context->current_segment = k;
            break;
        }
    }
    return context->current_segment;
}
