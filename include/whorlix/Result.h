// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <string>
#include <utility>
#include <variant>

#include "whorlix/Export.h"

/// @file
/// Every operation returns its value or an Error, never throws.

namespace whorlix {

/// How an operation failed.
enum class ErrorKind {
    Refused,     ///< the module answered with a failure; Error::code is its result code
    Declined,    ///< the operation's own check said no before anything changed ("Template is already exist")
    LinkFailed,  ///< the exchange itself failed: no answer, a broken answer, the port or drive went away
    Stopped,     ///< Module::Cancel() (or the interrupt check) ended it
    File,        ///< a file could not be read or written, or does not hold what it should
    Argument,    ///< the caller gave a value outside what the module takes; nothing was sent
    Busy,        ///< another thread is running an operation on the same module
    NotOpen,     ///< the module was closed
};

/// What went wrong: its kind, the module's result code (0 where there is none) and the text the tool
/// shows for it.
struct Error {
    ErrorKind kind = ErrorKind::LinkFailed;
    int code = 0;
    std::string text;
};

/// The value of an operation, or the Error that ended it.
template <typename T>
class Result {
public:
    Result(T value) : m_state(std::move(value)) {}      // NOLINT: implicit, as a return value
    Result(Error error) : m_state(std::move(error)) {}  // NOLINT: implicit, as a return value

    bool Ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return Ok(); }
    /// The value; only when Ok().
    const T& Value() const& { return std::get<0>(m_state); }
    T& Value() & { return std::get<0>(m_state); }
    T&& Value() && { return std::get<0>(std::move(m_state)); }
    const T* operator->() const { return &Value(); }
    /// The error; only when not Ok().
    const Error& Failure() const { return std::get<1>(m_state); }

private:
    std::variant<T, Error> m_state;
};

/// An operation that gives no value: success, or the Error.
template <>
class Result<void> {
public:
    Result() = default;
    Result(Error error) : m_ok(false), m_error(std::move(error)) {}  // NOLINT: implicit, as a return value

    bool Ok() const { return m_ok; }
    explicit operator bool() const { return Ok(); }
    const Error& Failure() const { return m_error; }

private:
    bool m_ok = true;
    Error m_error;
};

using Status = Result<void>;

/// The name of the kind, "link-failed".
WHORLIX_API const char* ErrorKindName(ErrorKind kind);

}  // namespace whorlix
