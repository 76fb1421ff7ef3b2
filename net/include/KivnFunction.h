// KivnFunction: the two-argument callable through which kivn hands results
// back to its users (the listener's incoming-connection callback). It is the
// engine's function_base2, used header-only so that kivn never links the
// engine; when the engine headers are not present, an identical interface is
// declared here.
#pragma once

#if __has_include(<KiveFunction.h>)
#include <KiveFunction.h>
#else
namespace kive {

/// A callable taking two arguments, through which kivn calls back into its user.
template <class R, class A1, class A2>
class function_base2 {
public:
    virtual ~function_base2() {}
    virtual R operator()(A1 a1, A2 a2) = 0;
};

/// Binds a member function and its object as a function_base2.
template <class T, class R, class A1, class A2>
class mem_fn2_t : public function_base2<R, A1, A2> {
public:
    typedef R (T::*Member)(A1, A2);
    mem_fn2_t(T* object, Member member) : object_(object), member_(member) {}
    R operator()(A1 a1, A2 a2) override { return (object_->*member_)(a1, a2); }

private:
    T* object_;
    Member member_;
};

} // namespace kive
#endif
