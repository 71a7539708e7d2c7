// AT_L13 entry point of intersection: the automata are wrapped for the one call.
#include "qvfs/algo/at_l13_inter.h"

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_inter.h"
#include "qvstd/pup_exception.h"

namespace {

// The record over an automaton for one call; its use goes back when the call ends.
class wrapped {
  public:
    explicit wrapped(at_l13 *a) : f_(at_l13_to_fsobject(a)) {}
    ~wrapped()
    {
        if (f_ != nullptr)
            free_fso_surface(&f_);
    }
    wrapped(const wrapped &) = delete;
    wrapped &operator=(const wrapped &) = delete;
    fso *get() const { return f_; }

  private:
    fso *f_;
};

}  // namespace

at_l13 *inter_at_l13(at_l13 *a, at_l13 *b)
{
    if (QV_FAILED(a != nullptr && b != nullptr))
        return nullptr;
    at_l13 *c = init_at_l13(1000);
    if (c == nullptr)
        return nullptr;
    bool made = false;
    {
        wrapped fa(a), fb(b), fc(c);
        if (fa.get() != nullptr && fb.get() != nullptr && fc.get() != nullptr) {
            const inter_band map[] = {{0, 0}};
            inter_match_1_fso(fc.get(), fa.get(), fb.get(), 0, 0, map, nullptr);
            made = true;
        }
    }
    // The wrappers have given their uses back before the result goes.
    if (!made) {
        free_at_l13(c);
        return nullptr;
    }
    return c;
}
