// fso_adapter: slot functions made from a kind's own functions, so that a kind's row names
// what serves each slot and no hand-written forwarder stands between. Each form is a template
// that the compiler turns into the same direct slot function a forwarder was: no extra call.
//   .adjustStateSize = fso_on_surface<adjust_to_size_atl13>   f(fso *, n) -> fn(surface, n)
//   .props = fso_surface_field<&at_l13::props>                 f(fso *) -> surface->props
//   .spaceDim = fso_constant<uint32_t{1}>                      f(fso *, ...) -> 1
#pragma once

#include "qvfs/core/fso.h"

namespace fso_adapter_detail {

template <typename Fn> struct surface_function;
template <typename R, typename Surface, typename... Args> struct surface_function<R (*)(Surface *, Args...)> {
    using surface = Surface;
};
template <typename Field> struct surface_member;
template <typename Surface, typename Value> struct surface_member<Value Surface::*> {
    using surface = Surface;
};

template <typename R, typename... Args> using slot = R (*)(fso *, Args...);

}  // namespace fso_adapter_detail

// The slot over fn(surface, arguments...): the slot's arguments after the record are fn's
// after the representation; the result converts to the slot's (dropped for a void slot).
template <auto Fn> struct fso_on_surface_slot {
    using surface = typename fso_adapter_detail::surface_function<decltype(Fn)>::surface;
    template <typename R, typename... Args> constexpr operator fso_adapter_detail::slot<R, Args...>() const
    {
        return [](fso *f, Args... args) -> R { return static_cast<R>(Fn(static_cast<surface *>(f->surface), args...)); };
    }
};
template <auto Fn> inline constexpr fso_on_surface_slot<Fn> fso_on_surface{};

// The slot that reads one field of the representation.
template <auto Member> struct fso_surface_field_slot {
    using surface = typename fso_adapter_detail::surface_member<decltype(Member)>::surface;
    template <typename R> constexpr operator fso_adapter_detail::slot<R>() const
    {
        return [](fso *f) -> R { return static_cast<surface *>(f->surface)->*Member; };
    }
};
template <auto Member> inline constexpr fso_surface_field_slot<Member> fso_surface_field{};

// The slot that gives one value whatever it is asked.
template <auto Value> struct fso_constant_slot {
    template <typename R, typename... Args> constexpr operator fso_adapter_detail::slot<R, Args...>() const
    {
        return [](fso *, Args...) -> R { return static_cast<R>(Value); };
    }
};
template <auto Value> inline constexpr fso_constant_slot<Value> fso_constant{};
