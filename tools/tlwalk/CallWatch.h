#pragma once
// A player library that goes round in a circle inside one call never comes
// back to our loop, so the walk's own limits never get a look in. While a
// CallWatch lives, a call that takes more than its processor time ends the
// program with kWalkerStuck; the caller learns from the last step reported
// where it happened.
namespace tl::walker {

class CallWatch {
public:
    // A call into the library takes microseconds; whole seconds of processor
    // time mean it is stuck.
    static constexpr int kSeconds = 1;

    CallWatch();
    ~CallWatch();
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;
};

} // namespace tl::walker
