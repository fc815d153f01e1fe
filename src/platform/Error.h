#pragma once
// The general error type: every failure the program raises carries a message
// text that the application's standard error box shows as it is.
#include <exception>
#include <stdexcept>
#include <string>

namespace tl {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// The message of an error handed on as an exception_ptr (the end of work that
// ran on): what() of a std::exception, "unknown error" for anything else.
inline std::string ErrorMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace tl
