// What every dictionary kind shares: the word-list automaton of a text file, the info table
// of a text file, and the walk of a word automaton over a text with optional spaces.
#include <cstring>
#include <unordered_set>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/sys_calls.h"

static constexpr char WORD_SEPARATOR = ',';
static constexpr uint32_t WORD_BLOCK_LINES = 65536;
static constexpr unsigned char OPTIONAL_LETTER = ' ';

fso *build_fso_mdic_o(const char *path, int numbered)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = qvstdc_fopen(path, "r");
    if (file == nullptr)
        return nullptr;
    at_l13 *words = dicnum_aut(file, WORD_SEPARATOR, WORD_BLOCK_LINES, numbered != 0 ? DICT_WORD_NUMBER : DICT_WORD);
    p_fclose(file);
    if (words == nullptr)
        return nullptr;
    fso *f = at_l13_to_fsobject(words);
    if (f == nullptr)
        free_at_l13(words);
    return f;
}

d_strings *build_info_mdic_o(const char *path, int)
{
    d_strings *lines = init_d_strings(100);
    if (lines == nullptr || path == nullptr)
        return lines;
    FILE *file = qvstdc_fopen(path, "r");
    if (file == nullptr)
        return lines;
    line_reader reader(file);
    while (reader.next())
        if (d_strings_add_str_with_length(lines, reader.text(), static_cast<uint32_t>(reader.size())) == 0)
            break;   // memory error raised; the lines so far stay
    p_fclose(file);
    return lines;
}

namespace {
struct walk_step {
    uint32_t state;
    uint32_t position;
    uint32_t spaces;   // space transitions taken since the last letter of text
};

// The walk's pending steps: a few on the stack, the heap only for deeper walks, since the
// walk runs from every start of a sentence.
class walk_stack {
  public:
    bool empty() const { return size_ == 0; }
    void push(const walk_step &s)
    {
        if (size_ < LOCAL)
            local_[size_] = s;
        else
            spill_.push_back(s);
        size_++;
    }
    walk_step pop()
    {
        size_--;
        if (size_ < LOCAL)
            return local_[size_];
        const walk_step s = spill_.back();
        spill_.pop_back();
        return s;
    }

  private:
    static constexpr size_t LOCAL = 32;
    walk_step local_[LOCAL];
    size_t size_ = 0;
    std::vector<walk_step> spill_;
};
}   // namespace

// The target of s's transition on letter l, or false.
static bool target_on_letter(fso *f, void *t, uint32_t s, uint32_t l, uint32_t &target)
{
    if (f->slots.firstTransLetX(f, t, s, l, 0) == nullptr)
        return false;
    target = f->slots.arrStateX(f, t);
    return true;
}

int walkable_fso_mdic_o(const fso *f)
{
    if (f->slots.getTransX != nullptr && f->slots.freeTransX != nullptr && f->slots.firstTransLetX != nullptr &&
        f->slots.arrStateX != nullptr && f->slots.stateType != nullptr)
        return 1;
    QV_RAISE(QV_ERR_ERROR, "do not support yet\n");
    return 0;
}

uint32_t match_fso_mdic_o(fso *f, const char *text, uint32_t start, dl_tab *ends, dl_tab *infos, size_t length)
{
    if (QV_FAILED(f != nullptr && text != nullptr && ends != nullptr && infos != nullptr))
        return 0;
    if (length == SIZE_MAX)
        length = strlen(text);
    if (QV_FAILED(start <= length))
        return 0;
    if (f->slots.resetXFSO != nullptr)
        f->slots.resetXFSO(f);
    if (!walkable_fso_mdic_o(f))
        return 0;
    fso_trans_iterator t(f);
    if (!t.ok())
        return 0;   // memory error raised
    walk_stack stack;
    stack.push({0, start, 0});
    uint32_t count = 0;
    // An acyclic word automaton meets each (state, position) along few paths; a cyclic one
    // may meet it along exponentially many. Past this many steps every pair is walked once.
    const uint64_t budget = static_cast<uint64_t>(f->nb_states) * (length - start + 1);
    uint64_t steps = 0;
    std::unordered_set<uint64_t> visited;
    while (!stack.empty()) {
        const walk_step step = stack.pop();
        if (++steps > budget &&
            !visited.insert(static_cast<uint64_t>(step.state) << 32 | step.position).second)
            continue;
        uint32_t target = 0;
        // A chain of space transitions longer than the states cannot be acyclic: a cyclic
        // automaton must not hang the walk.
        if (step.spaces < f->nb_states && target_on_letter(f, t.get(), step.state, OPTIONAL_LETTER, target))
            stack.push({target, step.position, step.spaces + 1});
        const auto letter = static_cast<unsigned char>(text[step.position]);
        if (letter == 0)
            continue;   // the text ends here
        if (target_on_letter(f, t.get(), step.state, letter, target)) {
            const int32_t type = f->slots.stateType(f, target);
            if (type > 0) {
                if (set_at_dl_tab(ends, count, static_cast<int32_t>(step.position + 1)) == nullptr ||
                    set_at_dl_tab(infos, count, type - 1) == nullptr)
                    return count;   // memory error raised; the matches so far stand
                count++;
            }
            stack.push({target, step.position + 1, 0});
        }
    }
    return count;
}
