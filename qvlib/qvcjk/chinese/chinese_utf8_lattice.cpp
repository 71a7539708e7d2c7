// The sentence lattice of the UTF-8 Chinese dictionary tokenizer, its cheapest path, word
// splitting and the decomposition parse.
#include "qvcjk/chinese/chinese_utf8_lattice.h"

#include <algorithm>
#include <new>

#include "qvcjk/chinese/chinese_utf8_dictionary.h"
#include "qvfs/algo/fso_match.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvuni/utf_convert.h"

// These three messages double as the results of parse_decomposition_chinese_utf8, which returns a
// pointer to one of them, or null for success, so nobody frees what it returns.
const char CHINESE_UTF8_MISS_SEPARATOR[] = "wrong format, miss / or |";
const char CHINESE_UTF8_MISS_BAR[] = "wrong format, miss ,";
const char CHINESE_UTF8_NB_NOT_MATCH[] = "nb not match";

namespace {

// The limit is tested after each digit, so value never passes 1000000 * 10 + 9 and cannot wrap its
// 32 bits, however many digits the text has.
constexpr uint32_t kMaxPartLength = 1000000;   // longer "lengths" are read as garbage

// Positions of byte b's neighbours in the byte-to-character table.
bool first_byte_of_char(const int32_t *byte_to_char, uint32_t b)
{
    // The table gives each byte the index of its character, so a change of value marks a boundary.
    // For one ASCII letter followed by a three-byte character it reads 0 1 1 1: bytes 0 and 1
    // begin characters, bytes 0 and 3 end them.
    return b == 0 || byte_to_char[b - 1] != byte_to_char[b];
}
bool last_byte_of_char(const int32_t *byte_to_char, uint32_t b, uint32_t nb_bytes)
{
    return b + 1 == nb_bytes || byte_to_char[b + 1] != byte_to_char[b];
}

// An edge is one index into four parallel arrays. Edges must be added in rising order of source,
// because first_edge describes a node's edges only as a contiguous index range.
void add_edge(chinese_utf8_lattice *l, int32_t source, int32_t target, int64_t cost, int32_t info)
{
    l->sources.push_back(source);
    l->targets.push_back(target);
    l->costs.push_back(cost);
    l->infos.push_back(info);
}

// The kept matches of the sentence's UTF-8 form, bucketed by first character (stable), and
// the covered characters.
void collect_matches(chinese_utf8_lattice *l, const chinese_utf8_dictionary *dictionary, uint32_t g)
{
    // Three entries per kept match: first character, last character (inclusive), info value. Later
    // code therefore reads match m at 3 * m.
    l->match_chars.clear();
    l->covered.assign(g + 1, 0);
    if (dictionary == nullptr || dictionary->automaton == nullptr) {
        // No words: empty buckets, which the lattice still reads for every node.
        l->match_count.assign(g + 3, 0);
        l->match_order.clear();
        return;
    }
    const char *bytes = get_buff_d_string(l->utf8);
    const auto nb_bytes = static_cast<uint32_t>(last_c_d_string(l->utf8));
    const uint32_t nb_matches =
        match_string_fso_with_info(l->match_positions, l->match_values, bytes, dictionary->automaton, MATCH_ALL);
    const int32_t *positions = get_pointer_dl_tab(l->match_positions);
    const int32_t *values = get_pointer_dl_tab(l->match_values);
    const int32_t *byte_to_char = get_pointer_dl_tab(l->byte_to_char);
    // Coverage by a difference array: linear in matches and characters.
    std::vector<int32_t> &delta = l->match_count;
    // A match adds 1 at its first character and takes 1 off just after its last, at most at index
    // g. With g = 4, matches 0..1 and 1..2 leave 1 1 -1 -1, whose running sums 1 2 1 0 mark
    // characters 0 to 2 as covered.
    delta.assign(g + 2, 0);
    for (uint32_t m = 0; m < nb_matches; m++) {
        const int32_t first = positions[2 * m];
        const int32_t last = positions[2 * m + 1];
        // A match that starts or ends inside a character (its start byte inside the first
        // character among them) cuts no word.
        if (first < 0 || last < first || static_cast<uint32_t>(last) >= nb_bytes ||
            !first_byte_of_char(byte_to_char, static_cast<uint32_t>(first)) ||
            !last_byte_of_char(byte_to_char, static_cast<uint32_t>(last), nb_bytes))
            continue;
        const int32_t c0 = byte_to_char[first];
        const int32_t c1 = byte_to_char[last];
        l->match_chars.push_back(c0);
        l->match_chars.push_back(c1);
        l->match_chars.push_back(values[m]);
        delta[static_cast<uint32_t>(c0)]++;
        delta[static_cast<uint32_t>(c1) + 1]--;
    }
    int32_t running = 0;
    for (uint32_t k = 0; k < g; k++) {
        running += delta[k];
        l->covered[k] = running > 0 ? 1 : 0;
    }
    // Bucket sort by first character, keeping the automaton's order within a character.
    const auto kept = static_cast<uint32_t>(l->match_chars.size() / 3);
    // Counted two places up and placed one place up: afterwards bucket k runs from start[k]
    // to start[k + 1], with no second array.
    std::vector<int32_t> &start = l->match_count;
    // This is the same vector as delta, so coverage has to be finished before it is overwritten.
    // For g = 3 and matches starting at characters 0, 1, 0 the counts become starts 0 0 2 3 3 3;
    // placing the matches turns them into 0 2 3 3 3 3 with order 0 2 1, so bucket 0 holds matches
    // 0 and 2.
    start.assign(g + 3, 0);
    for (uint32_t m = 0; m < kept; m++)
        start[static_cast<uint32_t>(l->match_chars[3 * m]) + 2]++;
    for (uint32_t k = 2; k < g + 3; k++)
        start[k] += start[k - 1];
    l->match_order.resize(kept);
    for (uint32_t m = 0; m < kept; m++)
        l->match_order[static_cast<uint32_t>(start[static_cast<uint32_t>(l->match_chars[3 * m]) + 1]++)] =
            static_cast<int32_t>(m);
}

}  // namespace

chinese_utf8_lattice *init_chinese_utf8_lattice()
{
    auto *l = new (std::nothrow) chinese_utf8_lattice{};
    if (l == nullptr)
        return nullptr;
    l->english_text = init_d_string(64);
    l->utf8 = init_d_string(256);
    l->byte_to_char = init_dl_tab(256);
    l->match_positions = init_dl_tab(256);
    l->match_values = init_dl_tab(128);
    // All five allocations are tried before the test, so one cleanup path serves whichever of them
    // failed.
    if (l->english_text == nullptr || l->utf8 == nullptr || l->byte_to_char == nullptr ||
        l->match_positions == nullptr || l->match_values == nullptr) {
        free_chinese_utf8_lattice(l);
        return nullptr;
    }
    return l;
}

// The vectors go with the delete; only the string buffers and tables need releasing by hand.
void free_chinese_utf8_lattice(chinese_utf8_lattice *lattice)
{
    if (lattice == nullptr)
        return;
    free_d_string(lattice->english_text);
    free_d_string(lattice->utf8);
    free_dl_tab(lattice->byte_to_char);
    free_dl_tab(lattice->match_positions);
    free_dl_tab(lattice->match_values);
    delete lattice;
}

// Makes nodes 0 to g, one before each character and one at the end, with every edge leading to a
// higher node, as the path search requires. The sentence is bounded by g, not by a terminator.
// This must succeed before cheapest_path_chinese_utf8_lattice or
// break_compound_chinese_utf8_dictionary is called: after a 0 the edges may be incomplete.
int build_chinese_utf8_lattice(chinese_utf8_lattice *l, const chinese_utf8_dictionary *dictionary,
                               const uint16_t *sentence, uint32_t g)
{
    if (l == nullptr || sentence == nullptr)
        return 0;
    try {
        l->nb_chars = g;
        // Node k owns the edges from first_edge[k] up to first_edge[k + 1]. The end node g needs
        // such a range too, hence g + 2 entries.
        l->first_edge.assign(g + 2, 0);
        l->sources.clear();
        l->targets.clear();
        l->costs.clear();
        l->infos.clear();
        if (g == 0)
            return 1;
        if (ucs2_to_utf8_map_d_string_with_len(l->byte_to_char, l->utf8, sentence, g) == nullptr)
            return 0;
        collect_matches(l, dictionary, g);
        const std::vector<int32_t> &start = l->match_count;   // bucket starts, g + 3 entries
        uint32_t k = 0;
        while (k < g) {
            l->first_edge[k] = static_cast<int32_t>(l->targets.size());
            // An ASCII character inside a dictionary match is treated like a Chinese one, so words
            // containing letters or digits can compete. Only ASCII that no match covers falls
            // through to the run below.
            if (l->covered[k] != 0 || sentence[k] > 0x7F) {
                bool single = false;
                for (int32_t i = start[k]; i < start[k + 1]; i++) {
                    const auto m = static_cast<uint32_t>(l->match_order[static_cast<uint32_t>(i)]);
                    const int32_t last = l->match_chars[3 * m + 1];
                    // Remembers whether the dictionary lists this character as a word of its own.
                    // If not, an unlisted edge is added even when longer words start here, so the
                    // next node can be reached from this one.
                    single = single || last == static_cast<int32_t>(k);
                    add_edge(l, static_cast<int32_t>(k), last + 1, CHINESE_UTF8_COST_WORD,
                             l->match_chars[3 * m + 2]);
                }
                if (!single)
                    add_edge(l, static_cast<int32_t>(k), static_cast<int32_t>(k + 1), CHINESE_UTF8_COST_UNLISTED,
                             CHINESE_UTF8_NO_INFO);
                k++;
                continue;
            }
            // The run stops at the first covered or non-ASCII character. Three uncovered letters
            // before a Chinese character give a single edge from node 0 to node 3.
            uint32_t e = k + 1;
            while (e < g && l->covered[e] == 0 && sentence[e] < 0x80)
                e++;
            add_edge(l, static_cast<int32_t>(k), static_cast<int32_t>(e), CHINESE_UTF8_COST_ASCII,
                     CHINESE_UTF8_NO_INFO);
            // Nodes inside the run get empty ranges. Nothing leads to them either, since a match
            // ending just before one would have covered a character of the run. Setting them after
            // add_edge also closes node k's range behind its new edge.
            for (uint32_t inner = k + 1; inner < e; inner++)
                l->first_edge[inner] = static_cast<int32_t>(l->targets.size());
            k = e;
        }
        // Closes the range of the last real node and gives the end node an empty one.
        l->first_edge[g] = static_cast<int32_t>(l->targets.size());
        l->first_edge[g + 1] = l->first_edge[g];
        return 1;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

// Relaxes edges in a single pass over the nodes, which is correct only if every target is above
// its source. first_edge must have nb_nodes entries and the two output arrays room for as many;
// targets are not checked against nb_nodes.
void cheapest_path_ordered_graph(uint32_t nb_nodes, const int32_t *first_edge, const int32_t *targets,
                                 const int64_t *costs, int64_t *distance, int32_t *previous_edge)
{
    if (nb_nodes == 0)
        return;
    for (uint32_t v = 0; v < nb_nodes; v++) {
        distance[v] = CHINESE_UTF8_UNREACHED;
        previous_edge[v] = -1;
    }
    distance[0] = 0;
    // Nodes in index order are in topological order. A search settling by distance keeps,
    // among predecessors giving the same distance, the one it settles first: the one with the
    // smaller distance, or the lower node. Lower nodes come first here, so an equal distance
    // is taken over only from a predecessor of strictly smaller distance.
    for (uint32_t u = 0; u + 1 < nb_nodes; u++) {
        const int64_t here = distance[u];
        if (here == CHINESE_UTF8_UNREACHED)
            continue;
        for (int32_t e = first_edge[u]; e < first_edge[u + 1]; e++) {
            const auto t = static_cast<uint32_t>(targets[e]);
            const int64_t through = here + costs[e];
            // The strict comparison lets the first of several equal edges from one node win, so
            // for equal-cost matches over the same characters the automaton's order decides which
            // info is kept.
            if (through < distance[t]) {
                distance[t] = through;
                previous_edge[t] = e;
            } else if (through == distance[t] && previous_edge[t] >= 0 &&
                       here < distance[t] - costs[previous_edge[t]]) {
                // The current predecessor's distance is recovered by taking its edge cost off the
                // total. If node t stands at 10 through a predecessor at 6, a later one at 5 with
                // an edge of cost 5 also gives 10 and takes over, as 5 < 6.
                previous_edge[t] = e;
            }
        }
    }
}

// Leaves the words in path_starts, path_ends and path_infos, left to right, together covering the
// sentence without gaps. Splitting a word afterwards reuses distance and previous_edge but leaves
// these three alone, so a caller can split words while walking the path.
uint32_t cheapest_path_chinese_utf8_lattice(chinese_utf8_lattice *l)
{
    if (l == nullptr)
        return 0;
    l->path_starts.clear();
    l->path_ends.clear();
    l->path_infos.clear();
    const uint32_t g = l->nb_chars;
    if (g == 0)
        return 0;
    try {
        l->distance.resize(g + 1);
        l->previous_edge.resize(g + 1);
        cheapest_path_ordered_graph(g + 1, l->first_edge.data(), l->targets.data(), l->costs.data(),
                                    l->distance.data(), l->previous_edge.data());
        for (int32_t node = static_cast<int32_t>(g); node > 0;) {
            const int32_t e = l->previous_edge[static_cast<uint32_t>(node)];
            if (e < 0)
                break;   // no path: every node has an edge forward, so this cannot happen
            const int32_t source = l->sources[static_cast<uint32_t>(e)];
            l->path_starts.push_back(source);
            // An edge's target is the node after its last character, so the inclusive end is one
            // less. Edges 0 to 2 and 2 to 3 are met backwards as 2..2 and 0..1, which the reversal
            // below puts in order.
            l->path_ends.push_back(node - 1);
            l->path_infos.push_back(l->infos[static_cast<uint32_t>(e)]);
            node = source;
        }
    } catch (const std::bad_alloc &) {
        l->path_starts.clear();
        l->path_ends.clear();
        l->path_infos.clear();
        return 0;
    }
    std::reverse(l->path_starts.begin(), l->path_starts.end());
    std::reverse(l->path_ends.begin(), l->path_ends.end());
    std::reverse(l->path_infos.begin(), l->path_infos.end());
    return static_cast<uint32_t>(l->path_starts.size());
}

// Searches again over the sentence's own edges that stay within characters first..last, with costs
// that favour short words of two characters or more. The pieces come out last one first and are
// not reversed, so text order means reading them from the back.
uint32_t break_compound_chinese_utf8_dictionary(chinese_utf8_lattice *l, uint32_t first, uint32_t last)
{
    if (l == nullptr)
        return 0;
    l->piece_starts.clear();
    l->piece_ends.clear();
    l->piece_infos.clear();
    if (first > last || last >= l->nb_chars)
        return 0;
    const uint32_t n = last - first + 1;
    try {
        l->local_first.assign(n + 2, 0);
        l->local_sources.clear();
        l->local_targets.clear();
        l->local_costs.clear();
        l->local_infos.clear();
        for (uint32_t j = 0; j < n; j++) {
            l->local_first[j] = static_cast<int32_t>(l->local_targets.size());
            const uint32_t node = first + j;
            for (int32_t e = l->first_edge[node]; e < l->first_edge[node + 1]; e++) {
                const int32_t target = l->targets[static_cast<uint32_t>(e)];
                if (target > static_cast<int32_t>(last + 1))
                    continue;   // leaves the word
                const int64_t span = target - static_cast<int32_t>(node);
                const int64_t c = l->costs[static_cast<uint32_t>(e)];
                l->local_sources.push_back(static_cast<int32_t>(j));
                l->local_targets.push_back(target - static_cast<int32_t>(first));
                // With word cost c, a four-character word costs 3c whole but 2c as two words of
                // two, so it is split. A three-character word costs 2c whole against 3c as two
                // plus one, so it stays whole.
                l->local_costs.push_back(span < 2 ? 2 * c : (span - 1) * c);
                l->local_infos.push_back(l->infos[static_cast<uint32_t>(e)]);
            }
        }
        l->local_first[n] = static_cast<int32_t>(l->local_targets.size());
        l->local_first[n + 1] = l->local_first[n];
        l->distance.resize(n + 1);
        l->previous_edge.resize(n + 1);
        cheapest_path_ordered_graph(n + 1, l->local_first.data(), l->local_targets.data(), l->local_costs.data(),
                                    l->distance.data(), l->previous_edge.data());
        // Walks back from the word's end, emitting pieces while the edges are listed words of at
        // least two characters.
        for (int32_t node = static_cast<int32_t>(n); node > 0;) {
            const int32_t e = l->previous_edge[static_cast<uint32_t>(node)];
            const int32_t source = e >= 0 ? l->local_sources[static_cast<uint32_t>(e)] : 0;
            const int32_t info = e >= 0 ? l->local_infos[static_cast<uint32_t>(e)] : CHINESE_UTF8_NO_INFO;
            if (e >= 0 && node - source > 1 && info != CHINESE_UTF8_NO_INFO) {
                l->piece_starts.push_back(static_cast<int32_t>(first) + source);
                l->piece_ends.push_back(static_cast<int32_t>(first) + node - 1);
                l->piece_infos.push_back(info);
                node = source;
                continue;
            }
            // A one-character edge, one without info, or no path: the rest is one piece.
            l->piece_starts.push_back(static_cast<int32_t>(first));
            // Everything left of node is merged, even listed words further left. For first = 10
            // and a local path 0-2, 2-3, 3-5 the pieces are 13..14, then 10..12 without info.
            l->piece_ends.push_back(static_cast<int32_t>(first) + node - 1);
            l->piece_infos.push_back(CHINESE_UTF8_NO_INFO);
            break;
        }
    } catch (const std::bad_alloc &) {
        l->piece_starts.clear();
        l->piece_ends.clear();
        l->piece_infos.clear();
        return 0;
    }
    return static_cast<uint32_t>(l->piece_starts.size());
}

// For "2/2|a/b" lengths becomes 2 2 and parts becomes 4 1 6 1, that is, byte offset and byte
// length of each info within the string. Nothing is copied, so parts is useful only while info
// lives. info must not be null, both vectors may be partly filled when a message is returned, and
// an allocation failure is thrown to the caller.
const char *parse_decomposition_chinese_utf8(const char *info, std::vector<uint32_t> &lengths,
                                             std::vector<uint32_t> &parts)
{
    lengths.clear();
    parts.clear();
    const char *p = info;
    for (;;) {
        uint32_t value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<uint32_t>(*p - '0');
            if (value > kMaxPartLength)
                return CHINESE_UTF8_MISS_SEPARATOR;
            p++;
        }
        lengths.push_back(value);
        if (*p == '|')
            break;
        // The string ended among the numbers, as in "2/2", so there is no info section to read.
        if (*p == 0)
            return CHINESE_UTF8_MISS_BAR;
        if (*p != '/')
            return CHINESE_UTF8_MISS_SEPARATOR;
        p++;
    }
    const char *rest = ++p;
    const char *part = rest;
    for (;; p++) {
        // The terminator closes a part just as a slash does, so the last info is stored too and
        // empty ones count: "2/2|/" has two empty infos and passes, while "2/2|" has one and fails
        // the count below. A further bar is ordinary info text.
        if (*p == '/' || *p == 0) {
            parts.push_back(static_cast<uint32_t>(part - info));
            parts.push_back(static_cast<uint32_t>(p - part));
            if (*p == 0)
                break;
            part = p + 1;
        }
    }
    if (parts.size() / 2 != lengths.size())
        return CHINESE_UTF8_NB_NOT_MATCH;
    return nullptr;
}
