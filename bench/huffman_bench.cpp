// Byte Huffman decoding, the inner loop of concordance display: byte-by-byte decoding
// (decode_bv_hf_ascii, as callers walking a text use it), the bulk decoder over a whole
// text and over 120-byte concordance lines at scattered positions, the stdio bit-stream
// decoder, and encoding byte by byte and as a whole text. The text is English-like: a
// Zipf-weighted word list with capitals, punctuation, digits and line feeds, about 4.4 bits
// a byte under its code. Two rows set the whole-text coder against zlib on the same 4 MiB in
// the same iteration: encoding beside deflate at level 1, decoding beside inflate of that
// stream; each checks that both sides give back the text and reports both rates in MB/s and
// the ratio (ours over zlib's).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qvzp/bit_vector.h"
#include "qvzp/hf_ascii.h"

namespace {

// Makes an English-like text, codes it once with a Huffman code built from its own byte counts,
// and times coding and decoding against that shared copy. The decoding rows read the shared bits
// and never write them; the encoding rows write into vectors of their own. The two zlib rows keep
// separate clocks for each side, since the benchmark's own time covers both, and compare the
// results outside the clocked spans.
const char *const kWords[] = {
    "the", "of", "and", "to", "a", "in", "is", "that", "for", "it", "as", "was", "with", "be", "by", "on", "not",
    "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had", "they", "you", "were",
    "their", "one", "all", "we", "can", "her", "has", "there", "been", "if", "more", "when", "will", "would", "who",
    "so", "no", "she", "other", "its", "may", "these", "what", "them", "than", "some", "him", "time", "into",
    "only", "do", "could", "new", "about", "two", "first", "then", "system", "index", "document", "query",
    "language", "between", "market", "government", "information", "development", "company", "president",
    "analysis", "research", "national", "university", "international", "technology", "performance", "several",
    "through", "because", "should", "without", "however", "different", "important", "following", "example",
};

// Returns exactly the requested number of bytes, the same on each run because the seed is fixed.
std::string english_like_text(size_t bytes)
{
    std::mt19937 random(2026);
    const size_t vocabulary = sizeof kWords / sizeof kWords[0];
    std::string text;
    // The last round can overshoot by a word and its separator, at most 19 bytes here, so the
    // spare 32 avoid a reallocation.
    text.reserve(bytes + 32);
    bool sentence_start = true;
    while (text.size() < bytes) {
        const double u = static_cast<double>(random()) / 4294967296.0;
        // Squaring u, which is below 1, favours the front of the list and keeps the index in
        // range: u = 0.5 lands a quarter of the way in, so half the draws fall in the first
        // quarter. The order of kWords therefore sets the word frequencies.
        std::string word = kWords[static_cast<size_t>(u * u * static_cast<double>(vocabulary))];
        if (sentence_start)
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        text += word;
        // One draw picks the separator: 82% a space, 6% a comma, 1% a number, 1% a semicolon, 8% a
        // full stop and 2% a full stop with a line feed. The limit of 900 for sentence_start must
        // stay equal to the point where the full stops begin, or capitals would no longer follow
        // them.
        const uint32_t r = random() % 1000;
        sentence_start = r >= 900;
        text += r < 820 ? " " : r < 880 ? ", " : r < 890 ? " 19" + std::to_string(random() % 100) + " "
              : r < 900 ? "; " : r < 980 ? ". " : ".\n";
    }
    // Cuts off the overshoot, possibly in the middle of a word.
    text.resize(bytes);
    return text;
}

// The text with its code and coded bits. The pointers are plain, so a copy shares them; the one
// instance lives in coded_text() until the program ends. Only the first bit_count bits hold codes.
struct CodedText {
    std::string text;
    hf_ascii *code;
    bit_vector *bits;
    uint32_t bit_count;
};

// Built on the first call. Callers fetch it before their loop, so the set-up is not timed.
const CodedText &coded_text()
{
    static const CodedText coded = [] {
        CodedText c;
        c.text = english_like_text(4 << 20);
        // Counting the very text that is coded means each byte that occurs has a count above zero
        // when the code is made.
        uint64_t counts[256] = {};
        for (unsigned char ch : c.text)
            counts[ch]++;
        c.code = make_hf_code_hf_ascii_64(counts);
        c.bits = init_bit_vector(static_cast<uint32_t>(c.text.size() * 8));
        uint32_t position = 0;
        // Each call returns the length of the code it wrote, so the codes lie back to back and the
        // final position is the total number of bits.
        for (unsigned char ch : c.text)
            position += encode_bv_hf_ascii(c.bits, position, ch, c.code);
        c.bit_count = position;
        return c;
    }();
    return coded;
}

void BM_DecodeByteByByte(benchmark::State &state)
{
    const CodedText &c = coded_text();
    std::vector<unsigned char> out(c.text.size());
    for (auto _ : state) {
        uint32_t position = 0;
        for (size_t i = 0; i < out.size(); i++) {
            uint32_t bits;
            out[i] = decode_bv_hf_ascii(c.code, c.bits, position, &bits);
            // The next code starts where this one ended, and its length is known only after
            // decoding, so these steps cannot be reordered or skipped.
            position += bits;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
    state.counters["bits_per_byte"] = static_cast<double>(c.bit_count) / static_cast<double>(c.text.size());
}
BENCHMARK(BM_DecodeByteByByte);

void BM_DecodeBulk(benchmark::State &state)
{
    const CodedText &c = coded_text();
    std::vector<unsigned char> out(c.text.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            decode_bytes_bv_hf_ascii(c.code, c.bits, 0, out.data(), static_cast<uint32_t>(out.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_DecodeBulk);

// Concordance display: lines of 120 bytes at scattered starting points of the text.
void BM_DecodeConcordanceLines(benchmark::State &state)
{
    const CodedText &c = coded_text();
    std::vector<uint32_t> starts;
    uint32_t position = 0;
    // Code lengths vary, so the bit offset of a byte is found only by adding up the lengths of all
    // the bytes before it, not just the sampled ones. Stopping 200 bytes short leaves each start
    // more than the 120 bytes a line needs.
    for (size_t i = 0; i + 200 < c.text.size(); i++) {
        // Starts fall on bytes 0, 997, 1994 and so on, so lines never overlap; 4 MiB of text gives
        // 4207 of them.
        if (i % 997 == 0)
            starts.push_back(position);
        position += encode_length_hf_ascii(static_cast<unsigned char>(c.text[i]), c.code);
    }
    unsigned char line[120];
    for (auto _ : state) {
        for (uint32_t start : starts)
            benchmark::DoNotOptimize(decode_bytes_bv_hf_ascii(c.code, c.bits, start, line, sizeof line));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(starts.size()) *
                            static_cast<int64_t>(sizeof line));
}
BENCHMARK(BM_DecodeConcordanceLines);

void BM_DecodeStdioStream(benchmark::State &state)
{
    const CodedText &c = coded_text();
    const size_t bytes = 1 << 20;
    FILE *stream = tmpfile();
    // Rounds up so that a last, partly filled byte is written too: 13 bits take 2 bytes.
    const uint32_t whole = (c.bit_count + 7) / 8;
    fwrite(c.bits->bytes, 1, whole, stream);
    for (auto _ : state) {
        // Besides going back to the start, this is the positioning call that C requires between
        // writing to a stream and reading from it.
        rewind(stream);
        // The decoder keeps its place in these two between calls, so they must start afresh with
        // each rewind.
        unsigned char current = 0;
        uint32_t index = 0;
        int sum = 0;
        for (size_t i = 0; i < bytes; i++)
            sum += getc_decode_hf_ascii(stream, &current, &index, c.code);
        benchmark::DoNotOptimize(sum);
    }
    // Closing a tmpfile stream also deletes its file.
    fclose(stream);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_DecodeStdioStream);

void BM_Encode(benchmark::State &state)
{
    const CodedText &c = coded_text();
    const size_t bytes = 1 << 20;
    // A separate vector, because c.bits is shared with the decoding rows. Each iteration starts
    // again at bit 0 and writes the same codes over the old ones.
    bit_vector *bv = init_bit_vector(static_cast<uint32_t>(bytes * 8));
    for (auto _ : state) {
        uint32_t position = 0;
        for (size_t i = 0; i < bytes; i++)
            position += encode_bv_hf_ascii(bv, position, static_cast<unsigned char>(c.text[i]), c.code);
        benchmark::DoNotOptimize(position);
    }
    free_bit_vector(bv);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Encode);

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole text deflated at level 1 into out (sized by deflateBound); the stream's bytes, 0 on failure.
size_t deflate_level_1(const std::string &text, std::vector<unsigned char> &out)
{
    // Zeroing leaves the allocator fields null, which tells zlib to use its default allocator.
    z_stream stream{};
    if (deflateInit(&stream, 1) != Z_OK)
        return 0;
    // deflateBound needs an initialised stream. With that much room a single Z_FINISH call can
    // take the whole text. When the vector is reused for the same text, the resize changes
    // nothing.
    out.resize(deflateBound(&stream, static_cast<uLong>(text.size())));
    // The cast only fits the type of next_in; deflate does not write to its input.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const size_t written = stream.total_out;
    deflateEnd(&stream);
    // Any status but Z_STREAM_END means the stream is incomplete, so its bytes are not reported.
    return status == Z_STREAM_END ? written : 0;
}

// The caller must size out to the exact length expected. A stream that holds more cannot reach its
// end, and one that holds less fails the comparison with total_out; both return false.
bool inflate_all(const unsigned char *stream_bytes, size_t size, std::vector<unsigned char> &out)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef *>(stream_bytes);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    const bool whole = status == Z_STREAM_END && stream.total_out == out.size();
    inflateEnd(&stream);
    return whole;
}

// Both sides handle the same bytes, so the ratio of rates is the inverse ratio of times: 2 s for
// ours and 6 s for zlib give 3. A megabyte is 1e6 bytes here, so the 4 MiB text counts as about
// 4.19.
void report(benchmark::State &state, size_t bytes, double ours_seconds, double peer_seconds)
{
    const double megabytes = static_cast<double>(bytes) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["ours_MB/s"] = megabytes / ours_seconds;
    state.counters["zlib_MB/s"] = megabytes / peer_seconds;
    state.counters["ratio"] = peer_seconds / ours_seconds;   // ours as a multiple of zlib's rate
}

void BM_EncodeTextVsDeflate1(benchmark::State &state)
{
    const CodedText &c = coded_text();
    const auto *text = reinterpret_cast<const unsigned char *>(c.text.data());
    const auto n = static_cast<uint32_t>(c.text.size());
    bit_vector *bv = init_bit_vector(n * 8);
    std::vector<unsigned char> deflated, back(n);
    double ours_seconds = 0, peer_seconds = 0;
    size_t deflated_bytes = 0;
    uint64_t bits = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bits = encode_bytes_bv_hf_ascii(bv, 0, text, n, c.code);
        // Makes the coded bytes count as used, so the compiler cannot drop the writes or move them
        // past the clock reading.
        benchmark::ClobberMemory();
        ours_seconds += seconds_since(start);
        start = std::chrono::steady_clock::now();
        deflated_bytes = deflate_level_1(c.text, deflated);
        benchmark::ClobberMemory();
        peer_seconds += seconds_since(start);
    }
    // Checked once, after the loop, on the last iteration's output. The whole-text coder must give
    // as many bits as the byte-by-byte one did in coded_text(), decoding must consume exactly that
    // many, and the bytes must match. The same buffer then takes the inflated text.
    if (bits != c.bit_count || decode_bytes_bv_hf_ascii(c.code, bv, 0, back.data(), n) != bits ||
        std::memcmp(back.data(), text, n) != 0)
        state.SkipWithError("the coded text does not decode back");
    else if (deflated_bytes == 0 || !inflate_all(deflated.data(), deflated_bytes, back) ||
             std::memcmp(back.data(), text, n) != 0)
        state.SkipWithError("the deflated text does not inflate back");
    report(state, n, ours_seconds, peer_seconds);
    state.counters["ours_bits/byte"] = static_cast<double>(bits) / n;
    state.counters["zlib_bits/byte"] = 8.0 * static_cast<double>(deflated_bytes) / n;
    free_bit_vector(bv);
}
BENCHMARK(BM_EncodeTextVsDeflate1);

void BM_DecodeTextVsInflate(benchmark::State &state)
{
    const CodedText &c = coded_text();
    const auto n = static_cast<uint32_t>(c.text.size());
    std::vector<unsigned char> deflated, ours(n), peer(n);
    // Deflated once, outside the clocks. A failure gives size 0, which inflate_all cannot
    // complete, so the first iteration reports it.
    const size_t deflated_bytes = deflate_level_1(c.text, deflated);
    double ours_seconds = 0, peer_seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(decode_bytes_bv_hf_ascii(c.code, c.bits, 0, ours.data(), n));
        benchmark::ClobberMemory();
        ours_seconds += seconds_since(start);
        start = std::chrono::steady_clock::now();
        const bool inflated = inflate_all(deflated.data(), deflated_bytes, peer);
        benchmark::ClobberMemory();
        peer_seconds += seconds_since(start);
        // Runs in every iteration, but after both clocks have been read. Ours is compared with the
        // text and then with the inflated copy, so the two tests together cover all three.
        if (!inflated || std::memcmp(ours.data(), c.text.data(), n) != 0 || ours != peer) {
            state.SkipWithError("the decoded and inflated texts differ");
            break;
        }
    }
    report(state, n, ours_seconds, peer_seconds);
}
BENCHMARK(BM_DecodeTextVsInflate);

}  // namespace
