#include "qvtcat/tdir/tdir_sort.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "qvstd/file_closer.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"

namespace {

uint32_t leading_number(const char *text)
{
    return static_cast<uint32_t>(std::strtol(text, nullptr, 10));
}

// The exchange: for each position, every later line that compare_str puts before it takes
// its place. Quadratic; kept for inputs whose tie order only it defines.
void exchange_sort(std::vector<std::string> &lines, int descending, int numeric)
{
    for (size_t i = 0; i < lines.size(); i++)
        for (size_t j = i + 1; j < lines.size(); j++)
            if (compare_str(lines[i].c_str(), lines[j].c_str(), descending, numeric) == 1)
                lines[i].swap(lines[j]);
}

// The descending exchange by number, step for step, without its idle comparisons: a pass
// at position i only swaps along the chain of lines that each hold a larger number than the
// line before it, and a tree of maxima over the positions finds each next one. A pass costs
// its chain's length (at most the count of distinct numbers) times log n.
class descending_exchange {
  public:
    explicit descending_exchange(const std::vector<uint32_t> &keys) : size_(1)
    {
        while (size_ < keys.size())
            size_ *= 2;
        tree_.assign(2 * size_, 0);   // padding 0 is never above a key
        for (size_t i = 0; i < keys.size(); i++)
            set(i, keys[i]);
    }
    void set(size_t at, uint32_t key)
    {
        size_t node = at + size_;
        tree_[node] = key;
        for (node /= 2; node >= 1; node /= 2)
            tree_[node] = std::max(tree_[2 * node], tree_[2 * node + 1]);
    }
    // The first position from on whose key exceeds key, or SIZE_MAX.
    size_t first_above(size_t from, uint32_t key) const { return find(1, 0, size_, from, key); }

  private:
    size_t find(size_t node, size_t low, size_t high, size_t from, uint32_t key) const
    {
        if (high <= from || tree_[node] <= key)
            return SIZE_MAX;
        if (high - low == 1)
            return low;
        const size_t middle = (low + high) / 2;
        const size_t left = find(2 * node, low, middle, from, key);
        return left != SIZE_MAX ? left : find(2 * node + 1, middle, high, from, key);
    }
    size_t size_;
    std::vector<uint32_t> tree_;
};

void descending_exchange_sort(std::vector<std::string> &lines, std::vector<uint32_t> keys)
{
    descending_exchange tree(keys);
    for (size_t i = 0; i + 1 < lines.size(); i++) {
        for (size_t j = tree.first_above(i + 1, keys[i]); j != SIZE_MAX; j = tree.first_above(j + 1, keys[i])) {
            lines[i].swap(lines[j]);
            std::swap(keys[i], keys[j]);
            tree.set(j, keys[j]);
        }
    }
}

}  // namespace

int compare_str(const char *a, const char *b, int descending, int numeric)
{
    int order;
    if (numeric != 0) {
        const uint32_t x = leading_number(a), y = leading_number(b);
        order = x < y ? -1 : (x > y ? 1 : 0);
    } else {
        order = std::strcmp(a, b);
    }
    if (descending != 0)
        return order < 0 ? 1 : 0;
    return order >= 0 ? 1 : 0;
}

void sort_lines_tdir(std::vector<std::string> &lines, int descending, int unique, int numeric)
{
    if (numeric == 0) {
        // Equal bytes are the same line: every correct sort gives the exchange's output.
        if (descending != 0)
            std::sort(lines.begin(), lines.end(), std::greater<>());
        else
            std::sort(lines.begin(), lines.end());
    } else {
        std::vector<std::pair<uint32_t, size_t>> keyed(lines.size());
        for (size_t i = 0; i < lines.size(); i++)
            keyed[i] = {leading_number(lines[i].c_str()), i};
        std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto &x, const auto &y) {
            return descending != 0 ? x.first > y.first : x.first < y.first;
        });
        bool ambiguous = false;
        for (size_t i = 1; i < keyed.size() && !ambiguous; i++)
            ambiguous = keyed[i].first == keyed[i - 1].first && lines[keyed[i].second] != lines[keyed[i - 1].second];
        // Different lines of one number: their order is the exchange's own, followed step for
        // step (descending, only along its swaps).
        if (ambiguous && descending != 0) {
            std::vector<uint32_t> keys(lines.size());
            for (const auto &k : keyed)
                keys[k.second] = k.first;
            descending_exchange_sort(lines, std::move(keys));
        } else if (ambiguous) {
            exchange_sort(lines, descending, numeric);
        } else {
            std::vector<std::string> sorted;
            sorted.reserve(lines.size());
            for (const auto &k : keyed)
                sorted.push_back(std::move(lines[k.second]));
            lines.swap(sorted);
        }
    }
    if (unique != 0)
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
}

bool read_lines_tdir(FILE *in, size_t limit, std::vector<std::string> &lines)
{
    line_reader reader(in);
    for (size_t n = 0; n < limit && reader.next();)
        if (reader.size() != 0) {
            lines.emplace_back(reader.text(), reader.size());
            n++;
        }
    return std::ferror(in) == 0;
}

bool write_lines_tdir(FILE *out, const std::vector<std::string> &lines)
{
    for (const std::string &line : lines)
        if (std::fwrite(line.data(), 1, line.size(), out) != line.size() || std::fputc('\n', out) == EOF)
            return false;
    return true;
}

int sort_file(const char *output_path, const char *input_path, int descending, int unique, int numeric)
{
    if (output_path == nullptr || input_path == nullptr)
        return 0;
    std::vector<std::string> lines;
    {
        file_ptr in(std::fopen(input_path, "rb"));
        if (in.get() == nullptr)
            return 0;
        if (!read_lines_tdir(in.get(), SIZE_MAX, lines))
            return 0;
    }
    sort_lines_tdir(lines, descending, unique, numeric);
    file_ptr out(std::fopen(output_path, "wb"));
    if (out.get() == nullptr) {
        QV_RAISE(0, "%s: cannot open file for writing\n", output_path);
        return 0;
    }
    const bool ok = write_lines_tdir(out.get(), lines);
    return std::fclose(out.release()) == 0 && ok ? 1 : 0;
}
