// KiveFunction: a two-argument callable interface and its binding to a
// member function, used for node callbacks and the game's event listeners.
// Bindings are created on the heap by the code that registers them.
#pragma once

namespace kive {

/// A callable taking two arguments, the interface through which the engine calls back into game
/// code.
template <typename R, typename A1, typename A2>
class function_base2 {
public:
    virtual ~function_base2() = default;
    virtual R operator()(A1 a1, A2 a2) = 0;
};

/// Binds a member function and its object as a function_base2.
template <typename T, typename R, typename A1, typename A2>
class mem_fn2_t : public function_base2<R, A1, A2> {
public:
    using Member = R (T::*)(A1, A2);

    mem_fn2_t(T* object, Member member) : object_(object), member_(member) {}

    R operator()(A1 a1, A2 a2) override { return (object_->*member_)(a1, a2); }

    T* object() const { return object_; }
    Member member() const { return member_; }

private:
    T* object_;
    Member member_;
};

// Convenience: new mem_fn2_t deduced from the member function's type.
template <typename T, typename R, typename A1, typename A2>
mem_fn2_t<T, R, A1, A2>* mem_fn2(T* object, R (T::*member)(A1, A2))
{
    return new mem_fn2_t<T, R, A1, A2>(object, member);
}

} // namespace kive
